// The frame cost of 2,000 GX draws through the whole path (GX calls, FIFO, decoder, draw
// submission, pipeline and uniform upkeep, the graphics core's pass and the render worker) beside
// the same 2,000 draws (same pipeline, vertex bytes, uniforms and immediates) encoded straight
// with WebGPU; and the pipelines the creation worker
// makes per second beside the same pipelines made one after another on the calling thread.
// Each pair runs interleaved; the ratios are printed as min / median / max per repetition.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1 nimbus_gx_draw_bench
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/frames_in_flight.h"
#include "bench/gx_bench_device.h"
#include "bench/ratio_reporter.h"
#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gx_gpu/gx_pipeline.h"
#include "nimbus/gfx/pipeline_cache.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gx/pipeline_config.h"
#include "nimbus/gx/shader_gen.h"
#include "nimbus/gx/shader_info.h"
#include "nimbus/gpu.h"
#include "nimbus/gx_gpu/draw.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx_gpu/layer.h"
#include "nimbus/services.h"
#include "nimbus/window.h"
#include "tests/nimbus/gpu_readback.h"
#include "tests/nimbus/gx/shader_keys.h"

namespace {

using namespace nimbus;
using gfx::Ref;

constexpr int kDraws = 2000;
constexpr int kPipelines = 24;

// Draw i's triangle in the 640 x 480 GX viewport.
void corner(int i, float& x, float& y) {
  x = 8.0f + 620.0f * static_cast<float>(i % 50) / 50.0f;
  y = 8.0f + 460.0f * static_cast<float>(i / 50) / 40.0f;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// An iteration's time as wall time or as the CPU time of the whole process (render worker, FIFO
// processor and driver threads included).
template <bool kProcessCpu>
struct IterationClock {
  double cpu = process_cpu_seconds();
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  void stop(benchmark::State& state) const {
    state.SetIterationTime(kProcessCpu ? process_cpu_seconds() - cpu
                                       : std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
  }
};

// Each draw selects another position matrix first, as objects of a scene do, so that no two
// draws merge.
template <bool kProcessCpu>
void BM_GxFrame(benchmark::State& state) {
  for (auto _ : state) {
    const IterationClock<kProcessCpu> clock;
    if (!gfx::begin_frame()) {
      state.SkipWithError("begin_frame refused");
      break;
    }
    gx::fifo::begin_streaming();
    for (int i = 0; i < kDraws; ++i) {
      float x, y;
      corner(i, x, y);
      GXSelectPosMatrix((i & 1) * 3);
      GXBegin(GX_TRIANGLES, 0, 3);
      GXVtxPos3f32(x, y, -0.5f);
      GXVtxClr4u8(255, 0, 0, 255);
      GXVtxPos3f32(x + 9.0f, y, -0.5f);
      GXVtxClr4u8(0, 255, 0, 255);
      GXVtxPos3f32(x, y + 11.0f, -0.5f);
      GXVtxClr4u8(0, 0, 255, 255);
      GXEnd();
    }
    GXFlushAndWait();
    gx::fifo::end_streaming();
    gfx::finish();
    gfx::end_frame(&nimbus::test::submit_frame);
    clock.stop(state);
  }
  gfx::wait_for_render_worker();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same draws with the same GX pipeline, vertex bytes, uniform block and immediates, encoded
// straight with WebGPU: what is left of the GX frame's cost is the path's own.
template <bool kProcessCpu>
void BM_DirectWebGPU(benchmark::State& state) {
  WGPUDevice device = gpu::device();
  WGPUQueue queue = gpu::queue();
  const gfx::SharedResources& core = gfx::shared_resources();
  // The bench's state is still in the decoded state: the key and uniform block of its draws.
  gx::PipelineConfig config;
  gfx::populate_pipeline_config(config, GX_TRIANGLES, 0);
  const gx::ShaderInfo info = gx::compute_shader_info(config.shader);
  std::vector<uint8_t> uniforms;
  const gx::BoundTextureSize textures[8] = {};
  gx::build_uniform_data(config.shader, info, textures, uniforms);
  uniforms.resize(gfx::kUniformBindingSize);
  const gfx::CompiledPipeline pipeline = gx::build_pipeline(config, gfx::default_render_target_layout());
  // Vertices as the game writes them: big-endian floats and RGBA8 bytes, 16 bytes each.
  std::vector<uint8_t> vertices;
  const auto put = [&](float x, float y, uint32_t rgba) {
    for (float f : {x, y, -0.5f}) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      for (int k = 3; k >= 0; --k) vertices.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
    for (int k = 3; k >= 0; --k) vertices.push_back(static_cast<uint8_t>(rgba >> (8 * k)));
  };
  for (int i = 0; i < kDraws; ++i) {
    float x, y;
    corner(i, x, y);
    put(x, y, 0xFF0000FF);
    put(x + 9.0f, y, 0x00FF00FF);
    put(x, y + 11.0f, 0x0000FFFF);
  }
  const auto buffer = [&](WGPUBufferUsage usage, uint64_t size) {
    WGPUBufferDescriptor d{};
    d.usage = usage | WGPUBufferUsage_CopyDst;
    d.size = size;
    return Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &d));
  };
  const Ref<WGPUBuffer> vbuf = buffer(WGPUBufferUsage_Storage, vertices.size());
  const Ref<WGPUBuffer> abuf = buffer(WGPUBufferUsage_Storage, 256);
  const Ref<WGPUBuffer> ubuf = buffer(WGPUBufferUsage_Uniform, uniforms.size());
  const auto group = [&](WGPUBindGroupLayout layout, std::vector<WGPUBindGroupEntry> entries) {
    WGPUBindGroupDescriptor d{};
    d.layout = layout;
    d.entryCount = entries.size();
    d.entries = entries.data();
    return Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(device, &d));
  };
  WGPUBindGroupEntry v{};
  v.binding = 0;
  v.buffer = vbuf.get();
  v.size = WGPU_WHOLE_SIZE;
  WGPUBindGroupEntry a = v;
  a.binding = 1;
  a.buffer = abuf.get();
  WGPUBindGroupEntry u = v;
  u.binding = 0;
  u.buffer = ubuf.get();
  u.size = gfx::kUniformBindingSize;
  const Ref<WGPUBindGroup> storage = group(core.staticBindGroupLayout.get(), {v, a});
  const Ref<WGPUBindGroup> uniform = group(core.uniformBindGroupLayout.get(), {u});
  kvr::bench::FramesInFlight inFlight;
  for (auto _ : state) {
    const IterationClock<kProcessCpu> clock;
    inFlight.make_room();
    wgpuQueueWriteBuffer(queue, vbuf.get(), 0, vertices.data(), vertices.size());
    wgpuQueueWriteBuffer(queue, ubuf.get(), 0, uniforms.data(), uniforms.size());
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPURenderPassEncoder encoderPass = kvr::bench::begin_scene_pass(encoder);
    wgpuRenderPassEncoderSetBindGroup(encoderPass, 0, storage.get(), 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(encoderPass, 2, gx::empty_texture_bind_group(), 0, nullptr);
    wgpuRenderPassEncoderSetPipeline(encoderPass, pipeline.pipeline.get());
    for (int i = 0; i < kDraws; ++i) {
      const uint32_t immediates[4] = {static_cast<uint32_t>(i) * 48, static_cast<uint32_t>(i & 1), 0, 0};
      wgpuRenderPassEncoderSetImmediateData(encoderPass, 0, immediates, sizeof(immediates));
      const uint32_t offset = 0;
      wgpuRenderPassEncoderSetBindGroup(encoderPass, 1, uniform.get(), 1, &offset);
      wgpuRenderPassEncoderDraw(encoderPass, 3, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(encoderPass);
    wgpuRenderPassEncoderRelease(encoderPass);
    inFlight.submit(encoder);
    clock.stop(state);
  }
  inFlight.drain();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Distinct configurations for each repetition, so that nothing is found ready.
std::vector<gx::PipelineConfig> fresh_configs() {
  static std::mt19937 rng(0x91);
  std::vector<gx::PipelineConfig> configs(kPipelines);
  for (gx::PipelineConfig& c : configs) {
    c.shader = gxtest::random_shader_key(rng);
    c.colorWrite = 1;
  }
  return configs;
}

void BM_WorkerPipelines(benchmark::State& state) {
  const gfx::RenderTargetLayout layout = gfx::default_render_target_layout();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<gx::PipelineConfig> configs = fresh_configs();
    state.ResumeTiming();
    std::vector<uint64_t> handles;
    for (const gx::PipelineConfig& c : configs) {
      handles.push_back(gfx::resolve_pipeline(gfx::ShaderType::Gx, &c, sizeof(c), layout, gfx::PipelinePriority::Normal));
    }
    gfx::CompiledPipeline out;
    for (uint64_t h : handles) gfx::wait_for_pipeline(h, out);
  }
  state.SetItemsProcessed(state.iterations() * kPipelines);
}

void BM_CallerPipelines(benchmark::State& state) {
  const gfx::RenderTargetLayout layout = gfx::default_render_target_layout();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<gx::PipelineConfig> configs = fresh_configs();
    state.ResumeTiming();
    for (const gx::PipelineConfig& c : configs) benchmark::DoNotOptimize(gx::build_pipeline(c, layout));
  }
  state.SetItemsProcessed(state.iterations() * kPipelines);
}

// Shader modules and pipelines of the sweep's seeded random keys, each made from the module as
// generated (only the library functions it calls) and from the same module headed by the whole
// library, as modules were before. Cold: every text is new to the device (a counter in a comment);
// warm: the texts of the previous round again.
constexpr int kShaderKeys = 24;

struct ShaderCase {
  gx::PipelineConfig config;
  gx::PipelineVariant variant;
  std::string pruned;
  std::string whole;
};

const std::vector<ShaderCase>& shader_cases() {
  static const std::vector<ShaderCase> cases = [] {
    const gfx::RenderTargetLayout layout = gfx::default_render_target_layout();
    std::mt19937 rng(0x5EED);
    std::vector<ShaderCase> out;
    for (int i = 0; i < kShaderKeys; ++i) {
      ShaderCase c;
      c.config.shader = gxtest::random_shader_key(rng);
      c.config.colorWrite = 1;
      c.variant = gx::choose_variants(c.config, layout.colorCount, false).main;
      c.pruned = gx::build_shader(c.config.shader, c.variant.mode, gx::normal_location(layout));
      const std::string library = gx::library_for(c.pruned);
      const size_t at = c.pruned.find(library);
      c.whole = c.pruned.substr(0, at) + gx::shader_library() + c.pruned.substr(at + library.size());
      out.push_back(std::move(c));
    }
    return out;
  }();
  return cases;
}

WGPUShaderModule make_module(const std::string& text) {
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = {text.c_str(), text.size()};
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  return wgpuDeviceCreateShaderModule(gpu::device(), &descriptor);
}

template <bool kWhole, bool kPipelines, bool kCold>
void BM_ShaderCreation(benchmark::State& state) {
  static uint64_t counter = 0;
  const gfx::RenderTargetLayout layout = gfx::default_render_target_layout();
  const std::vector<ShaderCase>& cases = shader_cases();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> texts;
    for (const ShaderCase& c : cases) {
      texts.push_back((kWhole ? c.whole : c.pruned) + (kCold ? fmt::format("// {}\n", ++counter) : std::string()));
    }
    state.ResumeTiming();
    for (size_t i = 0; i < cases.size(); ++i) {
      WGPUShaderModule module = make_module(texts[i]);
      if constexpr (kPipelines) {
        WGPURenderPipeline pipeline = gx::create_render_pipeline(cases[i].config, layout, cases[i].variant, module, "bench");
        if (pipeline != nullptr) wgpuRenderPipelineRelease(pipeline);
      } else {
        wgpuShaderModuleRelease(module);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kShaderKeys);
}

BENCHMARK(BM_ShaderCreation<false, false, true>)->Name("BM_ModulesCold")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ShaderCreation<true, false, true>)->Name("BM_ModulesColdWholeLibrary")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ShaderCreation<false, false, false>)->Name("BM_ModulesWarm")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ShaderCreation<true, false, false>)->Name("BM_ModulesWarmWholeLibrary")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ShaderCreation<false, true, true>)->Name("BM_PipelinesCold")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ShaderCreation<true, true, true>)->Name("BM_PipelinesColdWholeLibrary")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ShaderCreation<false, true, false>)->Name("BM_PipelinesWarm")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ShaderCreation<true, true, false>)->Name("BM_PipelinesWarmWholeLibrary")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK(BM_GxFrame<false>)->Name("BM_GxFrame")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_DirectWebGPU<false>)->Name("BM_DirectWebGPU")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_GxFrame<true>)->Name("BM_GxFrameProcessCpu")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_DirectWebGPU<true>)->Name("BM_DirectWebGPUProcessCpu")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_WorkerPipelines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CallerPipelines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=7")) return 1;
  if (!kvr::bench::gx_bring_up("nimbus_gx_draw_bench")) return 1;
  // The first frames make the pipeline and map each staging buffer; they are not measured.
  for (int i = 0; i < 8; ++i) {
    kvr::bench::gx_frame([i] {
      if (i == 0) kvr::bench::gx_flat_colour_state();
      GXBegin(GX_TRIANGLES, 0, 3);
      for (int v = 0; v < 3; ++v) {
        GXVtxPos3f32(10.0f * v, 10.0f, -0.5f);
        GXVtxClr4u8(255, 255, 255, 255);
      }
      GXEnd();
    });
  }
  kvr::bench::RatioReporter reporter({
      {"GX frame of 2000 draws / the same draws straight in WebGPU, wall (goal <= 1.1)", "BM_GxFrame",
       "BM_DirectWebGPU"},
      {"GX frame of 2000 draws / the same draws straight in WebGPU, process CPU (goal <= 1.2)",
       "BM_GxFrameProcessCpu", "BM_DirectWebGPUProcessCpu"},
      {"pipelines on the worker / one after another on the caller", "BM_WorkerPipelines", "BM_CallerPipelines"},
      {"shader modules, cold: called functions / whole library (goal <= 0.7)", "BM_ModulesCold",
       "BM_ModulesColdWholeLibrary"},
      {"shader modules, warm: called functions / whole library", "BM_ModulesWarm", "BM_ModulesWarmWholeLibrary"},
      {"module and pipeline, cold: called functions / whole library (goal <= 0.7)", "BM_PipelinesCold",
       "BM_PipelinesColdWholeLibrary"},
      {"module and pipeline, warm: called functions / whole library", "BM_PipelinesWarm",
       "BM_PipelinesWarmWholeLibrary"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  kvr::bench::gx_shut_down();
  return 0;
}
