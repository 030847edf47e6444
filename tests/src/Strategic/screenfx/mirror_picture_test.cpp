// A mirror actor's double drawn on the software Vulkan device: a white triangle model placed by
// the actor's base matrix, and nothing while the actor is clipped.
#include <gtest/gtest.h>

#include <cstdint>

#include "Strategic/AnmModel.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using gxgpu::Image;

class MirrorPictureTest : public gxgpu::GxGpuTest {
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

// One unlit white triangle (0, 0, 0), (1, 0, 0), (0, 1, 0); the double scales it by 200, and the
// common projection puts one unit on one pixel from the top-left.
TEST_F(MirrorPictureTest, TheDoubleIsDrawnWhereTheActorStandsAndNotWhileClipped) {
  z3dtest::LoadedModel model(fx::model_file(fx::material_row(1)), 0, "row.bmd");
  ASSERT_NE(model.get(), nullptr) << model.error();
  z3dtest::Instance real(model.get()), copy(model.get());
  TAnmModel realModel(nullptr);
  realModel.setModel(&real, 0);
  auto* doubleModel = new TAnmModel(nullptr);
  doubleModel->setModel(&copy, 0);
  copy.mScale = {200.0f, 200.0f, 1.0f};
  TLiveActor actor("actor");
  actor.mAnmModel = &realModel;
  TMirrorActor mirror(&actor, -1, doubleModel, "double");
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));

  struct Case {
    const char* name;
    float x, y;
    std::uint32_t liveFlags;
  } cases[] = {
      {"at (100, 50)", 100.0f, 50.0f, 0},
      {"moved to (300, 200)", 300.0f, 200.0f, 0},
      {"clipped", 300.0f, 200.0f, TLiveActor::LIVE_CLIPPED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actor.mLiveFlag = (actor.mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED)) | c.liveFlags;
    MTXMakeTranslation(real.mBaseMatrix, c.x, c.y, -0.5f);
    const Image image = draw_frame([&] {
      Z3DPort().callDisplayList = GXInvokeDisplayList;
      gZ3DSys.resetDrawState();
      MTXMakeIdentity(gZ3DSys.mViewMatrix);
      gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
      TGfxContext context{};
      mirror.perform(kZSGPassCalc | kZSGPassViewCalc | kZSGPassEntry, context);
      opaque.drawAll();
      opaque.clear();
    });
    ASSERT_EQ(image.width, 640u);
    const bool drawn = c.liveFlags == 0;
    const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
    // Inside the triangle: 10 right and 10 down of its corner, and near its other two corners.
    for (const auto& [dx, dy] : {std::pair{10, 10}, {180, 5}, {5, 180}}) {
      EXPECT_EQ(image.pixel(x + dx, y + dy), drawn ? "255,255,255,255" : "64,64,64,255") << dx << ", " << dy;
    }
    // Outside: left of it, above it and past its long edge.
    for (const auto& [dx, dy] : {std::pair{-10, 10}, {10, -10}, {110, 110}}) {
      EXPECT_EQ(image.pixel(x + dx, y + dy), "64,64,64,255") << dx << ", " << dy;
    }
  }
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
  opaque.release();
  actor.mAnmModel = nullptr;
  delete doubleModel;
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
