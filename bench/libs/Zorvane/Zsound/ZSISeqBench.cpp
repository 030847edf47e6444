// The sequencer's cost beside real time: one minute of music for 16 tracks (the root and 15
// children, each starting a note every quarter second on a bank instrument with an envelope),
// through the handle update, the channels and the sequencer, without mixing. The baseline is the
// same number of updates with no sequence playing. "music_x" is the seconds of music computed
// per second of run time (the real-time factor); run with --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true for min/median/max.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Zsound/ZSIDspVoice.h"
#include "tools/seq_render/seq_render.h"

namespace {

constexpr double kMusicSeconds = 60.0;
constexpr int kUpdates = static_cast<int>(kMusicSeconds * 32028.5 / 80.0);

// Stands in for the mixer's fade: a released voice ends a few sub-frames later.
void FadeReleased() {
  for (std::uint32_t i = 0; i < 64; ++i) {
    DspVoiceBlock* v = dspVoiceBlock(i);
    if (v->active != 0 && v->release != 0 && ++v->phase > 16) v->ended = 1;
  }
}

void Run(benchmark::State& state, const seq_render::Song& song) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      seq_render::Session session(song, FadeReleased);
      if (!session.error().empty()) {
        state.SkipWithError(session.error().c_str());
        return;
      }
      state.ResumeTiming();
      for (int u = 0; u < kUpdates; ++u) session.update();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["music_x"] =
      benchmark::Counter(kMusicSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sequencer16Tracks(benchmark::State& state) {
  static const seq_render::Song song = seq_render::many_tracks_song(16);
  Run(state, song);
}

void BM_UpdatesWithoutMusic(benchmark::State& state) {
  static const seq_render::Song song = [] {
    seq_render::Song s = seq_render::many_tracks_song(1);
    s.sequence = {0xFF};
    return s;
  }();
  Run(state, song);
}

}  // namespace

BENCHMARK(BM_Sequencer16Tracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatesWithoutMusic)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
