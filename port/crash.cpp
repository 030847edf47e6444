// Crash reports, the abort and terminate handlers, the write watch and the stack dumper.
#include "port/crash.h"

#include <link.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "platform/clock.h"
#include "platform/exit_codes.h"
#include "platform/fatal_signals.h"
#include "platform/stack_capture.h"
#include "platform/symbols.h"
#include "platform/thread.h"
#include "platform/watchpoint.h"

namespace port::crash {
namespace {

// Process-wide, never destroyed: handlers may run during exit.
std::atomic<bool> g_report_saved{false};
std::atomic<BugReportSaver> g_saver{nullptr};
std::atomic<CrashHook> g_crash_hook{nullptr};
std::atomic<AbortHook> g_abort_hook{nullptr};
std::atomic<std::uint32_t> g_save_deadline_ms{10'000};
std::atomic<int> g_console_fd{-1};
// How the process ends once the report is written: by the crash's signal, or with an exit status.
std::atomic<int> g_end_signal{0};
std::atomic<int> g_end_status{0};
// The crash log's newest text for the bug report, copied without the heap.
char g_capture[kCaptureChars + 1];

// The program's own image, for the crash line's offset and the stack scan.
struct Image {
  std::uint64_t base = 0;
  std::uint64_t end = 0;
};
Image g_image;

int note_image(dl_phdr_info* info, std::size_t, void* data) {
  auto* image = static_cast<Image*>(data);
  std::uint64_t end = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && header.p_vaddr + header.p_memsz > end) end = header.p_vaddr + header.p_memsz;
  }
  image->base = info->dlpi_addr;
  image->end = info->dlpi_addr + end;
  return 1;  // the first entry is the program itself
}

unsigned long long thread_number() { return static_cast<unsigned long long>(platform::current_thread_id()); }

// A second fatal event while a report is written ends the process at once.
std::atomic<std::uint64_t> g_reporter{0};

void enter_report() {
  const std::uint64_t self = platform::current_thread_id();
  if (platform::enter_crash_report()) {
    g_reporter.store(self, std::memory_order_release);
    return;
  }
  // Another thread's crash is being reported: ending now would cut its report and saves short, and
  // that thread ends the process. Wait past its deadline in case it never gets there. A crash of the
  // reporting thread itself cannot wait for itself.
  if (g_reporter.load(std::memory_order_acquire) != self) {
    platform::sleep_ns((static_cast<std::uint64_t>(g_save_deadline_ms.load(std::memory_order_acquire)) + 2000) *
                       1'000'000u);
  }
  std::_Exit(platform::host_exit_code(platform::kCodeSecondCrash));
}

// Pending standard output goes first, unless another thread holds the stream: a report waits for
// no lock.
void flush_stdout_if_free() {
  if (ftrylockfile(stdout) != 0) return;
  fflush_unlocked(stdout);
  funlockfile(stdout);
}

[[noreturn]] void end_process() {
  if (const int signal = g_end_signal.load(std::memory_order_acquire); signal != 0) platform::die_by_signal(signal);
  std::_Exit(g_end_status.load(std::memory_order_acquire));
}

void on_save_deadline() {
  static constexpr char kText[] = "[port] crash: the replay and bug-report saves did not finish; ending without them\n";
  // Standard error back on the console first: the pipe's reader may be stuck or already gone.
  if (const int console = g_console_fd.load(std::memory_order_acquire); console >= 0) {
    ::dup2(console, STDERR_FILENO);
    console_replaced();
  }
  log_write(kText, sizeof kText - 1);
  end_process();
}

// The report itself is written by then. What follows (the replay recorder's save, the bug report)
// needs the heap, whose lock the crashed code may hold: it runs under a deadline that ends the
// process the way the report would have.
void start_optional_saves(int end_signal, int end_status) {
  g_end_signal.store(end_signal, std::memory_order_release);
  g_end_status.store(end_status, std::memory_order_release);
  platform::call_on_this_thread_after(g_save_deadline_ms.load(std::memory_order_acquire), on_save_deadline);
}

void print_registers(const std::uint64_t* registers) {
  for (int i = 0; i < 16; ++i) {
    log_printf("  %-3s %016llx%s", platform::kCrashRegisterNames[i], static_cast<unsigned long long>(registers[i]),
               i % 4 == 3 ? "\n" : "");
  }
}

// Words above the stack pointer that point into the program: return addresses the unwinder may
// have missed. Read with process_vm_readv, which fails softly at the end of the stack.
void print_stack_scan(std::uint64_t sp) {
  log_printf("  stack scan:\n");
  std::uint64_t words[256] = {};
  iovec local{words, sizeof words};
  iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(sp)), sizeof words};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  const int count = got > 0 ? static_cast<int>(got / 8) : 0;
  int shown = 0;
  for (int i = 0; i < count && shown < 12; ++i) {
    if (words[i] >= g_image.base && words[i] < g_image.end) {
      print_frame(words[i], static_cast<unsigned>(i));
      ++shown;
    }
  }
}

// Runs in the signal handler, on the alternate stack: nothing here allocates or waits for a lock
// another thread may hold, up to the optional saves. The game's own crash screen is not shown: it
// reads pads and waits for a button sequence, which a signal handler cannot do; this report in the
// crash log takes its place, and the engine's reporter stays idle, waiting for an exception.
void on_crash(const platform::CrashSignal& crash) {
  enter_report();
  flush_stdout_if_free();
  log_printf("\n[port] CRASH: signal %d (%s) at %p (thread %llu)", crash.signal, platform::signal_name(crash.signal),
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(crash.pc)), thread_number());
  if (crash.has_address) {
    log_printf(", %s address %p", crash.write ? "writing" : "reading",
               reinterpret_cast<void*>(static_cast<std::uintptr_t>(crash.fault_address)));
  }
  log_printf("\n");
  log_printf("  image base %p, rip = base+0x%llx\n", reinterpret_cast<void*>(static_cast<std::uintptr_t>(g_image.base)),
             static_cast<unsigned long long>(crash.pc - g_image.base));
  print_registers(crash.registers);
  std::uint64_t frames[40];
  const int count = platform::capture_interrupted_stack(crash.ucontext, frames, 40);
  print_addresses(frames, count, true);
  print_stack_scan(crash.registers[7]);
  start_optional_saves(crash.signal, 0);
  if (CrashHook hook = g_crash_hook.load(std::memory_order_acquire)) hook(crash.signal, crash.pc);
  save_bug_report();
}

[[noreturn]] void report_fatal(const char* message, bool run_abort_hook) {
  enter_report();
  flush_stdout_if_free();
  log_printf("\n[port] CRASH: %s (thread %llu)\n", message, thread_number());
  print_backtrace();
  const int status = platform::host_exit_code(platform::kCodeAbort);
  start_optional_saves(0, status);
  if (AbortHook hook = g_abort_hook.load(std::memory_order_acquire); hook != nullptr && run_abort_hook) hook();
  save_bug_report();
  std::_Exit(status);
}

void abort_signal() { report_fatal("abort() / SIGABRT", true); }

// Whether an exception says that memory ran out: a failed allocation, or a thread that could not
// get its stack (std::thread reports EAGAIN from the system).
bool out_of_memory(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
  const auto* system = dynamic_cast<const std::system_error*>(&e);
  return system != nullptr && (system->code() == std::errc::resource_unavailable_try_again ||
                               system->code() == std::errc::not_enough_memory);
}

[[noreturn]] void on_terminate() {
  char message[512];
  std::snprintf(message, sizeof message, "std::terminate: no active exception (a pure virtual call or a throw "
                                         "during unwinding)");
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      if (out_of_memory(e)) platform::exit_out_of_memory(e.what());
      std::snprintf(message, sizeof message, "std::terminate: uncaught exception %s: %s", typeid(e).name(), e.what());
    } catch (...) {
      std::snprintf(message, sizeof message, "std::terminate: uncaught exception of an unknown type");
    }
  }
  fatal(message);
}

// ---- Write watch (KVR_PORT_WATCH) ------------------------------------------------------------

struct Watch {
  std::uint32_t (*frame_counter)() = nullptr;
  std::uint64_t address = 0;
  bool wait_for_display_list = false;
  std::atomic<bool> display_list_seen{false};
  std::atomic<int> hits{0};
};
constinit Watch g_watch;

void on_watch_hit(std::uint64_t address, const void* ucontext) {
  if (g_watch.hits.fetch_add(1) + 1 >= 25) return;
  std::uint32_t now = 0;
  std::memcpy(&now, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), sizeof now);
  std::uint64_t frames[16];
  const int count = platform::capture_interrupted_stack(ucontext, frames, 16);
  log_printf("\n[port] WATCH: write to %p (now %08x) by thread %llu at %p\n",
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), now, thread_number(),
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(count > 0 ? frames[0] : 0)));
  print_addresses(frames, count, true);
}

std::uint32_t watch_frame() { return g_watch.frame_counter != nullptr ? g_watch.frame_counter() : 0; }

void watch_thread() {
  std::uint32_t frame = 0;
  if (const char* text = std::getenv("KVR_PORT_WATCH_FRAME")) frame = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  while (watch_frame() < frame || (g_watch.wait_for_display_list && !g_watch.display_list_seen.load())) {
    platform::sleep_ns(1'000'000);
  }
  log_printf("[port] WATCH armed on %p at frame %u\n", reinterpret_cast<void*>(static_cast<std::uintptr_t>(g_watch.address)),
             watch_frame());
  std::string reason;
  if (!platform::write_watch_works(reason)) log_printf("[port] WATCH: %s; no write will be reported\n", reason.c_str());
  const std::uint64_t self = platform::current_thread_id();
  std::uint64_t armed[256];
  int armed_count = 0;
  bool refusal_told = false;
  for (;;) {
    for (std::uint64_t id : platform::process_thread_ids()) {
      if (armed_count >= 256) break;
      if (id == self || std::find(armed, armed + armed_count, id) != armed + armed_count) continue;
      std::string error;
      if (platform::watch_writes(id, g_watch.address, error)) {
        armed[armed_count++] = id;
      } else if (!refusal_told) {
        refusal_told = true;
        log_printf("[port] WATCH: %s\n", error.c_str());
      }
    }
    platform::sleep_ns(50'000'000);
  }
}

void start_watch() {
  const char* text = std::getenv("KVR_PORT_WATCH");
  if (text == nullptr) return;
  const std::uint64_t value = std::strtoull(text, nullptr, 16);  // takes an "0x" prefix as well
  g_watch.address = value & ~std::uint64_t{3};
  g_watch.wait_for_display_list = std::getenv("KVR_PORT_WATCH_GD") != nullptr;
  if (value <= 3) return;
  platform::set_write_watch_handler(on_watch_hit);
  // Runs until the process ends; its object is never destroyed.
  auto* thread = new platform::HostThread;
  std::string error;
  if (!thread->start("kvr-watch", platform::ThreadPriority::Normal, watch_thread, error)) {
    log_printf("[port] KVR_PORT_WATCH: cannot start the watch thread: %s\n", error.c_str());
  }
}

// ---- Stack dumper (KVR_PORT_STACKS) ----------------------------------------------------------

void start_stack_dumper() {
  const char* text = std::getenv("KVR_PORT_STACKS");
  if (text == nullptr) return;
  const long seconds = std::strtol(text, nullptr, 10);
  if (seconds == 0) return;
  auto* thread = new platform::HostThread;  // ends the process; never destroyed
  std::string error;
  const bool started = thread->start("kvr-stacks", platform::ThreadPriority::Normal,
                                     [seconds] {
                                       platform::sleep_ns(static_cast<std::uint64_t>(seconds > 0 ? seconds : 0) *
                                                          1'000'000'000u);
                                       dump_stacks_and_exit();
                                     },
                                     error);
  if (!started) log_printf("[port] KVR_PORT_STACKS: cannot start the dumper: %s\n", error.c_str());
}

}  // namespace

void install_handlers(std::uint32_t (*frame_counter)()) {
  g_watch.frame_counter = frame_counter;
  prepare_log_file();
  platform::prepare_symbols();
  platform::prepare_stack_capture();
  dl_iterate_phdr(note_image, &g_image);
  platform::install_fatal_signal_handlers(on_crash, abort_signal);
  std::set_terminate(on_terminate);
  start_watch();
  start_stack_dumper();
}

void fatal(const char* message) { report_fatal(message, false); }

void set_bug_report_saver(BugReportSaver saver) { g_saver.store(saver, std::memory_order_release); }

void save_bug_report() {
  BugReportSaver saver = g_saver.load(std::memory_order_acquire);
  if (saver == nullptr || g_report_saved.exchange(true)) return;
  capture_copy(g_capture, sizeof g_capture);
  saver(g_capture);
}

void set_optional_save_deadline(std::uint32_t milliseconds) {
  g_save_deadline_ms.store(milliseconds, std::memory_order_release);
}

void set_console_descriptor(int fd) { g_console_fd.store(fd, std::memory_order_release); }

void set_crash_hooks(CrashHook on_crash, AbortHook on_abort) {
  g_crash_hook.store(on_crash, std::memory_order_release);
  g_abort_hook.store(on_abort, std::memory_order_release);
}

void watch_covers(std::uint64_t start, std::uint32_t size) {
  if (g_watch.address != 0 && start <= g_watch.address && g_watch.address < start + size) {
    g_watch.display_list_seen.store(true);
  }
}

void dump_stacks_and_exit() {
  const std::uint64_t self = platform::current_thread_id();
  std::vector<std::uint64_t> threads;
  for (std::uint64_t id : platform::process_thread_ids()) {
    if (id != self && threads.size() < 128) threads.push_back(id);
  }
  std::fflush(stdout);
  log_printf("\n[port] KVR_PORT_STACKS: %d threads\n", static_cast<int>(threads.size()));
  for (std::uint64_t id : threads) print_thread_stack(id);
  std::_Exit(platform::kExitPanic);
}

}  // namespace port::crash
