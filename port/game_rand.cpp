// The game's random generator and its side stream (port::replay::set_thread_stream).
#include "port/game_rand.h"

#include <atomic>

#include "platform/thread.h"
#include "port/replay.h"

namespace port {
namespace {

// All guarded by replay::lock(); g_main is atomic only for the lock-free checkpoint read.
std::atomic<std::uint32_t> g_main{1};
std::uint32_t g_side = 1;
bool g_side_on = false;

constexpr std::uint8_t kSeedEvent = 2;

std::uint32_t step(std::uint32_t state) { return state * 1103515245u + 12345u; }

}  // namespace

int game_rand() {
  std::lock_guard<std::mutex> hold(replay::lock());
  // Only the game thread draws from the side stream: loader threads keep advancing the main one.
  if (g_side_on && platform::current_thread_id() == replay::game_thread_id()) {
    g_side = step(g_side);
    return static_cast<int>((g_side >> 16) & 0x7FFF);
  }
  const std::uint32_t next = step(g_main.load(std::memory_order_relaxed));
  g_main.store(next, std::memory_order_relaxed);
  return static_cast<int>((next >> 16) & 0x7FFF);
}

void game_srand(std::uint32_t seed) {
  if (replay::is_recording()) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
                                   static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 24)};
    replay::record_event(kSeedEvent, bytes, 4);
  }
  if (replay::is_playing()) {
    std::uint32_t recorded = 0;
    if (replay::take_recorded_seed(recorded)) seed = recorded;
  }
  std::lock_guard<std::mutex> hold(replay::lock());
  g_main.store(seed, std::memory_order_relaxed);
}

std::uint32_t game_rand_state() { return g_main.load(std::memory_order_relaxed); }

namespace replay {
void set_thread_stream(bool on) {
  std::lock_guard<std::mutex> hold(lock());
  g_side = g_main.load(std::memory_order_relaxed);
  g_side_on = on;
}
}  // namespace replay

}  // namespace port
