// The map file's line reader over the disc.
#include "Zutil/ZTLMapFile.h"

#include "port/console/os/os_interrupt.h"

// Reads a disc file as text lines through one buffered window. open takes the length and marks the
// window empty, so the first readLine has to call fill; after that readLine copies byte by byte
// and refills when the position leaves the window. The DVD calls run with interrupts blocked, but
// the wait in fill restores the state between polls.
bool ZTLMapFileReader::open(const char* path) {
  const int state = OSBlockInterrupts();
  mOpen = DVDOpen(path, &mFile) != 0;
  OSSetInterruptState(state);
  if (!mOpen) return false;
  mLength = mFile.length;
  mPosition = 0;
  mValid = 0;
  mWindowStart = 0;
  return true;
}

void ZTLMapFileReader::close() {
  if (!mOpen) return;
  const int state = OSBlockInterrupts();
  DVDReleaseFile(&mFile);
  OSSetInterruptState(state);
  mOpen = false;
}

std::int32_t ZTLMapFileReader::fill() {
  // Disc reads work in 32-byte units, so offset and length are aligned: with 40 bytes left, 64 are
  // requested while mValid stays 40. The window is itself a multiple of 32, so rounding up cannot
  // overrun it.
  const std::uint32_t start = mPosition & ~31u;
  const std::uint32_t left = mLength - start;
  const std::uint32_t valid = left < sizeof mWindow ? left : static_cast<std::uint32_t>(sizeof mWindow);
  int state = OSBlockInterrupts();
  const int queued = DVDStartRead(&mFile, mWindow, static_cast<std::int32_t>((valid + 31) & ~31u), start, nullptr);
  OSSetInterruptState(state);
  if (queued == 0) return -1;
  for (;;) {
    state = OSBlockInterrupts();
    const std::int32_t fileState = DVDFileState(&mFile);
    OSSetInterruptState(state);
    if (fileState == 0) break;
    // A failed read would otherwise be polled for ever.
    if (fileState == -1) return -1;
  }
  mWindowStart = start;
  mValid = valid;
  return static_cast<std::int32_t>(valid);
}

std::int32_t ZTLMapFileReader::readLine(char* buffer, std::int32_t size) {
  if (!mOpen || buffer == nullptr || mPosition >= mLength) return -1;
  if (size < 2) return size;
  std::int32_t copied = 0;
  while (copied < size - 1 && mPosition < mLength) {
    if (mPosition < mWindowStart || mPosition >= mWindowStart + mValid)
      if (fill() <= 0) break;
    const char c = static_cast<char>(mWindow[mPosition - mWindowStart]);
    buffer[copied++] = c;
    ++mPosition;
    if (c == '\n') break;
  }
  buffer[copied] = 0;
  return copied;
}
