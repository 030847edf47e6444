// Transfers between main memory and ARAM: the requester builds a command, the ARAM manager thread
// submits it to the DMA queue, and the completion comes back to the requester.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "port/console/aram/ar.h"
#include "port/console/os/os_sync.h"

class ZCOAramRegion;
struct ZCOAramCommand;
using ZCOAramCallback = void (*)(ZCOAramCommand* command);

// One transfer, on the system heap from its tail. The DMA request comes first: the completion
// finds the command from it.
struct ZCOAramCommand {
  enum : std::int32_t { kToAram = 0, kFromAram = 1 };
  enum : std::uint32_t { kCompletionDeliver = 0, kCompletionDecompress = 2 };

  ZCOAramCommand(std::int32_t direction, std::uintptr_t source, std::uintptr_t destination, std::uint32_t length,
                 ZCOAramRegion* block, ZCOAramCallback callback);

  ARQTransferRecord mRequest;
  ZSPPtrLink mLink;  // in the command list while an asynchronous command with a callback is pending
  std::int32_t mDirection;
  std::uint32_t mLength;
  std::uintptr_t mSource;       // main-memory pointer or ARAM address, by direction
  std::uintptr_t mDestination;
  ZCOAramRegion* mBlock;  // carried for the requester
  ZCOAramCallback mCallback;
  OSMessageRing* mQueueOverride;  // null: mQueue
  std::uint32_t mCompletionKind;
  void* mDecompRequest;  // with kCompletionDecompress
  OSMessageRing mQueue;
  OSMessage mQueueSlot;
};

// Lock rules: the transfer mutex (recursive) guards the command list and the issuing of
// commands; orderSync holds it through its wait, which serialises all transfers. Completions are
// delivered without it, in interrupt context.
class ZCOAramPiece {
public:
  // Main-memory and ARAM addresses must be multiples of 32 (fatal otherwise); lengths need not be.
  // Null when no ARAM manager runs or the command cannot be allocated.
  static ZCOAramCommand* orderAsync(std::int32_t direction, std::uintptr_t source, std::uintptr_t destination,
                                    std::uint32_t length, ZCOAramRegion* block, ZCOAramCallback callback);
  // Waits for the completion (poll: one try, false when none has arrived). The owner destroys the
  // command afterwards with destroyCommand.
  static bool sync(ZCOAramCommand* command, bool poll);
  // A whole transfer; false when it could not be issued.
  static bool orderSync(std::int32_t direction, std::uintptr_t source, std::uintptr_t destination,
                        std::uint32_t length, ZCOAramRegion* block);
  static void destroyCommand(ZCOAramCommand* command);

  // On the ARAM manager thread.
  static void startDMA(ZCOAramCommand* command);
  // The DMA completion, in interrupt context.
  static void doneDMA(ARQTransferRecord* request);

  static ZSPPtrList& commandList();
};
