// Script handles of objects in an engine heap: a stage ends by releasing its heap whole, so no
// destructor of the objects in it runs, yet their handles must read as no object from then on (a
// handle kept in a system flag outlives the stage).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcScript.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGNameRef.h"

namespace {

TEST(ScriptHeapHandles, HandlesOfObjectsInAHeapReleasedWholeReadAsNone) {
  ::testing::internal::CaptureStdout();
  ZCOExpHeap::buildRootHeap(1, false);
  ::testing::internal::GetCapturedStdout();
  ZCOHeap* const current = ZCOHeap::currentHeap();
  ZCOHeap* const system = ZCOHeap::systemHeap();
  ZCOExpHeap* stage = ZCOExpHeap::create(0x10000, ZCOHeap::rootHeap(), false);
  ASSERT_NE(stage, nullptr);
  for (int visit = 0; visit < 3; ++visit) {
    auto* object = new (stage->alloc(sizeof(TNameRef), alignof(TNameRef))) TNameRef("staged");
    const int32_t handle = static_cast<int32_t>(SpcHandleOf(object));
    ASSERT_NE(handle, 0) << visit;
    EXPECT_EQ(SpcPortIntToPtr(handle), object);
    stage->releaseAll();
    EXPECT_EQ(SpcPortIntToPtr(handle), nullptr) << visit;
    EXPECT_TRUE(SpcPortHandleIssued(handle)) << visit;
  }
  // A heap taken down whole, without a release first, forgets its objects too.
  auto* object = new (stage->alloc(sizeof(TNameRef), alignof(TNameRef))) TNameRef("last");
  const int32_t handle = static_cast<int32_t>(SpcHandleOf(object));
  ASSERT_NE(handle, 0);
  stage->destroy();
  EXPECT_EQ(SpcPortIntToPtr(handle), nullptr);
  ZCOHeap::makeCurrentHeap(current);
  ZCOHeap::makeSystemHeap(system);
}

}  // namespace
