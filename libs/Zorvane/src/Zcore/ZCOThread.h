// The engine's thread object: an emulated OS thread whose stack, OS record and message array live
// in an engine heap, with the object's virtual run as its body.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOHeap.h"
#include "port/console/os/os_sync.h"
#include "port/console/os/os_thread.h"

// Lock rules: the thread list and the objects change only on emulated threads, one at a time under
// the emulated scheduler. A thread object is a disposable: releasing its heap whole cancels it.
class ZCOThread : public ZCODisposable {
public:
  // A new suspended OS thread of `priority` (0 to 31) with a stack of stackSize rounded down to 32
  // and `messageCount` message slots, all from the heap that holds the object (else the system
  // heap). The creator starts it with OSUnsuspendThread(osThread()). Missing memory is fatal.
  ZCOThread(std::uint32_t stackSize, std::int32_t messageCount, std::int32_t priority);
  // Wraps a running OS thread; its stack stays the OS's, the message array comes from the system heap.
  ZCOThread(OSThreadRecord* thread, std::int32_t messageCount);
  // Cancels an OS thread that has not ended, then frees what the thread owns.
  ~ZCOThread() override;

  // The thread body; its result is the OS thread's exit value.
  virtual void* run();

  OSThreadRecord* osThread() const { return mThread; }
  OSMessageRing* messageQueue() { return &mQueue; }
  // Every living thread object, oldest first.
  static ZSPPtrList& threadList();

  ZSPPtrLink mThreadLink;
  ZCOHeap* mHeap;  // null for a wrapped OS thread
  OSThreadRecord* mThread;
  OSMessageRing mQueue;
  OSMessage* mMessages;
  std::int32_t mMessageCount;
  void* mStack;
  std::uint32_t mStackSize;

private:
  static void* entry(void* self);
  void setupMessages(ZCOHeap* heap, std::int32_t alignment);
};
