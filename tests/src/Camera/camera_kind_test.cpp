// Kinds, parameter blocks, the kind stack, kind changes and blends, the kind choice and talks.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Camera/CameraKinds.h"
#include "System/StageTables.h"
#include "Zstream/ZSPStream.h"
#include "camera_env.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using kvr::fixtures::be16;
using kvr::fixtures::be_float;
using kvr::fixtures::param_file;
using kvr::fixtures::param_name_hash;

// The parts of a braced list are evaluated from left to right, so the size is read before the
// vector is moved out; the other way round it would be lost.
kvr::fixtures::ParamFileEntry Entry(const std::string& name, std::vector<std::uint8_t> value) {
  return {param_name_hash(name), name, static_cast<std::uint32_t>(value.size()), std::move(value)};
}

void Read(TParamBlock& block, const std::vector<std::uint8_t>& file) {
  ZSPMemoryInputStream stream(file.data(), static_cast<std::int32_t>(file.size()));
  block.readValues(stream);
}

TEST(CameraKinds, TableAndFamilies) {
  TCameraKindBlock block;
  block.setKind(0);
  EXPECT_STREQ(block.mPath, "/Camera/kindFollow.prm");
  block.setKind(72);
  EXPECT_STREQ(block.mPath, "/Camera/kindParallelD.prm");
  EXPECT_STREQ(cameraKindName(46), "JetCoaster");
  EXPECT_EQ(cameraKindName(73), nullptr);
  EXPECT_EQ(cameraKindName(-1), nullptr);
  struct Case {
    bool (*family)(std::int32_t);
    std::int32_t in, out;
  };
  const Case cases[] = {
      {isTalkKind, 64, 65},           {isFixedKind, 58, 30},          {isDefiniteKind, 59, 58},
      {isTowerKind, 65, 64},          {isFollowKind, 70, 71},         {isPlayerFollowingKind, 72, 2},
      {isPlayerFollowingKind, 66, 65}, {isKeptInHipDropKind, 67, 68}, {isSlopeFollowingKind, 38, 43},
      {isWithoutHeightFollowKind, 62, 63}, {isLNormalKind, 7, 73},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.family(c.in)) << c.in;
    EXPECT_FALSE(c.family(c.out)) << c.out;
  }
}

TEST(CameraKinds, AFileWithOneEntryKeepsEveryOtherDefault) {
  TCameraKindBlock block;
  block.setKind(0);
  Read(block, param_file({Entry("mSLDistMin", be_float(700.0f)), Entry("mSLInbetFixA", be16(5))}));
  TCameraParams read;
  block.copyTo(&read);
  // Only mSLDistMin differs from the defaults here. The file's second entry, mSLInbetFixA, is not
  // among the compared parameters and shows up through inbetFrames below.
  TCameraParams expected;  // the defaults
  expected.mSLDistMin = 700.0f;
// Applied to the entry list, this compares each field by name, so an entry added to that list is
// checked without touching the test. The third argument goes unused.
#define KVR_CAMERA_SAME(type, name, value) EXPECT_EQ(read.name, expected.name) << #name;
  KVR_CAMERA_KIND_ENTRIES(KVR_CAMERA_SAME)
#undef KVR_CAMERA_SAME
  EXPECT_EQ(read.mSLAtOffsetY, std::bit_cast<float>(0x430565E3u));
  EXPECT_EQ(read.mSLXAngleMax, 10000);
  EXPECT_EQ(read.mSLPosChaseRateY, 0.08f);
  // Blend frames: 16, 1 for FixC..FixH and DefiniteC..DefiniteH, 1 past the table; FixA read.
  struct Case {
    std::int32_t to, frames;
  };
  const Case cases[] = {{0, 16}, {22, 5}, {23, 16}, {24, 1}, {29, 1}, {31, 16}, {32, 1}, {37, 1}, {38, 16}, {73, 1}};
  for (const Case& c : cases) EXPECT_EQ(block.inbetFrames(c.to), c.frames) << c.to;

  TCameraNormalBlock normal;
  Read(normal, param_file({Entry("mSLWallCheckRadius", be_float(0.0f))}));
  // A 0 in the file is a real value and not a sign for the default, while entries the file leaves
  // out keep theirs.
  EXPECT_EQ(normal.mSLWallCheckRadius.get(), 0.0f);
  EXPECT_EQ(normal.mSLGroundHeightNormal.get(), 144.0f);
  EXPECT_EQ(normal.mSLLimitMaxAngleX.get(), 15872);
}

TEST(CameraKinds, RatioInterpolation) {
  TCameraParams p;
  EXPECT_FLOAT_EQ(p.distance(0.5f), 1225.0f);
  EXPECT_EQ(p.pitch(0.5f), 5447);  // 894 + 9106 × 0.5, truncated
  // -7 × 0.5 is -3.5, cut towards zero to -3; rounding down would give -4.
  EXPECT_EQ(TCameraParams::lerpAngle(0, -7, 0.5f), -3);
}

class CameraKindChange : public ::testing::Test {
protected:
  // Declared before cam, because members are initialised in order and cam refers to the camera
  // this stage owns.
  camtest::Stage stage{1, 1};
  CPolarSubCamera& cam = *stage.camera;
};

TEST_F(CameraKindChange, StartKindAndStack) {
  EXPECT_EQ(cam.mStartKind, kCamFollow);
  EXPECT_EQ(cam.mKind, kCamFollow);
  // Five pushes keep the last four kinds left.
  const std::int32_t kinds[] = {1, 3, 4, 5, 6};
  for (std::int32_t k : kinds) cam.changeKind(k, 1);
  // The kinds pushed are the ones left: 0, 1, 3, 4 and 5. The stack holds four, so the fifth push
  // drops 0 from the bottom.
  ASSERT_EQ(cam.mKindStack.mCount, 4);
  EXPECT_EQ(cam.mKindStack.mEntries[0], 1);
  EXPECT_EQ(cam.mKindStack.mEntries[3], 5);
  // Popping returns through them; an empty stack keeps its first entry as the top.
  const std::int32_t back[] = {5, 4, 3, 1, 1};
  for (std::int32_t k : back) {
    // The fourth pop takes entry 0 and empties the stack; the fifth finds it empty and reads that
    // entry again, giving 1 twice while the count stays at 0.
    cam.changeKind(-1, 1);
    EXPECT_EQ(cam.mKind, k);
  }
  EXPECT_EQ(cam.mKindStack.mCount, 0);
}

TEST_F(CameraKindChange, SameKindNeedsForceAndAZeroFrameBlendRunsOneFrame) {
  stage.frame();  // the start blend's one frame
  cam.changeKind(kCamFollow, 20);
  EXPECT_EQ(cam.mInbet.mLeft, 0);  // not forced: nothing
  cam.changeKindForced(kCamFollow, 20);
  EXPECT_EQ(cam.mInbet.mLeft, 20);
  cam.changeKind(kCamParallel, 0);
  EXPECT_EQ(cam.mKind, kCamParallel);
  // Zero frames are stored as 1, so the blend still has one frame to run and is over after it.
  EXPECT_EQ(cam.mInbet.mLeft, 1);
  EXPECT_TRUE(cam.isInbetweenActive());
  stage.frame();
  EXPECT_EQ(cam.mInbet.mLeft, 0);
  cam.changeKind(kCamWire, -1);  // negative frames: refused
  EXPECT_EQ(cam.mKind, kCamParallel);
}

TEST_F(CameraKindChange, TheWorkingParametersBlendTowardsTheNewKind) {
  // The new kind's block is filled before the change. mSLDistMin starts at 450, so the first frame
  // gives 450 + 400 / 4 = 550 and the second 550 + 300 / 3 = 650. Dividing by the frames left
  // makes the steps equal and lands on 850 in the fourth frame.
  cam.mKindParams[1].mSLDistMin.set(850.0f);
  cam.mKindParams[1].mSLOffsetAngleX.set(-300);
  cam.changeKind(kCamParallel, 4);
  stage.frame();  // blend frames left 4: a quarter of the way
  EXPECT_FLOAT_EQ(cam.mParams.mSLDistMin, 550.0f);
  EXPECT_EQ(cam.mParams.mSLOffsetAngleX, -300);  // taken at once
  stage.frame();  // 3 left: a third of the rest
  EXPECT_FLOAT_EQ(cam.mParams.mSLDistMin, 650.0f);
}

TEST(CameraKindChoice, DefaultKindsByArea) {
  struct Case {
    std::uint8_t area;
    std::int32_t start, chosen;
  };
  const Case cases[] = {{1, 0, 0}, {7, 20, 0}, {21, 38, 38}, {29, 38, 0}, {30, 38, 0}, {52, 38, 38}, {53, 0, 0}};
  for (const Case& c : cases) {
    camtest::Stage stage(c.area, 1);
    EXPECT_EQ(stage.camera->mStartKind, c.start) << int(c.area);
    // Leaves the start kind first, so that chooseKind has to make a change; otherwise a call that
    // did nothing would pass wherever the two kinds agree.
    stage.camera->changeKind(kCamWire, 1);
    stage.camera->chooseKind(-1);
    EXPECT_EQ(stage.camera->mKind, c.chosen) << int(c.area);
  }
}

TEST(CameraKindChoice, HeroStates) {
  struct Case {
    const char* what;
    std::uint32_t status, stateFlags;
    std::uint16_t ground;
    std::int32_t request, kind;
  };
  const Case cases[] = {
      {"a box's kind", 0, 0, 0, 14, 14},
      {"a box's fixed kind is the record's to set", 0, 0, 0, 22, 0},
      {"a follow kind from a box", 0, 0, 0, 53, 53},
      {"underwater flag", 0, 0x1000, 0, -1, 43},
      {"swimming", 0x2000, 0, 0, -1, 49},
      {"slide ground", 0, 0, 0x800C, -1, 42},
      {"rocket", 0x88B, 0, 0, -1, 5},
      {"hanging", 0x200000, 0, 0, -1, 15},
      {"hip drop", 0x8008A9, 0, 0, -1, 4},
      {"hip drop in a kept kind", 0x8008A9, 0, 0, 14, 14},
      {"wall jump", 0x8A7, 0, 0, -1, 3},
      {"climbing", 0x10100342, 0, 0, -1, 21},
  };
  for (const Case& c : cases) {
    camtest::Stage stage(1, 1);
    stage.camera->changeKind(kCamWire, 1);
    // The hero's state goes in before chooseKind, which picks the kind from it; a request of -1
    // means that no box asks for one.
    stage.hero.mStatus = c.status;
    stage.hero.mStateFlags = c.stateFlags;
    stage.hero.mGroundKind = c.ground;
    stage.camera->chooseKind(c.request);
    // A request for the fixed kind 22 is not taken, so the camera stays in kCamWire and the 0 in
    // that row is not used.
    EXPECT_EQ(stage.camera->mKind, c.request == 22 ? kCamWire : c.kind) << c.what;
  }
}

TEST(CameraTalk, TalkKindsBySpeakerAndBack) {
  struct Case {
    std::uint32_t speaker;
    bool small;
    std::int32_t kind;
  };
  // Speaker 0x4000099 comes twice, because its number does not settle the kind: the small flag
  // decides between 45 and 12.
  const Case cases[] = {{0x4000007, false, 10}, {0x400001B, false, 63}, {0x400001A, false, 64},
                        {0x4000010, false, 45}, {0x4000099, true, 45},  {0x4000099, false, 12}};
  for (const Case& c : cases) {
    camtest::Stage stage(1, 1);
    CPolarSubCamera& cam = *stage.camera;
    cam.changeKind(kCamParallel, 1);
    stage.hero.mFacing = 0x1000;
    // A yaw unlike the talk's, so that the check after endTalkCamera can tell a restored angle
    // from one the talk left behind.
    cam.mSolver.mYaw = 0x2222;
    cam.startTalkCamera(c.speaker, c.small);
    EXPECT_EQ(cam.mKind, c.kind) << std::hex << c.speaker;
    // Half a turn from the hero's facing: 0x1000 - 0x8000 is -28672, which fits the 16-bit angle.
    EXPECT_EQ(cam.mSolver.mYaw, static_cast<std::int16_t>(0x1000 - 0x8000));
    EXPECT_TRUE(cam.isTalkBlending());
    cam.endTalkCamera();
    EXPECT_EQ(cam.mKind, kCamParallel);
    EXPECT_EQ(cam.mSolver.mYaw, 0x2222);
    EXPECT_EQ(stage.pad.mStickFade, 60);
  }
}

}  // namespace

namespace {

// A stage's camera records; the table is the stage's one while the fixture lives.
class CameraRecords : public ::testing::Test {
protected:
  // The table is in place before a test body builds its Stage, because the camera looks for its
  // start record while loading.
  CameraRecords() { gCameraMapToolTable = &table; }
  ~CameraRecords() override { gCameraMapToolTable = nullptr; }
  // In the start records here position.y carries the ratio and not a height, so 0.5 means halfway
  // through the kind's range. For the fixed kind 22 position is the eye itself.
  TCameraMapTool& add(const char* name, std::int32_t kind, Vec position, std::int16_t pitch, std::int16_t yaw,
                      std::uint32_t flags, std::int32_t frames) {
    table.resize(table.size() + 1);
    TCameraMapTool& r = table.at(table.size() - 1);
    r.mName = name;
    r.mKey = TNameRef::hashName(name);
    r.mPosition[0] = position.x;
    r.mPosition[1] = position.y;
    r.mPosition[2] = position.z;
    r.mRotation[0] = pitch;
    r.mRotation[1] = yaw;
    r.mCameraKind = kind;
    r.mFlags = flags;
    r.mBlendFrames = frames;
    return r;
  }
  CameraMapToolTable table;
};

// 開始後カメラ followed by the entry number 0.
constexpr char kAfterStart0[] = "\x8A\x4A\x8E\x6E\x8C\xE3\x83\x4A\x83\x81\x83\x89" "0";

TEST_F(CameraRecords, StartCameras) {
  {
    camtest::Stage stage;  // no start record: the stage's kind, one blend frame, ratio 0.2
    EXPECT_EQ(stage.camera->mKind, kCamFollow);
    EXPECT_EQ(stage.camera->mInbet.mLeft, 1);
    EXPECT_FLOAT_EQ(stage.camera->mSolver.mRatio, 0.2f);
  }
  // Added after the first stage is gone, since a camera takes its start record when the stage is
  // built.
  add(kAfterStart0, 0, {0.0f, 0.5f, 0.0f}, 0, 0x2000, 0, 0);
  camtest::Stage stage;
  EXPECT_FLOAT_EQ(stage.camera->mSolver.mRatio, 0.5f);
  // 0x2000 - 0x8000 is -24576: the record gives the direction of view, while mYaw points the
  // opposite way, from the target to the eye.
  EXPECT_EQ(stage.camera->mSolver.mYaw, static_cast<std::int16_t>(0x2000 - 0x8000));
  EXPECT_EQ(stage.camera->mSolver.mPitch, 5447);  // the ratio's pitch
}

TEST_F(CameraRecords, TheStartCameraCarriesTheLookPointsLeadForItsYaw) {
  // Seen from the hero's side (the record turns the view a quarter from the hero's facing +Z) the
  // side lead of 100 moves eye and target 100 ahead of the hero, along +Z.
  add(kAfterStart0, 0, {0.0f, 0.2f, 0.0f}, 0, 0x4000, 0, 0);
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  const Vec eye = cam.mPosition, target = cam.mTarget;
  // Equal ends make the lead 100 at whatever ratio, so the expected shift does not depend on the
  // record's 0.2.
  cam.mKindParams[kCamFollow].mSLSecureViewDistXMin.set(100.0f);
  cam.mKindParams[kCamFollow].mSLSecureViewDistXMax.set(100.0f);
  cam.afterLoad();  // placed again with the lead
  EXPECT_NEAR(cam.mPosition.x, eye.x, 0.01f);
  EXPECT_NEAR(cam.mPosition.z, eye.z + 100.0f, 0.01f);
  EXPECT_NEAR(cam.mTarget.x, target.x, 0.01f);
  EXPECT_NEAR(cam.mTarget.z, target.z + 100.0f, 0.01f);
  EXPECT_EQ(cam.mTarget.y, target.y);
}

TEST_F(CameraRecords, RecordDemosRunTheirFramesAndStayQueuedUntilEnded) {
  add("demoFix", 22, {100.0f, 500.0f, -300.0f}, 0, 0x4000, 0, 30);
  add("demoHeld", 22, {0.0f, 0.0f, 0.0f}, 0, 0, 0, 30);
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  // With true as the last argument the demo runs for the record's 30 frames; with false, as
  // further down, it has no end of its own and reports -1.
  cam.startDemoCamera("demoFix", nullptr, -1, 0.0f, true);
  EXPECT_EQ(cam.mKind, 22);
  EXPECT_EQ(cam.getAnimationFramesLeft(), 30);
  EXPECT_TRUE(cam.isCameraAnimationQueued());
  // A fixed kind's record sets the wanted eye, and a target 1000 ahead along its angles.
  EXPECT_FLOAT_EQ(cam.mSolver.mDesiredEye.x, 100.0f);
  // Yaw 0x4000 is a quarter turn, so the view runs along +X: 100 + 1000 = 1100, with z left at
  // -300.
  EXPECT_NEAR(cam.mSolver.mDesiredTarget.x, 1100.0f, 0.01f);
  EXPECT_NEAR(cam.mSolver.mDesiredTarget.z, -300.0f, 0.01f);
  for (int i = 0; i < 29; ++i) stage.frame();
  EXPECT_EQ(cam.getAnimationFramesLeft(), 1);
  EXPECT_FALSE(cam.skipAnimation());  // one frame left: nothing to skip
  // The last frame brings the count to 0 and sets the stick's fade to 60, yet the demo keeps its
  // place in the queue until endDemoCamera.
  stage.frame();
  EXPECT_EQ(cam.getAnimationFramesLeft(), 0);
  EXPECT_TRUE(cam.isCameraAnimationQueued());  // stays until ended
  EXPECT_EQ(stage.pad.mStickFade, 60);
  cam.endDemoCamera();
  EXPECT_FALSE(cam.isCameraAnimationQueued());
  // Without frames the demo lasts until ended.
  cam.startDemoCamera("demoHeld", nullptr, 5, 0.0f, false);
  EXPECT_EQ(cam.getAnimationFramesLeft(), -1);
  EXPECT_TRUE(cam.isCameraAnimationQueued());
  cam.startDemoCamera("no such record", nullptr, 5, 0.0f, true);
  EXPECT_EQ(cam.mKind, 22);
}

}  // namespace

namespace {

bool FiniteVec(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(CameraRecords, BadRecordsFromTheSceneAreRefusedOrHeld) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  add(kAfterStart0, 0, {0.0f, nan, 0.0f}, 0, 0, 0, 0);  // its ratio is no number
  add("kindOutOfRange", 500, {0.0f, 300.0f, 0.0f}, 0, 0, 0, 10);
  add("eyeNowhere", 22, {nan, 300.0f, 0.0f}, 0, 0, 0, 10);
  add("negativeFrames", 22, {0.0f, 300.0f, -500.0f}, 0, 0, 0, -4);
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  EXPECT_EQ(cam.mSolver.mRatio, 0.0f);  // the low end
  // A record naming no kind neither takes over nor stays as the driving record.
  cam.startDemoCamera("kindOutOfRange", nullptr, -1, 0.0f, true);
  EXPECT_EQ(cam.mKind, kCamFollow);
  EXPECT_EQ(cam.mMapCamera, nullptr);
  for (const char* name : {"eyeNowhere", "negativeFrames"}) {
    cam.endDemoCamera();
    cam.startDemoCamera(name, nullptr, -1, 0.0f, true);
    // Twenty frames go past the 10 of the first record, so both its run and the time after it are
    // covered; the second has to stay finite with a count of -4.
    for (int i = 0; i < 20; ++i) {
      stage.frame();
      ASSERT_TRUE(FiniteVec(cam.mFinalEye) && FiniteVec(cam.mFinalTarget)) << name << ", frame " << i;
    }
  }
}

}  // namespace
