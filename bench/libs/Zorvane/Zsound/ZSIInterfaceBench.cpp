// The audio interface's per-frame costs beside their baselines in the same run.
// Stream decoding: ten seconds of stereo 4-bit ADPCM decoded block by block into the player's
// rings ("audio_x": seconds of stream decoded per second of run time), against the same samples
// taken into the rings as 16-bit PCM. Sound-effect ranking: one frame's ranking and channel choice
// for 16 categories of 20 positioned sounds each, against a frame with no sound playing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "Zsound/ZSIStreamFile.h"
#include "tools/fixtures/audio/interface_fixtures.h"

namespace {

constexpr double kStreamSeconds = 10.0;

struct StreamData {
  fixtures::audio::StreamFile adpcm;
  fixtures::audio::StreamFile pcm;
  ZSIStreamHeader adpcmHeader{}, pcmHeader{};
};

const StreamData& Streams() {
  static const StreamData data = [] {
    StreamData d;
    fixtures::audio::StreamSpec spec;
    const auto n = static_cast<std::size_t>(kStreamSeconds * 32000);
    spec.left = fixtures::audio::sine(440, n, 9000);
    spec.right = fixtures::audio::sine(660, n, 9000);
    d.adpcm = fixtures::audio::stream_file(spec);
    spec.adpcm = false;
    d.pcm = fixtures::audio::stream_file(spec);
    readStreamHeader(d.adpcm.bytes.data(), 32, 0, &d.adpcmHeader);
    readStreamHeader(d.pcm.bytes.data(), 32, 0, &d.pcmHeader);
    return d;
  }();
  return data;
}

void Decode(benchmark::State& state, const fixtures::audio::Bytes& file, const ZSIStreamHeader& header) {
  std::vector<std::int16_t> left(kStreamRingSamples), right(kStreamRingSamples);
  std::vector<std::int16_t> decodeLeft(2 * kStreamBlockSamples), decodeRight(2 * kStreamBlockSamples);
  ZSIStreamRings rings{left.data(), right.data(), decodeLeft.data(), decodeRight.data(), 0, 0, {}, 0, 0};
  const std::uint32_t block = header.mFormat == kStreamFormatPcm16 ? kStreamPcmRead : kStreamAdpcmRead;
  for (auto _ : state) {
    streamRingsReset(&rings);
    for (std::uint32_t at = 32; at < file.size(); at += block) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, file.size() - at));
      streamDecodeBlock(&rings, file.data() + at, n, header);
    }
    benchmark::DoNotOptimize(rings.mDecoded);
  }
  state.counters["audio_x"] = benchmark::Counter(kStreamSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StreamDecodeAdpcm(benchmark::State& state) { Decode(state, Streams().adpcm.bytes, Streams().adpcmHeader); }
void BM_StreamTakePcm(benchmark::State& state) { Decode(state, Streams().pcm.bytes, Streams().pcmHeader); }

// A manager started from in-memory init data, without the disc: 16 categories of 4 channels.
ZSIAudioManager& Manager() {
  static ZSIAudioManager* manager = [] {
    // The start-up's reports (no disc, so no SE sequence) stay out of the benchmark's output.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    ZCOExpHeap::buildRootHeap(1, false);
    setupAudioHeap(ZCOExpHeap::create(8u << 20, ZCOHeap::rootHeap(), false));
    kernelCallbacksInit();
    fixtures::audio::InfoTableSpec info;
    for (int c = 0; c < 16; ++c) info.groups[c].assign(20, fixtures::audio::InfoRecordSpec{0, 10});
    fixtures::audio::AllocationRow row{};
    for (auto& r : row) r = {4, 20};
    static fixtures::audio::Bytes data = fixtures::audio::aaf(
        {{1, {{fixtures::audio::info_table(info)}}, {}}, {6, {{fixtures::audio::allocation_table({row})}}, {}}});
    zsiParams() = {};
    auto* m = new ZSIAudioManager();
    m->setInitData(data.data(), static_cast<std::uint32_t>(data.size()));
    m->setFlag(6, true);
    m->setup();
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    return m;
  }();
  return *manager;
}

float gPositions[16][20][3];

void BM_EffectRanking(benchmark::State& state) {
  ZSIAudioManager& m = Manager();
  const bool sounds = state.range(0) != 0;
  ZSISoundHandle* handles[16][20] = {};
  if (sounds) {
    for (std::uint32_t c = 0; c < 16; ++c) {
      for (std::uint32_t i = 0; i < 20; ++i) {
        gPositions[c][i][0] = static_cast<float>(i) * 37.0f;
        gPositions[c][i][2] = -static_cast<float>(c * 20 + i) * 11.0f;
        const ZSIEmitter e{&gPositions[c][i], gPositions[c][i], 0, 0};
        m.startSound(c << 12 | i, &handles[c][i], &e, 0, 0);
      }
    }
  }
  for (auto _ : state) m.assignEffectChannels();
  for (auto& category : handles) {
    for (ZSISoundHandle*& h : category) m.stopSound(h, 0);
  }
  state.counters["frames_per_ms"] = benchmark::Counter(1.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_StreamDecodeAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamTakePcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectRanking)->Arg(1)->ArgName("sounds")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectRanking)->Arg(0)->ArgName("sounds")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
