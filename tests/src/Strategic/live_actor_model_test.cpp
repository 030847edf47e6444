// A live actor's model over a synthetic archive: made through its manager's files or its own
// character's folder, posed by the perform passes from the actor's place and angles, skipped by
// the clip, hide and freeze flags, and the sound keys its joint animation crosses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Strategic/ActorAnmSound.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/SmallObjects.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "Zsound/ZSISoundHandle.h"
#include "port/region.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/audio/interface_fixtures.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using Bytes = std::vector<std::uint8_t>;

// Actors' matrices come from the engine's sine table; built once for the whole program.
const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr std::uint32_t kPassMove = 0x1, kPassCalc = 0x2, kPassView = 0x4, kPassEntry = 0x200;
constexpr std::uint32_t kAllPasses = kPassMove | kPassCalc | kPassView | kPassEntry;
// Ids with 0x400 restart their own slot: each crossing is one start.
constexpr std::uint32_t kStepLeft = 0x1400, kStepRight = 0x1401;

// Sixtieths of a second per game frame: the joint animation's step.
float FrameStep() { return port::build_region() == port::Region::Europe ? 2.4f : 2.0f; }


fixtures::audio::AnimKeySpec Key(std::uint32_t id, float frame) {
  fixtures::audio::AnimKeySpec k;
  k.id = id;
  k.start = k.end = frame;
  return k;
}

// Folder "/scene/walker": the model, a 10-frame joint animation holding joint 0 at y = 40, and a
// sound animation with keys at frames 3 and 7. Folder "/scene/empty" holds animations only.
struct Scene {
  Scene() {
    kvr::fixtures::ArchiveBuilder b("scene");
    const size_t dir = b.addDirectory(0, "walker");
    b.addFile(dir, "default.bmd", fx::model_file(fx::material_row(2)));
    fx::JointTracks joint;
    joint[5] = fx::KeyTrack::constant(40.0f);
    b.addFile(dir, "walk.bck", fx::anim_joints({joint}, 10));
    b.addFile(dir, "walk.bas", fixtures::audio::bas_file({Key(kStepLeft, 3.0f), Key(kStepRight, 7.0f)}));
    // Folder "/scene/dancer": joint 0 rises 10 a frame, sampled per frame ("step") and between
    // keys ("glide"), both looping over 10 frames.
    const size_t dancer = b.addDirectory(0, "dancer");
    b.addFile(dancer, "default.bmd", fx::model_file(fx::material_row(2)));
    fx::JointFullTracks full;
    for (fx::FullTrack& t : full) t.values = {0.0f};
    full[0].values = full[3].values = full[6].values = {1.0f};
    full[5].values.clear();
    for (int f = 0; f < 10; ++f) full[5].values.push_back(10.0f * static_cast<float>(f));
    b.addFile(dancer, "step.bck", fx::anim_joints_full({full}, 10, 2));
    fx::JointTracks glide;
    for (fx::KeyTrack& t : glide) t = fx::KeyTrack::constant(0.0f);
    glide[0] = glide[3] = glide[6] = fx::KeyTrack::constant(1.0f);
    glide[5] = fx::KeyTrack::hermite({{0.0f, 0.0f, 10.0f}, {9.0f, 90.0f, 10.0f}});
    b.addFile(dancer, "glide.bck", fx::anim_joints({glide}, 10, 0, 2));
    const size_t empty = b.addDirectory(0, "empty");
    b.addFile(empty, "walk.bck", fx::anim_joints({joint}, 10));
    archive = std::make_unique<Mounted>(b);
    opaque.setup(1);
    translucent.setup(1);
    gZ3DSys.mOpaqueBuffer = &opaque;
    gZ3DSys.mTranslucentBuffer = &translucent;
  }
  ~Scene() {
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    opaque.release();
    translucent.release();
  }
  static void setFolder(TSmplChara& chara, const char* folder) { std::strcpy(chara.mFolder, folder); }
  // A new frame's draw lists: nothing of a model freed since stays linked.
  void newFrame() {
    opaque.clear();
    translucent.clear();
  }

  std::unique_ptr<Mounted> archive;
  Z3DPacketBuffer opaque, translucent;
};

// A manager over one character folder; its shared files go before it does.
struct Manager {
  explicit Manager(const char* folder, std::uint32_t capacity = 4) : manager("walkers") {
    Scene::setFolder(chara, folder);
    manager.mCharacter = &chara;
    manager.mActors = new TLiveActor*[capacity]();
    manager.mCapacity = capacity;
  }
  ~Manager() { manager.releaseModelData(); }
  TSmplChara chara;
  LiveManager manager;
};

// An actor that stays where it is put: no gravity, no ground probe.
std::unique_ptr<TLiveActor> StillActor(const char* name) {
  auto actor = std::make_unique<TLiveActor>(name);
  actor->mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  return actor;
}

Vec JointPos(const TLiveActor& actor) {
  const float(*m)[4] = actor.mAnmModel->mModel->mJointMatrices[0];
  return {m[0][3], m[1][3], m[2][3]};
}

TEST(LiveActorModel, TheManagersModelIsPosedFromTheActorsPlaceAnglesAndAnimation) {
  Scene scene;
  ASSERT_TRUE(scene.archive->ok());
  Manager m("/scene/walker");
  auto actor = StillActor("walker 1");
  actor->init(&m.manager);
  ASSERT_NE(actor->mAnmModel, nullptr);
  EXPECT_EQ(actor->mManager, &m.manager);
  EXPECT_EQ(m.manager.mCount, 1u);
  TModelDataList* list = m.manager.getModelDataList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<TSharedDataModel*>(actor->getModel())->mShared, list->getAt(0)) << "the manager's file";
  EXPECT_EQ(actor->mAnmModel->mData, m.manager.getAnmModelData());

  actor->mAnmModel->setBck("walk");
  actor->mPosition = {10.0f, 20.0f, 30.0f};
  actor->mRotation = {90.0f, 90.0f, 0.0f};
  TGfxContext context{};
  const Z3DFramePlayer* frames = actor->mAnmModel->getAnmFrameCtrl(kAnmBck);
  for (int step = 1; step <= 3; ++step) {
    actor->perform(kAllPasses, context);
    EXPECT_NEAR(frames->mFrame, FrameStep() * static_cast<float>(step), 1e-4f) << step;
  }
  // Rz·Ry·Rx with x and y a quarter turn sends the joint's (0, 40, 0) through (0, 0, 40) to
  // (40, 0, 0); Rx·Ry·Rz would give (0, 0, 40), x and z swapped (-40, 0, 0).
  const Vec p = JointPos(*actor);
  EXPECT_NEAR(p.x, 50.0f, 1e-3f);
  EXPECT_NEAR(p.y, 20.0f, 1e-3f);
  EXPECT_NEAR(p.z, 30.0f, 1e-3f);
  const Z3DModelInstance* model = actor->getModel();
  EXPECT_EQ(actor->getRootMtx(), model->mBaseMatrix);
  EXPECT_EQ(model->mBaseMatrix[1][3], 20.0f);
  actor->mScale = {0.5f, 2.0f, 1.0f};
  actor->perform(kPassCalc, context);
  EXPECT_EQ(model->mScale.x, 0.5f);
  EXPECT_EQ(model->mScale.y, 2.0f);

  // Scale y 2 doubles the joint's offset along the model's y.
  Vec out{};
  EXPECT_EQ(actor->getJointPos(0, &out), 0);
  EXPECT_NEAR(out.x, 90.0f, 1e-3f);
  actor->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
  EXPECT_EQ(actor->getJointPos(0, &out), 0);
  EXPECT_EQ(out.x, 10.0f) << "clipped: the actor's own position";
  actor->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED);
  for (const std::int32_t n : {9, -1, std::numeric_limits<std::int32_t>::min()}) {
    out = {};
    EXPECT_EQ(actor->getJointPos(n, &out), n);
    EXPECT_EQ(out.x, 10.0f) << "a joint the model lacks reads as the position: " << n;
  }

  // The switch table drives the actor's own model; it is made once.
  static const std::int32_t rows[] = {-1, -1, -1, -1, 0, 0, -1, -1, -2, 0, 0, 0};
  actor->initAnmSwitchTable(rows, 0, 0.0f);
  ASSERT_NE(actor->mAnmSwitchTable, nullptr);
  TAnmSwitchTable* first = actor->mAnmSwitchTable;
  actor->initAnmSwitchTable(rows, 1, 0.0f);
  EXPECT_EQ(actor->mAnmSwitchTable, first);
  EXPECT_EQ(first->mOwner, actor->mAnmModel);
  actor->mAnmModel->setBckByIndex(-1);
  first->setRow(1);
  EXPECT_EQ(actor->mAnmModel->getCurAnmIndex(kAnmBck), 0);
}

TEST(LiveActorModel, AMissingModelIsReportedByActorNameAndTheActorStillRuns) {
  Scene scene;
  struct Case {
    const char* what;
    const char* managerFolder;  // null: a free actor
    const char* actorFolder;    // null: no character of its own
    bool model, reported;
  } cases[] = {
      {"manager without a model file", "/scene/empty", nullptr, false, true},
      {"manager folder missing", "/scene/nowhere", nullptr, false, true},
      {"free actor, own folder", nullptr, "/scene/walker", true, false},
      {"free actor, folder without a model file", nullptr, "/scene/empty", false, true},
      {"free actor without a character", nullptr, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.newFrame();
    std::unique_ptr<Manager> m = c.managerFolder != nullptr ? std::make_unique<Manager>(c.managerFolder) : nullptr;
    TSmplChara own;
    auto actor = StillActor("lonely walker");
    if (c.actorFolder != nullptr) {
      Scene::setFolder(own, c.actorFolder);
      actor->mCharacter = &own;
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    actor->init(m ? &m->manager : nullptr);
    const std::string report = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(actor->mAnmModel != nullptr, c.model);
    EXPECT_EQ(report.find("lonely walker") != std::string::npos, c.reported) << report;
    TGfxContext context{};
    actor->mPosition = {5.0f, 6.0f, 7.0f};
    for (int i = 0; i < 3; ++i) actor->perform(kAllPasses, context);
    actor->performView(kAllPasses, context);
    Vec out{};
    EXPECT_EQ(actor->getJointPos(0, &out), c.model ? 0 : -1);
    if (!c.model) {
      EXPECT_EQ(actor->getRootMtx(), nullptr);
    }
    if (c.model) {
      // A free actor's model comes with its folder's animations.
      actor->mAnmModel->setBck("walk");
      EXPECT_EQ(actor->mAnmModel->getCurAnmIndex(kAnmBck), 0);
    }
  }
}

// Whole-frame posing shows each pose of a half-rate animation for two frames; only the European
// program has it.
TEST(LiveActorModel, WholeFramePosingKeepsTheAnimationAdvancingByHalves) {
  Scene scene;
  const bool europe = port::game_behaviour() == port::kBehaviourEurope;
  Manager m("/scene/walker");
  auto actor = StillActor("walker");
  actor->init(&m.manager);
  actor->mAnmModel->setBck("walk");
  actor->mAnmModel->setAnmRate(0.5f, kAnmBck);
  actor->mLiveFlag |= TLiveActor::LIVE_WHOLE_FRAME_POSE;
  TGfxContext context{};
  const Z3DFramePlayer* frames = actor->mAnmModel->getAnmFrameCtrl(kAnmBck);
  for (int step = 1; step <= 4; ++step) {
    actor->perform(kAllPasses, context);
    EXPECT_EQ(frames->mFrame, 0.5f * static_cast<float>(step)) << step;
  }
  // While clipped the fraction is kept too.
  actor->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
  actor->perform(kAllPasses, context);
  actor->perform(kAllPasses, context);
  EXPECT_EQ(frames->mFrame, 3.0f) << (europe ? "whole-frame posing" : "no whole-frame posing");
}

class RecordingPort : public TActorSoundPort {
public:
  bool passesGate(std::uint32_t) override { return true; }
  ZSISoundHandle* startSound(std::uint32_t id, ZSISoundHandle** slot, const ZSIEmitter*, std::uint8_t) override {
    starts.push_back({step, id});
    if (*slot == nullptr) {
      handles.emplace_back(std::make_unique<ZSISoundHandle>());
      params.emplace_back(std::make_unique<ZSISeParams>());
      params.back()->reset();
      handles.back()->mId = id;
      handles.back()->mParams = params.back().get();
      handles.back()->mOwnerRef = slot;
      *slot = handles.back().get();
    }
    return *slot;
  }
  std::uint32_t soundInfoBits(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }

  struct Start {
    int step;
    std::uint32_t id;
    bool operator==(const Start&) const = default;
  };
  int step = 0;
  std::vector<Start> starts;
  std::vector<std::unique_ptr<ZSISoundHandle>> handles;
  std::vector<std::unique_ptr<ZSISeParams>> params;
};

TEST(LiveActorModel, SoundKeysFireAsTheJointAnimationCrossesThem) {
  Scene scene;
  Manager m("/scene/walker");
  RecordingPort port;
  auto actor = StillActor("walker");
  // An actor that brings its own player keeps it.
  auto* own = new TActorAnmSound(nullptr, &port);
  actor->mAnmSound = own;
  actor->init(&m.manager);
  ASSERT_EQ(actor->mAnmSound, own);
  actor->mAnmModel->setBck("walk");
  TGfxContext context{};
  // Nothing bound: nothing plays.
  port.step = 1;
  actor->perform(kAllPasses, context);
  EXPECT_TRUE(port.starts.empty());

  actor->mAnmModel->setBck("walk");
  actor->setAnmSound("/scene/walker/walk.bas");
  EXPECT_STREQ(actor->mAnmSoundName, "/scene/walker/walk.bas");
  // The sound walks the frame the animation had before this step's advance: at 30 Hz it sees
  // 0, 2, 4, 6, 8 (frame 3 is crossed on step 3, frame 7 on step 5); at 25 Hz 0, 2.4, 4.8, 7.2
  // (steps 3 and 4).
  for (int step = 1; step <= 5; ++step) {
    port.step = step;
    actor->perform(kAllPasses, context);
  }
  const bool europe = port::build_region() == port::Region::Europe;
  const std::vector<RecordingPort::Start> expected = {{3, kStepLeft}, {europe ? 4 : 5, kStepRight}};
  EXPECT_EQ(port.starts, expected);

  // Clipped actors still play their keys; unbinding silences them.
  port.starts.clear();
  actor->mAnmModel->setBck("walk");
  actor->setAnmSound("/scene/walker/walk.bas");
  actor->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
  for (int step = 1; step <= 5; ++step) actor->perform(kPassCalc, context);
  EXPECT_EQ(port.starts.size(), 2u);
  actor->setAnmSound(nullptr);
  actor->mAnmModel->setBck("walk");
  for (int step = 1; step <= 5; ++step) actor->perform(kPassCalc, context);
  EXPECT_EQ(port.starts.size(), 2u);
}

TEST(LiveActorModel, NpcKindsGetTheRandomStartPlayerMadeOnceAndBoundToNothing) {
  struct Case {
    std::uint32_t kind;
    bool randomStart;
  } cases[] = {{0x04000003, true}, {0x0400001D, true}, {0x00000001, false}, {0x80000001, false}};
  for (const Case& c : cases) {
    auto actor = StillActor("walker");
    actor->mActorKind = c.kind;
    actor->createAnmSound();
    ASSERT_NE(actor->mAnmSound, nullptr);
    TActorAnmSound* first = actor->mAnmSound;
    EXPECT_EQ(dynamic_cast<TActorAnmSoundRandomStart*>(first) != nullptr, c.randomStart) << c.kind;
    if (auto* r = dynamic_cast<TActorAnmSoundRandomStart*>(first)) {
      EXPECT_LT(r->mStartByte, 255);
    }
    actor->createAnmSound();
    actor->init(nullptr);
    EXPECT_EQ(actor->mAnmSound, first) << "made once";
    EXPECT_EQ(first->mData, nullptr);
    EXPECT_EQ(actor->mAnmSoundName, nullptr);
  }
  // Init sets the hit kind to 0 before it makes the player: the plain one.
  auto actor = StillActor("walker");
  actor->mActorKind = 0x04000003;
  actor->init(nullptr);
  EXPECT_EQ(dynamic_cast<TActorAnmSoundRandomStart*>(actor->mAnmSound), nullptr);
}

}  // namespace

namespace {

std::size_t SharedModelCount() { return TSharedModelData::registry().size(); }

TEST(LiveActorModel, AnActorInitialisedTwiceJoinsItsManagerOnceAndKeepsItsModel) {
  Scene scene;
  struct Case {
    const char* what;
    bool firstWithManager, secondWithManager;
    std::uint32_t members;
  } cases[] = {
      {"manager twice", true, true, 1},
      {"free, then the manager", false, true, 1},
      {"manager, then free", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene.newFrame();
    Manager m("/scene/walker");
    TSmplChara own;
    Scene::setFolder(own, "/scene/walker");
    auto actor = StillActor("walker");
    actor->mCharacter = &own;
    actor->init(c.firstWithManager ? &m.manager : nullptr);
    TAnmModel* first = actor->mAnmModel;
    ASSERT_NE(first, nullptr);
    actor->init(c.secondWithManager ? &m.manager : nullptr);
    EXPECT_EQ(actor->mAnmModel, first);
    EXPECT_EQ(m.manager.mCount, c.members);
    if (m.manager.mCount != 0) {
      EXPECT_EQ(m.manager.mActors[0], actor.get());
    }
    // One pass of the manager advances the animation by one step, not two.
    first->setBck("walk");
    TGfxContext context{};
    m.manager.perform(kPassCalc, context);
    EXPECT_NEAR(first->getAnmFrameCtrl(kAnmBck)->mFrame, FrameStep(), 1e-4f);
  }
}

// Tools and tests take a stage down object by object, in any order: whatever goes first, the other
// side neither reads it afterwards nor loses what it still uses.
TEST(LiveActorModel, ActorsAndTheirManagerComeApartInEitherOrder) {
  Scene scene;
  const std::size_t before = SharedModelCount();
  {
    SCOPED_TRACE("an actor goes first");
    scene.newFrame();
    Manager m("/scene/walker");
    auto a = StillActor("first walker");
    auto b = StillActor("second walker");
    a->init(&m.manager);
    b->init(&m.manager);
    ASSERT_EQ(m.manager.mCount, 2u);
    b->mAnmModel->setBck("walk");
    a.reset();
    ASSERT_EQ(m.manager.mCount, 1u);
    EXPECT_EQ(m.manager.mActors[0], b.get());
    EXPECT_EQ(b->mManagerIndex, 0);
    TGfxContext context{};
    m.manager.perform(kPassCalc, context);
    EXPECT_NEAR(b->mAnmModel->getAnmFrameCtrl(kAnmBck)->mFrame, FrameStep(), 1e-4f);
    EXPECT_EQ(m.manager.search(TNameRef::hashName("first walker"), "first walker"), nullptr);
  }
  EXPECT_EQ(SharedModelCount(), before);
  {
    SCOPED_TRACE("the manager goes first");
    scene.newFrame();
    auto m = std::make_unique<Manager>("/scene/walker");
    auto a = StillActor("walker");
    a->init(&m->manager);
    ASSERT_NE(a->mAnmModel, nullptr);
    a->mAnmModel->setBck("walk");
    const std::size_t withModel = SharedModelCount();
    m.reset();  // frees the manager's files, then the manager
    EXPECT_EQ(a->mManager, nullptr);
    EXPECT_EQ(SharedModelCount(), withModel) << "the actor's model still draws from its file";
    // The model still poses from its own file and animation.
    a->mPosition = {0.0f, 0.0f, 0.0f};
    a->mRotation = {0.0f, 0.0f, 0.0f};
    TGfxContext context{};
    a->perform(kAllPasses, context);
    EXPECT_NEAR(JointPos(*a).y, 40.0f, 1e-3f);
    scene.newFrame();
    a.reset();
    EXPECT_EQ(SharedModelCount(), before) << "the last user frees the file";
  }
}

// A rate worked out as 0/0 by actor code must not leave the pose, the joint positions and the
// end test without a number for the rest of the animation: it holds the frame like a rate of 0.
TEST(LiveActorModel, ARateThatIsNoNumberHoldsTheFrame) {
  Scene scene;
  for (const char* anim : {"step", "glide"}) {
    SCOPED_TRACE(anim);
    scene.newFrame();
    Manager m("/scene/dancer");
    auto actor = StillActor("dancer");
    actor->init(&m.manager);
    ASSERT_NE(actor->mAnmModel, nullptr);
    actor->mAnmModel->setBck(anim);
    ASSERT_EQ(actor->mAnmModel->getCurAnmIndex(kAnmBck), std::string(anim) == "glide" ? 0 : 1);
    TGfxContext context{};
    actor->perform(kAllPasses, context);
    actor->mAnmModel->setAnmRate(std::nanf(""), kAnmBck);
    for (int i = 0; i < 3; ++i) actor->perform(kAllPasses, context);
    const Z3DFramePlayer* frames = actor->mAnmModel->getAnmFrameCtrl(kAnmBck);
    EXPECT_EQ(frames->mFrame, FrameStep());
    Vec out{};
    actor->getJointPos(0, &out);
    // The step track holds the value of frame 2; the glide 10 a frame.
    EXPECT_NEAR(out.y, std::string(anim) == "step" ? 20.0f : 10.0f * FrameStep(), 1e-3f);
    // A rate with a number moves it on again.
    actor->mAnmModel->setAnmRate(1.0f, kAnmBck);
    actor->perform(kAllPasses, context);
    EXPECT_EQ(frames->mFrame, FrameStep() + 1.0f);
  }
}

// Character folders whose files are cut short or of another kind: the actor is refused its model
// (or its animation) aloud by name and runs on without it.
TEST(LiveActorModel, BrokenCharacterFilesLeaveTheActorWithoutWhatTheyHeld) {
  const Bytes model = fx::model_file(fx::material_row(2));
  fx::JointTracks joint;
  joint[5] = fx::KeyTrack::constant(40.0f);
  const Bytes walk = fx::anim_joints({joint}, 10);
  kvr::fixtures::ArchiveBuilder b("broken");
  struct Case {
    const char* folder;
    Bytes bmd;  // empty and `bmdIsFolder` false: no model file at all
    bool bmdIsFolder;
    Bytes bck;
    bool model, anim;
  } cases[] = {
      {"halfmodel", Bytes(model.begin(), model.begin() + static_cast<long>(model.size() / 2)), false, walk, false, true},
      {"animasmodel", walk, false, walk, false, true},
      {"emptymodel", Bytes(4, 0), false, walk, false, true},
      {"foldermodel", {}, true, walk, false, true},
      {"halfanim", model, false, Bytes(walk.begin(), walk.begin() + static_cast<long>(walk.size() / 2)), true, false},
      {"modelasanim", model, false, model, true, false},
  };
  for (const Case& c : cases) {
    const size_t dir = b.addDirectory(0, c.folder);
    if (c.bmdIsFolder) {
      b.addDirectory(dir, "default.bmd");
    } else if (!c.bmd.empty()) {
      b.addFile(dir, "default.bmd", c.bmd);
    }
    b.addFile(dir, "walk.bck", c.bck);
  }
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  Z3DPacketBuffer opaque, translucent;
  opaque.setup(1);
  translucent.setup(1);
  gZ3DSys.mOpaqueBuffer = &opaque;
  gZ3DSys.mTranslucentBuffer = &translucent;
  for (const Case& c : cases) {
    for (const bool managed : {true, false}) {
      SCOPED_TRACE(std::string(c.folder) + (managed ? " through a manager" : " of a free actor"));
      const std::string folder = std::string("/broken/") + c.folder;
      Manager m(folder.c_str());
      TSmplChara own;
      Scene::setFolder(own, folder.c_str());
      auto actor = StillActor("broken walker");
      if (!managed) actor->mCharacter = &own;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      actor->init(managed ? &m.manager : nullptr);
      const std::string report = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      ASSERT_EQ(actor->mAnmModel != nullptr, c.model);
      EXPECT_EQ(report.find("TLiveActor[broken walker] : no model") != std::string::npos, !c.model) << report;
      TGfxContext context{};
      if (c.model) {
        actor->mAnmModel->setBck("walk");
        EXPECT_EQ(actor->mAnmModel->getCurAnmIndex(kAnmBck), c.anim ? 0 : -1);
      }
      for (int i = 0; i < 3; ++i) actor->perform(kAllPasses, context);
      Vec out{};
      actor->mPosition = {1.0f, 2.0f, 3.0f};
      EXPECT_EQ(actor->getJointPos(0, &out), c.model ? 0 : -1);
      opaque.clear();
      translucent.clear();
    }
  }
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
  opaque.release();
  translucent.release();
}

// Rows name animations by index; an index the folder does not have, a row past the end row or a
// column outside the four leaves the joint slot idle instead of reading past the table or list.
TEST(LiveActorModel, SwitchTableEntriesOutsideTheTableOrListIdleTheJointSlot) {
  Scene scene;
  // "/scene/walker" has one joint animation: index 0.
  static const std::int32_t rows[] = {0, 0, 0, 0, 5, 1, 3, 3, -2, 0, 0, 0};
  struct Case {
    std::int32_t column, row, index;
  } cases[] = {
      {0, 0, 0},        {1, 0, 0},         {0, 1, -1}, {1, 1, -1}, {0, 2, -1}, {0, 9, -1},
      {2, 0, 0},        {4, 0, -1},        {-1, 0, -1}, {std::numeric_limits<std::int32_t>::max(), 0, -1},
      {std::numeric_limits<std::int32_t>::min(), 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " row " << c.row);
    scene.newFrame();
    Manager m("/scene/walker");
    auto actor = StillActor("walker");
    actor->init(&m.manager);
    actor->initAnmSwitchTable(rows, c.column, 0.0f);
    actor->mAnmModel->setBckByIndex(-1);
    actor->mAnmSwitchTable->setRow(c.row);
    EXPECT_EQ(actor->mAnmModel->getCurAnmIndex(kAnmBck), c.index);
    EXPECT_EQ(actor->mAnmSwitchTable->mCurrentRow, c.row);
    TGfxContext context{};
    actor->perform(kAllPasses, context);
  }
}

// Subclasses may make the table before the model: it drives the model the actor gets.
TEST(LiveActorModel, ASwitchTableMadeBeforeTheModelDrivesIt) {
  Scene scene;
  static const std::int32_t rows[] = {-1, -1, -1, -1, 0, 0, -1, -1, -2, 0, 0, 0};
  Manager m("/scene/walker");
  auto actor = StillActor("walker");
  actor->initAnmSwitchTable(rows, 0, 0.0f);
  actor->init(&m.manager);
  ASSERT_NE(actor->mAnmModel, nullptr);
  EXPECT_TRUE(actor->mAnmSwitchTable->setRow(1));
  EXPECT_EQ(actor->mAnmModel->getCurAnmIndex(kAnmBck), 0);
}

// Every mix of the four flags: dead or frozen stops everything; otherwise hidden or clipped still
// advance the animation (not the view-only pass) but neither pose nor enter the model.
TEST(LiveActorModel, EveryMixOfHiddenClippedFrozenAndDeadFlags) {
  Scene scene;
  const std::uint32_t bits[] = {TLiveActor::LIVE_HIDDEN, TLiveActor::LIVE_CLIPPED, TLiveActor::LIVE_FROZEN,
                                TLiveActor::LIVE_DEAD};
  for (std::uint32_t mix = 0; mix < 16; ++mix) {
    std::uint32_t flags = 0;
    for (int b = 0; b < 4; ++b) {
      if ((mix & (1u << b)) != 0) flags |= bits[b];
    }
    const bool stopped = (mix & 0xC) != 0, unseen = (mix & 0x3) != 0;
    for (const bool viewOnly : {false, true}) {
      SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags << (viewOnly ? " view only" : ""));
      scene.newFrame();
      Manager m("/scene/walker");
      auto actor = StillActor("walker");
      actor->init(&m.manager);
      actor->mAnmModel->setBck("walk");
      TGfxContext context{};
      actor->perform(kAllPasses, context);  // posed once at the origin, frame one step on
      actor->mAnmModel->mLightType = 0xFFFF;
      actor->mLiveFlag |= flags;
      actor->mPosition = {100.0f, 0.0f, 0.0f};
      if (viewOnly) {
        actor->performView(kAllPasses, context);
      } else {
        actor->perform(kAllPasses, context);
      }
      const bool advances = !viewOnly && !stopped;
      const bool shown = !stopped && !unseen;
      EXPECT_NEAR(actor->mAnmModel->getAnmFrameCtrl(kAnmBck)->mFrame, FrameStep() * (advances ? 2.0f : 1.0f), 1e-4f);
      EXPECT_NEAR(JointPos(*actor).x, shown ? 100.0f : 0.0f, 1e-3f);
      EXPECT_EQ(actor->mAnmModel->mLightType != 0xFFFF, shown);
    }
  }
}

// Places, angles and scales from a broken scene or a runaway actor: angles that are no finite
// number turn nothing, a scale of 0 folds the model onto the actor's place, and the rest is posed
// and entered for drawing without a fault.
TEST(LiveActorModel, OutlandishPlacesAnglesAndScalesArePosedAndEnteredSafely) {
  Scene scene;
  // Sorted by depth, so that the entry works out a depth from the pose.
  scene.opaque.mSortMode = scene.translucent.mSortMode = Z3DPacketBuffer::kSortZ;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  struct Case {
    Vec position, rotation, scale;
    bool checked;  // the joint's place is worked out below
    Vec joint;
  } cases[] = {
      {{1, 2, 3}, {nan, nan, nan}, {1, 1, 1}, true, {1, 42, 3}},
      {{1, 2, 3}, {inf, -inf, inf}, {1, 1, 1}, true, {1, 42, 3}},
      {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}, true, {1, 2, 3}},
      {{1, 2, 3}, {3e38f, -3e38f, 1e30f}, {1, 1, 1}, false, {}},
      {{1, 2, 3}, {0, 0, 0}, {nan, inf, -inf}, false, {}},
      {{inf, -inf, nan}, {0, 0, 0}, {1, 1, 1}, false, {}},
      {{3e38f, 3e38f, -3e38f}, {45, 45, 45}, {3e38f, 3e38f, 3e38f}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation.x << " scale " << c.scale.x << " x " << c.position.x);
    scene.newFrame();
    Manager m("/scene/walker");
    auto actor = StillActor("walker");
    actor->init(&m.manager);
    actor->mAnmModel->setBck("walk");
    actor->mPosition = c.position;
    actor->mRotation = c.rotation;
    actor->mScale = c.scale;
    TGfxContext context{};
    for (int i = 0; i < 2; ++i) actor->perform(kAllPasses, context);
    actor->performView(kAllPasses, context);
    Vec out{};
    EXPECT_EQ(actor->getJointPos(0, &out), 0);
    if (c.checked) {
      EXPECT_NEAR(out.x, c.joint.x, 1e-4f);
      EXPECT_NEAR(out.y, c.joint.y, 1e-4f);
      EXPECT_NEAR(out.z, c.joint.z, 1e-4f);
    }
  }
}

}  // namespace
