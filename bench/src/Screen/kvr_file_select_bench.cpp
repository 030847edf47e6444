// The file select's frame while its question waits for an answer (the card state's step with its
// probe, the yes/no dialog, the highlight's pulse, then the draw of "load.blo" with the window open
// and its texts in the font), beside drawing "load.blo" alone in the same state, in processor time
// (no graphics layer: the GX commands a frame writes are dropped each frame); the ratio, and the
// frame as a share of a 30 fps frame. The synthetic disc's layout and messages; a card that always
// answers at once.
//
//   kvr_file_select_bench      (9 interleaved repetitions unless told otherwise)
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Screen/CardLoad.h"
#include "Screen/ScreenCommon.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLResFont.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "port/console/os/os_thread.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/game_disc/option_archive.h"

namespace {

namespace opt = kvr::fixtures::option;

struct Card : TCardLoadAgent {
  void requestScan(CardSaveSummary*) override {}
  void requestReadSave(std::int32_t) override {}
  void requestWriteSave(std::int32_t) override {}
  void requestFormat() override {}
  void requestCreateFile() override {}
  void requestReadHeader() override {}
  void requestWriteHeader() override {}
  void unmount() override {}
  std::int32_t pollResult() override { return 0; }
  std::int32_t probe() override { return 0; }
  void loadGame() override {}
  void readOptions() override {}
  void writeOptions() override {}
  void clearSave() override {}
};

struct World : TCardLoadWorld {
  bool usBuild() override { return true; }
  std::int32_t flag(std::uint32_t) override { return 0; }
  bool bit(std::uint32_t) override { return false; }
  bool shine(std::int32_t) override { return false; }
  void setBit(bool, std::uint32_t) override {}
  void resetFlags() override {}
  void sound(std::uint32_t) override {}
  void music(std::uint32_t) override {}
  void finishStage(std::uint8_t) override {}
  void requestStageChange(std::uint16_t) override {}
  void setSaveFile(std::int8_t) override {}
  void playerToStart() override {}
  void clearPlayerFlag() override {}
  std::int32_t introFramesLeft() override { return 0; }
  void cameraToFileSelect() override {}
  void cameraToScore() override {}
  void cameraFromScore() override {}
  std::int32_t cameraMoveFramesLeft() override { return 0; }
  std::int32_t regionFlag() override { return 1; }
  void block(std::int32_t, std::int32_t) override {}
  void optionWall(bool) override {}
  bool optionMenuOpen() override { return true; }
  bool optionMenuClose() override { return true; }
  bool optionMenuUpdate() override { return true; }
  std::int32_t optionMenuChanged() override { return 0; }
  void optionMenuSnapshot() override {}
  TCardLoadAgent* card() override { return &agent; }
  Card agent;
};

Z2DScreen* readScreen(const std::vector<std::uint8_t>& bytes) {
  auto* screen = new Z2DScreen();
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  screen->readLayout(stream, false);
  return screen;
}

TGfxContext drawContext() {
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  return context;
}

// The screen in state 14 with its question open and waiting (phase 2).
struct Rig {
  Rig()
      : fontBytes(kvr::fixtures::solid_font({})),
        font(fontBytes.data(), static_cast<std::uint32_t>(fontBytes.size())),
        load(kvr::fixtures::blockLayout(640, 480, 0, opt::load_panes())),
        title(kvr::fixtures::blockLayout(640, 480, 0, opt::title_panes(11))),
        messages(opt::load_messages("US")) {
    screen.mWorld = &world;
    screen.bind(readScreen(load), readScreen(title), &font);
    screen.setMessages(messages.data());
    screen.setPad(&pad);
    screen.mMode = TCardLoad::kModeFileSelect;
    screen.mState = 14;
    screen.mPhase = 0;
    TGfxContext context;
    for (int i = 0; i < 200 && screen.mPhase != 2; ++i) screen.perform(0x1, context);
    if (screen.mState != 14 || screen.mPhase != 2) std::fprintf(stderr, "the question is not waiting\n");
  }
  std::vector<std::uint8_t> fontBytes;
  ZTLResFont font;
  std::vector<std::uint8_t> load, title, messages;
  World world;
  TPlayerPad pad{0};
  TCardLoad screen{"<TCardLoad>"};
};

void BM_LoadBloAlone(benchmark::State& state) {
  Rig rig;
  TGfxContext context = drawContext();
  for (auto _ : state) {
    drawScreenInPass(rig.screen.mScreen, context);
    nimbus::gx::fifo::clear_buffer();
  }
}
BENCHMARK(BM_LoadBloAlone)->Unit(benchmark::kMicrosecond);

void BM_FileSelectFrame(benchmark::State& state) {
  Rig rig;
  TGfxContext context = drawContext();
  for (auto _ : state) {
    rig.screen.perform(0x1, context);
    rig.screen.perform(0x8, context);
    nimbus::gx::fifo::clear_buffer();
  }
  if (rig.screen.mState != 14 || rig.screen.mPhase != 2) state.SkipWithError("the question stopped waiting");
}
BENCHMARK(BM_FileSelectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  // The texts are measured and drawn under the text writers' shared lock, which only an emulated
  // thread may take.
  OSSchedulerStart();
  kvr::bench::RatioReporter reporter(
      {{"file select frame / \"load.blo\" drawn alone", "BM_FileSelectFrame", "BM_LoadBloAlone"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("file select frame as a share of a 30 fps frame", reporter.seconds("BM_FileSelectFrame"));
  benchmark::Shutdown();
  return 0;
}
