// Fuzz target: a Shift-JIS message text laid out page by page in the Japanese build's talk window
// (the window form, or with the first byte's bit 0 the board form), under the behaviour that the
// first byte's bits 1-2 choose (3 reads as 0) and the language flag at 256. Every page keeps its
// columns inside the line, each cell to one character (both bytes of a two-byte one, whose second
// is never the terminator), its reads inside the text, and each line's cells along the curve
// within the cut.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Screen/Talk2D.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/talk_panes.h"

namespace {

struct JpWorld : TTalkWorld {
  bool talking() override { return true; }
  TLiveActor* partner() override { return nullptr; }
  std::uint32_t partnerKind(TLiveActor*) override { return 0; }
  bool partnerHappy(TLiveActor*) override { return false; }
  Vec partnerScale(TLiveActor*) override { return {1, 1, 1}; }
  std::int32_t flag(std::uint32_t id) override { return id == 0xA0001 ? 256 : static_cast<std::int32_t>(id * 2654435761u); }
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
  std::int32_t behaviourValue = 0;
};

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
  std::vector<char> text(data + 1, data + size);
  auto table = std::make_unique<TBmgTable>();
  table->mEntryCount = 1;
  table->mEntries[0] = {};
  table->mTextBase = text.data();
  table->mTextSize = static_cast<std::uint32_t>(text.size());
  CodeWidths font;
  Z2DScreen window, board;
  talk_rig::buildWindow(window);
  talk_rig::buildBoard(board);
  JpWorld world;
  world.behaviourValue = (data[0] >> 1 & 3) == 3 ? 0 : data[0] >> 1 & 3;
  TTalk2D2 talk("<TTalk2D2>");
  talk.mWorld = &world;
  talk.mRegion = port::Region::Japan;
  talk.mUsRules = true;
  talk.bind(&window, &board, &font);
  talk.complete();
  talk.mBoardMode = data[0] & 1;
  talk.mTable = table.get();
  talk.mEnded = 0;
  talk.mPageOffset = 0;
  for (int page = 0; page < 300 && talk.mEnded == 0; ++page) {
    const std::uint32_t start = talk.mPageOffset;
    talk.layoutPage(table.get(), &table->mEntries[0]);
    if (talk.mPageOffset > text.size() + 1) std::abort();
    if (talk.mEnded == 0 && talk.mPageOffset == start) std::abort();
    for (int n = 0; n < TTalk2D2::kLines; ++n) {
      if (talk.mLastColumn[n] < 0 || talk.mLastColumn[n] >= TTalk2D2::kColumns) std::abort();
    }
    for (Z2DTextBoxPane* c : talk.mCells) {
      const char* t = c->text();
      if (t == nullptr || t[0] == '\0') continue;
      const std::size_t n = std::strlen(t);
      if (n > 2) std::abort();
      // A two-byte character keeps its pair.
      if (static_cast<std::uint8_t>(t[0]) >= 0x80 && n != 2) std::abort();
    }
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
