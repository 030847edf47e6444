// The talk fuzz targets' fake world and page driver: a world that answers nothing but its flags
// (from their ids, the language flag as set) and its behaviour, and a driver that lays a message
// text out page by page in a window bound over the window and board trees made in memory, each
// window page revealed for some frames, checking what every build's pages keep: reads inside the
// text, columns inside the line, cells of one character (at most two bytes) and the board text
// inside its buffer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Screen/Talk2D.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/talk_panes.h"

namespace talk_fuzz {

struct QuietWorld : TTalkWorld {
  bool talking() override { return true; }
  TLiveActor* partner() override { return nullptr; }
  std::uint32_t partnerKind(TLiveActor*) override { return 0; }
  bool partnerHappy(TLiveActor*) override { return false; }
  Vec partnerScale(TLiveActor*) override { return {1, 1, 1}; }
  std::int32_t flag(std::uint32_t id) override {
    return id == 0xA0001 && languageSet ? language : static_cast<std::int32_t>(id * 2654435761u);
  }
  TNameRef* findObject(const char*) override { return nullptr; }
  std::int32_t fruitCount(TNameRef*, std::int32_t) override { return 0; }
  void sound(std::uint32_t) override {}
  void music(std::uint32_t) override {}
  void ducking(bool, bool) override {}
  std::int32_t cameraKind() override { return 0; }
  bool cameraSettled() override { return true; }
  void startTalkCamera(TLiveActor*) override {}
  void endTalkCamera() override {}
  void rumble(bool) override {}
  void hud(std::int32_t) override {}
  std::int32_t textSpeed() override { return 0; }
  std::int32_t behaviour() override { return behaviourValue; }

  bool languageSet = false;
  std::int32_t language = 0;
  std::int32_t behaviourValue = 1;
};

// The text (its own buffer: a read past it is the sanitizer's to catch) as the one entry of a table.
struct OneMessage {
  explicit OneMessage(const std::uint8_t* data, std::size_t size) : text(data, data + size) {
    table->mEntryCount = 1;
    table->mEntries[0] = {};
    table->mTextBase = text.data();
    table->mTextSize = static_cast<std::uint32_t>(text.size());
  }
  std::vector<char> text;
  std::unique_ptr<TBmgTable> table = std::make_unique<TBmgTable>();
};

// Makes a window over fresh window and board trees with `font` (`setUp` sets its world, region and
// rules before it binds them), then lays the message out from its start in the form `boardMode`
// chooses; `checkPage(talk, start)` runs after each page with the page's first offset.
template <class SetUp, class CheckPage>
void layOutPages(ZTLFontBase& font, OneMessage& message, std::uint8_t boardMode, SetUp setUp, CheckPage checkPage) {
  Z2DScreen window, board;
  talk_rig::buildWindow(window);
  talk_rig::buildBoard(board);
  TTalk2D2 talk("<TTalk2D2>");
  setUp(talk);
  talk.bind(&window, &board, &font);
  talk.complete();
  talk.mBoardMode = boardMode;
  talk.mTable = message.table.get();
  // As a new message starts: the layout of the stand-in message at completion ended its text.
  talk.mEnded = 0;
  talk.mPageOffset = 0;
  for (int page = 0; page < 300 && talk.mEnded == 0; ++page) {
    const std::uint32_t start = talk.mPageOffset;
    talk.layoutPage(message.table.get(), &message.table->mEntries[0]);
    if (talk.mPageOffset > message.text.size() + 1) std::abort();
    for (int n = 0; n < TTalk2D2::kLines; ++n) {
      if (talk.mLastColumn[n] < 0 || talk.mLastColumn[n] >= TTalk2D2::kColumns) std::abort();
    }
    for (Z2DTextBoxPane* c : talk.mCells) {
      if (c->text() != nullptr && std::strlen(c->text()) > 2) std::abort();
    }
    checkPage(talk, start);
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
}

}  // namespace talk_fuzz
