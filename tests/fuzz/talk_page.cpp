// Fuzz target: a message text laid out page by page in the talk window's 90 cells (the window
// form, or with the first byte odd the board form), each window page revealed for some frames.
// Every page keeps its columns inside the line, its cells to one character (two in the US form),
// its labels terminated, and its reads inside the text. The world is the stubs' (flags from their
// ids, normal text speed).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Screen/Talk2D.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/talk_panes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The text in a buffer of its own size: a read past it is the sanitizer's to catch.
  std::vector<char> text(data + 1, data + size);
  auto table = std::make_unique<TBmgTable>();
  table->mEntryCount = 1;
  table->mEntries[0] = {};
  table->mTextBase = text.data();
  table->mTextSize = static_cast<std::uint32_t>(text.size());
  talk_rig::FixedFont font;
  Z2DScreen window, board;
  talk_rig::buildWindow(window);
  talk_rig::buildBoard(board);
  TTalk2D2 talk("<TTalk2D2>");
  talk.mUsRules = (data[0] & 2) != 0;
  talk.bind(&window, &board, &font);
  talk.complete();
  talk.mBoardMode = data[0] & 1;
  talk.mTable = table.get();
  // As a new message starts: the layout of the stand-in message at completion ended its text.
  talk.mEnded = 0;
  talk.mPageOffset = 0;
  for (int page = 0; page < 300 && talk.mEnded == 0; ++page) {
    talk.layoutPage(table.get(), &table->mEntries[0]);
    if (talk.mPageOffset > text.size() + 1) std::abort();
    for (int n = 0; n < TTalk2D2::kLines; ++n) {
      if (talk.mLastColumn[n] < 0 || talk.mLastColumn[n] >= TTalk2D2::kColumns) std::abort();
    }
    for (Z2DTextBoxPane* c : talk.mCells) {
      if (c->text() != nullptr && std::strlen(c->text()) > 2) std::abort();
    }
    if (talk.mLabels[0][16] != '\0' || talk.mLabels[1][16] != '\0') std::abort();
    if (talk.mBoardMode == 0) {
      for (int frame = 0; frame < 8 && !talk.revealText(); ++frame) {
      }
      talk.revealStep();
    } else if (talk.mBoardText != nullptr && std::strlen(talk.mBoardText->text()) >= TTalk2D2::kBoardTextBytes) {
      std::abort();
    }
  }
  for (Z2DTextBoxPane* c : talk.mCells) {
    if (c->parent() == nullptr) delete c;
  }
  return 0;
}
