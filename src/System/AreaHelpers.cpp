// Area tables and the queries on them.
#include "System/AreaHelpers.h"

namespace {

constexpr std::uint8_t kAreaGroups[64] = {
    0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9,  // 0 to 10
    1, 1, 5, 6, 1, 8, 1, 1, 1, 1, 1,  // 11 to 21
    1, 1, 1, 1, 1, 1, 2, 1, 3, 8, 4,  // 22 to 32
    4, 5, 5, 5, 5, 5, 5, 6, 5, 7, 7,  // 33 to 43
    8, 8, 2, 2, 3, 3, 5, 6, 9, 1, 1,  // 44 to 54
    2, 6, 8, 5, 3, 9, 0, 0, 0,        // 55 to 63
};

// Extra areas with a Shine of their own.
constexpr struct {
  std::uint8_t area;
  std::uint8_t shine;
} kExAreaShines[] = {{31, 55}, {32, 20}, {40, 43}, {41, 35}, {42, 64}, {46, 5}, {47, 2}, {48, 13}, {50, 31}, {51, 41}};

}  // namespace

std::uint8_t getAreaGroup(std::uint32_t area) { return area < 64 ? kAreaGroups[area] : 0; }

std::uint8_t getExAreaShineId(std::uint32_t area) {
  for (const auto& entry : kExAreaShines) {
    if (entry.area == area) return entry.shine;
  }
  return 255;
}
