// The option menu's help text, in a unit of its own for the fuzz target.
#include <cstddef>
#include <cstdint>

#include "Screen/OptionMenu.h"
#include "Screen/ScreenGlyphs.h"

namespace {

const char* helpMark(std::uint8_t c, char*, std::size_t) {
  switch (c) {
    case '*': return "\33GM[0]\33CC[dcdcdc]\33FX[26]\33FY[26]\33SH[3]\33CD[4]*\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";
    case '@': return "\33GM[0]\33CC[64ff64]\33FX[26]\33FY[26]\33SH[3]\33CD[4]@\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";
    default: return nullptr;
  }
}

}  // namespace

void expandOptionHelp(const char* message, char* out, std::uint32_t capacity) {
  // Every byte but the marks is copied, the message's control codes too (whole, or the text ends).
  expandGlyphs(message, out, capacity, helpMark, true);
}
