// Fuzz target: a layout read and bound as the talk window's screen and as its board (panes looked
// up by id, cells made, the curves measured from the guides whatever they hold), then a page with
// every kind of control code laid out and revealed and the screen drawn. A layout the reader
// refuses is left alone, as the program stops at it.
#include <cstdint>
#include <string>
#include <vector>

#include "Screen/Talk2D.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Screen/talk_panes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  std::vector<std::uint8_t> layout(data, data + size);
  Z2DScreen screen;
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  if (screen.readLayout(stream, false) != 0) return 0;
  // Text, a colour code, a time, two choice labels: codes hold zero bytes, so lengths are given.
  static const std::string page = std::string("AB#$%*+<>@m\n\nW") + std::string("\x1A\x06\xFF\x00\x00\x03", 6) + "Q" +
                                  std::string("\x1A\x05\x02\x00\x00", 5) + std::string("\x1A\x08\x01\x00\x00YES", 8) +
                                  std::string("\x1A\x07\x01\x00\x01NO", 7) + "\nC";
  TBmgTable table;
  table.mEntryCount = 1;
  table.mTextBase = page.data();
  table.mTextSize = static_cast<std::uint32_t>(page.size() + 1);
  talk_rig::FixedFont font;
  TTalk2D2 talk("<TTalk2D2>");
  talk.bind(&screen, &screen, &font);
  talk.complete();
  for (std::uint8_t board = 0; board < 2; ++board) {
    talk.mBoardMode = board;
    talk.mEnded = 0;
    talk.mPageOffset = 0;
    talk.mSelected = -1;
    talk.layoutPage(&table, &table.mEntries[0]);
    for (int frame = 0; frame < 30 && !talk.revealText(); ++frame) {
    }
    talk.revealStep();
    talk.updatePrompt();
    talk.fadeOutWindow();
    talk.turnPage();
  }
  screen.drawScreen(0, 0, nullptr);
  for (Z2DTextBoxPane* c : talk.mCells) {
    if (c != nullptr && c->parent() == nullptr) delete c;
  }
  return 0;
}
