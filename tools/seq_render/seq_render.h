// Plays a synthetic bank and sequence through the engine's sequencer, channels and DSP voices and
// the DSP mixer emulation, without the emulated console's threads: the developer's render tool
// and the render test share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixtures/audio/audio_fixtures.h"

struct SeqTrack;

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
// The demo's bank with `tracks` tracks (the root and tracks - 1 children) each playing notes
// without end, for timing the sequencer.
Song many_tracks_song(int tracks);

// The engine's audio state with one song loaded and started: fresh voice blocks, channels,
// queue, tracks and tables (the process-wide parts are made on first use), the song's wave
// archive placed in `aram` (a bank and wave system like the last session's are not built again).
// `subframe` runs where the DSP would mix each sub-frame.
class Session {
 public:
  Session(const Song& song, void (*subframe)());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& error() const { return mError; }
  // One audio update: the handle update, `subframe`, then the sequencer.
  void update();
  bool ended() const;
  const std::vector<std::uint8_t>& aram() const { return mAram; }
  struct Blocks;
  Blocks& blocks() { return *mBlocks; }

 private:
  std::string mError;
  std::vector<std::uint8_t> mAram;
  fixtures::audio::Bytes mBank, mSystem, mSequence;
  SeqTrack* mRoot = nullptr;
  Blocks* mBlocks = nullptr;
};

struct Result {
  std::vector<std::int16_t> samples;  // interleaved stereo at 32 kHz
  std::uint32_t dspFrames = 0;
  bool sequenceEnded = false;
  std::string error;  // empty on success
};

// Renders up to `seconds` (and stops early once the sequence has ended and every voice is
// silent). Sets up the engine's audio state on first use; later calls reset it.
Result render(const Song& song, double seconds);

// FNV-1a over bytes, for comparing renders.
std::uint64_t checksum(const std::vector<std::uint8_t>& bytes);
// Writes the samples as a stereo 32 kHz WAV file; its bytes' checksum, or 0 when it cannot be
// written or read back.
std::uint64_t write_wav(const std::string& path, const std::vector<std::int16_t>& samples);

}  // namespace seq_render
