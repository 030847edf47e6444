// The draw-sync manager's handler table while tokens arrive from another thread, as the graphics
// layer delivers them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "System/FrameMeter.h"

namespace {

// Counts its tokens; a token that arrives once it was taken out of the table counts as late.
struct Counting : TDrawSyncHandler {
  std::atomic<bool> inTable{true};
  std::atomic<int> tokens{0};
  std::atomic<int> late{0};
  void onToken(std::uint16_t) override {
    if (!inTable.load()) late.fetch_add(1);
    tokens.fetch_add(1);
  }
};

TEST(DrawSyncManager, HandlersComeAndGoWhileTokensArrive) {
  TDrawSyncManager* sync = TDrawSyncManager::create(5, 40, 15);
  ASSERT_NE(sync, nullptr);
  sync->mFlags |= TDrawSyncManager::kNoPosting;
  for (std::uint32_t i = 0; i < sync->mHandlerCount; ++i) sync->setHandler(i, 0, 0, nullptr);

  constexpr std::uint16_t kFirstToken = 300;
  std::atomic<bool> stop{false};
  std::thread graphics([&] {
    while (!stop.load())
      for (std::uint16_t t = kFirstToken; t < kFirstToken + 10; ++t) TDrawSyncManager::tokenCallback(t);
  });
  int unanswered = 0, late = 0;
  for (std::uint32_t round = 0; round < 120; ++round) {
    auto handler = std::make_unique<Counting>();
    // Indices past the table make it grow while the other thread reads it.
    const std::uint32_t index = 5 + round % 40;
    const auto token = static_cast<std::uint16_t>(kFirstToken + round % 10);
    ASSERT_TRUE(sync->setHandler(index, token, token, handler.get()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handler->tokens.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (handler->tokens.load() == 0) ++unanswered;
    ASSERT_TRUE(sync->setHandler(index, 0, 0, nullptr));
    // Once the call has returned no token may reach the handler, which goes now.
    handler->inTable.store(false);
    std::this_thread::yield();
    late += handler->late.load();
  }
  stop.store(true);
  graphics.join();
  EXPECT_EQ(unanswered, 0) << "handlers that never got their token";
  EXPECT_EQ(late, 0) << "tokens delivered to handlers already taken out";
  for (std::uint32_t i = 0; i < sync->mHandlerCount; ++i) sync->setHandler(i, 0, 0, nullptr);
}

}  // namespace
