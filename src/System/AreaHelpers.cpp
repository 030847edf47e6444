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

namespace {

// Per area group 1 to 9: the first of its eight scenario Shines (its two extra Shines follow them)
// and its 100-coin Shine; group 1, the town, has only the 100-coin one, group 9 only scenarios.
struct GroupShines {
  std::int32_t firstScenario, hundredCoin;
};
constexpr GroupShines kGroupShines[10] = {{-1, -1}, {-1, 107}, {0, 100},  {10, 101}, {20, 102},
                                          {30, 103}, {40, 104}, {60, 106}, {50, 105}, {70, -1}};

}  // namespace

std::int32_t getScenarioShine(std::uint32_t group, std::int32_t scenario) {
  if (group >= 10 || scenario < 0 || scenario >= 8 || kGroupShines[group].firstScenario < 0) return -1;
  return kGroupShines[group].firstScenario + scenario;
}

std::int32_t getGroupHundredCoinShine(std::uint32_t group) { return group < 10 ? kGroupShines[group].hundredCoin : -1; }

std::int32_t getHundredCoinShine(std::uint32_t area) { return getGroupHundredCoinShine(getAreaGroup(area)); }

void getGroupExtraShines(std::uint32_t group, std::int32_t out[2]) {
  const bool has = group >= 2 && group <= 8;
  out[0] = has ? kGroupShines[group].firstScenario + 8 : -1;
  out[1] = has ? kGroupShines[group].firstScenario + 9 : -1;
}

void getExtraShines(std::uint32_t area, std::int32_t out[2]) { getGroupExtraShines(getAreaGroup(area), out); }
