// Sleeping on a 32-bit word until another thread changes it, straight into the kernel: no spinning
// or yielding first, which std::atomic::wait does at the waiter's cost before it sleeps.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Sleeps while `word` holds `expected`; returns at once when it does not. May return without a
// wake or a change (a signal, a stale wake): callers re-read the word and loop.
void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t expected);

// Wakes every thread sleeping in wait_on_word on `word`. Only those: a std::atomic::wait on the same
// word needs notify_all instead.
void wake_word_waiters(const std::atomic<std::uint32_t>& word);

}  // namespace platform
