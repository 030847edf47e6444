// A model drawn as the game draws it reaches GX only through the display-list hook that the
// programs install at start-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "System/GXHooks.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

class ModelDisplayListTest : public gxtest::GxFixture {
protected:
  void SetUp() override {
    GxFixture::SetUp();
    z3dtest::resetLibraryState();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
  }
  void TearDown() override {
    resetZ3DPort();
    GxFixture::TearDown();
  }
};

// Two materials in a row, one triangle each (positions by 16-bit index).
TEST_F(ModelDisplayListTest, TheGamesHookSendsTheModelsListsToGX) {
  z3dtest::LoadedModel model(fx::model_file(fx::material_row(2)), 0, "row.bmd");
  ASSERT_NE(model.get(), nullptr) << model.error();
  z3dtest::Instance instance(model.get());
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "hook installed" : "library defaults");
    resetZ3DPort();
    if (installed) installModelDisplayLists();
    gxtest::recorder().draws.clear();
    gZ3DSys.resetDrawState();
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
    instance.calcJoints();
    instance.calcView();
    opaque.drawAll();
    opaque.clear();
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    GXFlushAndWait();
    const auto& draws = gxtest::recorder().draws;
    ASSERT_EQ(draws.size(), installed ? 2u : 0u);
    for (const auto& d : draws) {
      EXPECT_EQ(d.primitive, 0x90u) << "triangles";
      EXPECT_EQ(d.vertexCount, 3u);
    }
  }
  opaque.release();
}

}  // namespace

namespace {

// A material draws one shape. Two shapes meant to look alike are written as two material entries
// (two material slots may share one record), each over its shape; two shapes named under one
// material entry leave the first one undrawn, and the load says so.
TEST_F(ModelDisplayListTest, EachShapeIsDrawnThroughAMaterialEntryOfItsOwn) {
  using fx::kHierClose, fx::kHierJoint, fx::kHierMaterial, fx::kHierOpen, fx::kHierShape;
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> hierarchy;
    std::size_t draws;
    const char* report;
  } cases[] = {
      {"a material entry per shape",
       {{kHierJoint, 0}, {kHierOpen, 0}, {kHierMaterial, 0}, {kHierOpen, 0}, {kHierShape, 0}, {kHierClose, 0},
        {kHierMaterial, 1}, {kHierOpen, 0}, {kHierShape, 1}, {kHierClose, 0}, {kHierClose, 0}},
       2, ""},
      {"two shapes under one material entry",
       {{kHierJoint, 0}, {kHierOpen, 0}, {kHierMaterial, 0}, {kHierOpen, 0}, {kHierShape, 0}, {kHierShape, 1},
        {kHierClose, 0}, {kHierClose, 0}},
       1, "INF1: shape 1 takes the place of shape 0 under material 0, which draws one shape\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::ModelSpec spec = fx::material_row(2);
    spec.hierarchy = c.hierarchy;
    ::testing::internal::CaptureStdout();
    z3dtest::LoadedModel model(fx::model_file(spec), 0, "pair.bmd");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(model.get(), nullptr) << model.error();
    EXPECT_EQ(printed, c.report);
    z3dtest::Instance instance(model.get());
    Z3DPacketBuffer opaque;
    ASSERT_TRUE(opaque.setup(1));
    installModelDisplayLists();
    gxtest::recorder().draws.clear();
    gZ3DSys.resetDrawState();
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
    instance.calcJoints();
    instance.calcView();
    opaque.drawAll();
    opaque.clear();
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    GXFlushAndWait();
    EXPECT_EQ(gxtest::recorder().draws.size(), c.draws);
    opaque.release();
  }
}

}  // namespace
