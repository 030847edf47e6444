// The mapping of the system's exit codes to Linux exit statuses.
#include "platform/exit_codes.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Linux keeps only the low 8 bits of an exit status, so 256 handed through unchanged would reach
// the parent as 0, a success. The table therefore expects 255 for 256 and 512, while codes that
// already fit, such as 82, stay as they are.
TEST(ExitCodes, MapsEveryKindOfCode) {
  struct Case {
    std::uint32_t code;
    int status;
  };
  const Case cases[] = {
      {0, 0},           {2, 2},         {3, 3},           {4, 4},
      {82, 82},         {255, 255},     {256, 255},       {512, 255},
      {0x52535452u, 82}, {0xC0000005u, 139}, {0xC0000409u, 134}, {0xC000001Du, 255},
      {0xFFFFFFFFu, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_exit_code(c.code), c.status) << "code 0x" << std::hex << c.code;
  }
}

TEST(ExitCodes, NamedConstantsMatchTheirCodesAndAreDistinct) {
  EXPECT_EQ(kExitRestartRequest, host_exit_code(kCodeRestartRequest));
  EXPECT_EQ(kExitSecondCrash, host_exit_code(kCodeSecondCrash));
  EXPECT_EQ(kExitAbort, host_exit_code(kCodeAbort));
  EXPECT_EQ(kExitSecondCrash, signal_exit_code(SIGSEGV));
  EXPECT_EQ(kExitAbort, signal_exit_code(SIGABRT));
  const int named[] = {kExitOk,          kExitMemoryMap,   kExitPanic, kExitNullBackend, kExitOutOfMemory,
                       kExitRestartRequest, kExitSecondCrash, kExitAbort, kExitOtherCode};
  // Compares each pair once, as j starts at i + 1. Two constants with one value would leave a
  // parent process unable to tell those endings apart.
  for (std::size_t i = 0; i < std::size(named); ++i) {
    EXPECT_GE(named[i], 0);
    EXPECT_LE(named[i], 255);
    for (std::size_t j = i + 1; j < std::size(named); ++j) {
      EXPECT_NE(named[i], named[j]) << "constants " << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace platform
