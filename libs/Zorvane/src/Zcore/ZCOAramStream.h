// The ARAM stream: a service thread that copies a range of a seekable input stream into ARAM
// through a bounce buffer.
#pragma once

#include <cstdint>

#include "Zcore/ZCOThread.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os_sync.h"

// One request, on the system heap from its tail; the requester frees it after sync.
struct ZCOAramStreamCommand {
  enum : std::uint32_t { kWriteToAram = 2 };

  std::uint32_t mKind;
  std::uint32_t mAramAddress;
  std::uint32_t mSize;
  ZSPRandomInputStream* mStream;
  std::uint32_t mOffset;
  void* mBuffer;
  std::uint32_t mBufferSize;
  ZCOHeap* mBufferHeap;
  std::uint8_t mBufferAllocated;
  OSMessageRing mQueue;  // one slot: the number of bytes copied
  OSMessage mQueueSlot;
};

class ZCOAramStream : public ZCOThread {
public:
  static constexpr std::uint32_t kDefaultBufferSize = 0x8000;

  // Creates and starts the stream thread once; later calls do nothing.
  static ZCOAramStream* create(std::int32_t priority);
  // The bounce buffer of later requests: a buffer (its start rounded up to 32, its size shrunk by
  // as much and rounded down to 32), or else a heap to allocate one from (null: the current heap)
  // of `size` rounded down to 32 (0: kDefaultBufferSize). A buffer left with no whole unit is
  // reported and not used: requests then allocate their own of kDefaultBufferSize.
  static void setBuffer(void* buffer, std::uint32_t size, ZCOHeap* heap);
  // Queues a copy of `size` bytes from `offset` in the stream to ARAM; null when no stream thread
  // runs or the request cannot be allocated.
  static ZCOAramStreamCommand* writeToAram(ZSPRandomInputStream* stream, std::uint32_t aramAddress,
                                           std::uint32_t size, std::uint32_t offset);
  // Waits for the request (poll: one try); the request when it copied anything, else null.
  static ZCOAramStreamCommand* sync(ZCOAramStreamCommand* request, bool poll);
  // Copies a request on the calling thread; returns the bytes that reached ARAM. Stops at the
  // first short or failed read, so the total is what was really copied. A request with a buffer
  // but no buffer size copies nothing.
  static std::uint32_t copyToAram(ZCOAramStreamCommand* request);

  explicit ZCOAramStream(std::int32_t priority);
  ~ZCOAramStream() override;
  void* run() override;

  static ZCOAramStream* instance() { return sInstance; }

private:
  static ZCOAramStream* sInstance;
};
