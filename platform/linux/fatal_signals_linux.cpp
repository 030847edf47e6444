// Fatal signal handlers on sigaltstack, and the crash record taken from siginfo and the ucontext.
#include "platform/fatal_signals.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// Room for the report: symbol lookup, demangling and formatting run on this stack.
constexpr std::size_t kAltStackSize = 256 * 1024;

std::atomic<CrashSignalHandler> g_crash{nullptr};
std::atomic<AbortSignalHandler> g_abort{nullptr};
std::atomic<bool> g_report_begun{false};
// Set by install_fatal_signal_handlers: threads started afterwards get an alternate stack.
std::atomic<bool> g_alt_stack_for_new_threads{false};
std::atomic<void (*)()> g_deadline_handler{nullptr};

// The deadline's own signal; the stack capture and the write watch use SIGRTMIN + 4 and + 5.
int deadline_signal() { return SIGRTMIN + 6; }

void on_deadline_signal(int, siginfo_t*, void*) {
  if (void (*handler)() = g_deadline_handler.load(std::memory_order_acquire)) handler();
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

void on_crash_signal(int signal, siginfo_t* info, void* ucontext) {
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
  const greg_t* g = uc->uc_mcontext.gregs;
  CrashSignal crash{};
  crash.signal = signal;
  crash.code = info->si_code;
  crash.pc = static_cast<std::uint64_t>(g[REG_RIP]);
  crash.fault_address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  crash.has_address = signal == SIGSEGV || signal == SIGBUS;
  // x86 page-fault error code: bit 1 set for a write access.
  crash.write = signal == SIGSEGV && (g[REG_ERR] & 2) != 0;
  const int order[16] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_RSP,
                         REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  for (int i = 0; i < 16; ++i) crash.registers[i] = static_cast<std::uint64_t>(g[order[i]]);
  crash.ucontext = ucontext;
  if (CrashSignalHandler handler = g_crash.load(std::memory_order_acquire)) handler(crash);
  die_by_signal(signal);
}

void on_abort_signal(int, siginfo_t*, void*) {
  if (AbortSignalHandler handler = g_abort.load(std::memory_order_acquire)) handler();
  die_by_signal(SIGABRT);
}

void* map_stack(std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

void install_fatal_signal_handlers(CrashSignalHandler handler, AbortSignalHandler on_abort) {
  g_crash.store(handler, std::memory_order_release);
  g_abort.store(on_abort, std::memory_order_release);
  // The installing thread (the program's main thread) keeps its stack for the whole process.
  static ThreadAltStack* main_stack = new ThreadAltStack;
  (void)main_stack;
  g_alt_stack_for_new_threads.store(true, std::memory_order_release);
  struct sigaction action {};
  action.sa_sigaction = on_crash_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals) sigaction(signal, &action, nullptr);
  action.sa_sigaction = on_abort_signal;
  sigaction(SIGABRT, &action, nullptr);
  // A write past the file-size limit (ulimit -f) then fails with EFBIG, which every writer reports
  // as it reports a full disk, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
}

bool enter_crash_report() { return !g_report_begun.exchange(true, std::memory_order_acq_rel); }

bool in_crash_report() { return g_report_begun.load(std::memory_order_acquire); }

bool call_on_this_thread_after(std::uint32_t milliseconds, void (*handler)()) {
  g_deadline_handler.store(handler, std::memory_order_release);
  struct sigaction action {};
  action.sa_sigaction = on_deadline_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaction(deadline_signal(), &action, nullptr) != 0) return false;
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, deadline_signal());
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // The kernel's timer calls directly: the C library's wrappers have allocated in some versions.
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = deadline_signal();
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  int timer = 0;
  if (syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
  when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  return syscall(SYS_timer_settime, timer, 0, &when, nullptr) == 0;
}

void die_by_signal(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  syscall(SYS_tgkill, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), signal);
  _exit(128 + signal);
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
  }
}

// A sanitizer runtime may have given the thread a smaller stack of its own: it is put back when
// the object goes, since the runtime frees it at thread exit.
ThreadAltStack::ThreadAltStack() {
  stack_t previous{};
  if (sigaltstack(nullptr, &previous) == 0 && (previous.ss_flags & SS_DISABLE) == 0 &&
      previous.ss_size >= kAltStackSize) {
    return;
  }
  void* stack = map_stack(kAltStackSize);
  if (stack == nullptr) return;
  stack_t alt{};
  alt.ss_sp = stack;
  alt.ss_size = kAltStackSize;
  if (sigaltstack(&alt, nullptr) != 0) {
    munmap(stack, kAltStackSize);
    return;
  }
  m_stack = stack;
  m_size = kAltStackSize;
  m_previous_sp = (previous.ss_flags & SS_DISABLE) == 0 ? previous.ss_sp : nullptr;
  m_previous_size = m_previous_sp != nullptr ? previous.ss_size : 0;
}

ThreadAltStack::~ThreadAltStack() {
  if (m_stack == nullptr) return;
  stack_t back{};
  if (m_previous_sp != nullptr) {
    back.ss_sp = m_previous_sp;
    back.ss_size = m_previous_size;
  } else {
    back.ss_flags = SS_DISABLE;
  }
  sigaltstack(&back, nullptr);
  munmap(m_stack, m_size);
}

}  // namespace platform

// ---- Alternate stacks for threads the program does not start itself ------------------------
//
// A stack overflow is reported only from an alternate signal stack, and that is per thread: the
// program's own threads set one up (HostThread), but libraries start threads of their own (audio,
// input, graphics drivers). pthread_create is taken over here, ahead of the C library, and every
// thread started after the crash handlers' installation first gets a stack of its own. A sanitizer
// runtime linked into the program itself (clang) defines pthread_create too and must see every
// thread start: there the runtime's own alternate stacks serve.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KVR_SANITIZER_RUNTIME_IN_PROGRAM 1
#endif
#endif

#if !defined(KVR_SANITIZER_RUNTIME_IN_PROGRAM)
namespace {

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreate next_pthread_create() {
  static const auto next = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

struct ThreadStart {
  void* (*start)(void*);
  void* arg;
};

void* start_on_alt_stack(void* raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  std::free(raw);
  // Lives until the thread ends, also through pthread_exit and cancellation, which unwind.
  platform::ThreadAltStack alt_stack;
  return start.start(start.arg);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                                    void* (*start)(void*), void* arg) {
  const PthreadCreate next = next_pthread_create();
  if (next == nullptr) return EAGAIN;
  if (!platform::g_alt_stack_for_new_threads.load(std::memory_order_acquire)) {
    return next(thread, attr, start, arg);
  }
  // malloc, not new: the game programs route operator new into the engine's heaps.
  auto* record = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (record == nullptr) return EAGAIN;
  *record = ThreadStart{start, arg};
  const int result = next(thread, attr, start_on_alt_stack, record);
  if (result != 0) std::free(record);
  return result;
}
#endif
