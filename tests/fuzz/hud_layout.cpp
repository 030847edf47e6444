// Fuzz target of the HUD over outside data: a layout (its panes dropped, retyped, resized at will)
// bound as the HUD binds "standard_1.blo", a balloon file as "/cmn2d/balloon.bmg", then frames of
// the HUD's passes over a world the input steers: every balloon asked for, counters, timer, meter.
// Input: u32 layout size (big-endian), the layout, then the balloon file.
// Seeds: kvr_mkhudseeds tests/fuzz/corpus/hud_layout (the disc's layout and file, and variants).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Screen/KXConsole.h"
#include "System/FlagStore.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/z2d_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const std::uint32_t layoutSize = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
  if (layoutSize > size - 4) return 0;
  const std::vector<std::uint8_t> layout(data + 4, data + 4 + layoutSize);
  // The message table keeps pointers into its file: an aligned copy that outlives the HUD.
  std::vector<std::uint8_t> balloons(data + 4 + layoutSize, data + size);
  TFlagStore::create(nullptr);
  TFlagStore::instance()->resetAll();
  {
    TKXConsole2 console;
    auto* screen = new Z2DScreen();
    ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
    if (screen->readLayout(stream, false) != 0) {
      delete screen;
      return 0;
    }
    console.bindScreen(screen);
    if (!balloons.empty()) {
      console.mBalloons.loadImage(balloons.data(), static_cast<std::uint32_t>(balloons.size()), "balloon.bmg");
    }
    console.initDisplay();
    THudWorld world;
    world.playerFlags = 0x8000;
    TGfxContext context;
    context.viewportRect = {0, 0, 640, 448};
    context.scissorRect = {0, 0, 640, 448};
    const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
    for (std::int32_t frame = 0; frame < 700; ++frame) {
      const std::uint8_t b = data[(seed + static_cast<std::uint32_t>(frame)) % size];
      world.playerStatus = (b & 1) != 0 ? TKXConsole2::kWaitStatus : 0;
      world.health = b % 9;
      world.air = static_cast<float>(b % 11);
      world.submerged = (b & 0x40) != 0;
      world.cameraAnimating = (b & 0x80) != 0 && frame % 50 < 5;
      world.nowTicks += 1350000;
      if (frame == 220) console.appearTimer((b & 2) != 0, b % 120);
      if (frame == 230) console.startTimer(30);
      if (frame == 240) console.startJetBalloonCounter(b % 3, b % 13);
      if (frame % 37 == 0) TFlagStore::instance()->setValue(TFlagStore::kAreaCoins, b * 7 - 100);
      if (frame % 41 == 0) TFlagStore::instance()->setValue(0x60000, b % 9);
      if (frame % 43 == 0) TFlagStore::instance()->setValue(0x60001 + (b & 1), b * 3 - 200);
      if (frame % 29 == 0) console.startBalloonMessage(b, (b & 4) != 0);
      if (frame % 53 == 0) console.closeBalloonMessage(b, (b & 8) != 0);
      // As the director runs it: the movement every logic step, bit 2 in each fourth.
      console.step(world, frame % 4 == 3 ? kZSGPassControl | kZSGPassCalc : kZSGPassControl);
      if (frame % 100 == 0) console.draw(context);
    }
    z2dfuzz::drainGx();
  }
  return 0;
}
