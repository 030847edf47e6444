// Fuzz target: a layout bound as the scenario select's menu binds "scenario_select_1.blo" (panes
// looked up by id and kind, the arrows and icons by the offered count, the coin record's digits),
// then its intro run and the menu steered by the input's bytes through moves left and right and
// the confirmation, and drawn.
// Input: the layout. The area and the collected shines come from the input's size.
// Seeds: kvr_mkselectseeds tests/fuzz/corpus/select_layout (the synthetic disc's layout and cut
// forms of it).
#include <cstdint>
#include <new>
#include <vector>

#include "Screen/SelectMenu.h"
#include "Screen/SelectShine.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/select_layout_env.h"
#include "tests/fuzz/z2d_fuzz_env.h"

namespace {

struct Host : TSelectHost {
  void showMenuBehindShines() override {}
  ZPAEmitterSystem* menuParticles() override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 18)) return 0;
  std::vector<std::uint8_t> layout(data, data + size);
  auto* screen = new Z2DScreen();
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  if (screen->readLayout(stream, false) != 0) {
    delete screen;
    return 0;
  }
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
  static constexpr std::uint8_t kAreas[6] = {2, 3, 4, 9, 13, 1};
  selectfuzz::setCollected(seed >> 8 & 0xFF, static_cast<std::int32_t>(seed >> 16 & 0x3FF));
  Host host;
  SelectShineManger shines;
  TPlayerPad pad(0);
  TSelectMenu menu;
  menu.setPad(&pad);
  menu.setupScreen(kAreas[seed % 6], screen, &shines, &host);
  menu.placeShines();
  menu.startIntro();
  // Left, right, confirm, or nothing.
  static constexpr std::uint32_t kPresses[8] = {0x08, 0x10, 0x08, 0x10, 0x20, 0, 0, 0};
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  std::uint32_t at = seed;
  for (int frame = 0; frame < 700 && menu.mSelected == 0; ++frame) {
    pad.mActionsStarted = menu.mState == 6 ? kPresses[data[at++ % size] & 7] : 0;
    menu.perform(0x1, context);
    if (frame % 50 == 0) menu.perform(0x8, context);
  }
  menu.perform(0x8, context);
  z2dfuzz::drainGx();
  return 0;
}
