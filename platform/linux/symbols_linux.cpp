// Symbol and line lookup through libbacktrace (shipped with the compiler), which reads the ELF
// symbol tables and DWARF line tables of the program and its libraries with its own mmap-based
// allocator, so that it can serve a crash handler.
#include "platform/symbols.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/fatal_signals.h"

namespace platform {
namespace {

void ignore_error(void*, const char*, int) {}

// libbacktrace is safe across threads through atomics of its own, which a thread sanitizer cannot
// see: lookups outside a crash report (which must not lock) take turns, so what one thread's lookup
// read into the shared tables is ordered before the next's. The sampler's are the most, about 100 a
// second.
std::mutex gLookups;

// Created once and never freed (libbacktrace has no way to free it); threaded, as a crash
// report's lookup may run beside another thread's.
backtrace_state* state() {
  static backtrace_state* s = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return s;
}

void copy_cut(char* out, std::size_t size, const char* text) {
  std::snprintf(out, size, "%s", text);
}

void set_name(CodeLocation& out, const char* mangled) {
  // The demangler allocates: a crash report, which may run with the allocator's lock held by the
  // crashed code, names the symbol as it is stored (c++filt reads it).
  if (in_crash_report()) {
    copy_cut(out.name, sizeof out.name, mangled);
    return;
  }
  int status = -1;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  copy_cut(out.name, sizeof out.name, status == 0 && demangled != nullptr ? demangled : mangled);
  std::free(demangled);
}

void on_symbol(void* data, std::uintptr_t, const char* name, std::uintptr_t start, std::uintptr_t) {
  auto& out = *static_cast<CodeLocation*>(data);
  if (name == nullptr) return;
  set_name(out, name);
  out.symbol_start = start;
}

// Called innermost inlined function first: the first call with a file names the exact line.
int on_line(void* data, std::uintptr_t, const char* file, int line, const char*) {
  auto& out = *static_cast<CodeLocation*>(data);
  if (file == nullptr || out.file[0] != '\0') return 0;
  copy_cut(out.file, sizeof out.file, file);
  out.line = line > 0 ? static_cast<unsigned long>(line) : 0;
  return 1;
}

}  // namespace

void prepare_symbols() { (void)state(); }

void describe_code(std::uint64_t address, CodeLocation& out, bool with_line) {
  copy_cut(out.name, sizeof out.name, "?");
  out.symbol_start = 0;
  out.file[0] = '\0';
  out.line = 0;
  std::unique_lock<std::mutex> turn(gLookups, std::defer_lock);
  if (!in_crash_report()) turn.lock();
  backtrace_state* s = state();
  if (s == nullptr || address == 0) return;
  backtrace_syminfo(s, static_cast<std::uintptr_t>(address), on_symbol, ignore_error, &out);
  if (out.symbol_start == 0 || !with_line) return;
  backtrace_pcinfo(s, static_cast<std::uintptr_t>(address), on_line, ignore_error, &out);
}


bool symbol_name(std::uint64_t address, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  CodeLocation where;
  describe_code(address, where, false);
  if (where.symbol_start == 0) {
    std::snprintf(buffer, size, "%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)));
    return false;
  }
  std::snprintf(buffer, size, "%s", where.name);
  return true;
}

}  // namespace platform
