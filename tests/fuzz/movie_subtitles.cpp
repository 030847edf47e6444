// Fuzz target: a movie subtitle file loaded into the message table, then every line's text
// converted for the text boxes as the European build converts it and copied as the others copy
// it: the result stays in its buffer and ends with its end code.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Screen/BmgTable.h"
#include "Screen/MovieSubtitleData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

namespace {
// Where the lookups' results go, so that they are made.
volatile std::uint32_t gSink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x20000) return 0;
  const std::vector<std::uint8_t> image(data, data + size);
  static TBmgTable table;
  table = TBmgTable();
  table.loadImage(image.data(), static_cast<std::uint32_t>(image.size()), "fuzz.bmg");
  // One byte past the buffer is watched: the conversion never writes it.
  static char out[kSubtitleTextBytes + 1];
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < table.mEntryCount; ++i) {
    const TBmgEntry* entry = table.getEntry(i);
    if (entry == nullptr) __builtin_trap();
    out[kSubtitleTextBytes] = 0x5A;
    const std::uint32_t n = convertSubtitleLine(table, *entry, out);
    if (n >= kSubtitleTextBytes || out[n] != '\0' || out[kSubtitleTextBytes] != 0x5A) __builtin_trap();
    const TSubtitleForm& copied = subtitleForm(port::Region::US);
    out[copied.textBytes] = 0x5A;
    const std::uint32_t m = subtitleLineText(copied, table, *entry, out);
    if (m >= copied.textBytes || out[m] != '\0' || out[copied.textBytes] != 0x5A) __builtin_trap();
    sum += n + m + static_cast<std::uint32_t>(entry->mValue0 ^ entry->mValue1);
  }
  gSink = sum;
  return 0;
}
