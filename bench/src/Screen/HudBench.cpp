// The HUD's three passes (movement, balloon window and counting, drawing) in one frame with every
// element active, beside drawing the same screen alone, in processor time (no graphics layer: the
// GX commands a frame writes are dropped each frame); the ratio, and the HUD's frame as a share of
// a 30 fps frame. The disc's layout; the world a standing player with the backpack.
//
//   kvr_hud_bench              (9 interleaved repetitions unless told otherwise)
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "Screen/KXConsole.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "tools/fixtures/layout/hud_layout.h"

namespace {

namespace hud = kvr::fixtures::hud;

const std::vector<std::uint8_t>& layout() {
  static const std::vector<std::uint8_t> bytes = hud::hud_layout();
  return bytes;
}

Z2DScreen* readScreen() {
  auto* screen = new Z2DScreen();
  ZSPMemoryInputStream stream(layout().data(), static_cast<std::int32_t>(layout().size()));
  screen->readLayout(stream, false);
  return screen;
}

TGfxContext drawContext() {
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  return context;
}

void BM_ScreenAlone(benchmark::State& state) {
  Z2DScreen* screen = readScreen();
  TGfxContext context = drawContext();
  for (auto _ : state) {
    Z2DOrthoContext ortho(context.viewportRect);
    ortho.applyPort();
    screen->drawScreen(0, 0, &ortho);
    nimbus::gx::fifo::clear_buffer();
  }
  delete screen;
}
BENCHMARK(BM_ScreenAlone)->Unit(benchmark::kMicrosecond);

void BM_HudPasses(benchmark::State& state) {
  TFlagStore::create(nullptr);
  gHudOutputs = THudOutputs{};
  static const std::vector<std::uint8_t> balloons = hud::balloon_file(hud::balloon_messages());
  TKXConsole2 console;
  console.bindScreen(readScreen());
  console.mBalloons.loadImage(balloons.data(), static_cast<std::uint32_t>(balloons.size()), "balloon.bmg");
  console.initDisplay();
  THudWorld world;
  world.playerStatus = TKXConsole2::kWaitStatus;
  world.playerFlags = 0x8000;
  world.health = 3;
  TGfxContext context = drawContext();
  // Every element on: the full counters, the meter, the gauge, the timer running, the red coins,
  // the balloon counter and a balloon message.
  for (int i = 0; i < 700; ++i) console.step(world);
  console.appearTimer(true, 90);
  console.startTimer(90);
  console.startJetBalloonCounter(0, 8);
  TFlagStore::instance()->setValue(0x60000, 3);
  for (int i = 0; i < 100; ++i) console.step(world);
  std::int32_t frame = 0;
  for (auto _ : state) {
    if (console.mBalloonState == 0) console.startBalloonMessage(frame % 2 == 0 ? 1 : 2, true);
    world.nowTicks += 1350000;
    console.step(world);
    console.draw(context);
    nimbus::gx::fifo::clear_buffer();
    ++frame;
  }
}
BENCHMARK(BM_HudPasses)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  kvr::bench::RatioReporter reporter({{"HUD passes / the screen drawn alone", "BM_HudPasses", "BM_ScreenAlone"}},
                                     kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("HUD frame as a share of a 30 fps frame", reporter.seconds("BM_HudPasses"));
  benchmark::Shutdown();
  return 0;
}
