// The area-15 camera: its points, the glides of its first and second moves, the file-select
// screens' views and the character preview's restart of the box glide.
#include <cmath>

#include <gtest/gtest.h>

#include "Camera/CameraMath.h"
#include "Camera/TitleCamera.h"
#include "System/StageTables.h"
#include "camera_env.h"

namespace {

// 左サイドカメラ
constexpr char kLeftSide[] = "\x8D\xB6\x83\x54\x83\x43\x83\x68\x83\x4A\x83\x81\x83\x89";

// The point 1000 from `from` at the pitch and yaw given in 16-bit units, worked out in double.
Vec Ahead(const Vec& from, double pitch, double yaw) {
  const double p = pitch * 3.14159265358979 / 32768.0, y = yaw * 3.14159265358979 / 32768.0;
  return {static_cast<float>(from.x + 1000.0 * std::cos(p) * std::sin(y)),
          static_cast<float>(from.y + 1000.0 * std::sin(p)),
          static_cast<float>(from.z + 1000.0 * std::cos(p) * std::cos(y))};
}

void ExpectNear(const Vec& a, const Vec& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class TitleCamera : public ::testing::Test {
protected:
  TitleCamera() {
    gCameraMapToolTable = &table;
    // The side record: a fixed kind, so its target lies 1000 ahead along its own angles.
    table.resize(1);
    TCameraMapTool& r = table.at(0);
    r.mName = kLeftSide;
    r.mKey = TNameRef::hashName(kLeftSide);
    r.mPosition[0] = 2000.0f;
    r.mPosition[1] = 300.0f;
    r.mPosition[2] = -1000.0f;
    r.mRotation[0] = 0;
    r.mRotation[1] = 0x4000;
    r.mCameraKind = 22;
  }
  ~TitleCamera() override {
    gCameraMapToolTable = nullptr;
    gTitlePreviewSpin = nullptr;
  }
  CameraMapToolTable table;
};

TEST_F(TitleCamera, GlidesToItsPointsAndTheScreensViews) {
  camtest::Stage stage(15, 0);
  CPolarSubCamera& cam = *stage.camera;
  ASSERT_NE(gpTitleCamera, nullptr);
  TTitleCamera& title = *gpTitleCamera;
  const Vec eye = cam.mPosition;
  // A: 1000 from the starting eye, pitch 9830, yaw -13289. B: the side record's target, 1000 ahead
  // of it along +X; C: 1000 from it at pitch 10923 along its yaw.
  ExpectNear(title.mPointA, Ahead(eye, 9830, -13289), 2.0f, "A");
  ExpectNear(title.mPointB, {3000.0f, 300.0f, -1000.0f}, 2.0f, "B");
  ExpectNear(title.mPointC, Ahead({2000.0f, 300.0f, -1000.0f}, 10923, 0x4000), 2.0f, "C");

  // The first move: a 300th of the way on the first frame, at A after 300.
  const Vec target = cam.mTarget;
  stage.frame();
  EXPECT_NEAR(cam.mTarget.x, target.x + (title.mPointA.x - target.x) / 300.0f, 0.01f);
  EXPECT_EQ(cam.mFovy, 40.0f);
  for (int i = 1; i < 300; ++i) stage.frame();
  ExpectNear(cam.mTarget, title.mPointA, 0.01f, "after the first move");
  ExpectNear(cam.mPosition, eye, 0.01f, "the eye stays");

  struct Step {
    const char* what;
    void (TTitleCamera::*look)();
    int frames;
    Vec TTitleCamera::*point;
  };
  const Step steps[] = {{"B", &TTitleCamera::lookAtB, 120, &TTitleCamera::mPointB},
                        {"C", &TTitleCamera::lookAtC, 60, &TTitleCamera::mPointC},
                        {"B quick", &TTitleCamera::lookAtBQuick, 60, &TTitleCamera::mPointB}};
  for (const Step& s : steps) {
    (title.*s.look)();
    for (int i = 1; i < s.frames; ++i) stage.frame();
    EXPECT_GT(std::fabs(cam.mTarget.x - (title.*s.point).x) + std::fabs(cam.mTarget.z - (title.*s.point).z), 0.01f)
        << s.what;
    stage.frame();  // the last frame of the glide arrives
    ExpectNear(cam.mTarget, title.*s.point, 0.01f, s.what);
  }
  EXPECT_EQ(title.mFlags & TTitleCamera::kFlagHoldBoxes, 0);  // B frees the box switching
}

TEST_F(TitleCamera, ThePreviewRestartsTheBoxGlide) {
  camtest::Stage stage(15, 0);
  CPolarSubCamera& cam = *stage.camera;
  for (int i = 0; i < 300; ++i) stage.frame();
  static int calls;
  calls = 0;
  // The preview moves the wanted eye 800 along x once.
  gTitlePreviewSpin = [](Vec* eye, Vec*) {
    if (calls++ != 0) return false;
    eye->x += 800.0f;
    return true;
  };
  const float x = cam.mPosition.x;
  stage.frame();
  EXPECT_EQ(gpTitleCamera->mBoxLeft, 79);
  EXPECT_NEAR(cam.mPosition.x, x + 10.0f, 0.01f);  // an 80th of the way
  for (int i = 0; i < 79; ++i) stage.frame();
  EXPECT_NEAR(cam.mPosition.x, x + 800.0f, 0.01f);
}

}  // namespace
