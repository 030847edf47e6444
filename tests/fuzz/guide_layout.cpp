// Fuzz target: a layout bound as the guide binds "guide_1.blo" (panes looked up by id and kind,
// the detail windows' texts copied into their buffers from the message file), its statistics
// shown, then the guide opened and steered by the input's bytes: the stick, confirm, back and the
// close button, through the browsing, the detail windows and the closing, and drawn.
// Input: a big-endian u32 layout size, the layout, then "/guide/guidemess.bmg". The opened areas
// and the flags come from the input's size.
// Seeds: kvr_mkguideseeds tests/fuzz/corpus/guide_layout (the synthetic disc's layout and
// messages, and cut forms of them).
#include <cstdint>
#include <vector>

#include "Screen/Guide.h"
#include "Screen/ScrnFader.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/guide_layout_env.h"
#include "tests/fuzz/z2d_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 18)) return 0;
  const std::uint32_t declared = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 | std::uint32_t(data[2]) << 8 | data[3];
  const std::size_t layoutSize = declared < size - 4 ? declared : size - 4;
  std::vector<std::uint8_t> layout(data + 4, data + 4 + layoutSize);
  z2dfuzz::resources().clear();
  z2dfuzz::resources().push_back({"/guide/guidemess.bmg", std::vector<std::uint8_t>(data + 4 + layoutSize, data + size)});
  z2dfuzz::resources().push_back({"/cmn2d/stagename.bmg", z2dfuzz::resources()[0].bytes});
  auto* screen = new Z2DScreen();
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  if (screen->readLayout(stream, false) != 0) {
    delete screen;
    return 0;
  }
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u;
  guidefuzz::setFlags(seed >> 4 & 0x3FF, static_cast<std::int32_t>(seed >> 14 & 0x7FF) - 8);
  ScrnFader fader(0x000000FF, 30.0f, "fader");
  TPlayerPad pad(0);
  Guide guide;
  guide.mFader = &fader;
  guide.setPad(&pad);
  guide.buildScreen(screen);
  guide.mLoaded = 1;
  static constexpr std::uint8_t kAreas[6] = {7, 1, 20, 2, 13, 60};
  guide.reset(kAreas[seed % 6]);
  guide.prepare();
  guide.open();
  TGfxContext context;
  context.viewportRect = {0, 0, 640, 448};
  context.scissorRect = {0, 0, 640, 448};
  std::uint32_t at = seed;
  for (int frame = 0; frame < 900 && guide.mState != Guide::kClosed; ++frame) {
    // The fader follows each request at once.
    if (fader.mRequest.kind == 6) fader.setFadeState(ScrnFader::kClosed);
    if (fader.mRequest.kind == 5) fader.setFadeState(ScrnFader::kOpen);
    if (guide.mState == Guide::kOpening) fader.setFadeState(ScrnFader::kClosed);
    const std::uint8_t b = data[at++ % size];
    pad.mActionsStarted = (b & 0x7) == 1 ? Guide::kConfirm : (b & 0x7) == 2 ? Guide::kBack : 0;
    pad.mButtons.pressed = (b & 0x3F) == 0x3F ? Guide::kCloseButton : 0;
    pad.mMenuStick[0] = static_cast<float>(static_cast<std::int8_t>(b)) / 64.0f;
    pad.mMenuStick[1] = static_cast<float>(static_cast<std::int8_t>(b * 37u)) / 64.0f;
    guide.perform(0x1, context);
    if (frame % 60 == 0) guide.perform(0x8, context);
  }
  guide.perform(0x8, context);
  z2dfuzz::drainGx();
  return 0;
}
