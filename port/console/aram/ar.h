// ARAM, the 16 MiB audio memory, and its DMA queue: copies happen at once, completions arrive
// later, in posting order, after a modelled bus time.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kARMemorySize = 0x1000000u;
inline constexpr std::uint32_t kARUserBase = 0x4000u;
// Only the low 24 bits of an ARAM address count.
inline constexpr std::uint32_t kARAddressMask = 0xFFFFFFu;

struct ARQTransferRecord;
using ARQCallback = void (*)(ARQTransferRecord* record);

// Owned by the caller; it must live until its callback has run. The values are the caller's: ARAM
// addresses are not rewritten.
struct ARQTransferRecord {
  ARQTransferRecord* next;  // set to null
  std::uintptr_t owner;     // stored only
  std::uint32_t direction;  // 0: main memory -> ARAM, any other value: ARAM -> main memory
  std::uint32_t priority;   // stored only
  std::uintptr_t source;       // host address, or ARAM address (direction != 0)
  std::uintptr_t destination;  // ARAM address (direction 0), or host address
  std::uint32_t length;
  ARQCallback callback;  // may be null
};

// Sets up the block stack over the caller's array of `length` sizes (depth 0); returns 0x4000.
std::uint32_t ARSetupMemory(std::uint32_t* blockSizes, std::uint32_t length);
// Returns the top address and raises it by `size`; the size is recorded when an array is set.
std::uint32_t ARPushBlock(std::uint32_t size);
// Pops the last size (0 when none) into `size` (may be null) and returns the new top.
std::uint32_t ARPopBlock(std::uint32_t* size);
std::uint32_t ARUserBase();
std::uint32_t ARMemorySize();
void AREnsureMemory();
// ARAM base + (address & 0xFFFFFF).
void* ARHostAddress(std::uint32_t address);

// Fills the record, copies the bytes now and queues the completion. A range that does not fit in
// ARAM ((address & 0xFFFFFF) + length above 16 MiB) is a fatal stop.
void ARQSubmitTransfer(ARQTransferRecord* record, std::uintptr_t owner, std::uint32_t direction,
                       std::uint32_t priority, std::uintptr_t source, std::uintptr_t destination,
                       std::uint32_t length, ARQCallback callback);

namespace port::audio {
// Completions delivered, and deliveries held back because their poster was still running on.
void dma_stats(std::uint64_t* completions, std::uint64_t* holds);
}  // namespace port::audio

// Tests only: the queue's clock (ns) and the reading of a posting thread's host cycle count, so a
// test decides what time it is and how far a poster has run. Null restores the host's.
using ARQTestClock = std::int64_t (*)();
using ARQTestCycles = std::uint64_t (*)();
void ARQTestSetClock(ARQTestClock nowNs, ARQTestCycles posterCycles);
