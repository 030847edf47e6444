/*
 * Reads a table of pollution layers out of a raw file buffer, answers questions about a layer's
 * grid of height levels, and fills its starting goop. The table reader checks each record before
 * changing the buffer, and its height-map pointers lead back into that buffer, so the buffer has
 * to outlive them. A mask works on borrowed levels and needs its setup before any query. The
 * starting goop is read last, because it thins each texel by the surface gaps the mask finds
 * around it.
 */
#include "Map/PollutionMask.h"

#include <cmath>
#include <cstring>

namespace {

// Copying through memcpy allows any alignment, which matters because record offsets come from the
// file itself.
std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t swapped16(std::uint16_t v) { return __builtin_bswap16(v); }
std::uint32_t swapped32(std::uint32_t v) { return __builtin_bswap32(v); }
void swapInPlace16(std::uint8_t* p) {
  const std::uint16_t v = swapped16(load16(p));
  std::memcpy(p, &v, 2);
}
void swapInPlace32(std::uint8_t* p) {
  const std::uint32_t v = swapped32(load32(p));
  std::memcpy(p, &v, 4);
}

// Field widths of a record, in order: four u16, six f32, two u16, two u32.
constexpr std::uint8_t kRecordWidths[] = {2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 2, 2, 4, 4};

// Ranges are half-open, so neighbours may touch: 0 to 8 and 8 to 52 do not overlap.
bool overlaps(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) { return a0 < b1 && b0 < a1; }

}  // namespace

std::int32_t convertPollutionTable(std::uint8_t* file, std::uint32_t size, TPollutionLayerInfo* out,
                                   std::int32_t maxRecords, const char** reason) {
  const char* dummy = nullptr;
  if (reason == nullptr) reason = &dummy;
  if (file == nullptr || size < 8) {
    *reason = "shorter than its header";
    return -1;
  }
  // A count that reads 256 or more in host order is still big-endian: nothing is swapped until the
  // whole file has been checked, so a refused file stays as it was.
  const bool bigEndian = load16(file) >= 256;
  // Three layers stored as bytes 00 03 read as 768 on a little-endian host, so every read is
  // swapped and gives 3.
  auto u16At = [&](std::uint32_t at) { return bigEndian ? swapped16(load16(file + at)) : load16(file + at); };
  auto u32At = [&](std::uint32_t at) { return bigEndian ? swapped32(load32(file + at)) : load32(file + at); };
  auto f32At = [&](std::uint32_t at) {
    const std::uint32_t bits = u32At(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };

  const std::uint32_t count = u16At(0);
  const std::uint32_t first = u32At(4);
  // A negative limit becomes 0 here; cast directly, it would turn into a huge one.
  if (count > static_cast<std::uint32_t>(maxRecords < 0 ? 0 : maxRecords)) {
    *reason = "more layers than the stage can name";
    return -1;
  }
  // Summed in 64 bits, since a 32-bit sum with a large offset could wrap round and pass the size
  // check.
  const std::uint64_t recordsEnd = static_cast<std::uint64_t>(first) + count * std::uint64_t{kGoopRecordSize};
  if (count != 0 && (first < 8 || recordsEnd > size)) {
    *reason = "layer records outside the file";
    return -1;
  }
  // Records are written as they are checked, so after a return of -1 the output may be partly
  // filled even though the file is untouched.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = first + i * kGoopRecordSize;
    TPollutionLayerInfo& r = out[i];
    r.mKind = u16At(at);
    r.mFlags = u16At(at + 2);
    r.mType = u16At(at + 4);
    r.mReserved = u16At(at + 6);
    r.mDepthBase = f32At(at + 8);
    r.mCellSize = f32At(at + 12);
    r.mMinU = f32At(at + 16);
    r.mMinV = f32At(at + 20);
    r.mMaxU = f32At(at + 24);
    r.mMaxV = f32At(at + 28);
    r.mLog2Width = u16At(at + 32);
    r.mLog2Height = u16At(at + 34);
    r.mExtra = u32At(at + 36);
    const std::uint32_t heightMap = u32At(at + 40);
    if (r.mType > 6) {
      *reason = "unknown layer type";
      return -1;
    }
    // This has to come before the shift below, which relies on bounded exponents.
    if (r.mLog2Width < kGoopMinLog2Width || r.mLog2Width > kGoopMaxLog2Side ||
        r.mLog2Height < kGoopMinLog2Height || r.mLog2Height > kGoopMaxLog2Side) {
      *reason = "grid size out of range";
      return -1;
    }
    const float floats[] = {r.mDepthBase, r.mCellSize, r.mMinU, r.mMinV, r.mMaxU, r.mMaxV};
    for (float f : floats) {
      if (!std::isfinite(f)) {
        *reason = "a layer value is not a number";
        return -1;
      }
    }
    // The cell size divides every coordinate; one below 1/1024 unit maps no point sensibly.
    if (!(r.mCellSize >= 1.0f / 1024.0f)) {
      *reason = "cell size not positive";
      return -1;
    }
    // One byte per cell: exponents 7 and 6 would need 8192 bytes.
    const std::uint64_t levels = std::uint64_t{1} << (r.mLog2Width + r.mLog2Height);
    const std::uint64_t end = heightMap + levels;
    // A map lying over the header or records would have its levels scrambled by the swap at the
    // end. Maps of different layers are not compared with each other.
    if (end > size || overlaps(heightMap, end, 0, 8) || overlaps(heightMap, end, first, recordsEnd)) {
      *reason = "height map outside the file or over the records";
      return -1;
    }
    r.mHeightMap = file + heightMap;
  }

  // Afterwards the count reads in host order, so a second call on a table of fewer than 256 layers
  // does not swap it back.
  if (bigEndian) {
    swapInPlace16(file);
    swapInPlace16(file + 2);
    swapInPlace32(file + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* p = file + first + i * kGoopRecordSize;
      // The widths add up to 44 bytes and must follow the offsets read above; height levels are
      // single bytes and need no swap.
      for (std::uint8_t width : kRecordWidths) {
        if (width == 2) swapInPlace16(p);
        else swapInPlace32(p);
        p += width;
      }
    }
  }
  return static_cast<std::int32_t>(count);
}

// Both pointers are kept, not copied, and the cell size must not be zero because its inverse is
// taken.
void TPollutionMask::setup(const std::int32_t* tolerance, float depthBase, float cellSize, std::uint8_t* levels,
                           std::int32_t log2Width, std::int32_t log2Height) {
  mTolerance = tolerance;
  mDepthBase = depthBase;
  mCellSize = cellSize;
  mInvCellSize = 1.0f / cellSize;
  mLevels = levels;
  mLog2Width = log2Width;
  mLog2Height = log2Height;
  mWidth = 1 << log2Width;
  mHeight = 1 << log2Height;
}

// Makes no grid check of its own. Level 10 with cell size 40 and base -100 gives 300.
float TPollutionMask::sampleHeight(std::int32_t column, std::int32_t row) const {
  const std::uint8_t v = level(column, row);
  if (v == kGoopNoSurface) return -9999.0f;
  return static_cast<float>(v) * mCellSize + mDepthBase;
}

// Both ends count as near: level 10 with tolerance 2 accepts 8 to 12, whereas goopDrawStamp leaves
// its bounds out. The tolerance is read through its pointer on each call, so later changes take
// effect.
bool TPollutionMask::isLevelNear(std::int32_t column, std::int32_t row, float d) const {
  if (!inGrid(column, row)) return false;
  const std::int32_t v = level(column, row);
  if (v == kGoopNoSurface) return false;
  const std::int32_t l = heightToLevel(d);
  const std::int32_t t = mTolerance != nullptr ? *mTolerance : 2;
  return v - t <= l && l <= v + t;
}

bool TPollutionMask::isNoSurface(std::int32_t column, std::int32_t row) const {
  return !inGrid(column, row) || level(column, row) == kGoopNoSurface;
}

// Neighbours off the grid are not counted, although isNoSurface reports them as gaps; a corner
// cell therefore gives at most 3.
std::int32_t TPollutionMask::countNoSurfaceNeighbours(std::int32_t column, std::int32_t row) const {
  if (!inGrid(column, row)) return 0;
  std::int32_t n = 0;
  for (std::int32_t dr = -1; dr <= 1; ++dr) {
    for (std::int32_t dc = -1; dc <= 1; ++dc) {
      if (dr == 0 && dc == 0) continue;
      const std::int32_t c = column + dc, r = row + dr;
      if (inGrid(c, r) && level(c, r) == kGoopNoSurface) ++n;
    }
  }
  return n;
}

// Probes four points 5 units outside the cell's corners and compares them in a chain, each within
// 30 of the one before. Heights of 0, 30, 60 and 90 along the chain still pass, but a single step
// of 31 marks the cell as having no surface.
std::uint8_t TPollutionMask::computeCellLevel(std::int32_t column, std::int32_t row, float minX, float minZ,
                                              GroundProbe probe, void* context) const {
  const float cell = mCellSize;
  const float x0 = static_cast<float>(column) * cell + minX;
  const float z0 = static_cast<float>(row) * cell + minZ;
  const float g1 = probe(context, x0 - 5.0f, z0 - 5.0f);
  const float g2 = probe(context, x0 + cell + 5.0f, z0 - 5.0f);
  const float g3 = probe(context, x0 - 5.0f, z0 + cell + 5.0f);
  const float g4 = probe(context, x0 + cell + 5.0f, z0 + cell + 5.0f);
  auto within = [](float v, float around) { return around - 30.0f <= v && v <= around + 30.0f; };
  if (!within(g3, g1) || !within(g2, g3) || !within(g4, g2)) return kGoopNoSurface;
  // A level a byte cannot hold (ground below the depth base, far above it, or no ground at all) is
  // no surface rather than a level wrapped onto another height.
  const std::int32_t level = heightToLevel(probe(context, x0 + cell / 2.0f, z0 + cell / 2.0f));
  // The marker value itself is excluded, so real ground cannot be mistaken for a gap.
  return level >= 0 && level < kGoopNoSurface ? static_cast<std::uint8_t>(level) : kGoopNoSurface;
}

// The mask's levels must already be filled in. A missing or short image returns false with the
// texels unchanged.
bool readInitialGoop(const TPollutionMask& mask, std::uint8_t* texels, const std::uint8_t* image,
                     std::uint32_t size, bool cleanBorder) {
  const std::uint64_t need = kGoopImagePixels + static_cast<std::uint64_t>(mask.mWidth) * mask.mHeight;
  if (image == nullptr || texels == nullptr || size < need) return false;
  const std::int32_t w = mask.mWidth, h = mask.mHeight;
  for (std::int32_t r = 0; r < h; ++r) {
    // Image rows run opposite to grid rows: with 32 rows, grid row 0 takes image row 31.
    const std::uint8_t* line = image + kGoopImagePixels + static_cast<std::uint32_t>(h - 1 - r) * w;
    for (std::int32_t c = 0; c < w; ++c) {
      // A value of 200 beside three gaps becomes 50, while 30 beside one gap wraps to 236.
      const std::uint8_t v = line[c];
      std::uint8_t goop;
      if (cleanBorder && (r == 0 || r == h - 1 || c == 0 || c == w - 1)) {
        goop = 0;
      } else if (v == 0 || mask.isNoSurface(c, r)) {
        goop = 0;
      } else {
        // On 8 bits, as the stage data was made for: thin goop next to an edge wraps to thick.
        goop = static_cast<std::uint8_t>(v - static_cast<std::uint8_t>(50 * mask.countNoSurfaceNeighbours(c, r)));
      }
      texels[mask.index(c, r)] = goop;
    }
  }
  return true;
}
