// The title and file select over layouts made in memory, with a stage and a card scripted by the
// tests, for the title and file select's tests of every build.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "port/console/os/os_thread.h"

#include "Screen/CardLoad.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DScreen.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/option_archive.h"
#include "tools/fixtures/layout/pane_builders.h"

namespace card_load_rig {

// The screen measures its texts under the text writers' shared lock, which only an emulated thread
// may take: the test's thread becomes the default one, as the game's boot makes it.
// Each test file registers it itself, where the build sees that its program changes the process.
struct SchedulerEnvironment : ::testing::Environment {
  void SetUp() override { OSSchedulerStart(); }
};

namespace opt = kvr::fixtures::option;

// A card: every request answers after `busyFrames` polls with the result set for its kind.
struct Card : TCardLoadAgent {
  void post(const char* what, std::int32_t file) {
    requests.push_back(std::string(what) + (file >= 0 ? std::to_string(file) : ""));
    auto it = results.find(what);
    pending = it != results.end() ? it->second : 0;
    if (!present) pending = TCardSaveAgent::kNoCard;
    busy = busyFrames;
  }
  void requestScan(CardSaveSummary* f) override {
    post("scan", -1);
    if (pending == 0) std::memcpy(f, files, sizeof files);
  }
  void requestReadSave(std::int32_t file) override { post("read", file); }
  void requestWriteSave(std::int32_t file) override {
    post("write", file);
    ++writes;
  }
  void requestFormat() override { post("format", -1); }
  void requestCreateFile() override { post("create", -1); }
  void requestReadHeader() override { post("header", -1); }
  void requestWriteHeader() override { post("writeheader", -1); }
  void unmount() override { ++unmounts; }
  std::int32_t pollResult() override {
    if (busy > 0) {
      --busy;
      return TCardSaveAgent::kBusy;
    }
    return last = pending;
  }
  std::int32_t probe() override {
    if (busy > 0) return TCardSaveAgent::kBusy;
    pending = present ? 0 : TCardSaveAgent::kNoCard;
    return last = pending;
  }
  void loadGame() override { ++loads; }
  void readOptions() override { ++optionReads; }
  void writeOptions() override {}
  void clearSave() override { ++clears; }

  CardSaveSummary files[3] = {};
  std::map<std::string, std::int32_t> results;
  std::vector<std::string> requests;
  std::int32_t busyFrames = 2, busy = 0, pending = 0, last = 0;
  bool present = true;
  int writes = 0, loads = 0, optionReads = 0, clears = 0, unmounts = 0;
};

struct World : TCardLoadWorld {
  bool japanBuild() override { return japan; }
  bool usBuild() override {
    // The card step asks for the build once it has noted its state: a test's hook can move the
    // machine there as if the state's own step had.
    if (onUsBuild) std::exchange(onUsBuild, nullptr)();
    return us;
  }
  std::int32_t flag(std::uint32_t id) override { return flags[id]; }
  bool bit(std::uint32_t id) override { return bits[id]; }
  bool shine(std::int32_t n) override { return shines.count(n) != 0; }
  void setBit(bool v, std::uint32_t id) override { bits[id] = v; }
  void resetFlags() override { ++resets; }
  void sound(std::uint32_t id) override { sounds.push_back(id); }
  void music(std::uint32_t id) override { musics.push_back(id); }
  void finishStage(std::uint8_t o) override { outcomes.push_back(o); }
  void requestStageChange(std::uint16_t a) override { stageChanges.push_back(a); }
  void setSaveFile(std::int8_t f) override { saveFile = f; }
  void playerToStart() override {}
  void clearPlayerFlag() override {}
  std::int32_t introFramesLeft() override { return intro; }
  void cameraToFileSelect() override { move = 120; }
  void cameraToScore() override {
    move = 60;
    ++toScore;
  }
  void cameraFromScore() override {
    move = 60;
    ++fromScore;
  }
  std::int32_t cameraMoveFramesLeft() override { return move; }
  std::int32_t regionFlag() override { return 1; }
  void block(std::int32_t, std::int32_t) override {}
  void optionWall(bool solid) override { wallSolid = solid; }
  bool optionMenuOpen() override { return true; }
  bool optionMenuClose() override { return true; }
  bool optionMenuUpdate() override { return true; }
  std::int32_t optionMenuChanged() override { return 0; }
  void optionMenuSnapshot() override {}
  TCardLoadAgent* card() override { return &cardAgent; }
  void tick() override {
    if (intro > 0) --intro;
    if (move > 0) --move;
  }

  bool us = false, japan = false;
  std::map<std::uint32_t, std::int32_t> flags;
  std::map<std::uint32_t, bool> bits;
  std::set<std::int32_t> shines;
  std::vector<std::uint32_t> sounds, musics;
  std::vector<int> outcomes, stageChanges;
  int resets = 0, toScore = 0, fromScore = 0;
  std::int8_t saveFile = -1;
  std::int32_t intro = 300, move = 0;
  Card cardAgent;
  bool wallSolid = true;
  std::function<void()> onUsBuild;
};

struct Layouts {
  Z2DScreen* make(const std::vector<kvr::fixtures::LayoutPane>& panes) {
    bytes.push_back(kvr::fixtures::blockLayout(640, 480, 0, panes));
    screens.push_back(std::make_unique<Z2DScreen>());
    ZSPMemoryInputStream stream(bytes.back().data(), static_cast<std::int32_t>(bytes.back().size()));
    screens.back()->readLayout(stream, false);
    return screens.back().get();
  }
  std::deque<std::vector<std::uint8_t>> bytes;
  std::vector<std::unique_ptr<Z2DScreen>> screens;
};

inline constexpr std::uint32_t kLanguagePrompt[5] = {11, 11, 15, 12, 10};

// The screen made with its layouts for a language and a build; frame() runs one movement pass.
struct Rig {
  explicit Rig(std::int32_t language = 0, bool us = false, std::int32_t titleLetters = -1, ZTLFontBase* font = nullptr,
               std::vector<std::uint8_t> messageFile = opt::load_messages("T"),
               const std::vector<kvr::fixtures::LayoutPane>& loadPanes = opt::load_panes(), bool japan = false) {
    world.us = us;
    world.japan = japan;
    world.flags[TCardLoad::kLanguageFlag] = language;
    messages = std::move(messageFile);
    screen.mWorld = &world;
    const int letters = titleLetters >= 0 ? titleLetters : static_cast<int>(kLanguagePrompt[language]);
    screen.bind(layouts.make(loadPanes), layouts.make(opt::title_panes(letters)), font);
    screen.setMessages(messages.data());
    screen.setPad(&pad);
  }
  void frame(std::uint32_t menu = 0, std::uint32_t raw = 0) {
    pad.mActionsStarted = menu;
    pad.mButtons.pressed = raw;
    TGfxContext context;
    screen.perform(0x1, context);
  }
  // Frames until the condition holds (at most `limit`); the count, or -1.
  template <class F>
  int until(F done, int limit = 20000, std::uint32_t menu = 0) {
    for (int i = 1; i <= limit; ++i) {
      frame(menu);
      if (done()) return i;
    }
    return -1;
  }
  // From the title to the file list of state 19.
  void toFileList() {
    until([&] { return screen.mMode == TCardLoad::kModePrompt; });
    until([&] { return screen.mTitleStep == 4 && screen.mTitleFrames > 100; });
    frame(0x20);
    ASSERT_EQ(screen.mMode, TCardLoad::kModeToFileSelect);
    until([&] { return screen.mMode == TCardLoad::kModeFileSelect; });
    ASSERT_GT(until([&] { return screen.mState == 19 && screen.mPhase == 2; }), 0);
  }
  // Puts the machine straight into a state with a closed dialog.
  void enter(std::int32_t state) {
    screen.mMode = TCardLoad::kModeFileSelect;
    screen.mState = state;
    screen.mPhase = 0;
    screen.mCounter = 0;
  }

  Layouts layouts;
  std::vector<std::uint8_t> messages;
  World world;
  TPlayerPad pad{0};
  TCardLoad screen{"<TCardLoad>"};
};

}  // namespace card_load_rig
