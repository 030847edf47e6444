// Console address conversion once the console OS has mapped its memory.
#include "nimbus/input/address.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "port/console/os/os.h"

namespace {

std::uint32_t low(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

TEST(ConsoleAddress, ConversionsAreInverseOverMainMemory) {
  OSSetupSystem();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(physical_to_host(0u)), 0x80000000u);
  EXPECT_EQ(host_to_physical(0x80000000u), 0u);
  for (std::uint32_t physical : {0u, 1u, 0x3000u, 0x017FFFFCu, kOSMemorySize - 1}) {
    EXPECT_EQ(host_to_physical(low(physical_to_host(physical))), physical) << physical;
    EXPECT_EQ(physical_to_host(static_cast<std::int32_t>(physical)), physical_to_host(physical)) << physical;
  }
  // The uncached mirror lies 0x40000000 above main memory: never a main-memory physical address.
  EXPECT_GE(host_to_physical(kOSMirrorBase + 0x100u), 0x40000000u);
  EXPECT_EQ(host_to_physical(static_cast<std::int32_t>(0xC0000000u)), 0x40000000u);
}

}  // namespace
