// The save screen over its disc layout with a scripted card and a host that records what the
// screen asks of it, for the save screen's tests of every build.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Screen/CardSave.h"
#include "System/FlagStore.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/layout/save_screen_layout.h"

namespace card_save_rig {

namespace fx = kvr::fixtures;
constexpr std::uint32_t kUp = 2, kDown = 4, kLeft = 8, kRight = 0x10, kA = 0x20, kB = 0x40;
constexpr std::int32_t kBusy = -1;

// Packs the characters into one number, first character highest, the form search() takes: "w_2"
// becomes 0x775F32. Four characters fill the 32 bits; a fifth would push the first out.
inline std::uint32_t tag(const char* s) {
  std::uint32_t v = 0;
  for (; *s != '\0'; ++s) v = v << 8 | static_cast<std::uint8_t>(*s);
  return v;
}

// Answers each request after `busy` frames with the next scripted result of its kind (0 when the
// script has none left); a probe answers 0 with a card in and -3 without.
struct ScriptCard : TCardSaveCard {
  std::int32_t pollResult() override {
    return busyLeft > 0 ? kBusy : last;
  }
  // Overwrites last, so with the card in, a probe after a scan that gave -3 turns the standing
  // result into 0.
  std::int32_t probe() override {
    if (busyLeft > 0) return kBusy;
    last = cardIn ? 0 : TCardSaveAgent::kNoCard;
    return last;
  }
  // Takes the scripted result at once, but pollResult() hides it until busyLeft reaches 0. Needs
  // frame to be set, as the Rig constructor does, because the frame of each request is logged
  // under its name.
  void post(const std::string& what) {
    log.push_back(what);
    frames[what].push_back(*frame);
    busyLeft = busy;
    std::deque<std::int32_t>& q = script[what];
    last = q.empty() ? 0 : q.front();
    if (!q.empty()) q.pop_front();
  }
  // Fills the summaries even when the scripted result is an error; s must have room for three.
  void requestScan(CardSaveSummary* s) override {
    post("scan");
    std::memcpy(s, files, sizeof files);
  }
  void requestFormat() override { post("format"); }
  void requestCreateFile() override { post("create"); }
  void requestWriteSave(std::int32_t file) override { post("save" + std::to_string(file)); }
  void requestWriteHeader() override { post("header"); }
  std::int32_t unmount() override {
    ++unmounts;
    return 0;
  }
  void openDataWriter(ZSPMemoryOutputStream& s) override { s.setMemory(buffer, sizeof buffer); }
  void openOptionWriter(ZSPMemoryOutputStream& s) override { s.setMemory(buffer, sizeof buffer); }

  std::map<std::string, std::deque<std::int32_t>> script;
  std::map<std::string, std::vector<std::int32_t>> frames;
  std::vector<std::string> log;
  CardSaveSummary files[3] = {};
  std::int32_t busy = 3, busyLeft = 0, last = 0;
  bool cardIn = true;
  int unmounts = 0;
  const std::int32_t* frame = nullptr;
  std::uint8_t buffer[kCardBlockSize] = {};
};

// Sounds with their frames; the cursor effects alive at once.
struct Host : TCardSaveHost {
  void sound(std::uint32_t id) override { sounds.push_back({id, *frame}); }
  std::int32_t saveFileIndex() override { return file; }
  // mostAlive keeps the peak, so starting a second effect without destroyCursor() in between
  // leaves it at 2 for good.
  void startCursor(float x, float y) override {
    ++alive;
    ++made;
    if (alive > mostAlive) mostAlive = alive;
    lastX = x, lastY = y;
  }
  void destroyCursor() override { alive = 0; }
  TNameRef* findObject(const char*) override { return nullptr; }
  // Gives the first frame on which the sound was played, or -1 if it never was.
  std::int32_t soundFrame(std::uint32_t id) const {
    for (const auto& [s, f] : sounds)
      if (s == id) return f;
    return -1;
  }
  std::vector<std::pair<std::uint32_t, std::int32_t>> sounds;
  std::int32_t file = 1;
  int alive = 0, made = 0, mostAlive = 0;
  float lastX = 0, lastY = 0;
  const std::int32_t* frame = nullptr;
};

// Calls create() before each access; the tests set values through one call and read them back
// through the next, so a repeated create() must keep the store. It outlives a rig, hence the
// resetAll() in the constructor.
inline TFlagStore& flags() {
  TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

struct Rig {
  explicit Rig(std::int32_t kind = TCardSave::kInGame, bool japan = false) : save("<TCardSave>", kind) {
    card.frame = host.frame = &frame;
    save.mJapan = japan;
    flags().resetAll();
    layout = fx::save_screen_layout();
    messages = fx::save_screen_messages();
    auto* screen = new Z2DScreen();
    ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
    screen->readLayout(stream, false);
    save.mCard = &card;
    save.mHost = &host;
    save.mMessages = messages.data();
    save.bind(screen, nullptr);
    save.mPad = &pad;
    save.mFlags = &flags();
  }
  // The rig owns the screen it made with new; it is deleted here while save and the buffers still
  // exist.
  ~Rig() { delete save.mScreen; }
  // The counters move after perform(), so a request is logged with the number of the frame that
  // made it. With busy at 3, a request in frame 10 polls as busy in 11 and 12 and gives its result
  // in 13.
  void step(std::uint32_t press = 0) {
    pad.mActionsStarted = press;
    TGfxContext context;
    save.perform(0x1, context);
    ++frame;
    if (card.busyLeft > 0) --card.busyLeft;
    if (path.empty() || path.back() != save.mState) path.push_back(save.mState);
  }
  // Runs until the screen finishes; in a state's waiting phase presses its next key (one a frame).
  void run(std::map<std::int32_t, std::vector<std::uint32_t>> keys, int limit = 3000) {
    path = {save.mState};
    for (int i = 0; i < limit && save.mFinished == 0; ++i) {
      std::uint32_t press = 0;
      auto it = keys.find(save.mState);
      // pressedLast forces an empty frame after each press, so two equal keys in a row count as
      // two presses. Keys left over stay for a later visit to the same state.
      if (save.mPhase == 2 && it != keys.end() && !it->second.empty() && !pressedLast) {
        press = it->second.front();
        it->second.erase(it->second.begin());
      }
      pressedLast = press != 0;
      step(press);
    }
  }
  bool visible(const char* id) {
    Z2DPaneNode* p = save.mScreen->search(tag(id));
    return p != nullptr && p->mVisible != 0;
  }
  // The id must name a text box, since the cast is unchecked. A missing pane gives an empty
  // string, and trailing spaces are dropped so that padding does not matter.
  std::string text(const char* id) {
    auto* p = static_cast<Z2DTextBoxPane*>(save.mScreen->search(tag(id)));
    std::string s = p != nullptr && p->text() != nullptr ? p->text() : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // Members are destroyed in reverse order, so save goes before the pad, host, card and message
  // buffer it points to.
  std::int32_t frame = 0;
  ScriptCard card;
  Host host;
  TPlayerPad pad{0};
  std::vector<std::uint8_t> layout, messages;
  TCardSave save;
  std::vector<std::int32_t> path;
  bool pressedLast = false;
};

}  // namespace card_save_rig
