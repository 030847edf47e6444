// Sequence archive header files: the big-endian header is converted to host order once, and every
// entry look-up is bounded by the entries the file really holds.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kArchiveHeaderSize = 32;
inline constexpr std::uint32_t kArchiveEntrySize = 32;
inline constexpr std::uint32_t kArchiveDataNameMax = 16;

struct ArchiveEntry {
  std::uint8_t mUnconverted[12];
  std::uint16_t mWord12;
  std::int16_t mRedirect;  // -1: the entry stands for itself
  std::uint32_t mWord16;
  std::uint32_t mWord20;
  std::uint32_t mOffset;  // in the archive's data file
  std::uint32_t mSize;
};
static_assert(sizeof(ArchiveEntry) == kArchiveEntrySize);

// The entries a header of `size` bytes holds: min(its count, (size - 32) / 32); 0 below 32 bytes.
std::uint32_t archiveUsableEntries(const std::uint8_t* header, std::uint32_t size);
// Converts the words at 8 and 12 and the usable entries' words in place (a header shorter than 32
// bytes is left as it is); clears the word at 8.
void archiveConvertHeader(std::uint8_t* header, std::uint32_t size);
// The data file name at 16 (at most 16 bytes with its zero) into `out` (17 bytes); false with a
// report when it has no terminating zero within the field.
bool archiveDataName(const std::uint8_t* header, std::uint32_t size, char* out);
// Entry `index` after its redirections (converted header), or null when an index lies outside the
// usable entries or the redirections loop.
const ArchiveEntry* archiveResolveEntry(const std::uint8_t* header, std::uint32_t size, std::uint32_t index);
