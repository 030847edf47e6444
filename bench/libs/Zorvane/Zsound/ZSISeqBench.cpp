// The sequencer's cost beside real time: one minute of music for 16 tracks (the root and 15
// children, each starting a note every quarter second on a bank instrument with an envelope),
// through the handle update, the channels and the sequencer, without mixing. Beside it: the same
// notes in a plain loop (per update each track's ticks counted, its notes started on a free voice
// with the key's pitch, released after their gate, every sounding voice's envelope stepped and
// its volume split by pan into the voice's outputs; checked once to start as many notes at the
// same pitches as the engine), the same number of updates with no sequence playing, and a root at
// the highest tempo whose byte code never waits, whose cost per update the sequencer bounds.
// "music_x" is the seconds of music computed per second of CPU time (the real-time factor); the
// ratios of the CPU times print as min/median/max over interleaved repetitions, after a warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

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

// ---- the same notes in a plain loop ----------------------------------------------------------------

constexpr int kTracks = 16;
constexpr std::uint8_t kKeys[8] = {60, 64, 67, 72, 71, 67, 64, 62};
constexpr float kUpdatesPerSecond = 32028.5f / 80.0f;

struct PlainVoice {
  bool active = false, released = false;
  std::uint16_t phase = 0, pitch = 0;
  int stage = 0;  // 0 rise, 1 fall to the sustain, 2 hold, 3 release
  float level = 0, gain = 0;
  std::int16_t out[2] = {0, 0};
};

struct PlainTrack {
  float ticks = 0;       // ticks gone since the last note began
  float gateLeft = 0;    // ticks until the note's release
  int next = 0;          // the next key of the loop
  PlainVoice* voice = nullptr;
};

struct PlainSequencer {
  PlainSequencer() {
    // The lead wave's root is the B above middle C, recorded at 64 samples a cycle; pitch in 4.12
    // against the output rate.
    for (int k = 0; k < 128; ++k) {
      const float ratio = 64.0f * 493.8833f / 32028.5f * std::exp2(static_cast<float>(k - 71) / 12.0f);
      pitch[k] = static_cast<std::uint16_t>(std::fmin(ratio * 4096.0f, 32767.0f));
    }
    // The envelope in updates: up to full in 6 ms, down to 22000 in 120 ms, then held; released
    // to nothing in 90 ms.
    const float perMs = kUpdatesPerSecond / 1000.0f;
    rise = 32767.0f / (6 * perMs);
    fall = (32767.0f - 22000.0f) / (120 * perMs);
    fade = 22000.0f / (90 * perMs);
    for (int i = 0; i < 128; ++i) pan[i] = std::sqrt(static_cast<float>(i) / 127.0f);
  }

  void reset() {
    for (PlainVoice& v : voices) v = PlainVoice{};
    for (PlainTrack& t : tracks) t = PlainTrack{};
    started = 0;
    for (PlainTrack& t : tracks) t.ticks = 24;  // the first note at once
  }

  void start(PlainTrack& t) {
    PlainVoice* v = nullptr;
    for (PlainVoice& c : voices) {
      if (!c.active) {
        v = &c;
        break;
      }
    }
    const std::uint8_t key = kKeys[t.next];
    t.next = (t.next + 1) & 7;
    t.gateLeft = 24.0f * 90.0f / 100.0f;
    t.voice = v;
    if (v == nullptr) return;
    *v = PlainVoice{};
    v->active = true;
    v->pitch = pitch[key];
    v->gain = 0.8f * (100.0f / 127.0f) * (100.0f / 127.0f);
    ++started;
    pitches[v->pitch] += 1;
  }

  void update() {
    // The mixer's fade of released voices (as the engine's run has it).
    for (PlainVoice& v : voices) {
      if (v.active && v.released && ++v.phase > 16) v.active = false;
    }
    const float step = 120.0f * 48.0f / 60.0f / kUpdatesPerSecond;
    for (PlainTrack& t : tracks) {
      t.ticks += step;
      t.gateLeft -= step;
      if (t.voice != nullptr && t.gateLeft <= 0) {
        t.voice->released = true;
        t.voice->stage = 3;
        t.voice = nullptr;
      }
      if (t.ticks >= 24.0f) {
        t.ticks -= 24.0f;
        start(t);
      }
    }
    for (PlainVoice& v : voices) {
      if (!v.active) continue;
      switch (v.stage) {
        case 0:
          v.level = std::fmin(v.level + rise, 32767.0f);
          if (v.level >= 32767.0f) v.stage = 1;
          break;
        case 1:
          v.level = std::fmax(v.level - fall, 22000.0f);
          if (v.level <= 22000.0f) v.stage = 2;
          break;
        case 3: v.level = std::fmax(v.level - fade, 0.0f); break;
        default: break;
      }
      const float volume = v.level * v.gain;
      v.out[0] = static_cast<std::int16_t>(volume * pan[127 - 64]);
      v.out[1] = static_cast<std::int16_t>(volume * pan[64]);
    }
  }

  std::uint16_t pitch[128];
  float pan[128];
  float rise, fall, fade;
  PlainVoice voices[64];
  PlainTrack tracks[kTracks];
  std::uint32_t started = 0;
  std::map<std::uint16_t, std::uint32_t> pitches;  // notes started by pitch, for the check
};

PlainSequencer& plainSequencer() {
  static PlainSequencer p;
  return p;
}

// The engine's notes in one minute: each voice start the sequencer asks for, by pitch. The count
// clears the start request as the mixer would.
std::map<std::uint16_t, std::uint32_t> gEngineStarts;
void CountStartsAndFade() {
  for (std::uint32_t i = 0; i < 64; ++i) {
    DspVoiceBlock* v = dspVoiceBlock(i);
    if (v->startRequest != 0) {
      v->startRequest = 0;
      gEngineStarts[v->pitch] += 1;
    }
  }
  FadeReleased();
}

// Empty when the plain loop starts as many notes at the same pitches as the engine in one minute.
std::string plainNotesDifference() {
  static const seq_render::Song song = seq_render::many_tracks_song(kTracks);
  gEngineStarts.clear();
  {
    seq_render::Session session(song, CountStartsAndFade);
    if (!session.error().empty()) return session.error();
    for (int u = 0; u < kUpdates; ++u) session.update();
  }
  PlainSequencer& p = plainSequencer();
  p.reset();
  p.pitches.clear();
  for (int u = 0; u < kUpdates; ++u) p.update();
  if (gEngineStarts == p.pitches) return {};
  std::string why = "engine";
  for (const auto& [pitch, n] : gEngineStarts) why += " " + std::to_string(pitch) + "x" + std::to_string(n);
  why += "; plain";
  for (const auto& [pitch, n] : p.pitches) why += " " + std::to_string(pitch) + "x" + std::to_string(n);
  return why;
}

bool gPlainNotesAgree = false;

void BM_PlainLoop16Tracks(benchmark::State& state) {
  if (!gPlainNotesAgree) {
    state.SkipWithError("the plain loop does not start the engine's notes");
    return;
  }
  PlainSequencer& p = plainSequencer();
  for (auto _ : state) {
    p.reset();
    for (int u = 0; u < kUpdates; ++u) p.update();
    benchmark::DoNotOptimize(p.voices);
    benchmark::ClobberMemory();
  }
  state.counters["music_x"] = benchmark::Counter(kMusicSeconds, benchmark::Counter::kIsIterationInvariantRate);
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

BENCHMARK(BM_Sequencer16Tracks)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop16Tracks)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_UpdatesWithoutMusic)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_RootThatNeverWaits)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  const std::string notes = plainNotesDifference();
  gPlainNotesAgree = notes.empty();
  std::printf("plain loop against the engine's notes: %s\n", notes.empty() ? "the same notes" : notes.c_str());
  kvr::bench::RatioReporter reporter(
      {
          {"CPU time ratio 16 tracks of music / the same notes in a plain loop", "BM_Sequencer16Tracks",
           "BM_PlainLoop16Tracks"},
          {"CPU time ratio 16 tracks of music / updates without music", "BM_Sequencer16Tracks",
           "BM_UpdatesWithoutMusic"},
          {"CPU time ratio a root that never waits / 16 tracks of music", "BM_RootThatNeverWaits",
           "BM_Sequencer16Tracks"},
      },
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
