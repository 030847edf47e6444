// The game's parts working through one another: the screen texture feeding the screen-textured
// effects, the map's objects and events emitting through the particle manager, the mirror doubles
// reading the stage's mirror manager, live actors asking for their shadows, the map root making
// area 9's dented walls, and the event scripts raising buildings and asking map events whether they
// are done.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/events/GateEvents.h"
#include "Map/events/MapEvent.h"
#include "Map/events/MapEventSupport.h"
#include "Map/events/WallBlocks.h"
#include "Map/objects/MapStaticObj.h"
#include "Map/objects/Mirror.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/shadow/BindShadow.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "Zparticle/ZPADraw.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/Map/map_event_stage.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using namespace zpa_test;
using map_event_stage::EventStage;

// The emitters an effect makes carry its id as their particles' lifetime, so a test can tell them
// apart in the system's groups.
class Particles : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    mManager.mEmitterSystem = &system(512, 32, 8);
    // The rest lives on the root heap: the program's global operators outlast the test's heap.
    ZCOHeap::makeCurrentHeap(ZCOHeap::rootHeap());
    mManager.initSlots(8);
    gParticleManager = &mManager;
    gParticleBank = &bank();
  }
  void TearDown() override {
    gParticleBank = nullptr;
    gParticleManager = nullptr;
    mManager.initSlots(0);
    mManager.mEmitterSystem = nullptr;
    ParticleTest::TearDown();
    ZCOHeap::makeCurrentHeap(ZCOHeap::rootHeap());
  }
  void addTagged(std::int32_t id, bool textured = false) {
    fx::ParticleFile file;
    file.emitter->lifetime = static_cast<std::int16_t>(id);
    if (textured) {
      file.shape->textured = true;
      // Names differ: the bank shares a texture between files that repeat a name.
      file.textures = {fx::rgba_texture("t" + std::to_string(id), 4, 4, std::vector<fx::Rgba>(16))};
    }
    add(file, id);
  }
  std::vector<ZPAParticleEmitter*> group(std::uint32_t g) {
    std::vector<ZPAParticleEmitter*> out;
    for (ZSPPtrLink* l = mSystem->mGroups[g].first(); l != nullptr; l = l->next())
      out.push_back(l->objectAs<ZPAParticleEmitter>());
    return out;
  }
  ZPAParticleEmitter* made(std::uint32_t g, std::int32_t id) {
    for (ZPAParticleEmitter* e : group(g))
      if (e->mLifetime == id) return e;
    return nullptr;
  }
  void managerFrame() {
    TGfxContext context;
    mManager.perform(kZSGPassCalc, context);
  }
  static const ZTLTexture* slot0(ZPAParticleEmitter* e) {
    const ZPATexture* t = ZPABankTexture(e->mDraw.work, static_cast<std::uint32_t>(e->textureIndexOf(0)));
    return t != nullptr ? &t->mTexture : nullptr;
  }

  RuvioParticleManager mManager{"RuvioParticleManager"};
};

// ---- The screen texture and the screen-textured effects --------------------------------------

TEST_F(Particles, ScreenModesDrawWithTheLoadedScreenTextureUntilItGoes) {
  for (std::int32_t id : {20, 21, 22, 490}) addTagged(id, true);
  const Vec at{1, 2, 3};
  int owner = 0;
  {
    screenfx_test::Scene stage({kvr::fixtures::SceneBlock("ScreenTexture", kNameScreenTexture)});
    ASSERT_NE(gpScreenTexture, nullptr);
    ASSERT_NE(gpScreenTexture->mTexture, nullptr);
    const struct {
      std::int32_t id;
      std::uint8_t mode;
      bool onScreen;
    } cases[] = {{21, 0, false}, {20, 2, true}, {490, 3, true}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.id);
      ZPAParticleEmitter* e = mManager.emit(c.id, &at, c.mode, &owner);
      ASSERT_NE(e, nullptr);
      const ZTLTexture* t = slot0(e);
      ASSERT_NE(t, nullptr);
      ASSERT_NE(t->mHeader, nullptr);
      // Half the 640 x 448 screen, RGB565, over the screen texture's own texels.
      EXPECT_EQ(t->mHeader->width, c.onScreen ? 320 : 4);
      EXPECT_EQ(t->mHeader->height, c.onScreen ? 224 : 4);
      EXPECT_EQ(t->mHeader->format, c.onScreen ? 4 : 6);
      EXPECT_EQ(t->mImage == gpScreenTexture->mTexture->mImage, c.onScreen);
    }
  }
  // With the stage gone its image goes too: later screen effects keep their own texture.
  EXPECT_EQ(particleScreenImage().image, nullptr);
  ZPAParticleEmitter* later = mManager.emit(22, &at, 2, nullptr);
  ASSERT_NE(later, nullptr);
  ASSERT_NE(slot0(later), nullptr);
  EXPECT_EQ(slot0(later)->mHeader->width, 4);
}

// The swap is made in the shared bank, and the bank outlives the screen image: once the image is
// replaced (a reload) or freed (the stage goes), every effect of that resource, in any mode, draws
// with the bank's own texture again, never with the freed image.
TEST_F(Particles, ABankTextureNeverKeepsAFreedScreenImage) {
  addTagged(20, true);
  const Vec at{1, 2, 3};
  const ZTLImageHeader* own = nullptr;
  {
    ZPAParticleEmitter* before = mManager.emit(20, &at, 0, nullptr);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(slot0(before), nullptr);
    own = slot0(before)->mHeader;
  }
  ASSERT_NE(own, nullptr);
  {
    screenfx_test::Scene stage({kvr::fixtures::SceneBlock("ScreenTexture", kNameScreenTexture)});
    ASSERT_NE(gpScreenTexture, nullptr);
    ASSERT_NE(gpScreenTexture->mTexture, nullptr);
    ZPAParticleEmitter* screen = mManager.emit(20, &at, 2, nullptr);
    ASSERT_NE(screen, nullptr);
    const void* first = gpScreenTexture->mTexture->mOwnedImage;
    ASSERT_EQ(static_cast<const void*>(slot0(screen)->mHeader), first);
    // A reload frees the first image and makes another.
    const std::uint8_t block[4] = {};
    ZSPMemoryInputStream stream(block, sizeof block);
    gpScreenTexture->load(stream);
    ASSERT_NE(gpScreenTexture->mTexture, nullptr);
    EXPECT_EQ(slot0(screen)->mHeader, own) << "the live effect left on the freed image";
    ZPAParticleEmitter* plain = mManager.emit(20, &at, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(slot0(plain)->mHeader, own);
    ZPAParticleEmitter* again = mManager.emit(20, &at, 2, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<const void*>(slot0(again)->mHeader), gpScreenTexture->mTexture->mOwnedImage);
  }
  ZPAParticleEmitter* after = mManager.emit(20, &at, 0, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(slot0(after)->mHeader, own) << "the stage's image is gone";
  EXPECT_EQ(slot0(after)->mHeader->width, 4);
}

// ---- Map objects and events through the particle manager -------------------------------------

// The smoke on the summit asks for effect 326 (kept per owner) every calculation pass at 1.8 times
// its size; the effect ends once the object stops asking.
TEST_F(Particles, TheSummitSmokeKeepsOneEffectWhileItPerforms) {
  addTagged(326);
  MapStaticObj smoke("smoke");
  smoke.mPosition = {5, 6, 7};
  ::testing::internal::CaptureStdout();
  smoke.initFromKind("TopOfVavido");
  ::testing::internal::GetCapturedStdout();
  TGfxContext context;
  ZPAParticleEmitter* first = nullptr;
  for (int frame = 0; frame < 3; ++frame) {
    smoke.perform(kZSGPassCalc, context);
    const RuvioParticleManager::Slot& s = mManager.slotsOf(326, 1)[0];
    EXPECT_EQ(s.owner, &smoke);
    ASSERT_NE(s.emitter.get(), nullptr);
    if (first == nullptr) first = s.emitter.get();
    EXPECT_EQ(s.emitter.get(), first) << "frame " << frame;
    managerFrame();
  }
  EXPECT_EQ(group(1).size(), 1u);
  EXPECT_EQ(first->mGlobalTranslation.x, 5.0f);
  EXPECT_EQ(first->mGlobalTranslation.z, 7.0f);
  EXPECT_FLOAT_EQ(first->mGlobalScale.y, 1.8f);
  EXPECT_FLOAT_EQ(first->mGlobalParticleScale[0], 1.8f);
  managerFrame();
  managerFrame();
  EXPECT_EQ(mManager.slotsOf(326, 1)[0].owner, nullptr) << "released once the smoke stopped asking";
}

// The stage's manager goes before its objects (the stage's teardown): their later asks make
// nothing and touch nothing of it.
TEST_F(Particles, ObjectsAndEventsOutlivingTheManagerEmitNothing) {
  addTagged(326);
  addTagged(89);
  auto stageManager = std::make_unique<RuvioParticleManager>("RuvioParticleManager");
  stageManager->mEmitterSystem = mManager.mEmitterSystem;
  stageManager->initSlots(2);
  gParticleManager = stageManager.get();
  MapStaticObj smoke("smoke");
  ::testing::internal::CaptureStdout();
  smoke.initFromKind("TopOfVavido");
  ::testing::internal::GetCapturedStdout();
  TGfxContext context;
  smoke.perform(kZSGPassCalc, context);
  stageManager->perform(kZSGPassCalc, context);
  ASSERT_EQ(group(1).size(), 1u) << "asked while the manager lives";
  stageManager.reset();
  EXPECT_EQ(gParticleManager, nullptr);
  const std::size_t left = group(0).size() + group(1).size();
  smoke.perform(kZSGPassCalc, context);
  const Vec origin{0, 0, 0};
  EXPECT_EQ(mapevent::emitParticle(89, &origin, 0, nullptr), nullptr);
  EXPECT_EQ(mapevent::emitParticleScaled(89, &origin, 0, Vec{2, 2, 2}), nullptr);
  EXPECT_EQ(group(0).size() + group(1).size(), left);
}

// A wall rock of area 9 whose goop is washed off sinks into the wall with effects 105 and 485 (the
// latter on the screen texture) at its row's place and scale; rock 0: (-7085, 1390, 3600) scaled
// (1.3, 4, 1).
TEST_F(Particles, AWallRockThatStartsToSinkThrowsUpItsTwoEffects) {
  addTagged(105);
  addTagged(485);
  EventStage stage(7, 1, 9, 7);
  TMareEventWallRock rocks("rocks");
  ::testing::internal::CaptureStdout();
  rocks.afterLoad();
  ::testing::internal::GetCapturedStdout();
  TGfxContext context;
  stage.goop->layer(0)->mPollutedCount = 50;
  rocks.perform(kZSGPassControl, context);
  EXPECT_TRUE(group(0).empty() && group(2).empty()) << "nothing while the goop stays";
  stage.goop->layer(0)->mPollutedCount = 49;
  rocks.perform(kZSGPassControl, context);
  ASSERT_EQ(rocks.mRocks[0].mRockState, TMareWallRock::kSinking);
  for (const auto& [g, id] : {std::pair{0u, 105}, std::pair{2u, 485}}) {
    SCOPED_TRACE(id);
    ZPAParticleEmitter* e = made(g, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mGlobalTranslation.x, -7085.0f);
    EXPECT_EQ(e->mGlobalTranslation.y, 1390.0f);
    EXPECT_EQ(e->mGlobalTranslation.z, 3600.0f);
    EXPECT_FLOAT_EQ(e->mGlobalScale.x, 1.3f);
    EXPECT_FLOAT_EQ(e->mGlobalScale.y, 4.0f);
    EXPECT_FLOAT_EQ(e->mGlobalScale.z, 1.0f);
  }
  rocks.perform(kZSGPassControl, context);
  EXPECT_EQ(group(0).size() + group(2).size(), 2u) << "only the frame it starts";
}

// The last dented-wall sequence (7 blocks from terrain joint 43, boxes 200 x 500 x 200 centred at
// (0, 250, 0)) keeps dust effect 347 on every block while the blocks push out: effect scale (2, 5,
// 2), size sqrt(20) x 0.1, value 20 x 0.002 + 1.5.
TEST_F(Particles, DentedWallBlocksRaiseDustWhileTheyMove) {
  addTagged(347);
  EventStage stage(67, 1, 9);
  TMareDentWallSequence sequence(2);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(sequence.setUp());
  ::testing::internal::GetCapturedStdout();
  TGfxContext context;
  sequence.perform(kZSGPassControl, context);
  EXPECT_TRUE(group(1).empty()) << "no dust before the switch is hit";
  ASSERT_TRUE(sequence.start());
  for (int frame = 0; frame < 3; ++frame) {
    stage.mapRoot->perform(kZSGPassControl, context);
    sequence.perform(kZSGPassControl, context);
    managerFrame();
  }
  ASSERT_EQ(group(1).size(), 7u) << "one per block";
  for (int b = 0; b < 7; ++b) {
    SCOPED_TRACE(b);
    const RuvioParticleManager::Slot* slot = nullptr;
    for (int i = 0; i < 8; ++i)
      if (mManager.slotsOf(347, 1)[i].owner == &sequence.mBlocks[b]) slot = &mManager.slotsOf(347, 1)[i];
    ASSERT_NE(slot, nullptr);
    ZPAParticleEmitter* e = slot->emitter.get();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mGlobalTranslation.y, 250.0f);
    EXPECT_FLOAT_EQ(e->mGlobalScale.x, 2.0f);
    EXPECT_FLOAT_EQ(e->mGlobalScale.y, 5.0f);
    EXPECT_FLOAT_EQ(e->mGlobalParticleScale[0], std::sqrt(20.0f) * 0.1f);
    EXPECT_FLOAT_EQ(e->mRate, 1.54f);
  }
}

// A gate whose flag clears throws up its two effects (one-shot, and one-shot on the screen texture)
// at its rumble point: the Redar gate 102 and 482 at (-10500, 300, 2003), the other gate 103 and 483
// at (9915, 300, -7565).
TEST_F(Particles, AnOpeningGateThrowsUpItsEffectsAtItsRumblePoint) {
  // "イベント（リコゲート）"
  constexpr char kRedarGate[] =
      "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x83\x8A\x83\x52\x83\x51\x81\x5B\x83\x67\x81\x6A";
  for (std::int32_t id : {102, 103, 482, 483}) addTagged(id);
  const struct {
    const char* name;
    std::uint32_t flag;
    std::int32_t plain, onScreen;
    Vec at;
  } cases[] = {{kRedarGate, 0x50001, 102, 482, {-10500, 300, 2003}}, {"other gate", 0x50002, 103, 483, {9915, 300, -7565}}};
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    mSystem->destroyAllEmitters();
    EventStage stage(2, 2);
    TFlagStore::instance()->setBit(1, c.flag);
    kvr::fixtures::SceneBlock block("BrenzoEventRedarGate", c.name);
    kvr::fixtures::event_hero_place(block, {1, 2, 3, 90});
    auto gate = stage.load<TBrenzoEventRedarGate>(block);
    stage.frames(*gate, 2);
    EXPECT_TRUE(group(0).empty() && group(2).empty()) << "nothing while the gate is shut";
    TFlagStore::instance()->setBit(0, c.flag);
    stage.frames(*gate, 1);
    ASSERT_EQ(gate->mState, TMapEvent::kRunning);
    for (const auto& [g, id] : {std::pair{0u, c.plain}, std::pair{2u, c.onScreen}}) {
      ZPAParticleEmitter* e = made(g, id);
      ASSERT_NE(e, nullptr) << id;
      EXPECT_EQ(e->mGlobalTranslation.x, c.at.x);
      EXPECT_EQ(e->mGlobalTranslation.z, c.at.z);
    }
    EXPECT_EQ(group(0).size() + group(2).size(), 2u) << "none for the other gate";
  }
}

// Rozere's step 0 (started by its gate keeper's defeat) throws up effects 89 and 481 (on the screen
// texture) at the origin; its later steps throw up none.
TEST_F(Particles, RozereStepZeroThrowsUpItsEffectsAtTheOrigin) {
  addTagged(89);
  addTagged(481);
  struct Keeper : TLiveActor {
    Keeper() : TLiveActor("keeper") {}
  };
  static Keeper keeper;
  for (bool keeperDead : {true, false}) {
    SCOPED_TRACE(keeperDead ? "step 0" : "step 1");
    mSystem->destroyAllEmitters();
    EventStage stage(3, 3);
    keeper.mLiveFlag = keeperDead ? std::uint32_t(TLiveActor::LIVE_DEAD) : 0u;
    // "ゲートキーパー"
    mapevent::gFindObject = [](const char* name) -> TNameRef* {
      return std::strcmp(name, "\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B") == 0 ? &keeper : nullptr;
    };
    kvr::fixtures::SinkEventData data;
    data.firstBuilding = 1;
    data.goopJoints = {{0, 1}, {0, 2}};
    data.hero = kvr::fixtures::EventHeroPlace{10, 20, 30, 0};
    auto event = stage.load<TMapEventSinkRozere>(kvr::fixtures::sink_event_block("MapEventSinkRozere", "event", data));
    stage.goopJoint(1)->mPollutedCount = 0;
    stage.goopJoint(2)->mPollutedCount = keeperDead ? 1000 : 0;
    stage.frames(*event, 1);
    ASSERT_EQ(event->mState, TMapEvent::kRunning);
    ASSERT_EQ(event->mCurrentStep, keeperDead ? 0 : 1);
    EXPECT_EQ(group(0).size() + group(2).size(), keeperDead ? 2u : 0u);
    if (keeperDead) {
      for (const auto& [g, id] : {std::pair{0u, 89}, std::pair{2u, 481}}) {
        ZPAParticleEmitter* e = made(g, id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->mGlobalTranslation.x, 0.0f);
        EXPECT_EQ(e->mGlobalTranslation.y, 0.0f);
        EXPECT_EQ(e->mGlobalTranslation.z, 0.0f);
      }
    }
  }
}

// ---- Mirror doubles and the stage's mirrors ---------------------------------------------------

// One mirror volume of value 0 around the origin; the stage's one mirror faces +z with constant 30.
// A double placed by the player shows while the player is in front of the current mirror's plane
// (n . p + d >= -50), or outside every volume.
TEST(MirrorLinks, DoublesFollowTheStageMirrorAndThePlayer) {
  TCubeVolumeSet volumes{"mirrors", "none"};
  volumes.mCount = 1;
  volumes.mCubes[0].mSize = {1000.0f, 1000.0f, 1000.0f};
  volumes.mCubes[0].mValue = 0;
  TCubeVolumeSet* savedVolumes = gCubeSets[kCubeMirror];
  gCubeSets[kCubeMirror] = &volumes;
  TRuvio player;
  TRuvio* savedPlayer = gPlayerCurrent;
  gPlayerCurrent = &player;
  struct Case {
    const char* name;
    Vec player;
    std::uint32_t volume;
    std::int32_t current;
    bool shown;
  } cases[] = {
      {"in front", {0, 10, 100}, 0, 0, true},
      {"49 behind", {0, 10, -79}, 0, 0, true},
      {"51 behind", {0, 10, -81}, 0, 0, false},
      {"outside every volume", {0, 2000, 0}, 0, -1, true},
      {"a volume naming a mirror the stage lacks", {0, 10, 100}, 1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    volumes.mCubes[0].mValue = c.volume;
    auto manager = std::make_unique<TMirrorModelManager>("mirror models");
    manager->mCapacity = manager->mCount = 1;
    manager->mEntries = new TMirrorEntry*[1]{new TMirrorEntry()};
    manager->mEntries[0]->mNormal = {0.0f, 0.0f, 1.0f};
    manager->mEntries[0]->mD = 30.0f;
    player.mPosition = c.player;
    TGfxContext context;
    manager->perform(kZSGPassControl, context);
    EXPECT_EQ(manager->mCurrent, c.current);
    TMirrorModel double_("double");
    double_.mFlags = TMirrorModel::kByPlayer;
    double_.perform(kZSGPassCalc, context);
    EXPECT_EQ(double_.mVisible, c.shown ? 1 : 0);
    manager.reset();
    EXPECT_EQ(gMirrorSources.currentMirror(), -1) << "no stage, no mirror";
  }
  gPlayerCurrent = savedPlayer;
  gCubeSets[kCubeMirror] = savedVolumes;
  gMirrorSources = {};
}

// Two managers (a stage's made before the last one went): the newest is the one read; the elder
// going leaves it, and with the last gone the doubles read no mirror and no plane.
TEST(MirrorLinks, OnlyALiveManagerIsEverRead) {
  auto make = [](std::int32_t current) {
    auto m = std::make_unique<TMirrorModelManager>("mirror models");
    m->mCapacity = m->mCount = 1;
    m->mEntries = new TMirrorEntry*[1]{new TMirrorEntry()};
    m->mEntries[0]->mNormal = {0.0f, 1.0f, 0.0f};
    m->mEntries[0]->mD = static_cast<float>(current);
    m->mCurrent = current;
    return m;
  };
  auto elder = make(0);
  auto newer = make(0);
  newer->mEntries[0]->mD = 7.0f;
  Vec normal{};
  float constant = 0.0f;
  ASSERT_TRUE(gMirrorSources.mirrorPlane(0, &normal, &constant));
  EXPECT_EQ(constant, 7.0f) << "the newest manager's";
  elder.reset();
  EXPECT_EQ(TMirrorModelManager::instance(), newer.get());
  ASSERT_TRUE(gMirrorSources.mirrorPlane(0, &normal, &constant));
  EXPECT_EQ(constant, 7.0f);
  EXPECT_EQ(gMirrorSources.currentMirror(), 0);
  EXPECT_FALSE(gMirrorSources.mirrorPlane(1, &normal, &constant)) << "a mirror the stage lacks";
  EXPECT_FALSE(gMirrorSources.mirrorPlane(-1, &normal, &constant));
  newer.reset();
  EXPECT_EQ(TMirrorModelManager::instance(), nullptr) << "nothing left pointing at the freed manager";
  EXPECT_EQ(gMirrorSources.currentMirror(), -1);
  EXPECT_FALSE(gMirrorSources.mirrorPlane(0, &normal, &constant));
  TRuvio* savedPlayer = gPlayerCurrent;
  gPlayerCurrent = nullptr;
  EXPECT_EQ(gMirrorSources.playerPosition(), nullptr);
  gPlayerCurrent = savedPlayer;
  gMirrorSources = {};
}

// ---- Live actors and the shadow manager -------------------------------------------------------

// A live actor asks for its shadow in the view pass: at its ground height while standing, at its
// own height (the manager probing) while airborne, with its shadow radius, its y rotation, its
// shadow kind and its hit kind word. Dead, hidden, shadowless and clipped actors ask nothing; an
// actor whose shadow is always wanted goes through the always-path, which takes it even off the
// map, but not from an actor with no place at all.
TEST(ShadowLinks, ALiveActorAsksTheShadowManagerInItsViewPass) {
  struct Crate : TLiveActor {
    Crate() : TLiveActor("crate") {}
    std::uint8_t getShadowKind() const override { return TShadowRequestRecord::kFlatBox; }
  };
  const struct {
    const char* name;
    std::uint32_t flags;
    float x;
    bool asked;
    float y;
    std::uint8_t inAir;
  } cases[] = {
      {"standing", 0, 100, true, -20, 0},
      {"airborne", TLiveActor::LIVE_AIRBORNE, 100, true, 40, 1},
      {"dead", TLiveActor::LIVE_DEAD, 100, false, 0, 0},
      {"hidden", TLiveActor::LIVE_HIDDEN, 100, false, 0, 0},
      {"no shadow", TLiveActor::LIVE_NO_SHADOW, 100, false, 0, 0},
      {"clipped", TLiveActor::LIVE_CLIPPED, 100, false, 0, 0},
      {"clipped, always", TLiveActor::LIVE_CLIPPED | TLiveActor::LIVE_SHADOW_ALWAYS, 100, true, -20, 0},
      {"off the map", 0, 5000, false, 0, 0},
      {"off the map, always", TLiveActor::LIVE_SHADOW_ALWAYS, 5000, true, -20, 0},
      {"nowhere", 0, std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
      {"nowhere, always", TLiveActor::LIVE_SHADOW_ALWAYS, std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
      {"infinitely far, always", TLiveActor::LIVE_SHADOW_ALWAYS, std::numeric_limits<float>::infinity(), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMap map("map");
    map.mGrid.init(4, 4, 1024, 4096, 256);  // x and z within +-2048
    TMBindShadowManager shadows("shadows");
    TMBindShadowManager* saved = gShadowManager;
    gShadowManager = &shadows;
    Crate crate;
    TAnmModel model(nullptr);
    crate.mAnmModel = &model;
    crate.mActorKind = 0x4000001Eu;
    crate.mPosition = {c.x, 40.0f, 30.0f};
    crate.mGroundHeight = -20.0f;
    crate.mRotation.y = 45.0f;
    crate.mShadowRadius = 60.0f;
    crate.mLiveFlag = c.flags;
    TGfxContext context;
    crate.perform(kZSGPassViewCalc, context);
    crate.perform(kZSGPassCalc | kZSGPassEntry, context);
    ASSERT_EQ(shadows.mCount, c.asked ? 1u : 0u);
    if (c.asked) {
      const TShadowRequestRecord& r = shadows.mRecords[0];
      EXPECT_EQ(r.x, c.x);
      EXPECT_EQ(r.y, c.y);
      EXPECT_EQ(r.z, 30.0f);
      EXPECT_EQ(r.radiusX, 60.0f);
      EXPECT_EQ(r.radiusZ, 60.0f);
      EXPECT_EQ(r.angle, 45.0f);
      EXPECT_EQ(r.kind, TShadowRequestRecord::kFlatBox);
      EXPECT_EQ(r.inAir, c.inAir);
      EXPECT_EQ(r.value, 0x4000001E);
    }
    crate.mAnmModel = nullptr;
    gShadowManager = saved;
  }
}

// ---- The map root ------------------------------------------------------------------------------

// In area 9 the map root adds the three dented-wall sequences, each tied to its switch, to the map
// group; other areas get none, and a stage without a map group says so and gets none either.
TEST(MapRootLinks, AreaNineGetsItsThreeDentedWalls) {
  const struct {
    std::uint8_t area;
    bool withGroup;
    std::size_t walls;
  } cases[] = {{9, true, 3}, {1, true, 0}, {9, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.area} << (c.withGroup ? " with" : " without") << " a map group");
    EventStage stage(67, 1, c.area);
    TViewObjPtrListT root("root");
    TViewObjPtrListT mapGroup(kNameMapGroup);
    TViewObjPtrListT other("other group");
    root.append(c.withGroup ? &mapGroup : &other);
    TNameRefFactory factory;
    factory.mRoot = &root;
    TNameRefFactory* saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    ::testing::internal::CaptureStdout();
    stage.mapRoot->afterLoad();
    const std::string out = ::testing::internal::GetCapturedStdout();
    TNameRefFactory::setInstance(saved);
    EXPECT_EQ(out.find("no map group") != std::string::npos, c.area == 9 && !c.withGroup) << out;
    EXPECT_EQ(other.mChildren.begin(), other.mChildren.end()) << "nothing lands elsewhere";
    std::vector<TMareDentWallSequence*> walls;
    // The map group also takes the far sea of these areas; only the walls are counted here.
    for (auto* n = mapGroup.mChildren.begin(); n != mapGroup.mChildren.end(); n = n->mNext) {
      if (auto* wall = dynamic_cast<TMareDentWallSequence*>(static_cast<TNameRef*>(n->mValue))) walls.push_back(wall);
    }
    ASSERT_EQ(walls.size(), c.walls);
    const char* switches[] = {"mareEP0", "mareEP1", "mareEP2"};
    for (std::size_t i = 0; i < walls.size(); ++i) {
      ASSERT_NE(walls[i], nullptr);
      EXPECT_STREQ(walls[i]->switchName(), switches[i]);
      EXPECT_TRUE(walls[i]->mReady) << "set up over the terrain";
    }
    for (TMareDentWallSequence* w : walls) delete w;
    mapGroup.mChildren.clear();
    root.mChildren.clear();
  }
}

// ---- Event script builtins over map events -----------------------------------------------------

// "イベント（カゲルヴィオゲート）"
constexpr char kShadowGateEvent[] =
    "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x83\x4A\x83\x51\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x51\x81\x5B\x83\x67"
    "\x81\x6A";

using kvr::fixtures::ScriptAsm;

struct ScriptStage {
  ScriptStage() {
    saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    factory.mRoot = &root;
    kvr::fixtures::SinkEventData data;
    data.firstBuilding = 3;  // buildings of its own: a scene's events never share one
    data.goopJoints = {{0, 1}, {0, 2}};
    other = stage.load<TMapEventSinkInPollution>(
        kvr::fixtures::sink_event_block("MapEventSinkInPollution", "other sink", data));
    data.firstBuilding = 1;
    data.stepObjects = {"", ""};
    sink = stage.load<TMapEventSinkShadowRuvio>(
        kvr::fixtures::sink_event_block("MapEventSinkShadowRuvio", kShadowGateEvent, data));
    root.append(sink.get());
    root.append(other.get());
  }
  ~ScriptStage() {
    SpcPortForgetPtr(static_cast<TNameRef*>(sink.get()));
    SpcPortForgetPtr(static_cast<TNameRef*>(other.get()));
    root.mChildren.clear();
    TNameRefFactory::setInstance(saved);
  }
  std::int32_t run(const std::function<void(ScriptAsm&)>& body) {
    const script_test::ScriptRun run = script_test::RunEventScript(body, "links.sb");
    return run.count > 0 ? run.top.asInt() : -99;
  }
  EventStage stage{6};
  TViewObjPtrListT root{"root"};
  TNameRefFactory factory;
  TNameRefFactory* saved = nullptr;
  std::unique_ptr<TMapEventSinkShadowRuvio> sink;
  std::unique_ptr<TMapEventSinkInPollution> other;
};

TEST(EventBuiltinLinks, RaiseBuildingStartsTheShadowGateSinksStep) {
  const struct {
    const char* name;
    std::function<void(ScriptAsm&)> body;
    std::int32_t step;  // the step running afterwards, -1 none
  } cases[] = {
      {"step 1", [](ScriptAsm& a) { a.pushInt(1).native("raiseBuilding", 1); }, 1},
      {"a float is taken as integer", [](ScriptAsm& a) { a.pushFloat(1.0f).native("raiseBuilding", 1); }, 1},
      {"no argument reads as step 0", [](ScriptAsm& a) { a.native("raiseBuilding", 0); }, 0},
      {"an extra argument is dropped", [](ScriptAsm& a) { a.pushInt(1).pushInt(0).native("raiseBuilding", 2); }, 1},
      {"a step the sink lacks", [](ScriptAsm& a) { a.pushInt(2).native("raiseBuilding", 1); }, -1},
      {"a negative step", [](ScriptAsm& a) { a.pushInt(-1).native("raiseBuilding", 1); }, -1},
      {"the largest step", [](ScriptAsm& a) { a.pushInt(std::numeric_limits<std::int32_t>::max()).native("raiseBuilding", 1); }, -1},
      {"the most negative step", [](ScriptAsm& a) { a.pushInt(std::numeric_limits<std::int32_t>::min()).native("raiseBuilding", 1); }, -1},
      {"a float past every integer", [](ScriptAsm& a) { a.pushFloat(3.0e9f).native("raiseBuilding", 1); }, -1},
      {"a float below every integer", [](ScriptAsm& a) { a.pushFloat(-std::numeric_limits<float>::infinity()).native("raiseBuilding", 1); }, -1},
      {"a string is no step", [](ScriptAsm& a) { a.pushString("1").native("raiseBuilding", 1); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptStage s;
    ASSERT_EQ(s.sink->mState, TMapEvent::kWaiting);
    EXPECT_EQ(s.run(c.body), 0);
    EXPECT_EQ(s.sink->mState, c.step < 0 ? TMapEvent::kWaiting : TMapEvent::kRunning);
    if (c.step >= 0) {
      EXPECT_EQ(s.sink->mCurrentStep, c.step);
    }
    EXPECT_EQ(s.other->mState, TMapEvent::kWaiting) << "only the shadow gate's sink";
  }
}

// A building already up is not raised again, nor one while another step runs; without the shadow
// gate's sink (or with another object under its name) the call does nothing.
TEST(EventBuiltinLinks, RaiseBuildingLeavesWhatItMustNot) {
  auto raise = [](ScriptStage& s, std::int32_t step) {
    return s.run([=](ScriptAsm& a) { a.pushInt(step).native("raiseBuilding", 1); });
  };
  {
    ScriptStage s;
    s.sink->mDone[1] = 1;
    EXPECT_EQ(raise(s, 1), 0);
    EXPECT_EQ(s.sink->mState, TMapEvent::kWaiting) << "step 1 is already up";
    EXPECT_EQ(raise(s, 0), 0);
    ASSERT_EQ(s.sink->mState, TMapEvent::kRunning);
    EXPECT_EQ(raise(s, 1), 0);
    EXPECT_EQ(s.sink->mCurrentStep, 0) << "a running step is not cut short";
  }
  {
    ScriptStage s;
    s.root.mChildren.clear();
    TViewObjPtrListT impostor(kShadowGateEvent);
    s.root.append(&impostor);
    s.root.append(s.other.get());
    EXPECT_EQ(raise(s, 0), 0);
    EXPECT_EQ(s.sink->mState, TMapEvent::kWaiting);
    EXPECT_EQ(s.other->mState, TMapEvent::kWaiting);
    s.root.mChildren.clear();
  }
}

// A handle kept past its event's destruction names nothing.
TEST(EventBuiltinLinks, AStaleHandleNamesNoEvent) {
  ScriptStage s;
  s.other->mDone[0] = s.other->mDone[1] = 1;
  const std::int32_t handle = s.run([](ScriptAsm& a) { a.pushString("other sink").native("getNameRefHandle", 1); });
  ASSERT_NE(handle, 0);
  auto ask = [&] { return s.run([=](ScriptAsm& a) { a.pushInt(handle).native("isMapEventFinishedAll", 1); }); };
  EXPECT_EQ(ask(), 1);
  s.root.mChildren.clear();
  s.root.append(s.sink.get());
  s.other.reset();
  EXPECT_EQ(ask(), 0);
}

TEST(EventBuiltinLinks, IsMapEventFinishedAllAsksTheNamedEvent) {
  ScriptStage s;
  auto ask = [&](std::function<void(ScriptAsm&)> arg) {
    return s.run([&](ScriptAsm& a) {
      arg(a);
      a.native("isMapEventFinishedAll", 1);
    });
  };
  auto byName = [](const char* name) { return [=](ScriptAsm& a) { a.pushString(name); }; };
  auto byHandle = [](const char* name) {
    return [=](ScriptAsm& a) { a.pushString(name).native("getNameRefHandle", 1); };
  };
  EXPECT_EQ(ask(byName(kShadowGateEvent)), 0) << "steps left";
  s.sink->mDone[0] = 1;
  EXPECT_EQ(ask(byName(kShadowGateEvent)), 0) << "one step left";
  s.sink->mDone[1] = 1;
  EXPECT_EQ(ask(byName(kShadowGateEvent)), 1);
  EXPECT_EQ(ask(byHandle(kShadowGateEvent)), 1);
  EXPECT_EQ(ask(byHandle("other sink")), 0);
  s.other->mDone[0] = s.other->mDone[1] = 1;
  EXPECT_EQ(ask(byHandle("other sink")), 1) << "every step done";
  EXPECT_EQ(ask(byName("no such event")), 0);
  EXPECT_EQ(ask([](ScriptAsm& a) { a.pushFloat(1.0f); }), 0) << "a float names no object";
  EXPECT_EQ(ask(byName("root")), 0) << "not a map event";
}

}  // namespace
