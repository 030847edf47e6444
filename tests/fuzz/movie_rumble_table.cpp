// Fuzz target: a movie rumble table attached as the movie rumble attaches it (checked whole, then
// converted in place), a second attach of the converted image (which must change nothing), then
// every row read for its frames and type name.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Screen/MovieSubtitleData.h"
#include "Strategic/FieldTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

namespace {
// Where the lookups' results go, so that they are made.
volatile std::uint32_t gSink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x10000) return 0;
  // Exactly the input's bytes on a heap block of their own, 4-byte aligned as the loader gives them:
  // a read past the image's end lands outside the block.
  std::vector<std::uint8_t> bytes(data, data + size);
  std::vector<std::uint32_t> words((size + 3) / 4);
  if (size != 0) std::memcpy(words.data(), data, size);
  auto* image = size % 4 == 0 && size != 0 ? reinterpret_cast<std::uint8_t*>(words.data()) : bytes.data();
  TFieldTable table;
  if (!table.attach(image, static_cast<std::uint32_t>(size))) return 0;
  const std::vector<std::uint8_t> converted(image, image + size);
  TFieldTable again;
  if (!again.attach(image, static_cast<std::uint32_t>(size)) || std::memcmp(image, converted.data(), size) != 0) {
    __builtin_trap();
  }
  std::uint32_t sum = 0;
  const std::int32_t rows = again.entryCount();
  for (std::int32_t r = -1; r <= rows && r < 200; ++r) {
    std::int32_t start = 0, end = 0, type = -2;
    readMovieRumbleRow(again, r, &start, &end, &type);
    if (type < -2 || type > 3) __builtin_trap();
    sum += static_cast<std::uint32_t>(start ^ end ^ type);
  }
  gSink = sum;
  return 0;
}
