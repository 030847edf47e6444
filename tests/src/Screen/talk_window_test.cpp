// The talk window's states over a conversation: opening, reveal, the player's answer, page turns,
// choices, closing between messages and at the end, the window's place by the camera, and the
// message a happy partner gets.
#include <gtest/gtest.h>

#include "tests/src/Screen/talk_rig.h"

namespace {

using talk_rig::code;
using talk_rig::Rig;

constexpr std::uint32_t kPressA = 0x20000, kPressUp = 0x80000, kPressDown = 0x100000;

// Only kind and scale are set, the two values the happy-partner test varies: with kind 0x4000003,
// scale 0.5 gets message 46 and scale 1.0 gets 40.
struct Npc : TLiveActor {
  explicit Npc(std::uint32_t kind, float scale = 1.0f) : TLiveActor("npc") {
    mActorKind = kind;
    mScale = {scale, scale, scale};
  }
};

// Frames until the page is shown whole and its mark (cursor or choice box) is up.
bool waitForMark(Rig& rig) {
  // The cap turns a window that never reaches its mark into a failed assertion instead of an
  // endless loop.
  for (int i = 0; i < 2000; ++i) {
    const int line = rig.talk.mLineCount;
    // mSelected is -1 when the message offers no choice; the mark is then the cursor of line
    // mLineCount. Both are read again each frame, since the line count belongs to the page being
    // shown.
    Z2DPaneNode* mark = rig.talk.mSelected == -1 ? rig.talk.mCursors[line] : rig.talk.mChoiceBox;
    if (rig.talk.mState == 5 && mark->mVisible != 0) return true;
    rig.frame();
  }
  return false;
}

TEST(TalkWindow, TwoMessagesCloseBetweenThemAndEndTheTalkAfterTheLast) {
  Rig rig({"hello", "bye"});
  Npc npc(0x4000020);
  rig.world.partnerActor = &npc;
  // Ids from 0x10000 up index the stage messages, so 0x10000 is "hello" and 0x10001 is "bye". The
  // second argument tells whether the talk ends after this message: with 0 the window closes to
  // state 1 and waits, with 1 it closes to state 0.
  rig.talk.setTalkMsgID(0x10000, 0);
  rig.talk.startTalk(&npc);
  EXPECT_EQ(rig.talk.mState, 2);
  EXPECT_EQ(rig.world.cameraStart, 1);
  EXPECT_EQ(rig.world.duckWithSound, 1);
  EXPECT_EQ(rig.world.rumbleStop, 1);
  EXPECT_EQ(rig.world.hudCalls[0] + rig.world.hudCalls[1] + rig.world.hudCalls[2], 3);
  ASSERT_TRUE(waitForMark(rig));
  EXPECT_EQ(rig.line(0), "hello");
  // The five cells are the letters of "hello"; full alpha on each shows that the reveal has
  // finished, not just begun.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(rig.talk.cell(0, k)->mAlpha, 255) << k;
  rig.press(kPressA);
  EXPECT_TRUE(rig.world.count(18460));
  ASSERT_TRUE(rig.runTo(1));
  EXPECT_EQ(rig.world.cameraEnd, 0) << "the camera stays between two messages";
  EXPECT_EQ(rig.world.duckEnd, 0);
  EXPECT_EQ(rig.world.hudCalls[3], 0);
  EXPECT_EQ(rig.world.rumbleResume, 0);

  // From state 1 the new id alone reopens the window, without a second startTalk. It enters state
  // 3 instead of 2, with the window already opaque.
  rig.talk.setTalkMsgID(0x10001, 1);
  EXPECT_EQ(rig.talk.mState, 3);
  EXPECT_EQ(rig.talk.mWindow->mAlpha, 255);
  ASSERT_TRUE(waitForMark(rig));
  EXPECT_EQ(rig.line(0), "bye");
  rig.press(kPressA);
  ASSERT_TRUE(rig.runTo(0));
  EXPECT_EQ(rig.world.cameraEnd, 1);
  EXPECT_EQ(rig.world.duckEnd, 1);
  EXPECT_EQ(rig.world.hudCalls[3], 1);
  EXPECT_EQ(rig.world.rumbleResume, 1);
  for (Z2DTextBoxPane* c : rig.talk.mCells) EXPECT_EQ(c->mVisible, 0);
}

TEST(TalkWindow, NothingMovesWhileTheDirectorIsNotTalking) {
  Rig rig({"hello"});
  rig.talk.setTalkMsgID(0x10000, 1);
  rig.talk.startTalk(nullptr);
  rig.world.talk = false;
  for (int i = 0; i < 100; ++i) rig.frame();
  EXPECT_EQ(rig.talk.mState, 2);
}

// A page holds three lines, so "d" falls on a second page. The first page's continue mark
// therefore stands at index 2, its last line, and the end mark at index 0, the only line of the
// second.
TEST(TalkWindow, ATurnedPageShowsTheNextThreeLines) {
  Rig rig({"a\nb\nc\nd"});
  rig.talk.setTalkMsgID(0x10000, 1);
  rig.talk.startTalk(nullptr);
  ASSERT_TRUE(waitForMark(rig));
  EXPECT_EQ(rig.talk.mEnded, 0);
  EXPECT_NE(rig.talk.mContinueMarks[2]->mVisible, 0);
  rig.press(kPressA);
  EXPECT_EQ(rig.talk.mState, 7);
  ASSERT_TRUE(waitForMark(rig));
  EXPECT_EQ(rig.line(0), "d");
  EXPECT_EQ(rig.talk.mEnded, 1);
  EXPECT_NE(rig.talk.mEndMarks[0]->mVisible, 0);
}

TEST(TalkWindow, AChoiceMovesBetweenTwoLabelsAndStaysReadable) {
  Rig rig({"Go?" + code(1, 0, "Yes") + code(1, 1, "No"), "ok"});
  rig.talk.setTalkMsgID(0x10000, 1);
  // The labels are taken out of the text when the id is set, so they can be read before startTalk.
  EXPECT_STREQ(rig.talk.mLabels[0], "Yes");
  EXPECT_STREQ(rig.talk.mLabels[1], "No");
  EXPECT_EQ(rig.talk.mSelected, 0);
  rig.talk.startTalk(nullptr);
  ASSERT_TRUE(waitForMark(rig));
  const struct {
    std::uint32_t press;
    int selected;
  } moves[] = {{kPressUp, 0}, {kPressDown, 1}, {kPressDown, 1}, {kPressUp, 0}, {kPressDown, 1}};
  for (const auto& m : moves) {
    rig.press(m.press);
    EXPECT_EQ(rig.talk.mSelected, m.selected);
    EXPECT_EQ(rig.talk.mChoiceMarks[m.selected]->mVisible, 1);
    EXPECT_EQ(rig.talk.mChoiceMarks[1 - m.selected]->mVisible, 0);
  }
  rig.press(kPressA);
  ASSERT_TRUE(rig.runTo(0));
  EXPECT_EQ(rig.world.cameraEnd, 1);
  EXPECT_EQ(rig.talk.mSelected, 1) << "the answer stays for the script";
  rig.talk.setTalkMsgID(0x10001, 1);
  EXPECT_EQ(rig.talk.mSelected, -1);
}

TEST(TalkWindow, TheCameraKindPlacesTheWindow) {
  const struct {
    std::int32_t kind;
    std::int32_t x, y;
    float angle;
    std::int32_t choiceX, choiceY;
    float choiceAngle;
  } cases[] = {{45, 160, 135, 20.0f, 190, 210, 22.0f}, {40, 388, 115, -18.0f, 366, 191, 342.0f}};
  for (const auto& c : cases) {
    Rig rig({"hi"});
    // The kind has to be set before startTalk, because the placement is checked right after that
    // call with no frame run.
    rig.world.kind = c.kind;
    rig.talk.setTalkMsgID(0x10000, 1);
    rig.talk.startTalk(nullptr);
    EXPECT_EQ(rig.talk.mWindow->mRect.x1, c.x) << c.kind;
    EXPECT_EQ(rig.talk.mWindow->mRect.y1, c.y) << c.kind;
    EXPECT_EQ(rig.talk.mWindow->mAngle, c.angle) << c.kind;
    EXPECT_EQ(rig.talk.mChoiceBox->mRect.x1, c.choiceX) << c.kind;
    EXPECT_EQ(rig.talk.mChoiceBox->mRect.y1, c.choiceY) << c.kind;
    EXPECT_EQ(rig.talk.mChoiceBox->mAngle, c.choiceAngle) << c.kind;
  }
}

TEST(TalkWindow, MessageThirtyHasItsOwnSounds) {
  // No stage message is needed: 30 lies below 0x10000 and is kept as a system message id.
  Rig rig({});
  rig.talk.setTalkMsgID(30, 1);
  ASSERT_EQ(rig.talk.mMessageId, 30);
  rig.talk.startTalk(nullptr);
  EXPECT_TRUE(rig.world.count(18504));
  EXPECT_EQ(rig.world.duckWithSound + rig.world.duckQuiet, 0);
  ASSERT_TRUE(waitForMark(rig));
  rig.press(kPressA);
  EXPECT_TRUE(rig.world.count(18513));
  EXPECT_EQ(rig.world.duckEnd, 0);
}

TEST(TalkWindow, AHappyPartnerGetsItsKindsMessage) {
  Rig rig({"stage"});
  Npc small(0x4000003, 0.5f), big(0x4000003, 1.0f), other(0x4000030, 0.5f);
  rig.world.happy = true;
  const struct {
    Npc* partner;
    std::int32_t id;
  } cases[] = {{&small, 46}, {&big, 40}};
  // The order counts: the big partner comes last and leaves 40 as the previous message for the
  // check after the loop.
  for (const auto& c : cases) {
    rig.world.partnerActor = c.partner;
    rig.talk.setTalkMsgID(0x10000, 0);
    EXPECT_EQ(rig.talk.mMessageId, c.id);
  }
  rig.world.partnerActor = &other;
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mMessageId, 40) << "another kind keeps the previous message";
  // An entry for this very partner goes before the message of its kind: the small one now gets 35,
  // not 46.
  rig.talk.mPartnerMessages[1] = {&small, 35};
  rig.world.partnerActor = &small;
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mMessageId, 35);
  // Without a partner: not happy, no board.
  rig.world.partnerActor = nullptr;
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mMessageId, 0x10000);
  EXPECT_EQ(rig.talk.mBoardMode, 0);
}

TEST(TalkWindow, MissingMessagesStandInWithSystemMessages) {
  Rig rig({"only"});
  // Index 5 is past the single stage message and gives system message 4; having no stage messages
  // at all gives 3.
  rig.talk.setTalkMsgID(0x10005, 0);
  EXPECT_EQ(rig.talk.mMessageId, 4);
  EXPECT_EQ(rig.line(0), "system 4");
  rig.talk.mStageMessages = nullptr;
  rig.talk.setTalkMsgID(0x10000, 0);
  EXPECT_EQ(rig.talk.mMessageId, 3);
}

TEST(TalkWindow, AVoiceByteStartsItsSoundOrMusic) {
  Rig rig({"a", "b", "c"}, {3, 130, 200});
  rig.talk.setTalkMsgID(0x10000, 0);
  rig.talk.setTalkMsgID(0x10001, 0);
  rig.talk.setTalkMsgID(0x10002, 0);
  // Three messages were set but the lists hold one sound and one music in total, so at least one
  // of the voice bytes starts nothing.
  EXPECT_EQ(rig.world.sounds, std::vector<std::uint32_t>{0x8853});
  EXPECT_EQ(rig.world.musics, std::vector<std::uint32_t>{0x80010025});
}

TEST(TalkWindow, ForceCloseEndsAClosedConversationAtOnce) {
  Rig rig({"a"});
  rig.talk.mState = 1;
  rig.talk.forceCloseTalk();
  EXPECT_EQ(rig.talk.mState, 0);
  // A window showing its page only moves to state 6 within the call; it does not jump to 0 as it
  // does from state 1.
  rig.talk.mState = 5;
  rig.talk.forceCloseTalk();
  EXPECT_EQ(rig.talk.mState, 6);
  EXPECT_EQ(rig.world.rumbleResume, 0);
}

}  // namespace
