// Trace output checks of the enemy tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace enemy_trace {

// Where the search for the next line starts: past the start of the previous one's match, or at
// it (for lines that may begin where the previous one does).
enum class Next { kAfterMatch, kAtMatch };

// Each of the lines is found in `out`, in the given order.
template <typename Lines>
void ExpectInOrder(const std::string& out, const Lines& lines, Next next = Next::kAfterMatch) {
  std::size_t at = 0;
  for (const auto& line : lines) {
    const std::size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in order in:\n" << out;
    if (found != std::string::npos) at = next == Next::kAfterMatch ? found + 1 : found;
  }
}

}  // namespace enemy_trace
