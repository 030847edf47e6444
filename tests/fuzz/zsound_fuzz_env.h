// The audio kernel's banks, wave systems, channels and sequencer without the emulated console, for
// the fuzz targets: a bump arena stands in for the audio heap, the console calls do nothing, and
// the engine state is set up once and reset for every input.
#pragma once

#include <cstdint>

namespace zsound_fuzz {

// Sets the engine up on the first call; resets channels, voices, tracks, tables and the arena
// (back to what the set-up used) on every call.
void ResetEngine();
// From now on each audio-heap allocation is a block of its own, freed by the next ResetEngine, so
// the sanitizer sees a write past any of them (the arena's blocks lie back to back).
void SeparateAllocations();
// Loads a small bank (id 0) with an instrument and a percussion set, and its wave system with
// the group placed, at index 0.
void LoadFixtureBank();

}  // namespace zsound_fuzz
