// Fuzz target: two layouts bound as the console strings bind "big_tx_1.blo" (the letters of
// ready-go, clear and miss by id) and "scenario_demo_1.blo" (the masks, wipes and name boxes),
// then every big text and the intro run to their ends (the intro closed slowly or quickly), with
// the letters' curves, trails and the masks drawn along the way.
// Input: u32 big-text layout size (big-endian), that layout, then the intro's. The language, the
// build and the screen's width come from the input's size.
// Seeds: kvr_mktalkseeds tests/fuzz/corpus/console_layouts console (the disc's layouts).
#include <cstdint>
#include <vector>

#include "Screen/ConsoleStr.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "port/disc/endian.h"
#include "tests/fuzz/z2d_fuzz_env.h"
#include "tests/src/Screen/talk_panes.h"

namespace {

struct FuzzWorld : TScreenWorld {
  std::int32_t directorState() override { return state; }
  std::uint8_t area() override { return areaNumber; }
  std::int32_t flag(std::uint32_t id) override { return id == 0xA0001 ? language : static_cast<std::int32_t>(id % 7); }
  void sound(std::uint32_t) override {}
  void hud(std::int32_t) override {}
  void rumble(bool) override {}
  void pauseSound(std::int32_t) override {}
  TNameRef* findObject(const char*) override { return nullptr; }
  bool singleLevelMatch() override { return false; }
  bool exitLocked() override { return false; }
  bool usBuild() override { return us; }
  float widescreenFactor() override { return wide; }

  std::int32_t state = 4, language = 0;
  std::uint8_t areaNumber = 2;
  bool us = false;
  float wide = 1.0f;
};

bool readScreen(Z2DScreen& screen, std::vector<std::uint8_t>& bytes) {
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return screen.readLayout(stream, false) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 19)) return 0;
  const std::uint32_t bigSize = port::disc::load_be32(data);
  if (bigSize > size - 4) return 0;
  std::vector<std::uint8_t> bigBytes(data + 4, data + 4 + bigSize);
  std::vector<std::uint8_t> introBytes(data + 4 + bigSize, data + size);
  Z2DScreen bigText, intro;
  if (!readScreen(bigText, bigBytes) || !readScreen(intro, introBytes)) return 0;
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
  FuzzWorld world;
  static constexpr std::uint8_t kAreas[4] = {1, 2, 15, 9};
  world.areaNumber = kAreas[seed % 4];
  world.us = (seed & 0x100) != 0;
  world.language = static_cast<std::int32_t>(seed >> 9 & 7) - 1;  // -1 to 6: both ends out of range
  world.wide = (seed & 0x10000) != 0 ? 1.3333334f : 1.0f;
  talk_rig::FixedFont font;
  ConsoleStr console("<ConsoleStr>");
  console.mWorld = &world;
  console.bind(&bigText, &intro, &font);
  console.afterLoad();
  console.mClearDelay = 4;
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  // Runs the console until it is idle again (or `frames` have passed), drawing now and then; the
  // director leaves the letters' sparkles now and then.
  std::uint32_t at = seed;
  auto run = [&](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      world.state = (data[at++ % size] & 0x1F) == 0 ? 3 : 4;
      console.perform(0x1, context);
      if (frame % 25 == 0) console.perform(0x8, context);
      if (console.mState == ConsoleStr::kIdle) return;
    }
  };
  console.appearReadyGo();
  run(500);
  console.showMissText();
  run(700);
  console.launchClearDemo();
  run(500);
  const bool quick = (seed & 0x20000) != 0;
  console.startIntro();
  run(300);
  console.closeIntro(quick);
  for (int frame = 0; frame < 400 && console.mIntroPhase != ConsoleStr::kIntroCovered; ++frame) console.perform(0x9, context);
  console.startIntroWipes();
  run(100);
  console.perform(0x8, context);
  z2dfuzz::drainGx();
  return 0;
}
