// Fuzz target: a layout bound as the title screen binds "load.blo" (windows, file panels, menus,
// dialog text pairs, the arrow), then its card states run from each entry state with card answers,
// block hits, stage answers and keys taken from the input's bytes, and drawn. Input: the layout and a
// message file (title_fuzz_input.h).
// Seeds: kvr_mktalkseeds tests/fuzz/corpus/card_load_layout load (the disc's layout and messages).
#include <cstdint>
#include <vector>

#include "Screen/CardLoad.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/title_fuzz_input.h"
#include "tests/fuzz/z2d_fuzz_env.h"
#include "tests/src/Screen/talk_panes.h"

namespace {

struct Bytes {
  std::uint8_t next() { return data[at++ % size]; }
  const std::uint8_t* data = nullptr;
  std::size_t size = 1, at = 0;
};

// Answers from the input: success, busy, no card, no file, damaged, another sector size, foreign.
struct FuzzAgent : TCardLoadAgent {
  explicit FuzzAgent(Bytes& b) : in(b) {}
  void requestScan(CardSaveSummary* files) override {
    for (std::int32_t f = 0; f < 3; ++f) {
      files[f].state = in.next() & 3;
      files[f].saveCount = in.next() & 3;
      files[f].shineCount = static_cast<std::uint16_t>(in.next() * 5);
    }
  }
  void requestReadSave(std::int32_t) override {}
  void requestWriteSave(std::int32_t) override {}
  void requestFormat() override {}
  void requestCreateFile() override {}
  void requestReadHeader() override {}
  void requestWriteHeader() override {}
  void unmount() override {}
  std::int32_t pollResult() override { return kAnswers[in.next() >> 5]; }
  std::int32_t probe() override { return kAnswers[in.next() >> 5]; }
  void loadGame() override {}
  void readOptions() override {}
  void writeOptions() override {}
  void clearSave() override {}
  static constexpr std::int32_t kAnswers[8] = {0, 0, -1, -3, -4, -6, -13, -256};
  Bytes& in;
};

struct FuzzWorld : TCardLoadWorld {
  explicit FuzzWorld(Bytes& b) : in(b), agent(b) {}
  bool usBuild() override { return us; }
  std::int32_t flag(std::uint32_t id) override { return id == TCardLoad::kLanguageFlag ? in.next() % 7 : in.next(); }
  bool bit(std::uint32_t) override { return (in.next() & 1) != 0; }
  bool shine(std::int32_t) override { return (in.next() & 1) != 0; }
  void setBit(bool, std::uint32_t) override {}
  void resetFlags() override {}
  void sound(std::uint32_t) override {}
  void music(std::uint32_t) override {}
  void finishStage(std::uint8_t) override {}
  void requestStageChange(std::uint16_t) override {}
  void setSaveFile(std::int8_t) override {}
  void playerToStart() override {}
  void clearPlayerFlag() override {}
  std::int32_t introFramesLeft() override { return in.next() & 1; }
  void cameraToFileSelect() override {}
  void cameraToScore() override {}
  void cameraFromScore() override {}
  std::int32_t cameraMoveFramesLeft() override { return in.next() & 1; }
  std::int32_t regionFlag() override { return (in.next() & 7) != 0 ? 1 : 0; }
  void block(std::int32_t, std::int32_t) override {}
  void optionWall(bool) override {}
  bool optionMenuOpen() override { return (in.next() & 1) != 0; }
  bool optionMenuClose() override { return (in.next() & 1) != 0; }
  bool optionMenuUpdate() override { return (in.next() & 3) == 0; }
  std::int32_t optionMenuChanged() override { return in.next() & 1; }
  void optionMenuSnapshot() override {}
  TCardLoadAgent* card() override { return &agent; }
  Bytes& in;
  FuzzAgent agent;
  bool us = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> layout;
  const void* messages = nullptr;
  if (!titlefuzz::splitInput(data, size, layout, messages)) return 0;
  Z2DScreen screen;
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  if (screen.readLayout(stream, false) != 0) {
    z2dfuzz::resources().clear();
    return 0;
  }
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
  Bytes in{data, size, seed};
  FuzzWorld world(in);
  world.us = (seed & 0x100) != 0;
  talk_rig::FixedFont font;
  TPlayerPad pad(0);
  TCardLoad load("<TCardLoad>");
  load.mWorld = &world;
  load.bind(&screen, nullptr, &font);
  load.setMessages(messages);
  load.setPad(&pad);
  // Confirm, back, left, right, up, down, or nothing.
  static constexpr std::uint32_t kPresses[8] = {0x20, 0x40, 0x08, 0x10, 0x02, 0x04, 0, 0};
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  // The machine's entry points: the first scan, the file list, the file menu, the card messages.
  static constexpr std::int32_t kEntries[] = {0, 19, 20, 2, 28, 48};
  for (const std::int32_t entry : kEntries) {
    load.mMode = TCardLoad::kModeFileSelect;
    load.mState = entry;
    load.mPhase = 0;
    load.mCounter = 0;
    for (int frame = 0; frame < 400 && load.mMode == TCardLoad::kModeFileSelect; ++frame) {
      pad.mActionsStarted = kPresses[in.next() & 7];
      if ((in.next() & 15) == 0) load.onBlockHit(in.next() % 3);
      load.perform(0x1, context);
      if (frame % 40 == 0) load.perform(0x8, context);
    }
    load.perform(0x8, context);
  }
  z2dfuzz::drainGx();
  z2dfuzz::resources().clear();
  return 0;
}
