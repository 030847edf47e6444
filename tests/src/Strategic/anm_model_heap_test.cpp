// The parts table of an animated model made on a heap that runs out (the root heap lives in the
// console memory, so this program has it to itself).
#include <cstdint>
#include <new>

#include <gtest/gtest.h>

#include "Strategic/AnmModelData.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "tests/src/Strategic/loaded_model.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

// Made on a heap that runs out at every point: the table is whole or empty, never written
// through a refused block.
TEST(ModelParts, AHeapThatRunsOutLeavesTheTableEmpty) {
  LoadedModel row(fx::material_row(3));
  ASSERT_NE(row.model, nullptr);
  testing::internal::CaptureStdout();
  ZCOExpHeap::buildRootHeap(1, false);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(ZCOHeap::rootHeap(), nullptr);
  int whole = 0, empty = 0;
  for (std::uint32_t room = 0; room <= 0x800; room += 0x8) {
    ZCOHeap* const current = ZCOHeap::currentHeap();
    ZCOExpHeap* heap = ZCOExpHeap::create(kZCOExpHeapRecordSpace + room, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(current);
    if (heap == nullptr) continue;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ZCOHeap::makeCurrentHeap(heap);
    auto* table = new (std::nothrow) TModelPartsTable(row.model);
    ZCOHeap::makeCurrentHeap(current);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (table != nullptr) {
      if (table->mMaterialCount == 3) {
        ++whole;
        EXPECT_EQ(table->mJointCount, 1);
        EXPECT_EQ(table->mShapeCount, 3);
        ASSERT_NE(table->mRoot, nullptr) << room;
        EXPECT_EQ(table->mMaterials[2].mShape, &table->mShapes[2]) << room;
      } else {
        ++empty;
        EXPECT_EQ(table->mMaterialCount, 0) << room;
        EXPECT_EQ(table->mJointCount, 0) << room;
        EXPECT_EQ(table->mShapeCount, 0) << room;
        EXPECT_EQ(table->mRoot, nullptr) << room;
      }
      delete table;
    }
    heap->destroy();
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(empty, 0);
}

}  // namespace
