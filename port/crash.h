// Crash handling: every fatal event of the process becomes a report in the crash log and a
// defined exit code (docs/exit-codes.md); the write watch and the stack dumper for debugging.
#pragma once

#include <cstdint>

#include "platform/crash_log.h"
#include "platform/stack_print.h"

namespace port::crash {

// Installs the handlers of crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE), of abort and of
// std::terminate, opens the crash log, and starts the write watch (KVR_PORT_WATCH) and the stack
// dumper (KVR_PORT_STACKS) when asked. The programs run it first among their initialisers.
// `frame_counter` gives the game frame that KVR_PORT_WATCH_FRAME waits for (null: frame 0).
void install_handlers(std::uint32_t (*frame_counter)() = nullptr);

// Reports a fatal error with the calling thread's backtrace, saves a bug report and ends the
// process with the abort status (134).
[[noreturn]] void fatal(const char* message);

// The bug-report recorder's crash save, given the crash log's newest text; null for none.
using BugReportSaver = void (*)(const char* crash_text);
void set_bug_report_saver(BugReportSaver saver);
// Calls the saver, once per process.
void save_bug_report();

// Run once the report of a crash (with the signal and the faulting address) or of an abort has been
// written, once per process: the replay recorder saves there. A crash inside a hook or the bug
// report's saver is a second crash.
using CrashHook = void (*)(int signal, std::uint64_t pc);
using AbortHook = void (*)();
void set_crash_hooks(CrashHook on_crash, AbortHook on_abort);

// The hooks and the bug report's saver run inside the crash's signal handler and need the heap,
// which the crashed code may have left locked: when they have not finished this long (10 s unless
// set) after the report, the process ends as the report would have ended it, without them.
void set_optional_save_deadline(std::uint32_t milliseconds);
// The real console behind standard error when standard error is captured (the bug-report
// recorder's pipe): the deadline's last line goes there, since the pipe's reader may never copy it.
// -1 (the default): standard error is the console.
void set_console_descriptor(int fd);

// A display-list buffer is being set up over [start, start + size): with KVR_PORT_WATCH_GD the
// write watch waits for the buffer that holds its address.
void watch_covers(std::uint64_t start, std::uint32_t size);

// The stack dumper's work (KVR_PORT_STACKS): prints the stack of every other thread of the
// process and ends it with status 3.
[[noreturn]] void dump_stacks_and_exit();

}  // namespace port::crash
