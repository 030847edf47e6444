// Synthetic models loaded, instanced, posed and drawn through the packet buffer and the whole GX
// path on the software Vulkan device, the pictures saved as PNGs: a lit, textured cube whose
// chosen pixels show the colours its material and light give, and a two-joint strip skinned (by
// the GPU's matrix slots, and by the skin deformer) at two frames of a joint animation.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMatValues.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using gxgpu::Image;
using z3dtest::Bytes;

constexpr float kPi = 3.14159265358979f;
constexpr float kNear = 1.0f, kFar = 100.0f, kFovY = 45.0f * kPi / 180.0f;
constexpr float kCameraZ = 6.0f;

bool SavePng(const Image& image, const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

std::string TestFolder() {
  const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
  return tmp != nullptr ? tmp : "/tmp";
}

struct Vec3 {
  float x, y, z;
};

// A direction turned by `angle` radians about y.
Vec3 Turn(Vec3 p, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

// A point of the turned cube in view space (the camera at z = kCameraZ looks down -z).
Vec3 ToView(Vec3 p, float angle) {
  const Vec3 t = Turn(p, angle);
  return {t.x, t.y, t.z - kCameraZ};
}

// Pixel of a view-space point under the perspective projection on the 640 x 480 viewport.
std::array<std::uint32_t, 2> ToPixel(Vec3 v) {
  const float f = 1.0f / std::tan(kFovY / 2), aspect = 640.0f / 480.0f;
  const float x = f / aspect * v.x / -v.z, y = f * v.y / -v.z;
  return {static_cast<std::uint32_t>((x + 1) / 2 * 640), static_cast<std::uint32_t>((1 - y) / 2 * 480)};
}

class Z3DPictureTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    gxgpu::GxGpuTest::SetUp();
    z3dtest::resetLibraryState();
  }
  void TearDown() override {
    resetZ3DPort();
    gxgpu::GxGpuTest::TearDown();
  }
};

TEST_F(Z3DPictureTest, ALitTexturedCubeShowsItsMaterialAndLight) {
  const fx::CubeLook look;  // quadrants red, green, blue, white; ambient 32
  z3dtest::LoadedModel model(fx::model_file(fx::textured_lit_cube(look)), 0x40000000, "cube.bmd");
  ASSERT_NE(model.get(), nullptr) << model.error();
  // A light far off along (0.6, 0, 0.8) in view space, of colour 200.
  Z3DLightObj light = {{6000, 0, 8000 - kCameraZ}, {0, 0, -1}, {200, 200, 200, 255}, {1, 0, 0}, {1, 0, 0}};
  model->mMaterials[0]->mChannelBlock->setLight(0, &light);
  z3dtest::Instance instance(model.get());
  const std::uint16_t turn = 0x2000;  // 45 degrees about y
  Z3DMakeRotTransMatrix(0, turn, 0, 0, 0, 0, instance.mBaseMatrix);
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));

  const Image image = draw_frame([&] {
    Z3DPort().callDisplayList = GXInvokeDisplayList;
    gZ3DSys.resetDrawState();
    const float f = 1.0f / std::tan(kFovY / 2), aspect = 640.0f / 480.0f;
    const float projection[4][4] = {{f / aspect, 0, 0, 0},
                                    {0, f, 0, 0},
                                    {0, 0, -kNear / (kFar - kNear), -kFar * kNear / (kFar - kNear)},
                                    {0, 0, -1, 0}};
    GXSetProjectionMatrix(projection, 0);
    MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -kCameraZ);
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
    instance.calcJoints();
    instance.calcView();
    opaque.drawAll();
    opaque.clear();
  });
  opaque.release();
  ASSERT_EQ(image.width, 640u);
  const std::string png = TestFolder() + "/z3d_cube.png";
  EXPECT_TRUE(SavePng(image, png)) << png;

  // Faces +z and -x face the camera; each quadrant of their texture, lit by the light's diffuse
  // term (normal . direction to the light) over the ambient colour, times the texel.
  const float angle = kPi / 4;
  const Vec3 toLight = {0.6f, 0.0f, 0.8f};
  struct Face {
    const char* name;
    Vec3 normal, right, up;
  } faces[] = {{"+z", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {"-x", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
  int checked = 0;
  for (const Face& face : faces) {
    const Vec3 nView = Turn(face.normal, angle);
    const float diffuse = std::max(0.0f, nView.x * toLight.x + nView.y * toLight.y + nView.z * toLight.z);
    const float lit = std::min(1.0f, look.ambient[0] / 255.0f + 200.0f / 255.0f * diffuse);
    for (int q = 0; q < 4; ++q) {
      const float a = (q % 2 == 0) ? -0.5f : 0.5f, b = (q / 2 == 0) ? 0.5f : -0.5f;
      const Vec3 p = {face.normal.x + a * face.right.x + b * face.up.x, face.normal.y + a * face.right.y + b * face.up.y,
                      face.normal.z + a * face.right.z + b * face.up.z};
      const auto [px, py] = ToPixel(ToView(p, angle));
      const std::uint8_t* got = image.at(px, py);
      for (int k = 0; k < 3; ++k) {
        const int expected = static_cast<int>(std::lround(look.quadrants[q][k] * lit));
        EXPECT_NEAR(got[k], expected, 2) << face.name << " quadrant " << q << " channel " << k << " at (" << px << ", "
                                         << py << "): " << image.pixel(px, py);
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 8);
  // Outside the cube the clear colour stays.
  EXPECT_EQ(image.pixel(20, 20), "64,64,64,255");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The strip (joint 1 at y = 1 above joint 0, its middle row blended half and half) drawn in an
// orthographic view of x -4..4 and y -3..3 while joint 1 turns a quarter about z from frame 0 to
// frame 10. At frame 0 the strip stands upright; at frame 10 its top points left: the middle row
// is at (-0.25, 0.75) and (0.25, 1.25), the top row at (-1, 0.5) and (-1, 1.5).
TEST_F(Z3DPictureTest, ASkinnedStripBendsAsItsJointTurns) {
  const std::array<std::uint8_t, 4> colour = {200, 100, 50, 255};
  z3dtest::LoadedModel model(fx::model_file(fx::two_joint_strip(colour)), 0, "strip.bmd");
  ASSERT_NE(model.get(), nullptr) << model.error();
  fx::JointTracks tip;
  tip[5] = fx::KeyTrack::constant(1.0f);
  tip[7] = fx::KeyTrack::hermite({{0, 0, 0}, {10, 0x4000, 0}});
  const Bytes animFile = fx::anim_joints({fx::JointTracks{}, tip}, 10);
  z3dtest::AlignedBytes animImage = z3dtest::alignedCopy(animFile);
  std::unique_ptr<Z3DAnimation> anim(
      Z3DAnimLoader::load(animImage.get(), static_cast<std::uint32_t>(animFile.size()), "bend.bck"));
  ASSERT_NE(anim, nullptr);
  std::unique_ptr<Z3DJointMatrixCalc> calc(Z3DJointMatrixCalc::create(0, static_cast<Z3DAnimTransform*>(anim.get())));
  Z3DJointMatrixCalc* basic = model->mCalc;
  model->mCalc = calc.get();

  // Pixel of a point: x from -4 to 4 over 640 pixels, y from 3 down to -3 over 480.
  const auto pixel = [](float x, float y) {
    return std::array<std::uint32_t, 2>{static_cast<std::uint32_t>((x + 4) * 80), static_cast<std::uint32_t>((3 - y) * 80)};
  };
  struct Point {
    const char* name;
    float x, y;
    bool atStart, atEnd;
  } points[] = {
      {"low on the strip", 0, 0.3f, true, true},
      {"high up", 0, 1.75f, true, false},
      {"left of the middle", -0.75f, 1.0f, false, true},
      {"right of the blended row", 0.35f, 0.9f, true, false},
      {"right, away from the strip", 2, 1, false, false},
  };
  struct Case {
    const char* name;
    bool deformer;
    float frame;
  } cases[] = {{"GPU slots, frame 0", false, 0}, {"GPU slots, frame 10", false, 10},
               {"skin deformer, frame 0", true, 0}, {"skin deformer, frame 10", true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z3dtest::Instance instance(model.get());
    Z3DSkinDeformer skin;
    if (c.deformer) instance.setSkinDeformer(&skin);
    anim->mFrame = c.frame;
    Z3DPacketBuffer opaque;
    ASSERT_TRUE(opaque.setup(1));
    const Image image = draw_frame([&] {
      Z3DPort().callDisplayList = GXInvokeDisplayList;
      gZ3DSys.resetDrawState();
      const float projection[4][4] = {
          {0.25f, 0, 0, 0}, {0, 1.0f / 3.0f, 0, 0}, {0, 0, -1.0f / 99.0f, -100.0f / 99.0f}, {0, 0, 0, 1}};
      GXSetProjectionMatrix(projection, 1);
      MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -10);
      gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
      instance.calcJoints();
      instance.calcView();
      opaque.drawAll();
      opaque.clear();
    });
    opaque.release();
    ASSERT_EQ(image.width, 640u);
    SavePng(image, TestFolder() + "/z3d_strip_" + (c.deformer ? "cpu_" : "gpu_") + std::to_string(int(c.frame)) + ".png");
    for (const Point& p : points) {
      const bool covered = c.frame == 0 ? p.atStart : p.atEnd;
      const auto [px, py] = pixel(p.x, p.y);
      const std::uint8_t* got = image.at(px, py);
      const std::uint8_t* expected = covered ? colour.data() : gxgpu::kClear;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], expected[k], 2) << p.name << " at (" << px << ", " << py << "): " << image.pixel(px, py);
      }
    }
  }
  model->mCalc = basic;
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
