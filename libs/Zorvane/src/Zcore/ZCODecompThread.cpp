// The decompression service: its thread, its queue of four requests, and the request operations.
#include "Zcore/ZCODecompThread.h"

#include <new>

#include "Zcore/ZCOAramPiece.h"
#include "port/console/os/os.h"
#include "port/console/os/os_interrupt.h"

// Decodes compressed blocks on one service thread, which takes request pointers from a four-slot
// queue in posting order. A request is built on the system heap and posted; the thread decodes it,
// stores the outcome in it and then signals completion through an ARAM transfer, a callback or a
// message. startService has to come first, because constructing the thread sets up the queue. The
// requester may read the outcome or delete the request only once the completion has arrived.
ZCODecompThread* ZCODecompThread::sInstance = nullptr;

namespace {

// Holds pointers, not copies, so a posted request and its source and destination must stay alive
// until it completes.
OSMessageRing sQueue;
OSMessage sQueueSlots[ZCODecompThread::kQueueSlots];

// The request is not touched after the hand-off, since a woken waiter or the callback may already
// have deleted it.
void complete(ZCODecompRequest* request) {
  if (request->mKind == ZCODecompRequest::kAramStep) {
    // The transfer goes on either way; its requester reads mSucceeded.
    ZCOAramPiece::startDMA(request->mAramCommand);
    return;
  }
  if (request->mKind != ZCODecompRequest::kPlain) return;
  if (request->mCallback != nullptr) {
    request->mCallback(request);
    return;
  }
  OSMessageRing* queue = request->mReplyQueue != nullptr ? request->mReplyQueue : &request->mOwnQueue;
  // The value 1 is a mere token, which waitRequest discards. Flag 0 keeps the service thread from
  // stalling on a full reply queue.
  OSPostMessage(queue, reinterpret_cast<OSMessage>(std::uintptr_t{1}), 0);
}

}  // namespace

// ---- Thread ------------------------------------------------------------------------------------

ZCODecompThread::ZCODecompThread(std::int32_t priority) : ZCOThread(kStackSize, kMessageCount, priority) {
  // Ready before the thread first runs: a request posted earlier must find the queue.
  OSSetupMessageRing(&sQueue, sQueueSlots, kQueueSlots);
}

ZCODecompThread::~ZCODecompThread() {
  if (sInstance == this) sInstance = nullptr;
}

// Callbacks run on this thread, so one that called requestSync would wait forever for the thread
// it is occupying.
void* ZCODecompThread::run() {
  for (;;) {
    OSMessage received = nullptr;
    OSTakeMessage(&sQueue, &received, kOSMessageBlock);
    serve(static_cast<ZCODecompRequest*>(received));
  }
}

void ZCODecompThread::serve(ZCODecompRequest* request) {
  request->mSucceeded = ZCODecompService::decode(request->mSource, request->mSourceLength, request->mDestination,
                                                 request->mLimit, request->mSkip, nullptr, &request->mError);
  if (!request->mSucceeded) {
    ZCOReportf("ZCODecompService: the compressed data at %p was refused: %s\n", request->mSource,
               request->mError.text());
  }
  complete(request);
}

// ---- Service operations ------------------------------------------------------------------------

void ZCODecompService::startService(std::int32_t priority) {
  if (ZCODecompThread::instance() != nullptr) return;
  ZCOHeap* system = ZCOHeap::systemHeap();
  void* memory = ZCOHeap::alloc(sizeof(ZCODecompThread), 0, system);
  if (memory == nullptr) {
    OSPanic("libs/Zorvane/src/Zcore/ZCODecompThread", __LINE__,
            "ZCODecompService: no memory for the service thread in the system heap %p", static_cast<void*>(system));
  }
  auto* thread = ::new (memory) ZCODecompThread(priority);
  // Set before the thread is resumed, so isRunning already holds when run takes its first request.
  ZCODecompThread::sInstance = thread;
  OSUnsuspendThread(thread->osThread());
}

bool ZCODecompService::isRunning() { return ZCODecompThread::instance() != nullptr; }

ZCODecompRequest* ZCODecompService::makeRequest(const void* src, std::uint32_t length, void* dst, std::uint32_t limit,
                                                std::uint32_t skip, ZCODecompCallback callback) {
  void* memory = ZCOHeap::alloc(sizeof(ZCODecompRequest), -4, ZCOHeap::systemHeap());
  if (memory == nullptr) {
    ZCOReportf("ZCODecompService: no memory in the system heap for a request to decode %p\n", src);
    return nullptr;
  }
  // The initialisers are positional and must follow the field order of ZCODecompRequest.
  auto* request = ::new (memory) ZCODecompRequest{src,     length,  dst,   limit,    skip, callback, nullptr,
                                                  ZCODecompRequest::kPlain, nullptr, false, {},  {},  nullptr};
  // One slot is enough because a request completes once. The ring uses a slot inside the request,
  // so the request must not be copied or moved afterwards.
  OSSetupMessageRing(&request->mOwnQueue, &request->mOwnSlot, 1);
  return request;
}

void ZCODecompService::postRequest(ZCODecompRequest* request) {
  if (OSInInterruptContext() == 0) {
    OSPostMessage(&sQueue, request, kOSMessageBlock);
    return;
  }
  if (OSPostMessage(&sQueue, request, 0) != 0) return;
  request->mSucceeded = false;
  request->mError.set("The decompression queue was full (%d requests) when it was posted from interrupt context.",
                      ZCODecompThread::kQueueSlots);
  ZCOReportf("ZCODecompService: %s\n", request->mError.text());
  // Runs the completion in interrupt context, so a callback reached from here must not block.
  complete(request);
}

ZCODecompRequest* ZCODecompService::requestAsync(const void* src, std::uint32_t length, void* dst,
                                                 std::uint32_t limit, std::uint32_t skip,
                                                 ZCODecompCallback callback) {
  // Without the thread nothing would empty the queue, and requestSync would wait forever.
  if (!isRunning()) {
    ZCOReportf("ZCODecompService: no service thread runs to decode %p\n", src);
    return nullptr;
  }
  ZCODecompRequest* request = makeRequest(src, length, dst, limit, skip, callback);
  if (request != nullptr) postRequest(request);
  return request;
}

bool ZCODecompService::waitRequest(ZCODecompRequest* request, bool blocking) {
  // Taking the message consumes the completion, so a second blocking wait would not return.
  // Requests with a callback or reply queue post nothing to this queue.
  return OSTakeMessage(&request->mOwnQueue, nullptr, blocking ? kOSMessageBlock : 0) != 0;
}

void ZCODecompService::deleteRequest(ZCODecompRequest* request) {
  if (request == nullptr) return;
  // The object was built with placement new, so its destructor is called by hand before the memory
  // is freed.
  request->~ZCODecompRequest();
  ZCOHeap::free(request, nullptr);
}

bool ZCODecompService::requestSync(const void* src, std::uint32_t length, void* dst, std::uint32_t limit,
                                   std::uint32_t skip) {
  ZCODecompRequest* request = requestAsync(src, length, dst, limit, skip, nullptr);
  if (request == nullptr) return false;
  waitRequest(request, true);
  // Copied out first because the next call frees the request.
  const bool succeeded = request->mSucceeded;
  deleteRequest(request);
  return succeeded;
}
