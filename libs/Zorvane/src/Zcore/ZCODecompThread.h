// The decompression service thread and its requests: loaders and ARAM transfers hand it a whole
// compressed block and wait, or go on until it is done.
#pragma once

#include <cstdint>

#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCOThread.h"
#include "port/console/os/os_sync.h"

struct ZCOAramCommand;

// One decode, on the system heap from its tail. Lives until its completion is consumed:
// requestSync deletes its own; asynchronous requesters delete theirs with deleteRequest.
struct ZCODecompRequest {
  enum : std::uint32_t { kPlain = 0, kAramStep = 1 };

  const void* mSource;  // begins with the 16-byte header
  std::uint32_t mSourceLength;
  void* mDestination;
  std::uint32_t mLimit;
  std::uint32_t mSkip;
  ZCODecompCallback mCallback;
  OSMessageRing* mReplyQueue;
  std::uint32_t mKind;
  ZCOAramCommand* mAramCommand;  // kAramStep only: continued once decoded
  // Set by the service before the request completes.
  bool mSucceeded;
  ZCOErrorText mError;
  OSMessageRing mOwnQueue;  // completion when there is neither callback nor reply queue
  OSMessage mOwnSlot;
};

// The engine thread behind ZCODecompService: stack 0x4000, its own 16-message queue unused; it
// takes requests from the service queue of 4.
class ZCODecompThread : public ZCOThread {
public:
  static constexpr std::uint32_t kStackSize = 0x4000;
  static constexpr std::int32_t kMessageCount = 16;
  static constexpr std::int32_t kQueueSlots = 4;

  explicit ZCODecompThread(std::int32_t priority);
  ~ZCODecompThread() override;
  void* run() override;

  static ZCODecompThread* instance() { return sInstance; }
  // Decodes one request on the calling thread and completes it.
  static void serve(ZCODecompRequest* request);

private:
  friend class ZCODecompService;
  static ZCODecompThread* sInstance;
};
