// The audio kernel's memory: its heap in main memory, the bump allocator over its audio-memory
// area, and small copy, clear and fill helpers.
#pragma once

#include <cstdint>

class ZCOHeap;

// Stores `heap`; with none, makes a 0xC8000-byte solid heap inside a standard heap of the root.
void setupAudioHeap(ZCOHeap* heap);
ZCOHeap* audioHeap();
// 32-byte aligned; null when the heap is exhausted or not set up.
void* audioAlloc(std::uint32_t size);
// Free bytes of the audio heap (0 without one); builders compare it before and after.
std::int32_t audioHeapFreeSize();

struct AramArea {
  std::uint32_t base;
  std::uint32_t current;
  std::uint32_t size;
  std::uint32_t count;
  std::uint32_t last;
};
void aramAreaSetup(AramArea* area, std::uint32_t base, std::uint32_t size);
// The kernel's area: ARUserBase + 0xC000 up to `end` (0: 0x400000).
void aramAreaInit(std::uint32_t end);
AramArea* aramArea();
// Rounded up to 32; 0 when the area has no base or too little room.
std::uint32_t aramAreaAlloc(std::uint32_t size);
std::uint32_t aramAreaRemaining();
// The whole remainder less 32 bytes; its size goes to `size`.
std::uint32_t aramAreaAllocRest(std::uint32_t* size);

void audioCopy(const void* source, void* destination, std::uint32_t n);
void audioZero(void* pointer, std::uint32_t n);
// 0xFADEBABE12345678 into the 64-bit words 1 .. n - 1.
void fillStackPattern(std::uint64_t* words, std::uint32_t n);
// Profiling marks around the DSP and DAC work; they have no effect.
void profileBegin(int slot, const char* name);
void profileEnd(int slot);
