// Fuzz target of the map root's own scene data: the terrain draw groups, the collision grid's
// record and the warp points, read in the map's order. Any bytes are refused or read into groups
// and warp records that stay inside what the data holds; a grid record asking for more than a few
// thousand triangles or entries is cut to that size first, so each input stays fast.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Map/MapCollision.h"
#include "Map/MapModel.h"
#include "Zstream/ZSPStream.h"

namespace {

void cutWord(std::uint8_t* at, std::uint32_t limit) {
  const std::uint32_t v = std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
  if (v <= limit) return;
  at[0] = static_cast<std::uint8_t>(limit >> 24), at[1] = static_cast<std::uint8_t>(limit >> 16);
  at[2] = static_cast<std::uint8_t>(limit >> 8), at[3] = static_cast<std::uint8_t>(limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  const auto length = static_cast<std::int32_t>(size);

  TMapDrawGroups groups(nullptr);
  ZSPMemoryInputStream stream(bytes.data(), length);
  if (!groups.load(stream, "fuzz")) return 0;
  for (std::int32_t g = 0; g < groups.mGroupCount; ++g) {
    if (groups.mGroups[g].mPartCount < 0 || groups.mGroups[g].mPartCount * 8 > length) std::abort();
  }

  const std::int32_t grid = stream.position();
  if (grid + 20 <= length) {
    cutWord(&bytes[grid], 64), cutWord(&bytes[grid + 4], 64);
    for (int i = 2; i < 5; ++i) cutWord(&bytes[grid + 4 * i], 4096);
  }
  TMapCollisionGrid cells;
  if (!cells.init(stream)) return 0;

  TMapModelSets sets(nullptr);
  if (!sets.load(stream, "fuzz")) return 0;
  if (sets.mPairCount < 0 || sets.mPairCount > static_cast<std::int32_t>(TMapModelSets::kMaxPairs)) std::abort();
  for (std::int32_t i = 0; i < 2 * sets.mPairCount; ++i) {
    const TMapVec& o = sets.mRecords[i].mOffset;
    // Points are kept only at finite positions; their differences may still overflow to infinity.
    if (std::isnan(o.x) || std::isnan(o.y) || std::isnan(o.z)) std::abort();
  }
  return 0;
}
