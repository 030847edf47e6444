// The goop grids: texel addressing shared by the goop texels and the height map, the height map's
// queries, the stage's goop table (ymap.ymp) and a layer's initial goop. Free of the engine so that
// the parsers run alone under the fuzzer.
#pragma once

#include <cstdint>
#include "platform/float_int.h"

// Byte of cell (column, row) in an 8-bit texture of 8 x 4 tiles: tiles run left to right, then top
// to bottom; each holds 4 rows of 8 bytes. The width is at least 8 and the height at least 4.
constexpr std::uint32_t goopTexelIndex(std::uint32_t column, std::uint32_t row, std::uint32_t log2Width) {
  return ((((row >> 2) << (log2Width - 3)) + (column >> 3)) << 5) | ((row & 3) << 3) | (column & 7);
}

// Height-map value of a cell without a surface.
inline constexpr std::uint8_t kGoopNoSurface = 255;

// One layer record of the goop table, in host order; the height-map offset has become a pointer
// into the loaded file.
struct TPollutionLayerInfo {
  std::uint16_t mKind = 0;
  std::uint16_t mFlags = 0;
  std::uint16_t mType = 0;
  std::uint16_t mReserved = 0;
  float mDepthBase = 0.0f;
  float mCellSize = 1.0f;
  float mMinU = 0.0f, mMinV = 0.0f, mMaxU = 0.0f, mMaxV = 0.0f;
  std::uint16_t mLog2Width = 3;
  std::uint16_t mLog2Height = 2;
  std::uint32_t mExtra = 0;
  std::uint8_t* mHeightMap = nullptr;
};

// Grid sides the table may give: 8 to 512 cells wide, 4 to 512 high. A layer is redrawn each frame in
// a frame-buffer area of its own size, and the frame buffer (640 x 528) holds no side of 1024.
inline constexpr std::uint16_t kGoopMinLog2Width = 3, kGoopMinLog2Height = 2, kGoopMaxLog2Side = 9;
inline constexpr std::uint32_t kGoopRecordSize = 44;

// Converts the goop table in place (once: a count below 256 in host order marks a converted file)
// and fills `out` with up to `maxRecords` records. Answers the record count, or -1 when the file
// cannot be a goop table (a short header, records or height maps outside the file or overlapping,
// bad grid sizes, non-finite or non-positive cell sizes, unknown layer types, more records than
// `maxRecords`): then the file is left as it was and `reason` says why.
std::int32_t convertPollutionTable(std::uint8_t* file, std::uint32_t size, TPollutionLayerInfo* out,
                                   std::int32_t maxRecords, const char** reason);

// Truncation toward zero that saturates where the value does not fit (far points, tiny cells);
// a NaN gives the lowest value.
inline std::int32_t goopTruncate(float v) {
  return kvr::trunc_saturate<std::int32_t>(v, INT32_MIN);
}

class TPollutionMask {
public:
  // `tolerance` is the owning layer's depth tolerance, read at each query.
  void setup(const std::int32_t* tolerance, float depthBase, float cellSize, std::uint8_t* levels,
             std::int32_t log2Width, std::int32_t log2Height);

  std::int32_t worldToCell(float d) const { return goopTruncate(d * mInvCellSize); }
  std::int32_t heightToLevel(float d) const { return goopTruncate((d - mDepthBase) * 0.025f); }
  bool inGrid(std::int32_t column, std::int32_t row) const {
    return column >= 0 && row >= 0 && column < mWidth && row < mHeight;
  }
  std::uint32_t index(std::int32_t column, std::int32_t row) const {
    return goopTexelIndex(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row),
                          static_cast<std::uint32_t>(mLog2Width));
  }
  std::uint8_t level(std::int32_t column, std::int32_t row) const { return mLevels[index(column, row)]; }
  // The caller keeps the cell inside the grid.
  float sampleHeight(std::int32_t column, std::int32_t row) const;
  bool isLevelNear(std::int32_t column, std::int32_t row, float d) const;
  bool isNoSurface(std::int32_t column, std::int32_t row) const;
  // Neighbours outside the grid are not counted.
  std::int32_t countNoSurfaceNeighbours(std::int32_t column, std::int32_t row) const;
  // The level of a cell from the ground below it (`probe` answers the ground height below (x, z));
  // no surface where the ground under its corners steps by more than 30 units.
  using GroundProbe = float (*)(void* context, float x, float z);
  std::uint8_t computeCellLevel(std::int32_t column, std::int32_t row, float minX, float minZ, GroundProbe probe,
                                void* context) const;

  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int32_t mLog2Width = 0;
  std::int32_t mLog2Height = 0;
  float mDepthBase = 0.0f;
  float mCellSize = 1.0f;
  float mInvCellSize = 1.0f;
  std::uint8_t* mLevels = nullptr;
  const std::int32_t* mTolerance = nullptr;
};

// Offset of the pixel bytes in a goop image (file header, information header, 256 colours).
inline constexpr std::uint32_t kGoopImagePixels = 1078;

// Fills `texels` (the mask's grid, tiled) from a goop image of one byte per cell, rows bottom-up;
// the border of the grid stays clean when `cleanBorder`. Cells without a surface get no goop and
// cells next to them lose 50 per such neighbour, on 8 bits. False (texels untouched) when the image
// is too short for the grid.
bool readInitialGoop(const TPollutionMask& mask, std::uint8_t* texels, const std::uint8_t* image,
                     std::uint32_t size, bool cleanBorder);
