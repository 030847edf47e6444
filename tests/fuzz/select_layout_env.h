// What the scenario select menu's fuzz target sets of its stubbed game: the scenarios whose shines
// are collected (bit i: scenario i) and the coin record.
#pragma once

#include <cstdint>

namespace selectfuzz {
void setCollected(std::uint32_t scenarios, std::int32_t coinRecord);
}  // namespace selectfuzz
