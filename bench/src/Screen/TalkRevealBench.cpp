// The talk window's reveal of a full page (90 cells, three lines of 30) beside drawing those 90
// cells where the layout placed them, in processor time (no graphics layer: the GX commands a
// frame writes are dropped each frame), as a ratio, and the reveal frame as a share of a 30 fps
// frame. The reveal runs over the page's whole course (sweeps, fades, delays) and starts again
// when the page is complete, so a frame is the average of its phases.
//
//   kvr_talk_bench              (9 interleaved repetitions unless told otherwise)
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "tests/src/Screen/talk_rig.h"
#include "Z2D/Z2DDrawContext.h"

namespace {

// Three lines of 30 narrow characters (advance 2: 5.4 units a cell), which the curve holds whole.
std::string fullPage() {
  const std::string line(30, 'i');
  return line + "\n" + line + "\n" + line;
}

struct Page {
  Page() : rig({fullPage()}) { start(); }
  void start() {
    rig.talk.setTalkMsgID(0x10000, 1);
    rig.talk.mState = 4;
    for (float& s : rig.talk.mSweep) s = 1.0f;
  }
  talk_rig::Rig rig;
};

void BM_RevealFrame(benchmark::State& state) {
  Page page;
  for (auto _ : state) {
    TTalk2D2& t = page.rig.talk;
    if (t.mState == 4) {
      if (t.revealText()) t.mState = 5;
    } else if (t.revealStep()) {
      page.start();
    }
    benchmark::DoNotOptimize(t.mCells[0]->mAlpha);
  }
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMicrosecond);

void BM_DrawPlacedCells(benchmark::State& state) {
  Page page;
  for (Z2DTextBoxPane* c : page.rig.talk.mCells) {
    c->mVisible = 1;
    c->mAlpha = 255;
  }
  Z2DOrthoContext ortho(0, 0, 640, 448);
  for (auto _ : state) {
    ortho.prepareGX();
    page.rig.window.drawScreen(0, 0, &ortho);
    nimbus::gx::fifo::clear_buffer();
  }
}
BENCHMARK(BM_DrawPlacedCells)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  kvr::bench::RatioReporter reporter({{"90-cell reveal frame / drawing the 90 placed cells", "BM_RevealFrame",
                                       "BM_DrawPlacedCells"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("90-cell reveal frame as a share of a 30 fps frame", reporter.seconds("BM_RevealFrame"));
  benchmark::Shutdown();
  return 0;
}
