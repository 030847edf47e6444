// Fuzz target: 'FONT' resources with text printed and measured through the text writer (escapes,
// control characters, wrapping, alignment, Shift-JIS lead bytes), by itself and in a text box;
// the GX stream decoded.
#include <cstdint>
#include <string>
#include <vector>

#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Z2D/Z2DTextWriter.h"
#include "Zutil/ZTLResFont.h"
#include "tests/fuzz/z2d_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const std::size_t textLength = std::size_t{data[0]} << 8 | data[1];
  if (textLength > size - 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), textLength);
  std::vector<std::uint8_t> bytes(data + 2 + textLength, data + size);
  {
    ZTLResFont font(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!font.data().valid()) return 0;
    Z2DOrthoContext context(0, 0, 640, 480);
    context.applyPort();
    const std::int32_t spacing = textLength > 0 ? static_cast<std::int8_t>(text[0]) : 0;
    Z2DTextWriter writer(&font, spacing, 18, GXColor{255, 0, 0, 255}, GXColor{0, 0, 255, 128});
    writer.printAt(10, 40, "%s", text.c_str());
    float box[2];
    writer.measure(box, "%s|%s", text.c_str(), text.c_str());
    writer.locate(20, 30);
    writer.printBox(text.c_str(), 120, 90, textLength % 3, textLength / 3 % 3, 2, -1, 200);
    writer.locate(0, 0);
    writer.printBox(text.c_str(), 1, 1, 1, 1, 0, 0, 255);

    Z2DTextBoxPane pane(nullptr, text.c_str());
    pane.useFont(&font);
    pane.mRect = {0, 0, 200, 100};
    pane.mFontSizeX = 12;
    pane.mFontSizeY = 20;
    pane.mLineSpacing = 22;
    pane.drawSelf(0, 0);
    pane.drawSelf(0, 0);  // measured by the layout the first draw kept
    pane.drawAt(4, 5);
    z2dfuzz::drainGx();
  }
  return 0;
}
