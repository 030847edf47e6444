// The draw-sync manager's handler table while tokens arrive from another thread, as the graphics
// layer delivers them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

// What a handler does from inside its token: take itself out, hand its range to another, or close
// a pass of its own (a nested token). None of it may wait on the table's lock it already holds.
TEST(DrawSyncManager, AHandlerMayUseTheManagerFromInsideItsToken) {
  TDrawSyncManager* sync = TDrawSyncManager::create(5, 40, 15);
  ASSERT_NE(sync, nullptr);
  sync->mFlags |= TDrawSyncManager::kNoPosting;
  constexpr std::uint32_t kIndex = 60;  // past the table (the hand-on grows it from inside the token)
  constexpr std::uint16_t kToken = 500, kNested = 501;

  // Acts once, at its first token.
  struct Inside : TDrawSyncHandler {
    std::function<void()> act;
    std::vector<std::uint16_t> seen;
    void onToken(std::uint16_t token) override {
      seen.push_back(token);
      if (seen.size() == 1 && act) act();
    }
  };
  Inside successor;
  const struct {
    const char* what;
    void (*act)(TDrawSyncManager*, Inside* successor);
    std::vector<std::uint16_t> seen, seenBySuccessor;
  } cases[] = {
      {"takes itself out", [](TDrawSyncManager* m, Inside*) { m->setHandler(kIndex, 0, 0, nullptr); }, {kToken}, {}},
      {"hands its token on",
       [](TDrawSyncManager* m, Inside* next) {
         m->setHandler(kIndex, 0, 0, nullptr);
         m->setHandler(kIndex + 1, kToken, kToken, next);
       },
       {kToken}, {kToken}},
      {"closes a pass of its own", [](TDrawSyncManager*, Inside*) { TDrawSyncManager::tokenCallback(kNested); },
       {kToken, kNested, kToken}, {}},
  };
  for (const auto& c : cases) {
    Inside handler;
    successor.seen.clear();
    handler.act = [&] { c.act(sync, &successor); };
    ASSERT_TRUE(sync->setHandler(kIndex, kToken, kNested, &handler)) << c.what;
    std::atomic<bool> done{false};
    std::thread graphics([&] {
      TDrawSyncManager::tokenCallback(kToken);
      TDrawSyncManager::tokenCallback(kToken);  // after the first token's change
      done.store(true);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (!done.load()) {
      ADD_FAILURE() << c.what << ": the token never returned (the handler waits on a lock its own call holds)";
      std::fflush(stdout);
      std::_Exit(1);
    }
    graphics.join();
    EXPECT_EQ(handler.seen, c.seen) << c.what;
    EXPECT_EQ(successor.seen, c.seenBySuccessor) << c.what;
    for (std::uint32_t i : {kIndex, kIndex + 1}) sync->setHandler(i, 0, 0, nullptr);
  }
}

}  // namespace
