#include "MapObj/MapObjRegion.h"

namespace {

// The Japanese program's balloon messages of map objects are group 14 of its message files.
constexpr std::int32_t kJapaneseGroup = 14;

struct HintRow {
  MapObjHint hint;
  std::int32_t plain;     // the US and European programs' index
  std::int32_t japanese;  // the index in the Japanese program's group
};
constexpr HintRow kHints[] = {
    {MapObjHint::kNozzleBoxFirst, 90, 87},
    {MapObjHint::kNozzleBoxOpen, 89, 86},
    {MapObjHint::kSandBird, 44, 47},
};

}  // namespace

std::int32_t mapObjHintIdFor(port::Region region, MapObjHint hint) {
  for (const HintRow& row : kHints) {
    if (row.hint != hint) continue;
    return region == port::Region::Japan ? (kJapaneseGroup << 16) | row.japanese : row.plain;
  }
  return -1;
}

std::int32_t mapObjHintId(MapObjHint hint) { return mapObjHintIdFor(port::build_region(), hint); }
