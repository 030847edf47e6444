// The Japanese build's save screen with a scripted card: its message numbers, the declined format
// that ends in state 4, the failed file creation that closes at once, the save question that opens
// on its second answer and the file labels it writes itself.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/src/Screen/card_save_rig.h"

namespace card_save_jp_test {

using card_save_rig::kA;
using card_save_rig::kLeft;
using card_save_rig::kRight;
using card_save_rig::Rig;

// The Japanese build's screen.
struct JapanRig : Rig {
  JapanRig() : Rig(TCardSave::kInGame, true) {}
};

TEST(CardSaveJapan, StateMessagesOfTheJapaneseFile) {
  // state, message; every other state of 0 to 53 shows none.
  const std::map<std::int32_t, std::int32_t> table = {
      {3, 12},  {4, 15},  {5, 18},  {6, 4},   {7, 5},   {8, 6},   {9, 22},  {10, 26}, {11, 20}, {12, 14},
      {13, 13}, {14, 1},  {15, 10}, {16, 16}, {17, 25}, {18, 19}, {19, 24}, {20, 2},  {21, 8},  {22, 23},
      {23, 27}, {24, 21}, {30, 3},  {44, 17}, {45, 11}, {51, 9},  {52, 7}};
  for (std::int32_t s = -1; s <= 54; ++s) {
    const auto it = table.find(s);
    EXPECT_EQ(TCardSave::stateMessage(s, true), it != table.end() ? it->second : -1) << "state " << s;
  }
  EXPECT_EQ(TCardSave::stateMessage(53, false), 12) << "the other builds keep their own";
}

TEST(CardSaveJapan, FlowsThatDifferFromTheOtherBuilds) {
  CardSaveSummary game{0, 1, 0, 0, 0, 12, 0};
  const struct Case {
    const char* name;
    std::map<std::string, std::deque<std::int32_t>> script;
    std::map<std::int32_t, std::vector<std::uint32_t>> keys;
    std::vector<std::int32_t> path;
    std::vector<std::string> requests;
  } cases[] = {
      {"damaged card, format declined", {{"scan", {-6}}}, {{6, {kRight, kA}}, {4, {kA}}}, {0, 2, 6, 4, 1}, {"scan"}},
      {"other encoding, declined", {{"scan", {-13}}}, {{7, {kRight, kA}}, {4, {kA}}}, {0, 2, 7, 4, 1}, {"scan"}},
      {"format declined in 8", {{"scan", {-6}}}, {{6, {kLeft, kA}}, {8, {kA}}, {4, {kA}}}, {0, 2, 6, 8, 4, 1},
       {"scan"}},
      {"save question: A at once ends without saving", {}, {{21, {kA}}}, {0, 2, 21, 1}, {"scan"}},
      {"failed creation: state 18, then a new scan", {{"scan", {-4, 0}}, {"create", {-5}}},
       {{14, {kA}}, {18, {kA}}, {21, {kA}}}, {0, 2, 14, 15, 18, 2, 21, 1}, {"scan", "create", "scan"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JapanRig r;
    for (CardSaveSummary& f : r.card.files) f = game;
    r.card.script = c.script;
    r.save.start(0);
    r.run(c.keys);
    EXPECT_EQ(r.save.mFinished, 1);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.card.log, c.requests);
  }
}

TEST(CardSaveJapan, AFailedCreationClosesAtOnceASuccessWaitsOutTheFrames) {
  for (const std::int32_t result : {-5, 0}) {
    SCOPED_TRACE(result);
    int frames15 = 0;
    JapanRig q;
    q.card.script["scan"] = {-4};
    q.card.script["create"] = {result};
    q.save.start(0);
    for (int i = 0; i < 2000 && q.save.mState != 15; ++i) q.step(q.save.mState == 14 && q.save.mPhase == 2 ? kA : 0);
    ASSERT_EQ(q.save.mState, 15);
    while (q.save.mState == 15 && frames15 < 2000) {
      q.step();
      ++frames15;
    }
    EXPECT_EQ(q.save.mState, result == 0 ? 17 : 18);
    if (result == 0) {
      EXPECT_GT(frames15, TCardSave::kSaveFrames);
    } else {
      EXPECT_LT(frames15, 60) << "the notice closes as soon as the agent reports the error";
    }
  }
}

// The format's notice (window w_2 at (120, 120), 400 x 200, message 26 in m_6a) when the card is
// taken out under it: the Japanese build slides it out to its centre (320, 220) over 20 frames, its
// text hidden at once, then shows it afresh for its whole time before state 3; the other builds
// let the open notice run out.
TEST(CardSaveJapan, AFailureUnderTheFormatsNoticeSlidesItOutAndShowsItAgain) {
  for (const bool japan : {true, false}) {
    SCOPED_TRACE(japan ? "Japanese" : "European");
    Rig r(TCardSave::kInGame, japan);
    r.card.script["scan"] = {-6};
    r.save.start(0);
    for (int i = 0; i < 2000 && r.save.mState != 10; ++i) {
      const bool asks = (r.save.mState == 6 || r.save.mState == 8) && r.save.mPhase == 2;
      r.step(asks && r.save.mChoice != 0 ? kLeft : asks ? kA : 0);
    }
    ASSERT_EQ(r.save.mState, 10);
    for (int i = 0; i < 100 && r.save.mPhase != 2; ++i) r.step();
    ASSERT_EQ(r.save.mPhase, 2);
    for (int i = 0; i < 50; ++i) r.step();  // part of the notice's time gone
    Z2DPaneNode* window = r.save.mScreen->search(0x775F32);  // w_2
    Z2DPaneNode* text = r.save.mScreen->search(0x6D5F3661);  // m_6a
    ASSERT_NE(window, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(r.text("m_6a"), kvr::fixtures::save_screen_message(japan ? 26 : 34));
    r.card.last = TCardSaveAgent::kNoCard;
    r.step();
    int frames = 1;
    if (japan) {
      EXPECT_EQ(text->mVisible, 0) << "the text goes as the slide starts";
      EXPECT_EQ(window->mVisible, 1);
      for (int i = 0; i < 10; ++i) r.step(), ++frames;
      EXPECT_EQ(window->mRect.x1, 220);
      EXPECT_EQ(window->mRect.y1, 170);
      EXPECT_EQ(window->mRect.width(), 200);
      EXPECT_EQ(window->mRect.height(), 100);
      for (int i = 0; i < 9; ++i) r.step(), ++frames;
      EXPECT_EQ(window->mRect.width(), 20) << "one frame before the end of the slide";
      r.step(), ++frames;
      // Slid out after 20 frames, it opens again from its centre in the same frame.
      EXPECT_EQ(r.save.mState, 10);
      EXPECT_EQ(window->mVisible, 1);
      EXPECT_EQ(window->mRect.width(), 0);
      EXPECT_EQ(window->mRect.x1, 320);
      EXPECT_EQ(window->mRect.y1, 220);
      EXPECT_EQ(text->mVisible, 0);
      r.step(), ++frames;
      EXPECT_EQ(window->mRect.width(), 20) << "opening";
      for (int i = 0; i < 100 && r.save.mPhase != 2; ++i) r.step(), ++frames;
      EXPECT_EQ(text->mVisible, 1);
      EXPECT_EQ(window->mRect.x1, 120);
      EXPECT_EQ(window->mRect.width(), 400);
      EXPECT_EQ(r.text("m_6a"), kvr::fixtures::save_screen_message(26));
    }
    while (r.save.mState == 10 && frames < 2000) r.step(), ++frames;
    EXPECT_EQ(r.save.mState, 3);
    if (japan) {
      EXPECT_GT(frames, 20 + 20 + TCardSave::kSaveFrames) << "timed afresh";
    } else {
      EXPECT_LT(frames, TCardSave::kSaveFrames - 50 + 30) << "the open notice runs out";
    }
  }
}

TEST(CardSaveJapan, TheFileLabelsAreTheBuildsOwnTexts) {
  const struct {
    CardSaveSummary file;
    const char* label;
  } cases[] = {
      {{1, 1, 0, 0, 0, 0, 0}, "\x82\xB1\x82\xED\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7"},  // こわれています
      {{0, 1, 0, 0, 0, 0, 0}, "NEW"},
  };
  for (const auto& c : cases) {
    JapanRig r;
    r.save.mFiles[1] = c.file;
    r.save.mFile = 1;
    r.save.showFileInfo(false, -1);
    EXPECT_EQ(r.text("m_3a"), c.label);
    EXPECT_EQ(r.text("m_3b"), c.label);
  }
}

}  // namespace card_save_jp_test
