// Frames per second of recording and executing a synthetic frame of 2,000 small triangles through
// the graphics core (custom draws from pushed vertices), against the same draws encoded straight
// with the WebGPU API into the same scene targets. Both keep a bounded number of frames in flight.
// Each reports the main thread's CPU time per frame and the whole process's (render worker and
// driver threads included), and fails when any of its draws or waits did not succeed. Before the
// benchmarks, the start-up time of the device and of the graphics core and the peak resident size
// are printed.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1 nimbus_gfx_frame_bench
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/frames_in_flight.h"
#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gpu.h"
#include "nimbus/window.h"
#include "tests/nimbus/gfx/triangle_pipeline.h"
#include "tests/nimbus/gpu_readback.h"

namespace {

using namespace nimbus::gfx;

constexpr int kDraws = 2000;

// Each draw's triangle, spread over the target.
std::vector<float> triangles() {
  std::vector<float> v;
  for (int i = 0; i < kDraws; ++i) {
    const float x = -0.95f + 1.9f * static_cast<float>(i % 50) / 50.0f;
    const float y = -0.95f + 1.9f * static_cast<float>(i / 50) / 40.0f;
    const float t[6] = {x, y, x + 0.03f, y, x, y + 0.04f};
    v.insert(v.end(), t, t + 6);
  }
  return v;
}

Ref<WGPURenderPipeline> g_pipeline;

WGPURenderPipeline pipeline_for(WGPUDevice device, const RenderTargetLayout& layout) {
  if (g_pipeline) {
    return g_pipeline.get();
  }
  g_pipeline = test::make_triangle_pipeline(device, layout);
  return g_pipeline.get();
}

void draw_triangle(const DrawContext& context, WGPURenderPassEncoder pass, const void* payload, uint32_t, void*) {
  uint32_t offset;
  std::memcpy(&offset, payload, 4);
  wgpuRenderPassEncoderSetPipeline(pass, pipeline_for(context.device, context.layout));
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, context.vertexBuffer, offset, 24);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// CPU milliseconds per frame of the main thread and of the whole process, from a run's start.
struct CpuMeter {
  double thread = thread_cpu_seconds();
  double process = process_cpu_seconds();
  void report(benchmark::State& state) const {
    const double frames = std::max<double>(double(state.iterations()), 1.0);
    state.counters["main_cpu_ms"] = (thread_cpu_seconds() - thread) * 1000.0 / frames;
    state.counters["process_cpu_ms"] = (process_cpu_seconds() - process) * 1000.0 / frames;
  }
};

void BM_LayerFrame(benchmark::State& state) {
  static const uint64_t type = register_draw_type({"bench triangle", &draw_triangle, nullptr});
  const std::vector<float> vertices = triangles();
  const uint32_t framesBefore = frame_counter();
  int64_t refused = 0;
  const CpuMeter cpu;
  for (auto _ : state) {
    if (!begin_frame()) {
      state.SkipWithError("begin_frame refused");
      break;
    }
    for (int i = 0; i < kDraws; ++i) {
      const Range range = push_verts(&vertices[size_t(i) * 6], 24, 8);
      refused += range.size != 24 || !push_custom_draw(type, &range.offset, 4) ? 1 : 0;
    }
    finish();
    end_frame(&nimbus::test::submit_frame);
  }
  wait_for_render_worker();
  cpu.report(state);
  if (refused != 0) {
    state.SkipWithError("draws were refused");
  } else if (frame_counter() - framesBefore != state.iterations()) {
    state.SkipWithError("frames were lost");
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct Done {
  bool done = false;
};

void BM_DirectWebGPU(benchmark::State& state) {
  WGPUDevice device = nimbus::gpu::device();
  WGPUQueue queue = nimbus::gpu::queue();
  const std::vector<float> vertices = triangles();
  WGPUBufferDescriptor bufferDescriptor{};
  bufferDescriptor.usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
  bufferDescriptor.size = vertices.size() * sizeof(float);
  const auto buffer = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &bufferDescriptor));
  const RenderTargetLayout layout = default_render_target_layout();
  WGPURenderPipeline pipeline = pipeline_for(device, layout);
  kvr::bench::FramesInFlight inFlight;
  const CpuMeter cpu;
  for (auto _ : state) {
    inFlight.make_room();
    wgpuQueueWriteBuffer(queue, buffer.get(), 0, vertices.data(), bufferDescriptor.size);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPURenderPassEncoder encoderPass = kvr::bench::begin_scene_pass(encoder);
    wgpuRenderPassEncoderSetScissorRect(encoderPass, 0, 0, 640, 480);
    for (int i = 0; i < kDraws; ++i) {
      wgpuRenderPassEncoderSetPipeline(encoderPass, pipeline);
      wgpuRenderPassEncoderSetVertexBuffer(encoderPass, 0, buffer.get(), uint64_t(i) * 24, 24);
      wgpuRenderPassEncoderDraw(encoderPass, 3, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(encoderPass);
    wgpuRenderPassEncoderRelease(encoderPass);
    inFlight.submit(encoder);
  }
  inFlight.drain();
  cpu.report(state);
  if (inFlight.failed() != 0) {
    state.SkipWithError("submitted work did not complete");
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DirectWebGPU)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  nimbus::InitConfig config{};
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 2;
  nimbus::set_config(config);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  if (!nimbus::window::initialize() || !nimbus::window::reserve_user_events() ||
      !nimbus::window::create_window(nimbus::Backend::Vulkan) ||
      !nimbus::gpu::initialize(nimbus::Backend::Vulkan, true)) {
    std::fprintf(stderr, "nimbus_gfx_frame_bench: no WebGPU device (run under xvfb-run with lavapipe)\n");
    return 1;
  }
  const auto device = Clock::now();
  initialize();
  if (!begin_frame()) {
    std::fprintf(stderr, "nimbus_gfx_frame_bench: the first frame was refused\n");
    return 1;
  }
  finish();
  end_frame(&nimbus::test::submit_frame);
  wait_for_render_worker();
  const auto core = Clock::now();
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::fprintf(stderr, "start-up: window and device %.0f ms, graphics core and first frame %.0f ms, peak RSS %.0f MiB\n",
               ms(device - start), ms(core - device), peak_rss_mib());
  // The first use of each staging buffer and the pipeline's creation are not part of a frame.
  for (int i = 0; i < 8; ++i) {
    if (begin_frame()) {
      finish();
      end_frame(&nimbus::test::submit_frame);
    }
  }
  wait_for_render_worker();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fprintf(stderr, "peak RSS after the benchmarks %.0f MiB\n", peak_rss_mib());
  shutdown();
  g_pipeline.reset();
  nimbus::gpu::shutdown();
  nimbus::window::shutdown();
  return 0;
}
