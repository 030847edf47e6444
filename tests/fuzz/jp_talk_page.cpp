// Fuzz target: a Shift-JIS message text laid out page by page in the Japanese build's talk window
// (the window form, or with the first byte's bit 0 the board form), under the behaviour that the
// first byte's bits 1-2 choose (3 reads as 0) and the language flag at 256. Every page keeps its
// columns inside the line, each cell to one character (both bytes of a two-byte one, whose second
// is never the terminator), its reads inside the text, and each line's cells along the curve
// within the cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/talk_page_fake.h"

namespace {

// Widths by code, the first bytes of two-byte characters (negative codes) among them.
class CodeWidths : public talk_rig::FixedFont {
public:
  void getWidthEntry(int code, ZTLWidthEntry* out) const override {
    *out = {0, static_cast<std::uint8_t>((static_cast<unsigned>(code) * 7u) % 40u)};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  talk_fuzz::OneMessage message(data + 1, size - 1);
  CodeWidths font;
  talk_fuzz::QuietWorld world;
  world.languageSet = true;
  world.language = 256;
  world.behaviourValue = (data[0] >> 1 & 3) == 3 ? 0 : data[0] >> 1 & 3;
  const auto setUp = [&](TTalk2D2& talk) {
    talk.mWorld = &world;
    talk.mRegion = port::Region::Japan;
    talk.mUsRules = true;
  };
  talk_fuzz::layOutPages(font, message, data[0] & 1, setUp, [](TTalk2D2& talk, std::uint32_t start) {
    if (talk.mEnded == 0 && talk.mPageOffset == start) std::abort();
    // A two-byte character keeps its pair.
    for (Z2DTextBoxPane* c : talk.mCells) {
      const char* t = c->text();
      if (t != nullptr && static_cast<std::uint8_t>(t[0]) >= 0x80 && std::strlen(t) != 2) std::abort();
    }
  });
  return 0;
}
