// The title and file select over the synthetic disc's layouts, with a stage and a card scripted by
// the tests: title timings, the idle outcomes, and the card states' flows frame by frame.
#include <cstdio>
#include <cstdlib>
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

#include "Camera/TitleCamera.h"
#include "Screen/CardLoad.h"
#include "System/PlayerPad.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLResFont.h"
#include "Zutil/ZTLTexture.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/font/font_writer.h"
#include "tools/fixtures/game_disc/option_archive.h"
#include "tools/fixtures/layout/pane_builders.h"
#include "tests/src/Camera/camera_env.h"
#include "tests/src/Screen/card_load_rig.h"

namespace {

using namespace card_load_rig;

// The text writers' shared lock takes only emulated threads: the test's thread becomes one.
const auto* const kScheduler = ::testing::AddGlobalTestEnvironment(new SchedulerEnvironment);

TEST(CardLoad, ConstructionAndTheProcessWideInstance) {
  TCardLoad load("<TCardLoad>");
  EXPECT_EQ(&load, TCardLoad::instance());
  EXPECT_EQ(load.mPhase, 5);
  EXPECT_EQ(load.mMode, TCardLoad::kModeStart);
  EXPECT_EQ(load.mState, 0);
  EXPECT_EQ(load.mScreen, nullptr);
}

// Prompt letters by language and build, and the frame each letter starts on, counted from the first
// frame of the prompt's step: one every 25 frames from frame 151 (US: a 45-frame gap after the fifth).
TEST(CardLoad, PromptLettersAndTheirStartFrames) {
  const struct {
    std::int32_t language;
    bool us;
    std::int32_t letters;
    std::vector<int> gaps;  // between consecutive starts
  } cases[] = {
      {0, false, 11, std::vector<int>(10, 25)},
      {1, false, 11, std::vector<int>(10, 25)},
      {2, false, 15, std::vector<int>(14, 25)},
      {3, false, 12, std::vector<int>(11, 25)},
      {4, false, 10, std::vector<int>(9, 25)},
      {2, true, 11, {25, 25, 25, 25, 45, 25, 25, 25, 25, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + (c.us ? " US" : " EU"));
    Rig r(c.language, c.us, 15);
    EXPECT_EQ(r.screen.mPromptCount, c.letters);
    r.frame();  // mode 10
    r.frame(0x20);  // skipped: prompt step from here
    ASSERT_EQ(r.screen.mTitleStep, 4);
    std::vector<int> starts(15, -1);
    for (int f = 1; f <= 900; ++f) {
      r.frame();
      for (int i = 0; i < 15; ++i) {
        if (starts[i] < 0 && r.screen.mLetterSteps[i] != 4) starts[i] = f;
      }
    }
    // The skipping frame already counts the prompt's first frame.
    EXPECT_EQ(starts[0], 150);
    for (int i = 0; i + 1 < c.letters; ++i) EXPECT_EQ(starts[i + 1] - starts[i], c.gaps[i]) << "letter " << i + 1;
    for (int i = c.letters; i < 15; ++i) EXPECT_EQ(starts[i], -1) << "letter " << i + 1 << " is not the language's";
    // The first letter zooms from twice its size to its layout rectangle over 25 frames.
    Z2DPaneNode* s1 = r.screen.mLetters[0].pane;
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->mRect.x1, opt::kLetterX0);
    EXPECT_EQ(s1->mRect.width(), opt::kLetterW);
  }
}

// The 18 logo pieces start 400 piece visits (22.2 frames) apart, and the intro then fades them
// in, tints them, fades them out and raises the logo before the prompt.
TEST(CardLoad, LogoPiecesOneAfterAnotherThenThePrompt) {
  Rig r;
  r.world.intro = 1 << 20;  // the camera intro never ends: mode 9 throughout
  r.frame();
  std::vector<int> starts(18, -1);
  int prompt = -1;
  for (int f = 1; f <= 3000 && prompt < 0; ++f) {
    r.frame();
    for (int i = 0; i < 18; ++i) {
      if (starts[i] < 0 && r.screen.mPieceSteps[i] != 4) starts[i] = f;
    }
    if (r.screen.mTitleStep == 4) prompt = f;
  }
  // Piece i is visited with the count 18 (f - 1) + i on frame f and starts once that exceeds
  // its delay 400 i: on frame 399 i / 18 + 2.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(starts[i], 399 * i / 18 + 2) << "piece " << i + 1;
  ASSERT_GT(prompt, 0);
  EXPECT_EQ(r.screen.mMode, TCardLoad::kModeTitle);
  EXPECT_EQ(r.screen.mLogo.pane->mAlpha, 255);
}

// START is taken only after the prompt has shown 100 frames and the camera intro has ended.
TEST(CardLoad, StartAfterHundredFramesAndTheCameraIntro) {
  const struct {
    const char* name;
    std::int32_t intro;  // camera intro frames left when the prompt starts
    int pressAt;         // prompt frames counted when START is pressed
    bool taken;
  } cases[] = {
      {"at 99 frames", 0, 99, false},
      {"at 100 frames", 0, 100, true},
      {"camera one frame short", 2, 150, false},
      {"camera just done", 1, 150, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.frame();
    r.frame(0, 0x1000);  // START skips the intro
    ASSERT_EQ(r.screen.mMode, TCardLoad::kModePrompt);
    r.world.intro = c.intro + c.pressAt;
    while (r.screen.mTitleFrames < c.pressAt) r.frame();
    r.frame(0, 0x1000);
    EXPECT_EQ(r.screen.mMode == TCardLoad::kModeToFileSelect, c.taken);
    if (c.taken) {
      EXPECT_EQ(r.world.sounds.back(), 18448u);
    }
  }
}

// Left alone, the title leaves after 5400 frames: outcome 12, then 9, alternating by the bit.
TEST(CardLoad, IdleTitleAlternatesTheTwoMovies) {
  Rig r;
  r.frame();
  std::vector<int> at;
  for (int f = 1; f <= 3 * 5401 + 5; ++f) {
    const std::size_t n = r.world.outcomes.size();
    r.frame();
    if (r.world.outcomes.size() != n) at.push_back(f);
  }
  ASSERT_EQ(r.world.outcomes.size(), 3u);
  EXPECT_EQ(r.world.outcomes, (std::vector<int>{12, 9, 12}));
  EXPECT_EQ(at, (std::vector<int>{5401, 10802, 16203}));
}

TEST(CardLoad, CardErrorStatesAndStateMessages) {
  const std::pair<std::int32_t, std::int32_t> errors[] = {{-256, 5}, {-13, 7}, {-9, 12}, {-8, 13}, {-6, 6},
                                                          {-5, 45},  {-4, 14}, {-3, 3},  {-128, 4}, {-2, 4}};
  for (auto [code, state] : errors) EXPECT_EQ(TCardLoad::cardErrorStateOf(code), state) << code;
  const struct {
    std::int32_t state, eu, us;
  } messages[] = {{10, 35, 34}, {17, 33, 32}, {19, 30, 29}, {28, 31, 30}, {32, 34, 33}, {39, 32, 31},
                  {47, 29, 28}, {3, 16, 16},  {36, 10, 10}, {53, 14, 14}, {20, -1, -1}};
  for (const auto& m : messages) {
    EXPECT_EQ(TCardLoad::stateMessage(m.state, false), m.eu) << m.state;
    EXPECT_EQ(TCardLoad::stateMessage(m.state, true), m.us) << m.state;
  }
}

// The start flow after the title: 48 → 49 → 0 → 2 → 19, the options read once.
TEST(CardLoad, StartFlowReadsTheHeaderThenScans) {
  Rig r;
  r.toFileList();
  EXPECT_EQ(r.world.cardAgent.optionReads, 1);
  ASSERT_GE(r.world.cardAgent.requests.size(), 2u);
  EXPECT_EQ(r.world.cardAgent.requests[0], "header");
  EXPECT_EQ(r.world.cardAgent.requests[1], "scan");
  EXPECT_EQ(r.world.musics.back(), 0x8001000Eu);
  EXPECT_EQ(r.pad.mMode & TPlayerPad::kModeMenu, 0) << "the hero may walk in the file list";
}

TEST(CardLoad, StateSequenceOfTheStart) {
  Rig r;
  r.enter(48);
  std::vector<std::int32_t> seen{48};
  for (int f = 0; f < 20; ++f) {
    r.frame();
    if (r.screen.mState != seen.back()) seen.push_back(r.screen.mState);
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{48, 49, 0, 2, 19}));
}

// A card pulled while the list is open closes it and ends in the no-card message; putting it
// back rescans into the list.
TEST(CardLoad, PulledCardShowsTheNoCardMessageAndReturns) {
  Rig r;
  r.toFileList();
  r.world.cardAgent.present = false;
  ASSERT_GT(r.until([&] { return r.screen.mState == 3; }, 200), 0);
  ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }, 100), 0);
  EXPECT_NE(r.screen.mWindows[9].anim.pane->mVisible, 0);
  r.world.cardAgent.present = true;
  ASSERT_GT(r.until([&] { return r.screen.mState == 19; }, 200), 0);
}

// Play: a block hit opens the file's menu, start reads the save and asks the director for area 1
// (a game with shines) or, for a file without a game, resets the flags and asks for area 0. B does
// nothing on the list of state 19.
TEST(CardLoad, BlockHitMenuStartAndTheStageChange) {
  const struct {
    std::int8_t file;
    std::int32_t shines;  // of the game the flags hold afterwards (one is enough for area 1)
    std::vector<std::string> tail;  // the card's last requests
    int loads, resets;
    int area;
  } cases[] = {
      {0, 1, {"scan", "read0"}, 1, 0, 1},
      {1, 0, {"header", "scan"}, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.file));
    Rig r;
    r.world.cardAgent.files[0] = {0, 1, 7, 0, 2, 12, 0};
    r.world.cardAgent.files[1] = {0, 1, 0, 0, 0, 0, 0};
    r.world.flags[TCardLoad::kShinesFlag] = c.shines;
    r.toFileList();
    r.frame(0, 0x200);
    r.frame(0x40, 0x200);
    EXPECT_EQ(r.screen.mState, 19);
    EXPECT_EQ(r.screen.mPhase, 2);
    r.screen.onBlockHit(c.file);
    EXPECT_EQ(r.world.sounds.back(), 18451u);
    ASSERT_GT(r.until([&] { return r.screen.mState == 27 && r.screen.mPhase == 2; }, 200), 0);
    r.frame(0x20);
    EXPECT_EQ(r.world.sounds.back(), 18459u);
    ASSERT_GT(r.until([&] { return !r.world.stageChanges.empty(); }, 200), 0);
    EXPECT_EQ(r.world.stageChanges.front(), c.area);
    EXPECT_EQ(r.world.saveFile, c.file);
    EXPECT_EQ(r.world.cardAgent.loads, c.loads);
    EXPECT_EQ(r.world.resets, c.resets);
    const auto& q = r.world.cardAgent.requests;
    ASSERT_GE(q.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(q.end() - 2, q.end()), c.tail);
  }
}

// Progress windows stay at least 181 frames after they opened, even when the card answers at
// once; timed messages close by themselves after 601 frames.
TEST(CardLoad, ProgressMinimumAndTimedMessage) {
  const struct {
    std::int32_t state, next, frames, phase;  // frames from open until the phase
  } cases[] = {{15, 17, 181, 4}, {31, 32, 181, 4}, {17, 2, 601, 3}, {32, 2, 601, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    Rig r;
    r.world.cardAgent.busyFrames = 0;
    r.enter(c.state);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }, 100), 0);
    const int open = r.until([&] { return r.screen.mPhase >= c.phase; }, 2000);
    EXPECT_EQ(open, c.frames);
    ASSERT_GT(r.until([&] { return r.screen.mState != c.state; }, 100), 0);
    EXPECT_EQ(r.screen.mState, c.next);
  }
}

// Copy: onto an empty file nothing is asked (the US build asks whether to overwrite); onto a file
// with a game the overwrite question comes with no preselected; onto a damaged file state 34.
TEST(CardLoad, CopyTargetQuestions) {
  const struct {
    const char* name;
    bool us;
    CardSaveSummary target;
    std::int32_t state;
  } cases[] = {
      {"empty EU", false, {0, 1, 0, 0, 0, 0, 0}, 36},
      {"empty US", true, {0, 1, 0, 0, 0, 0, 0}, 21},
      {"with a game", false, {0, 1, 5, 0, 3, 40, 0}, 21},
      {"damaged", false, {1, 1, 0, 0, 0, 0, 0}, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(0, c.us);
    r.world.cardAgent.files[0] = {0, 1, 7, 0, 2, 12, 0};
    r.world.cardAgent.files[2] = c.target;
    r.screen.mFiles[0] = r.world.cardAgent.files[0];
    r.screen.mFiles[2] = c.target;
    r.screen.mFile = 0;
    r.screen.mCopySource = 0;
    r.enter(28);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }, 200), 0);
    r.screen.onBlockHit(2);
    ASSERT_GT(r.until([&] { return r.screen.mState != 28; }, 200), 0);
    EXPECT_EQ(r.screen.mState, c.state);
    EXPECT_EQ(r.screen.mCopyTarget, 2);
    if (c.state == 21) {
      ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }, 200), 0);
      EXPECT_EQ(r.screen.mChoice, 1) << "no is preselected";
    }
    EXPECT_EQ(r.world.cardAgent.writes, 0);
  }
}

// The option wall over every change of card state from a waiting state (2), a free one (19) and
// the copy target's list (28): entering 28 makes it solid, a free state passable, leaving 28
// passable; any other change leaves it as it was. Closing the option menu makes it solid.
TEST(CardLoad, TheOptionWallFollowsTheCardStates) {
  const std::set<std::int32_t> kFree = {3, 4, 5, 12, 13, 16, 19, 45, 53};
  for (const std::int32_t from : {2, 19, 28}) {
    for (std::int32_t to = 0; to <= 53; ++to) {
      SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
      Rig r;
      r.screen.mFile = 0;
      r.world.wallSolid = kFree.count(from) == 0;
      const bool before = r.world.wallSolid;
      r.enter(from);
      r.world.onUsBuild = [&] { r.screen.mState = to; };
      r.frame();
      ASSERT_FALSE(r.world.onUsBuild) << "the card step ran";
      // The state the step ended in (a state's first step may move on).
      const std::int32_t end = r.screen.mState;
      bool solid = before;
      if (end != from && from == 28) solid = false;
      if (end != from && end == 28) solid = true;
      if (kFree.count(end) != 0) solid = false;
      EXPECT_EQ(r.world.wallSolid, solid) << "ended in " << end;
    }
  }
  Rig r;
  r.world.wallSolid = false;
  r.screen.mMode = TCardLoad::kModeOptionsClose;
  r.frame();
  EXPECT_EQ(r.screen.mMode, TCardLoad::kModeFileSelect);
  EXPECT_TRUE(r.world.wallSolid) << "the closed option menu";
}

// European builds fit the message window to its text, measured through "%s" with the font (16
// per character, 20 a line): message 35 of state 10, "100%d%%" (7 characters), makes w_10
// (120, 180)-(520, 300) 7 x 16 + 10 = 122 by 20 + 10 = 30 about its centre (320, 240); the US build
// keeps the layout's size.
TEST(CardLoad, MessageWindowFittedToItsText) {
  std::vector<std::uint8_t> fontBytes = kvr::fixtures::solid_font({});
  ZTLResFont font(fontBytes.data(), static_cast<std::uint32_t>(fontBytes.size()));
  kvr::fixtures::bmg::File file;
  for (int n = 0; n < 40; ++n) file.messages.push_back({n == 35 ? "100%d%%" : "M" + std::to_string(n)});
  const struct {
    bool us;
    ZTLRect rect;
    std::int32_t boxW, boxH;
  } cases[] = {{false, {259, 225, 381, 255}, 122, 30}, {true, {120, 180, 520, 300}, 380, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.us ? "US" : "EU");
    Rig r(0, c.us, -1, &font, kvr::fixtures::bmg::write(file).bytes);
    r.world.cardAgent.busyFrames = 0;
    // The US build's state 10 shows message 34: the same text there.
    if (c.us) r.messages = [&] {
      kvr::fixtures::bmg::File us = file;
      us.messages[34] = {"100%d%%"};
      return kvr::fixtures::bmg::write(us).bytes;
    }();
    r.screen.setMessages(r.messages.data());
    r.enter(10);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }, 100), 0);
    const Z2DPaneNode* w = r.screen.mWindows[10].anim.pane;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mRect.x1, c.rect.x1);
    EXPECT_EQ(w->mRect.y1, c.rect.y1);
    EXPECT_EQ(w->mRect.x2, c.rect.x2);
    EXPECT_EQ(w->mRect.y2, c.rect.y2);
    EXPECT_EQ(r.screen.mTexts[6][1]->mRect.width(), c.boxW);
    EXPECT_EQ(r.screen.mTexts[6][1]->mRect.height(), c.boxH);
    EXPECT_STREQ(r.screen.mTexts[6][1]->mText, "100%d%%");
  }
}

// A message's text is copied bounded: never past the buffer, always terminated, a two-byte
// character never split, control codes left out and one of length below 2 ending the text.
TEST(CardLoad, MessageTextCopyIsBounded) {
  const struct {
    const char* name;
    std::string text;
    std::uint32_t capacity, maxChars;
    std::string out;
  } cases[] = {
      {"fits", "ABC", 16, 16, "ABC"},
      {"cut to the buffer", "ABCDEFGH", 5, 100, "ABCD"},
      {"cut to the characters", "ABCDEFGH", 100, 3, "ABC"},
      {"two-byte character kept whole", "A\x82\xA0" "B", 3, 100, "A"},
      {"control code skipped", std::string("A\x1A\x05\x01\x02\x03" "B", 7), 16, 16, "AB"},
      {"length below 2 ends", std::string("A\x1A\x01" "B", 4), 16, 16, "A"},
      {"code cut by the end", std::string("A\x1A\x09\x01", 4), 16, 16, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[128];
    std::memset(buf, 'x', sizeof buf);
    const std::uint32_t n = copyMessageText(buf, c.capacity, c.text.c_str(), c.maxChars);
    EXPECT_EQ(std::string(buf), c.out);
    EXPECT_EQ(n, c.out.size());
    EXPECT_EQ(buf[c.capacity], 'x') << "nothing written past the buffer";
  }
}

// The fixture's archive (or another "option" archive) mounted as the volume "option" for the life
// of the object.
class MountedOption {
public:
  explicit MountedOption(const std::vector<std::uint8_t>& image = opt::option_archive()) {
    mBuffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    ok = mArchive.mountImage(mBuffer, static_cast<std::uint32_t>(image.size()), 0);
  }
  ~MountedOption() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  MountedOption(const MountedOption&) = delete;
  MountedOption& operator=(const MountedOption&) = delete;
  bool ok = false;

private:
  ZCOMemArchive mArchive;
  std::uint8_t* mBuffer = nullptr;
};

void eachPane(std::vector<kvr::fixtures::LayoutPane>& panes, const std::function<void(kvr::fixtures::LayoutPane&)>& f) {
  for (kvr::fixtures::LayoutPane& p : panes) {
    f(p);
    eachPane(p.children, f);
  }
}

// A window with frame margins keeps them through every fitting: w_10 as a window whose content lies
// 8 inside each edge (margins 16 by 16) shows the create's progress (state 15, message 11, 10
// characters: 10 x 16 + 10 + 16 = 186 by 20 + 10 + 16 = 46) and, after it has closed, the
// "created" message (state 17, message 33, "100%d%%": 7 x 16 + 10 + 16 = 138 by 46), each about
// the layout rectangle's centre (320, 240).
TEST(CardLoad, AFittedWindowKeepsItsFrameMarginsFromOneMessageToTheNext) {
  std::vector<std::uint8_t> fontBytes = kvr::fixtures::solid_font({});
  ZTLResFont font(fontBytes.data(), static_cast<std::uint32_t>(fontBytes.size()));
  kvr::fixtures::bmg::File file;
  for (int n = 0; n < 40; ++n) file.messages.push_back({n == 11 ? "ABCDEFGHIJ" : n == 33 ? "100%d%%" : "M" + std::to_string(n)});
  std::vector<kvr::fixtures::LayoutPane> panes = opt::load_panes();
  eachPane(panes, [](kvr::fixtures::LayoutPane& p) {
    if (p.id != kvr::fixtures::panes::id("w_10")) return;
    p.kind = kvr::fixtures::kLayoutWindow;
    p.contentX = 8, p.contentY = 8;
    p.contentWidth = static_cast<std::uint16_t>(p.width - 16), p.contentHeight = static_cast<std::uint16_t>(p.height - 16);
  });
  Rig r(0, false, -1, &font, kvr::fixtures::bmg::write(file).bytes, panes);
  r.world.cardAgent.busyFrames = 0;
  const Z2DPaneNode* w = r.screen.mWindows[10].anim.pane;
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->mKind, Z2DPaneNode::kKindWindow);
  const struct {
    std::int32_t state;
    ZTLRect rect;
    std::int32_t boxW;
  } steps[] = {{15, {227, 217, 413, 263}, 170}, {17, {251, 217, 389, 263}, 122}};
  r.enter(15);
  for (const auto& step : steps) {
    SCOPED_TRACE("state " + std::to_string(step.state));
    ASSERT_GT(r.until([&] { return r.screen.mState == step.state && r.screen.mPhase == 2; }, 2000), 0);
    EXPECT_EQ(w->mRect.x1, step.rect.x1);
    EXPECT_EQ(w->mRect.y1, step.rect.y1);
    EXPECT_EQ(w->mRect.x2, step.rect.x2);
    EXPECT_EQ(w->mRect.y2, step.rect.y2);
    EXPECT_EQ(r.screen.mTexts[6][1]->mRect.width(), step.boxW);
    EXPECT_EQ(r.screen.mTexts[6][1]->mRect.height(), 30);
  }
}

// The score's label pictures: the picture a pane shows (its texture's image), and the archive's
// image at a language's path of a label (0 to 8 the stage rows, 9 the total).
const void* shownImage(Z2DScreen* screen, const char* name) {
  const Z2DPaneNode* p = screen->search(cardLoadPaneId(name));
  if (p == nullptr || p->mKind != Z2DPaneNode::kKindPicture) return nullptr;
  const ZTLTexture* t = static_cast<const Z2DPicturePane*>(p)->mTextures[0];
  return t != nullptr ? t->mHeader : nullptr;
}
const void* labelImage(int label, int language) {
  static const char* const kFolders[5] = {"", "ge/", "fr/", "sp/", "it/"};
  const std::string path = std::string("/option/timg/") + kFolders[language] + opt::kScoreLabelNames[label];
  return ZCOFileLoader::getResourceByPath(path.c_str());
}
const char* const kLabelPanes[opt::kScoreLabels] = {"st_0", "st_1", "st_2", "st_3", "st_4",
                                                    "st_5", "st_6", "st_7", "st_8", "s_tl"};

// Closing the option menu puts the chosen language's messages and pictures in place (European
// builds; the US build has one of each and keeps them): the options sign, yes and no of both
// question windows, each file's new-file picture and its four menu items, and the language's score
// layout with its labels. Pictures are told apart by their image's width (24 + 8 kind + 4 language
// in the fixture), the score's labels by their image.
TEST(CardLoad, ClosingTheOptionMenuAppliesTheChosenLanguage) {
  MountedOption mounted;
  ASSERT_TRUE(mounted.ok);
  struct Use {
    const char* pane;
    std::int32_t image;
  };
  const std::vector<Use> uses = {
      {"s_1", TCardLoad::kImageOptions}, {"s_6a", TCardLoad::kImageYes},  {"s_6b", TCardLoad::kImageYes},
      {"s_7a", TCardLoad::kImageNo},     {"s_7b", TCardLoad::kImageNo},   {"s_0a", TCardLoad::kImageNew},
      {"s_0c", TCardLoad::kImageNew},    {"s_2a", TCardLoad::kImageStart}, {"s_3b", TCardLoad::kImageCopy},
      {"s_4c", TCardLoad::kImageErase},  {"s_5a", TCardLoad::kImageScore}, {"s_5c", TCardLoad::kImageScore},
  };
  const struct {
    bool us;
    std::int32_t chosen, shown;  // the language flag on closing; the language then in place
  } cases[] = {{false, 2, 2}, {false, 4, 4}, {false, 1, 1}, {false, 9, 0}, {true, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.us ? "US" : "EU") + " language " + std::to_string(c.chosen));
    // The layout's pictures show the archive's blank image until a language replaces it.
    std::vector<kvr::fixtures::LayoutPane> panes = opt::load_panes();
    eachPane(panes, [&](kvr::fixtures::LayoutPane& p) {
      for (const Use& u : uses) {
        if (p.id == kvr::fixtures::panes::id(u.pane)) p.image = kvr::fixtures::byName(opt::kBlankImage);
      }
    });
    Layouts layouts;
    Z2DScreen* screen = layouts.make(panes);
    World world;
    world.us = c.us;
    world.flags[TCardLoad::kLanguageFlag] = 0;
    TCardLoad load("<TCardLoad>");
    load.mWorld = &world;
    load.bind(screen, layouts.make(opt::title_panes(11)), nullptr);
    for (Z2DScreen*& score : load.mScoreScreens) score = layouts.make(opt::score_panes());
    load.loadLanguageTextures();
    std::vector<std::vector<std::uint8_t>> files;
    for (const char* l : {"en", "ge", "fr", "sp", "it"}) files.push_back(opt::load_messages(l));
    for (int l = 0; l < 5; ++l) load.mLanguageMessages[l] = files[l].data();
    load.applyLanguage(0);
    const auto width = [&](const char* name) {
      const Z2DPaneNode* p = screen->search(cardLoadPaneId(name));
      if (p == nullptr || p->mKind != Z2DPaneNode::kKindPicture) return -1;
      const ZTLTexture* t = static_cast<const Z2DPicturePane*>(p)->mTextures[0];
      return t != nullptr ? static_cast<int>(t->mWidth) : -1;
    };
    for (const Use& u : uses) EXPECT_EQ(width(u.pane), opt::file_select_image_width(u.image, 0)) << u.pane;
    // The menu reports the hero gone with the new language stored.
    world.flags[TCardLoad::kLanguageFlag] = c.chosen;
    load.mMode = TCardLoad::kModeOptions;
    TGfxContext context;
    load.perform(0x1, context);
    EXPECT_EQ(load.mMode, TCardLoad::kModeOptionsClose);
    EXPECT_EQ(load.mMessages, files[c.shown].data());
    for (const Use& u : uses) EXPECT_EQ(width(u.pane), opt::file_select_image_width(u.image, c.shown)) << u.pane;
    ASSERT_EQ(load.mScoreScreen, load.mScoreScreens[c.shown]);
    for (int label : {0, 4, 9}) {
      EXPECT_EQ(shownImage(load.mScoreScreen, kLabelPanes[label]), labelImage(label, c.shown)) << kLabelPanes[label];
    }
  }
}

// A European screen with the five score layouts (each showing the blank image on its labels) and
// every language's pictures read.
struct LanguageScores {
  LanguageScores() {
    world.flags[TCardLoad::kLanguageFlag] = 0;
    load.mWorld = &world;
    for (Z2DScreen*& s : load.mScoreScreens) s = layouts.make(opt::score_panes());
    load.loadLanguageTextures();
  }
  Layouts layouts;
  World world;
  TCardLoad load{"<TCardLoad>"};
};

// Each language's score layout gets that language's nine stage labels in the rows' order and its
// total's label, as the language is put in place; a layout keeps the labels of its own language
// when another is chosen after it; an out-of-range language is English.
TEST(CardLoad, TheScoreLabelsAreTheChosenLanguagesImages) {
  MountedOption mounted;
  ASSERT_TRUE(mounted.ok);
  const struct {
    std::vector<std::int32_t> applied;
    std::int32_t shown;
  } cases[] = {{{0}, 0}, {{1}, 1}, {{4}, 4}, {{9}, 0}, {{-1}, 0}, {{2, 3}, 3}, {{3, 0, 2}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("last language " + std::to_string(c.applied.back()));
    LanguageScores s;
    for (std::int32_t l : c.applied) s.load.applyLanguage(l);
    ASSERT_EQ(s.load.mScoreScreen, s.load.mScoreScreens[c.shown]);
    for (std::int32_t l : c.applied) {
      const std::int32_t own = l >= 0 && l < 5 ? l : 0;
      for (int label = 0; label < opt::kScoreLabels; ++label) {
        ASSERT_NE(labelImage(label, own), nullptr);
        EXPECT_EQ(shownImage(s.load.mScoreScreens[own], kLabelPanes[label]), labelImage(label, own))
            << "language " << own << " " << kLabelPanes[label];
      }
    }
    // The rows are bound in the layout shown, so the score fills and fades that one.
    EXPECT_EQ(s.load.mScoreRows[0].label, s.load.mScoreScreen->search(cardLoadPaneId("st_0")));
    EXPECT_EQ(s.load.mScoreTotalLabel, s.load.mScoreScreen->search(cardLoadPaneId("s_tl")));
  }
}

// An archive whose German score lacks a stage label and holds a total's label that is no image: each
// is reported by its path, and its pane keeps the layout's image; the other labels change.
TEST(CardLoad, AMissingOrUnusableScoreLabelIsNamedAndKeepsTheLayoutsImage) {
  kvr::fixtures::ArchiveBuilder b("option");
  b.addFile(0, opt::kBlankImage, kvr::fixtures::panes::i8(8, 8, 128));
  const std::size_t timg = b.addDirectory(0, "timg");
  const std::size_t ge = b.addDirectory(timg, "ge");
  for (int label = 0; label < opt::kScoreLabels; ++label) {
    b.addFile(timg, opt::archived_name(opt::kScoreLabelNames[label]), opt::score_label_image(label, 0));
    if (label == 1) continue;
    std::vector<std::uint8_t> image = opt::score_label_image(label, 1);
    // The total's header promises more texels than the file holds.
    if (label == 9) image.resize(64);
    b.addFile(ge, opt::archived_name(opt::kScoreLabelNames[label]), image);
  }
  MountedOption mounted(b.build().bytes);
  ASSERT_TRUE(mounted.ok);
  const void* blank = ZCOFileLoader::getResourceByPath((std::string("/option/") + opt::kBlankImage).c_str());
  ASSERT_NE(blank, nullptr);
  testing::internal::CaptureStdout();
  LanguageScores s;
  s.load.applyLanguage(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[screen] /option/timg/ge/stage_redar.bti is missing: the score keeps the layout's image\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[screen] /option/timg/ge/select_total.bti is not an image the pane s_tl can show: it keeps its "
                     "image\n"),
            std::string::npos)
      << out;
  Z2DScreen* german = s.load.mScoreScreens[1];
  EXPECT_EQ(shownImage(german, "st_1"), blank);
  EXPECT_EQ(shownImage(german, "s_tl"), blank);
  for (int label : {0, 2, 8}) EXPECT_EQ(shownImage(german, kLabelPanes[label]), labelImage(label, 1)) << label;
  // English is whole.
  s.load.applyLanguage(0);
  for (int label = 0; label < opt::kScoreLabels; ++label) {
    EXPECT_EQ(shownImage(s.load.mScoreScreens[0], kLabelPanes[label]), labelImage(label, 0)) << label;
  }
}

// The screens read the area's title camera: its 300-frame intro, then each of its target's moves
// (120 frames to the file select, 60 to and from the score) counted down by its own frames, the
// region bit clear until a camera box is entered. Without a camera nothing waits and the hero
// counts as in the file-select region.
TEST(TitleGuide, TheAreaCameraTimesTheMovesOrNothingWaits) {
  ASSERT_EQ(gpTitleCamera, nullptr);
  title_guide::toFileSelect();
  EXPECT_EQ(title_guide::introFramesLeft(), 0);
  EXPECT_EQ(title_guide::moveFramesLeft(), 0);
  EXPECT_EQ(title_guide::regionMoveFramesLeft(), 0);
  EXPECT_EQ(title_guide::regionFlag(), 1);
  const struct {
    const char* name;
    void (*start)();
    int frames;
  } cases[] = {{"to the file select", title_guide::toFileSelect, 120},
               {"to the score", title_guide::toScore, 60},
               {"from the score", title_guide::fromScore, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camtest::Stage stage(15, 0);
    ASSERT_NE(gpTitleCamera, nullptr);
    EXPECT_EQ(title_guide::introFramesLeft(), 300);
    EXPECT_EQ(title_guide::regionFlag(), 0);
    int frames = 0;
    while (title_guide::introFramesLeft() > 0 && frames < 1000) {
      stage.frame();
      ++frames;
    }
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(title_guide::moveFramesLeft(), 0);
    c.start();
    EXPECT_EQ(title_guide::moveFramesLeft(), c.frames);
    for (frames = 0; title_guide::moveFramesLeft() > 0 && frames < 1000; ++frames) stage.frame();
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(title_guide::regionMoveFramesLeft(), 0);
  }
  EXPECT_EQ(gpTitleCamera, nullptr);
}

// The score layout and digit images of the synthetic disc: digit d is 16 + 8 d texels wide, so
// each picture's width names the digit it shows (-1: none, the 8-texel blank image).
struct ScoreRig {
  ScoreRig() {
    const void* images[10];
    char path[64];
    for (int d = 0; d < 10; ++d) {
      std::snprintf(path, sizeof path, "/option/timg/coin_number_%d_min.bti", d);
      images[d] = ZCOFileLoader::getResourceByPath(path);
    }
    score = rig.layouts.make(opt::score_panes());
    rig.screen.bindScore(score, images);
  }
  Z2DPaneNode* pane(const std::string& name) const { return score->search(cardLoadPaneId(name.c_str())); }
  int digit(const std::string& name) const {
    const Z2DPaneNode* p = pane(name);
    if (p == nullptr || p->mKind != Z2DPaneNode::kKindPicture) return -2;
    const ZTLTexture* t = static_cast<const Z2DPicturePane*>(p)->mTextures[0];
    const int w = t != nullptr && t->mWidth % 8 == 0 ? static_cast<int>(t->mWidth) / 8 - 2 : -1;
    return w >= 0 && w <= 9 ? w : -1;
  }
  bool shown(const std::string& name) const {
    const Z2DPaneNode* p = pane(name);
    return p != nullptr && p->mVisible != 0;
  }
  // The three digit pictures p+"a", p+"b", p+"c" read as a number; the hidden third one left out.
  std::string number(const std::string& p) const {
    std::string out;
    for (const char* d : {"a", "b", "c"}) {
      if (std::string(d) == "c" && !shown(p + d)) break;
      out += static_cast<char>('0' + digit(p + d));
    }
    return out;
  }

  MountedOption mounted;
  Rig rig;
  Z2DScreen* score = nullptr;
};

// Rows 0 to 6 are the area groups 2 to 8; groups 7 and 8 keep their shines in the other order
// (7: 60-69 and 106, 8: 50-59 and 105). A row's label follows the group's story bit, its icons
// the number of episode shines won (whichever they are), its three extras their own shines.
TEST(CardLoad, ScoreRowsFollowTheirGroupsStoryBitsAndShines) {
  const struct {
    int row;
    bool story;
    std::vector<std::int32_t> shines;
    int icons;
    bool extras[3];
  } cases[] = {
      {0, true, {0, 1, 2}, 3, {false, false, false}},
      {0, false, {7, 8, 100}, 1, {true, false, true}},
      {1, true, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 101}, 8, {true, true, true}},
      {4, true, {47, 49}, 1, {false, true, false}},
      {5, true, {60, 61, 69, 106, 50, 51, 52}, 2, {false, true, true}},
      {6, false, {50, 51, 52, 59, 105, 60}, 3, {false, true, true}},
      {3, true, {}, 0, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + (c.story ? " story" : " no story"));
    ScoreRig s;
    ASSERT_TRUE(s.mounted.ok);
    const std::uint32_t group = static_cast<std::uint32_t>(c.row + 2);
    s.rig.world.bits[0x103A5 + group] = c.story;
    // Another row's story bit and shines never reach this row.
    s.rig.world.bits[0x103A5 + (group == 2 ? 3 : 2)] = !c.story;
    s.rig.world.shines.insert(c.shines.begin(), c.shines.end());
    s.rig.screen.fillScore();
    const std::string r = std::to_string(c.row);
    EXPECT_EQ(s.shown("st_" + r), c.story);
    int icons = 0;
    for (char k = 'a'; k <= 'h'; ++k) icons += s.shown("sh" + r + k) ? 1 : 0;
    EXPECT_EQ(icons, c.icons);
    for (int k = 0; k < c.icons; ++k) EXPECT_TRUE(s.shown("sh" + r + static_cast<char>('a' + k))) << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.shown("sh" + r + static_cast<char>('i' + k)), c.extras[k]) << k;
    EXPECT_EQ(s.pane("st_" + r)->mAlpha, 0);
  }
}

// A record below 100 shows two digits with the third hidden, up to 999 three; above, 999. The
// total, a row's coin record and the town's use the same rule.
TEST(CardLoad, ScoreNumbersAsTwoOrThreeDigits) {
  const struct {
    std::int32_t value;
    const char* shown;
  } cases[] = {{0, "00"}, {7, "07"}, {99, "99"}, {100, "100"}, {472, "472"}, {999, "999"}, {1000, "999"}, {-3, "00"}};
  const struct {
    std::uint32_t flag;
    const char* panes;
  } places[] = {{TCardLoad::kShinesFlag, "n_"}, {0x20007, "n_0"}, {0x2000D, "n_6"}, {0x20006, "n_7"}};
  for (const auto& c : cases) {
    for (const auto& at : places) {
      SCOPED_TRACE(std::string(at.panes) + " " + std::to_string(c.value));
      ScoreRig s;
      ASSERT_TRUE(s.mounted.ok);
      s.rig.world.flags[at.flag] = c.value;
      s.rig.screen.fillScore();
      EXPECT_EQ(s.number(at.panes), c.shown);
    }
  }
}

// The airport digit counts its two bits; the town row shows its label and shine 107; what no row
// counts goes into n_d n_e, from 0 to 99.
TEST(CardLoad, ScoreTownAirportAndUncountedShines) {
  const struct {
    std::int32_t total;
    std::vector<std::int32_t> shines;
    bool airport[2];
    bool town;
    int airportDigit;
    const char* loose;
  } cases[] = {
      {10, {0, 1, 8, 100, 107}, {true, false}, true, 1, "04"},
      {3, {0, 1, 2, 3, 4}, {true, true}, false, 2, "00"},
      {150, {60, 68, 106}, {false, false}, false, 0, "99"},
      {120, {}, {false, true}, true, 1, "99"},
      {40, {}, {false, false}, false, 0, "40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    ScoreRig s;
    ASSERT_TRUE(s.mounted.ok);
    s.rig.world.flags[TCardLoad::kShinesFlag] = c.total;
    s.rig.world.shines.insert(c.shines.begin(), c.shines.end());
    s.rig.world.bits[0x10056] = c.airport[0];
    s.rig.world.bits[0x10058] = c.airport[1];
    s.rig.world.bits[0x103A6] = c.town;
    s.rig.screen.fillScore();
    EXPECT_EQ(s.digit("n_f"), c.airportDigit);
    EXPECT_EQ(s.shown("st_7"), c.town);
    EXPECT_EQ(s.shown("sh7a"), s.rig.world.shines.count(107) != 0);
    const std::string loose = {static_cast<char>('0' + s.digit("n_d")), static_cast<char>('0' + s.digit("n_e"))};
    EXPECT_EQ(loose, c.loose);
    EXPECT_EQ(s.pane("s_tl")->mAlpha, 0);
    EXPECT_EQ(s.pane("t_p")->mAlpha, 0);
  }
}

// Choosing a file's score: the file is read again every frame of the camera's move, then the
// score fades in by 4 as the file select fades out, and is shown once both are through. Confirm
// or back leaves it the same way, the camera goes back and a new scan follows.
TEST(CardLoad, ScoreOpensFadesByFourAndReturnsWithANewScan) {
  for (const std::uint32_t leave : {0x20u, 0x40u}) {
    SCOPED_TRACE(leave);
    ScoreRig s;
    ASSERT_TRUE(s.mounted.ok);
    Rig& r = s.rig;
    r.world.flags[0x20007] = 123;
    r.enter(27);
    r.screen.mFile = 0;
    r.screen.mPhase = 5;
    // The file menu's last item: the score.
    r.screen.mMenuChoice = 3;
    r.world.cardAgent.requestReadSave(0);
    r.world.cameraToScore();
    r.screen.mMode = TCardLoad::kModeScoreIn;
    Z2DPaneNode* fileRoot = r.screen.mRoot;
    Z2DPaneNode* scoreRoot = s.pane("ROOT");
    ASSERT_NE(fileRoot, nullptr);
    ASSERT_NE(scoreRoot, nullptr);
    ASSERT_GT(r.until([&] { return r.world.move == 1; }, 200), 0);
    EXPECT_EQ(scoreRoot->mAlpha, 0);
    EXPECT_EQ(fileRoot->mAlpha, 255);
    const int readsDuringMove = r.world.cardAgent.loads;
    EXPECT_GT(readsDuringMove, 1);
    int k = 0;
    while (r.screen.mMode == TCardLoad::kModeScoreIn && k < 100) {
      r.frame();
      ++k;
      ASSERT_EQ(scoreRoot->mAlpha, std::min(4 * k, 255)) << k;
      ASSERT_EQ(fileRoot->mAlpha, std::max(255 - 4 * k, 0)) << k;
      for (const char* p : {"st_0", "st_6", "s_tl", "t_p"}) ASSERT_EQ(s.pane(p)->mAlpha, scoreRoot->mAlpha) << p;
    }
    EXPECT_EQ(k, 64);
    EXPECT_EQ(r.screen.mMode, TCardLoad::kModeScore);
    EXPECT_EQ(r.world.cardAgent.loads, readsDuringMove + 1);
    EXPECT_EQ(s.number("n_0"), "123");
    for (int i = 0; i < 5; ++i) r.frame();
    EXPECT_EQ(r.screen.mMode, TCardLoad::kModeScore);
    r.frame(leave);
    EXPECT_EQ(r.world.sounds.back(), 18461u);
    EXPECT_EQ(r.screen.mMode, TCardLoad::kModeScoreOut);
    int out = 0;
    while (r.world.fromScore == 0 && out < 100) {
      r.frame();
      ++out;
      ASSERT_EQ(scoreRoot->mAlpha, std::max(255 - 4 * out, 0)) << out;
      ASSERT_EQ(fileRoot->mAlpha, std::min(4 * out, 255)) << out;
    }
    EXPECT_EQ(out, 64);
    EXPECT_EQ(scoreRoot->mAlpha, 0);
    EXPECT_EQ(fileRoot->mAlpha, 255);
    EXPECT_EQ(r.screen.mMode, TCardLoad::kModeScoreOut);
    const std::size_t requests = r.world.cardAgent.requests.size();
    ASSERT_GT(r.until([&] { return r.screen.mMode == TCardLoad::kModeFileSelect; }, 200), 0);
    EXPECT_EQ(r.world.move, 0);
    EXPECT_EQ(r.screen.mState, 2);
    EXPECT_EQ(r.screen.mPhase, 0);
    ASSERT_EQ(r.world.cardAgent.requests.size(), requests + 1);
    EXPECT_EQ(r.world.cardAgent.requests.back(), "scan");
  }
}

// A failed read while the score opens returns to the file select's no-card message, past its
// opening step, whatever the error.
TEST(CardLoad, ScoreReadErrorShowsTheNoCardMessage) {
  for (const std::int32_t error : {TCardSaveAgent::kNoCard, TCardSaveAgent::kIoError, TCardSaveAgent::kBadSave}) {
    SCOPED_TRACE(error);
    ScoreRig s;
    ASSERT_TRUE(s.mounted.ok);
    Rig& r = s.rig;
    r.world.cardAgent.results["read"] = error;
    r.world.cardAgent.requestReadSave(1);
    r.world.cameraToScore();
    r.screen.mMode = TCardLoad::kModeScoreIn;
    ASSERT_GT(r.until([&] { return r.screen.mMode != TCardLoad::kModeScoreIn; }, 20), 0);
    EXPECT_EQ(r.screen.mMode, TCardLoad::kModeFileSelect);
    EXPECT_EQ(r.screen.mState, 3);
    EXPECT_EQ(r.screen.mPhase, 1);
    EXPECT_EQ(r.world.cardAgent.loads, 0);
  }
}

}  // namespace
