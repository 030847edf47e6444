// The scenario select's frame with all eight scenarios offered while its menu waits for input (the
// director's movement, calculation and drawing passes over the gradient, the menu, the eight shine
// models and the two particle systems), beside the 2D menu's own movement pass and drawing alone,
// in processor time (no graphics layer: the GX commands a frame writes are dropped each frame);
// the ratio, and the frame as a share of a 30 fps frame. The synthetic disc's "select" archive.
//
//   kvr_scenario_select_bench      (9 interleaved repetitions unless told otherwise)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Screen/SelectMenu.h"
#include "System/AreaHelpers.h"
#include "System/FlagStore.h"
#include "System/GXHooks.h"
#include "System/PlayerPad.h"
#include "System/SelectDirector.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGDrawBuf.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "port/console/os/os_thread.h"
#include "tools/fixtures/game_disc/select_archive.h"

namespace {

// The director over the archive, area 2 with every scenario's shine collected, run until its menu
// waits for input.
struct Rig {
  Rig() : image(kvr::fixtures::select::select_archive()) {
    buffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(buffer, image.data(), image.size());
    auto* archive = new ZCOMemArchive();
    if (!archive->mountImage(buffer, static_cast<std::uint32_t>(image.size()), 0)) std::fprintf(stderr, "no archive\n");
    TFlagStore* flags = TFlagStore::instance();
    flags->resetAll();
    for (int i = 0; i < kSelectScenarios; ++i) flags->setShine(getScenarioShine(2, i));
    director.mDisplay = &display;
    director.mPad = &pad;
    director.mArea = 2;
    director.loadFrom(archive);
    director.startScreen();
    for (int i = 0; i < 600 && director.mMenu->mState != 6; ++i) frame();
    if (director.mMenu->mState != 6 || director.mMenu->mOffered != 8) std::fprintf(stderr, "the menu is not waiting\n");
  }
  ~Rig() {
    director.mArchive->unmountImage();
    director.mArchive = nullptr;
    std::free(buffer);
  }
  void frame() {
    director.runViewObjs();
    nimbus::gx::fifo::clear_buffer();
  }
  std::vector<std::uint8_t> image;
  std::uint8_t* buffer = nullptr;
  std::vector<std::uint8_t> frameBuffer = std::vector<std::uint8_t>(64);
  ZSGRenderMode initial{};
  TFrameDisplay display{2, frameBuffer.data(), frameBuffer.data(), initial};
  TPlayerPad pad{0};
  TSelectDirector director;
};

Rig& rig() {
  static Rig* r = new Rig();
  return *r;
}

void BM_MenuAlone(benchmark::State& state) {
  Rig& r = rig();
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  for (auto _ : state) {
    r.director.mMenu->perform(0x1, context);
    r.director.mMenu->perform(0x8, context);
    nimbus::gx::fifo::clear_buffer();
  }
  if (r.director.mMenu->mState != 6) state.SkipWithError("the menu stopped waiting");
}
BENCHMARK(BM_MenuAlone)->Unit(benchmark::kMicrosecond);

void BM_SelectFrame(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) r.frame();
  if (r.director.mMenu->mState != 6) state.SkipWithError("the menu stopped waiting");
}
BENCHMARK(BM_SelectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  OSSchedulerStart();
  ZMathInitSinCosTable(12);
  ZCOExpHeap::buildRootHeap(1, false);
  // The screen's objects on a game heap of their own, as the application gives each state.
  ZCOHeap::makeCurrentHeap(ZCOExpHeap::create(0x2000000, ZCOHeap::rootHeap(), false));
  TFlagStore::create(nullptr);
  installSceneDrawBuffers();
  rig();
  kvr::bench::RatioReporter reporter(
      {{"scenario select frame / its 2D menu alone", "BM_SelectFrame", "BM_MenuAlone"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("scenario select frame as a share of a 30 fps frame", reporter.seconds("BM_SelectFrame"));
  kvr::bench::print_frame_share("its 2D menu alone", reporter.seconds("BM_MenuAlone"));
  benchmark::Shutdown();
  return 0;
}
