// ARAM transfer commands: issued under the transfer mutex, submitted by the manager thread,
// completed through the command's one-slot queue or its callback.
#include "Zcore/ZCOAramPiece.h"

#include <cstddef>
#include <new>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCODecompThread.h"
#include "Zcore/ZCOHeap.h"
#include "port/console/os/os.h"

namespace {

// Cleared at exit by its destructor.
ZSPPtrList sCommandList;
// Recursive; zero is the unlocked state, so it needs no set-up.
OSMutexRecord sTransferMutex;

// The mutex is held for the scope, so the early returns in the functions below release it too.
// orderSync takes it and then calls orderAsync, which takes it again; that works only because the
// mutex is recursive.
class TTransferLock {
public:
  TTransferLock() { OSLockMutex(&sTransferMutex); }
  ~TTransferLock() { OSReleaseMutex(&sTransferMutex); }
  TTransferLock(const TTransferLock&) = delete;
  TTransferLock& operator=(const TTransferLock&) = delete;
};

// doneDMA casts the request pointer straight to a command. A member placed in front of mRequest
// would shift that cast to a wrong address.
static_assert(offsetof(ZCOAramCommand, mRequest) == 0, "the completion finds the command from its request");

}  // namespace

ZCOAramCommand::ZCOAramCommand(std::int32_t direction, std::uintptr_t source, std::uintptr_t destination,
                               std::uint32_t length, ZCOAramRegion* block, ZCOAramCallback callback)
    : mRequest{}, mLink(this), mDirection(direction), mLength(length), mSource(source), mDestination(destination),
      mBlock(block), mCallback(callback), mQueueOverride(nullptr), mCompletionKind(kCompletionDeliver),
      mDecompRequest(nullptr), mQueue{}, mQueueSlot(nullptr) {
  // One slot is enough, because a command completes once and doneDMA posts at most one message for
  // it.
  OSSetupMessageRing(&mQueue, &mQueueSlot, 1);
}

ZSPPtrList& ZCOAramPiece::commandList() { return sCommandList; }

ZCOAramCommand* ZCOAramPiece::orderAsync(std::int32_t direction, std::uintptr_t source, std::uintptr_t destination,
                                         std::uint32_t length, ZCOAramRegion* block, ZCOAramCallback callback) {
  TTransferLock lock;
  // Both addresses are checked, whichever side is ARAM: a source of 0x1010 leaves 16 and ends in
  // the panic.
  if (source % 32 != 0 || destination % 32 != 0) {
    OSPrintReport("direction = %x\n", static_cast<unsigned int>(direction));
    OSPrintReport("source = %lx\n", static_cast<unsigned long>(source));
    OSPrintReport("destination = %lx\n", static_cast<unsigned long>(destination));
    OSPrintReport("length = %x\n", length);
    OSPanic("libs/Zorvane/src/Zcore/ZCOAramPiece", 102, "Abort.");
  }
  OSMessageRing* managerQueue = ZCOAram::commandQueue();
  if (managerQueue == nullptr) {
    ZCOReportf("ZCOAramPiece: no ARAM manager runs to take a transfer of 0x%X bytes\n", length);
    return nullptr;
  }
  ZCOHeap* system = ZCOHeap::systemHeap();
  auto* message = static_cast<ZCOAramMessage*>(ZCOHeap::alloc(sizeof(ZCOAramMessage), -4, system));
  void* memory = ZCOHeap::alloc(sizeof(ZCOAramCommand), -4, system);
  // Both allocations are tested before anything is posted, so a failure frees the one that
  // succeeded and the manager never sees a half-built request.
  if (message == nullptr || memory == nullptr) {
    ZCOReportf("ZCOAramPiece: no memory in the system heap for a transfer of 0x%X bytes\n", length);
    if (message != nullptr) ZCOHeap::free(message, system);
    if (memory != nullptr) ZCOHeap::free(memory, system);
    return nullptr;
  }
  auto* command = ::new (memory) ZCOAramCommand(direction, source, destination, length, block, callback);
  *message = {ZCOAramMessage::kStartTransfer, command};
  // Blocks while the manager's queue is full, with the transfer mutex held. The command must be
  // complete by now, since the manager thread can take it up at once.
  OSPostMessage(managerQueue, message, kOSMessageBlock);
  if (callback != nullptr) sCommandList.append(&command->mLink);
  return command;
}

// Meant for a command that completes through its own queue: doneDMA itself posts nothing there
// when a callback or a queue override is set, and a blocking call would then keep waiting with the
// transfer mutex held.
bool ZCOAramPiece::sync(ZCOAramCommand* command, bool poll) {
  TTransferLock lock;
  if (OSTakeMessage(&command->mQueue, nullptr, poll ? 0 : kOSMessageBlock) == 0) return false;
  sCommandList.remove(&command->mLink);
  return true;
}

bool ZCOAramPiece::orderSync(std::int32_t direction, std::uintptr_t source, std::uintptr_t destination,
                             std::uint32_t length, ZCOAramRegion* block) {
  TTransferLock lock;
  ZCOAramCommand* command = orderAsync(direction, source, destination, length, block, nullptr);
  if (command == nullptr) return false;
  // Waiting with the mutex held cannot lock out the completion, because doneDMA never takes it.
  OSTakeMessage(&command->mQueue, nullptr, kOSMessageBlock);
  sCommandList.remove(&command->mLink);
  destroyCommand(command);
  return true;
}

void ZCOAramPiece::destroyCommand(ZCOAramCommand* command) {
  // The explicit destructor call pairs with the placement new in orderAsync; the heap only gets
  // the raw memory back.
  command->~ZCOAramCommand();
  ZCOHeap::free(command, nullptr);
}

void ZCOAramPiece::startDMA(ZCOAramCommand* command) {
  // Only the main-memory side goes through the CPU cache; the other address lies in ARAM and needs
  // no cache care.
  void* mainSide = reinterpret_cast<void*>(command->mDirection == ZCOAramCommand::kToAram ? command->mSource
                                                                                          : command->mDestination);
  if (command->mDirection == ZCOAramCommand::kToAram) {
    // The DMA reads memory and not the cache, so data still held in dirty lines must be written
    // out first.
    DCFlushDataRange(mainSide, command->mLength);
  } else {
    // Dirty lines left over the destination could be written back later, on top of the bytes the
    // DMA has delivered.
    DCDiscardDataRange(mainSide, command->mLength);
  }
  ARQSubmitTransfer(&command->mRequest, 0, static_cast<std::uint32_t>(command->mDirection), 0, command->mSource,
                    command->mDestination, command->mLength, doneDMA);
}

void ZCOAramPiece::doneDMA(ARQTransferRecord* request) {
  auto* command = reinterpret_cast<ZCOAramCommand*>(request);
  if (command->mDirection == ZCOAramCommand::kFromAram) {
    // Discarded a second time, since lines of the destination may have been loaded into the cache
    // while the transfer ran and would hide the new data.
    DCDiscardDataRange(reinterpret_cast<void*>(command->mDestination), command->mLength);
  }
  // The decompression service takes over from here, so neither the callback nor a queue is
  // signalled at this point.
  if (command->mCompletionKind == ZCOAramCommand::kCompletionDecompress) {
    ZCODecompService::postRequest(static_cast<ZCODecompRequest*>(command->mDecompRequest));
    return;
  }
  if (command->mCompletionKind != ZCOAramCommand::kCompletionDeliver) return;
  // A callback takes precedence over both queues; a command with one gets no message from here.
  if (command->mCallback != nullptr) {
    command->mCallback(command);
    return;
  }
  OSMessageRing* queue = command->mQueueOverride != nullptr ? command->mQueueOverride : &command->mQueue;
  // The message is the command itself, so a queue shared by several commands can tell which one
  // finished. The post does not wait, as interrupt context must not block.
  OSPostMessage(queue, command, 0);
}
