// The audio kernel's heap, its audio-memory bump allocator and helpers.
#include "Zsound/ZSIAudioHeap.h"

#include <cstring>

#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zcore/ZCOStdHeap.h"
#include "port/console/aram/ar.h"
#include "port/console/os/os_interrupt.h"

namespace {

// Provides the audio code's two memory sources: blocks in main memory from a heap, and addresses
// in audio memory from a pointer that only moves up. Both must be set up before use; until then
// audioAlloc returns null and aramAreaAlloc returns 0. Ranges of the audio-memory area are not
// given back one by one.
constexpr std::uint32_t kDefaultStdHeapSize = 0xC8100;
constexpr std::uint32_t kDefaultSolidHeapSize = 0xC8000;
constexpr std::uint32_t kAreaOffset = 0xC000;
constexpr std::uint32_t kDefaultAreaEnd = 0x400000;

ZCOHeap* sAudioHeap = nullptr;
AramArea sArea{};

}  // namespace

void setupAudioHeap(ZCOHeap* heap) {
  if (heap == nullptr) {
    // If either heap cannot be made, the stored heap is null and each later audioAlloc returns
    // null.
    ZCOStdHeap* parent = ZCOStdHeap::create(kDefaultStdHeapSize, ZCOHeap::rootHeap(), false);
    if (parent != nullptr) heap = ZCOSolidHeap::create(kDefaultSolidHeapSize, parent, false);
  }
  sAudioHeap = heap;
}

ZCOHeap* audioHeap() { return sAudioHeap; }

void* audioAlloc(std::uint32_t size) {
  if (sAudioHeap == nullptr) return nullptr;
  // Interrupts stay blocked while the heap is changed; the earlier state is then restored, so a
  // caller that had them blocked keeps them so.
  const int enabled = OSBlockInterrupts();
  void* p = new (sAudioHeap, 32) std::uint8_t[size];
  OSSetInterruptState(enabled);
  return p;
}

std::int32_t audioHeapFreeSize() { return sAudioHeap != nullptr ? sAudioHeap->getFreeSize() : 0; }

void aramAreaSetup(AramArea* area, std::uint32_t base, std::uint32_t size) {
  const std::uint32_t rounded = (base + 31u) & ~31u;
  const std::uint32_t lost = rounded - base;
  area->base = rounded;
  // A base of 0 marks an unusable area, hence size 0.
  area->size = base == 0 ? 0 : (size > lost ? size - lost : 0);
  area->current = rounded;
  area->count = 0;
  area->last = 0;
}

void aramAreaInit(std::uint32_t end) {
  const std::uint32_t base = ARUserBase() + kAreaOffset;
  const std::uint32_t top = end != 0 ? end : kDefaultAreaEnd;
  aramAreaSetup(&sArea, base, top > base ? top - base : 0);
}

AramArea* aramArea() { return &sArea; }

std::uint32_t aramAreaAlloc(std::uint32_t size) {
  const std::uint32_t rounded = (size + 31u) & ~31u;
  // The middle test catches sizes whose rounding wraps to 0. A request for 0 bytes succeeds and
  // returns the current address without moving it.
  if (sArea.base == 0 || rounded < size || rounded > aramAreaRemaining()) return 0;
  const std::uint32_t address = sArea.current;
  sArea.current += rounded;
  ++sArea.count;
  sArea.last = address;
  return address;
}

std::uint32_t aramAreaRemaining() { return sArea.base + sArea.size - sArea.current; }

std::uint32_t aramAreaAllocRest(std::uint32_t* size) {
  const std::uint32_t rest = aramAreaRemaining();
  // A remainder of 0x1000 gives 0xFE0; with 32 bytes or less left nothing is taken and the size is
  // reported as 0.
  const std::uint32_t take = rest > 32 ? rest - 32 : 0;
  if (size != nullptr) *size = take;
  return take != 0 ? aramAreaAlloc(take) : 0;
}

// Source and destination may overlap.
void audioCopy(const void* source, void* destination, std::uint32_t n) { std::memmove(destination, source, n); }

void audioZero(void* pointer, std::uint32_t n) { std::memset(pointer, 0, n); }

void fillStackPattern(std::uint64_t* words, std::uint32_t n) {
  // Word 0 is left as it is.
  for (std::uint32_t i = 1; i < n; ++i) words[i] = 0xFADEBABE12345678ull;
}

void profileBegin(int, const char*) {}
void profileEnd(int) {}
