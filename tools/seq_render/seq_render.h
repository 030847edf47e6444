// Plays a synthetic bank and sequence through the engine's sequencer, channels and DSP voices and
// the DSP mixer emulation, without the emulated console's threads: the developer's render tool
// and the render test share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixtures/audio/audio_fixtures.h"

namespace seq_render {

// Everything a song needs: a bank, its wave system, the one wave archive (placed in audio memory
// as it is) and the sequence.
struct Song {
  fixtures::audio::Bytes bank;
  fixtures::audio::Bytes waveSystem;
  fixtures::audio::Bytes archive;
  fixtures::audio::Bytes sequence;
};

// A short piece for three child tracks (lead, bass on ADPCM, drums from a percussion set).
Song demo_song();

struct Result {
  std::vector<std::int16_t> samples;  // interleaved stereo at 32 kHz
  std::uint32_t dspFrames = 0;
  bool sequenceEnded = false;
  std::string error;  // empty on success
};

// Renders up to `seconds` (and stops early once the sequence has ended and every voice is
// silent). Sets up the engine's audio state on first use; later calls reset it.
Result render(const Song& song, double seconds);

// FNV-1a over the samples, for comparing renders.
std::uint64_t checksum(const std::vector<std::int16_t>& samples);

}  // namespace seq_render
