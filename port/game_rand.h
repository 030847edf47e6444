// The game's random numbers: one linear congruential generator for all game code, seeded once by
// the application, with a side stream for redraws that must not disturb the game's sequence.
#pragma once

#include <cstdint>

namespace port {

// The next number, 0..32767. Safe on any thread.
int game_rand();
// Sets the state; a recording replay records the seed, a playing one replaces it by the recorded.
void game_srand(std::uint32_t seed);
// The main state, read without the lock by the replay checkpoints on the game thread.
std::uint32_t game_rand_state();

}  // namespace port
