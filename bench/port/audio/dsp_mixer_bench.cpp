// Cost of the DSP mixer emulation: 64 looping 4-bit ADPCM voices mixed for one second of output
// (400 sub-frames), set against one second of real time and against a plain loop that only
// decodes the ADPCM frames the mixer consumed. The ratios come from interleaved repetitions of
// both in one run; the Google Benchmark cases below give the raw times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/audio_fixtures.h"

namespace {

constexpr int kVoices = 64;
constexpr int kSubframesPerSecond = 32000 / 80;
constexpr std::uint32_t kWaveSamples = 4096;

struct Scene {
  Scene() {
    const fixtures::audio::Adpcm wave =
        fixtures::audio::encode_adpcm4(fixtures::audio::sine(250, kWaveSamples, 10000));
    frames = wave.frames;
    aram = frames;
    blocks = std::make_unique<DspVoiceBlock[]>(kVoices);
    fx = std::make_unique<DspFxDescriptor[]>(4);
    std::memset(static_cast<void*>(fx.get()), 0, sizeof(DspFxDescriptor) * 4);
    mixer = std::make_unique<port::audio::DspMixerCore>(
        port::audio::AramView{aram.data(), static_cast<std::uint32_t>(aram.size())});
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    mixer->setup(kVoices, blocks.get(), fx.get(), dspTableWords());
    (void)quiet;
    start();
  }
  void start() {
    std::memset(static_cast<void*>(blocks.get()), 0, sizeof(DspVoiceBlock) * kVoices);
    for (int i = 0; i < kVoices; ++i) {
      DspVoiceBlock* v = &blocks[i];
      dspResetVoice(v);
      v->format = 9;
      v->samplesPerBlock = 16;
      v->source = 0;
      v->loop = 1;
      v->loopStart = 0;
      v->end = kWaveSamples;
      v->pitch = static_cast<std::uint16_t>(0x0C00 + i * 0x20);  // 0.75 to about 1.25
      dspSetOutputBus(v, 0, 1 + (i % 2));
      dspSetOutput(v, 0, 0x2000, 0);
      dspSetOutputBus(v, 1, 3);
      dspSetOutput(v, 1, 0x0800, 0);
      dspStartVoice(v);
    }
  }
  // One second of output; returns the source samples the voices consumed (pitch 0x1000 is one
  // source sample per output sample).
  std::uint64_t mixOneSecond() {
    for (int s = 0; s < kSubframesPerSecond; ++s) {
      if (s % 7 == 0) mixer->reset(7, left, right, 0x1000);
      mixer->mix_subframe(~std::uint64_t{0});
    }
    std::uint64_t consumed = 0;
    for (int i = 0; i < kVoices; ++i) consumed += std::uint64_t{blocks[i].pitch} * 32000 / 0x1000;
    return consumed;
  }
  // Decodes as many frames as `samples` source samples span, going round the wave.
  std::int32_t decodeOnly(std::uint64_t samples) {
    const port::audio::DspTables& t = mixer->tables();
    std::int16_t h1 = 0, h2 = 0, out[16];
    std::int32_t sum = 0;
    const std::uint32_t waveFrames = kWaveSamples / 16;
    for (std::uint64_t f = 0; f < samples / 16; ++f) {
      port::audio::decode_adpcm_frame(frames.data() + (f % waveFrames) * 9, 9, t.adpcm, h1, h2, out);
      sum += out[f % 16];
    }
    return sum;
  }

  std::vector<std::uint8_t> frames;
  std::vector<std::uint8_t> aram;
  std::unique_ptr<DspVoiceBlock[]> blocks;
  std::unique_ptr<DspFxDescriptor[]> fx;
  std::unique_ptr<port::audio::DspMixerCore> mixer;
  std::int16_t left[560] = {};
  std::int16_t right[560] = {};
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_Mix64AdpcmVoicesOneSecond(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) benchmark::DoNotOptimize(s.mixOneSecond());
}
BENCHMARK(BM_Mix64AdpcmVoicesOneSecond)->Unit(benchmark::kMillisecond);

void BM_DecodeOnlySameAdpcm(benchmark::State& state) {
  Scene& s = TheScene();
  const std::uint64_t samples = s.mixOneSecond();
  for (auto _ : state) benchmark::DoNotOptimize(s.decodeOnly(samples));
}
BENCHMARK(BM_DecodeOnlySameAdpcm)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  std::printf("%-44s min %8.4f  median %8.4f  max %8.4f %s\n", what, v.front(), v[v.size() / 2], v.back(), unit);
}

// Interleaved repetitions: mixing, then decoding alone, in turn.
void InterleavedRatios(int repetitions) {
  Scene& s = TheScene();
  std::vector<double> ofRealTime, ofDecode;
  for (int r = 0; r < repetitions; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t samples = s.mixOneSecond();
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.decodeOnly(samples));
    const auto t2 = std::chrono::steady_clock::now();
    ofRealTime.push_back(Seconds(t1 - t0) / 1.0);
    ofDecode.push_back(Seconds(t1 - t0) / Seconds(t2 - t1));
  }
  std::printf("DSP mixer, 64 ADPCM voices, one second of output; %d interleaved repetitions\n", repetitions);
  Report("mixing time / one second of real time", ofRealTime, "(goal: below 0.05)");
  Report("mixing time / decoding the same ADPCM alone", ofDecode, "");
}

}  // namespace

int main(int argc, char** argv) {
  InterleavedRatios(9);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
