// The pipeline cache's start-up: a start whose pipeline_cache.db holds enough GX configurations for
// 2,000 pipelines, timed from the cache's start until its warm-up has made every pipeline.
//   warm: a second start, with dawn_cache.db and the driver's shader cache kept from a first one;
//   blob only: dawn_cache.db kept, the driver's shader cache empty;
//   cold: a first start, both caches empty.
// Every start is a process of its own (this program run with --start=...), so that nothing made
// by an earlier one is still in memory and what a start leaves behind cannot pile up; the driver's
// cache lives in a folder of the bench's own (MESA_SHADER_CACHE_DIR). On the software driver the
// compiled code is kept only by the driver's cache, so "blob only" shows what Dawn's cache alone
// saves there. The starts run interleaved; the ratios are printed as min / median / max over the
// repetitions, and each start's time as it ends on stderr.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1
//       nimbus_pipeline_warm_up_bench [--pipelines=N]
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

#include "bench/ratio_reporter.h"
#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gpu.h"
#include "nimbus/gpu_cache.h"
#include "nimbus/gx_gpu/layer.h"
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
fs::path driver_cache() { return g_folder / "driver_cache"; }
fs::path driver_warm_copy() { return g_folder / "driver_cache.warm"; }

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

// The caches a start begins with, laid out before its instance exists.
void lay_caches(bool blob, bool driver) {
  std::error_code ec;
  // A WAL left beside a new file would be replayed into it.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(blob_file().string() + suffix, ec);
  fs::remove_all(driver_cache(), ec);
  if (blob) fs::copy_file(warm_copy(), blob_file(), ec);
  if (driver) {
    fs::copy(driver_warm_copy(), driver_cache(), fs::copy_options::recursive, ec);
  } else {
    fs::create_directories(driver_cache(), ec);
  }
}

std::string g_self;

// Runs one start (`mode` as in --start=) in a child process; false when it did not report.
bool child_start(const char* mode, double& seconds, uint32_t& made) {
  const std::string command = "'" + g_self + "' --start=" + mode + " --pipelines=" + std::to_string(g_pipelines) +
                              " '--folder=" + g_folder.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return false;
  char line[256];
  bool reported = false;
  while (std::fgets(line, sizeof(line), child) != nullptr) {
    reported = reported || std::sscanf(line, "start %lf %u", &seconds, &made) == 2;
  }
  return ::pclose(child) == 0 && reported;
}

void run_start(benchmark::State& state, const char* mode, bool blob, bool driver) {
  for (auto _ : state) {
    lay_caches(blob, driver);
    double seconds = 0;
    uint32_t made = 0;
    if (!child_start(mode, seconds, made)) {
      state.SkipWithError("the start failed");
      break;
    }
    std::fprintf(stderr, "%s start: %.1f s, %u pipelines\n", mode, seconds, made);
    state.SetIterationTime(seconds);
    state.counters["pipelines"] = made;
  }
}

void BM_WarmStart(benchmark::State& state) { run_start(state, "warm", true, true); }
void BM_BlobOnlyStart(benchmark::State& state) { run_start(state, "blob", true, false); }
void BM_ColdStart(benchmark::State& state) { run_start(state, "cold", false, false); }

BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BlobOnlyStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

// A child: one start with the caches the parent laid out ("prime" first stores the configurations).
int child_main(const std::string& mode) {
  const std::string folder = g_folder.string();
  InitConfig config{};
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  config.cachePath = folder.c_str();
  config.configPath = folder.c_str();
  config.basePath = folder.c_str();
  set_config(config);
  ::unsetenv("MESA_SHADER_CACHE_DISABLE");
  ::setenv("MESA_SHADER_CACHE_DIR", driver_cache().c_str(), 1);
  gx::install_layer_services();
  LayerServices& svc = services();
  svc.blob_cache_load = &gpu::cache::load;
  svc.blob_cache_store = &gpu::cache::store;
  svc.blob_cache_shutdown = &gpu::cache::shutdown;
  // The start times the pipeline cache's own start and stop.
  svc.pipeline_cache_start = nullptr;
  svc.pipeline_cache_stop = nullptr;
  if (!window::initialize() || !window::reserve_user_events() || !window::create_window(Backend::Vulkan) ||
      !start_device()) {
    std::fprintf(stderr, "nimbus_pipeline_warm_up_bench: no WebGPU device (run under xvfb-run with lavapipe)\n");
    return 1;
  }
  // The configurations for the wanted number of pipelines, each first used at its own frame.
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
  if (mode == "prime") {
    pc::initialize();
    for (size_t i = 0; i < g_configs.size(); ++i) {
      pc::record_config(gfx::ShaderType::Gx, &g_configs[i], sizeof(gx::PipelineConfig), static_cast<uint32_t>(i),
                        true);
    }
    pc::shutdown();
  }
  const double seconds = timed_start();
  stop_device();
  window::shutdown();
  std::printf("start %.6f %u\n", seconds, g_made);
  return 0;
}

int main(int argc, char** argv) {
  std::vector<char*> rest;
  std::string start;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pipelines=", 12) == 0) {
      g_pipelines = std::atoi(argv[i] + 12);
    } else if (std::strncmp(argv[i], "--start=", 8) == 0) {
      start = argv[i] + 8;
    } else if (std::strncmp(argv[i], "--folder=", 9) == 0) {
      g_folder = argv[i] + 9;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!start.empty()) return child_main(start);
  // Arguments are checked before the long first start.
  if (!kvr::bench::initialize(static_cast<int>(rest.size()), rest.data(), "--benchmark_repetitions=7")) return 1;

  g_self = fs::canonical("/proc/self/exe").string();
  g_folder = fs::temp_directory_path() / ("kvr_pipeline_warm_up_bench_" + std::to_string(::getpid()));
  fs::create_directories(g_folder);
  // A first start stores the configurations and fills both caches; what it leaves is what warm
  // starts begin with.
  lay_caches(false, false);
  double seconds = 0;
  uint32_t made = 0;
  std::printf("priming with a first start of %d pipelines...\n", g_pipelines);
  std::fflush(stdout);
  if (!child_start("prime", seconds, made)) {
    std::fprintf(stderr, "nimbus_pipeline_warm_up_bench: the first start failed\n");
    return 1;
  }
  std::error_code ec;
  fs::copy_file(blob_file(), warm_copy(), fs::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "nimbus_pipeline_warm_up_bench: no blob cache was written\n");
    return 1;
  }
  fs::copy(driver_cache(), driver_warm_copy(), fs::copy_options::recursive, ec);
  uintmax_t driverBytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(driver_warm_copy(), ec)) {
    if (e.is_regular_file()) driverBytes += e.file_size();
  }
  std::printf("first start: %.1f s, %u pipelines; dawn_cache.db: %ju bytes; driver cache: %ju bytes\n", seconds,
              made, static_cast<uintmax_t>(fs::file_size(warm_copy(), ec)), driverBytes);
  std::fflush(stdout);

  kvr::bench::RatioReporter reporter({
      {"start-up warm-up, warm / cold (goal <= 0.2)", "BM_WarmStart", "BM_ColdStart"},
      {"start-up warm-up, blob cache only / cold", "BM_BlobOnlyStart", "BM_ColdStart"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove_all(g_folder, ec);
  return 0;
}
