// A model that takes the screen texture in place of its own: the frame copied into the texture is
// what the model's material samples, on the software Vulkan device.
#include <gtest/gtest.h>

#include <cstdint>

#include "Strategic/screenfx/ScreenFX.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using gxgpu::Image;
using kvr::fixtures::SceneBlock;

KVR_TEST_ROOT_HEAP();

// One unit per pixel from the top-left; z from -2 to 0 lies inside the depth range.
constexpr float kOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, 0.25f, -0.5f}, {0, 0, 0, 1.0f}};
constexpr std::uint8_t kRed[4] = {255, 0, 0, 255};
constexpr std::uint8_t kBlue[4] = {0, 0, 255, 255};

class ScreenTextureModelTest : public gxgpu::GxGpuTest {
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

void quad(float left, float right, const std::uint8_t rgba[4]) {
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][2] = {{left, 0}, {right, 0}, {right, 480}, {left, 480}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -1.5f);
    GXVtxClr4u8(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  GXEnd();
}

// The frame: red left of x 320, blue right of it, copied whole (640 x 448) into the screen
// texture; then the model, a square of 200 pixels from (360, 100) over the blue half, whose
// texture coordinates run over the whole texture: its left half shows the copy's red, its right
// half the copy's blue. Its own texture is green.
TEST_F(ScreenTextureModelTest, ReplacedTextureDrawsTheCopiedFrame) {
  screenfx_test::Scene scene({SceneBlock("ScreenTexture", kNameScreenTexture)});
  ScreenTexture* screen = gpScreenTexture;
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->mTexture, nullptr);
  // Two copies of the model: one keeps its texture, the other takes the screen texture before
  // its instance records its materials' display lists.
  const auto file = fx::model_file(fx::textured_square({0, 255, 0, 255}, "glass"));
  z3dtest::LoadedModel own(file, 0, "own.bmd"), model(file, 0, "square.bmd");
  ASSERT_NE(own.get(), nullptr) << own.error();
  ASSERT_NE(model.get(), nullptr) << model.error();
  EXPECT_FALSE(screen->replaceModelTexture(model.get(), "sand")) << "no texture of that name";
  ASSERT_TRUE(screen->replaceModelTexture(model.get(), "glass"));
  EXPECT_EQ(model->mTextures->header(0)->width, ScreenTexture::kWidth);
  EXPECT_EQ(model->mTextures->header(0)->format, ScreenTexture::kFormat);
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));

  const auto frame = [&](Z3DModelResource* resource) {
    z3dtest::Instance instance(resource);
    instance.mScale = {200.0f, 200.0f, 1.0f};
    MTXMakeTranslation(instance.mBaseMatrix, 360.0f, 100.0f, -0.5f);
    return draw_frame([&] {
      GXSetProjectionMatrix(kOrtho, 1);
      // The model's draw of the frame before left its matrix in position matrix 0.
      const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
      GXUploadPosMatrix(identity, 0);
      GXSelectPosMatrix(0);
      GXSetDepthTest(false, 7, false);
      gxgpu::describe_position_color();
      gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
      quad(0, 320, kRed);
      quad(320, 640, kBlue);
      GXSetTexCopySource(0, 0, 640, 448);
      GXSetTexCopyTarget(ScreenTexture::kWidth, ScreenTexture::kHeight, ScreenTexture::kFormat, 0);
      GXCopyTex(screen->mTexture->mImage, 0);
      Z3DPort().callDisplayList = GXInvokeDisplayList;
      gZ3DSys.resetDrawState();
      MTXMakeIdentity(gZ3DSys.mViewMatrix);
      gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
      instance.calcJoints();
      instance.calcView();
      opaque.drawAll();
      opaque.clear();
      gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    });
  };
  // Square pixels: left quarter, right quarter (x), top and bottom rows (y); and outside it.
  const int xs[2] = {360 + 40, 360 + 160};
  const int ys[2] = {100 + 20, 100 + 180};

  const Image before = frame(own.get());
  ASSERT_EQ(before.width, 640u);
  for (const int x : xs)
    for (const int y : ys) EXPECT_EQ(before.pixel(x, y), "0,255,0,255") << "own texture at " << x << ", " << y;

  const Image after = frame(model.get());
  for (const int y : ys) {
    EXPECT_EQ(after.pixel(xs[0], y), "255,0,0,255") << "copy's left half at " << xs[0] << ", " << y;
    EXPECT_EQ(after.pixel(xs[1], y), "0,0,255,255") << "copy's right half at " << xs[1] << ", " << y;
  }
  EXPECT_EQ(after.pixel(340, 200), "0,0,255,255") << "left of the square";
  EXPECT_EQ(after.pixel(200, 200), "255,0,0,255");
  opaque.release();
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
