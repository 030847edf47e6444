// The effect objects over a real particle manager and synthetic effects: the fountains' particle
// files and their emitters, the fires' flames shrinking under water until they go out, the burns
// they give the player through the hit-check grid (a recording player and the real one), and the
// fire manager's list and passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DAnimation.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/particle/particle_writer.h"

namespace {

using mapobj_test::SceneBlock;
using mapobj_test::Stage;

constexpr std::int32_t kEffectIds[] = {47, 48, 126, 137, 138, 139, 162, 196, 197, 198, 424, 425, 452, 453, 468, 501};
constexpr std::uint32_t kPlayerKind = 0x80000001;

// A scene actor's block: placement (no turn, unit scale), no character, an empty light map.
SceneBlock& sceneActor(SceneBlock& b, const Vec& at) {
  b.f32(at.x).f32(at.y).f32(at.z).f32(0.0f).f32(0.0f).f32(0.0f).f32(1.0f).f32(1.0f).f32(1.0f);
  return b.str("").u32(0);
}


class EffectObjTest : public zpa_test::ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    bank(128, 16);
    const zpa_test::fx::ParticleFile endless;
    for (const std::int32_t id : kEffectIds) add(endless, id);
    mManager.mEmitterSystem = &system(1024, 64, 8);
    mManager.initSlots(2);
    gParticleManager = &mManager;
    gParticleBank = &bank();
    mConductor = std::make_unique<Conductor>();
    gConductor = mConductor.get();
    clearParticleRegistry();
  }
  void TearDown() override {
    clearParticleRegistry();
    gConductor = nullptr;
    mConductor.reset();
    gParticleManager = nullptr;
    gParticleBank = nullptr;
    mManager.initSlots(0);
    mManager.mEmitterSystem = nullptr;
    mSystem.reset();
    mBank.reset();
    ParticleTest::TearDown();
  }
  std::int32_t idOf(const ZPAParticleEmitter* e) {
    for (const std::int32_t id : kEffectIds) {
      if (bank().mResources.find(id)->mData[0] == e->mEmitterData) return id;
    }
    return -1;
  }
  std::vector<ZPAParticleEmitter*> live(std::int32_t id) {
    std::vector<ZPAParticleEmitter*> out;
    for (const ZSPPtrList& g : system().mGroups) {
      for (ZSPPtrLink* l = g.first(); l != nullptr; l = l->next()) {
        auto* e = l->objectAs<ZPAParticleEmitter>();
        if (idOf(e) == id) out.push_back(e);
      }
    }
    return out;
  }
  // The owner's emitter of an owned id, null when it has none.
  const RuvioParticleManager::Slot* ownedSlot(std::int32_t id, std::uint8_t mode, const void* owner) {
    RuvioParticleManager::Slot* slots = mManager.slotsOf(id, mode);
    for (int i = 0; slots != nullptr && i < mManager.mSlotsPerEffect; ++i) {
      if (slots[i].owner == owner && slots[i].emitter.get() != nullptr) return &slots[i];
    }
    return nullptr;
  }
  // The particle manager's upkeep: owned emitters not asked for since the last one stop.
  void particleFrame() {
    TGfxContext context;
    mManager.perform(kZSGPassCalc, context);
  }
  // The hit-check grid's pass over the player and one fire.
  static void hitCheck(THitCheckGrid& grid, HitActor& player, HitActor& fire) {
    grid.clear();
    grid.enter(&player, false);
    grid.enter(&fire, true);
  }

  RuvioParticleManager mManager{"RuvioParticleManager"};
  std::unique_ptr<Conductor> mConductor;
  TGfxContext* mNoContext = nullptr;
};

// ---- Fountains ----------------------------------------------------------------------------------

// Each fountain registers its file under its id once however many stand in the stage, and joins the
// conductor's other objects.
TEST_F(EffectObjTest, AFountainsParticleFileIsLoadedOncePerStage) {
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  const size_t folder = builder.addDirectory(map, "map");
  const std::vector<std::uint8_t> file = zpa_test::fx::particle_file(zpa_test::fx::ParticleFile{});
  builder.addFile(folder, "ms_redaz_funsui.zpa", file);
  builder.addFile(folder, "ms_bia_funsui.zpa", file);
  Mounted mounted(builder);
  ASSERT_TRUE(mounted.ok());

  struct Case {
    const char* what;
    int redaz, rozere;
    std::uint32_t loads;
  } const cases[] = {{"one", 1, 0, 1}, {"two of one kind", 2, 0, 1}, {"two of each", 2, 2, 2}, {"three and one", 3, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearParticleRegistry();
    const std::uint32_t before = bank().mResources.mCount;
    std::vector<std::unique_ptr<TEffectFountain>> fountains;
    for (int i = 0; i < c.redaz; ++i) fountains.push_back(std::make_unique<EffectRedazFunsui>("redaz"));
    for (int i = 0; i < c.rozere; ++i) fountains.push_back(std::make_unique<EffectRozereFunsui>("rozere"));
    for (auto& f : fountains) f->afterLoad();
    EXPECT_EQ(bank().mResources.mCount - before, c.loads);
    EXPECT_EQ(isParticleRegistered(424), c.redaz > 0);
    EXPECT_EQ(isParticleRegistered(425), c.rozere > 0);
    EXPECT_EQ(mConductor->count(Conductor::kOtherObjects), c.redaz + c.rozere);
    fountains.clear();
    EXPECT_EQ(mConductor->count(Conductor::kOtherObjects), 0);
  }
}

// Only the calculation pass keeps the fountain's emitter, bound to a matrix of its placement.
TEST_F(EffectObjTest, AFountainKeepsItsEmitterOnItsPlacementInTheCalculationPass) {
  struct Case {
    std::uint32_t pass;
    bool kept;
  } const cases[] = {{kZSGPassControl, false}, {kZSGPassCalc, true}, {0x4, false}, {0x200, false}, {0x3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    for (std::int32_t which = 0; which < 2; ++which) {
      std::unique_ptr<TEffectFountain> f;
      if (which == 0) f = std::make_unique<EffectRedazFunsui>("redaz");
      else f = std::make_unique<EffectRozereFunsui>("rozere");
      f->mPosition = {10.0f, 20.0f, 30.0f};
      f->mRotation = {0.0f, 90.0f, 0.0f};
      for (int frame = 0; frame < 3; ++frame) {
        f->perform(c.pass, *mNoContext);
        const RuvioParticleManager::Slot* slot = ownedSlot(f->mParticle, 1, f.get());
        ASSERT_EQ(slot != nullptr, c.kept) << "frame " << frame;
        if (slot != nullptr) {
          EXPECT_EQ(slot->target, static_cast<const void*>(f->mMatrix));
          EXPECT_EQ(f->mMatrix[0][3], 10.0f);
          EXPECT_EQ(f->mMatrix[1][3], 20.0f);
          EXPECT_EQ(f->mMatrix[2][3], 30.0f);
          // A quarter turn about y: the model's x axis points along −z.
          EXPECT_NEAR(f->mMatrix[2][0], -1.0f, 1e-4f);
        }
        particleFrame();
      }
      mManager.initSlots(2);
      system().destroyAllEmitters();
    }
  }
}

// ---- Fires --------------------------------------------------------------------------------------

// Each water hit takes one from the strength: the flames burn at strength / 200 of the fire's
// scale (199/200 after the first, 0 after the 200th), and the 201st puts the fire out with its
// smoke at the fire's scale; out, the flames are no longer asked for and water does nothing.
TEST_F(EffectObjTest, AFireShrinksUnderWaterAndTheTwoHundredAndFirstHitPutsItOut) {
  EffectObjBase fire;
  fire.setupHit();
  fire.mPosition = {100.0f, 0.0f, 100.0f};
  fire.mScale = {2.0f, 3.0f, 4.0f};
  HitActor water("water");
  water.mActorKind = 0x1000001;
  fire.perform(kZSGPassControl, *mNoContext);
  ASSERT_EQ(fire.mState, EffectObjBase::kBurning);
  for (int hits = 1; hits <= 200; ++hits) {
    ASSERT_TRUE(fire.receiveMessage(&water, 15));
    fire.perform(kZSGPassControl, *mNoContext);
    ASSERT_EQ(fire.mState, EffectObjBase::kBurning) << hits;
    const float f = static_cast<float>(200 - hits) / 200.0f;
    for (const auto& [id, mode] : {std::pair{501, 3}, std::pair{452, 1}, std::pair{453, 1}}) {
      const RuvioParticleManager::Slot* slot = ownedSlot(id, static_cast<std::uint8_t>(mode), &fire);
      ASSERT_NE(slot, nullptr) << id << " after " << hits;
      const ZPAParticleEmitter* e = slot->emitter.get();
      EXPECT_FLOAT_EQ(e->mGlobalScale.x, 2.0f * f) << id << " after " << hits;
      EXPECT_FLOAT_EQ(e->mGlobalScale.y, 3.0f * f) << id << " after " << hits;
      EXPECT_FLOAT_EQ(e->mGlobalScale.z, 4.0f * f) << id << " after " << hits;
      EXPECT_FLOAT_EQ(e->mGlobalParticleScale[0], 2.0f * f) << id << " after " << hits;
      EXPECT_FLOAT_EQ(e->mGlobalParticleScale[1], 3.0f * f) << id << " after " << hits;
    }
    EXPECT_TRUE(live(139).empty()) << hits;
    particleFrame();
  }
  EXPECT_EQ(fire.mStrength, 0.0f);
  EXPECT_EQ(fire.mHitFlags & HitActor::kHitNoCheck, 0u);

  ASSERT_TRUE(fire.receiveMessage(&water, 15));
  EXPECT_EQ(fire.mState, EffectObjBase::kOut);
  EXPECT_NE(fire.mHitFlags & HitActor::kHitNoCheck, 0u);
  const std::vector<ZPAParticleEmitter*> smoke = live(139);
  ASSERT_EQ(smoke.size(), 1u);
  EXPECT_EQ(smoke[0]->mGlobalScale.x, 2.0f);
  EXPECT_EQ(smoke[0]->mGlobalScale.y, 3.0f);
  EXPECT_EQ(smoke[0]->mGlobalScale.z, 4.0f);
  EXPECT_EQ(smoke[0]->followTarget(), &fire.mPosition);

  fire.perform(kZSGPassControl, *mNoContext);
  EXPECT_EQ(fire.mState, EffectObjBase::kIdle);
  particleFrame();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(fire.receiveMessage(&water, 15));  // taken, but nothing burns any more
    fire.perform(kZSGPassControl, *mNoContext);
    EXPECT_EQ(fire.mState, EffectObjBase::kIdle);
    EXPECT_EQ(ownedSlot(501, 3, &fire), nullptr) << frame;
    EXPECT_EQ(ownedSlot(452, 1, &fire), nullptr) << frame;
    particleFrame();
  }
  // Only water is taken.
  for (const std::uint32_t code : {0u, 1u, 10u, 11u, 14u, 16u}) EXPECT_FALSE(fire.receiveMessage(&water, code)) << code;

  fire.reset();
  EXPECT_EQ(fire.mState, EffectObjBase::kLit);
  EXPECT_EQ(fire.mStrength, 200.0f);
  EXPECT_EQ(fire.mHitFlags & HitActor::kHitNoCheck, 0u);
}

// Touching the player, the fire sends it message 10 every movement frame, while it burns and while
// it is being put out (the frame it goes out too: the grid listed the player before the water
// came), and never once it is out (its hits are off, so the grid lists no one).
TEST_F(EffectObjTest, AFireBurnsThePlayerEveryFrameOfContactUntilItIsOut) {
  THitCheckGrid grid;
  RecordingPlayer player;
  gPlayerCurrent = gPlayer = &player;
  EffectObjBase fire;
  fire.setupHit();
  fire.mPosition = {100.0f, 0.0f, 100.0f};
  HitActor water("water");
  enum Step { kApart, kTouch, kTouchDoused, kTouchPutOut };
  struct Frame {
    Step step;
    bool burnt;
  } const frames[] = {{kApart, false},       {kTouch, true},       {kTouch, true},        {kApart, false},
                      {kTouchDoused, true},  {kTouchDoused, true}, {kTouchPutOut, true},  {kTouch, false},
                      {kTouch, false}};
  int n = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(n++);
    player.mPosition = f.step == kApart ? Vec{400.0f, 0.0f, 100.0f} : Vec{120.0f, 0.0f, 100.0f};
    // As in a game frame: the grid fills the lists, the spray's drops hit during the same check,
    // then the movement pass.
    hitCheck(grid, player, fire);
    if (f.step == kTouchDoused) {
      fire.receiveMessage(&water, 15);
    } else if (f.step == kTouchPutOut) {
      fire.mStrength = 0.0f;
      fire.receiveMessage(&water, 15);
    }
    player.clearMessages();
    fire.perform(kZSGPassControl, *mNoContext);
    if (f.burnt) {
      ASSERT_EQ(player.mMessages.size(), 1u);
      EXPECT_EQ(player.mMessages[0], 10u);
      EXPECT_EQ(player.mSenders[0], &fire);
    } else {
      EXPECT_TRUE(player.mMessages.empty());
    }
    particleFrame();
  }
  // Other actors in the fire's list are not sent anything for.
  HitActor other("other");
  other.mActorKind = 0x10000002;
  fire.reset();
  fire.perform(kZSGPassControl, *mNoContext);
  fire.mHitCount = 0;
  fire.addHit(&other);
  player.clearMessages();
  fire.perform(kZSGPassControl, *mNoContext);
  EXPECT_TRUE(player.mMessages.empty());
  gPlayerCurrent = gPlayer = nullptr;
}

// The real player takes the burn: fire damage and the burnt status (while it can be interrupted).
TEST_F(EffectObjTest, TheRealPlayerIsBurntByAFire) {
  Stage stage(false);
  TRuvio& player = stage.player({120.0f, 0.0f, 100.0f});
  player.mStatus = TRuvio::kStatusWait;  // standing, free to be hurt
  const std::int32_t health = player.mHealth;
  EffectObjBase fire;
  fire.setupHit();
  fire.mPosition = {100.0f, 0.0f, 100.0f};
  THitCheckGrid grid;
  hitCheck(grid, player, fire);
  ASSERT_EQ(fire.mHitCount, 1);
  fire.perform(kZSGPassControl, *mNoContext);
  EXPECT_EQ(player.mStatus, 0x208B7u);
  EXPECT_LT(player.mHealth, health);
}

// Fires loaded from the scene join the current manager's list; the manager passes the movement
// pass on to them and to its own five.
TEST_F(EffectObjTest, TheFireManagerListsLoadedFiresAndPerformsThemWithItsOwn) {
  Stage stage(false);
  SceneBlock root("GroupObj", "root");
  root.child(SceneBlock("EffectObjManager", "fires"));
  for (const char* name : {"fire a", "fire b"}) {
    SceneBlock fire("EffectFire", name);
    sceneActor(fire, {50.0f, 0.0f, 60.0f});
    root.child(fire);
  }
  ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
  auto* manager = stage.find<EffectObjManager>("fires");
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(gpEffectObjManager, manager);
  EXPECT_TRUE(mConductor->holds(Conductor::kOtherObjects, manager));
  EXPECT_EQ(manager->mListed, 2);
  EXPECT_EQ(manager->mAllFires, 2);
  std::vector<EffectObjBase*> fires;
  for (auto* n = manager->mFirst; n != nullptr; n = n->next) fires.push_back(n->fire);
  for (EffectObjBase* own : manager->mOwnFires) {
    ASSERT_NE(own, nullptr);
    fires.push_back(own);
  }
  ASSERT_EQ(fires.size(), 7u);
  EXPECT_STREQ(fires[0]->mName, "fire a");
  EXPECT_STREQ(fires[1]->mName, "fire b");
  EXPECT_EQ(fires[0]->mPosition.x, 50.0f);
  EXPECT_EQ(fires[0]->mActorKind, EffectObjBase::kKind);
  EXPECT_EQ(fires[0]->mHitCapacity, 5);
  EXPECT_EQ(fires[0]->mAttackRadius, 30.0f);
  EXPECT_EQ(fires[0]->mDamageHeight, 150.0f);
  // The own fires are never set up: they burn only once something resets them.
  for (std::size_t i = 0; i < fires.size(); ++i)
    EXPECT_EQ(fires[i]->mState, i < 2 ? EffectObjBase::kLit : EffectObjBase::kIdle) << i;
  // The fires light in the movement pass (the drawing pass reaches them and does nothing).
  for (const std::uint32_t pass : {0x2u, 0x4u, 0x200u, 0x8u, 0x1u, 0x3u}) {
    SCOPED_TRACE(pass);
    for (EffectObjBase* f : fires) f->mState = EffectObjBase::kLit;
    manager->perform(pass, *mNoContext);
    for (EffectObjBase* f : fires)
      EXPECT_EQ(f->mState, (pass & 0x1) != 0 ? EffectObjBase::kBurning : EffectObjBase::kLit) << f->mName;
  }
}

// ---- Effect actors -------------------------------------------------------------------------------

namespace fm = kvr::fixtures::model;

constexpr std::int16_t kEffectFrames = 10;
const std::string kEffectCharacter = "effect files";

// The four effect managers loaded through the game's factory from a scene of their own, over a
// character folder holding each kind's model and joint animation of kEffectFrames frames.
struct EffectStage {
  EffectStage() : stage(false) {
    kvr::fixtures::ArchiveBuilder builder("effects");
    for (const char* name : {"06_enem_tobikomi", "04_tobikomi", "08_sunabashira", "10_bomb"}) {
      builder.addFile(0, std::string(name) + ".bmd", fm::model_file(fm::material_row(1)));
      builder.addFile(0, std::string(name) + ".bck", fm::anim_joints({fm::JointTracks{}}, kEffectFrames));
    }
    files = std::make_unique<Mounted>(builder);
    SceneBlock character("ObjChara", kEffectCharacter);
    character.str("/effects");
    SceneBlock root("GroupObj", "root");
    root.child(character).child(SceneBlock("GroupObj", mapobj_test::kEnemyGroup).childCount(0));
    for (const auto& [type, name] : kManagers) {
      kvr::fixtures::EnemyManagerBlockSpec spec;
      spec.type = type;
      spec.name = name;
      spec.character = kEffectCharacter;
      spec.capacity = 3;
      root.child(kvr::fixtures::enemy_manager_block(spec));
    }
    loaded = files->ok() && stage.load(root) != nullptr;
    for (const auto& [type, name] : kManagers) {
      auto* manager = stage.find<TEffectEnemyManager>(name);
      if (manager != nullptr) manager->createEnemies(3);
      managers.push_back(manager);
    }
  }
  static inline const std::pair<const char*, const char*> kManagers[] = {
      {"EffectColumWaterManager", kEffectColumWaterManagerName},
      {"EffectBombColumWaterManager", kEffectBombColumWaterManagerName},
      {"EffectColumSandManager", kEffectColumSandManagerName},
      {"EffectExplosionManager", kEffectExplosionManagerName},
  };
  std::unique_ptr<Mounted> files;
  Stage stage;
  bool loaded = false;
  std::vector<TEffectEnemyManager*> managers;
};

// Each manager makes its kind's actors, dead, never hit, at scale 0, with the kind's animations
// set; its particle files are registered once.
TEST_F(EffectObjTest, EffectManagersMakeDeadActorsOfTheirKind) {
  EffectStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  struct Case {
    const char* actorName;
    const char* animation;
    std::vector<std::int32_t> particles;
  } const cases[] = {
      {"\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x90\x85\x92\x8C", "06_enem_tobikomi", {137, 138}},  // エフェクト水柱
      {"\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD\x90\x85\x92\x8C", "04_tobikomi", {47, 48, 468}},  // エフェクト爆発水柱
      {"\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x8D\xBB\x92\x8C", "08_sunabashira", {126}},  // エフェクト砂柱
      {"\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD", "10_bomb", {196, 197, 198}},  // エフェクト爆発
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.animation);
    TEffectEnemyManager* manager = s.managers[k];
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(mConductor->holds(Conductor::kManagers, manager));
    for (const std::int32_t id : c.particles) EXPECT_TRUE(isParticleRegistered(static_cast<std::uint32_t>(id))) << id;
    ASSERT_EQ(manager->mCount, 3u);
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      auto* actor = dynamic_cast<TEffectEnemy*>(manager->mActors[i]);
      ASSERT_NE(actor, nullptr);
      EXPECT_STREQ(actor->mName, c.actorName);
      EXPECT_EQ(actor->mActorKind, TEffectEnemy::kKind);
      EXPECT_NE(actor->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
      EXPECT_NE(actor->mHitFlags & HitActor::kHitNoCheck, 0u);
      EXPECT_EQ(actor->mScale.x, 0.0f);
      ASSERT_NE(actor->mAnmModel, nullptr);
      EXPECT_TRUE(actor->mAnmModel->checkCurAnm(c.animation, kAnmBck));
    }
  }
}

// startEffect sizes the actor and its one-shot particles by kind: the water column at 1.3 times
// the size, the explosion water column at the size (its third particle drawn with the screen
// texture), the sand column and the explosion at the size with particles of the uniform size.x.
TEST_F(EffectObjTest, StartEffectSizesTheActorAndItsParticlesByKind) {
  EffectStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  struct Emitted {
    std::int32_t id;
    std::uint8_t group;
  };
  struct Case {
    const char* manager;
    Vec size;
    Vec actorScale;
    Vec particleScale;
    std::vector<Emitted> particles;
  } const cases[] = {
      {kEffectColumWaterManagerName, {1.0f, 2.0f, 3.0f}, {1.3f, 2.6f, 3.9f}, {1.3f, 2.6f, 3.9f}, {{137, 0}, {138, 0}}},
      {kEffectBombColumWaterManagerName, {2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f},
       {{47, 0}, {48, 0}, {468, 2}}},
      {kEffectColumSandManagerName, {2.0f, 5.0f, 2.0f}, {2.0f, 5.0f, 2.0f}, {2.0f, 2.0f, 2.0f}, {{126, 0}}},
      {kEffectColumSandManagerName, {0.6f, 0.9f, 0.6f}, {0.6f, 0.9f, 0.6f}, {0.6f, 0.6f, 0.6f}, {{126, 0}}},
      {kEffectExplosionManagerName, {3.0f, 1.0f, 4.0f}, {3.0f, 1.0f, 4.0f}, {3.0f, 3.0f, 3.0f},
       {{196, 0}, {197, 0}, {198, 0}, {162, 0}}},
  };
  const Vec at = {100.0f, 50.0f, -20.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << " " << c.size.y << " " << c.size.z);
    system().destroyAllEmitters();
    TEffectEnemy* effect = startEffectAt(c.manager, at, c.size, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
    EXPECT_NE(effect->mLiveFlag & 0x18u, 0u);
    EXPECT_NE(effect->mLiveFlag & 0x800u, 0u) << "reusable";
    EXPECT_NE(effect->mHitFlags & HitActor::kHitNoCheck, 0u) << "never hit";
    EXPECT_EQ(effect->mPosition.x, at.x);
    EXPECT_EQ(effect->mPosition.y, at.y);
    EXPECT_FLOAT_EQ(effect->mScale.x, c.actorScale.x);
    EXPECT_FLOAT_EQ(effect->mScale.y, c.actorScale.y);
    EXPECT_FLOAT_EQ(effect->mScale.z, c.actorScale.z);
    for (const Emitted& e : c.particles) {
      SCOPED_TRACE(e.id);
      const std::vector<ZPAParticleEmitter*> made = live(e.id);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0]->mGroup, e.group);
      EXPECT_FLOAT_EQ(made[0]->mGlobalScale.x, c.particleScale.x);
      EXPECT_FLOAT_EQ(made[0]->mGlobalScale.y, c.particleScale.y);
      EXPECT_FLOAT_EQ(made[0]->mGlobalScale.z, c.particleScale.z);
      EXPECT_FLOAT_EQ(made[0]->mGlobalParticleScale[0], c.particleScale.x);
      EXPECT_FLOAT_EQ(made[0]->mGlobalParticleScale[1], c.particleScale.y);
      Vec where;
      made[0]->worldPosition(&where);
      EXPECT_FLOAT_EQ(where.x, at.x);
    }
  }
  EXPECT_EQ(startEffectAt("no such manager", at, {1.0f, 1.0f, 1.0f}, 0), nullptr);
}

// An effect plays its joint animation once from the start and marks itself dead and outside the
// view on the frame whose step would end it; it is then the first to be made to appear again.
TEST_F(EffectObjTest, AnEffectActorDiesWhenItsJointAnimationEnds) {
  EffectStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  for (const auto& [type, name] : EffectStage::kManagers) {
    SCOPED_TRACE(type);
    TEffectEnemy* effect = startEffectAt(name, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0);
    ASSERT_NE(effect, nullptr);
    const Z3DFramePlayer* bck = effect->mAnmModel->getAnmFrameCtrl(kAnmBck);
    ASSERT_NE(bck, nullptr);
    EXPECT_EQ(bck->mFrame, 0.0f);
    // Frames advance by the sixtieths of a game frame (2 at 30 frames a second): frame n's
    // movement pass sees (n - 1) x rate and ends the effect once (n - 1) x rate + rate + 0.1
    // reaches the end (frame 5 of a 10-frame animation at rate 2).
    const float rate = bck->mRate;
    ASSERT_GT(rate, 0.0f);
    const int deathFrame = static_cast<int>(std::ceil((static_cast<float>(kEffectFrames) - 0.1f) / rate));
    TEffectEnemyManager* manager = s.stage.find<TEffectEnemyManager>(name);
    for (int frame = 1; frame <= deathFrame + 2; ++frame) {
      manager->perform(0x3, *mNoContext);
      const bool dead = (effect->mLiveFlag & TLiveActor::LIVE_DEAD) != 0;
      ASSERT_EQ(dead, frame >= deathFrame) << "frame " << frame << " at rate " << rate;
      // Marked outside the view as it dies (the manager's next view test, with no camera here,
      // clears it again).
      if (frame == deathFrame) {
        EXPECT_NE(effect->mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
      }
    }
    EXPECT_EQ(startEffectAt(name, {5.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0), effect);
    EXPECT_EQ(effect->mAnmModel->getAnmFrameCtrl(kAnmBck)->mFrame, 0.0f) << "started again from the first frame";
  }
}

}  // namespace
