// Stream operations over memory and the shared string and seek logic of every stream.
#include "Zstream/ZSPStream.h"

#include <cstring>
#include <new>

// Moves bytes through streams whose derived classes supply the raw read, write and seek, while the
// shared code above them decides when the error bit is set. The raw calls only report a short
// count; the checked operations compare it with the request and record the error. Memory streams
// point into a buffer they do not own and keep a position between 0 and its length, and their
// seeks return to that range through one shared target calculation. The error bit stays until a
// seek, so a caller can make several reads and test once.
std::int32_t ZSPSeekTarget(std::int32_t position, std::int32_t length, std::int32_t offset, int origin) {
  // 64 bits keep the sum from overflowing before the clamp: position 2000000000 plus offset
  // 2000000000 gives 4000000000, which is then cut to the length.
  std::int64_t target;
  switch (origin) {
    case kZSPSeekStart: target = offset; break;
    case kZSPSeekCurrent: target = static_cast<std::int64_t>(position) + offset; break;
    // With length 100, offset 10 arrives at 90; offset -10 gives 110, which the clamp below cuts
    // to 100.
    case kZSPSeekEnd: target = static_cast<std::int64_t>(length) - offset; break;
    default: target = position; break;
  }
  if (target < 0) target = 0;
  if (target > length) target = length;
  return static_cast<std::int32_t>(target);
}

std::int32_t ZSPInputStream::skip(std::int32_t count) {
  std::int32_t skipped = 0;
  std::uint8_t byte;
  while (skipped < count) {
    if (readRaw(&byte, 1) != 1) {
      setError();
      break;
    }
    ++skipped;
  }
  return skipped;
}

std::int32_t ZSPInputStream::read(void* destination, std::int32_t count) {
  const std::int32_t delivered = readRaw(destination, count);
  if (delivered != count) setError();
  return delivered;
}

bool ZSPInputStream::readStringLength(std::uint16_t* length) {
  std::uint8_t bytes[2];
  if (read(bytes, 2) != 2) return false;
  *length = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  return true;
}

char* ZSPInputStream::readString(char* buffer, std::uint32_t capacity) {
  std::uint16_t length;
  if (!readStringLength(&length)) {
    if (capacity != 0) buffer[0] = '\0';
    return nullptr;
  }
  // Compared in full width: a buffer of 64 KiB or more holds any stored string.
  const std::int32_t kept = length < capacity ? length : (capacity == 0 ? 0 : static_cast<std::int32_t>(capacity - 1));
  std::int32_t moved = 0;
  // Uses readRaw, not read, because the error is decided once at the end from the total of kept
  // and skipped bytes.
  if (kept > 0) moved = readRaw(buffer, kept);
  if (capacity != 0) buffer[moved] = '\0';
  // Length 10 with capacity 4 keeps 3 bytes, puts the NUL at buffer[3] and skips 7; moved is then
  // 10 and no error is set. After a short read the skip is left out, as the stream has already run
  // dry.
  if (moved == kept && length > kept) moved += skip(length - kept);
  if (moved != length) setError();
  return capacity == 0 ? nullptr : buffer;
}

char* ZSPInputStream::readStringNew() {
  std::uint16_t length;
  if (!readStringLength(&length)) return nullptr;
  char* text = new (std::nothrow) char[length + 1u];
  if (text == nullptr) {
    if (skip(length) != length) setError();
    return nullptr;
  }
  const std::int32_t moved = length == 0 ? 0 : readRaw(text, length);
  // A short read still yields a terminated string of the bytes that came; the caller learns of the
  // cut from the error bit, not from a null result.
  text[moved] = '\0';
  if (moved != length) setError();
  return text;
}

std::int32_t ZSPRandomInputStream::skip(std::int32_t count) {
  // seekRaw clamps, so with 5 bytes left a skip of 8 moves 5, returns 5 and sets the error bit.
  const std::int32_t moved = seekRaw(count, kZSPSeekCurrent);
  if (moved != count) setError();
  return moved;
}

void ZSPRandomInputStream::seek(std::int32_t offset, int origin) {
  seekRaw(offset, origin);
  mStatus &= ~1u;
}

std::int32_t ZSPRandomInputStream::peek(void* destination, std::int32_t count) {
  const std::int32_t start = position();
  const std::int32_t delivered = readRaw(destination, count);
  if (delivered != count) setError();
  if (delivered <= 0) return 0;
  // seekRaw leaves the status alone, so the error of a short peek survives the move back; seek
  // would clear it.
  seekRaw(start, kZSPSeekStart);
  return delivered;
}

std::int32_t ZSPRandomInputStream::alignTo(std::int32_t n) {
  if (n <= 1) return 0;
  const std::int32_t at = position();
  // Position 13 with n = 8 gives 13 + 7 = 20, masked to 16, so 3 bytes are wanted; a position
  // already on a multiple wants 0.
  const std::int32_t aligned = static_cast<std::int32_t>((static_cast<std::int64_t>(at) + n - 1) & ~static_cast<std::int64_t>(n - 1));
  const std::int32_t wanted = aligned - at;
  if (wanted == 0) return 0;
  const std::int32_t moved = seekRaw(aligned, kZSPSeekStart);
  if (moved != wanted) setError();
  return moved;
}

void ZSPMemoryInputStream::setMemory(const void* buffer, std::int32_t length) {
  mBuffer = static_cast<const std::uint8_t*>(buffer);
  mLength = length < 0 ? 0 : length;
  mPosition = 0;
}

std::int32_t ZSPMemoryInputStream::readRaw(void* destination, std::int32_t count) {
  const std::int32_t left = mLength - mPosition;
  const std::int32_t delivered = count < left ? count : left;
  // Catches the end of the data as well as a zero or negative count, so memcpy never gets a
  // negative size.
  if (delivered <= 0) return 0;
  std::memcpy(destination, mBuffer + mPosition, static_cast<std::size_t>(delivered));
  mPosition += delivered;
  return delivered;
}

std::int32_t ZSPMemoryInputStream::seekRaw(std::int32_t offset, int origin) {
  const std::int32_t old = mPosition;
  mPosition = ZSPSeekTarget(mPosition, mLength, offset, origin);
  return mPosition - old;
}

std::int32_t ZSPOutputStream::fill(std::int32_t count, std::uint8_t value) {
  std::int32_t written = 0;
  while (written < count) {
    if (writeRaw(&value, 1) != 1) {
      mStatus |= 1;
      break;
    }
    ++written;
  }
  return written;
}

std::int32_t ZSPOutputStream::write(const void* source, std::int32_t count) {
  const std::int32_t written = writeRaw(source, count);
  if (written != count) mStatus |= 1;
  return written;
}

void ZSPMemoryOutputStream::setMemory(void* buffer, std::int32_t length) {
  mBuffer = static_cast<std::uint8_t*>(buffer);
  mLength = length < 0 ? 0 : length;
  mPosition = 0;
}

std::int32_t ZSPMemoryOutputStream::writeRaw(const void* source, std::int32_t count) {
  const std::int32_t left = mLength - mPosition;
  const std::int32_t written = count < left ? count : left;
  // A full buffer writes nothing and returns 0; write and fill turn that into the error bit.
  if (written <= 0) return 0;
  std::memcpy(mBuffer + mPosition, source, static_cast<std::size_t>(written));
  mPosition += written;
  return written;
}

void ZSPMemoryOutputStream::seek(std::int32_t offset, int origin) {
  seekRaw(offset, origin);
  mStatus &= ~1u;
}

std::int32_t ZSPMemoryOutputStream::seekRaw(std::int32_t offset, int origin) {
  const std::int32_t old = mPosition;
  mPosition = ZSPSeekTarget(mPosition, mLength, offset, origin);
  return mPosition - old;
}
