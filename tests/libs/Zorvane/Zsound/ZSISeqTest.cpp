// The sequencer and its byte code: timing, track ids, parameters, pause, ports and interrupts,
// notes, flow control, register arithmetic, tables, and byte code that tries to leave its block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/libs/Zorvane/Zsound/audio_engine.h"
#include "tools/fixtures/audio/seq_asm.h"

namespace {

using namespace zsound_test;
using fixtures::audio::Bytes;
using fixtures::audio::SeqAsm;

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

class SeqTest : public Engine {
 protected:
  // The track reads its commands straight from mCode, so the bytes must stay there while it runs.
  // A second Play in one test overwrites them, which is why the tests call SetUp() in between.
  SeqTrack* Play(const Bytes& code) {
    mCode = code;
    SeqTrack* t = trackPoolTake();
    EXPECT_GE(SeqTrack::openRoot(t, mCode.data(), static_cast<std::uint32_t>(mCode.size())), 0);
    EXPECT_EQ(SeqTrack::start(t), 1);
    return t;
  }
  // Runs updates with the program's output captured.
  std::string Quietly(int updates) {
    ::testing::internal::CaptureStdout();
    Update(updates);
    return ::testing::internal::GetCapturedStdout();
  }
  Bytes mCode;
};

// Serves as a marker: the register's value tells how often the byte code came past this point.
SeqAsm& Increment(SeqAsm& a, std::uint8_t reg) { return a.raw({0xA5, reg, 1}); }  // add, byte operand

// 120 beats of 48 ticks per minute are 96 ticks per second. With 32028.5 / 80 = 400.36 updates per
// second, that is 0.2398 ticks per update, and the fractions add up until a whole tick is due.
TEST_F(SeqTest, ARootTicksByItsTempoAndTimebaseOrOncePerUpdate) {
  SeqAsm a;
  a.tempo(120).timebase(48).label("l");
  Increment(a, 0).wait(1).jump("l");
  SeqTrack* t = Play(a.finish());
  Update(1);
  EXPECT_NEAR(t->mTicksPerUpdate, 0.2398f, 1e-4f);
  EXPECT_NEAR(t->mTicksPerUpdate * 32028.5f / 80.0f, 96.0f, 0.01f) << "ticks per second";
  Update(1000);
  EXPECT_NEAR(t->mReg[0], 240, 1) << "the first tick and 0.2398 ticks in each of 1000 updates";

  // SetUp is called by hand to start the second half with a fresh engine.
  SetUp();
  SeqAsm b;
  b.label("l");
  Increment(b, 0).wait(1).jump("l");
  SeqTrack* u = Play(b.finish());
  Update(50);
  EXPECT_EQ(u->mReg[0], 50) << "without tempo or timebase one tick per update";
}

TEST_F(SeqTest, AChildsIdAppendsItsIndexAndCountsItsDepth) {
  Bytes idle = SeqAsm().wait(255).finish();
  // Takes players 0 to 4, so the root under test becomes player 5 and its number shows up in the
  // ids. These roots are opened but not started.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SeqTrack::openRoot(trackPoolTake(), idle.data(), 2), i);
  SeqAsm a;
  a.openChild(1, "c1").label("r").wait(255).jump("r");
  a.label("c1").openChild(3, "c3").label("w").wait(255).jump("w");
  a.label("c3").wait(255).jump("c3");
  SeqTrack* root = Play(a.finish());
  EXPECT_EQ(root->mId, 5u);
  Update(1);
  ASSERT_NE(root->mChildren[1], nullptr);
  ASSERT_NE(root->mChildren[1]->mChildren[3], nullptr);
  // The top digit is the depth, and below it each level appends one hex digit: root 5, child 1
  // gives 0x51, and its child 3 gives 0x513.
  EXPECT_EQ(root->mChildren[1]->mId, 0x10000051u);
  EXPECT_EQ(root->mChildren[1]->mChildren[3]->mId, 0x20000513u);
  EXPECT_EQ(SeqTrack::readRegister(root, 44), 1u << 1) << "the mask of running children";
}

// A value stands for value * 4 * range semitones: 0.25 with range 12 is 12 semitones, a ratio of
// 2; 1/48 is one semitone; 0.5/96 is a quarter of one, or 2^(16/768).
TEST(PitchRatio, SemitonesOfTheRange) {
  struct Case {
    float value, range, expected;
  } cases[] = {{0.25f, 12, 2.0f}, {-0.25f, 12, 0.5f}, {0.0f, 12, 1.0f}, {0.0f, 2, 1.0f},
               {1.0f / 48, 12, std::pow(2.0f, 1.0f / 12)}, {0.5f / 96, 12, std::pow(2.0f, 16.0f / 768)}};
  for (const Case& c : cases) {
    EXPECT_NEAR(pitchRatio(c.value, c.range), c.expected, 1e-5f) << c.value << " of range " << c.range;
  }
  // Such values lie far outside what a sequence would ask for, but they must still give a number
  // and not infinity.
  EXPECT_TRUE(std::isfinite(pitchRatio(1e9f, 12))) << "far beyond the tables";
  EXPECT_TRUE(std::isfinite(pitchRatio(-1e9f, 12)));
}

TEST_F(SeqTest, PausingStopsTheByteCodeAndItsChannelsAndResumingGoesOnAtTheSameByte) {
  SeqAsm a;
  a.note(60, 100, 100, 250);  // r6 defaults to bank 0, program 240: a built-in oscillator source
  Increment(a, 0).wait(255);
  SeqTrack* t = Play(a.finish());
  EXPECT_EQ(t->mPauseFlags, 0x0A);
  Update(1);
  Channel* c = SeqTrack::slotChannel(t, 0);
  ASSERT_NE(c, nullptr);
  // Without a tempo, a tick is one update, so the position and the wait can be compared exactly
  // across the pause.
  const std::uint32_t at = t->mPos;
  SeqTrack::pause(t, true);
  EXPECT_EQ(c->mHandle->mVoice->pause, 1);
  // These 100 updates must leave no trace: the wait still reads 250 afterwards, and the channel
  // keeps its voice.
  Update(100);
  EXPECT_EQ(t->mPos, at);
  EXPECT_EQ(t->mWait, 250) << "no tick counted while paused";
  ASSERT_NE(c->mHandle, nullptr);
  SeqTrack::resume(t, true);
  EXPECT_EQ(c->mHandle->mVoice->pause, 0);
  // The note's 250 ticks begin to count now. After 249 the increment has not run; the next tick
  // reaches it.
  Update(249);
  EXPECT_EQ(t->mReg[0], 0);
  Update(1);
  EXPECT_EQ(t->mReg[0], 1) << "the byte after the note";
}

// Port 0 is the one whose write raises interrupt 3 here; ports 1 and 2 store their value without
// it. The value and the arrival flag are set in each case, even with the handler disabled.
TEST_F(SeqTest, APortWrittenFromOutsideRaisesItsInterruptOnlyWhenTheHandlerIsEnabled) {
  struct Case {
    std::uint32_t port;
    bool disable;
    std::uint16_t r1;
  } cases[] = {{0, false, 7}, {0, true, 0}, {2, false, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.port) + (c.disable ? ", handler disabled" : ""));
    SetUp();
    SeqAsm a;
    a.handler(3, "h");
    if (c.disable) a.raw({0xE0, 3});
    // The loop wakes in each tick, so the track gets a chance to enter the handler soon after the
    // port is written.
    a.label("l").wait(1).jump("l");
    // The 7 in r1 is the trace that the handler ran; returning lets the loop go on where it was
    // interrupted.
    a.label("h").load(1, 7).returnFromInterrupt();
    SeqTrack* t = Play(a.finish());
    Update(1);
    EXPECT_EQ(SeqTrack::writePortAt(t, c.port << 16, 0x1234), 1);
    // The top digit 1 asks for a track one level down. The root has no child 0, so the write is
    // refused and must not fall back to the root's own port.
    EXPECT_EQ(SeqTrack::writePortAt(t, 0x10000000 | c.port << 16, 1), 0) << "no child 0";
    Update(2);
    EXPECT_EQ(t->mReg[1], c.r1);
    EXPECT_EQ(t->mPortIn[c.port], 1);
    EXPECT_EQ(t->mPort[c.port], 0x1234);
  }
}

TEST_F(SeqTest, NoteEncodings) {
  {
    SCOPED_TRACE("slot 0, gate 80, one-byte length 24, transpose 2");
    SeqAsm a;
    // Key 0x40, then 0x08 for slot 0 with a one-byte length, velocity 0x64, gate 0x50 (80) and
    // length 0x18 (24). The transposition makes the key 0x42. The gate shortens the sound to 24 *
    // 0.8 = 19.2, cut to 19, while the track still waits the full 24.
    a.transpose(2).raw({0x40, 0x08, 0x64, 0x50, 0x18});
    Increment(a, 0).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(1);
    Channel* c = SeqTrack::slotChannel(t, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mKey, 0x42);
    EXPECT_EQ(c->mVelocity, 0x64);
    EXPECT_EQ(c->mTimeout1, 19) << "80 percent of 24 ticks at one tick per update";
    EXPECT_EQ(t->mWait, 24);
    EXPECT_EQ(t->mReg[0], 0);
  }
  {
    SCOPED_TRACE("slot 5 without a length reads on");
    SetUp();
    SeqAsm a;
    // For a slot other than 0 the track does not wait: the note sounds without an end time, and
    // the increment runs in the same tick.
    a.raw({0x40, 0x05, 0x64});
    Increment(a, 0).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(1);
    Channel* c = SeqTrack::slotChannel(t, 5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mKey, 0x40);
    EXPECT_EQ(c->mTimeout1, -1);
    EXPECT_EQ(t->mReg[0], 1);
  }
  {
    SCOPED_TRACE("length width 0 waits until the note has ended");
    SetUp();
    SeqAsm a;
    a.raw({0x40, 0x00, 0x64, 0x64});
    Increment(a, 0).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(20);
    // -1 stands for a wait that ends with the note and not after a number of ticks.
    EXPECT_EQ(t->mWait, -1);
    EXPECT_EQ(t->mReg[0], 0);
    // The channel is stopped from outside, but the track goes on when the fade-out is over, not at
    // the stop itself.
    channelStop(SeqTrack::slotChannel(t, 0), 0);
    Update(1);
    EXPECT_EQ(t->mReg[0], 0) << "still fading out";
    Update(20);
    EXPECT_EQ(t->mReg[0], 1);
  }
  {
    SCOPED_TRACE("a length byte above 0x7F names a register");
    SetUp();
    SeqAsm a;
    // 0x85 has bit 7 set, so its low bits name r5 and the length is the 30 loaded there.
    a.load(5, 30).raw({0x40, 0x08, 0x64, 0x64, 0x85});
    SeqTrack* t = Play(a.finish());
    Update(1);
    EXPECT_EQ(t->mWait, 30);
  }
  // Bytes up to 100 are the time itself. The two larger cases fit (byte - 98) * 20: 3 * 20 = 60
  // and 157 * 20 = 3140, which stretches one byte over a much longer range.
  struct Release {
    std::uint8_t byte;
    std::uint16_t time;
  } releases[] = {{100, 100}, {101, 60}, {255, 3140}};
  for (const Release& r : releases) {
    SCOPED_TRACE("release byte " + std::to_string(r.byte));
    SetUp();
    SeqAsm a;
    a.slotNote(2, 60, 100).noteOff(2, r.byte).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(1);
    EXPECT_EQ(SeqTrack::slotChannel(t, 2), nullptr);
    Channel* c = nullptr;
    // The note off empties the track's slot at once, while the channel goes on releasing. It can
    // no longer be reached through the track, so it is looked up by the kind of list it is in.
    for (std::uint32_t i = 0; i < kChannelCount && c == nullptr; ++i) {
      if (channel(i)->mList != nullptr && channel(i)->mList->mKind == kListReleasing) c = channel(i);
    }
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mOscillators[0]->mReleaseTime, r.time);
  }
}

// Each case counts in r0 how often the increment was passed, so a branch taken too often or not at
// all changes the number.
TEST_F(SeqTest, LoopsCallsAndReturns) {
  struct Case {
    const char* what;
    SeqAsm code;
    std::uint16_t r0;
    bool ended;
  };
  std::vector<Case> cases;
  {
    SeqAsm a;
    a.loop(0);
    Increment(a, 0).loopEnd().wait(255);
    cases.push_back({"a loop of 0 runs once", a, 1, false});
  }
  {
    SeqAsm a;
    // The inner body runs 3 * 2 = 6 times, which needs a separate counter for each level of
    // nesting.
    a.loop(3).loop(2);
    Increment(a, 0).loopEnd().loopEnd().wait(255);
    cases.push_back({"nested loops", a, 6, false});
  }
  {
    SeqAsm a;
    a.call("s").call("s").wait(255).label("s");
    Increment(a, 0).ret();
    cases.push_back({"a call returns after its operands", a, 2, false});
  }
  {
    SeqAsm a;
    // Conditions 6 to 15 must not call for r3 = 0 or r3 = 1. Conditions 1 to 5 are each tried with
    // one value that calls and one that does not, so r0 ends at exactly 5.
    for (std::uint8_t c = 6; c <= 15; ++c) a.load(3, 0).call("s", c).load(3, 1).call("s", c);
    // Every store sets r3 too, so it is loaded before each test.
    a.load(3, 0).call("s", 1).load(3, 1).call("s", 1);           // r3 = 0
    a.load(3, 1).call("s", 2).load(3, 0).call("s", 2);           // r3 != 0
    a.load(3, 1).call("s", 3).load(3, 2).call("s", 3);           // r3 = 1
    a.load(3, 0xFFFF).call("s", 4).load(3, 0).call("s", 4);      // r3 < 0
    a.load(3, 0).call("s", 5).load(3, 0x8000).call("s", 5);      // r3 >= 0
    a.wait(255).label("s");
    Increment(a, 0).ret();
    cases.push_back({"conditions", a, 5, false});
  }
  {
    SeqAsm a;
    // The return has no call to go back to, so the track ends there and the second increment is
    // not reached.
    Increment(a, 0).ret();
    Increment(a, 0).wait(255);
    cases.push_back({"a return with an empty stack ends the track", a, 1, true});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SeqTrack* t = Play(c.code.finish());
    // Read before the update, because a track that ends is returned to the pool during it.
    const std::int32_t id = static_cast<std::int32_t>(t->mId);
    Update(1);
    EXPECT_EQ(t->mReg[0], c.r0);
    EXPECT_EQ(t->mState == kTrackFree, c.ended);
    EXPECT_EQ(rootTrack(static_cast<std::uint32_t>(id)) == nullptr, c.ended);
  }
}

// Byte operands and results are signed. 0xFFFD * 0x03E8 is -3 * 1000 = -3000, or 0xFFFFF448: r3
// gets the low half 0xF448 and r4 the high half 0xFFFF. The compare leaves 5 - 7 = -2, which is
// 0xFFFE.
TEST_F(SeqTest, RegisterOperations) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    std::uint32_t reg;
    std::uint32_t expected;
  } cases[] = {
      {"add with a byte 0xFF subtracts 1", {0xAC, 8, 0, 10, 0xA5, 8, 0xFF}, 8, 9},
      {"multiply leaves its destination", {0xAC, 8, 0xFF, 0xFD, 0xAC, 9, 0x03, 0xE8, 0xA2, 8, 9}, 8, 0xFFFD},
      {"multiply: the low half in r3", {0xAC, 8, 0xFF, 0xFD, 0xAC, 9, 0x03, 0xE8, 0xA2, 8, 9}, 3, 0xF448},
      {"multiply: the high half in r4", {0xAC, 8, 0xFF, 0xFD, 0xAC, 9, 0x03, 0xE8, 0xA2, 8, 9}, 4, 0xFFFF},
      {"xor with no operand inverts", {0xAC, 8, 0x12, 0x34, 0xA9, 0x58, 8}, 8, 0xEDCB},
      {"a random number modulo 0 is 0", {0xAC, 8, 0x12, 0x34, 0xA9, 0x9C, 8, 0, 0}, 8, 0},
      {"random into R40 is unreduced", {0xA9, 0x9C, 40, 0, 16}, 40, 0xF0DA6C9B},
      {"logical shift left", {0xAC, 8, 0x80, 0x01, 0xA9, 0x14, 8, 1}, 8, 0x0002},
      {"logical shift right", {0xAC, 8, 0x80, 0x01, 0xA9, 0x14, 8, 0xFF}, 8, 0x4000},
      {"arithmetic shift right", {0xAC, 8, 0x80, 0x01, 0xA9, 0x24, 8, 0xFF}, 8, 0xC000},
      {"compare sets r3", {0xAC, 8, 0, 5, 0xAF, 8, 0, 7}, 3, 0xFFFE},
      {"subtract", {0xAC, 8, 0, 5, 0xAC, 9, 0, 7, 0xAB, 8, 9}, 8, 0xFFFE},
      {"a store to register 1 sets r3 from its low byte", {0xAC, 1, 0x01, 0x80}, 3, 0xFF80},
      {"a table read of 16-bit elements", {0xAC, 9, 0, 12, 0xAA, 0x14, 8, 9, 1, 0x80, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44},
       8, 0x3344},
      {"a store to 34 splits into r0 and r1", {0xAC, 34, 0x12, 0x34}, 0, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Restarts the generator for each case, so the random result does not depend on the cases run
    // before it.
    seqRandomReset();
    Bytes code(c.code.begin(), c.code.end());
    // A wait of 255 ticks keeps the track inside its block, and open, when the registers are read.
    code.insert(code.end(), {0x80, 0xFF});
    SeqTrack* t = Play(code);
    Update(1);
    const std::uint32_t value = SeqTrack::readValue(t, c.reg);
    EXPECT_EQ(value, c.expected) << std::hex << value;
    EXPECT_NE(t->mState, kTrackFree);
  }
}

TEST_F(SeqTest, APrefixTakesTheMarkedOperandsFromRegisters) {
  SeqAsm a;
  // The mask 0x40 marks operand 1 alone. Operand 0 is therefore the literal 2, and the byte 8 is
  // read as a register number that supplies 77.
  a.load(8, 77).raw({0xB1, 0xE4, 0x40, 0x02, 8}).wait(255);
  SeqTrack* t = Play(a.finish());
  Update(1);
  EXPECT_EQ(t->mTimerRepeat, 2);
  EXPECT_EQ(t->mTimerPeriod, 77u) << "operand 1's bit is bit 6 of the mask";
}

// ---- single commands, against the encoding ----

std::uint32_t ChannelsIn(std::uint8_t kind) {
  std::uint32_t n = 0;
  // A channel without a list is skipped before its kind is read.
  for (std::uint32_t i = 0; i < kChannelCount; ++i) n += channel(i)->mList != nullptr && channel(i)->mList->mKind == kind;
  return n;
}

TEST_F(SeqTest, ATiedNoteHasNoEndAndTheNextNoteUpdatesItsChannel) {
  // Key 60 tied (F bit 5) for 10 ticks, then key 64, velocity 50, gate 50 and 20 ticks: the same
  // channel takes the new key and velocity and ends after 50 percent of 20 ticks (one tick per
  // update); the note after that starts a channel of its own.
  SeqAsm a;
  a.note(60, 100, 100, 10, 0x20).note(64, 50, 50, 20).note(67, 90, 100, 30).wait(255);
  SeqTrack* t = Play(a.finish());
  Update(1);
  Channel* tied = SeqTrack::slotChannel(t, 0);
  ASSERT_NE(tied, nullptr);
  // The serial changes when a channel is started. Together with the pointer, it tells an updated
  // note from a new one.
  const std::uint16_t started = tied->mSerial;
  EXPECT_EQ(tied->mTimeout1, -1) << "a tied note has no end time";
  EXPECT_EQ(t->mTiePending, 1);
  Update(10);
  EXPECT_EQ(SeqTrack::slotChannel(t, 0), tied) << "the next note updates the tied channel";
  EXPECT_EQ(tied->mSerial, started) << "without starting it again";
  EXPECT_EQ(tied->mKey, 64);
  EXPECT_EQ(tied->mVelocity, 50);
  EXPECT_EQ(tied->mTimeout1, 10);
  EXPECT_EQ(t->mTiePending, 0);
  EXPECT_EQ(ChannelsIn(kListPlaying), 1u) << "no second channel";
  // Lets the second note's 20 ticks pass, so the third note has begun.
  Update(20);
  Channel* next = SeqTrack::slotChannel(t, 0);
  ASSERT_NE(next, nullptr);
  // The freed channel may be handed out again for the new note, so an equal pointer alone would
  // not mean that the old note was updated.
  EXPECT_TRUE(next != tied || next->mSerial != started) << "an untied note is followed by a note of its own";
  EXPECT_EQ(next->mKey, 67);
}

TEST_F(SeqTest, BlendModesOfCommandEF) {
  // Per component, byte >> 5 selects (outer, parent) blend modes and byte & 0x1F the group's
  // combination rule.
  const std::uint8_t modes[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 2}, {0, 0}};
  for (std::uint8_t m = 0; m < 8; ++m) {
    SCOPED_TRACE("selector " + std::to_string(m));
    SetUp();
    // The three bytes use neighbouring selectors and the different rules 3, 17 and 31, so
    // components that changed places would be noticed. For selector 7 the bytes carry 7, 0 and 1.
    const std::uint8_t pan = static_cast<std::uint8_t>(m << 5 | 3);
    const std::uint8_t send = static_cast<std::uint8_t>(((m + 1) & 7) << 5 | 17);
    const std::uint8_t surround = static_cast<std::uint8_t>(((m + 2) & 7) << 5 | 31);
    SeqTrack* t = Play(SeqAsm().raw({0xEF, pan, send, surround}).wait(255).finish());
    Update(1);
    const std::uint8_t bytes[3] = {pan, send, surround};
    for (int k = 0; k < 3; ++k) {
      const int selector = bytes[k] >> 5;
      EXPECT_EQ(t->mOuterBlend[k], modes[selector][0]) << "component " << k;
      EXPECT_EQ(t->mParentBlend[k], modes[selector][1]) << "component " << k;
      EXPECT_EQ(t->mGroup.mRules[k], bytes[k] & 0x1F) << "component " << k;
    }
  }
}

TEST_F(SeqTest, AWidenedByteOperandFillsSixteenBits) {
  // b < 0x80: (b << 8) | (b << 1); b >= 0x80: b << 8; a parameter takes it as signed / 32768.
  struct Case {
    std::uint8_t b;
    std::uint16_t widened;
  } cases[] = {{0x00, 0x0000}, {0x01, 0x0102}, {0x40, 0x4080}, {0x7F, 0x7FFE}, {0x80, 0x8000}, {0xFF, 0xFF00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.b));
    SetUp();
    // 0x98: parameter 3 (pan) from a widened byte, at once; 0xA8: register 9 := the widened byte.
    SeqTrack* t = Play(SeqAsm().raw({0x98, 3, c.b, 0xA8, 9, c.b}).wait(255).finish());
    Update(1);
    // The cast brings in the sign: 0xFF widens to 0xFF00, which is -256, and the target becomes
    // -0.0078125. 0x40 gives 0x4080, or about 0.504.
    EXPECT_FLOAT_EQ(t->mParams[3].mTarget, static_cast<std::int16_t>(c.widened) / 32768.0f);
    EXPECT_EQ(t->mReg[9], c.widened);
  }
}

TEST_F(SeqTest, TwentyFourBitWaits) {
  struct Case {
    std::vector<std::uint8_t> code;
    std::int32_t wait;  // after the first update
    std::uint16_t r0;   // commands after the wait that ran in it
  } cases[] = {
      {{0xEA, 0x01, 0x02, 0x03}, 0x010203, 0},
      {{0xEA, 0xFF, 0xFF, 0xFF}, 0xFFFFFF, 0},
      {{0xEA, 0x00, 0x00, 0x00}, 0, 1},  // 0: go on
  };
  for (const Case& c : cases) {
    SetUp();
    Bytes code(c.code.begin(), c.code.end());
    // An increment and a long wait follow each case. r0 then tells whether the track went past the
    // wait within the first update.
    code.insert(code.end(), {0xA5, 0, 1, 0x80, 0xFF});
    SeqTrack* t = Play(code);
    Update(1);
    if (c.wait != 0) {
      EXPECT_EQ(t->mWait, c.wait);
      Update(1);
      EXPECT_EQ(t->mWait, c.wait - 1) << "one tick later";
    }
    EXPECT_EQ(t->mReg[0], c.r0);
  }
}

TEST_F(SeqTest, TranspositionAddsUpDownTheTree) {
  // Root 2, child 3: the grandchild's effective transposition is 5 at each tick. A transposition
  // set by 0xD9 adds the parent's own one until the next tick: 1 + 3 = 4, then 1 + 5 = 6.
  SeqAsm a;
  // Both openers loop on a wait, so they stay open; a parent that ended would no longer add its
  // transposition.
  a.transpose(2).openChild(0, "child").label("r").wait(255).jump("r");
  a.label("child").transpose(3).openChild(0, "grand").label("c").wait(255).jump("c");
  // The one-tick wait puts the third note into the next tick, where the sum is formed anew: 2 + 3
  // + 1 = 6, so key 60 becomes 66.
  a.label("grand").slotNote(1, 60, 100).transpose(1).slotNote(2, 60, 100).wait(1).slotNote(3, 60, 100).wait(255);
  SeqTrack* root = Play(a.finish());
  Update(2);
  ASSERT_NE(root->mChildren[0], nullptr);
  SeqTrack* grand = root->mChildren[0]->mChildren[0];
  ASSERT_NE(grand, nullptr);
  struct Case {
    std::uint32_t slot;
    std::uint8_t key;
  } cases[] = {{1, 65}, {2, 64}, {3, 66}};
  for (const Case& c : cases) {
    Channel* ch = SeqTrack::slotChannel(grand, c.slot);
    ASSERT_NE(ch, nullptr) << "slot " << c.slot;
    EXPECT_EQ(ch->mKey, c.key) << "slot " << c.slot;
  }
}

// The skipped command must still consume its own bytes. In the second case 0x30 is a release byte,
// and if it were left over it would be read as the next command, and r0 would not count as
// expected.
TEST_F(SeqTest, ANoteOffNeverReleasesSlot0) {
  // A tied slot-0 note keeps its channel; 0xF9 takes the slot from register (b & 7) and skips
  // itself (and its release byte when b bit 7 is set) for a value outside 1..7.
  struct Case {
    const char* what;
    std::uint16_t r1;
    std::vector<std::uint8_t> off;
    bool slot0Released, slot2Released;
  } cases[] = {
      {"register value 0", 0, {0xF9, 0x01}, false, false},
      {"register value 0 with a release byte", 0, {0xF9, 0x81, 0x30}, false, false},
      {"register value 8", 8, {0xF9, 0x01}, false, false},
      {"register value 2 releases slot 2", 2, {0xF9, 0x01}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SeqAsm a;
    // The tie keeps slot 0 filled after its single tick, so there is a channel that a note off for
    // slot 0 could release.
    a.load(1, c.r1).slotNote(2, 62, 100).note(60, 100, 100, 1, 0x20);
    for (std::uint8_t b : c.off) a.u8(b);
    Increment(a, 0).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(1);
    // Both channels are fetched before the note off runs, because a released slot answers null and
    // the lists could then not be checked.
    Channel* slot0 = SeqTrack::slotChannel(t, 0);
    Channel* slot2 = SeqTrack::slotChannel(t, 2);
    ASSERT_NE(slot0, nullptr);
    ASSERT_NE(slot2, nullptr);
    Update(1);
    EXPECT_EQ(t->mReg[0], 1) << "the command after the note off ran";
    EXPECT_EQ(SeqTrack::slotChannel(t, 0) == nullptr, c.slot0Released);
    EXPECT_EQ(slot0->mList->mKind, kListPlaying);
    EXPECT_EQ(slot2->mList->mKind, c.slot2Released ? kListReleasing : kListPlaying);
  }
}

TEST(SeqRandom, FirstValues) {
  seqRandomReset();
  // As an unsigned number this is 0xF0DA6C9B, the value the register test expects from the first
  // random command after a reset.
  EXPECT_EQ(seqRandom(), -254120805);
  EXPECT_EQ(seqRandom(), -974419534);
  EXPECT_EQ(seqRandom(), 296279355);
}

TEST_F(SeqTest, IirPresetRows) {
  struct Case {
    std::uint8_t row;
    std::int16_t coefficients[4];
  } cases[] = {{0, {3932, 2621, 18021, 14745}},
               {64, {18463, 1300, 8939, 7314}},
               {127, {32767, 0, 0, 0}},
               {0x80, {32767, 0, 0, 0}},
               {0x9F, {3932, 2621, 18021, 14745}},
               {0xA0, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.row));
    std::int16_t row[4];
    // Row 0x80 gives the same values as row 127, and row 0x9F the same as row 0. Row 0xA0 gives
    // zeros. Each row is checked twice, straight from the table and after the command 0xF1 has
    // carried it to the group.
    iirPresetRow(c.row, row);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(row[k], c.coefficients[k]) << k;
    SetUp();
    SeqAsm a;
    a.raw({0xF1, c.row}).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(1);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t->mGroup.mIir[k], c.coefficients[k], 1) << "group coefficient " << k;
    EXPECT_EQ(t->mGroup.mFilterMode & 0x20, 0x20);
  }
}

// Each program makes the track read, jump or call past a limit. The required outcome is the same:
// the track is closed, and a message names the reason and the offset, while the engine keeps
// running.
TEST_F(SeqTest, ByteCodeThatWouldLeaveItsBlockEndsItsTrack) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    const char* why;
  } cases[] = {
      {"a note cut off by the end", {0x40, 0x08}, "a read beyond the end"},
      {"no end command", {0xA5, 0, 1}, "a read beyond the end"},
      {"a jump beyond the end", {0xC8, 0x00, 0x00, 0x10, 0x00}, "a read beyond the end"},
      {"calls nine deep", {0xC4, 0x00, 0x00, 0x00, 0x00}, "deeper than 8 levels"},
      {"a table read beyond the end", {0xAC, 9, 0x7F, 0xF0, 0xAA, 0x14, 8, 9, 1}, "a table read beyond"},
      {"a table read before the start", {0xAA, 0x18, 8, 9, 0xFF, 0x80, 0xFF}, "before the start"},
      {"a jump through R40 to no sequence block", {0xC8, 0x80, 40}, "outside every sequence block"},
      {"outer block beyond the end", {0xEE, 0x00, 0x00, 0x05, 0x80, 0xFF}, "an outer block beyond"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SeqTrack* t = Play(Bytes(c.code.begin(), c.code.end()));
    // Written before the first update, so the jump through R40 finds a number that lies in no
    // sequence block.
    SeqTrack::writeRegister(t, 40, 0x00001234);
    const std::string out = Quietly(2);
    EXPECT_EQ(t->mState, kTrackFree);
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
    EXPECT_NE(out.find("stops at offset"), std::string::npos) << out;
  }
}

// An ignored command still has to consume all its operand bytes. The increment at the end runs
// exactly once if the reader stays in step; one byte too few or too many would turn operands into
// commands.
TEST_F(SeqTest, NumbersBeyondTheTracksSizesAreIgnored) {
  SeqAsm a;
  a.raw({0x9F, 40, 0x40, 0x00, 0x00, 0x00});        // parameter 40
  a.raw({0xCB, 99, 8, 0xCC, 80, 8, 0xCD, 200});     // ports 99, 80, 200
  a.raw({0xDA, 20, 0xDF, 9, 0, 0, 0, 0xE0, 12});    // child 20, interrupts 9 and 12
  a.raw({0xF0, 0x31, 0xDD, 7, 0x12, 0x34});         // oscillator slot 3, output pair 7
  a.raw({0xD2, 0xF0, 8, 0xD1, 0, 8});               // a missing child, the missing parent
  a.load(3, 9).raw({0x40, 0x0C, 0x64});             // a note in the slot named by r3 (9)
  a.raw({0xA4, 60, 1, 0xA4, 200, 1});               // registers 60 and 200
  a.raw({0xB0, 0x20, 0x00});                        // a prefix of a command below 0xC0
  Increment(a, 0).wait(255);
  SeqTrack* t = Play(a.finish());
  const std::string out = Quietly(2);
  EXPECT_EQ(t->mReg[0], 1) << out;
  EXPECT_NE(t->mState, kTrackFree);
  EXPECT_EQ(out.find("stops at offset"), std::string::npos) << out;
}

TEST_F(SeqTest, ByteCodeThatNeverWaitsYieldsEachTick) {
  SeqAsm a;
  a.label("l");
  Increment(a, 4).jump("l");
  SeqTrack* t = Play(a.finish());
  Update(3);
  EXPECT_EQ(t->mState, kTrackRunning);
  // A round is two commands, an increment and a jump, so one tick's budget gives half as many
  // rounds. Three updates are three ticks, because no tempo is set.
  EXPECT_EQ(t->mReg[4], 3 * kSeqTickBudget / 2) << "a budget of commands in each tick";
  SetUp();
  SeqAsm b;
  // 65535 * 65535 / 60 is about 71.6 million ticks per second, or some 179,000 in one update. Even
  // with just a wait in each tick, that has to be cut off.
  b.tempo(65535).timebase(65535).label("l").wait(1).jump("l");
  SeqTrack* u = Play(b.finish());
  Update(3);
  EXPECT_EQ(u->mState, kTrackRunning) << "an absurd tempo runs a bounded number of ticks";
}

// Eight roots at the highest tempo whose byte code never waits: in one update they run no more
// commands together than the update's budget, and each root the same share of it.
TEST_F(SeqTest, RootsThatNeverWaitShareOneBudgetPerUpdate) {
  SeqAsm a;
  a.tempo(65535).timebase(65535).label("l");
  Increment(a, 4).jump("l");
  Bytes code = a.finish();
  std::vector<SeqTrack*> roots;
  // The roots share one copy of the code, which stays unchanged and alive for the whole test;
  // their registers and positions are their own.
  for (std::uint32_t i = 0; i < kTestRoots; ++i) {
    SeqTrack* t = trackPoolTake();
    ASSERT_GE(SeqTrack::openRoot(t, code.data(), static_cast<std::uint32_t>(code.size())), 0);
    SeqTrack::start(t);
    roots.push_back(t);
  }
  Update(1);  // the first tick sets the tempo
  // The first update ran before the tempo took effect, so its rounds are subtracted and the shares
  // are compared for the second update alone.
  std::vector<std::uint32_t> before;
  for (SeqTrack* t : roots) before.push_back(t->mReg[4]);
  Update(1);
  std::uint32_t commands = 0;  // an increment and a jump per round
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const std::uint32_t rounds = roots[i]->mReg[4] - before[i];
    EXPECT_EQ(rounds, roots[0]->mReg[4] - before[0]) << "root " << i << " got another share";
    EXPECT_GT(rounds, 0u) << "root " << i;
    // Ticks that were due but not run stay in the accumulator for later updates; they are not
    // dropped.
    EXPECT_GE(roots[i]->mAccum, 1.0f) << "root " << i << " keeps the ticks it had no budget for";
    commands += 2 * rounds;
  }
  EXPECT_LE(commands, static_cast<std::uint32_t>(kSeqUpdateBudget));
}

TEST_F(SeqTest, TracksShareOneConvertedCopyOfATable) {
  // Earlier tests may have left tables in the cache, which would upset the count below.
  seqTableCacheClear();
  SeqAsm a;
  a.openChild(0, "c").openChild(1, "c").label("r").wait(255).jump("r");
  a.label("c").raw({0xD7, 0x00}).ref("table").label("w").wait(255).jump("w");
  // A table is a row of points of three 16-bit words: a mode, a time and a value. Here one point
  // leads to 0x4000 in 10 steps, and mode 14 closes the table. The closing point is counted, so
  // the count is 2.
  a.label("table").u16(0).u16(10).u16(0x4000).u16(14).u16(0).u16(0);
  SeqTrack* root = Play(a.finish());
  Update(1);
  ASSERT_NE(root->mChildren[0], nullptr);
  ASSERT_NE(root->mChildren[1], nullptr);
  const ZSIOscillatorDef& d0 = root->mChildren[0]->mOscDefs[0];
  const ZSIOscillatorDef& d1 = root->mChildren[1]->mOscDefs[0];
  ASSERT_NE(d0.mAttack, nullptr);
  // Equal pointers, not just equal values: both children refer to the same bytes, so the second
  // one finds the finished conversion.
  EXPECT_EQ(d0.mAttack, d1.mAttack);
  EXPECT_EQ(d0.mAttackCount, 2u);
  EXPECT_EQ(d0.mAttack[0].mValue, 0x4000);
  EXPECT_EQ(seqTableCacheUsed(), 1u);

  // More distinct tables than the cache holds: each still converts, none waits for a record.
  Bytes tables(6 * 300 + 6, 0);
  for (std::uint32_t i = 0; i < 300; ++i) {
    tables[6 * i + 1] = 15;  // one end point each
    tables[6 * i + 5] = static_cast<std::uint8_t>(i);
  }
  for (std::uint32_t i = 0; i < 300; ++i) {
    std::uint16_t count = 0;
    const ZSIOscPoint* p = seqConvertedTable(tables.data(), static_cast<std::uint32_t>(tables.size()), 6 * i, &count);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(count, 1u);
    // The value is one byte, so table 256 holds 0 again like table 0; the tables differ by their
    // address, not by their contents.
    EXPECT_EQ(p[0].mValue, static_cast<std::int16_t>(i & 0xFF));
  }
  // The 300 tables do not fit, so records are used again and the count stops at the cache's size.
  EXPECT_EQ(seqTableCacheUsed(), 256u);
}

// One-point tables, each its own value, at addresses of their own.
struct Tables {
  // Six bytes per table, big-endian: byte 1 is mode 14, which ends the table, the time stays 0,
  // and bytes 4 and 5 hold the value. Tables(300, 1000) runs from 1000 to 1299.
  explicit Tables(std::uint32_t n, std::int16_t first) : bytes(6 * n, 0) {
    for (std::uint32_t i = 0; i < n; ++i) {
      bytes[6 * i + 1] = 14;
      bytes[6 * i + 4] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(first + i) >> 8);
      bytes[6 * i + 5] = static_cast<std::uint8_t>(first + i);
    }
  }
  // The results are not kept, so nothing holds on to these records. A failed ASSERT leaves this
  // function alone; the calling test goes on with the failure recorded.
  void convertAll() {
    for (std::uint32_t at = 0; at < bytes.size(); at += 6) {
      std::uint16_t count = 0;
      ASSERT_NE(seqConvertedTable(bytes.data(), static_cast<std::uint32_t>(bytes.size()), at, &count), nullptr) << at;
    }
  }
  Bytes bytes;
};

// The cache holds 256 tables. Past that, a table that an open track or a sounding note reads keeps
// its converted points, however many other tables are converted meanwhile.
TEST_F(SeqTest, ATableInUseKeepsItsPointsWhenTheCacheIsFull) {
  seqTableCacheClear();
  // Both sets live side by side, so none of their tables share an address and each one needs a
  // record of its own.
  Tables before(300, 1000), after(300, 2000);
  // Fills the cache first, so the tables of the sequence below have to take over records that are
  // already used.
  before.convertAll();
  ASSERT_EQ(seqTableCacheUsed(), 256u);
  SeqAsm a;
  a.raw({0xD7, 0x00}).ref("root").openChild(0, "child").label("r").wait(255).jump("r");
  a.label("child").oscillatorMode(0, 0).raw({0xD7, 0x00}).ref("attack").raw({0xD7, 0x01}).ref("release");
  // The child ends two ticks after its note began. Its tables are then in use through the
  // releasing note alone, while the root's table is held by an open track.
  a.slotNote(1, 60, 100).wait(2).end();
  a.label("root").u16(0).u16(10).u16(0x3333).u16(14).u16(0).u16(0);
  a.label("attack").u16(0).u16(10).u16(0x1111).u16(14).u16(0).u16(0);
  a.label("release").u16(0).u16(10).u16(0x2222).u16(15).u16(0).u16(0);
  SeqTrack* root = Play(a.finish());
  Update(1);
  ASSERT_NE(root->mChildren[0], nullptr);
  Channel* note = SeqTrack::slotChannel(root->mChildren[0], 1);
  ASSERT_NE(note, nullptr);
  Update(3);
  ASSERT_EQ(root->mChildren[0], nullptr) << "the child has ended";
  ASSERT_EQ(note->mList->mKind, kListReleasing) << "its note releases";
  // 300 new tables are more than the 256 records. Without protection, the three tables in use
  // would be overwritten with values from 2000 up.
  after.convertAll();
  struct Case {
    const char* what;
    const ZSIOscPoint* table;
    std::uint16_t count;
    std::int16_t value;
  } cases[] = {
      {"the open root's attack table", root->mOscDefs[0].mAttack, root->mOscDefs[0].mAttackCount, 0x3333},
      {"the releasing note's attack table", note->mOscillators[0]->mDef->mAttack,
       note->mOscillators[0]->mDef->mAttackCount, 0x1111},
      {"the releasing note's release table", note->mOscillators[0]->mDef->mRelease,
       note->mOscillators[0]->mDef->mReleaseCount, 0x2222},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.table, nullptr) << c.what;
    EXPECT_EQ(c.count, 2u) << c.what;
    // The values 0x3333, 0x1111 and 0x2222 lie outside both filler ranges, so an overwritten
    // record cannot look right by chance.
    EXPECT_EQ(c.table[0].mValue, c.value) << c.what;
  }
}

// Registers 6, 32 and 33 all have this effect. Slot 0 was put into mode 4 and falls to 15, while
// slot 1 is still in mode 14 and is left alone.
TEST_F(SeqTest, WritingTheBankRegisterTurnsOffTheSlotsTheTrackDoesNotRun) {
  for (std::uint8_t reg : {6, 32, 33}) {
    SCOPED_TRACE(int(reg));
    SetUp();
    SeqAsm a;
    a.oscillatorMode(0, 4).raw({0xA4, reg, 1}).wait(255);
    SeqTrack* t = Play(a.finish());
    Update(1);
    EXPECT_EQ(t->mOscMode[0], 15u);
    EXPECT_EQ(t->mOscMode[1], 14u) << "a slot in mode 14 keeps running";
  }
}

TEST_F(SeqTest, ADelayBalanceOfOneWrapsToOutputZero) {
  SeqTrack* t = Play(SeqAsm().wait(255).finish());
  struct Case {
    float balance;
    std::uint8_t d0, d1;
  } cases[] = {{1.0f, 128, 0}, {0.5f, 0, 64}, {-0.25f, 32, 0}, {0.0f, 0, 0}};
  // The size of the delay is the balance times 128: 0.5 puts 64 on output 1, and -0.25 puts 32 on
  // output 0. A balance of 1.0 gives 128, which appears on output 0.
  for (const Case& c : cases) {
    t->mParams[17].mValue = c.balance;
    // 0x20000 is bit 17, so this applies parameter 17 alone, without waiting for an update.
    SeqTrack::applyParams(t, 0x20000);
    EXPECT_EQ(t->mGroup.mDelays[0], c.d0) << c.balance;
    EXPECT_EQ(t->mGroup.mDelays[1], c.d1) << c.balance;
  }
}

// The child's parameter still moves to 0.5, but it has no effect on its own group, whose volume
// stays at 1 where 0.5 squared would give 0.25. Its notes follow the parent's group.
TEST_F(SeqTest, AChildInMode4PlaysInItsParentsGroupWithoutParametersOfItsOwn) {
  SeqAsm a;
  a.openChild(0, "c", 4).label("r").wait(255).jump("r");
  a.label("c").param(0, 0.5f).note(60, 100, 100, 200).wait(255);
  SeqTrack* root = Play(a.finish());
  Update(2);
  SeqTrack* child = root->mChildren[0];
  ASSERT_NE(child, nullptr);
  Channel* c = SeqTrack::slotChannel(child, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mGroup, &root->mGroup);
  EXPECT_FLOAT_EQ(child->mParams[0].mValue, 0.5f);
  EXPECT_FLOAT_EQ(child->mGroup.mVolume, 1.0f) << "never computed";
}

TEST_F(SeqTest, TheOuterBlockAndTheParentScaleAndBlendWhatATrackComputes) {
  SeqAsm a;
  a.param(0, 0.5f).param(3, 0.2f).openChild(0, "child").label("r").wait(255).jump("r");
  a.label("child").param(0, 0.5f).param(3, 0.8f).label("w").wait(255).jump("w");
  SeqTrack* t = Play(a.finish());
  Update(1);
  SeqTrack* child = t->mChildren[0];
  ASSERT_NE(child, nullptr);
  EXPECT_FLOAT_EQ(t->mGroup.mVolume, 0.25f) << "the volume parameter squared";
  EXPECT_NEAR(t->mGroup.mPan, 0.2f, 1e-4f) << "parameters are 16-bit fractions";
  // 0.5 squared is 0.25 for the child itself, and the parent's 0.25 brings it to 0.0625. Volume
  // multiplies down the tree, while pan follows the blend mode.
  EXPECT_FLOAT_EQ(child->mGroup.mVolume, 0.25f * 0.25f) << "times the parent's";
  EXPECT_NEAR(child->mGroup.mPan, 0.8f, 1e-4f) << "parent blend 0 keeps its own";

  // The outer block takes effect for enabled values alone: 0x1 is the volume and 0x8 the pan.
  t->mOuter->enable(0x1 | 0x8);
  t->mOuter->set(0x1, 0.5f);
  t->mOuter->set(0x8, 1.0f);
  SeqTrack::setOuterBlendMode(t, 2, 0);
  // r11 weighs the outer pan in blend mode 2. 0x4000 / 32767 is about one half, so 0.2 and 1.0
  // meet near 0.6.
  t->mReg[11] = 0x4000;
  SeqTrack::setParentBlendMode(child, 1, 0);
  Update(1);
  EXPECT_FLOAT_EQ(t->mGroup.mVolume, 0.125f);
  EXPECT_NEAR(t->mGroup.mPan, 0.2f * (1 - 0x4000 / 32767.0f) + 1.0f * (0x4000 / 32767.0f), 1e-4f);
  // The parent is computed before its child, so the outer volume arrives without a delay: 0.25 *
  // 0.5 = 0.125, times the child's 0.25 gives 0.03125.
  EXPECT_FLOAT_EQ(child->mGroup.mVolume, 0.125f * 0.25f) << "the change reached the child in the same update";
  EXPECT_FLOAT_EQ(child->mGroup.mPan, t->mGroup.mPan) << "parent blend 1 takes the parent's";

  SeqTrack::setMute(t, 1);
  Update(1);
  EXPECT_FLOAT_EQ(t->mGroup.mVolume, 0.0f);
  // The child is not muted itself; it is silent because its volume is multiplied by the parent's
  // 0.
  EXPECT_FLOAT_EQ(child->mGroup.mVolume, 0.0f);
  SeqTrack::setMute(t, 0);
  // Replaces the default flags 0x0A, so that the pause lowers the volume and does not stop the
  // channels. The result is 0.125 * 0.5 = 0.0625.
  t->mPauseFlags = 0x1;
  SeqTrack::pause(t, false);
  Update(1);
  EXPECT_FLOAT_EQ(t->mGroup.mVolume, 0.125f * 0.5f) << "paused with flag 1: times the pause volume";
}

// 0xEE points a track's outer block into its sequence data. When that root has ended and its pool
// record opens another sequence, the interface's track links must reach the record's own block,
// not the earlier sequence's bytes (a child already gets its own block back when it opens).
TEST_F(SeqTest, ARootOpensWithItsOwnOuterBlockWhateverItsRecordPointedAtBefore) {
  SeqAsm a;
  // The three zero bytes bring the outer block to an offset that is a multiple of 4.
  a.raw({0xEE}).ref("outer").end().raw({0, 0, 0}).label("outer");
  Bytes first = a.finish();
  // Room for the whole block inside the sequence; a block that reached past the end would end the
  // track before the pointer is moved.
  first.resize(first.size() + sizeof(SeqOuterParams), 0);
  ASSERT_EQ(first.size() % 4, 0u);
  SeqTrack* t = trackPoolTake();
  ASSERT_GE(SeqTrack::openRoot(t, first.data(), static_cast<std::uint32_t>(first.size())), 0);
  // Taken before the byte code runs, since the command 0xEE moves the track's pointer away from
  // this block.
  SeqOuterParams* const own = t->mOuter;
  SeqTrack::start(t);
  Update(1);
  ASSERT_EQ(t->mState, kTrackFree) << "the first sequence ended";
  // Leaves a switch set in the record's own block, so that the last check can tell whether opening
  // clears it.
  own->enable(0x40);  // as the interface's link of the first sequence did
  // The pool hands out its other records before this one again.
  SeqTrack* again = nullptr;
  for (std::uint32_t i = 0; i < kTestTracks && again != t; ++i) again = trackPoolTake();
  ASSERT_EQ(again, t);
  // A copy to compare with: a write through the old pointer would land in these bytes.
  const Bytes firstAfter = first;
  Bytes second = SeqAsm().wait(255).finish();
  ASSERT_GE(SeqTrack::openRoot(t, second.data(), static_cast<std::uint32_t>(second.size())), 0);
  EXPECT_EQ(t->mOuter, own);
  t->mOuter->enable(0x1);
  t->mOuter->set(0x1, 0.25f);
  EXPECT_EQ(first, firstAfter) << "the earlier sequence's bytes were written";
  EXPECT_EQ(own->mSwitch, 0x1) << "the block's masks start clear";
}

// Answers twice its argument, so 0x15 becomes 0x2A in r3 and cannot be mistaken for the argument
// itself.
std::uint16_t Doubled(SeqTrack*, std::uint16_t argument) { return static_cast<std::uint16_t>(2 * argument); }

TEST_F(SeqTest, RegistrationAndTheGameCallback) {
  SeqAsm a;
  // 0xD0 sets the four-byte user id, 0xE5 registers the track under it, 0xE7 calls the game with
  // the argument 0x0015, and 0xE6 takes the registration back. The wait in between lets the test
  // look at the track while it is registered.
  a.raw({0xD0, 0x12, 0x34, 0x56, 0x78, 0xE5}).raw({0xE7, 0x00, 0x15}).wait(1).raw({0xE6}).wait(255);
  setSequenceCallback(nullptr);
  SeqTrack* t = Play(a.finish());
  Update(1);
  EXPECT_EQ(t->mUserId, 0x12345678u);
  EXPECT_EQ(registrationFind(0x12345678u), t);
  EXPECT_EQ(t->mReg[3], 0xFFFF) << "no callback installed";
  Update(1);
  EXPECT_EQ(registrationFind(0x12345678u), nullptr);

  SetUp();
  EXPECT_TRUE(setSequenceCallback(Doubled));
  SeqTrack* u = Play(SeqAsm().raw({0xD0, 0, 0, 0, 9, 0xE5, 0xE7, 0x00, 0x15}).wait(255).finish());
  Update(1);
  EXPECT_EQ(u->mReg[3], 0x2A);
  // The stop is a request that the next update carries out, so the registration is checked after
  // that update.
  SeqTrack::requestStop(u);
  Update(1);
  EXPECT_EQ(registrationFind(9), nullptr) << "closing a registered track removes it";
  // The callback is not tied to a track, so it is cleared here and later tests do not call
  // Doubled.
  setSequenceCallback(nullptr);
}

}  // namespace
