// Message files ('.bmg'): the walk over their sections, the lookup of one message's text and the
// save screen's table from memory-card results to message numbers. A file is big-endian and used
// in place; nothing here copies or swaps it.
#pragma once

#include <cstdint>

// Size a caller passes when it does not know how many bytes the image holds: the length field of
// the header then bounds the walk alone.
constexpr std::uint32_t kBmgUnknownSize = 0xFFFFFFFFu;

constexpr std::uint32_t kBmgTagInf1 = 0x494E4631;  // 'INF1'
constexpr std::uint32_t kBmgTagDat1 = 0x44415431;  // 'DAT1'

inline std::uint16_t BmgReadU16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
inline std::uint32_t BmgReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct TBmgSection {
  std::uint32_t tag = 0;
  std::uint32_t start = 0;  // from the file's first byte
  std::uint32_t size = 0;   // the whole section, its 8-byte header included
};

// The sections of one file, from offset 32 up to the header's length in 32-byte units (never past
// `available` bytes). A section under 8 bytes or reaching past that end stops the walk: `next`
// then answers false, `broken` true, and one report line names the file.
class TBmgSections {
public:
  // `name` only labels the report line (null: the image's address).
  TBmgSections(const void* data, std::uint32_t available, const char* name);
  bool next(TBmgSection& section);
  bool broken() const { return mBroken; }
  // The header's section count (0 when the header itself is cut short).
  std::uint32_t declaredCount() const { return mDeclaredCount; }
  const std::uint8_t* bytes() const { return mData; }
  // End of the walk's span, from the file's first byte.
  std::uint32_t end() const { return mEnd; }
  // Reports a fault of this file's contents, the way the walk reports its own stops.
  void report(const char* what, std::uint32_t offset) const;

private:
  const std::uint8_t* mData;
  const char* mName;
  std::uint32_t mEnd = 0;
  std::uint32_t mAt = 32;
  std::uint32_t mDeclaredCount = 0;
  bool mBroken = false;
};

// The zero-terminated text of message n inside the file, or null: null data, n at or beyond the
// index's count, an entry of offset 0, a file without both sections, a broken section before both
// were found, or a text that is not terminated inside its section. The first form is bounded by
// the resource size the mounted volumes know for `data`.
const char* getBmgMessage(const void* data, std::uint32_t n);
const char* getBmgMessage(const void* data, std::uint32_t available, std::uint32_t n, const char* name);

// The save screen's message number for a memory-card result code.
std::int32_t cardResultMessageIndex(std::int32_t code);
