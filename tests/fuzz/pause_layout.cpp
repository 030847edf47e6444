// Fuzz target: a layout bound as the pause menu binds "pause_1.blo" (panes looked up by id and
// kind, names written into its text boxes, items moved for the small areas), then menus opened,
// steered by the input's bytes through the items, the save and the close, and drawn.
// Input: the layout. The area, the build and the screen's width come from the input's size.
// Seeds: kvr_mktalkseeds tests/fuzz/corpus/pause_layout pause (the disc's layout).
#include <cstdint>
#include <vector>

#include "Screen/PauseMenu.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/z2d_fuzz_env.h"
#include "tests/src/Screen/talk_panes.h"

namespace {

struct FuzzWorld : TScreenWorld {
  std::int32_t directorState() override { return 5; }
  std::uint8_t area() override { return areaNumber; }
  std::int32_t flag(std::uint32_t id) override { return static_cast<std::int32_t>(id * 2654435761u >> 28) - 2; }
  void sound(std::uint32_t) override {}
  void hud(std::int32_t) override {}
  void rumble(bool) override {}
  void pauseSound(std::int32_t) override {}
  TNameRef* findObject(const char*) override { return nullptr; }
  bool singleLevelMatch() override { return single; }
  bool exitLocked() override { return locked; }
  bool usBuild() override { return us; }
  float widescreenFactor() override { return wide; }

  std::uint8_t areaNumber = 2;
  bool single = false, locked = false, us = false;
  float wide = 1.0f;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 18)) return 0;
  std::vector<std::uint8_t> layout(data, data + size);
  Z2DScreen screen;
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  if (screen.readLayout(stream, false) != 0) return 0;
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
  static constexpr std::uint8_t kAreas[5] = {0, 1, 2, 15, 20};
  FuzzWorld world;
  world.areaNumber = kAreas[seed % 5];
  world.us = (seed & 0x100) != 0;
  world.single = (seed & 0x200) != 0;
  world.locked = (seed & 0x400) != 0;
  world.wide = (seed & 0x800) != 0 ? 1.3333334f : 1.0f;
  talk_rig::FixedFont font;
  TPlayerPad pad(0);
  TPauseMenu menu("<TPauseMenu>");
  menu.mWorld = &world;
  menu.bind(&screen, &font);
  menu.takeHomes();
  menu.setPad(&pad);
  // Start, up, down, confirm, cancel, or nothing.
  static constexpr std::uint32_t kPresses[8] = {0x01, 0x02, 0x04, 0x20, 0x40, 0, 0, 0};
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  std::uint32_t at = seed;
  for (int round = 0; round < 3; ++round) {
    menu.reset();
    for (int frame = 0; frame < 400; ++frame) {
      pad.mActionsStarted = menu.mState == TPauseMenu::kMenu ? kPresses[data[at++ % size] & 7] : 0;
      menu.perform(0x1, context);
      if (frame % 40 == 0) menu.perform(0x8, context);
      if (menu.getResult() != TPauseMenu::kUndecided) break;
    }
    menu.perform(0x8, context);
  }
  z2dfuzz::drainGx();
  return 0;
}
