// Fuzz target of the goop table and the goop image: any bytes are either refused, unchanged, or
// converted into records whose height maps lie inside the file; converting again gives the same
// records; every height-map query and the initial goop read over the same bytes stay inside the
// grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Map/PollutionMask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  const auto length = static_cast<std::uint32_t>(size);
  TPollutionLayerInfo info[21];
  const std::int32_t count = convertPollutionTable(file.data(), length, info, 20, nullptr);
  if (count < 0) {
    if (size != 0 && std::memcmp(file.data(), data, size) != 0) std::abort();  // refused files stay as they were
    return 0;
  }
  TPollutionLayerInfo again[21];
  if (convertPollutionTable(file.data(), length, again, 20, nullptr) != count) std::abort();
  for (std::int32_t i = 0; i < count; ++i) {
    const TPollutionLayerInfo& r = info[i];
    if (std::memcmp(&r.mHeightMap, &again[i].mHeightMap, sizeof r.mHeightMap) != 0 || r.mKind != again[i].mKind ||
        r.mLog2Width != again[i].mLog2Width || r.mLog2Height != again[i].mLog2Height)
      std::abort();
    const std::size_t cells = std::size_t{1} << (r.mLog2Width + r.mLog2Height);
    if (r.mHeightMap < file.data() || r.mHeightMap + cells > file.data() + size) std::abort();
    std::int32_t tolerance = 2 + 18 * (r.mType >= 2 && r.mType <= 5);
    TPollutionMask mask;
    mask.setup(&tolerance, r.mDepthBase, r.mCellSize, r.mHeightMap, r.mLog2Width, r.mLog2Height);
    for (std::int32_t row = -1; row <= mask.mHeight; row += 3) {
      for (std::int32_t column = -1; column <= mask.mWidth; column += 5) {
        const bool near = mask.isLevelNear(column, row, r.mMinV);
        if (near && mask.isNoSurface(column, row)) std::abort();
        if (mask.countNoSurfaceNeighbours(column, row) > 8) std::abort();
        if (mask.inGrid(column, row)) (void)mask.sampleHeight(column, row);
      }
    }
    (void)mask.worldToCell(r.mMaxU - r.mMinU);
    std::vector<std::uint8_t> texels(cells);
    (void)readInitialGoop(mask, texels.data(), data, length, i % 2 == 0);
  }
  return 0;
}
