// One drawn frame of each wipe kind beside the fader's plain full-screen quad, in processor time
// (no graphics layer: the GX commands a frame writes are dropped each frame), as ratios against
// the quad, and the dearest kind's frame as a share of a 30 fps frame. Each kind runs over its
// whole course, restarted when it finishes, so a frame is the average of its phases.
//
//   kvr_wipe_bench              (9 interleaved repetitions unless told otherwise)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Screen/ScrnFader.h"
#include "Screen/Wipe.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"

namespace {

constexpr int kKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};

void BM_PlainFade(benchmark::State& state) {
  ScrnFader fader(0x000000FF, 30.0f, "fader");
  fader.mKind = ScrnFader::kFadeOut;
  fader.mState = ScrnFader::kClosing;
  fader.mColor.a = 128;
  for (auto _ : state) {
    fader.draw(0, 0, 640, 448);
    nimbus::gx::fifo::clear_buffer();
  }
}
BENCHMARK(BM_PlainFade)->Unit(benchmark::kMicrosecond);

// A 64 x 64 eight-bit intensity picture in the texture-header form, for the game-over mask.
std::vector<std::uint8_t> maskPicture() {
  std::vector<std::uint8_t> picture(32 + 64 * 64, 0x80);
  std::fill(picture.begin(), picture.begin() + 32, 0);
  picture[0] = 1;  // I8
  picture[3] = 64;
  picture[5] = 64;
  picture[20] = picture[21] = 1;
  picture[31] = 32;
  return picture;
}

void wipeFrames(benchmark::State& state, std::int32_t kind) {
  static const std::vector<std::uint8_t> mask = maskPicture();
  const auto start = [kind] {
    wipeClearTextures();
    if (kind == ScrnFader::kWipeGameOver) wipeSetTexture(mask.data());
    wipeStart(kind, 0);
  };
  wipeInit(640, 448);
  start();
  for (auto _ : state) {
    if (wipeUpdate(30.0f) == kWipeDone) start();
    nimbus::gx::fifo::clear_buffer();
  }
}

// The reporter keys runs by function name: one registered name per kind.
std::string wipeName(int kind) { return "BM_Wipe" + std::to_string(kind); }

}  // namespace

int main(int argc, char** argv) {
  for (int kind : kKinds) {
    benchmark::RegisterBenchmark(wipeName(kind).c_str(), wipeFrames, kind)->Unit(benchmark::kMicrosecond);
  }
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  std::vector<kvr::bench::RatioReporter::Pair> pairs;
  for (int kind : kKinds) {
    const std::string name = wipeName(kind);
    pairs.push_back({"wipe kind " + std::to_string(kind) + " / plain fade quad", name, "BM_PlainFade"});
  }
  kvr::bench::RatioReporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The dearest kind by median time.
  std::string worst;
  double worstMedian = 0.0;
  for (int kind : kKinds) {
    const std::string name = wipeName(kind);
    std::vector<double> s = reporter.seconds(name);
    if (s.empty()) continue;
    std::sort(s.begin(), s.end());
    if (s[s.size() / 2] > worstMedian) worstMedian = s[s.size() / 2], worst = name;
  }
  if (!worst.empty()) {
    const std::string what = worst + " frame as a share of a 30 fps frame";
    kvr::bench::print_frame_share(what.c_str(), reporter.seconds(worst));
  }
  benchmark::Shutdown();
  return 0;
}
