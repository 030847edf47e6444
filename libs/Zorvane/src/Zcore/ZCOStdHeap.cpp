// OS-backed heap operations.
#include "Zcore/ZCOStdHeap.h"

#include <new>

#include "Zcore/ZCOAddress.h"
#include "Zcore/ZCOHeapOS.h"
#include "port/console/osheap/os_heap.h"

// Passes allocation and release on to an OS heap made over this heap's range, and keeps only its
// handle. A handle of -1 makes alloc return null and free do nothing. Operations without support
// here, such as resize, freeTail and the free-size queries, only report, and the ones with a
// result return -1. Teardown settles deferred releases and destroys disposers before the OS heap
// is dropped, since both still concern its cells.
ZCOStdHeap::ZCOStdHeap(void* start, std::uint32_t size, ZCOHeap* parent, bool reportErrors)
    : ZCOHeap(start, size, parent, reportErrors), mOSHeap(OSMakeHeap(mStart, mEnd)) {}

ZCOStdHeap::~ZCOStdHeap() {
  drainDeferredReleases();
  destroyDisposers();
  if (mOSHeap != -1) OSDropHeap(mOSHeap);
}

ZCOStdHeap* ZCOStdHeap::create(std::uint32_t size, ZCOHeap* parent, bool reportErrors) {
  size &= ~31u;
  ZCOHeap* from;
  void* memory = allocForChild(size, 32, parent, kZCOStdHeapRecordSpace, 1, &from);
  if (memory == nullptr) return nullptr;
  auto* record = static_cast<std::uint8_t*>(memory);
  // The record takes the front of the parent's block; the OS heap gets only the bytes behind it.
  return ::new (record) ZCOStdHeap(record + kZCOStdHeapRecordSpace, size - kZCOStdHeapRecordSpace, from, reportErrors);
}

void* ZCOStdHeap::alloc(std::uint32_t size, std::int32_t alignment) {
  if (mOSHeap == -1) return nullptr;
  // OS heap cells are 32-byte aligned whatever the alignment asks.
  void* block = OSHeapAllocate(mOSHeap, static_cast<std::ptrdiff_t>(size));
  if (block != nullptr) return block;
  return allocFailed(size, alignment);
}

// Returns null whatever the failure callback does; the allocation is not repeated.
void* ZCOStdHeap::allocFailed(std::uint32_t size, std::int32_t alignment) {
  ZCOReportf("alloc: cannot alloc memory (0x%x byte).\n", size);
  callAllocFailure(size, alignment);
  return nullptr;
}

void ZCOStdHeap::free(void* pointer) {
  if (mOSHeap == -1) return;
  // A pointer outside the range is ignored without a report.
  if (ZCOAddressOf(pointer) < ZCOAddressOf(mStart) || ZCOAddressOf(pointer) > ZCOAddressOf(mEnd)) return;
  if (releaseMustWait()) {
    deferRelease(pointer, this);
    return;
  }
  OSHeapRelease(mOSHeap, pointer);
}

void ZCOStdHeap::releaseAll() {
  if (mOSHeap == -1) return;
  // Waiting releases name cells of the old OS heap, so they must be done before it is replaced.
  drainDeferredReleases();
  destroyDisposers();
  OSDropHeap(mOSHeap);
  // This can yield -1 again, after which alloc refuses every request.
  mOSHeap = OSMakeHeap(mStart, mEnd);
}

void ZCOStdHeap::freeTail() { ZCOReportf("freeTail: freeTail() is not work\n"); }

std::int32_t ZCOStdHeap::resize(void* pointer, std::uint32_t newSize) {
  ZCOReportf("resize: cannot resize memory block (%08x: %d)\n", ZCOAddress32(pointer), static_cast<int>(newSize));
  return -1;
}

std::int32_t ZCOStdHeap::getSize(void* pointer) {
  // Only a cell of this heap has a header to read.
  if (mOSHeap == -1 || ZCOAddressOf(pointer) < ZCOAddressOf(mStart) + sizeof(OSHeapCell) ||
      ZCOAddressOf(pointer) > ZCOAddressOf(mEnd)) {
    return -1;
  }
  return zco_os::osBlockSize(pointer);
}

std::int32_t ZCOStdHeap::getFreeSize() {
  ZCOReportf("getFreeSize: cannot get free size\n");
  return -1;
}

std::int32_t ZCOStdHeap::totalFreeSize() {
  ZCOReportf("getFreeSize: cannot get free size\n");
  return -1;
}

bool ZCOStdHeap::check() { return OSCheckHeap(mOSHeap) != -1; }

bool ZCOStdHeap::dump() {
  OSDumpHeap(mOSHeap);
  return OSCheckHeap(mOSHeap) != -1;
}

// With no usage figure to store, any two states recorded here compare as equal, whatever was
// allocated in between.
void ZCOStdHeap::recordState(ZCOHeapState* state, std::uint32_t id) {
  state->mId = id;
  state->mUsedSize = 0;
  state->mCheckCode = 0;
}

bool ZCOStdHeap::compareState(const ZCOHeapState& a, const ZCOHeapState& b) const {
  return a.mUsedSize == b.mUsedSize && a.mCheckCode == b.mCheckCode;
}
