// The DAC mixer's slot for the movie callback: what a mix takes from the callback, and removal
// against a mix running on another thread while the player frees the buffer it returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "port/audio/audio.h"

namespace {

using port::audio::MovieMixSlot;

constexpr std::uint32_t kPairs = 560;

std::int16_t* gBuffer = nullptr;  // the player's buffer; changed only while no callback is set
std::atomic<int> gCalls{0};

std::int16_t* Player(std::uint32_t, const char*, void*) {
  gCalls.fetch_add(1, std::memory_order_relaxed);
  return gBuffer;
}
std::int16_t* Silent(std::uint32_t, const char*, void*) { return nullptr; }

TEST(MovieMixSlot, APullCopiesExactlyTheCallbacksPairs) {
  std::vector<std::int16_t> player(2 * kPairs);
  for (std::size_t i = 0; i < player.size(); ++i) player[i] = static_cast<std::int16_t>(i * 37 - 20000);
  gBuffer = player.data();
  struct Case {
    const char* what;
    port::thp::MixCallback callback;
    std::uint32_t pairs;
    bool pulled;
  } cases[] = {
      {"no callback", nullptr, kPairs, false},
      {"a callback without samples", Silent, kPairs, false},
      {"a whole buffer", Player, kPairs, true},
      {"a short request", Player, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieMixSlot slot;
    slot.set(c.callback);
    std::vector<std::int16_t> out(2 * kPairs + 1, 7);
    EXPECT_EQ(slot.pull(c.pairs, out.data()), c.pulled);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::int16_t expected = c.pulled && i < 2 * c.pairs ? player[i] : 7;
      ASSERT_EQ(out[i], expected) << "sample " << i;
    }
  }
  gBuffer = nullptr;
}

// The player removes its callback and at once poisons and frees its buffer, over and over, while
// the mixer pulls without pause: no mix may see the poison or read freed memory.
TEST(MovieMixSlot, RemovalWaitsForTheMixInProgress) {
  constexpr std::int16_t kSample = 1234;
  constexpr int kRounds = 300;
  MovieMixSlot slot;
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread mixer([&] {
    std::vector<std::int16_t> out(2 * kPairs);
    while (!stop.load(std::memory_order_relaxed)) {
      if (!slot.pull(kPairs, out.data())) continue;
      for (std::int16_t s : out) {
        if (s != kSample) bad.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    gBuffer = new std::int16_t[2 * kPairs];
    std::fill(gBuffer, gBuffer + 2 * kPairs, kSample);
    const int before = gCalls.load();
    slot.set(Player);
    while (gCalls.load() == before) std::this_thread::yield();
    slot.set(nullptr);
    std::fill(gBuffer, gBuffer + 2 * kPairs, std::int16_t{-1});
    delete[] gBuffer;
    gBuffer = nullptr;
  }
  stop.store(true);
  mixer.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
