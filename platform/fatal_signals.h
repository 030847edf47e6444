// Fatal signals: the crash handler runs on an alternate signal stack (so a stack overflow can
// still be reported) and learns the signal, the faulting address and the registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Order and names of the integer registers in a crash report.
inline constexpr const char* kCrashRegisterNames[16] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp",
                                                       "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};

struct CrashSignal {
  int signal;
  int code;                    // si_code
  std::uint64_t pc;            // the faulting instruction
  std::uint64_t fault_address;  // si_addr; meaningful when has_address
  bool has_address;            // SIGSEGV and SIGBUS
  bool write;                  // a page fault caused by a write (else a read)
  std::uint64_t registers[16];  // in kCrashRegisterNames order
  const void* ucontext;         // for capture_interrupted_stack
};

using CrashSignalHandler = void (*)(const CrashSignal& crash);
using AbortSignalHandler = void (*)();

// Installs `handler` for SIGSEGV, SIGBUS, SIGILL and SIGFPE, and `on_abort` for SIGABRT, both on
// the alternate stack with their own signal left unblocked: a crash inside a handler enters it
// again, so the handler decides what a second crash does. Gives the calling thread an alternate
// stack for the rest of the process, and from then on every thread started through pthread_create
// one of its own, library threads included (not in builds whose sanitizer runtime is linked into
// the program and starts threads itself).
void install_fatal_signal_handlers(CrashSignalHandler handler, AbortSignalHandler on_abort);

// Marks the start of a crash report: true for the first caller of the process, false for every
// later one (a second crash). Async-signal-safe.
bool enter_crash_report();
// Whether a crash report has begun. From then on the report's helpers use no heap and no lock that
// another thread may hold: the crashed code may hold the allocator's lock (a corrupted heap found
// by free()), and other threads go on running. Symbol names stay mangled then, and texts that do
// not fit the crash log's fixed buffer are cut.
bool in_crash_report();

// Calls `handler` on the calling thread `milliseconds` from now, in a signal handler, even while
// the thread waits for a lock that is never released: the crash report's last resort, so that a
// report whose optional parts hang still ends the process. Async-signal-safe; false when the
// system has no timer to give.
bool call_on_this_thread_after(std::uint32_t milliseconds, void (*handler)());

// Ends the process by `signal` with its default action (a core dump where the system keeps one),
// so its parent sees the same status as for an unhandled crash: 128 + the signal in a shell.
[[noreturn]] void die_by_signal(int signal);

// "SIGSEGV" and so on; "signal" for others.
const char* signal_name(int signal);

// An alternate signal stack for the calling thread while the object lives. Host threads get one
// for their whole run; a thread without one reports a crash on its own stack, which fails only
// for a stack overflow.
class ThreadAltStack {
 public:
  ThreadAltStack();
  ~ThreadAltStack();
  ThreadAltStack(const ThreadAltStack&) = delete;
  ThreadAltStack& operator=(const ThreadAltStack&) = delete;

 private:
  void* m_stack = nullptr;
  std::size_t m_size = 0;
  void* m_previous_sp = nullptr;
  std::size_t m_previous_size = 0;
};

}  // namespace platform
