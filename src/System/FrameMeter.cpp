// The frame meter and the draw-sync manager.
#include "System/FrameMeter.h"

#include <new>

#include "Zcore/ZCOHeap.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os_time.h"
#include "port/gfx_hooks.h"

// Records times within a frame and carries draw-sync tokens back to whoever waits for them.
// markTime adds a marker with no time and sends a token numbered after its place; when the token
// comes back, tokenCallback finds the handler for its range, and TFrameMeter::onToken turns the
// number into the place again and writes the time. swapPage ends the frame by filling gaps and
// changing between two pages. The manager also has a worker thread that empties a message queue
// fed by requestToken and tokenCallback.
TFrameMeter* TFrameMeter::sInstance = nullptr;
std::atomic<TDrawSyncManager*> TDrawSyncManager::sInstance{nullptr};

TFrameMeter* TFrameMeter::create(std::uint16_t tokenBase) {
  if (sInstance == nullptr) sInstance = new TFrameMeter(tokenBase);
  return sInstance;
}

// Pointers that callers kept from create are invalid after this; a new create may follow.
void TFrameMeter::destroy() {
  delete sInstance;
  sInstance = nullptr;
}

// The count is loaded and stored in separate steps, so one thread at a time must add to a list, or
// two samples could take the same slot. A full list drops the sample and returns false.
bool TFrameMeter::addSample(std::uint32_t list, std::uint32_t value, std::uint32_t second) {
  if (list > kMarkerList) return false;
  Page& page = currentPage();
  const std::uint32_t count = page.counts[list].load(std::memory_order_relaxed);
  if (count >= kListCapacity) return false;
  page.lists[list][count].first.store(value, std::memory_order_relaxed);
  page.lists[list][count].second.store(second, std::memory_order_relaxed);
  page.counts[list].store(count + 1, std::memory_order_relaxed);
  return true;
}

void TFrameMeter::markTime(std::uint32_t value) {
  // Read before the sample is added, so it is the new marker's own place. With a token base of
  // 100, the third marker sends token 102.
  const std::uint32_t index = currentPage().counts[kMarkerList].load(std::memory_order_relaxed);
  // The time 0 means not yet known: onToken replaces it, or swapPage fills it from a later marker.
  if (!addSample(kMarkerList, 0, value)) return;
  if ((mFlags & kNoTokens) != 0) return;
  if (TDrawSyncManager* manager = TDrawSyncManager::instance()) manager->requestToken();
  port::set_draw_sync_token(static_cast<std::uint16_t>(mTokenBase + index));
}

void TFrameMeter::onToken(std::uint16_t token) {
  // The 16-bit cast makes a token below the base wrap to a large number, which the capacity check
  // then rejects: base 100 and token 99 give 65535.
  const std::uint32_t index = static_cast<std::uint16_t>(token - mTokenBase);
  if (index >= kListCapacity) return;
  currentPage().lists[kMarkerList][index].first.store(OSTickNow(), std::memory_order_relaxed);
}

void TFrameMeter::swapPage() {
  Page& page = currentPage();
  const std::uint32_t count = page.counts[kMarkerList].load(std::memory_order_relaxed);
  if (count > 2) {
    Entry* markers = page.lists[kMarkerList];
    // Goes backwards so that a run of missing times takes the next known one: 5, 0, 0, 9 becomes
    // 5, 9, 9, 9. The last marker has none after it and keeps its value.
    for (std::uint32_t i = count - 1; i-- > 0;) {
      if (markers[i].first.load(std::memory_order_relaxed) == 0) {
        markers[i].first.store(markers[i + 1].first.load(std::memory_order_relaxed), std::memory_order_relaxed);
      }
    }
  }
  const std::uint32_t next = mCurrent.load(std::memory_order_relaxed) ^ 1;
  mCurrent.store(next, std::memory_order_relaxed);
  // Only the counts of the new page are reset; addSample overwrites both fields of a slot before
  // it counts it. The page just finished keeps its entries.
  mPages[next].counts[0].store(0, std::memory_order_relaxed);
  mPages[next].counts[1].store(0, std::memory_order_relaxed);
}

TDrawSyncManager* TDrawSyncManager::create(std::uint32_t handlerCount, std::uint32_t ringSize,
                                           std::uint32_t priority) {
  // The arguments have no effect once a manager exists.
  if (TDrawSyncManager* existing = instance()) return existing;
  auto* manager = new TDrawSyncManager();
  if (manager == nullptr) return nullptr;
  manager->mHandlers = new Handler[handlerCount];
  manager->mHandlerCapacity = manager->mHandlers != nullptr ? handlerCount : 0;
  manager->mHandlerCount = manager->mHandlerCapacity;
  manager->mRingSize = ringSize;
  constexpr std::uint32_t kStackSize = 0x1000;
  manager->mStack = ZCOHeap::alloc(kStackSize, 32, nullptr);
  OSSetupMessageRing(&manager->mQueue, manager->mQueueSlots, kQueueSize);
  // Published only after the handlers and queue are set up, so a thread that gets the manager from
  // instance() can post at once.
  sInstance.store(manager, std::memory_order_release);
  if (manager->mStack != nullptr) {
    // The stack grows downwards, so the thread is given the address just past its end.
    OSSpawnThread(&manager->mThread, &workerMain, manager, static_cast<std::uint8_t*>(manager->mStack) + kStackSize,
                  kStackSize, priority, 0);
    OSUnsuspendThread(&manager->mThread);
  }
  return manager;
}

bool TDrawSyncManager::setHandler(std::uint32_t index, std::uint16_t first, std::uint16_t last,
                                  TDrawSyncHandler* handler) {
  // Growing replaces the array that tokenCallback walks, so both hold this lock. It is recursive,
  // which lets a handler change handlers from its own onToken.
  const std::lock_guard<std::recursive_mutex> lock(mHandlerLock);
  if (index >= mHandlerCapacity) {
    // Doubles the count, or goes straight to the index if that is not enough: with 4 handlers,
    // index 4 gives 8 slots and index 20 gives 21.
    std::uint32_t capacity = static_cast<std::uint32_t>(static_cast<float>(mHandlerCount) * 2.0f);
    if (capacity < index + 1) capacity = index + 1;
    auto* grown = new Handler[capacity];
    if (grown == nullptr) return false;
    for (std::uint32_t i = 0; i < mHandlerCount; ++i) grown[i] = mHandlers[i];
    delete[] mHandlers;
    mHandlers = grown;
    mHandlerCapacity = capacity;
  }
  if (index >= mHandlerCount) mHandlerCount = index + 1;
  mHandlers[index] = {first, last, handler};
  return true;
}

// Clears each slot that holds the handler but keeps the slots, so other indices stay valid. A
// handler must be cleared before it is destroyed.
void TDrawSyncManager::clearHandler(const TDrawSyncHandler* handler) {
  const std::lock_guard<std::recursive_mutex> lock(mHandlerLock);
  for (std::uint32_t i = 0; i < mHandlerCount; ++i) {
    if (mHandlers[i].handler == handler) mHandlers[i] = {};
  }
}

void TDrawSyncManager::requestToken() {
  // Either flag stops the request, while tokenCallback looks at kNoPosting alone.
  if ((mFlags & (kNoRequests | kNoPosting)) != 0) return;
  GXFlushPendingState();
  // The command stream's write position, which the PC layer reports as 0.
  OSPostMessage(&mQueue, nullptr, kOSMessageBlock);
}

void TDrawSyncManager::tokenCallback(std::uint16_t token) {
  TDrawSyncManager* manager = instance();
  if (manager == nullptr || token == 0) return;
  {
    const std::lock_guard<std::recursive_mutex> lock(manager->mHandlerLock);
    const Handler* covering = nullptr;
    // The first slot whose range holds the token wins, ends included, so with overlapping ranges
    // the lower index matters.
    for (std::uint32_t i = 0; i < manager->mHandlerCount && covering == nullptr; ++i) {
      const Handler& h = manager->mHandlers[i];
      if (h.handler != nullptr && token >= h.first && token <= h.last) covering = &h;
    }
    if (covering == nullptr) return;
    // Called under the lock: the handler cannot be replaced and destroyed meanwhile.
    covering->handler->onToken(token);
  }
  // Posted after the lock is released, because the post can wait on a full queue and would
  // otherwise hold up setHandler and clearHandler.
  if ((manager->mFlags & kNoPosting) == 0) {
    OSPostMessage(&manager->mQueue, reinterpret_cast<OSMessage>(static_cast<std::uintptr_t>(token)), kOSMessageBlock);
  }
}

void* TDrawSyncManager::workerMain(void* argument) {
  static_cast<TDrawSyncManager*>(argument)->work();
  return nullptr;
}

void TDrawSyncManager::work() {
  for (;;) {
    OSMessage message = nullptr;
    OSTakeMessage(&mQueue, &message, kOSMessageBlock);
    const auto value = reinterpret_cast<std::uintptr_t>(message);
    // Adding the ring size first keeps the unsigned difference from going below zero: with 8
    // slots, write 1 and read 7 give 2.
    const std::uint32_t pending = (mWriteIndex + kRingSlots - mReadIndex) % kRingSlots;
    // The size of a message tells its kind: from 0x80000000 up a write position, from 0x10000 up
    // to there the order to stop, and below that a 16-bit token or the 0 from requestToken.
    if (value >= 0x80000000u) {
      mRing[mWriteIndex] = message;
      mWriteIndex = (mWriteIndex + 1) % kRingSlots;
      // With two frames pending the frame-ready hook would run; it is empty on the PC.
    } else if (value >= 0x10000u) {
      return;
    } else if (pending != 0) {
      mReadIndex = (mReadIndex + 1) % kRingSlots;
      // The frame-ready hook for the next frame, or the idle hook; both empty on the PC.
    }
  }
}
