// Fuzz target: a layout bound as the save screen binds "save.blo" and "save_end.blo" (windows,
// text pairs given their buffers, answers, file information, choice lists and highlights, the
// mask), then run in each mode through its card flow with card answers and keys taken from the
// input's bytes, and drawn. Input: the layout; the kind and the widescreen factor come from its size.
// Seeds: kvr_mktalkseeds tests/fuzz/corpus/save_layout save (the disc's layout).
#include <cstdint>
#include <vector>

#include "Screen/CardSave.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/z2d_fuzz_env.h"
#include "tests/src/Screen/talk_panes.h"

namespace {

// Answers from the input: success, busy, no card, no file, damaged, another sector size.
struct FuzzCard : TCardSaveCard {
  std::int32_t next() { return kAnswers[data[at++ % size] >> 5]; }
  std::int32_t pollResult() override { return next(); }
  std::int32_t probe() override { return next(); }
  void requestScan(CardSaveSummary* summaries) override {
    for (std::int32_t f = 0; f < 3; ++f) {
      summaries[f].state = data[at++ % size] & 1;
      summaries[f].saveCount = data[at++ % size] & 3;
      summaries[f].shineCount = static_cast<std::uint16_t>(data[at++ % size] * 5);
    }
  }
  void requestFormat() override {}
  void requestCreateFile() override {}
  void requestWriteSave(std::int32_t) override {}
  void requestWriteHeader() override {}
  std::int32_t unmount() override { return 0; }
  void openDataWriter(ZSPMemoryOutputStream&) override {}
  void openOptionWriter(ZSPMemoryOutputStream&) override {}

  static constexpr std::int32_t kAnswers[8] = {0, 0, 0, -1, -3, -4, -6, -256};
  const std::uint8_t* data = nullptr;
  std::size_t size = 1, at = 0;
};

struct FuzzHost : TCardSaveHost {
  void sound(std::uint32_t) override {}
  std::int32_t saveFileIndex() override { return file; }
  void startCursor(float, float) override {}
  void destroyCursor() override {}
  TNameRef* findObject(const char*) override { return nullptr; }
  std::int32_t file = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 18)) return 0;
  std::vector<std::uint8_t> layout(data, data + size);
  Z2DScreen screen;
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  if (screen.readLayout(stream, false) != 0) return 0;
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
  talk_rig::FixedFont font;
  TPlayerPad pad(0);
  FuzzCard card;
  card.data = data;
  card.size = size;
  card.at = seed;
  FuzzHost host;
  host.file = static_cast<std::int32_t>(seed >> 8 & 3) - (seed & 0x1000 ? 1 : 0);
  TCardSave save("<TCardSave>", (seed & 0x100) != 0 ? TCardSave::kEndOfGame : TCardSave::kInGame);
  save.mCard = &card;
  save.mHost = &host;
  save.setPad(&pad);
  save.bind(&screen, &font);
  // Confirm, back, left, right, up, down, or nothing.
  static constexpr std::uint32_t kPresses[8] = {0x20, 0x40, 0x08, 0x10, 0x02, 0x04, 0, 0};
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  std::size_t at = seed;
  for (std::int32_t mode = 0; mode <= 9; ++mode) {
    save.start(mode);
    for (int frame = 0; frame < 1500 && save.getResult() == TCardSave::kRunning; ++frame) {
      pad.mActionsStarted = kPresses[data[at++ % size] & 7];
      save.perform(0x1, context);
      if (frame % 50 == 0) save.perform(0x8, context);
    }
    save.perform(0x8, context);
  }
  z2dfuzz::drainGx();
  return 0;
}
