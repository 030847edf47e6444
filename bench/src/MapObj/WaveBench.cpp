// The sea wave's per-frame height work: MapObjWave::getHeight at 10,000 points (what the map, the
// player and the floating objects ask in a busy frame) plus the 26 strips of 52 glitter vertices
// (height, edge fade and two texture coordinates each). Beside it a plain loop takes the same two
// single-precision sine sums at the same 11,352 points: the work no wave can do without. The ratio
// is what the wave's queries and mesh cost over those sums; the share is of a 30 fps frame.
//
// The wave comes from a synthetic scene read through the game's factory, with a synthetic wave
// texture so that it is active. Its phases stay fixed (no movement pass), so every repetition does
// the same work; each run checks that the queries summed what the plain loop sums.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MapObj/MapObjWave.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "bench/ratio_reporter.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

namespace fx = kvr::fixtures;

constexpr int kQuerySide = 100;  // 100 x 100 query points
constexpr float kCentreX = 310.0f, kCentreZ = -70.0f;

struct Points {
  std::vector<float> x, z;
};

const MapObjWave* gWave = nullptr;
Points gQueries;  // the 10,000 query points
Points gAll;      // the same, then the mesh's vertices in strip order

// An 8 x 8 image of 8-bit intensity whose header is already in host order.
std::vector<std::uint8_t> waveImage() {
  std::vector<std::uint8_t> bti(96, 0x80);
  std::memset(bti.data(), 0, 32);
  bti[0] = 1;
  bti[2] = 8, bti[4] = 8;
  bti[25] = 0x5A;
  const std::uint32_t offset = 32;
  std::memcpy(&bti[28], &offset, 4);
  return bti;
}

double waveWork(const MapObjWave& wave, MapObjWave::GlitterVertex* strip) {
  double sum = 0.0;
  for (size_t i = 0; i < gQueries.x.size(); ++i) sum += wave.getHeight(gQueries.x[i], gQueries.z[i]);
  const auto rows = static_cast<std::int32_t>(wave.mWidth / wave.mStep);
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::int32_t n = wave.buildGlitterStrip(row, kCentreX, kCentreZ, strip);
    for (std::int32_t i = 0; i < n; ++i) sum += strip[i].y;
  }
  return sum;
}

// The same two sums written out, with the wave's values copied.
double plainWork(const float amp[2], const float freq[2], const float phase[2]) {
  double sum = 0.0;
  for (size_t i = 0; i < gAll.x.size(); ++i) {
    sum += amp[0] * std::sin(gAll.x[i] * 0.15915507f * freq[0] + phase[0]) +
           amp[1] * std::sin(gAll.z[i] * 0.15915507f * freq[1] + phase[1]);
  }
  return sum;
}

void BM_WaveHeightsAndGlitter(benchmark::State& state) {
  const MapObjWave& wave = *gWave;
  MapObjWave::GlitterVertex strip[MapObjWave::kMaxStripVertices];
  double sum = 0.0;
  for (auto _ : state) {
    sum = waveWork(wave, strip);
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  if (sum != plainWork(wave.mAmp, wave.mFreq, wave.mPhase)) state.SkipWithError("the wave summed other heights");
}

void BM_PlainSineSums(benchmark::State& state) {
  const MapObjWave& wave = *gWave;
  float amp[2], freq[2], phase[2];
  for (int i = 0; i < 2; ++i) amp[i] = wave.mAmp[i], freq[i] = wave.mFreq[i], phase[i] = wave.mPhase[i];
  for (auto _ : state) {
    double sum = plainWork(amp, freq, phase);
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_WaveHeightsAndGlitter)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainSineSums)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  fx::ArchiveBuilder files("scene");
  const size_t map = files.addDirectory(0, "map");
  files.addFile(files.addDirectory(map, "map"), "wave.bti", waveImage());
  Mounted mounted(files);
  if (!mounted.ok()) {
    std::fprintf(stderr, "wave bench: the texture archive did not mount\n");
    return 1;
  }
  TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  fx::SceneBlock root("GroupObj", "wave bench stage");
  root.child(fx::SceneBlock("MapObjWave", "wave"));
  const std::vector<std::uint8_t> bytes = root.build();
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  if (factory.loadRoot(stream) == nullptr || gpMapObjWave == nullptr || gpMapObjWave->mTexture == nullptr) {
    std::fprintf(stderr, "wave bench: no active wave from the scene\n");
    return 1;
  }
  gWave = gpMapObjWave;
  for (int i = 0; i < kQuerySide * kQuerySide; ++i) {
    gQueries.x.push_back(-5000.0f + 100.0f * static_cast<float>(i % kQuerySide) + 0.5f);
    gQueries.z.push_back(-5000.0f + 100.0f * static_cast<float>(i / kQuerySide) + 0.25f);
  }
  gAll = gQueries;
  MapObjWave::GlitterVertex strip[MapObjWave::kMaxStripVertices];
  const auto rows = static_cast<std::int32_t>(gWave->mWidth / gWave->mStep);
  for (std::int32_t row = 0; row < rows; ++row) {
    const std::int32_t n = gWave->buildGlitterStrip(row, kCentreX, kCentreZ, strip);
    for (std::int32_t i = 0; i < n; ++i) gAll.x.push_back(strip[i].x), gAll.z.push_back(strip[i].z);
  }
  if (gAll.x.size() != 10000u + 26u * 52u) {
    std::fprintf(stderr, "wave bench: %zu points, not 10000 + 26 x 52\n", gAll.x.size());
    return 1;
  }
  kvr::bench::RatioReporter reporter(
      {{"10,000 wave heights and the 26 x 52 glitter vertices over the plain sine sums at the same points",
        "BM_WaveHeightsAndGlitter", "BM_PlainSineSums"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("10,000 wave heights and the glitter mesh, one 30 fps frame, share of the frame",
                                 reporter.seconds("BM_WaveHeightsAndGlitter"));
  benchmark::Shutdown();
  gWave = nullptr;
  // The scene's objects live on the engine's heap, which goes with the process.
  TNameRefFactory::setInstance(nullptr);
  return 0;
}
