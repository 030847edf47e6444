// The parts table of an animated model made on a heap that runs out, and shared instances and
// single animated models made on one that frees nothing (the root heap lives in the console
// memory, so this program has it to itself).
#include <cstdint>
#include <string>
#include <new>
#include <utility>

#include <gtest/gtest.h>

#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/src/Strategic/loaded_model.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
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

// An owner made on a heap that runs out at every point, then borrowers made with room: a borrower
// that says it is set up has a list for every material it can record into, whatever the owner
// got, and the owner going first or last frees nothing twice.
TEST(SharedModels, ABorrowerOfAnOwnerThatRanOutHasListsOrSaysSo) {
  LoadedModel row(fx::material_row(3));
  ASSERT_NE(row.model, nullptr);
  if (ZCOHeap::rootHeap() == nullptr) {
    testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    testing::internal::GetCapturedStdout();
  }
  ASSERT_NE(ZCOHeap::rootHeap(), nullptr);
  int failedOwners = 0;
  for (std::uint32_t room = 0; room <= 0x1800; room += 0x10) {
    for (const bool ownerFirst : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "room " << room << (ownerFirst ? ", owner first" : ", owner last"));
      ZCOHeap* const current = ZCOHeap::currentHeap();
      ZCOExpHeap* small = ZCOExpHeap::create(kZCOExpHeapRecordSpace + room, ZCOHeap::rootHeap(), false);
      ZCOExpHeap* roomy = ZCOExpHeap::create(0x40000, ZCOHeap::rootHeap(), false);
      ZCOHeap::makeCurrentHeap(current);
      ASSERT_NE(roomy, nullptr);
      if (small == nullptr) {  // too small to be a heap
        roomy->destroy();
        continue;
      }
      testing::internal::CaptureStderr();
      testing::internal::CaptureStdout();
      ZCOHeap::makeCurrentHeap(roomy);
      auto* shared = new TSharedModelData(row.model);
      ZCOHeap::makeCurrentHeap(small);
      auto* owner = new (std::nothrow) TSharedDataModel(shared, 2, 1);
      ZCOHeap::makeCurrentHeap(roomy);
      auto* borrower = new TSharedDataModel(shared, 2, 1);
      auto* other = new TSharedDataModel(shared, 3, 1);
      ZCOHeap::makeCurrentHeap(current);
      if (owner != nullptr && !owner->mOk) ++failedOwners;
      // (Checked once the capture ends: the test's own failures print on standard output.)
      std::string missing;
      for (TSharedDataModel* b : {borrower, other}) {
        if (!b->mOk) continue;
        for (std::uint32_t m = 0; m < 3; ++m) {
          const Z3DDisplayListBuffer* list = b->mMaterialPackets[m].mDisplayListBuffer;
          if (list == nullptr || list->mFront == nullptr) {
            missing += std::string(b == borrower ? " borrower" : " other") + " material " + std::to_string(m);
          }
        }
      }
      TSharedDataModel* order[3] = {owner, borrower, other};
      if (!ownerFirst) std::swap(order[0], order[2]);
      for (TSharedDataModel* going : order) {
        if (going == nullptr) continue;
        ZCOHeap::makeCurrentHeap(going == owner ? small : roomy);
        going->releaseShared();
        delete going;
        ZCOHeap::makeCurrentHeap(current);
      }
      delete shared;
      const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      EXPECT_EQ(missing, "") << "set up without a list for";
      EXPECT_EQ(out.find("cannot free"), std::string::npos) << out;
      EXPECT_TRUE(small->check());
      EXPECT_TRUE(roomy->check());
      small->destroy();
      roomy->destroy();
    }
  }
  EXPECT_GT(failedOwners, 0);
}

// Instances that take the owner's lists, or keep one buffer, get theirs made once: on a heap that
// frees nothing, as a stage's is, the set-up leaves no lists behind that were made to be replaced.
TEST(SharedModels, BorrowedAndSingleBufferedListsAreMadeOnceOnAHeapThatCannotFree) {
  // Its own heap each run: what is made there is never destroyed, only forgotten with the heap.
  ZCOSolidHeap* const solid = makeSolidTestHeap();
  ASSERT_NE(solid, nullptr);
  static LoadedModel* const row = new LoadedModel(fx::material_row(2));
  ASSERT_NE(row->model, nullptr);
  ZCOHeap* const previous = ZCOHeap::makeCurrentHeap(solid);
  testing::internal::CaptureStdout();
  auto* shared = new TSharedModelData(row->model);
  std::int32_t before = solid->getFreeSize();
  auto* owner = new TSharedDataModel(shared, 2, 1);
  const std::int32_t ownerTook = before - solid->getFreeSize();
  before = solid->getFreeSize();
  auto* borrower = new TSharedDataModel(shared, 2, 1);
  const std::int32_t borrowerTook = before - solid->getFreeSize();
  auto* single = new TSharedDataModel(shared, 1, 1);
  ZCOHeap::makeCurrentHeap(previous);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("cannot free memory block"), std::string::npos) << log;
  // The borrower takes no room for the two double-buffered lists the owner holds.
  std::uint32_t lists = 0;
  for (std::uint32_t m = 0; m < 2; ++m) lists += 2 * ((row->model->mMaterials[m]->displayListSize() + 31) & ~31u);
  EXPECT_LE(static_cast<std::uint32_t>(borrowerTook) + lists, static_cast<std::uint32_t>(ownerTook));
  ASSERT_TRUE(owner->mOk && borrower->mOk && single->mOk);
  EXPECT_EQ(shared->mOwner, owner);
  for (std::uint32_t m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    const Z3DDisplayListBuffer* own = owner->mMaterialPackets[m].mDisplayListBuffer;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->mFront, own->mBack) << "the owner records into two buffers";
    EXPECT_EQ(borrower->mMaterialPackets[m].mDisplayListBuffer, own);
    const Z3DDisplayListBuffer* one = single->mMaterialPackets[m].mDisplayListBuffer;
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, own);
    EXPECT_NE(one->mFront, nullptr);
    EXPECT_EQ(one->mFront, one->mBack);
    const std::uint32_t size = row->model->mMaterials[m]->displayListSize();
    EXPECT_EQ(one->mCapacity, (size + 31) & ~31u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one->mFront) % 32, 0u);
  }
  TSharedModelData::forgetAll();
  destroySolidTestHeap(solid);
}

// A keeper made on a heap that runs out at every point has room for all its models or none, and
// a keeper with none refuses to make one instead of writing through a refused block.
TEST(ModelKeeper, AHeapThatRunsOutLeavesTheKeeperWithAllItsRoomOrNone) {
  if (ZCOHeap::rootHeap() == nullptr) {
    testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    testing::internal::GetCapturedStdout();
  }
  ASSERT_NE(ZCOHeap::rootHeap(), nullptr);
  int whole = 0, none = 0;
  for (std::uint32_t room = 0; room <= 0x400; room += 0x10) {
    ZCOHeap* const current = ZCOHeap::currentHeap();
    ZCOExpHeap* heap = ZCOExpHeap::create(kZCOExpHeapRecordSpace + room, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(current);
    if (heap == nullptr) continue;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ZCOHeap::makeCurrentHeap(heap);
    auto* keeper = new (std::nothrow) TAnmModelKeeper(nullptr, 40);
    TAnmModel* made = keeper != nullptr ? keeper->createByIndex(0, 0) : nullptr;
    ZCOHeap::makeCurrentHeap(current);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(made, nullptr) << "no list, no model";
    if (keeper != nullptr) {
      if (keeper->mCapacity == 40) {
        ++whole;
        ASSERT_NE(keeper->mModels, nullptr) << room;
        ASSERT_NE(keeper->mListIndex, nullptr) << room;
        EXPECT_EQ(keeper->mModels[39], nullptr);
      } else {
        ++none;
        EXPECT_EQ(keeper->mCapacity, 0) << room;
        EXPECT_EQ(keeper->mModels, nullptr) << room;
        EXPECT_EQ(keeper->mListIndex, nullptr) << room;
      }
      EXPECT_EQ(keeper->mCount, 0);
      delete keeper;
    }
    heap->destroy();
  }
  EXPECT_GT(whole, 0);
  EXPECT_GT(none, 0);
}

// A keeper's model whose instance ran out of room while it was set up is not made: it would be
// calculated into joint and view matrices that were never allocated. Either it is whole or null.
TEST(ModelKeeper, AModelWhoseSetUpRanOutIsNotMade) {
  LoadedModel row(fx::material_row(3));
  ASSERT_NE(row.model, nullptr);
  if (ZCOHeap::rootHeap() == nullptr) {
    testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    testing::internal::GetCapturedStdout();
  }
  ASSERT_NE(ZCOHeap::rootHeap(), nullptr);
  int made = 0, refused = 0;
  for (std::uint32_t room = 0; room <= 0x8000; room += 0x40) {
    SCOPED_TRACE(::testing::Message() << "room " << room);
    ZCOHeap* const current = ZCOHeap::currentHeap();
    ZCOExpHeap* small = ZCOExpHeap::create(kZCOExpHeapRecordSpace + room, ZCOHeap::rootHeap(), false);
    ZCOExpHeap* roomy = ZCOExpHeap::create(0x40000, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(current);
    ASSERT_NE(roomy, nullptr);
    if (small == nullptr) {
      roomy->destroy();
      continue;
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ZCOHeap::makeCurrentHeap(roomy);
    auto* shared = new TSharedModelData(row.model);
    auto* keeper = new TAnmModelKeeper(nullptr, 1);
    ZCOHeap::makeCurrentHeap(small);
    TAnmModel* model = keeper->createFromSharedData(shared, 0);
    ZCOHeap::makeCurrentHeap(current);
    const bool whole = model != nullptr && static_cast<TSharedDataModel*>(model->mModel)->mOk;
    const bool madeOne = model != nullptr;
    delete keeper;
    delete shared;
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(madeOne, whole) << "made only whole";
    (madeOne ? made : refused) += 1;
    small->destroy();
    roomy->destroy();
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(refused, 0);
}

// The single forms of the model makers, called at a stage's load: nothing is given back to its
// heap, and the model comes out whole.
TEST(ModelCreation, SingleModelsGiveNothingBackToAHeapThatCannotFree) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "obj");
  b.addFile(dir, "thing.bmd", fx::model_file(fx::textured_lit_cube()));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  static TAnmModelData* const data = new TAnmModelData();
  struct Case {
    const char* name;
    TAnmModel* (*make)();
  };
  const Case cases[] = {
      {"createAnmModel", [] { return createAnmModel("/scene/obj/thing.bmd", data, 0, 0x10000000); }},
      {"createAnmModelWithAnims", [] { return createAnmModelWithAnims("/scene/obj", "/scene/obj/thing.bmd", 0, 0x10000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Its own heap each case: what is made there is never destroyed, only forgotten with the heap.
    ZCOSolidHeap* const stage = makeSolidTestHeap();
    ASSERT_NE(stage, nullptr);
    TAnmModel* model = nullptr;
    const std::string said = saidOnHeap(stage, [&] { model = c.make(); });
    EXPECT_EQ(said.find("cannot free"), std::string::npos) << said;
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->mModel, nullptr);
    EXPECT_EQ(model->mModel->mModel->mMaterialCount, 1u);
  }
}

}  // namespace
