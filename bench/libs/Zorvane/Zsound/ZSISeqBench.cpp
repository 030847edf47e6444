// The sequencer's cost beside real time: one minute of music for 16 tracks (the root and 15
// children, each starting a note every quarter second on a bank instrument with an envelope),
// through the handle update, the channels and the sequencer, without mixing. The baselines are the
// same number of updates with no sequence playing, and beside them a root at the highest tempo
// whose byte code never waits, whose cost per update the sequencer bounds. "music_x" is the
// seconds of music computed per second of run time (the real-time factor); the ratios print as
// min/median/max over interleaved repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Zsound/ZSIDspVoice.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/audio/seq_asm.h"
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

// An add and a jump for ever: each update spends the root's whole share of the budget.
void BM_RootThatNeverWaits(benchmark::State& state) {
  static const seq_render::Song song = [] {
    seq_render::Song s = seq_render::many_tracks_song(1);
    fixtures::audio::SeqAsm a;
    a.tempo(65535).timebase(65535).label("l").raw({0xA5, 4, 1}).jump("l");
    s.sequence = a.finish();
    return s;
  }();
  Run(state, song);
}

}  // namespace

BENCHMARK(BM_Sequencer16Tracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatesWithoutMusic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootThatNeverWaits)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=7")) return 1;
  kvr::bench::RatioReporter reporter({
      {"16 tracks of music / updates without music", "BM_Sequencer16Tracks", "BM_UpdatesWithoutMusic"},
      {"a root that never waits / 16 tracks of music", "BM_RootThatNeverWaits", "BM_Sequencer16Tracks"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
