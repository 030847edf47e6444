/*
 * Checks a height-map image held in memory and turns its pixels into grid heights. The reading
 * pass begins with the checking pass, so a refused file never has its pixels indexed and the
 * output array stays as it was. Success is a null pointer; a refusal is a text in one static
 * buffer, which the next refusal overwrites.
 */
#include "MapObj/HeightMapBmp.h"

#include <cstdio>

namespace {

std::int32_t readS32LE(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                   std::uint32_t{p[3]} << 24);
}

// One message buffer: the reader runs on the game thread only, and callers print the text before
// the next read.
char sWhy[160];

}  // namespace

const char* checkHeightMapBmp(const std::uint8_t* file, std::size_t size, std::int32_t count) {
  if (file == nullptr || size < kHeightMapPixelOffset) {
    std::snprintf(sWhy, sizeof sWhy, "it holds %zu bytes, fewer than the %u of its headers and palette",
                  file == nullptr ? std::size_t{0} : size, kHeightMapPixelOffset);
    return sWhy;
  }
  const std::int32_t width = readS32LE(file + 18);
  const std::int32_t height = readS32LE(file + 22);
  // For a positive count this also turns away negative dimensions, so the unsigned casts that
  // follow cannot wrap.
  if (width < count || height < count) {
    std::snprintf(sWhy, sizeof sWhy, "its image is %d x %d pixels, smaller than the plane's %d x %d", width, height,
                  count, count);
    return sWhy;
  }
  // In 64 bits the product of two positive 32-bit sizes cannot overflow. An image of 256 x 256
  // pixels needs 1078 + 65536 = 66614 bytes.
  const std::uint64_t need = kHeightMapPixelOffset + std::uint64_t(width) * std::uint64_t(height);
  if (need > size) {
    std::snprintf(sWhy, sizeof sWhy, "its %d rows of %d pixels need %llu bytes, but it holds %zu", height, width,
                  static_cast<unsigned long long>(need), size);
    return sWhy;
  }
  return nullptr;
}

const char* readHeightMapBmp(const std::uint8_t* file, std::size_t size, std::int32_t count, float base,
                             float* heights) {
  if (const char* why = checkHeightMapBmp(file, size, count)) return why;
  const std::size_t width = static_cast<std::size_t>(readS32LE(file + 18));
  const std::size_t height = static_cast<std::size_t>(readS32LE(file + 22));
  // The top row of the image is the last one stored.
  const std::uint8_t* row = file + kHeightMapPixelOffset + (height - 1) * width;
  // A larger image gives only its top-left count x count pixels. A pixel of 51 gives 51 * 3000 /
  // 255 = 600 above base.
  for (std::int32_t r = 0; r < count; ++r, row -= width) {
    for (std::int32_t c = 0; c < count; ++c)
      heights[r * count + c] = static_cast<float>(row[c]) * kHeightMapRange / 255.0f + base;
  }
  return nullptr;
}
