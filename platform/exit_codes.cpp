// Exit-code mapping (table in exit_codes.h and docs/exit-codes.md).
#include "platform/exit_codes.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

int host_exit_code(std::uint32_t console_code) {
  if (console_code <= 255) return static_cast<int>(console_code);
  switch (console_code) {
    case kCodeRestartRequest: return kExitRestartRequest;
    case kCodeSecondCrash: return kExitSecondCrash;
    case kCodeAbort: return kExitAbort;
    default: return kExitOtherCode;
  }
}

int signal_exit_code(int signal_number) { return 128 + signal_number; }

void exit_out_of_memory(const char* what) {
  // Formatted into the stack and written in one call: standard error is unbuffered, so the line
  // cannot be split by another thread's output or need a buffer from the heap that just ran out.
  char line[512];
  std::snprintf(line, sizeof line, "[port] out of memory: %s; exiting\n", what);
  std::fputs(line, stderr);
  std::fflush(stdout);
  // quick_exit, as OSPanic: its handlers hand the tapped output streams back, so the line reaches
  // the console even while the bug-report recorder reads standard error through a pipe.
  std::quick_exit(host_exit_code(kExitOutOfMemory));
}

}  // namespace platform
