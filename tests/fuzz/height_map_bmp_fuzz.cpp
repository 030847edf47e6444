// Fuzz target of the planes' height-map reader over any bytes, copied into a buffer of their exact
// size so that the sanitizer sees any read past it. A map is taken exactly when its header gives at
// least 64 x 64 pixels and the file holds 1078 + width x height bytes; a refusal says why and leaves
// the heights untouched; a taken map's heights are its top rows' first 64 pixels, worked out here
// from the header by an independent walk, each within the 3000 of the pixel range over the base.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MapObj/HeightMapBmp.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::int64_t s32le(const std::vector<std::uint8_t>& f, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | f[at + i];
  return static_cast<std::int32_t>(u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  constexpr std::int32_t kCount = 64;
  constexpr float kBase = -250.0f;
  const std::vector<std::uint8_t> file(data, data + size);
  std::vector<float> heights(kCount * kCount, 12345.0f);
  const char* why = readHeightMapBmp(file.empty() ? nullptr : file.data(), file.size(), kCount, kBase, heights.data());
  const bool headers = size >= 1078;
  const std::int64_t width = headers ? s32le(file, 18) : 0;
  const std::int64_t height = headers ? s32le(file, 22) : 0;
  const bool fits = headers && width >= kCount && height >= kCount &&
                    static_cast<std::uint64_t>(1078 + width * height) <= static_cast<std::uint64_t>(size);
  check((why == nullptr) == fits);
  check((checkHeightMapBmp(file.empty() ? nullptr : file.data(), file.size(), kCount) == nullptr) == fits);
  if (why != nullptr) {
    check(*why != '\0');
    for (float h : heights) check(h == 12345.0f);
    return 0;
  }
  for (std::int64_t r = 0; r < kCount; ++r) {
    const std::int64_t stored = height - 1 - r;
    for (std::int64_t c = 0; c < kCount; ++c) {
      const std::uint8_t v = file[static_cast<std::size_t>(1078 + stored * width + c)];
      const float h = heights[static_cast<std::size_t>(r * kCount + c)];
      check(h == static_cast<float>(v) * 3000.0f / 255.0f + kBase);
      check(h >= kBase && h <= kBase + 3000.0f);
    }
  }
  return 0;
}
