// GX texture costs, each beside a baseline in the same process: converting a 1024 x 1024 texture of
// each format (MB/s of GX data) beside a memcpy of the converted size, and the texture cache's hit
// path for an unchanged texture object beside one hash-map lookup. The reporter prints the ratios
// of interleaved repetitions as min / median / max.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "nimbus/config.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "tools/fixtures/gx/gx_texels.h"

namespace {

using namespace nimbus::gfx;

constexpr uint32_t kSize = 1024;

struct Format {
  const char* name;
  uint32_t format;
};
constexpr Format kFormats[] = {{"I4", kGxI4},         {"I8", kGxI8},         {"IA4", kGxIA4},   {"IA8", kGxIA8},
                               {"RGB565", kGxRGB565}, {"RGB5A3", kGxRGB5A3}, {"RGBA8", kGxRGBA8}, {"CMPR", kGxCMPR},
                               {"C8", kGxPal8},       {"C14X2", kGxPal14X2}};

std::vector<uint8_t> gx_data(uint32_t format) {
  std::vector<uint8_t> data(gx_texture_data_size(format, kSize, kSize, 1));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  return data;
}

void convert(benchmark::State& state, uint32_t format) {
  const std::vector<uint8_t> data = gx_data(format);
  for (auto _ : state) {
    ConvertedTexture t = convert_texture(format, kSize, kSize, 1, data);
    benchmark::DoNotOptimize(t.data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void memcpy_output(benchmark::State& state, uint32_t format) {
  const size_t bytes = size_t{kSize} * kSize * (is_palette_format(format) ? 2 : 4);
  const std::vector<uint8_t> source(bytes, 1);
  for (auto _ : state) {
    std::vector<uint8_t> out(bytes);  // the conversion allocates its output too
    std::memcpy(out.data(), source.data(), bytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gx_texture_data_size(format, kSize, kSize, 1)));
}

// The id fast path: an object bound again without a change.
void BM_CacheIdHit(benchmark::State& state) {
  static const std::vector<uint8_t> data = gx_data(kGxRGB565);
  GXTextureObject binding{};
  binding.imageData = const_cast<uint8_t*>(data.data());
  binding.width = binding.height = kSize;
  binding.format = kGxRGB565;
  binding.id = 77;
  binding.dataGeneration = 1;
  get_static_texture(binding);
  for (auto _ : state) benchmark::DoNotOptimize(get_static_texture(binding).get());
}

void BM_HashMapLookup(benchmark::State& state) {
  absl::flat_hash_map<uint32_t, TextureRefPtr> map;
  for (uint32_t i = 0; i < 64; ++i) map[i] = std::make_shared<TextureRef>();
  uint32_t key = 31;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(key)->second.get());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_CacheIdHit);
BENCHMARK(BM_HashMapLookup);

}  // namespace

int main(int argc, char** argv) {
  nimbus::config().logLevel = 3;
  std::vector<kvr::bench::RatioReporter::Pair> pairs;
  for (const Format& f : kFormats) {
    const std::string convertName = std::string("BM_Convert_") + f.name;
    const std::string memcpyName = std::string("BM_MemcpyOutput_") + f.name;
    benchmark::RegisterBenchmark(convertName.c_str(), convert, f.format);
    benchmark::RegisterBenchmark(memcpyName.c_str(), memcpy_output, f.format);
    pairs.push_back({std::string("convert ") + f.name + " / memcpy of its output (goal <= 4)", convertName, memcpyName});
  }
  pairs.push_back({"texture cache id hit / hash-map lookup", "BM_CacheIdHit", "BM_HashMapLookup"});
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 1;
  kvr::bench::RatioReporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  clear_texture_cache();
  benchmark::Shutdown();
  return 0;
}
