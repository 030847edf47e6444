// Camera animations over a synthetic archive: the camera model with its two joints, a one-shot
// and a looping animation in the stage's camera folder, the player's frames and outputs, and the
// camera playing them as kind 73 and giving the view back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Camera/CameraAnimPlayer.h"
#include "Camera/PolarSubCamera.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/StageTables.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zscene/ZSGViewObj.h"
#include "camera_env.h"
#include "platform/crash_log.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tests/src/Strategic/mounted_archive.h"

namespace {

namespace fx = kvr::fixtures::model;
using Bytes = std::vector<std::uint8_t>;

// Joint 0 a root at rest; joint 1 "cam_position" at (100, 200, 300), turned a quarter about z, Y
// scale 45 (the field of view); joint 2 "cam_interest" at (0, 50, -400).
fx::JointTracks still(float tx, float ty, float tz, float sy = 1.0f, float rz = 0.0f) {
  using K = fx::KeyTrack;
  return {K::constant(1), K::constant(0), K::constant(tx), K::constant(sy), K::constant(0),
          K::constant(ty), K::constant(1), K::constant(rz), K::constant(tz)};
}
Bytes cameraAnim(std::int16_t frames, std::uint8_t loop, float fovy = 45.0f) {
  return fx::anim_joints({still(0, 0, 0), still(100, 200, 300, fovy, 16384.0f), still(0, 50, -400)}, frames, 0,
                         loop);
}

// The common volume holds the camera model (unless `withModel` is false), the scene volume the
// stage's camera folder: "fly" (one-shot, last frame 20) and "circle" (looping).
struct CameraArchive {
  explicit CameraArchive(bool withModel = true,
                         std::vector<std::string> joints = {"root", "cam_position", "cam_interest"}) {
    camtest::initSinTable();  // joint rotations go through the engine's sine table
    kvr::fixtures::ArchiveBuilder common("common");
    const size_t dir = common.addDirectory(0, "camera");
    common.addFile(dir, "camera_demo_gate_in.bck", cameraAnim(200, 0));
    if (withModel) {
      fx::ModelSpec spec = fx::flat_joints(static_cast<int>(joints.size()));
      spec.jointNames = joints;
      common.addFile(dir, "camera_model.bmd", fx::model_file(spec));
    }
    kvr::fixtures::ArchiveBuilder scene("scene");
    const size_t map = scene.addDirectory(0, "map");
    const size_t cams = scene.addDirectory(map, "camera");
    scene.addFile(cams, "fly.bck", cameraAnim(20, 0));
    scene.addFile(cams, "circle.bck", cameraAnim(30, 2));
    scene.addFile(cams, "redaz2_camera.bck", cameraAnim(600, 2));
    scene.addFile(cams, "flat.bck", cameraAnim(20, 0, 0.0f));
    scene.addFile(cams, "wide.bck", cameraAnim(20, 0, 180.0f));
    scene.addFile(cams, "tingrask_camera.bck", cameraAnim(900, 0));
    scene.addFile(cams, "short.bck", fx::anim_joints({still(5, 6, 7)}, 20, 0, 0));  // one joint only
    // A damaged animation: the eye's x is not a number, the target's z infinite.
    const float nan = std::nanf(""), inf = INFINITY;
    scene.addFile(cams, "broken.bck",
                  fx::anim_joints({still(0, 0, 0), still(nan, 200, 300, 45.0f), still(0, 50, inf)}, 20, 0, 0));
    mCommon = std::make_unique<Mounted>(common);
    mScene = std::make_unique<Mounted>(scene);
  }
  bool ok() const { return mCommon->ok() && mScene->ok(); }
  std::unique_ptr<Mounted> mCommon, mScene;
};

void expectVec(const Vec& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-3f) << what;
  EXPECT_NEAR(v.y, y, 1e-3f) << what;
  EXPECT_NEAR(v.z, z, 1e-3f) << what;
}

TEST(CameraAnimPlayer, FramesOfOneShotAndLoopingAnimations) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  TCameraAnimPlayer player;
  EXPECT_TRUE(player.hasAnimation("fly"));
  EXPECT_TRUE(player.hasAnimation("circle"));
  EXPECT_FALSE(player.hasAnimation("walk"));
  EXPECT_FALSE(player.isPlaying());

  struct Case {
    const char* name;
    std::int32_t frames;
  };
  // A one-shot of last frame 20 runs 2 x 20 + 2 camera frames; a loop never ends.
  for (const Case& c : {Case{"fly", 42}, Case{"circle", -1}}) {
    player.setAnimation(c.name, nullptr);
    EXPECT_TRUE(player.isPlaying()) << c.name;
    EXPECT_EQ(player.getFrames(), c.frames) << c.name;
    EXPECT_FALSE(player.isFinished()) << c.name;
  }
  // The one-shot reports the step that reaches its last frame (two frames a step at 30 Hz).
  player.setAnimation("fly", nullptr);
  player.setFrame(17.0f);
  EXPECT_FALSE(player.update(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(player.update(nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(player.isFinished());
  player.stop();
  EXPECT_FALSE(player.isPlaying());
}

TEST(CameraAnimPlayer, EyeTargetUpAndFovyComeFromTheJoints) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  TCameraAnimPlayer player;
  const float origin[3] = {10.0f, 20.0f, 30.0f};
  struct Case {
    const float* origin;
    Vec eye, target;
  };
  const Case cases[] = {
      {nullptr, {100, 200, 300}, {0, 50, -400}},
      {origin, {110, 220, 330}, {10, 70, -370}},
  };
  for (const Case& c : cases) {
    player.setAnimation("fly", c.origin);
    Vec eye{}, target{}, up{};
    float fovy = 0.0f;
    player.update(&eye, &target, &up, &fovy);
    expectVec(eye, c.eye.x, c.eye.y, c.eye.z, "eye");
    expectVec(target, c.target.x, c.target.y, c.target.z, "target");
    EXPECT_NEAR(fovy, 45.0f, 1e-4f);
    // The joint's Y axis turned a quarter about z points along -x.
    const float len = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    ASSERT_GT(len, 0.0f);
    expectVec({up.x / len, up.y / len, up.z / len}, -1.0f, 0.0f, 0.0f, "up");
  }
  // A Y scale no field of view can have keeps the last one; the eye still follows.
  for (const char* name : {"flat", "wide"}) {
    player.setAnimation(name, nullptr);
    float fovy = 30.0f;
    Vec eye{};
    player.update(&eye, nullptr, nullptr, &fovy);
    EXPECT_EQ(fovy, 30.0f) << name;
    expectVec(eye, 100, 200, 300, name);
  }
  // Outputs not asked for stay untouched.
  Vec eye{7, 7, 7};
  float fovy = 3.0f;
  player.setAnimation("fly", nullptr);
  player.update(&eye, nullptr, nullptr, nullptr);
  EXPECT_EQ(fovy, 3.0f);
  player.update(nullptr, nullptr, nullptr, &fovy);
  EXPECT_NEAR(fovy, 45.0f, 1e-4f);
}

TEST(CameraAnimPlayer, AMissingCameraModelIsReportedAndPlaysNothing) {
  CameraArchive archive(false);
  ASSERT_TRUE(archive.ok());
  port::crash::log_printf("[test] camera model check\n");
  TCameraAnimPlayer player;
  const std::string log = port::crash::capture_text();
  const std::size_t mark = log.rfind("[test] camera model check");
  ASSERT_NE(mark, std::string::npos);
  EXPECT_NE(log.find("[port] missing model resource /common/camera/camera_model.bmd", mark), std::string::npos);
  EXPECT_FALSE(player.hasAnimation("fly"));
  player.setAnimation("fly", nullptr);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.getFrames(), 0);
  EXPECT_TRUE(player.isFinished());
  Vec eye{1, 2, 3};
  EXPECT_TRUE(player.update(&eye, nullptr, nullptr, nullptr));
  expectVec(eye, 1, 2, 3, "untouched");

  // The camera of such a stage keeps its kind when a demo names an animation.
  camtest::Stage stage;
  const std::int32_t kind = stage.camera->mKind;
  stage.camera->startDemoCamera("fly", nullptr, -1, 0.0f, true);
  EXPECT_EQ(stage.camera->mKind, kind);
  EXPECT_FALSE(stage.camera->skipAnimation());
  stage.frame();
  stage.camera->endDemoCamera();
  EXPECT_EQ(stage.camera->mKind, kind);
}

// Damaged data and stray calls: a view that is not a number never reaches the camera, a frame
// that is not a number never stalls an animation, names nobody knows select nothing.
TEST(CameraAnimPlayer, DamagedAnimationsAndStrayCallsKeepTheViewSane) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  TCameraAnimPlayer player;
  player.setAnimation("broken", nullptr);
  ASSERT_TRUE(player.isPlaying());
  Vec eye{1, 2, 3}, target{4, 5, 6}, up{0, 1, 0};
  player.update(&eye, &target, &up, nullptr);
  expectVec(eye, 1, 2, 3, "eye not a number keeps the last");
  expectVec(target, 4, 5, 6, "target infinite keeps the last");

  // A frame that is not a number (or infinite) is refused; the one-shot of last frame 20 still ends
  // within its 21 steps.
  for (const float frame : {std::nanf(""), INFINITY, -INFINITY}) {
    player.setAnimation("fly", nullptr);
    player.setFrame(frame);
    bool ended = false;
    for (int i = 0; i < 22 && !ended; ++i) ended = player.update(&eye, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ended) << frame;
    expectVec(eye, 100, 200, 300, "eye");
  }

  // Unknown, empty, null and very long names select nothing and remember no origin.
  const float origin[3] = {1000.0f, 1000.0f, 1000.0f};
  const std::string longName(5000, 'f');
  for (const char* name : {"walk", "", static_cast<const char*>(nullptr), longName.c_str()}) {
    player.stop();
    EXPECT_FALSE(player.hasAnimation(name));
    player.setAnimation(name, origin);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.mOrigin, nullptr);
  }
  // Nothing playing: the calls that need an animation do nothing.
  player.stop();
  player.setFrame(5.0f);
  EXPECT_FALSE(player.isPlaying());
}

// A camera model lacking either joint plays nothing into eye, target or up; an animation with
// fewer joints than the model leaves the rest at rest.
TEST(CameraAnimPlayer, ModelsLackingAJointAndShortAnimations) {
  using Names = std::vector<std::string>;
  for (const Names& joints : {Names{"root", "cam_position"}, Names{"cam_interest"}, Names{"cam_position"}}) {
    CameraArchive archive(true, joints);
    ASSERT_TRUE(archive.ok());
    TCameraAnimPlayer player;
    for (const char* name : {"fly", "short"}) {
      player.setAnimation(name, nullptr);
      EXPECT_TRUE(player.isPlaying()) << name;
      Vec eye{1, 2, 3}, target{4, 5, 6}, up{7, 8, 9};
      float fovy = 30.0f;
      player.update(&eye, &target, &up, &fovy);
      expectVec(eye, 1, 2, 3, joints.front().c_str());
      expectVec(target, 4, 5, 6, joints.front().c_str());
      expectVec(up, 7, 8, 9, joints.front().c_str());
    }
  }
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  TCameraAnimPlayer player;
  player.setAnimation("short", nullptr);
  Vec eye{1, 2, 3}, target{4, 5, 6};
  player.update(&eye, &target, nullptr, nullptr);
  // Only the root moves; both camera joints hang from it at rest.
  expectVec(eye, 5, 6, 7, "cam_position at rest under the root");
  expectVec(target, 5, 6, 7, "cam_interest at rest under the root");
}

constexpr std::uint32_t kDrawnFrame = kZSGPassControl | kZSGPassCalc;

void drawnFrame(camtest::Stage& stage) {
  TGfxContext context;
  context.movementPhase = 3;
  stage.camera->perform(kDrawnFrame, context);
}

TEST(CameraDemo, AnAnimationDemoPlaysAsKind73AndGivesTheViewBack) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  const std::int32_t kind = cam.mKind;
  ASSERT_NE(kind, 73);
  stage.frame();

  const float point[3] = {10.0f, 20.0f, 30.0f};
  cam.startDemoCamera("fly", point, 5, 90.0f, true);
  EXPECT_EQ(cam.mKind, 73);
  EXPECT_EQ(cam.mInbet.mTotal, 1);
  EXPECT_EQ(cam.getAnimationFramesTotal(), 42);
  EXPECT_EQ(cam.getAnimationFramesLeft(), 42);
  EXPECT_EQ(cam.mNearZ, 30.0f);
  EXPECT_FALSE(cam.isCameraAnimationQueued());

  drawnFrame(stage);
  // Eye (110, 220, 330) and target (10, 70, -370) turned 90 degrees about the vertical through the
  // point: x' = (z - pz) + px, z' = -(x - px) + pz.
  expectVec(cam.mFinalEye, 310.0f, 220.0f, -70.0f, "eye");
  expectVec(cam.mFinalTarget, -390.0f, 70.0f, 30.0f, "target");
  EXPECT_NEAR(cam.mFovy, 45.0f, 1e-4f);
  EXPECT_EQ(cam.getAnimationFramesLeft(), 41);
  // The up vector turns too: -x becomes +z.
  EXPECT_GT(cam.mUp.z, 0.0f);
  EXPECT_NEAR(cam.mUp.x, 0.0f, 1e-3f);

  // A frame that is not drawn counts down without moving the view.
  const Vec eye = cam.mFinalEye;
  TGfxContext context;
  cam.perform(kZSGPassControl, context);
  EXPECT_EQ(cam.getAnimationFramesLeft(), 40);
  expectVec(cam.mFinalEye, eye.x, eye.y, eye.z, "held");

  // Skipping jumps to the last frame with one frame left.
  EXPECT_TRUE(cam.skipAnimation());
  EXPECT_EQ(cam.getAnimationFramesLeft(), 1);
  EXPECT_FALSE(cam.skipAnimation());
  drawnFrame(stage);
  EXPECT_EQ(cam.getAnimationFramesLeft(), 0);
  EXPECT_EQ(cam.mKind, 73) << "kind 73 holds until the demo ends";

  cam.endDemoCamera();
  EXPECT_EQ(cam.mKind, kind);
  EXPECT_FALSE(cam.mAnimPlayer->isPlaying());
  EXPECT_EQ(cam.getAnimationFramesTotal(), 0);
  EXPECT_FALSE(cam.isCameraAnimationQueued());
  stage.frame();
  EXPECT_EQ(cam.mKind, kind);
}

TEST(CameraDemo, ALoopingAnimationNeverCountsDown) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  camtest::Stage stage;
  CPolarSubCamera& cam = *stage.camera;
  cam.startDemoCamera("circle", nullptr, 5, 0.0f, true);
  ASSERT_EQ(cam.mKind, 73);
  EXPECT_EQ(cam.getAnimationFramesLeft(), -1);
  for (int i = 0; i < 3; ++i) drawnFrame(stage);
  EXPECT_EQ(cam.getAnimationFramesLeft(), -1);
  EXPECT_FALSE(cam.skipAnimation());
  // Without an angle or a point the animation's own eye and target are the view.
  expectVec(cam.mFinalEye, 100.0f, 200.0f, 300.0f, "eye");
  expectVec(cam.mFinalTarget, 0.0f, 50.0f, -400.0f, "target");
  cam.endCameraAnimation();
  EXPECT_NE(cam.mKind, 73);
}

// On the roller-coaster stage the ride view follows the stage's animation each drawn frame: in
// scenario 0 the one chosen at construction, in scenario 1 the one the ride demo's end selects.
TEST(CameraDemo, TheRideAnimationGivesTheRideView) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  {
    camtest::Stage stage(58, 0);
    CPolarSubCamera& cam = *stage.camera;
    ASSERT_NE(cam.mFlags & CPolarSubCamera::kFlagCoaster, 0);
    EXPECT_EQ(cam.mAnimPlayer->getFrames(), -1) << "redaz2_camera loops";
    drawnFrame(stage);
    expectVec(cam.mCoaster.mRideEye, 100.0f, 200.0f, 300.0f, "ride eye");
    expectVec(cam.mCoaster.mRideTarget, 0.0f, 50.0f, -400.0f, "ride target");
    EXPECT_NEAR(cam.mCoaster.mRideFovy, 45.0f, 1e-4f);
    // A frame that is not drawn leaves the ride view alone.
    cam.mCoaster.mRideEye = {1.0f, 2.0f, 3.0f};
    TGfxContext context;
    cam.perform(kZSGPassControl, context);
    expectVec(cam.mCoaster.mRideEye, 1.0f, 2.0f, 3.0f, "not drawn");
  }
  {
    camtest::Stage stage(58, 1);
    CPolarSubCamera& cam = *stage.camera;
    EXPECT_FALSE(cam.mAnimPlayer->isPlaying());
    CPolarSubCamera::rideDemoCallback(&cam, 0);
    EXPECT_FALSE(cam.mAnimPlayer->isPlaying()) << "only the demo's end selects the ride";
    CPolarSubCamera::rideDemoCallback(&cam, 1);
    EXPECT_TRUE(cam.mAnimPlayer->isPlaying());
    EXPECT_EQ(cam.mAnimPlayer->getFrames(), 1802) << "tingrask_camera, last frame 900";
  }
}

// The demo's point belongs to whoever started the demo: once the demo ends the camera forgets it,
// and the ride view that keeps using the player never reads it again.
TEST(CameraDemo, AnEndedDemoForgetsItsPoint) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  camtest::Stage stage(58, 0);
  CPolarSubCamera& cam = *stage.camera;
  auto point = std::make_unique<float[]>(3);
  point[0] = point[1] = point[2] = 10.0f;
  cam.startDemoCamera("fly", point.get(), -1, 0.0f, true);
  ASSERT_EQ(cam.mKind, 73);
  drawnFrame(stage);
  expectVec(cam.mFinalEye, 110.0f, 210.0f, 310.0f, "eye from the point");
  cam.endDemoCamera();
  point.reset();
  for (int i = 0; i < 3; ++i) drawnFrame(stage);
  EXPECT_TRUE(std::isfinite(cam.mCoaster.mRideEye.x));
  EXPECT_LT(std::fabs(cam.mCoaster.mRideEye.x), 1000.0f);
}

// A second demo started over a record demo: one end ends both, nothing stays queued.
TEST(CameraDemo, OneEndEndsADemoStartedOverAnother) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  CameraMapToolTable table;
  gCameraMapToolTable = &table;
  table.resize(1);
  TCameraMapTool& r = table.at(0);
  r.mName = "look";
  r.mKey = TNameRef::hashName("look");
  r.mPosition[1] = 300.0f;
  r.mCameraKind = 22;
  r.mBlendFrames = 10;
  {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    cam.startDemoCamera("look", nullptr, -1, 0.0f, false);
    ASSERT_TRUE(cam.isCameraAnimationQueued());
    cam.startDemoCamera("fly", nullptr, -1, 0.0f, true);
    ASSERT_EQ(cam.mKind, 73);
    cam.startDemoCamera("look", nullptr, -1, 0.0f, false);
    EXPECT_EQ(cam.mKind, 73) << "a record never interrupts an animation";
    drawnFrame(stage);
    cam.endDemoCamera();
    EXPECT_NE(cam.mKind, 73);
    EXPECT_FALSE(cam.isCameraAnimationQueued());
    cam.endDemoCamera();  // a second end with nothing playing changes nothing
    EXPECT_FALSE(cam.isCameraAnimationQueued());
    EXPECT_FALSE(cam.skipAnimation());
  }
  gCameraMapToolTable = nullptr;
}

// The ride demo's end may come after the camera that asked for it is gone: the callback then
// touches nothing.
TEST(CameraDemo, TheRideDemoCallbackOutlivesItsCamera) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  void* gone = nullptr;
  {
    camtest::Stage stage(58, 1);
    gone = stage.camera.get();
  }
  ASSERT_EQ(gpCamera, nullptr);
  CPolarSubCamera::rideDemoCallback(gone, 1);
  {
    camtest::Stage stage(58, 1);
    CPolarSubCamera::rideDemoCallback(stage.camera.get() == gone ? nullptr : gone, 1);
    EXPECT_FALSE(stage.camera->mAnimPlayer->isPlaying()) << "another camera than the current one";
    CPolarSubCamera::rideDemoCallback(stage.camera.get(), 1);
    EXPECT_TRUE(stage.camera->mAnimPlayer->isPlaying());
  }
}

// A gate demo: the record "<gate>前カメラ" takes over in 60 frames while the gate animation's Y
// scale drives the field of view; after 240 frames the record "<gate>カメラ" follows in 120.
TEST(CameraDemo, AGateDemoPlaysItsFieldOfViewAndMovesToItsSecondCamera) {
  CameraArchive archive;
  ASSERT_TRUE(archive.ok());
  CameraMapToolTable table;
  gCameraMapToolTable = &table;
  struct Record {
    const char* name;
    Vec position;
  };
  const Record records[] = {{"GateX\x91\x4F\x83\x4A\x83\x81\x83\x89", {0, 300, -800}},
                            {"GateX\x83\x4A\x83\x81\x83\x89", {0, 500, -1200}}};
  table.resize(2);
  for (std::size_t i = 0; i < 2; ++i) {
    TCameraMapTool& r = table.at(i);
    r.mName = records[i].name;
    r.mKey = TNameRef::hashName(records[i].name);
    r.mPosition[0] = records[i].position.x;
    r.mPosition[1] = records[i].position.y;
    r.mPosition[2] = records[i].position.z;
    r.mCameraKind = 22;
    r.mBlendFrames = 10;
  }
  {
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    TLiveActor gate("GateX");
    EXPECT_EQ(cam.startGateDemoCamera(&gate), &table.at(1));
    EXPECT_EQ(cam.mMapCamera, &table.at(0));
    EXPECT_EQ(cam.mInbet.mTotal, 60);
    EXPECT_NE(cam.mFlags & CPolarSubCamera::kFlagGateFovy, 0);
    EXPECT_EQ(cam.getAnimationFramesTotal(), 402);
    EXPECT_FALSE(cam.isCameraAnimationQueued() && cam.mKind == 73);

    // While the blend runs the field of view moves 1/(frames left) of the way to 45.
    const float before = cam.mFovy;
    ASSERT_NE(before, 45.0f);
    drawnFrame(stage);
    ASSERT_GT(cam.mInbet.mLeft, 0);
    EXPECT_NEAR(cam.mFovy, before + (45.0f - before) / static_cast<float>(cam.mInbet.mLeft), 1e-4f);
    for (int i = 0; i < 240; ++i) drawnFrame(stage);
    EXPECT_EQ(cam.mMapCamera, &table.at(0)) << "241 frames passed only after the next";
    drawnFrame(stage);
    EXPECT_EQ(cam.mMapCamera, &table.at(1));
    EXPECT_EQ(cam.mInbet.mTotal, 120);
    drawnFrame(stage);
    EXPECT_EQ(cam.mFovy, 45.0f) << "on the second camera the animation's value at once";

    cam.endDemoCamera();
    EXPECT_EQ(cam.mFlags & CPolarSubCamera::kFlagGateFovy, 0);
    EXPECT_FALSE(cam.isCameraAnimationQueued());
  }
  {
    // A gate name too long for the record names finds no camera (not the one named by its prefix).
    const std::string longName(300, 'G');
    const std::string prefix(287, 'G');  // what a 288-byte buffer would keep of it
    table.at(0).mName = prefix.c_str();
    table.at(0).mKey = TNameRef::hashName(prefix.c_str());
    camtest::Stage stage;
    CPolarSubCamera& cam = *stage.camera;
    const std::int32_t kind = cam.mKind;
    TLiveActor gate(longName.c_str());
    EXPECT_EQ(cam.startGateDemoCamera(&gate), nullptr);
    EXPECT_EQ(cam.mKind, kind);
    EXPECT_EQ(cam.mFlags & CPolarSubCamera::kFlagGateFovy, 0);
  }
  gCameraMapToolTable = nullptr;
}

}  // namespace
