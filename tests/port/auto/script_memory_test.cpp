// A long pad script parsed on the game thread while a small engine heap is current: its entries
// and items live in the process heap and the engine heap is left as it was. In a process of its
// own: the root heap, once made, stays for the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Zcore/ZCOExpHeap.h"
#include "port/console/os/os.h"
#include "port/pad_script.h"

namespace {

bool in_console_memory(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return at >= kOSMemoryBase && at < std::uintptr_t{kOSMemoryBase} + kOSMemorySize;
}

TEST(PadScriptMemory, EighteenThousandItemsLeaveTheEngineHeapAlone) {
  // Made before any engine heap: in the process heap.
  std::string script = "0-99999:";
  for (int i = 0; i < 17999; ++i) script += "A+";
  script += "B,5:X";
  ASSERT_LE(script.size(), port::pad_script::kMaxScriptBytes);
  ZCOExpHeap* root = ZCOExpHeap::buildRootHeap(1, false);
  ASSERT_NE(root, nullptr);
  ZCOExpHeap* small = ZCOExpHeap::create(0x10000, root, false);
  ASSERT_NE(small, nullptr);
  ZCOHeap::makeCurrentHeap(root);  // creating a heap makes it current

  ZCOHeap* previous = ZCOHeap::makeCurrentHeap(small);
  const std::int32_t free_before = small->totalFreeSize();
  {
    const auto entries = port::pad_script::parse_variable("KVR_PORT_PADSCRIPT", script);
    EXPECT_EQ(small->totalFreeSize(), free_before);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[0].items.size(), 18000u);
    EXPECT_FALSE(in_console_memory(entries.data()));
    EXPECT_FALSE(in_console_memory(entries[0].items.data()));
    EXPECT_EQ(entries[0].items.back().buttons, 0x0200);
  }
  EXPECT_EQ(small->totalFreeSize(), free_before);
  ZCOHeap::makeCurrentHeap(previous);
  EXPECT_TRUE(small->isEmpty());
  small->destroy();
}

}  // namespace
