// The bug-report recorder's work for one presented 1280 x 720 frame (the conversion to 640 x 360
// NV12 on the presenting thread, the H.264 encoding on the recorder thread) as a share of a 30 fps
// frame, beside a plain copy of the frame as the baseline of the same run.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "port/bugreport_parts.h"
#include "port/bugreport_video.h"

namespace {

using namespace port::bugreport;

constexpr int kWidth = 1280, kHeight = 720, kVideoWidth = 640, kVideoHeight = 360, kFps = 30;

// A picture that changes every frame, so that the encoder has work like a game's.
std::vector<std::uint8_t> frame_pixels(int n) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
      p[0] = static_cast<std::uint8_t>(x + n * 3);
      p[1] = static_cast<std::uint8_t>(y * 2 + n);
      p[2] = static_cast<std::uint8_t>((x ^ y) + n * 5);
      p[3] = 255;
    }
  return pixels;
}

const std::vector<std::vector<std::uint8_t>>& frames() {
  static const std::vector<std::vector<std::uint8_t>> all = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (int n = 0; n < 8; ++n) out.push_back(frame_pixels(n));
    return out;
  }();
  return all;
}

void BM_CopyFrame(benchmark::State& state) {
  std::vector<std::uint8_t> copy(frames()[0].size());
  int n = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), frames()[n++ % 8].data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_RecordFrame(benchmark::State& state) {
  H264Encoder encoder;
  std::string error;
  if (!encoder.open(kVideoWidth, kVideoHeight, kFps, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  EncodedRing ring(20);
  ColumnTable columns;
  std::vector<std::uint8_t> nv12(kVideoWidth * kVideoHeight * 3 / 2);
  std::int64_t time = 0;
  int n = 0;
  for (auto _ : state) {
    convert_to_nv12(frames()[n++ % 8].data(), kWidth, kHeight, kWidth * 4, true, kVideoWidth, kVideoHeight, columns,
                    nv12.data());
    encoder.encode(nv12.data(), time, ring);
    time += kTicks / kFps;
  }
}

BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=7", "--benchmark_min_time=2")) return 1;
  kvr::bench::RatioReporter reporter;  // us per frame
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::vector<double> copy = reporter.times("BM_CopyFrame");
  const std::vector<double> record = reporter.times("BM_RecordFrame");
  std::printf("\n1280x720 presented, 640x360 H.264 at %d fps\n", kFps);
  kvr::bench::print_spread("recorder per frame", record, " us");
  kvr::bench::print_frame_share("share of a 30 fps frame", reporter.seconds("BM_RecordFrame"), kFps, 3);
  kvr::bench::print_spread("time ratio recorder / copy of the frame", kvr::bench::ratios(record, copy), "", 1);
  return 0;
}
