// Stack reports in the crash log's frame format:
//   "  #%02d %08llx %s+0x%llx  %s:%lu" (index, address, symbol, offset, source file, line), the
// source part left out without line information, "?" and offset 0 without a symbol.
#pragma once

#include <cstdint>

namespace port::crash {

// One frame line. `return_address`: the address follows a call, so the call itself (one byte
// earlier) names the function and line.
void print_frame(std::uint64_t address, unsigned index, bool return_address = true);
// Frame lines for the addresses, indexed from 0; frame 0 is an exact instruction address when
// `first_exact`.
void print_addresses(const std::uint64_t* addresses, int count, bool first_exact = false);
// "[port] backtrace:" and the calling thread's stack (at most 32 frames) from the caller on.
void print_backtrace();
// "[port] thread N:" and up to 24 frames of another thread of this process; nothing for the
// caller's own id or a thread that cannot be reached. The thread is stopped only for the copy.
void print_thread_stack(std::uint64_t thread_id);

}  // namespace port::crash
