// Input replay before the recorder exists: the game thread and the shared lock are real, nothing
// is recorded or played back yet.
#include "port/replay.h"

#include <atomic>

#include "port/platform/thread.h"

namespace port::replay {
namespace {
std::atomic<std::uint64_t> g_game_thread{0};
}  // namespace

void start(nimbus::InitConfig&) { g_game_thread.store(platform::current_thread_id()); }
std::uint64_t game_thread_id() { return g_game_thread.load(std::memory_order_relaxed); }

std::mutex& lock() {
  static std::mutex m;
  return m;
}

// TODO: recording and playback come with the replay recorder.
bool is_recording() { return false; }
bool is_playing() { return false; }
void record_event(std::uint8_t, const void*, std::uint32_t) {}
bool take_recorded_seed(std::uint32_t&) { return false; }
void save_now(const char*) {}

}  // namespace port::replay
