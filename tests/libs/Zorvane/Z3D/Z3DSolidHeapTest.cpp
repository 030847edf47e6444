// Model and animation files loaded while a stage's solid heap is current, through the game's operator new: such
// a heap frees no single block and refuses each free aloud.
#include <gtest/gtest.h>

#include <string>

#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelLoader.h"
#include "Zcore/ZCOErrorText.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using z3dtest::Bytes;

class Z3DSolidHeapTest : public z3dtest::Z3DTest {};

Bytes CubeModel() { return fx::model_file(fx::textured_lit_cube()); }
Bytes JointAnimation() { return fx::anim_joints({fx::JointTracks{}}, 10); }
Bytes CutAfter40(Bytes f) {
  f.resize(40);
  return f;
}

// Whether the file loaded; the loader's refusal in `error`. What loaded is left to the heap.
bool LoadModel(void* image, std::uint32_t size, ZCOErrorText* error) {
  return Z3DModelLoaderDataBase::load(image, size, 0, "cube.bmd", error) != nullptr;
}
bool LoadAnimation(void* image, std::uint32_t size, ZCOErrorText* error) {
  return Z3DAnimLoader::load(image, size, "joints.bck", error) != nullptr;
}

// A file refused early or late leaves what was made of it on the heap, to go with the heap.
TEST_F(Z3DSolidHeapTest, AFileRefusedOnASolidHeapFreesNothingIntoIt) {
  struct Case {
    const char* name;
    Bytes file;
    bool (*load)(void*, std::uint32_t, ZCOErrorText*);
    const char* expected;
  } cases[] = {
      {"a model cut after 40 bytes", CutAfter40(CubeModel()), LoadModel,
       "cube.bmd: INF1 block at 0x20: the block needs 0x18 bytes, it has 0x8"},
      // Refused at the textures, after joints, materials and shapes were made.
      {"a model's texture past the file",
       [] {
         Bytes f = CubeModel();
         const std::size_t b = fx::find_block(f, "TEX1");
         fx::put_be32(f, b + fx::get_be32(f, b + 0x0C) + 0x1C, 0x10000);
         return f;
       }(),
       LoadModel, "TEX1 block at 0x"},
      {"an animation cut after 40 bytes", CutAfter40(JointAnimation()), LoadAnimation,
       "joints.bck: ANK1 block at 0x20: the block needs 0x24 bytes, it has 0x8"},
  };
  // The engine heaps as the game has them: a solid heap in the root heap; the rest of the program
  // keeps allocating from the process heap.
  ZCOHeap* const current = ZCOHeap::currentHeap();
  ZCOSolidHeap* const heap = makeSolidTestHeap();
  ASSERT_NE(heap, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z3dtest::AlignedBytes image = z3dtest::alignedCopy(c.file);
    ZCOErrorText error;
    const std::int32_t before = heap->getFreeSize();
    ::testing::internal::CaptureStdout();
    ZCOHeap::makeCurrentHeap(heap);
    const bool loaded = c.load(image.get(), static_cast<std::uint32_t>(c.file.size()), &error);
    ZCOHeap::makeCurrentHeap(current);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::string(error.text()).find(c.expected), std::string::npos) << error.text();
    EXPECT_EQ(printed, "");
    EXPECT_LT(heap->getFreeSize(), before) << "the load ran on the solid heap";
    EXPECT_TRUE(heap->check());
  }
  destroySolidTestHeap(heap);
}

}  // namespace
