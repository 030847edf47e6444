// Decoding 640x448 movie frames on one core: our decoder (tiled planes, no byte stuffing) beside
// libjpeg-turbo decoding the same frames as standard JPEGs into planes (no colour conversion, no
// upsampling). Repetitions are interleaved; the ratio of the two times is printed per repetition
// pair as min / median / max.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "bench/ratio_reporter.h"
#include "port/console/thp/thp_decode.h"
#include "tools/fixtures/thp/thp_fixtures.h"

namespace {

namespace fx = fixtures::thp;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 448;
constexpr int kFrames = 8;
constexpr int kRepetitions = 9;

struct Frames {
  std::vector<fx::Bytes> jpeg;   // as libjpeg-turbo wrote them
  std::vector<fx::Bytes> movie;  // unstuffed, as the movie format holds them
};

const Frames& frames() {
  static const Frames f = [] {
    Frames out;
    for (int i = 0; i < kFrames; ++i) {
      out.jpeg.push_back(fx::encode_jpeg(fx::busy_picture(kWidth, kHeight, std::uint32_t(i) * 17), {80, 0, false}));
      out.movie.push_back(fx::to_movie_frame(out.jpeg.back()));
    }
    return out;
  }();
  return f;
}

void BM_MovieDecoder(benchmark::State& state) {
  const Frames& f = frames();
  std::vector<std::uint8_t> y(THPPlaneBytes(kWidth, kHeight)), u(THPPlaneBytes(kWidth / 2, kHeight / 2)), v(u.size());
  const THPPlanes planes{y.data(), u.data(), v.data(), std::uint32_t(y.size()), std::uint32_t(u.size())};
  for (auto _ : state) {
    for (const fx::Bytes& frame : f.movie) {
      if (THPDecodeFrame(frame.data(), std::uint32_t(frame.size()), planes, kWidth, kHeight) != kTHPDecodeOk) {
        state.SkipWithError("decode failed");
        return;
      }
    }
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void BM_LibjpegTurbo(benchmark::State& state) {
  const Frames& f = frames();
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  std::vector<std::uint8_t> y(std::size_t(kWidth) * (kHeight + 16)), u(std::size_t(kWidth / 2) * (kHeight / 2 + 8)), v(u.size());
  JSAMPROW yRows[16], uRows[8], vRows[8];
  JSAMPARRAY planes[3] = {yRows, uRows, vRows};
  for (auto _ : state) {
    for (const fx::Bytes& frame : f.jpeg) {
      jpeg_mem_src(&d, frame.data(), frame.size());
      jpeg_read_header(&d, TRUE);
      d.raw_data_out = TRUE;
      d.do_fancy_upsampling = FALSE;
      jpeg_start_decompress(&d);
      while (d.output_scanline < d.output_height) {
        const std::uint32_t line = d.output_scanline;
        for (int r = 0; r < 16; ++r) yRows[r] = y.data() + std::size_t(line + r) * kWidth;
        for (int r = 0; r < 8; ++r) {
          uRows[r] = u.data() + std::size_t(line / 2 + r) * (kWidth / 2);
          vRows[r] = v.data() + std::size_t(line / 2 + r) * (kWidth / 2);
        }
        jpeg_read_raw_data(&d, planes, 16);
      }
      jpeg_finish_decompress(&d);
    }
    benchmark::DoNotOptimize(y.data());
  }
  jpeg_destroy_decompress(&d);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MovieDecoder)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  // Interleave the repetitions of both benchmarks unless asked otherwise.
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  frames();
  kvr::bench::RatioReporter reporter;  // ms per repetition of kFrames frames
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const std::vector<double> ours = reporter.times("BM_MovieDecoder");
  const std::vector<double> theirs = reporter.times("BM_LibjpegTurbo");
  const std::vector<double> ratios = kvr::bench::ratios(ours, theirs);
  const std::size_t n = ratios.size();
  if (n == 0) return 0;
  const auto fps = [](std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return 1000.0 * kFrames / t[t.size() / 2];
  };
  std::printf("\n%ux%u, %zu repetition pairs: movie decoder %.0f fps, libjpeg-turbo %.0f fps (medians)\n", kWidth, kHeight, n,
              fps(ours), fps(theirs));
  kvr::bench::print_spread("time ratio movie decoder / libjpeg-turbo", ratios, "");
  return 0;
}
