// The ARAM stream thread: reads a stream range through a bounce buffer and parks it in ARAM.
#include "Zcore/ZCOAramStream.h"

#include <new>

#include "Zcore/ZCOAramPiece.h"
#include "Zcore/ZCORound.h"
#include "port/console/os/os.h"

// Null means that no stream thread exists; writeToAram refuses requests in that state.
ZCOAramStream* ZCOAramStream::sInstance = nullptr;

namespace {

constexpr std::uint32_t kStreamStackSize = 0x4000;
constexpr std::int32_t kStreamMessageCount = 16;
// Once four requests wait in the queue, the next writeToAram blocks until the thread takes one
// out.
constexpr std::int32_t kRequestSlots = 4;

OSMessageRing sRequestQueue;
OSMessage sRequestSlots[kRequestSlots];

// The buffer settings of new requests; changed on emulated threads only.
void* sBuffer = nullptr;
// writeToAram copies these three settings into each request, so a later setBuffer does not change
// requests already queued.
std::uint32_t sBufferSize = ZCOAramStream::kDefaultBufferSize;
ZCOHeap* sBufferHeap = nullptr;

void resetBufferSettings() {
  sBuffer = nullptr;
  sBufferSize = ZCOAramStream::kDefaultBufferSize;
  sBufferHeap = nullptr;
}

}  // namespace

ZCOAramStream* ZCOAramStream::create(std::int32_t priority) {
  if (sInstance != nullptr) return sInstance;
  ZCOHeap* system = ZCOHeap::systemHeap();
  void* memory = ZCOHeap::alloc(sizeof(ZCOAramStream), 0, system);
  if (memory == nullptr) {
    OSPanic("libs/Zorvane/src/Zcore/ZCOAramStream", __LINE__,
            "ZCOAramStream: no memory for the stream thread in the system heap %p", static_cast<void*>(system));
  }
  sInstance = ::new (memory) ZCOAramStream(priority);
  // Started only after sInstance is set and the constructor has prepared the request queue.
  OSUnsuspendThread(sInstance->osThread());
  resetBufferSettings();
  return sInstance;
}

ZCOAramStream::ZCOAramStream(std::int32_t priority) : ZCOThread(kStreamStackSize, kStreamMessageCount, priority) {
  // Ready before the thread first runs: a request posted earlier must find the queue.
  OSSetupMessageRing(&sRequestQueue, sRequestSlots, kRequestSlots);
}

ZCOAramStream::~ZCOAramStream() {
  if (sInstance == this) sInstance = nullptr;
}

void ZCOAramStream::setBuffer(void* buffer, std::uint32_t size, ZCOHeap* heap) {
  resetBufferSettings();
  if (buffer == nullptr) {
    // Rounds down to whole 32-byte units: 0x1234 becomes 0x1220, while 20 becomes 0 and falls back
    // to the default on the next line.
    if (size != 0) sBufferSize = size & ~31u;
    if (sBufferSize == 0) sBufferSize = kDefaultBufferSize;
    sBufferHeap = heap;
    return;
  }
  // The rounded-up start must not carry the buffer past the caller's end, and a caller's buffer
  // never gets a size it was not given.
  const auto at = reinterpret_cast<std::uintptr_t>(buffer);
  const auto aligned = static_cast<std::uintptr_t>(ZCORoundUp32(at));
  const auto shift = static_cast<std::uint32_t>(aligned - at);
  // A buffer at 0x1010 of 0x100 bytes starts at 0x1020 after a shift of 0x10; the 0xF0 bytes left
  // round down to 0xE0. The comparison with the shift keeps a tiny buffer from wrapping to a huge
  // size.
  const std::uint32_t usable = (size > shift ? size - shift : 0) & ~31u;
  if (usable == 0) {
    ZCOReportf("ZCOAramStream: the buffer at %p of 0x%X bytes holds no 32-byte unit from a 32-byte boundary; "
               "requests allocate their own buffer of 0x%X bytes.\n",
               buffer, size, kDefaultBufferSize);
    // The settings were reset on entry, so the heap passed in is not kept either and later
    // requests use the current heap.
    return;
  }
  sBuffer = reinterpret_cast<void*>(aligned);
  sBufferSize = usable;
}

ZCOAramStreamCommand* ZCOAramStream::writeToAram(ZSPRandomInputStream* stream, std::uint32_t aramAddress,
                                                 std::uint32_t size, std::uint32_t offset) {
  if (sInstance == nullptr) {
    ZCOReportf("ZCOAramStream: no stream thread runs to copy 0x%X bytes to ARAM 0x%X\n", size, aramAddress);
    return nullptr;
  }
  void* memory = ZCOHeap::alloc(sizeof(ZCOAramStreamCommand), -4, ZCOHeap::systemHeap());
  if (memory == nullptr) {
    ZCOReportf("ZCOAramStream: no memory in the system heap for a request of 0x%X bytes\n", size);
    return nullptr;
  }
  // The values follow the field order of ZCOAramStreamCommand. The 0 after the heap marks the
  // buffer as not allocated by copyToAram, which decides whether it gets freed.
  auto* request = ::new (memory) ZCOAramStreamCommand{ZCOAramStreamCommand::kWriteToAram,
                                                     aramAddress,
                                                     size,
                                                     stream,
                                                     offset,
                                                     sBuffer,
                                                     sBufferSize,
                                                     sBufferHeap,
                                                     0,
                                                     {},
                                                     nullptr};
  // The reply ring must be ready before the request is posted, because the stream thread may
  // answer at once.
  OSSetupMessageRing(&request->mQueue, &request->mQueueSlot, 1);
  OSPostMessage(&sRequestQueue, request, kOSMessageBlock);
  return request;
}

ZCOAramStreamCommand* ZCOAramStream::sync(ZCOAramStreamCommand* request, bool poll) {
  OSMessage total = nullptr;
  if (OSTakeMessage(&request->mQueue, &total, poll ? 0 : kOSMessageBlock) == 0) return nullptr;
  // The message is the byte total carried as a pointer value, so a total of 0 arrives as null.
  // With poll, a null result therefore means either no answer yet or nothing copied. The answer is
  // taken out of the queue, so a second blocking sync would find none.
  return total != nullptr ? request : nullptr;
}

std::uint32_t ZCOAramStream::copyToAram(ZCOAramStreamCommand* request) {
  void* buffer = request->mBuffer;
  if (request->mBufferSize == 0) {
    if (buffer != nullptr) {
      ZCOReportf("ZCOAramStream: a request gives the buffer at %p without a size; nothing is copied.\n", buffer);
      return 0;
    }
    request->mBufferSize = kDefaultBufferSize;
  }
  if (buffer == nullptr) {
    // The current heap is looked up when the copy runs, not when the request was queued.
    ZCOHeap* heap = request->mBufferHeap != nullptr ? request->mBufferHeap : ZCOHeap::currentHeap();
    // The alignment of 32 is required, since orderAsync panics on a main-memory address that is
    // not a multiple of 32; the minus sign takes the block from the heap's tail.
    buffer = heap != nullptr ? ZCOHeap::alloc(request->mBufferSize, -32, heap) : nullptr;
    if (buffer == nullptr) {
      if (heap != nullptr) heap->dump();
      OSPanic("libs/Zorvane/src/Zcore/ZCOAramStream", 169, "abort\n");
    }
    request->mBufferAllocated = 1;
  }
  ZSPRandomInputStream* stream = request->mStream;
  stream->seek(static_cast<std::int32_t>(request->mOffset), kZSPSeekStart);
  std::uint32_t aram = request->mAramAddress;
  std::uint32_t remaining = request->mSize;
  std::uint32_t total = 0;
  // With a size of 0x14000 and a buffer of 0x8000 the loop moves 0x8000, 0x8000 and 0x4000 bytes.
  // Full pieces are multiples of 32 when the buffer size is, which keeps the next ARAM address
  // aligned.
  while (remaining > 0) {
    const std::uint32_t wanted = remaining < request->mBufferSize ? remaining : request->mBufferSize;
    // A negative result delivered nothing; a short one ends the range early.
    const std::int32_t got = stream->read(buffer, static_cast<std::int32_t>(wanted));
    if (got <= 0) break;
    const auto delivered = static_cast<std::uint32_t>(got);
    // The transfer is complete when this returns, so the next read may overwrite the bounce
    // buffer.
    if (!ZCOAramPiece::orderSync(ZCOAramCommand::kToAram, reinterpret_cast<std::uintptr_t>(buffer), aram, delivered,
                                 nullptr)) {
      break;
    }
    aram += delivered;
    total += delivered;
    remaining -= delivered;
    // Going on after a short read could also leave the ARAM address off its 32-byte boundary,
    // which orderAsync treats as fatal.
    if (delivered < wanted) break;
  }
  // Only a buffer allocated above is freed; one given through setBuffer stays with its owner for
  // the next request.
  if (request->mBufferAllocated) {
    ZCOHeap::free(buffer, nullptr);
    request->mBufferAllocated = 0;
  }
  return total;
}

void* ZCOAramStream::run() {
  for (;;) {
    OSMessage received = nullptr;
    OSTakeMessage(&sRequestQueue, &received, kOSMessageBlock);
    auto* request = static_cast<ZCOAramStreamCommand*>(received);
    // A request of another kind is dropped without an answer, so a blocking sync on it would not
    // return.
    if (request->mKind != ZCOAramStreamCommand::kWriteToAram) continue;
    const std::uint32_t total = copyToAram(request);
    // The slot is empty, as each request gets one answer, so the post need not wait. The requester
    // may free the request from then on, and the loop does not touch it again.
    OSPostMessage(&request->mQueue, reinterpret_cast<OSMessage>(static_cast<std::uintptr_t>(total)), 0);
  }
}
