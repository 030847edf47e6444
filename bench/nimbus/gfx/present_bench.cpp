// Process CPU time per frame of an empty frame in a 1280 x 960 window at the render size.
//
// Window: the layer's whole frame (begin, end, the render worker's present onto the surface)
// against a plain WebGPU loop that acquires the same surface's image, clears it, submits and
// presents; and the same layer frame with a gamma set (the full resample and copy path) and with a
// present capture every frame, for reference. With a GUI like the settings menu's (a translucent
// dimming over the whole window, a translucent window over most of it, opaque panels and lines of
// text): the same GUI every frame (kept in the GUI layer and composited) against one that changes
// every frame (drawn directly).
//
// Passes: the present passes alone into a window-sized target (the resample and copy, the direct
// pass, the direct copy after its clear and the direct copy alone, as into a window it fills)
// against a pass that only clears it.
//
// Each loop keeps at most three frames in flight; the time counted is the whole process's (render
// worker and driver threads included); ratios to the baseline are printed as min / median / max of
// interleaved repetitions. The window loops present at one rate, 30 frames a second (a frame that
// takes longer starts the next at once): a frame's time runs to the start of the next, so the
// driver's work that finishes during the wait counts for the frame that caused it.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1 nimbus_gfx_present_bench
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/frames_in_flight.h"
#include "bench/ratio_reporter.h"
#include "imgui.h"
#include "nimbus/api.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gpu.h"
#include "nimbus/vi.h"

namespace {

using nimbus::gfx::Ref;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 960;
constexpr auto kFramePeriod = std::chrono::microseconds(1000000 / 30);

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// ---- Window ---------------------------------------------------------------------------------

std::atomic<int64_t> g_captures{0};
std::atomic<bool> g_capture_pending{false};

void on_capture(void*, const uint8_t* pixels, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (pixels != nullptr) ++g_captures;
  g_capture_pending = false;
}

enum class Frame { Plain, Layer, LayerGamma, LayerCapture, SteadyGui, ChangingGui };

// One plain frame on the layer's surface, from this thread (the layer's worker is idle).
bool plain_frame(kvr::bench::FramesInFlight& inFlight) {
  WGPUSurface surface = nimbus::gpu::surface();
  if (surface == nullptr) return false;
  inFlight.make_room();
  WGPUSurfaceTexture current{};
  wgpuSurfaceGetCurrentTexture(surface, &current);
  const auto texture = Ref<WGPUTexture>::adopt(current.texture);
  if (current.status != WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal || !texture) return false;
  const auto view = Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(nimbus::gpu::device(), nullptr);
  WGPURenderPassColorAttachment attachment{};
  attachment.view = view.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &descriptor);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  inFlight.submit(encoder);
  wgpuSurfacePresent(surface);
  return true;
}

// The fills of a menu-like GUI; `changing` adds an invisible fill at a new place left of the
// window each frame.
void draw_gui(bool changing) {
  static int moved = 0;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled({0, 0}, size, IM_COL32(4, 10, 20, 140));
  const ImVec2 window{size.x * 0.15f, size.y * 0.08f};
  const ImVec2 end{size.x * 0.85f, size.y * 0.92f};
  list->AddRectFilled(window, end, IM_COL32(14, 27, 46, 247));
  list->AddRectFilled(window, {window.x + size.x * 0.2f, end.y}, IM_COL32(10, 21, 36, 255));
  list->AddRectFilled(window, {end.x, window.y + size.y * 0.07f}, IM_COL32(18, 84, 128, 255));
  for (int line = 0; line < 12; ++line) {
    list->AddText({window.x + size.x * 0.22f, window.y + size.y * (0.1f + 0.06f * float(line))},
                  IM_COL32(230, 230, 230, 255), "Setting name ................ value");
  }
  if (changing) list->AddRectFilled({-50.0f - float(++moved % 1000), 0}, {-40, 10}, IM_COL32(255, 255, 255, 255));
}

bool layer_frame(Frame frame) {
  if (frame == Frame::LayerCapture && !g_capture_pending.exchange(true) &&
      !nimbus_api_request_present_capture(&on_capture, nullptr)) {
    g_capture_pending = false;
  }
  if (!nimbus_api_begin_frame()) return false;
  if (frame == Frame::SteadyGui || frame == Frame::ChangingGui) draw_gui(frame == Frame::ChangingGui);
  nimbus_api_end_frame();
  return true;
}

void run_window(benchmark::State& state, Frame frame) {
  nimbus::vi::set_present_options(frame == Frame::LayerGamma ? 2.2f : 1.0f, 1.0f, false);
  const int64_t capturesBefore = g_captures.load();
  kvr::bench::FramesInFlight inFlight;
  const auto one = [&] { return frame == Frame::Plain ? plain_frame(inFlight) : layer_frame(frame); };
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) ok = one();  // warm-up: the first use of each pipeline
  auto due = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!ok) break;
    const double before = process_cpu_seconds();
    ok = one();
    due = std::max(due + kFramePeriod, std::chrono::steady_clock::now());
    std::this_thread::sleep_until(due);
    state.SetIterationTime(process_cpu_seconds() - before);
  }
  inFlight.drain();
  nimbus::gfx::wait_for_render_worker();
  while (g_capture_pending) nimbus::gfx::wait_for_render_worker();
  nimbus::vi::set_present_options(1.0f, 1.0f, false);
  if (!ok) {
    state.SkipWithError("a frame was refused or had no image");
  } else if (inFlight.failed() != 0) {
    state.SkipWithError("submitted work did not complete");
  } else if (frame == Frame::LayerCapture && g_captures.load() == capturesBefore) {
    state.SkipWithError("no capture came back");
  }
}

void BM_WindowPlainClearAndPresent(benchmark::State& state) { run_window(state, Frame::Plain); }
void BM_WindowLayerEmptyFrame(benchmark::State& state) { run_window(state, Frame::Layer); }
void BM_WindowLayerEmptyFrameGamma(benchmark::State& state) { run_window(state, Frame::LayerGamma); }
void BM_WindowLayerEmptyFrameCapture(benchmark::State& state) { run_window(state, Frame::LayerCapture); }
void BM_WindowSteadyGui(benchmark::State& state) { run_window(state, Frame::SteadyGui); }
void BM_WindowChangingGui(benchmark::State& state) { run_window(state, Frame::ChangingGui); }

BENCHMARK(BM_WindowPlainClearAndPresent)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WindowLayerEmptyFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WindowLayerEmptyFrameGamma)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WindowLayerEmptyFrameCapture)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WindowSteadyGui)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WindowChangingGui)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- Passes into a window-sized target --------------------------------------------------------

Ref<WGPUTexture> g_target;
Ref<WGPUTextureView> g_view;

std::array<float, 6> render_rect() {
  return {0, 0, float(nimbus::gpu::render_width()), float(nimbus::gpu::render_height()), 0, 1};
}

enum class Path { Clear, Full, Direct, Copy, WholeCopy };

std::atomic<bool> g_copy_refused{false};

// Render worker: the resample writes its uniforms through the queue there.
void encode(WGPUCommandEncoder encoder, Path path) {
  const std::array<float, 6> rect = render_rect();
  WGPUBindGroup copy = path == Path::Full
                           ? nimbus::gpu::make_copy_bind_group(nimbus::gpu::resample_for_present(encoder, rect))
                           : nullptr;
  if (path == Path::WholeCopy) {
    if (!nimbus::gpu::copy_direct_present(encoder, g_target.get(), rect)) g_copy_refused = true;
    return;
  }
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
    g_copy_refused = true;
  }
}

// One frame of `path`, encoded and submitted on the render worker; waits for that.
void pass_frame(kvr::bench::FramesInFlight& inFlight, Path path) {
  inFlight.make_room();
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(nimbus::gpu::device(), nullptr);
  nimbus::gfx::render_worker::submit_task([encoder, path] { encode(encoder, path); });
  nimbus::gfx::wait_for_render_worker();
  inFlight.submit(encoder);
}

void run_passes(benchmark::State& state, Path path) {
  kvr::bench::FramesInFlight inFlight;
  for (int i = 0; i < 6; ++i) pass_frame(inFlight, path);  // warm-up
  inFlight.drain();
  for (auto _ : state) {
    const double before = process_cpu_seconds();
    pass_frame(inFlight, path);
    state.SetIterationTime(process_cpu_seconds() - before);
  }
  inFlight.drain();
  if (inFlight.failed() != 0) state.SkipWithError("submitted work did not complete");
  if (g_copy_refused) state.SkipWithError("the target takes no direct copy");
}

void BM_PlainClear(benchmark::State& state) { run_passes(state, Path::Clear); }
void BM_ResampleAndCopy(benchmark::State& state) { run_passes(state, Path::Full); }
void BM_DirectPresent(benchmark::State& state) { run_passes(state, Path::Direct); }
void BM_DirectCopy(benchmark::State& state) { run_passes(state, Path::Copy); }
void BM_WholeCopy(benchmark::State& state) { run_passes(state, Path::WholeCopy); }

BENCHMARK(BM_PlainClear)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ResampleAndCopy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DirectPresent)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DirectCopy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WholeCopy)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9", "--benchmark_min_time=1")) return 2;
  nimbus::InitConfig config{};
  config.appName = "nimbus present bench";
  config.windowWidth = kWidth;
  config.windowHeight = kHeight;
  config.logLevel = 2;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Vulkan);
  const nimbus::InitResult started = nimbus_api_initialize(&config);
  if (started.backend != static_cast<uint32_t>(nimbus::Backend::Vulkan) || nimbus::gpu::surface() == nullptr) {
    std::fprintf(stderr, "nimbus_gfx_present_bench: no WebGPU window (run under xvfb-run with lavapipe)\n");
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
  const WGPUSurfaceConfiguration& surface = nimbus::gpu::surface_configuration();
  std::printf("render size %ux%u, window %ux%u, present mode %u, window usage 0x%llx\n",
              nimbus::gpu::render_width(), nimbus::gpu::render_height(), surface.width, surface.height,
              unsigned(surface.presentMode), static_cast<unsigned long long>(surface.usage));
  kvr::bench::RatioReporter reporter(
      {{"layer empty frame / plain clear and present (process CPU)", "BM_WindowLayerEmptyFrame",
        "BM_WindowPlainClearAndPresent"},
       {"layer empty frame, gamma 2.2 / plain clear and present (process CPU)", "BM_WindowLayerEmptyFrameGamma",
        "BM_WindowPlainClearAndPresent"},
       {"layer empty frame, captured / plain clear and present (process CPU)", "BM_WindowLayerEmptyFrameCapture",
        "BM_WindowPlainClearAndPresent"},
       {"menu-like GUI kept in the layer / drawn directly (process CPU)", "BM_WindowSteadyGui",
        "BM_WindowChangingGui"},
       {"menu-like GUI kept in the layer / layer empty frame (process CPU)", "BM_WindowSteadyGui",
        "BM_WindowLayerEmptyFrame"},
       {"resample and copy / plain clear (process CPU)", "BM_ResampleAndCopy", "BM_PlainClear"},
       {"direct present / plain clear (process CPU)", "BM_DirectPresent", "BM_PlainClear"},
       {"clear and direct copy / plain clear (process CPU)", "BM_DirectCopy", "BM_PlainClear"},
       {"direct copy alone / plain clear (process CPU)", "BM_WholeCopy", "BM_PlainClear"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each repetition's ratio in the order they ran, so that a bimodal spread shows.
  const std::vector<double> each =
      kvr::bench::ratios(reporter.times("BM_WindowLayerEmptyFrame"), reporter.times("BM_WindowPlainClearAndPresent"));
  std::printf("layer empty frame / plain clear and present, each repetition:");
  for (const double r : each) std::printf(" %.2f", r);
  std::printf("\n");
  benchmark::Shutdown();
  g_view.reset();
  g_target.reset();
  nimbus_api_shutdown();
  return 0;
}
