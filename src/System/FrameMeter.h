// Per-frame timing: CPU samples and GPU-reached markers in two alternating pages, and the router
// of the graphics layer's draw-sync tokens to their handlers and to a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"

// What receives the tokens of a range.
class TDrawSyncHandler {
public:
  virtual ~TDrawSyncHandler() {}
  virtual void onToken(std::uint16_t token) = 0;
};

// Lock rules: the game thread appends and swaps pages; the token handler (the graphics layer's
// thread) writes one word of one marker. Each word is atomic on its own, which is all the meter
// promises: a page may be read while a late token still lands in it.
class TFrameMeter : public TDrawSyncHandler {
public:
  static constexpr std::uint32_t kListCapacity = 64;
  enum : std::uint32_t { kCpuList = 0, kMarkerList = 1 };
  enum : std::uint16_t { kNoTokens = 0x1 };

  struct Entry {
    std::atomic<std::uint32_t> first{0};
    std::atomic<std::uint32_t> second{0};
  };
  struct Page {
    Entry lists[2][kListCapacity];
    std::atomic<std::uint32_t> counts[2]{};
  };

  // Once; the meter is process-wide.
  static TFrameMeter* create(std::uint16_t tokenBase);
  static void destroy();
  static TFrameMeter* instance() { return sInstance; }

  explicit TFrameMeter(std::uint16_t tokenBase) : mTokenBase(tokenBase) {}

  // Appends {value, second} to a list of the current page unless it is full; whether it did.
  bool addSample(std::uint32_t list, std::uint32_t value, std::uint32_t second);
  // Appends a marker {0, value} unless the list is full; an appended marker asks for a draw-sync
  // token unless tokens are off.
  void markTime(std::uint32_t value);
  // The GPU reached the marker token - base: its first word becomes the current tick.
  void onToken(std::uint16_t token) override;
  // Markers the GPU passed without a token of their own take the tick of the one after them;
  // then the other page becomes current and empty.
  void swapPage();

  Page& currentPage() { return mPages[mCurrent.load(std::memory_order_relaxed)]; }

  Page mPages[2];
  std::atomic<std::uint32_t> mCurrent{0};
  std::uint16_t mTokenBase;
  std::uint16_t mFlags = 0;

private:
  static TFrameMeter* sInstance;
};

// Routes the graphics layer's draw-sync tokens. Lock rules: the handler table is written on the
// game thread only, under mHandlerLock; the token callback (graphics thread) reads it and calls
// the handler under the same lock, so a handler that setHandler replaced gets no token once the
// call has returned. Game-thread reads need no lock. The ring's indices belong to the worker.
// The lock is recursive: a handler may take itself out, hand its range on or close a pass of its
// own from inside its token.
class TDrawSyncManager {
public:
  enum : std::uint16_t { kNoRequests = 0x1, kNoPosting = 0x2 };
  struct Handler {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    TDrawSyncHandler* handler = nullptr;
  };
  static constexpr std::int32_t kQueueSize = 20;
  static constexpr std::uint32_t kRingSlots = 41;

  // Once: the handler table, the worker (4 KiB stack) and its queue.
  static TDrawSyncManager* create(std::uint32_t handlerCount, std::uint32_t ringSize, std::uint32_t priority);
  static TDrawSyncManager* instance() { return sInstance.load(std::memory_order_acquire); }

  // Grows the table when the index lies past it; false when it cannot.
  bool setHandler(std::uint32_t index, std::uint16_t first, std::uint16_t last, TDrawSyncHandler* handler);
  // Takes every entry of the handler out (for a handler about to go: no token reaches it after).
  void clearHandler(const TDrawSyncHandler* handler);
  // Flushes the pending GX state and hands the command stream's write position to the worker.
  void requestToken();
  // The callback the graphics layer calls when the GPU reaches a token.
  static void tokenCallback(std::uint16_t token);

  Handler* mHandlers = nullptr;
  std::uint32_t mHandlerCount = 0;
  std::uint32_t mHandlerCapacity = 0;
  std::recursive_mutex mHandlerLock;  // a handler may call setHandler or deliver a token
  std::atomic<std::uint16_t> mFlags{0};
  OSThreadRecord mThread{};
  void* mStack = nullptr;
  OSMessageRing mQueue{};
  OSMessage mQueueSlots[kQueueSize] = {};
  void* mRing[kRingSlots] = {};
  std::uint32_t mRingSize = 0;
  std::uint32_t mReadIndex = 0;
  std::uint32_t mWriteIndex = 0;

private:
  static void* workerMain(void* argument);
  void work();
  static std::atomic<TDrawSyncManager*> sInstance;
};
