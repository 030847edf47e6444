// Exit-code mapping (table in exit_codes.h and docs/exit-codes.md).
#include "port/platform/exit_codes.h"

namespace port::platform {

// Passes console exit codes up to 255 through unchanged and maps the larger ones to fixed host
// codes, with one shared code for unlisted values.
int host_exit_code(std::uint32_t console_code) {
  if (console_code <= 255) return static_cast<int>(console_code);
  switch (console_code) {
    case kCodeRestartRequest: return kExitRestartRequest;
    case kCodeSecondCrash: return kExitSecondCrash;
    case kCodeAbort: return kExitAbort;
    default: return kExitOtherCode;
  }
}

// Follows the shell convention: SIGSEGV, 11, gives 139.
int signal_exit_code(int signal_number) { return 128 + signal_number; }

}  // namespace port::platform
