// Parameter files: named, typed values of the actors' tunable numbers, read over the defaults an
// owner declares, from the stage's scene archive or the parameter archive.
#pragma once

#include <cstdint>
#include <cstring>

#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"

class TParamBlock;
class ZCOFileLoader;

class TParamEntry {
public:
  // Appends the entry to the owner's list; `width` is the value's size in the file.
  TParamEntry(TParamBlock* owner, std::uint16_t hash, const char* name, std::uint32_t width);
  TParamEntry(const TParamEntry&) = delete;
  TParamEntry& operator=(const TParamEntry&) = delete;
  // Reads the value (big-endian, the entry's own width) from the stream.
  virtual void read(ZSPInputStream& stream) {}

  std::uint16_t mHash;
  const char* mName;
  TParamEntry* mNext = nullptr;
  std::uint32_t mWidth;
};

// A value of type T: std::uint8_t, std::int16_t, std::int32_t, float, or three floats.
template <class T>
class TParamT final : public TParamEntry {
public:
  TParamT(TParamBlock* owner, const char* name, const T& value)
      : TParamEntry(owner, TNameRef::hashName(name), name, sizeof(T)), mValue(value) {}
  void read(ZSPInputStream& stream) override { readBigEndian(stream, mValue); }
  const T& get() const { return mValue; }
  void set(const T& value) { mValue = value; }

  T mValue;

private:
  // Each 4-byte group of a vector is swapped on its own; a short read leaves the value as it was.
  template <class U>
  static void readBigEndian(ZSPInputStream& stream, U& value) {
    std::uint8_t bytes[sizeof(U)];
    if (stream.read(bytes, sizeof bytes) != static_cast<std::int32_t>(sizeof bytes)) return;
    constexpr std::uint32_t group = sizeof(U) % 4 == 0 ? 4 : sizeof(U);
    for (std::uint32_t at = 0; at < sizeof bytes; at += group) {
      for (std::uint32_t i = 0; i < group / 2; ++i) {
        const std::uint8_t t = bytes[at + i];
        bytes[at + i] = bytes[at + group - 1 - i];
        bytes[at + group - 1 - i] = t;
      }
    }
    std::memcpy(&value, bytes, sizeof bytes);
  }
};

struct TParamVec {
  float x, y, z;
};

class TParamBlock {
public:
  explicit TParamBlock(const char* path) : mPath(path) {}

  // Reads the file's values over the defaults; false when the file is not found.
  bool load(const char* path);
  bool load() { return load(mPath); }
  void readValues(ZSPInputStream& stream);
  // Puts back the default of every float and float vector that is not finite (a file's NaN or
  // infinity would reach counts, ratios and angles), reporting each with the file's path;
  // `defaults` is a fresh block of the same kind, whose entries come in the same order. Returns
  // how many.
  std::int32_t keepFiniteFloats(const TParamBlock& defaults);

  // The "params" and "scene" volumes that load searches; the stage set-up binds them at its start
  // and forgets them at its end.
  static void bindArchives();
  static void unbindArchives();

  const char* mPath;
  TParamEntry* mFirst = nullptr;
};
