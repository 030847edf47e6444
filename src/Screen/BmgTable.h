// The message table: one message file's index copied into entries fetched by number, with the
// texts left in the file image (owned by the file loader's resource cache).
#pragma once

#include <cstdint>

struct TBmgEntry {
  std::uint32_t mTextOffset;  // from the table's text base
  // The balloon help's priority; a subtitle line's start and end frames.
  std::int16_t mValue0;
  std::int16_t mValue1;
  // In file order; the first is the message's sound (voice) number.
  std::uint8_t mBytes[4];
};

class TBmgTable {
public:
  static constexpr std::uint16_t kMaxEntries = 255;
  static constexpr std::uint32_t kEntrySize = 12;

  TBmgTable() = default;
  // Loads as `load` does; the result is not reported.
  explicit TBmgTable(const char* path);

  // The file id when a text base was found, else -1. No such resource: -1, the table unchanged.
  std::int32_t load(const char* path);
  // The same over an image of `size` bytes (kBmgUnknownSize: the header's length alone bounds it);
  // `name` labels report lines. A broken section empties the table.
  std::int32_t loadImage(const void* data, std::uint32_t size, const char* name);
  // Null when the index (its low 16 bits) is not below the count.
  const TBmgEntry* getEntry(std::uint32_t index) const;
  // The entry's zero-terminated text; null without an entry, a text base, or a terminator inside
  // the file's texts.
  const char* getText(std::uint32_t index) const;

  std::uint16_t mEntryCount = 0;
  std::uint16_t mFileId = 0;
  const char* mTextBase = nullptr;
  TBmgEntry mEntries[kMaxEntries] = {};
  std::uint32_t mTextSize = 0;  // bytes of text data from mTextBase
};
