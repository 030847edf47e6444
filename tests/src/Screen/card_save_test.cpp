// The save screen over its disc layout with a scripted card: the flows of its modes state by state,
// the save's timing and stamp, the cursor effect's lifetime, the file information and the
// coloured question text.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Z2D/Z2DPicturePane.h"
#include "tests/src/Screen/card_save_rig.h"

namespace card_save_test {

namespace fx = kvr::fixtures;
using card_save_rig::flags;
using card_save_rig::kA;
using card_save_rig::kB;
using card_save_rig::kDown;
using card_save_rig::kLeft;
using card_save_rig::kRight;
using card_save_rig::Rig;
using card_save_rig::tag;

// Steps with A held down before any start must leave state 1 and the card alone. The ten modes are
// then started on the same rig with no step between them, so an empty log shows that start() by
// itself posts no request; the mask appears for modes 7, 8 and 9 only.
TEST(CardSave, BeforeItsFirstStartItReportsZeroAndDoesNothing) {
  for (std::int32_t kind : {0, 1}) {
    Rig r(kind);
    EXPECT_EQ(r.save.getResult(), TCardSave::kGoOn);
    EXPECT_EQ(r.save.mStampPending, 1);
    for (int i = 0; i < 5; ++i) r.step(kA);
    EXPECT_EQ(r.save.mState, 1);
    EXPECT_TRUE(r.card.log.empty());
    EXPECT_EQ(r.card.unmounts, 0);
    for (const char* w : {"w_0", "w_1", "w_2", "w_3", "w_4", "w_5", "w_6", "mask"}) EXPECT_FALSE(r.visible(w)) << w;
    for (std::int32_t mode = 0; mode <= 9; ++mode) {
      r.save.start(mode);
      EXPECT_EQ(r.save.getResult(), TCardSave::kRunning);
      EXPECT_EQ(r.visible("mask"), mode >= 7) << "mode " << mode;
      EXPECT_TRUE(r.card.log.empty()) << "start touches no card";
    }
  }
}

// Each row gives the card's scripted results, the keys per state and the expected path, requests,
// result and save count. Requests without a scripted result succeed, so a row names only its
// failures. Scripts are queues: {-4, 0} fails the first scan for want of a file and lets the scan
// after the creation succeed.
TEST(CardSave, EachModeRunsItsFlowToItsResult) {
  CardSaveSummary game{0, 1, 0, 0, 0, 12, 0};  // save time and count set per case
  const struct Case {
    const char* name;
    std::int32_t kind, mode;
    std::map<std::string, std::deque<std::int32_t>> script;
    std::map<std::int32_t, std::vector<std::uint32_t>> keys;
    std::vector<std::int32_t> path;
    std::vector<std::string> requests;
    std::int32_t result;
    std::int32_t saves;  // the flag store's save count after the run (3 before)
    bool foreign = false;
    bool cardOut = false;
  } cases[] = {
      {"pause save, go on", 0, 0, {}, {{21, {kA}}, {23, {kA}}}, {0, 2, 21, 22, 23, 1},
       {"scan", "save1", "header"}, 0, 4},
      {"pause save, then quit", 0, 0, {}, {{21, {kA}}, {23, {kRight, kA}}}, {0, 2, 21, 22, 23, 25},
       {"scan", "save1", "header"}, 1, 4},
      {"pause save declined by B", 0, 0, {}, {{21, {kB, kRight, kA}}}, {0, 2, 21, 1}, {"scan"}, 0, 3},
      {"failed block write", 0, 0, {{"save1", {-5}}}, {{21, {kA}}, {45, {kA}}}, {0, 2, 21, 22, 24, 45, 1},
       {"scan", "save1"}, 0, 3},
      {"failed header write keeps the stamp", 0, 0, {{"header", {-5}}}, {{21, {kA}}, {45, {kA}}},
       {0, 2, 21, 22, 24, 45, 1}, {"scan", "save1", "header"}, 0, 4},
      {"no card", 0, 0, {{"scan", {-3}}}, {{3, {kA}}}, {0, 2, 3, 1}, {"scan"}, 0, 3, false, true},
      {"a card put back rescans", 0, 0, {{"scan", {-3}}}, {{21, {kRight, kA}}}, {0, 2, 3, 2, 21, 1}, {"scan", "scan"}, 0, 3},
      {"a file of another game", 0, 0, {}, {{21, {kA}}, {44, {kA}}}, {0, 2, 21, 44, 1}, {"scan"}, 0, 3, true},
      {"damaged card, format declined", 0, 0, {{"scan", {-6}}}, {{6, {kA}}, {53, {kA}}}, {0, 2, 6, 53, 1},
       {"scan"}, 0, 3},
      {"no save file: create, scan, save", 0, 0, {{"scan", {-4, 0}}}, {{14, {kA}}, {21, {kA}}, {23, {kA}}},
       {0, 2, 14, 15, 17, 2, 21, 22, 23, 1}, {"scan", "create", "scan", "save1", "header"}, 0, 4},
      {"story point, save", 0, 1, {}, {{42, {kA}}}, {0, 2, 42, 22, 23, 1}, {"scan", "save1", "header"}, 0, 4},
      {"story point, no", 0, 3, {}, {{42, {kDown, kA}}}, {0, 2, 42, 1}, {"scan"}, 0, 3},
      {"shine: save and quit", 0, 6, {}, {{43, {kDown, kA}}}, {0, 2, 43, 22, 25}, {"scan", "save1", "header"}, 1, 4},
      {"shine: save and quit, write fails", 0, 6, {{"save1", {-9}}}, {{43, {kDown, kA}}, {12, {kA}}},
       {0, 2, 43, 22, 24, 12, 1}, {"scan", "save1"}, 0, 3},
      {"shine: go on", 0, 6, {}, {{43, {kDown, kDown, kDown, kA}}}, {0, 2, 43, 1}, {"scan"}, 0, 3},
      {"game over: go on", 0, 7, {}, {{46, {kA}}}, {0, 46, 1}, {}, 0, 3},
      {"game over: quit", 0, 7, {}, {{46, {kDown, kA}}}, {0, 46, 25}, {}, 1, 3},
      {"ending save", 1, 8, {}, {{51, {kA}}}, {0, 2, 51, 22, 23, 1}, {"scan", "save1", "header"}, 0, 4},
      {"ending question, yes", 1, 9, {}, {{52, {kLeft, kA}}}, {0, 52, 25}, {}, 1, 3},
      {"ending question, default", 1, 9, {}, {{52, {kA}}}, {0, 52, 1}, {}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(c.kind);
    flags().setValue(0x40000, 12);
    // Three writes bring the store's save count to 3 and give it a stamp, so a run that saves must
    // end at 4. The card's buffer only serves as a place to write to.
    for (int i = 0; i < 3; ++i) {
      ZSPMemoryOutputStream s(r.card.buffer, sizeof r.card.buffer);
      flags().writeGameData(s);
    }
    const std::uint64_t stamp = flags().mSaveTime;
    // The summaries carry the store's own stamp and count, which makes them files of the running
    // game. Shifting the stamp of file 1, the index the host reports, by one is enough to send the
    // answer in state 21 to state 44.
    for (CardSaveSummary& f : r.card.files) {
      f = game;
      f.saveTime = stamp;
      f.saveCount = 3;
    }
    if (c.foreign) r.card.files[1].saveTime = stamp + 1;
    r.card.script = c.script;
    // With the card out, probes keep answering -3 and state 3 waits for its key. With it in, the
    // same failed scan is followed by a probe of 0, and the screen goes back to state 2 to scan
    // again.
    r.card.cardIn = !c.cardOut;
    r.save.start(c.mode);
    r.run(c.keys);
    EXPECT_EQ(r.save.mFinished, 1);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.card.log, c.requests);
    // Paths that end in state 25 give 1 and those that end in state 1 give 0, even after a failed
    // save.
    EXPECT_EQ(r.save.getResult(), c.result);
    // Holds also for the modes that post no request, such as the game over question.
    EXPECT_EQ(r.card.unmounts, 1);
    EXPECT_EQ(r.pad.mMode & 1, 0) << "the menu mode is given back";
    // The block write decides this, not the header: when only the header fails, the path ends
    // through error state 45, yet the count is 4 and the new stamp stays. When the block fails,
    // both return to their values from before the save.
    const bool saved = c.saves == 4;
    EXPECT_EQ(flags().mSaveTime != stamp, saved) << "a failed block write undoes the stamp once";
    EXPECT_EQ(flags().getValue(TFlagStore::kSaveCount), c.saves);
    if (saved) {
      EXPECT_EQ(flags().mBackupSaveTime, flags().mSaveTime) << "a written block is backed up";
    }
  }
}

// The three card delays all end before frame 200, so the sound and the header must keep the same
// frames whatever the card's speed. If state 22 is first stepped at frame 100, the block write is
// logged at 99, the sound at 300 and the header at 401.
TEST(CardSave, TheSaveSoundsAt200AndWritesTheHeaderAt301) {
  for (std::int32_t busy : {1, 40, 190}) {
    SCOPED_TRACE(::testing::Message() << "busy " << busy);
    Rig r;
    r.card.busy = busy;
    r.save.start(0);
    std::int32_t entered = -1;
    r.path = {0};
    for (int i = 0; i < 2000 && r.save.mFinished == 0; ++i) {
      // Pressing only on even passes leaves a frame without a key between two presses.
      std::uint32_t press = 0;
      if (r.save.mPhase == 2 && (r.save.mState == 21 || r.save.mState == 23) && i % 2 == 0) press = kA;
      // Read before the step, so this is the first frame that begins in state 22; the step that
      // switched to it was one frame earlier.
      if (entered < 0 && r.save.mState == 22) entered = r.frame;
      r.step(press);
    }
    ASSERT_GE(entered, 0);
    ASSERT_EQ(r.card.frames["header"].size(), 1u);
    EXPECT_EQ(r.host.soundFrame(18459) - entered, 200);
    EXPECT_EQ(r.card.frames["header"][0] - entered, 301);
    EXPECT_EQ(r.card.frames["save1"][0], entered - 1) << "the write is posted by the answer that leads in";
  }
}

// The in-game question makes cursor effects and the end-of-game one makes none, though both pulse
// their answer's colour. The loop runs 253 frames, so effects fall at frames 4, 85, 166 and 247,
// four in all.
TEST(CardSave, OneCursorEffectAtATimeWhileTheQuestionWaits) {
  const struct {
    std::int32_t kind;
    int made;
  } cases[] = {{TCardSave::kInGame, 4}, {TCardSave::kEndOfGame, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    Rig r(c.kind);
    r.save.start(c.kind == 0 ? 0 : 8);
    const std::int32_t question = c.kind == 0 ? 21 : 51;
    for (int i = 0; i < 200 && !(r.save.mState == question && r.save.mPhase == 2); ++i) r.step();
    ASSERT_EQ(r.save.mPhase, 2);
    // Pulse frames 0..80 then 0 again: an effect at pulse 4 of every round (81 frames).
    for (int i = 0; i < 3 * 81 + 10; ++i) {
      // After 21 steps the pulse has drawn frames 0 to 20, so red is 255 * 20 / 40, which is 127
      // in whole numbers, while green stays full.
      if (i == 21) {
        auto* answer = static_cast<Z2DPicturePane*>(r.save.mScreen->search(tag("s_6")));
        EXPECT_EQ(answer->mWhiteColor.r, 255 * 20 / 40) << "the pulse's red at p = 20";
        EXPECT_EQ(answer->mWhiteColor.g, 255);
      }
      r.step();
    }
    EXPECT_EQ(r.host.made, c.made == 0 ? 0 : 4);
    EXPECT_LE(r.host.mostAlive, 1) << "the last effect goes before the next is made";
    // Moving to the second answer restores full red and green on s_6 and takes the red from s_7,
    // whose pulse starts over at 0. The ten frames that follow carry it past 4, where a new effect
    // is made at the middle of the second answer.
    r.step(kRight);
    EXPECT_EQ(r.host.alive, 0) << "a change of answer ends the effect";
    auto* yes = static_cast<Z2DPicturePane*>(r.save.mScreen->search(tag("s_6")));
    auto* no = static_cast<Z2DPicturePane*>(r.save.mScreen->search(tag("s_7")));
    EXPECT_EQ(yes->mWhiteColor.r, 255);
    EXPECT_EQ(yes->mWhiteColor.g, 255);
    EXPECT_EQ(no->mWhiteColor.r, 0);
    for (int i = 0; i < 10; ++i) r.step();
    if (c.kind == 0) {
      EXPECT_EQ(r.host.alive, 1);
      EXPECT_FLOAT_EQ(r.host.lastX, fx::save_screen::kAnswerX[1] + fx::save_screen::kAnswerW / 2.0f +
                                        fx::save_screen::kWindowX);
    }
    // B must leave the question waiting in phase 2; only A moves it on to phase 3, and that also
    // ends the effect.
    r.step(kB);
    EXPECT_EQ(r.save.mPhase, 2) << "B does nothing on a question with file information";
    r.step(kA);
    EXPECT_EQ(r.host.alive, 0);
    EXPECT_EQ(r.save.mPhase, 3);
  }
}

// The state is looked at first: a file in state 1 shows message 0 although it has saves and
// shines. Then a save count of 0 gives message 25, and otherwise the digits appear. 99 and 100 sit
// on either side of the change from two digits to three, and 1500 still uses the three-digit pane.
TEST(CardSave, FileInformationShowsLabelsOrTwoOrThreeDigits) {
  const struct {
    std::int32_t status, saveCount, shines;
    const char* label;
    bool two, three;
  } cases[] = {
      {1, 5, 40, "SAVE MESSAGE 0", false, false}, {0, 0, 40, "SAVE MESSAGE 25", false, false},
      {0, 2, 99, "", true, false},               {0, 2, 100, "", false, true},
      {0, 2, 1500, "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.status << " " << c.saveCount << " " << c.shines);
    Rig r;
    r.save.mFile = 2;
    r.save.mFiles[2].state = c.status;
    r.save.mFiles[2].saveCount = static_cast<std::uint32_t>(c.saveCount);
    r.save.mFiles[2].shineCount = static_cast<std::uint16_t>(c.shines);
    // The same file is shown through both sets of panes, the single one and the list's, which must
    // agree.
    for (bool list : {false, true}) {
      r.save.showFileInfo(list, -1);
      EXPECT_EQ(r.text(list ? "m_8a" : "m_3a"), c.label);
      EXPECT_EQ(r.text(list ? "m_8b" : "m_3b"), c.label);
      EXPECT_EQ(r.visible(list ? "f_sj" : "f_sh"), c.two);
      EXPECT_EQ(r.visible(list ? "f_sk" : "f_si"), c.three);
      EXPECT_TRUE(r.visible(list ? "t_7" : "t_3"));
      EXPECT_FALSE(r.visible(list ? "t_5" : "t_1"));
    }
  }
}

// States left out of the table must give -1, so a new state with a message needs a row here. Two
// card results, -128 and -2, share state 4; the others each have their own.
TEST(CardSave, StateMessagesAndErrorStates) {
  const std::int32_t shown[][2] = {{3, 14},  {4, 17},  {5, 20},  {6, 5},   {7, 6},   {8, 7},   {9, 24},
                                   {10, 34}, {11, 22}, {12, 16}, {13, 15}, {14, 2},  {15, 11}, {16, 18},
                                   {17, 33}, {18, 21}, {21, 9},  {22, 26}, {23, 35}, {24, 23}, {30, 4},
                                   {44, 19}, {45, 13}, {51, 10}, {52, 8},  {53, 12}};
  std::map<std::int32_t, std::int32_t> table;
  for (const auto& s : shown) table[s[0]] = s[1];
  for (std::int32_t state = 0; state < TCardSave::kStates; ++state) {
    auto it = table.find(state);
    EXPECT_EQ(TCardSave::stateMessage(state), it != table.end() ? it->second : -1) << "state " << state;
  }
  const std::int32_t errors[][2] = {{-256, 5}, {-13, 7}, {-9, 12}, {-8, 13}, {-6, 6},
                                    {-5, 45},  {-4, 14}, {-3, 3},  {-128, 4}, {-2, 4}};
  for (const auto& e : errors) EXPECT_EQ(TCardSave::errorState(e[0]), e[1]) << e[0];
}

// A coloured glyph takes 29 bytes before the character, the character itself and 24 after it, 54
// in all. It is written whole or not at all: "AB#" would need 57 bytes with the terminator, so
// with 30 only "AB" comes out.
TEST(CardSave, QuestionGlyphsAreColouredAndBounded) {
  const std::string pre = "\33GM[0]\33CC[";
  const std::string mid = "]\33SH[3]\33CD[4]";
  const std::string post = "\33GM[0]\33CC\33FX\33FY\33SH\33CU[4]";
  auto glyph = [&](const char* rgb, char c) { return pre + rgb + mid + c + post; };
  ASSERT_EQ((pre + "ffa064" + mid).size(), 29u);
  ASSERT_EQ(post.size(), 24u);
  // The byte after 0x1A is the length of the whole control code, counted from the 0x1A: with 5,
  // the code covers 1A 05 01 02 03 and the text resumes at Y. A length of 1 cannot cover its own
  // two bytes and ends the text, as does a length of 6 with only three bytes left.
  const struct {
    const char* name;
    std::string in;
    std::size_t capacity;
    std::string out;
  } cases[] = {
      {"plain", "SAVE?\nNOW", 512, "SAVE?\nNOW"},
      {"hash", "A#B", 512, "A" + glyph("ffa064", '#') + "B"},
      {"each colour", "$%@<\xA5", 512,
       glyph("6ee6ff", '$') + glyph("ffff00", '%') + glyph("64ff64", '@') + glyph("dcdcdc", '<') +
           glyph("dcdcdc", '\xA5')},
      {"control code skipped", std::string("X\x1A\x05\x01\x02\x03Y", 8), 512, "XY"},
      {"short control code ends", std::string("X\x1A\x01Y", 4), 512, "X"},
      {"control code cut by the end", std::string("X\x1A\x06\x01", 4), 512, "X"},
      {"bounded text", "ABCDEFGH", 5, "ABCD"},
      {"a glyph that does not fit is left out", "AB#", 30, "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight extra bytes filled with '*' follow the stated capacity, so a write just past it
    // changes out[capacity]. The terminator counts towards the capacity: 5 leaves room for "ABCD".
    std::vector<char> out(c.capacity + 8, '*');
    expandButtonGlyphs(c.in.c_str(), out.data(), c.capacity);
    EXPECT_EQ(std::string(out.data()), c.out);
    EXPECT_EQ(out[c.capacity], '*') << "nothing written past the buffer";
  }
}

}  // namespace card_save_test
