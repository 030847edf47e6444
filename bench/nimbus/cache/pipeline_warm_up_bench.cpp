// The pipeline cache's start-up: a start whose pipeline_cache.db holds enough GX configurations for
// 2,000 pipelines, timed from the cache's start until its warm-up has made every pipeline, with
// Dawn's blob cache warm (dawn_cache.db kept from an earlier start) beside cold (no dawn_cache.db).
// Each start gets a new device, so that nothing made by an earlier one is still in memory; the
// driver's own shader cache is off (MESA_SHADER_CACHE_DISABLE), so that only our caches count.
// The pair runs interleaved; the ratio is printed as min / median / max per repetition.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1
//       MESA_SHADER_CACHE_DISABLE=true nimbus_pipeline_warm_up_bench [--pipelines=N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/nimbus/gx/ratio_reporter.h"
#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gpu.h"
#include "nimbus/gpu_cache.h"
#include "nimbus/gx/layer.h"
#include "nimbus/gx/pipeline_config.h"
#include "nimbus/services.h"
#include "nimbus/window.h"
#include "tests/nimbus/gx/shader_keys.h"

namespace {

using namespace nimbus;
namespace fs = std::filesystem;
namespace pc = gfx::pipeline_cache;

int g_pipelines = 2000;
uint32_t g_made = 0;  // pipelines the last timed start made
fs::path g_folder;
std::vector<gx::PipelineConfig> g_configs;

fs::path blob_file() { return g_folder / "dawn_cache.db"; }
fs::path warm_copy() { return g_folder / "dawn_cache.warm"; }

// The layouts the warm-up makes each configuration for.
std::vector<gfx::RenderTargetLayout> warm_layouts() {
  const gfx::RenderTargetLayout a = gfx::default_render_target_layout();
  gfx::RenderTargetLayout b = a;
  b.colorCount = 1;
  b.sampleCount = 1;
  b.hash = gfx::layout_hash(b);
  if (b.hash == a.hash) return {a};
  return {a, b};
}

bool start_device() {
  if (!gpu::initialize(Backend::Vulkan, true)) return false;
  gfx::initialize();
  return true;
}

void stop_device() {
  gfx::shutdown();
  gpu::shutdown();  // closes the blob cache once the device is gone
}

// One start of the pipeline cache, timed until every warm-up pipeline exists.
double timed_start() {
  const auto begin = std::chrono::steady_clock::now();
  pc::initialize();
  // Blocking requests wait for each pipeline to be stored.
  for (const gfx::RenderTargetLayout& layout : warm_layouts()) {
    for (const gx::PipelineConfig& c : g_configs) {
      gfx::request_pipeline(gfx::pipeline_handle(gfx::ShaderType::Gx, &c, sizeof(c), layout), nullptr,
                            gfx::PipelinePriority::Blocking);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  g_made = gfx::shared_resources().pipelinesCreated.load();
  pc::shutdown();
  return seconds;
}

void run_start(benchmark::State& state, bool warm) {
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(blob_file(), ec);
    if (warm) fs::copy_file(warm_copy(), blob_file(), ec);
    if (!start_device()) {
      state.SkipWithError("no device");
      break;
    }
    state.SetIterationTime(timed_start());
    state.counters["pipelines"] = g_made;
    stop_device();
  }
}

void BM_WarmStart(benchmark::State& state) { run_start(state, true); }
void BM_ColdStart(benchmark::State& state) { run_start(state, false); }

BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pipelines=", 12) == 0) {
      g_pipelines = std::atoi(argv[i] + 12);
    } else {
      rest.push_back(argv[i]);
    }
  }
  g_folder = fs::temp_directory_path() / ("kvr_pipeline_warm_up_bench_" + std::to_string(::getpid()));
  fs::create_directories(g_folder);
  const std::string folder = g_folder.string();
  InitConfig config{};
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  config.cachePath = folder.c_str();
  config.configPath = folder.c_str();
  config.basePath = folder.c_str();
  set_config(config);
  gx::install_layer_services();
  LayerServices& svc = services();
  svc.blob_cache_load = &gpu::cache::load;
  svc.blob_cache_store = &gpu::cache::store;
  svc.blob_cache_shutdown = &gpu::cache::shutdown;
  // The bench starts and stops the pipeline cache itself, inside the timed region.
  svc.pipeline_cache_start = nullptr;
  svc.pipeline_cache_stop = nullptr;
  if (!window::initialize() || !window::reserve_user_events() || !window::create_window(Backend::Vulkan) ||
      !start_device()) {
    std::fprintf(stderr, "nimbus_pipeline_warm_up_bench: no WebGPU device (run under xvfb-run with lavapipe)\n");
    return 1;
  }

  // The cache: configurations for the wanted number of pipelines, each first used at its own frame.
  const size_t perConfig = warm_layouts().size();
  std::mt19937 rng(0x2000);
  for (size_t i = 0; i < static_cast<size_t>(g_pipelines) / perConfig; ++i) {
    gx::PipelineConfig c;
    c.shader = gxtest::random_shader_key(rng);
    c.colorWrite = 1;
    c.depthTest = 1;
    c.depthWrite = static_cast<uint8_t>(i & 1);
    g_configs.push_back(c);
  }
  pc::initialize();
  for (size_t i = 0; i < g_configs.size(); ++i) {
    pc::record_config(gfx::ShaderType::Gx, &g_configs[i], sizeof(gx::PipelineConfig), static_cast<uint32_t>(i), true);
  }
  pc::shutdown();
  // A first start fills Dawn's blob cache; its file is what warm starts begin with.
  std::printf("%zu configurations, %zu pipelines a start; priming the blob cache...\n", g_configs.size(),
              g_configs.size() * perConfig);
  std::fflush(stdout);
  timed_start();
  stop_device();
  std::error_code ec;
  fs::copy_file(blob_file(), warm_copy(), fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "nimbus_pipeline_warm_up_bench: no blob cache was written\n");
    return 1;
  }
  std::printf("dawn_cache.db: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(warm_copy(), ec)));

  std::vector<char*> args = kvr::bench::with_repetitions(static_cast<int>(rest.size()), rest.data(),
                                                         "--benchmark_repetitions=7");
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  kvr::bench::RatioReporter reporter({
      {"start-up warm-up, warm blob cache / cold (goal <= 0.2)", "BM_WarmStart", "BM_ColdStart"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  window::shutdown();
  fs::remove_all(g_folder, ec);
  return 0;
}
