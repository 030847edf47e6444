// The talk window's page layout (a page read into the 90 cells and its three lines laid along
// their curves) in the Japanese build, three lines of 30 two-byte characters under the Japanese
// behaviour, beside the European build's layout of three lines of 30 one-byte characters: the
// same number of characters and cells, in processor time, as a ratio.
//
//   kvr_jp_talk_bench              (9 interleaved repetitions unless told otherwise)
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "tests/src/Screen/talk_rig.h"

namespace {

// Narrow glyphs (width 2), so that the curve holds each line whole in either build.
class NarrowFont : public talk_rig::FixedFont {
public:
  void getWidthEntry(int, ZTLWidthEntry* out) const override { *out = {0, 2}; }
};

struct JapaneseWorld : talk_rig::World {
  std::int32_t behaviour() override { return 0; }
};

std::string page(const std::string& character) {
  std::string line;
  for (int k = 0; k < 30; ++k) line += character;
  return line + "\n" + line + "\n" + line;
}

struct Page {
  explicit Page(bool japanese) : rig({page(japanese ? "\x82\xA0" : "i")}) {
    world.flags[0xA0001] = 256;
    if (japanese) {
      rig.talk.mWorld = &world;
      rig.talk.mRegion = port::Region::Japan;
      rig.talk.mUsRules = true;
    }
    rig.talk.bind(&rig.window, &rig.board, &font);
    rig.talk.complete();
  }
  void layout() {
    TTalk2D2& t = rig.talk;
    t.mPageOffset = 0;
    t.mEnded = 0;
    t.layoutPage(&rig.stage, rig.stage.getEntry(0));
  }
  talk_rig::Rig rig;
  JapaneseWorld world;
  NarrowFont font;
};

void layoutPage(benchmark::State& state, bool japanese) {
  Page p(japanese);
  p.layout();
  if (p.rig.talk.mLastColumn[2] != 29) state.SkipWithError("the page's third line is not whole");
  for (auto _ : state) {
    p.layout();
    benchmark::DoNotOptimize(p.rig.talk.mCells[89]->mRect);
  }
}
void BM_JapanesePage(benchmark::State& state) { layoutPage(state, true); }
void BM_EuropeanPage(benchmark::State& state) { layoutPage(state, false); }
BENCHMARK(BM_JapanesePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EuropeanPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  kvr::bench::RatioReporter reporter({{"Japanese talk page layout / European page layout (90 characters each)",
                                       "BM_JapanesePage", "BM_EuropeanPage"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
