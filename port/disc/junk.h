// The junk generator of TCK images: recreates the disc's pseudo-random padding from 17 seed words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace port::disc {

inline constexpr std::size_t kJunkSeedWords = 17;
// Bytes in one round of the generator's output (521 words).
inline constexpr std::size_t kJunkRoundBytes = 2084;
// The stream restarts at every multiple of this disc offset.
inline constexpr std::uint64_t kJunkBlockBytes = 0x8000;

using JunkSeed = std::array<std::uint32_t, kJunkSeedWords>;

// Writes `count` junk bytes for the disc bytes that begin at `disc_offset`: the stream of `seed`
// from position disc_offset mod 0x8000 on. The TCK reader unpacks with it and the fixture writer
// makes its junk areas with it, so both agree by construction.
void generate_junk(const JunkSeed& seed, std::uint64_t disc_offset, std::uint8_t* dst, std::size_t count);

}  // namespace port::disc
