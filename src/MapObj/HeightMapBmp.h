// The height maps of the rock and sand planes: uncompressed 8-bit BMP files (little-endian header,
// width at byte 18, height at byte 22, pixels at byte 1078 after the headers and a 256-entry
// palette, rows stored bottom-up, each exactly `width` bytes long). Kept apart from the plane so
// that the fuzzer reads files with the one reader the game uses.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kHeightMapPixelOffset = 1078;
// A pixel of 255 raises a grid point by this much over the plane's height.
inline constexpr float kHeightMapRange = 3000.0f;

// Checks that `file` holds a height map of at least count x count pixels whose rows all lie in
// its `size` bytes. Null when it does; else why not, as a sentence that gives the values found.
const char* checkHeightMapBmp(const std::uint8_t* file, std::size_t size, std::int32_t count);

// Fills heights[r * count + c] (count x count values) from a checked file: grid row r is the
// image's r-th row from the top (the (r+1)-th stored row from the end), pixel value v gives
// v * 3000 / 255 + base. The same refusal as checkHeightMapBmp, and then `heights` is untouched.
const char* readHeightMapBmp(const std::uint8_t* file, std::size_t size, std::int32_t count, float base,
                             float* heights);
