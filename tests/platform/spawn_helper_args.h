// Arguments that the process test passes to its helper program and the helper checks.
#pragma once

#include <array>

namespace platform::test {

// Spaces, quotes, an empty argument, a leading dash and UTF-8 must all arrive unchanged.
inline constexpr std::array<const char*, 6> kTrickyArgs = {
    "two words", "quote\"inside", "", "-dash", "caf\xC3\xA9", "back\\slash"};

}  // namespace platform::test
