// A talk window over small pane trees made in memory: the window layout's panes with three guide
// curves, the board's panes, a font of fixed advances, message tables written by the message
// writer, and a world that records what the window asks of it.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Screen/Talk2D.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zutil/ZTLFontBase.h"
#include "tools/fixtures/bmg/bmg_writer.h"

namespace talk_rig {

// Every glyph advances 10, but 'W' 20.
class FixedFont : public ZTLFontBase {
public:
  void setGX() override {}
  float drawChar(float, float, float, float, int, bool) override { return 0.0f; }
  int getLeading() const override { return 24; }
  int getAscent() const override { return 20; }
  int getDescent() const override { return 4; }
  int getHeight() const override { return 24; }
  int getWidth() const override { return 10; }
  void getWidthEntry(int code, ZTLWidthEntry* out) const override { *out = {0, std::uint8_t(code == 'W' ? 20 : 10)}; }
  int getFontType() const override { return 0; }
  bool isLeadByte(int) const override { return false; }
};

struct World : TTalkWorld {
  bool talking() override { return talk; }
  TLiveActor* partner() override { return partnerActor; }
  std::uint32_t partnerKind(TLiveActor* p) override { return p != nullptr ? p->mActorKind : 0; }
  bool partnerHappy(TLiveActor*) override { return happy; }
  Vec partnerScale(TLiveActor* p) override { return p->mScale; }
  std::int32_t flag(std::uint32_t id) override {
    auto it = flags.find(id);
    return it != flags.end() ? it->second : 0;
  }
  TNameRef* findObject(const char*) override { return nullptr; }
  std::int32_t fruitCount(TNameRef*, std::int32_t) override { return 0; }
  void sound(std::uint32_t id) override { sounds.push_back(id); }
  void music(std::uint32_t id) override { musics.push_back(id); }
  void ducking(bool start, bool withSound) override { (start ? (withSound ? duckWithSound : duckQuiet) : duckEnd)++; }
  std::int32_t cameraKind() override { return kind; }
  bool cameraSettled() override { return true; }
  void startTalkCamera(TLiveActor*) override { ++cameraStart; }
  void endTalkCamera() override { ++cameraEnd; }
  void rumble(bool resume) override { (resume ? rumbleResume : rumbleStop)++; }
  void hud(std::int32_t call) override { ++hudCalls[call]; }
  std::int32_t textSpeed() override { return speed; }
  std::int32_t behaviour() override { return 1; }
  bool count(std::uint32_t id) const {
    for (std::uint32_t s : sounds) {
      if (s == id) return true;
    }
    return false;
  }

  bool talk = true, happy = false;
  TLiveActor* partnerActor = nullptr;
  std::map<std::uint32_t, std::int32_t> flags;
  std::vector<std::uint32_t> sounds, musics;
  int duckWithSound = 0, duckQuiet = 0, duckEnd = 0, cameraStart = 0, cameraEnd = 0, rumbleResume = 0, rumbleStop = 0;
  int hudCalls[4] = {};
  std::int32_t kind = 40;
  std::int32_t speed = 0;
};

// Guides of line n: start (20, 40 + 40n), middle top 30 + 40n, end right edge 290 at 40 + 40n.
constexpr std::int32_t kStartX = 20, kLineTop = 40, kLineStep = 40, kMiddleTop = 30, kEndRight = 290;

inline Z2DPaneNode* pane(Z2DPaneNode* parent, const char* id, ZTLRect rect, bool visible = true) {
  std::uint32_t v = 0;
  for (const char* c = id; *c != '\0'; ++c) v = v << 8 | static_cast<std::uint8_t>(*c);
  return new Z2DPaneNode(parent, Z2DPaneNode::kKindPane, visible, v, rect);
}

inline Z2DTextBoxPane* box(Z2DPaneNode* parent, const char* id) {
  std::uint32_t v = 0;
  for (const char* c = id; *c != '\0'; ++c) v = v << 8 | static_cast<std::uint8_t>(*c);
  auto* b = new Z2DTextBoxPane(v, ZTLRect{0, 0, 200, 60}, nullptr, "", Z2DTextBoxPane::kAlignLeft, Z2DTextBoxPane::kAlignTop);
  parent->mChildren.append(&b->mParentLink);
  return b;
}

inline void buildWindow(Z2DScreen& window) {
  Z2DPaneNode* root = pane(&window, "ROOT", {0, 0, 640, 480});
  Z2DPaneNode* me0 = pane(root, "me_0", {0, 0, 320, 160});
  for (int n = 0; n < 3; ++n) {
    const std::string d(1, char('1' + n));
    pane(me0, ("bac" + d).c_str(), {10, 30 + 40 * n, 300, 60 + 40 * n}, false);
    pane(me0, ("me_" + d).c_str(), {0, 0, 320, 160});
    const std::int32_t y = kLineTop + kLineStep * n;
    pane(me0, ("f_" + std::string(1, char('1' + 3 * n))).c_str(), {kStartX, y, kStartX + 4, y + 4});
    pane(me0, ("f_" + std::string(1, char('2' + 3 * n))).c_str(), {150, kMiddleTop + kLineStep * n, 154, kMiddleTop + kLineStep * n + 4});
    pane(me0, ("f_" + std::string(1, char('3' + 3 * n))).c_str(), {kEndRight - 4, y, kEndRight, y + 4});
    pane(me0, ("cu_" + d).c_str(), {300, y, 310, y + 10}, false);
    pane(me0, ("cc_" + d).c_str(), {300, y, 310, y + 10}, false);
    pane(me0, ("cs_" + d).c_str(), {300, y, 310, y + 10}, false);
  }
  Z2DPaneNode* me4 = pane(root, "me_4", {300, 150, 400, 200}, false);
  box(me4, "slct");
  pane(me4, "sc_1", {0, 0, 10, 10});
  pane(me4, "sc_2", {0, 20, 10, 30});
}

inline void buildBoard(Z2DScreen& board) {
  Z2DPaneNode* mb = pane(&board, "mb_0", {100, 20, 540, 220});
  box(mb, "text");
  pane(mb, "cu_1", {400, 180, 410, 190}, false);
  pane(mb, "cc_1", {400, 180, 410, 190});
  pane(mb, "cs_1", {400, 180, 410, 190});
}

struct Rig {
  // `stage` are the texts of the stage messages 0x10000 on; the system file has fifty messages.
  explicit Rig(const std::vector<std::string>& stageTexts, std::vector<std::uint8_t> voices = {}) {
    kvr::fixtures::bmg::File sys;
    for (int i = 0; i < 50; ++i) sys.messages.push_back({"system " + std::to_string(i)});
    kvr::fixtures::bmg::File st;
    for (std::size_t i = 0; i < stageTexts.size(); ++i) {
      kvr::fixtures::bmg::Message m{stageTexts[i]};
      m.tail[0] = i < voices.size() ? voices[i] : 69;
      st.messages.push_back(m);
    }
    systemImage = kvr::fixtures::bmg::write(sys).bytes;
    stageImage = kvr::fixtures::bmg::write(st).bytes;
    system.loadImage(systemImage.data(), static_cast<std::uint32_t>(systemImage.size()), "system messages");
    stage.loadImage(stageImage.data(), static_cast<std::uint32_t>(stageImage.size()), "stage messages");
    buildWindow(window);
    buildBoard(board);
    talk.mWorld = &world;
    talk.mSystemMessages = &system;
    talk.mStageMessages = &stage;
    talk.bind(&window, &board, &font);
    talk.complete();
    talk.setPad(&pad);
  }
  ~Rig() {
    // Cells never laid out belong to no pane.
    for (Z2DTextBoxPane* c : talk.mCells) {
      if (c != nullptr && c->parent() == nullptr) delete c;
    }
  }
  // The text of line n's cells up to its last column.
  std::string line(int n) const {
    std::string s;
    for (int k = 0; k <= talk.mLastColumn[n] && k < TTalk2D2::kColumns; ++k) s += talk.cell(n, k)->text();
    return s;
  }
  void frame(std::uint32_t passes = 0x3) {
    TGfxContext context;
    talk.perform(passes, context);
    pad.mActionsStarted = 0;
  }
  // Frames until the state is `state` (at most `limit`); false when it never came.
  bool runTo(std::int32_t state, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (talk.mState == state) return true;
      frame();
    }
    return talk.mState == state;
  }
  void press(std::uint32_t word) {
    pad.mActionsStarted = word;
    frame();
  }

  FixedFont font;
  World world;
  Z2DScreen window, board;
  std::vector<std::uint8_t> systemImage, stageImage;
  TBmgTable system, stage;
  TPlayerPad pad{0};
  TTalk2D2 talk{"<TTalk2D2>"};
};

// Control codes: 0x1A, length, group, type (big-endian) and the payload.
inline std::string code(std::uint8_t group, std::uint16_t type, const std::string& payload = "") {
  std::string s;
  s += '\x1A';
  s += static_cast<char>(5 + payload.size());
  s += static_cast<char>(group);
  s += static_cast<char>(type >> 8);
  s += static_cast<char>(type & 0xFF);
  return s + payload;
}

}  // namespace talk_rig
