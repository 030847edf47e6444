// The Japanese build's title and file select over the synthetic disc's layouts, with a stage and a
// card scripted by the tests: its card messages, the labels it writes itself, its title timings and
// the card states it runs its own way.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/card_load_rig.h"

namespace card_load_jp_test {

using namespace card_load_rig;

// The text writers' shared lock takes only emulated threads: the test's thread becomes one.
const auto* const kScheduler = ::testing::AddGlobalTestEnvironment(new SchedulerEnvironment);

constexpr std::uint32_t kConfirm = 0x20;
const std::string kBroken = "\x82\xB1\x82\xED\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";  // こわれています

// The Japanese build's screen with the Japanese message file, its stage past the camera's intro;
// text() reads a pane of the file-select layout.
struct JapanRig : Rig {
  JapanRig() : Rig(0, false, 11, nullptr, opt::load_messages("J"), opt::load_panes(), true) { world.intro = 0; }
  std::string text(const char* id) {
    auto* p = static_cast<Z2DTextBoxPane*>(screen.mScreen->search(cardLoadPaneId(id)));
    return p != nullptr && p->mText != nullptr ? p->mText : "";
  }
};

TEST(CardLoadJapan, TheFortyEightStateMessages) {
  // Each card state's message of the Japanese message file (-1: none).
  constexpr std::int32_t kTable[48] = {-1, -1, -1, 14, 18, 19, 4,  5,  6,  24, 31, 23, 17, 15, 1,  10,
                                       16, 29, 21, 26, -1, 8,  -1, -1, -1, -1, 7,  -1, 27, 3,  2,  11,
                                       30, 22, 0,  -1, 9,  9,  20, 28, -1, -1, -1, -1, -1, 13, -1, 25};
  for (std::int32_t s = 0; s < 48; ++s) EXPECT_EQ(TCardLoad::stateMessage(s, false, true), kTable[s]) << s;
  EXPECT_EQ(TCardLoad::stateMessage(53, false, true), -1) << "there is no state 53";
  EXPECT_EQ(TCardLoad::stateMessage(53, false, false), 14);
}

TEST(CardLoadJapan, TitleLettersAndStartLetters) {
  JapanRig r;
  EXPECT_EQ(r.screen.mPieceCount, 13);
  EXPECT_EQ(r.screen.mPromptCount, 11);
  const std::int16_t starts[11] = {150, 175, 200, 225, 250, 295, 320, 345, 370, 395, 420};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(r.screen.mLetterTimers[i], starts[i]) << i;
  for (int i = 0; i < 13; ++i) EXPECT_EQ(r.screen.mPieceDelays[i], 400 * i) << i;
  // The first phase ends when the 13th letter has popped in (the other builds wait for an 18th).
  r.screen.mMode = TCardLoad::kModePrompt;
  EXPECT_GT(r.until([&] { return r.screen.mTitleStep == 3; }, 2000), 0);
  EXPECT_EQ(r.screen.mPieceSteps[12], 1);
}

TEST(CardLoadJapan, FileBlockLabelsAreTheBuildsOwnTexts) {
  JapanRig r;
  r.world.cardAgent.files[0] = {1, 1, 0, 0, 0, 0, 0};    // broken
  r.world.cardAgent.files[1] = {0, 1, 0, 0, 0, 0, 0};    // empty
  r.world.cardAgent.files[2] = {0, 1, 5, 0, 3, 40, 0};   // a game
  std::memcpy(r.screen.mFiles, r.world.cardAgent.files, sizeof r.screen.mFiles);
  r.enter(19);
  ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
  EXPECT_EQ(r.text("m_1a"), kBroken);
  EXPECT_EQ(r.text("m_1b"), kBroken);
  EXPECT_EQ(r.text("m_1c"), "NEW");
  EXPECT_EQ(r.text("m_1d"), "NEW");
  // The file-choice heading is entry 26 of the file.
  EXPECT_EQ(r.text("m_0a"), "J MESSAGE 26") << r.text("m_0a");
}

TEST(CardLoadJapan, ACopyOntoAnEmptyFileAsks) {
  const struct {
    const char* name;
    CardSaveSummary target;
    std::int32_t state;
  } cases[] = {
      {"empty", {0, 1, 0, 0, 0, 0, 0}, 21},
      {"with a game", {0, 1, 5, 0, 3, 40, 0}, 21},
      {"broken", {1, 1, 0, 0, 0, 0, 0}, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JapanRig r;
    r.screen.mFiles[0] = {0, 1, 7, 0, 2, 12, 0};
    r.screen.mFiles[2] = c.target;
    r.screen.mFile = 0;
    r.screen.mCopySource = 0;
    r.enter(28);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
    EXPECT_EQ(r.text("m_0a"), "J MESSAGE 27") << "the copy's heading is entry 27";
    r.screen.onBlockHit(2);
    ASSERT_GT(r.until([&] { return r.screen.mState != 28; }), 0);
    EXPECT_EQ(r.screen.mState, c.state);
    EXPECT_TRUE(r.world.cardAgent.requests.empty()) << "nothing read before the answer";
  }
}

TEST(CardLoadJapan, DecliningAFormatLeadsToStateFour) {
  for (const std::int32_t state : {6, 7, 8}) {
    SCOPED_TRACE(state);
    JapanRig r;
    r.enter(state);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
    EXPECT_EQ(r.screen.mChoice, 1);
    r.frame(kConfirm);
    ASSERT_GT(r.until([&] { return r.screen.mState != state; }), 0);
    EXPECT_EQ(r.screen.mState, 4);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
    EXPECT_EQ(r.text("m_5a"), "J MESSAGE 18") << "state 4's message, entry 18";
  }
}

TEST(CardLoadJapan, TheCardWindowsSecondTextIsEntryTwelve) {
  JapanRig r;
  r.enter(12);
  ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
  EXPECT_EQ(r.text("m_5a"), "J MESSAGE 17");
  EXPECT_EQ(r.text("m_7a"), "J MESSAGE 12");
  EXPECT_EQ(r.text("m_7b"), "J MESSAGE 12");
}

TEST(CardLoadJapan, TheFileCreationClosesItsWindowAtOnceEitherWay) {
  for (const std::int32_t result : {0, static_cast<int>(TCardSaveAgent::kIoError)}) {
    SCOPED_TRACE(result);
    JapanRig r;
    r.enter(14);
    ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
    r.screen.mChoice = 0;
    r.world.cardAgent.results["create"] = result;
    r.frame(kConfirm);
    ASSERT_GT(r.until([&] { return r.screen.mState == 15; }), 0);
    // Past the progress minimum the agent has long answered: the window then goes at once.
    std::vector<std::int32_t> phases;
    while (r.screen.mState == 15 && phases.size() < 2000) {
      r.frame();
      if (phases.empty() || phases.back() != r.screen.mPhase) phases.push_back(r.screen.mPhase);
    }
    EXPECT_EQ(r.screen.mState, result == 0 ? 17 : 18);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), 3), 0) << "no closing animation";
  }
}

TEST(CardLoadJapan, TheCopysFailureMessageScansAgain) {
  JapanRig r;
  r.screen.mFile = 2;
  r.screen.mCopySource = 0;
  r.enter(38);
  ASSERT_GT(r.until([&] { return r.screen.mPhase == 2; }), 0);
  r.frame(kConfirm);
  ASSERT_GT(r.until([&] { return r.screen.mState != 38; }), 0);
  EXPECT_EQ(r.screen.mState, 2);
  EXPECT_EQ(r.world.cardAgent.requests, std::vector<std::string>{"scan"});
}

}  // namespace card_load_jp_test
