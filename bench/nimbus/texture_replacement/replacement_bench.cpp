// Texture replacement's costs, each beside a baseline of the same run: the replacement lookups the
// texture cache makes for a texture it converts (the static lookup, the switch test and the lookup
// by content key) beside the cache's own content lookup, with an empty registry (the default: no
// pack), with a pack of 4,096 other keys (a miss) and with the texture's own replacement loaded (a
// hit); and a 4096 x 4096 DXT1 pack file loaded as the workers load it beside a plain read of the
// same bytes. CPU time; the reporter prints the ratios of interleaved repetitions as min / median /
// max after a warm-up.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <webgpu/webgpu.h>

#include "bench/ratio_reporter.h"
#include "nimbus/config.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/io.h"
#include "nimbus/texture_replacement/gpu_cache.h"
#include "nimbus/texture_replacement/loader.h"
#include "nimbus/texture_replacement/registry.h"
#include "nimbus/texture_replacement/wiring.h"
#include "nimbus/texture_replacement/workers.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

namespace tr = nimbus::texture_replacement;
namespace tp = fixtures::texture_pack;
using nimbus::gfx::RuntimeKey;
using nimbus::gfx::TextureContentKey;

constexpr uint32_t kPackKeys = 4096;
constexpr uint32_t kPackSize = 4096;

std::vector<uint8_t> g_texels(64 * 64 * 2, 5);
GXTextureObject g_binding{};
const RuntimeKey kKey{0x1234567890abcdefull, 0, 64, 64, 4, false};
const TextureContentKey kContent{{0x11, 0x22}, 64, 64, 4, 1, {}, 0, 0};
std::filesystem::path g_packFile;

// What the texture cache asks for a texture it converts, as its find_replacement does.
bool replacement_lookup() {
  const nimbus::gfx::TextureReplacementHooks& hooks = nimbus::gfx::texture_replacement_hooks();
  std::optional<nimbus::gfx::ReplacementLookup> found = hooks.find_for_static_texture(g_binding);
  if (!found && hooks.has_replacements()) found = hooks.find_for_palette_texture(g_binding, kKey);
  return found && found->texture != nullptr;
}

void set_up_registry(int state) {
  tr::shutdown();
  tr::set_paused(true);  // nothing here is ever loaded
  static std::vector<uint8_t> raw(64 * 64 * 2, 9);
  if (state >= 1) {
    for (uint32_t i = 0; i < kPackKeys; ++i) {
      const tr::TextureKey k{0x1000 + i, 0, 64, 64 + (i % 7), 4, false};
      tr::register_memory(tr::ReplacementKey{k}, {raw.data(), raw.size(), 64, 64, 1, 4, "pack"}, 0);
    }
  }
  if (state == 2) {
    const tr::ReplacementKey own{tr::texture_key_of(kKey)};
    const tr::RegistrationHandle h = tr::register_memory(own, {raw.data(), raw.size(), 64, 64, 1, 4, "own"}, 0);
    auto texture = std::make_shared<nimbus::gfx::TextureRef>();
    texture->width = texture->height = 64;
    texture->format = WGPUTextureFormat_RGBA8Unorm;
    tr::ReplacementState& s = tr::replacement_state();
    std::lock_guard lock(s.registryMutex);
    tr::put_loaded(own, h.id, texture, true);
  }
}

void lookup(benchmark::State& state, int registry) {
  set_up_registry(registry);
  const bool expected = registry == 2;
  for (auto _ : state) {
    if (replacement_lookup() != expected) {
      state.SkipWithError("the lookup did not give the expected result");
      break;
    }
  }
  tr::shutdown();
}

void BM_CacheContentLookup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nimbus::gfx::find_cached_texture(kContent).get());
}

void BM_PackLoad(benchmark::State& state) {
  tr::LoadRequest request;
  request.registrationId = 1;
  request.kind = tr::RegistrationKind::File;
  request.path = g_packFile;
  for (auto _ : state) {
    std::optional<nimbus::gfx::TextureImage> image = tr::load_texture(request);
    if (!image) {
      state.SkipWithError("the pack file did not load");
      break;
    }
    benchmark::DoNotOptimize(image->data.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(g_packFile)));
}

void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<std::vector<uint8_t>> bytes = nimbus::io::read_whole_file(g_packFile, uint64_t{1} << 30);
    if (!bytes) {
      state.SkipWithError("the pack file could not be read");
      break;
    }
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(g_packFile)));
}

BENCHMARK_CAPTURE(lookup, BM_ReplacementLookupEmpty, 0)->Name("BM_ReplacementLookupEmpty");
BENCHMARK_CAPTURE(lookup, BM_ReplacementLookupMiss, 1)->Name("BM_ReplacementLookupMiss");
BENCHMARK_CAPTURE(lookup, BM_ReplacementLookupHit, 2)->Name("BM_ReplacementLookupHit");
BENCHMARK(BM_CacheContentLookup);
BENCHMARK(BM_PackLoad)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  nimbus::config().logLevel = 3;
  tr::install_texture_replacement();
  tr::set_compressed_format_support(true, false);  // the pack's DXT1 is used as it is
  g_binding.imageData = g_texels.data();
  g_binding.width = g_binding.height = 64;
  g_binding.format = 4;
  for (uint32_t i = 0; i < 64; ++i) {
    TextureContentKey k = kContent;
    k.dataHash.low += i;
    auto texture = std::make_shared<nimbus::gfx::TextureRef>();
    texture->width = texture->height = 64;
    texture->format = WGPUTextureFormat_RGBA8Unorm;
    nimbus::gfx::insert_cached_texture(k, std::move(texture));
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("nimbus_replacement_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  g_packFile = folder / "tex1_4096x4096_00000000000000aa_14.dds";
  const std::vector<uint8_t> file = tp::dds_file(tp::DdsKind::Dxt1, kPackSize, kPackSize, 1, 3);
  if (!nimbus::io::write_file(g_packFile, file)) return 1;

  const std::vector<kvr::bench::RatioReporter::Pair> pairs = {
      {"replacement lookup, no pack / texture cache content lookup", "BM_ReplacementLookupEmpty", "BM_CacheContentLookup"},
      {"replacement lookup, pack of 4096 other keys / texture cache content lookup", "BM_ReplacementLookupMiss",
       "BM_CacheContentLookup"},
      {"replacement lookup, loaded hit / texture cache content lookup", "BM_ReplacementLookupHit", "BM_CacheContentLookup"},
      {"4096x4096 DXT1 pack load / plain read of its bytes", "BM_PackLoad", "BM_PlainRead"},
  };
  int code = 0;
  if (kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) {
    kvr::bench::RatioReporter reporter(pairs, kvr::bench::RatioReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    code = 2;
  }
  tr::shutdown();
  tr::clear_compressed_format_support();
  nimbus::gfx::clear_texture_cache();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  benchmark::Shutdown();
  return code;
}
