// Process CPU time per frame of presenting an empty frame into a window-sized target at the render
// size: the resample and copy passes, the direct pass and the direct copy (after the clear) that
// replace them when the resample changes no pixel, and the baseline, a plain pass that clears the
// same target. Each frame is submitted
// with at most three in flight; the time counted is the whole process's (the driver's threads
// included), and the ratios to the baseline are printed as min / median / max of interleaved
// repetitions.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1 nimbus_gfx_present_bench
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/frames_in_flight.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gpu.h"
#include "tests/nimbus/layer_device.h"

namespace {

using nimbus::gfx::Ref;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 960;

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

Ref<WGPUTexture> g_target;
Ref<WGPUTextureView> g_view;

std::array<float, 6> render_rect() {
  return {0, 0, float(nimbus::gpu::render_width()), float(nimbus::gpu::render_height()), 0, 1};
}

enum class Path { Clear, Full, Direct, Copy };

void encode(WGPUCommandEncoder encoder, Path path) {
  const std::array<float, 6> rect = render_rect();
  WGPUBindGroup copy = path == Path::Full
                           ? nimbus::gpu::make_copy_bind_group(nimbus::gpu::resample_for_present(encoder, rect))
                           : nullptr;
  WGPURenderPassColorAttachment attachment{};
  attachment.view = g_view.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
  if (path != Path::Clear) {
    wgpuRenderPassEncoderSetViewport(pass, rect[0], rect[1], rect[2], rect[3], 0, 1);
  }
  if (path == Path::Full) {
    wgpuRenderPassEncoderSetPipeline(pass, nimbus::gpu::copy_pipeline());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, copy, 0, nullptr);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  } else if (path == Path::Direct) {
    nimbus::gpu::draw_direct_present(pass, rect);
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  if (copy != nullptr) wgpuBindGroupRelease(copy);
  if (path == Path::Copy && !nimbus::gpu::copy_direct_present(encoder, g_target.get(), rect)) {
    std::fprintf(stderr, "nimbus_gfx_present_bench: the target takes no direct copy\n");
    std::abort();
  }
}

// Manual time: each repetition's process CPU seconds per frame, so the ratios compare CPU time.
void run(benchmark::State& state, Path path) {
  WGPUDevice device = nimbus::gpu::device();
  kvr::bench::FramesInFlight inFlight;
  for (int i = 0; i < 6; ++i) {  // warm-up: the first use of each pipeline and bind group
    inFlight.make_room();
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    encode(encoder, path);
    inFlight.submit(encoder);
  }
  inFlight.drain();
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    inFlight.make_room();
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    encode(encoder, path);
    inFlight.submit(encoder);
    state.SetIterationTime(process_cpu_seconds() - before);
  }
  inFlight.drain();
  if (inFlight.failed() != 0) state.SkipWithError("submitted work did not complete");
}

void BM_PlainClear(benchmark::State& state) { run(state, Path::Clear); }
void BM_ResampleAndCopy(benchmark::State& state) { run(state, Path::Full); }
void BM_DirectPresent(benchmark::State& state) { run(state, Path::Direct); }
void BM_DirectCopy(benchmark::State& state) { run(state, Path::Copy); }

BENCHMARK(BM_PlainClear)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ResampleAndCopy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DirectPresent)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DirectCopy)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9", "--benchmark_min_time=1")) return 2;
  if (!nimbus::test::bring_up({.width = kWidth, .height = kHeight})) {
    std::fprintf(stderr, "nimbus_gfx_present_bench: no WebGPU device (run under xvfb-run with lavapipe)\n");
    return 1;
  }
  WGPUTextureDescriptor descriptor{};
  descriptor.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopyDst;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {kWidth, kHeight, 1};
  descriptor.format = nimbus::gpu::copy_source().format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  g_target = Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(nimbus::gpu::device(), &descriptor));
  g_view = Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(g_target.get(), nullptr));
  std::printf("render size %ux%u in a %ux%u target\n", nimbus::gpu::render_width(), nimbus::gpu::render_height(),
              kWidth, kHeight);
  kvr::bench::RatioReporter reporter({{"resample and copy / plain clear (process CPU)", "BM_ResampleAndCopy",
                                       "BM_PlainClear"},
                                      {"direct present / plain clear (process CPU)", "BM_DirectPresent",
                                       "BM_PlainClear"},
                                      {"clear and direct copy / plain clear (process CPU)", "BM_DirectCopy",
                                       "BM_PlainClear"},
                                      {"direct present / resample and copy (process CPU)", "BM_DirectPresent",
                                       "BM_ResampleAndCopy"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_view.reset();
  g_target.reset();
  nimbus::test::shut_down();
  return 0;
}
