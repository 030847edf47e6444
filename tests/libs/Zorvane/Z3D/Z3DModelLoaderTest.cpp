// Model files through the swap and the loader.
#include <gtest/gtest.h>

#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {
namespace fx = kvr::fixtures::model;
using z3dtest::Z3DTest;

TEST_F(Z3DTest, SmokeCube) {
  fx::Bytes file = fx::model_file(fx::textured_lit_cube());
  ZCOErrorText error;
  Z3DModelResource* m = Z3DModelLoaderDataBase::load(file.data(), file.size(), 0x40000000, "cube", &error);
  ASSERT_NE(m, nullptr) << error.text();
  Z3DModelInstance inst;
  ASSERT_TRUE(inst.setup(m, 0, 1));
  Z3DPacketBuffer buf;
  buf.setup(4);
  gZ3DSys.mOpaqueBuffer = &buf;
  gZ3DSys.mTranslucentBuffer = &buf;
  inst.calcJoints();
  inst.calcView();
  buf.drawAll();
  inst.release();
  buf.release();
  Z3DDisposeModelResource(m);
  for (auto spec : {fx::two_joint_strip(), fx::billboard_model(), fx::joint_chain(8, 4)}) {
    fx::Bytes f = fx::model_file(spec);
    Z3DModelResource* r = Z3DModelLoaderDataBase::load(f.data(), f.size(), 0, "x", &error);
    ASSERT_NE(r, nullptr) << error.text();
    Z3DDisposeModelResource(r);
  }
}

}  // namespace
