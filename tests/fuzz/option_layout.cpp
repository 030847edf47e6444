// Fuzz target: a layout bound as the option menu binds "option.blo" (the arrow, the help pair, the
// four item frames with their highlights, labels, choices and flip-book pictures, the rumble
// picture and the bubbles) in the build the input picks, then opened,
// stepped with the stick, jumps, flags and region changes taken from the input's bytes, closed and
// drawn, a few times over. Input: the layout and a
// message file (title_fuzz_input.h).
// Seeds: kvr_mktalkseeds tests/fuzz/corpus/option_layout option (the disc's layout and messages).
#include <cstdint>
#include <vector>

#include "Screen/OptionMenu.h"
#include "Z2D/Z2DScreen.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/title_fuzz_input.h"
#include "tests/fuzz/z2d_fuzz_env.h"
#include "tests/src/Screen/talk_panes.h"

namespace {

struct FuzzMenuWorld : TOptionMenuWorld {
  std::uint8_t next() { return data[at++ % size]; }
  std::int32_t flag(std::uint32_t) override { return static_cast<std::int8_t>(next()); }
  void setFlag(std::uint32_t, std::int32_t) override {}
  void sound(std::uint32_t) override {}
  void startDemoSound(std::uint32_t) override {}
  void stopDemoSound() override {}
  void setRumbleEnabled(bool) override {}
  void startRumble(std::int32_t) override {}
  void clearRumble() override {}
  void setSoundOutputMode(std::int32_t) override {}
  float stickY() override { return static_cast<float>(static_cast<std::int8_t>(next())) / 100.0f; }
  bool playerAirborne() override { return (next() & 3) == 0; }
  std::int32_t regionFlag() override { return (next() & 15) == 0 ? 1 : 0; }
  std::int32_t regionMoveFramesLeft() override { return next() & 1; }
  // Each of the three builds' menus over the same layout.
  port::Region buildRegion() override { return static_cast<port::Region>(next() % 3); }
  const std::uint8_t* data = nullptr;
  std::size_t size = 1, at = 0;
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
  FuzzMenuWorld world;
  world.data = data;
  world.size = size;
  world.at = static_cast<std::uint32_t>(size) * 2654435761u;
  talk_rig::FixedFont font;
  const void* const files[5] = {messages, messages, nullptr, messages, messages};
  TOptionMenu menu;
  menu.mWorld = &world;
  menu.build(&screen, &font, files);
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  for (int round = 0; round < 3; ++round) {
    for (int frame = 0; frame < 200 && !menu.open(); ++frame) menu.draw(context);
    for (int frame = 0; frame < 400 && !menu.update(); ++frame) {
      if (frame % 40 == 0) menu.draw(context);
    }
    menu.hasChanged();
    menu.snapshot();
    for (int frame = 0; frame < 200 && !menu.close(); ++frame) menu.draw(context);
  }
  z2dfuzz::drainGx();
  z2dfuzz::resources().clear();
  return 0;
}
