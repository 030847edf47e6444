// The movie files by movie number.
#pragma once

#include <cstdint>

// The file name of movie 0 to 19 (in the disc folder "/data"); null for any other number.
const char* getMovieFileName(std::uint32_t movie);

// The seen flag of a movie: flag 0x10391 + movie number.
inline constexpr std::uint32_t kMovieSeenFlagBase = 0x10391;
