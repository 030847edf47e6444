// Goop stamp parts over a synthetic map and a synthetic stamp model with its joint animation: the
// ring that places the oldest part next, the ground that refuses marks (the ring advances anyway),
// the view test that leaves parts outside the view still, and the part switching itself off at the
// end of its animation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Enemy/SharedParts.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fm = kvr::fixtures::model;
using mapobj_test::Stage;

constexpr std::int16_t kSplashFrames = 10;

void stampFiles(kvr::fixtures::ArchiveBuilder& b, size_t folder) {
  b.addFile(folder, "stamp.bmd", fm::model_file(fm::material_row(1)));
  b.addFile(folder, "splash.bck", fm::anim_joints({fm::JointTracks{}}, kSplashFrames));
}

// The map of the stage helper (floor at 0, ledge at 300 of `ledgeKind` over x 1000..1400) with the
// stamp files, an owner actor of a manager holding the stamp model, and `n` parts over it in a ring.
struct Marks {
  explicit Marks(std::int32_t n, std::uint16_t ledgeKind = 0) : stage(true, 300.0f, stampFiles, ledgeKind), group(n) {
    static const TActorManagerBase::ModelRow kTable[] = {{"stamp.bmd", 0, 0}, {nullptr, 0, 0}};
    manager.createModelDataList(kTable, "/scene/mapobj");
    manager.mAnmData = new TAnmModelData();
    manager.mAnmData->load("/scene/mapobj", nullptr);
    owner.init(&manager);
    group.allocate();
    TSharedModelData* shared = manager.getModelDataList()->getAt(0);
    for (std::int32_t i = 0; i < n; ++i) {
      parts.push_back(std::make_unique<TSharedParts>(&owner, -1, shared, "mark"));
      if (parts.back()->mFollower != nullptr && parts.back()->mFollower->mModel != nullptr)
        parts.back()->mFollower->mModel->setBck("splash");
      group.mParts[i] = parts.back().get();
    }
  }
  // The parts go first, then (members in reverse) the owner, the manager and the map.
  ~Marks() {
    parts.clear();
    manager.releaseModelData();
  }
  bool ready() const {
    for (const auto& p : parts) {
      if (p->mFollower == nullptr || p->mFollower->mModel == nullptr || p->mFollower->mModel->mModel == nullptr) return false;
    }
    return stage.mapReady();
  }
  float frameOf(std::int32_t i) const { return parts[i]->mFollower->mModel->getAnmFrameCtrl(kAnmBck)->mFrame; }
  void calc(TGfxContext& context) { group.perform(0x2, context); }

  Stage stage;
  LiveManager manager{"stamp maker"};
  TLiveActor owner{"owner"};
  TSharedPartsGroup group;
  std::vector<std::unique_ptr<TSharedParts>> parts;
};

Vec on(float x) { return {x, 10.0f, 0.0f}; }

// Five parts and seven landings: parts 0 to 4, then 0 and 1 again, which leave their first places.
TEST(SharedParts, ARingOfFivePlacesTheOldestNext) {
  Marks m(5);
  ASSERT_TRUE(m.ready());
  const std::int32_t expectedIndex[] = {1, 2, 3, 4, 0, 1, 2};
  for (int landing = 0; landing < 7; ++landing) {
    m.group.placeNext(on(100.0f * static_cast<float>(landing)), {2.0f, 2.0f, 2.0f});
    EXPECT_EQ(m.group.mRingIndex, expectedIndex[landing]) << landing;
  }
  const float expectedX[] = {500.0f, 600.0f, 200.0f, 300.0f, 400.0f};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TSharedParts& p = *m.parts[i];
    EXPECT_TRUE(p.mActive);
    EXPECT_FALSE(p.mOutsideView);
    EXPECT_EQ(p.mPosition.x, expectedX[i]);
    EXPECT_EQ(p.mPlacement[0][3], expectedX[i]);
    EXPECT_EQ(p.mPlacement[0][0], 1.0f);
    EXPECT_EQ(p.mFollower->mModel->mModel->mBaseMatrix[0][3], expectedX[i]);
    EXPECT_EQ(p.mScale.x, 2.0f);
  }
}

// No mark on ground that is none, water or killing ground (0x100 to 0x105, 0x4104); the ring
// moves on all the same.
TEST(SharedParts, RefusedGroundLeavesNoMarkButTheRingAdvances) {
  struct Case {
    std::uint16_t kind;
    bool marked;
  } const cases[] = {{0, true}, {0x100, false}, {0x103, false}, {0x104, false}, {0x105, false},
                     {0x4104, false}, {0x106, true}, {0xFF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Marks m(3, c.kind);
    ASSERT_TRUE(m.ready());
    m.group.placeNext({1200.0f, 310.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(m.parts[0]->mActive, c.marked);
    EXPECT_EQ(m.group.mRingIndex, 1);
    m.group.placeNext(on(0.0f), {1.0f, 1.0f, 1.0f});
    EXPECT_TRUE(m.parts[1]->mActive) << "the next landing takes the next part";
    EXPECT_EQ(m.group.mRingIndex, 2);
  }
  // Beyond the map there is no ground at all.
  Marks m(2);
  m.group.placeNext({9000.0f, 10.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  EXPECT_FALSE(m.parts[0]->mActive);
  EXPECT_EQ(m.group.mRingIndex, 1);
}

// The camera looks along +x from (100, 200, 300): a mark ahead is animated, one behind is outside
// the view and stands still; once the animation's last step comes the part switches itself off
// until it is placed again.
TEST(SharedParts, APartOutsideTheViewIsNotAnimatedAndOneThatEndsGoesOff) {
  z3dtest::resetLibraryState();
  Marks m(2);
  ASSERT_TRUE(m.ready());
  TGfxContext context;
  CPolarSubCamera camera("camera");
  camera.mFovy = 60.0f;
  camera.mAspect = 4.0f / 3.0f;
  camera.mFinalEye = {100.0f, 200.0f, 300.0f};
  camera.mFinalTarget = {101.0f, 200.0f, 300.0f};
  camera.mUp = {0.0f, 1.0f, 0.0f};
  camera.buildMatrices();
  camera.perform(kZSGPassViewCalc, context);
  m.group.placeNext({1100.0f, 10.0f, 300.0f}, {1.0f, 1.0f, 1.0f});  // ahead
  m.group.placeNext({-900.0f, 10.0f, 300.0f}, {1.0f, 1.0f, 1.0f});  // behind
  const float rate = m.parts[0]->mFollower->mModel->getAnmFrameCtrl(kAnmBck)->mRate;
  ASSERT_GT(rate, 0.0f);
  m.calc(context);
  EXPECT_FALSE(m.parts[0]->mOutsideView);
  EXPECT_TRUE(m.parts[1]->mOutsideView);
  EXPECT_FLOAT_EQ(m.frameOf(0), rate);
  EXPECT_EQ(m.frameOf(1), 0.0f);
  // The ahead part ends on the step that would reach the end; the one behind stays as it is.
  int frames = 1;
  while (m.parts[0]->mActive && frames < 100) {
    m.calc(context);
    ++frames;
  }
  EXPECT_FALSE(m.parts[0]->mActive);
  EXPECT_GE(m.frameOf(0) + rate + 0.1f, static_cast<float>(kSplashFrames)) << "after " << frames;
  EXPECT_LT(m.frameOf(0) + 0.1f, static_cast<float>(kSplashFrames)) << "not a step earlier";
  EXPECT_TRUE(m.parts[1]->mActive);
  EXPECT_EQ(m.frameOf(1), 0.0f);
  // Placed again (the ring is back at it), it plays on from where it stands.
  m.group.placeNext({1500.0f, 10.0f, 300.0f}, {1.0f, 1.0f, 1.0f});
  EXPECT_TRUE(m.parts[0]->mActive);
}

}  // namespace
