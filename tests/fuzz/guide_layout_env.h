// What the guide's fuzz target sets of its stubbed game: which areas are opened (bit n: area n)
// and the value every counter reads (shine total, coin records).
#pragma once

#include <cstdint>

namespace guidefuzz {
void setFlags(std::uint32_t openedAreas, std::int32_t value);
}  // namespace guidefuzz
