// Kernel threads: an OS thread per object, created suspended, cancelled when the object dies first.
#include "Zcore/ZCOThread.h"

#include <new>

#include "port/console/os/os.h"

namespace {

constexpr const char* kThreadUnit = "libs/Zorvane/src/Zcore/ZCOThread";

// Cleared at exit by its destructor; the objects still in it are left alone.
ZSPPtrList sThreadList;

void* allocOrStop(std::uint32_t size, std::int32_t alignment, ZCOHeap* heap, const char* what) {
  void* memory = ZCOHeap::alloc(size, alignment, heap);
  if (memory == nullptr) {
    OSPanic(kThreadUnit, __LINE__, "ZCOThread: no memory for the %s (0x%X bytes) in heap %p (largest free block 0x%X)", what,
            size, static_cast<void*>(heap), heap != nullptr ? static_cast<unsigned int>(heap->getFreeSize()) : 0u);
  }
  return memory;
}

}  // namespace

ZSPPtrList& ZCOThread::threadList() { return sThreadList; }

ZCOThread::ZCOThread(std::uint32_t stackSize, std::int32_t messageCount, std::int32_t priority)
    : mThreadLink(this), mHeap(nullptr), mThread(nullptr), mQueue{}, mMessages(nullptr), mMessageCount(messageCount),
      mStack(nullptr), mStackSize(stackSize & ~31u) {
  mHeap = ZCOHeap::findOwnerHeap(this);
  if (mHeap == nullptr) mHeap = ZCOHeap::systemHeap();
  mStack = allocOrStop(mStackSize, 32, mHeap, "thread stack");
  mThread = static_cast<OSThreadRecord*>(allocOrStop(sizeof(OSThreadRecord), 32, mHeap, "OS thread record"));
  ::new (mThread) OSThreadRecord{};
  {
    // The host thread's own records outlive this call and are freed on other host threads: they
    // must never come from an engine heap.
    ZCOMallocScope hostMemory;
    OSSpawnThread(mThread, entry, this, static_cast<std::uint8_t*>(mStack) + mStackSize, mStackSize,
                  static_cast<std::uint32_t>(priority), kOSThreadDetached);
  }
  setupMessages(mHeap, 0);
  sThreadList.append(&mThreadLink);
}

ZCOThread::ZCOThread(OSThreadRecord* thread, std::int32_t messageCount)
    : mThreadLink(this), mHeap(nullptr), mThread(thread), mQueue{}, mMessages(nullptr), mMessageCount(messageCount),
      mStack(thread->stackEnd),
      mStackSize(static_cast<std::uint32_t>(static_cast<std::uint8_t*>(thread->stackBase) -
                                            static_cast<std::uint8_t*>(thread->stackEnd))) {
  setupMessages(ZCOHeap::systemHeap(), 4);
  sThreadList.append(&mThreadLink);
}

void ZCOThread::setupMessages(ZCOHeap* heap, std::int32_t alignment) {
  if (mMessageCount > 0) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(mMessageCount) * sizeof(OSMessage);
    mMessages = static_cast<OSMessage*>(allocOrStop(bytes, alignment, heap, "message array"));
  }
  OSSetupMessageRing(&mQueue, mMessages, mMessageCount > 0 ? mMessageCount : 0);
}

ZCOThread::~ZCOThread() {
  sThreadList.remove(&mThreadLink);
  if (mHeap != nullptr) {
    // Cancelled before its stack goes back to the heap; an ended thread needs nothing.
    if (OSThreadHasEnded(mThread) == 0) {
      OSMarkDetached(mThread);
      OSAbortThread(mThread);
    }
    ZCOHeap::free(mStack, mHeap);
    ZCOHeap::free(mThread, mHeap);
  }
  if (mMessages != nullptr) ZCOHeap::free(mMessages, nullptr);
  mThreadLink.unlink();
}

void* ZCOThread::run() { return nullptr; }

void* ZCOThread::entry(void* self) {
  // Once the body is over (returned or cancelled), the host thread runs only the OS's own exit
  // code and is no longer the current emulated thread: whatever that allocates must come from
  // the process heap. The scope is left open until the host thread ends.
  struct TAfterBody {
    ~TAfterBody() { zco_malloc_scope::begin(); }
  } afterBody;
  return static_cast<ZCOThread*>(self)->run();
}
