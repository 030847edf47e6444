// A talk window over the pane trees of talk_panes.h, message tables written by the message writer,
// and a world that records what the window asks of it.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Screen/Talk2D.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/PlayerPad.h"
#include "tests/src/Screen/talk_panes.h"
#include "tools/fixtures/bmg/bmg_writer.h"

namespace talk_rig {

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
