// Fuzz target: screen layouts of both encodings with the textures, palettes and fonts they refer
// to, all from the input; every layout that reads is drawn (with and without clipping), its panes
// resized, searched and drawn by themselves, and the GX stream decoded.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DWindowPane.h"
#include "Zstream/ZSPStream.h"
#include "tests/fuzz/z2d_fuzz_env.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The container: u32 layout size, the layout, then resources (u8 name length, name, u32 size,
// bytes) up to the end; anything cut short ends the list.
bool split(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& layout) {
  if (size < 4) return false;
  const std::uint32_t layoutSize = be32(data);
  if (layoutSize > size - 4) return false;
  layout.assign(data + 4, data + 4 + layoutSize);
  auto& resources = z2dfuzz::resources();
  resources.clear();
  std::size_t at = 4 + layoutSize;
  while (at < size) {
    const std::size_t nameLength = data[at++];
    if (nameLength > size - at) break;
    std::string name(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    if (size - at < 4) break;
    const std::uint32_t length = be32(data + at);
    at += 4;
    if (length > size - at) break;
    resources.push_back({std::move(name), std::vector<std::uint8_t>(data + at, data + at + length)});
    at += length;
  }
  return true;
}

void exercise(Z2DPaneNode& pane, std::uint32_t round) {
  if (auto* picture = dynamic_cast<Z2DPicturePane*>(&pane)) {
    picture->drawFull(3, 4, 20, 10, round & 1, round & 2, round & 4);
    picture->mColorWeights[0] = 0.5f;
    picture->updateColorBlend();
  } else if (auto* text = dynamic_cast<Z2DTextBoxPane*>(&pane)) {
    text->drawAt(5, 6);
    text->resize(text->width() + 7, text->height() + 3);
  } else if (auto* window = dynamic_cast<Z2DWindowPane*>(&pane)) {
    window->resize(window->width() - 5, window->height() + 9);
  }
  for (Z2DPaneNode* child = pane.firstChild(); child != nullptr; child = child->nextSibling()) exercise(*child, round);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint8_t> layout;
  if (!split(data, size, layout)) return 0;
  {
    Z2DScreen screen;
    ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
    screen.readLayout(stream, false);
    screen.search(Z2DFourCC("pict"));
    screen.drawScreen(0, 0, nullptr);
    screen.mClipEnabled = 1;
    Z2DOrthoContext scaled(0, 0, 1280, 960);
    scaled.setOrtho({0, 0, 640, 480});
    scaled.applyPort();
    screen.drawScreen(7, -3, &scaled);
    exercise(screen, static_cast<std::uint32_t>(size));
    Z2DDrawContext plain(0, 0, 640, 480);
    plain.applyPort();
    screen.drawScreen(0, 0, &plain);
    z2dfuzz::drainGx();
  }
  z2dfuzz::resources().clear();
  return 0;
}
