// Fuzz target: a message text laid out page by page in the talk window's 90 cells (the window
// form, or with the first byte odd the board form), each window page revealed for some frames.
// Every page keeps its columns inside the line, its cells to one character (two in the US form),
// its labels terminated, and its reads inside the text. The world is the stubs' (flags from their
// ids, normal text speed).
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/talk_page_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  talk_fuzz::OneMessage message(data + 1, size - 1);
  talk_rig::FixedFont font;
  talk_fuzz::layOutPages(
      font, message, data[0] & 1, [&](TTalk2D2& talk) { talk.mUsRules = (data[0] & 2) != 0; },
      [](TTalk2D2& talk, std::uint32_t) {
        if (talk.mLabels[0][16] != '\0' || talk.mLabels[1][16] != '\0') std::abort();
      });
  return 0;
}
