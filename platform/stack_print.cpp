// Frame lines through the crash log.
#include "platform/stack_print.h"

#include "platform/crash_log.h"
#include "platform/stack_capture.h"
#include "platform/symbols.h"

namespace port::crash {

void print_frame(std::uint64_t address, unsigned index, bool return_address) {
  platform::CodeLocation where;
  // If a function at 0x1000 to 0x101f ends in a call, the return address 0x1020 already belongs to
  // the next function; looking up 0x101f names the right one. The offset below still counts from
  // the unshifted address, here 0x20.
  platform::describe_code(return_address && address > 0 ? address - 1 : address, where);
  const unsigned long long offset = where.symbol_start != 0 ? address - where.symbol_start : 0;
  if (where.file[0] != '\0') {
    log_printf("  #%02u %08llx %s+0x%llx  %s:%lu\n", index, static_cast<unsigned long long>(address), where.name,
               offset, where.file, where.line);
  } else {
    log_printf("  #%02u %08llx %s+0x%llx\n", index, static_cast<unsigned long long>(address), where.name, offset);
  }
}

void print_addresses(const std::uint64_t* addresses, int count, bool first_exact) {
  for (int i = 0; i < count; ++i) print_frame(addresses[i], static_cast<unsigned>(i), !(first_exact && i == 0));
}

// Must stay out of line: the skip of 1 stands for this function's own frame, and if it were
// inlined the caller's would be dropped instead.
void __attribute__((noinline)) print_backtrace() {
  std::uint64_t frames[32];
  const int count = platform::capture_own_stack(frames, 32, 1);  // from the caller on
  log_printf("[port] backtrace:\n");
  print_addresses(frames, count);
}

void print_thread_stack(std::uint64_t thread_id) {
  std::uint64_t frames[24];
  const int count = platform::capture_thread_stack(thread_id, frames, 24);
  if (count == 0) return;
  log_printf("[port] thread %llu:\n", static_cast<unsigned long long>(thread_id));
  // Frame 0 is where the thread was interrupted, not a return address, so it is looked up
  // unshifted.
  print_addresses(frames, count, true);
}

}  // namespace port::crash
