// The game's positional rules for one frame of 64 playing sound effects (each handle's category
// fade, distance volume, pan, pitch, Doppler, effect send and surround from listener 0's view of
// its source, the sources moving every frame), as a share of a 30 fps frame. The sound object runs
// over a synthetic data set without the audio thread. The baseline is a frame of 1/30 s.
//
//   kvr_game_sound_bench              (9 interleaved repetitions unless told otherwise)
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "Sound/PositionalHandle.h"
#include "bench/ratio_reporter.h"
#include "tests/src/Sound/sound_env.h"

namespace {

constexpr int kSounds = 64;

struct Playing {
  RSPositionalHandle handle;
  ZSISeParams params;
  float listener[kListenerFloats * 4] = {};
};
std::vector<Playing>* gPlaying = nullptr;
std::uint32_t gFrame = 0;

void setUp() {
  RSound* sound = sound_test::StartSound();
  gPlaying = new std::vector<Playing>(kSounds);
  for (int i = 0; i < kSounds; ++i) {
    Playing& p = (*gPlaying)[i];
    p.params.reset();
    p.handle.mParams = &p.params;
    p.handle.mListenerData = p.listener;
    p.handle.mId = static_cast<std::uint32_t>(i % 2);  // category 0 effects of the data set
    p.handle.mInfo = sound->infoOf(p.handle.mId);
    p.handle.mState = 3;
  }
}

// Each source circles the listener at its own distance.
void moveSources() {
  for (int i = 0; i < kSounds; ++i) {
    float* v = (*gPlaying)[i].handle.listenerData(0);
    const float a = static_cast<float>(gFrame + static_cast<std::uint32_t>(i) * 7) * 0.05f;
    const float d = 100.0f + 150.0f * static_cast<float>(i);
    v[0] = d * std::sin(a);
    v[1] = 0.0f;
    v[2] = d * std::cos(a);
    v[6] = d;
  }
}

void BM_SixtyFourPositionalSounds(benchmark::State& state) {
  for (auto _ : state) {
    ++gFrame;
    moveSources();
    for (Playing& p : *gPlaying) p.handle.applyPosition();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_SixtyFourPositionalSounds)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return kvr::bench::frame_share_main(argc, argv, setUp,
                                       "64 positional sounds per frame as a share of a 30 fps frame",
                                       "BM_SixtyFourPositionalSounds");
}
