// Binary streams with a sticky error bit: input over memory or an engine file, output over memory.
// Bytes move unchanged; readers convert the big-endian disc values themselves.
#pragma once

#include <cstdint>

// Seek origins of seekRaw and seek.
enum : int {
  kZSPSeekStart = 0,    // position := offset
  kZSPSeekCurrent = 1,  // position := position + offset
  kZSPSeekEnd = 2,      // position := length - offset (a positive offset moves back from the end)
};

// The position a seek arrives at, clamped to [0, length]; an unknown origin stays put. Shared by
// every seekable stream.
std::int32_t ZSPSeekTarget(std::int32_t position, std::int32_t length, std::int32_t offset, int origin);

class ZSPInputStream {
public:
  virtual ~ZSPInputStream() {}
  virtual std::int32_t remaining() const = 0;
  // Reads and discards one byte at a time; the first short read sets the error bit and stops.
  virtual std::int32_t skip(std::int32_t count);
  // Delivers at most `count` bytes, 0 at the end; never writes past destination + count.
  virtual std::int32_t readRaw(void* destination, std::int32_t count) = 0;

  // Sets the error bit on a short read; returns the bytes delivered.
  std::int32_t read(void* destination, std::int32_t count);
  // A stored string (big-endian u16 length L, then L bytes) into a buffer of `capacity` bytes:
  // at most capacity - 1 bytes are kept and NUL-terminated, the rest is skipped so that the stream
  // ends up behind the whole string. The error bit is set when the string is cut short by the end
  // of the stream, not when the buffer is too small. Null when the length cannot be read or the
  // capacity is 0.
  char* readString(char* buffer, std::uint32_t capacity);
  char* readStringInto(char* buffer, std::uint32_t capacity) { return readString(buffer, capacity); }
  // The stored string in a new L + 1 byte array (operator new[], the current engine heap); null
  // when the length cannot be read or the memory cannot be had (the string is skipped then).
  char* readStringNew();

  bool hasError() const { return (mStatus & 1) != 0; }
  std::uint8_t status() const { return mStatus; }

  std::uint8_t mStatus = 0;  // bit 0: error, set by short reads and skips, cleared only by seek

protected:
  void setError() { mStatus |= 1; }
  // The length of a stored string; false (with the error bit) when its two bytes do not arrive.
  bool readStringLength(std::uint16_t* length);
};

// A seekable input stream.
class ZSPRandomInputStream : public ZSPInputStream {
public:
  std::int32_t remaining() const override { return length() - position(); }
  // Error bit when the distance moved differs from `count`.
  std::int32_t skip(std::int32_t count) override;
  virtual std::int32_t length() const = 0;
  virtual std::int32_t position() const = 0;
  // Returns the distance moved (new position - old position).
  virtual std::int32_t seekRaw(std::int32_t offset, int origin) = 0;

  // Clears the error bit.
  void seek(std::int32_t offset, int origin);
  // Reads without moving; returns the bytes delivered (0 and no seek when none arrived).
  std::int32_t peek(void* destination, std::int32_t count);
  // Moves up to the next multiple of n (a power of two); returns the bytes moved.
  std::int32_t alignTo(std::int32_t n);
};

class ZSPMemoryInputStream : public ZSPRandomInputStream {
public:
  ZSPMemoryInputStream() = default;
  ZSPMemoryInputStream(const void* buffer, std::int32_t length) { setMemory(buffer, length); }

  // Position 0; the status is left as it is.
  void setMemory(const void* buffer, std::int32_t length);
  std::int32_t readRaw(void* destination, std::int32_t count) override;
  std::int32_t length() const override { return mLength; }
  std::int32_t position() const override { return mPosition; }
  std::int32_t seekRaw(std::int32_t offset, int origin) override;

  const std::uint8_t* mBuffer = nullptr;
  std::int32_t mLength = 0;
  std::int32_t mPosition = 0;
};

class ZSPOutputStream {
public:
  virtual ~ZSPOutputStream() {}
  // Writes `value` count times, one byte per writeRaw; the first short write sets the error bit.
  virtual std::int32_t fill(std::int32_t count, std::uint8_t value);
  virtual std::int32_t writeRaw(const void* source, std::int32_t count) = 0;

  // Sets the error bit on a short write; returns the bytes written.
  std::int32_t write(const void* source, std::int32_t count);

  bool hasError() const { return (mStatus & 1) != 0; }

  std::uint8_t mStatus = 0;  // bit 0: error
};

class ZSPMemoryOutputStream : public ZSPOutputStream {
public:
  ZSPMemoryOutputStream() = default;
  ZSPMemoryOutputStream(void* buffer, std::int32_t length) { setMemory(buffer, length); }

  void setMemory(void* buffer, std::int32_t length);
  std::int32_t writeRaw(const void* source, std::int32_t count) override;
  virtual std::int32_t length() const { return mLength; }
  virtual std::int32_t position() const { return mPosition; }
  // Clears the error bit.
  virtual void seek(std::int32_t offset, int origin);
  virtual std::int32_t remaining() const { return mLength - mPosition; }
  virtual std::int32_t seekRaw(std::int32_t offset, int origin);

  std::uint8_t* mBuffer = nullptr;
  std::int32_t mLength = 0;
  std::int32_t mPosition = 0;
};
