// Process exit codes and their mapping to Linux's 8-bit exit statuses.
#pragma once

#include <cstdint>

namespace platform {

// The system's own exit codes are 32-bit; a Linux exit status keeps only the low 8 bits, which
// would turn 0x52535452 into 0x52 by accident and 256 failures into 0 ("success"). Every code
// therefore passes through host_exit_code() before it reaches exit():
//
//   system code                          Linux status
//   0 .. 255 (game main, self-tests,     unchanged
//     0 closed window / OSResetSystem,
//     2 memory map, 3 panic, 4 null back end,
//     6 out of memory)
//   0x52535452 restart request ("RSTR")  82  ('R')
//   0xC0000005 second crash              139 (128 + SIGSEGV)
//   0xC0000409 abort, invalid parameter, 134 (128 + SIGABRT)
//     pure virtual call
//   any other code above 255             255
//   death by signal N (unhandled crash)  128 + N (signal_exit_code)
//
// A parent that hands off to a child ends with the child's status unchanged; a child's status 82
// is the restart request. The small codes are shared with the game main's result, so a game main
// that returns 82 reads as a restart request, as it would with the 32-bit code.

inline constexpr int kExitOk = 0;
inline constexpr int kExitMemoryMap = 2;
inline constexpr int kExitPanic = 3;
inline constexpr int kExitNullBackend = 4;
inline constexpr int kExitOutOfMemory = 6;
inline constexpr int kExitRestartRequest = 82;
inline constexpr int kExitSecondCrash = 139;
inline constexpr int kExitAbort = 134;
inline constexpr int kExitOtherCode = 255;

// The system's 32-bit codes that have a mapping of their own.
inline constexpr std::uint32_t kCodeRestartRequest = 0x52535452u;
inline constexpr std::uint32_t kCodeSecondCrash = 0xC0000005u;
inline constexpr std::uint32_t kCodeAbort = 0xC0000409u;

// The Linux exit status for one of the system's exit codes (table above).
int host_exit_code(std::uint32_t console_code);
// The status of a process ended by a signal, as shells report it: 128 + signal.
int signal_exit_code(int signal_number);

// Host memory or address space ran out: prints "[port] out of memory: <what>; exiting" as one line
// and ends the process (quick_exit) with kExitOutOfMemory, so that the failure reads as what it is rather than
// as a crash in whatever touched the missing memory next. Allocates nothing.
[[noreturn]] void exit_out_of_memory(const char* what);

}  // namespace platform
