// Channels, their oscillators, their voice callback and the queue of channels waiting for a voice,
// driven by the handle update as the audio thread runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/libs/Zorvane/Zsound/audio_engine.h"

namespace {

using namespace zsound_test;
using fixtures::audio::BankSpec;
using fixtures::audio::OscSpec;

// Starts notes on small local groups, moves time on by hand with Update, and reads the outcome
// from the channel, the group list it sits in and its DSP voice. A channel gets its voice at once
// when one can be had; otherwise it waits in the queue, on its group's stopping list, until a
// voice is freed or its timeout cuts it. The callback recorder and the steal counter are globals
// shared by the tests, so they have to be reset before a test counts anything.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

using ChannelTest = Engine;

// About 0.667, so 600 units last about 400.4 updates and 3 units just over 2. Segment ends seldom
// fall on a whole update, which is why the expected values below are fractions.
constexpr float kUnit = 32028.5f / 80.0f / 600.0f;  // updates per table time unit
constexpr float kFull = 32767.0f / 32768.0f;

// The first evaluation of an attack or release table returns the starting value and later ones
// move on, so 201 evaluations are 200 steps: 200 / 400.4 gives about 0.4995. The fade without a
// release table moves at its first evaluation already: 16 units are 10.68 updates, so the 10th
// leaves about 0.063 and the 11th reaches zero. Curve 2 is at about a quarter half way down, where
// a straight line would be at a half.
TEST(Oscillator, TablesAreWalkedOneUpdateAtATime) {
  struct Case {
    const char* what;
    std::vector<ZSIOscPoint> attack;
    std::vector<ZSIOscPoint> release;
    int evaluations;
    bool releaseFirst;  // one evaluation, the release, then `evaluations`
    // A negative value means that the final level is not compared. The jump case uses it, as only
    // its state and the bounds matter there.
    float expected;
    std::uint8_t state;
  } cases[] = {
      {"a first point of time 0 applies at once", {{0, 0, 16384}, {14, 0, 0}}, {}, 1, false, 0.5f, kOscHolding},
      {"a linear segment over 600 units", {{0, 600, 32767}, {14, 0, 0}}, {}, 201, false, kFull * 200 / (600 * kUnit),
       kOscRunning},
      {"mode 15 switches the oscillator off", {{0, 0, 32767}, {15, 0, 0}}, {}, 1, false, kFull, kOscOff},
      {"curve 2 falling, half way", {{0, 0, 32767}, {2, 600, 0}, {14, 0, 0}}, {}, 201, false, 0.2504645f, kOscRunning},
      {"a jump keeps it running", {{0, 0, 0}, {0, 6, 32767}, {0, 6, 0}, {13, 0, 1}}, {}, 1000, false, -1.0f, kOscRunning},
      {"no release table: 16 units linearly, 10 updates in", {{0, 0, 32767}, {14, 0, 0}}, {}, 10, true,
       kFull * (16 * kUnit - 10) / (16 * kUnit), kOscFading},
      {"no release table: silent in the 11th update", {{0, 0, 32767}, {14, 0, 0}}, {}, 11, true, 0.0f, kOscOff},
      {"a release table is walked from the value", {{0, 0, 32767}, {14, 0, 0}}, {{0, 60, 0}, {15, 0, 0}}, 21, true,
       kFull * (1.0f - 20 / (60 * kUnit)), kOscReleaseTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZSIOscillatorDef def;
    def.mAttack = c.attack.data();
    def.mAttackCount = static_cast<std::uint16_t>(c.attack.size());
    // The null pointer, not the zero count alone, is how these cases say that there is no release
    // table.
    def.mRelease = c.release.empty() ? nullptr : c.release.data();
    def.mReleaseCount = static_cast<std::uint16_t>(c.release.size());
    ChannelOscillator osc;
    oscillatorReset(&osc);
    osc.mDef = &def;
    oscillatorStart(&osc);
    float v = 0.0f;
    if (c.releaseFirst) {
      // One evaluation first, so that the release starts from the level of the first point, 32767,
      // and not from a value that was never computed.
      oscillatorValue(&osc);
      oscillatorRelease(&osc);
    }
    for (int i = 0; i < c.evaluations; ++i) {
      v = oscillatorValue(&osc);
      // Checked at every step, so a curve that overshoots in mid-segment fails even when it ends
      // at the right level.
      ASSERT_GE(v, -0.001f);
      ASSERT_LE(v, 1.001f);
    }
    if (c.expected >= 0.0f) {
      EXPECT_NEAR(v, c.expected, 1e-4f);
    }
    EXPECT_EQ(osc.mState, c.state);
  }
}

// Callers must check the result for null. A timeout of 0 lets the note play without a limit.
Channel* OscillatorNote(ChannelGroup* g, std::uint32_t key = 60, std::int32_t timeout = 0) {
  return startBankNote(g, 0, kBankFirstOscillatorProgram, key, 127, timeout);
}

// Both channels of the group are in use when a third is wanted, so the group borrows one and
// pushes one of its own to the stopping list. The order of choice is releasing first, then
// playing.
TEST_F(ChannelTest, AGroupStealsItsReleasingChannelBeforeAPlayingOne) {
  ChannelGroup g{};
  groupInit(&g, 2);
  Channel* a = OscillatorNote(&g, 60);
  Channel* b = OscillatorNote(&g, 62);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  channelStop(a, 0);
  EXPECT_EQ(a->mList, &g.mLists[kListReleasing]);

  Channel* c = channelAcquire(&g, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g.mBorrowed, 1u) << "the group borrowed from the global group";
  EXPECT_EQ(a->mList, &g.mLists[kListStopping]);
  EXPECT_EQ(a->mHandle->mState, kDspHandleReleasing);
  EXPECT_EQ(channelOscillatorState(a, 0), kOscStopping);
  EXPECT_EQ(b->mList, &g.mLists[kListPlaying]);

  // Here c has been acquired but not started, so b is the group's only playing channel and has to
  // give way.
  Channel* d = channelAcquire(&g, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(b->mList, &g.mLists[kListStopping]) << "with nothing releasing, the oldest playing channel";
  EXPECT_EQ(g.mBorrowed, 2u);
}

// Builds a note without a bank: the source kind is set by hand before the start, and oscillator 0
// is started with no definition. The key goes to channelAcquire, which is where the channel
// becomes one of those counted for it.
Channel* KeyedNote(ChannelGroup* g, std::int32_t key) {
  Channel* c = channelAcquire(g, key);
  c->mSourceKind = kSourceOscillator;
  channelStartOscillator(c, 0, nullptr);
  EXPECT_EQ(channelStart(c, 0), 1);
  return c;
}

// The key packs a limit table index from bit 24 up, the pause flag in bit 28 and a number in the
// low bits: 0x02000007 cuts, 0x12000007 pauses. The third note of a key limited to two acts on the
// oldest, a, and leaves b alone.
TEST_F(ChannelTest, AKeysLimitCutsOrPausesItsOldestSoundingChannel) {
  constexpr std::int32_t kTwo = 2 << 24;  // limit table entry 2: two channels
  for (bool pausing : {false, true}) {
    SCOPED_TRACE(pausing ? "bit 28: pause" : "cut");
    // The test framework calls SetUp once per test, so each pass calls it again. The group is
    // local to the pass and goes out of scope with channels still in its lists, so the next pass
    // relies on a fresh start.
    SetUp();
    ChannelGroup g{};
    // Room for exactly the four notes started below, so the group itself has no need to steal and
    // only the limit of the key can move a.
    groupInit(&g, 4);
    const std::int32_t key = kTwo | (pausing ? 1 << 28 : 0) | 7;
    Channel* a = KeyedNote(&g, key);
    Channel* b = KeyedNote(&g, key);
    Channel* other = KeyedNote(&g, kTwo | 8);
    EXPECT_EQ(a->mList, &g.mLists[kListPlaying]);
    Channel* c = KeyedNote(&g, key);
    EXPECT_EQ(b->mList, &g.mLists[kListPlaying]);
    EXPECT_EQ(other->mList, &g.mLists[kListPlaying]) << "another key is not counted";
    if (!pausing) {
      EXPECT_EQ(a->mList, &g.mLists[kListStopping]);
      EXPECT_EQ(a->mHandle->mState, kDspHandleReleasing);
      continue;
    }
    EXPECT_EQ(a->mPaused, 1);
    EXPECT_EQ(a->mHandle->mVoice->pause, 1);
    channelNoteCallback(c, 6);  // a channel of the key ends: the paused one (the last) plays on
    EXPECT_EQ(a->mPaused, 0);
    EXPECT_EQ(a->mHandle->mVoice->pause, 0);
  }
}

// The bus number in a group's output is turned into a selector by way of the output mode: number 9
// changes between modes 0 and 1, number 8 only in mode 2. The mode and the outputs are set before
// the note starts, and the voice is read without an Update, so the start itself must have written
// them.
TEST_F(ChannelTest, OutputBusSelectorsFollowTheOutputMode) {
  struct Case {
    std::uint32_t mode;
    std::uint16_t bus9, bus8;
  } cases[] = {{0, 0x0D60, 0x09A0}, {1, 0x0FA0, 0x09A0}, {2, 0x0FA0, 0x0F40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    dspSetOutputMode(c.mode);
    ChannelGroup g{};
    groupInit(&g, 1);
    g.mOutputs[0] = {0x00, 9};
    g.mOutputs[1] = {0x00, 8};
    Channel* ch = OscillatorNote(&g);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->mHandle->mVoice->outputs[0].bus, c.bus9);
    EXPECT_EQ(ch->mHandle->mVoice->outputs[1].bus, c.bus8);
  }
}

std::vector<std::uint32_t> gCodes;
// Passes the code on after noting it, so the channel is still released or freed as it would be
// without the recorder.
void RecordingCallback(Channel* c, std::uint32_t code) {
  gCodes.push_back(code);
  channelNoteCallback(c, code);
}
int gSteals = 0;
// Counts only code 3, the one sent when a voice is taken away. It does not free the voice, so a
// channel that stole one still has to wait.
std::int32_t StealCounter(DspVoiceHandle*, std::uint32_t code) {
  if (code == 3) ++gSteals;
  return 0;
}

// Every voice taken by a stranger that lets itself be stolen.
void OccupyAllVoices(int* owner) {
  // Takes all 64 voices, so that the next channel to start finds none free. The counter is cleared
  // last, which leaves only the steals made by the test itself.
  for (std::uint32_t i = 0; i < 64; ++i) {
    DspVoiceHandle* h = dspAllocVoice(0, owner);
    h->mCallback = StealCounter;
    h->mPriority = 1;
  }
  gSteals = 0;
}

// Needs every voice to be occupied beforehand. A start that only reaches the queue also returns 1,
// so the result does not tell waiting from playing. The recorder is installed after the start, so
// gCodes holds only what is sent from then on.
Channel* QueuedChannel(ChannelGroup* g, std::int32_t timeout) {
  Channel* c = channelAcquire(g, 0);
  c->mSourceKind = kSourceOscillator;
  EXPECT_EQ(channelStart(c, timeout), 1);
  c->mCallback = RecordingCallback;
  return c;
}

// The wait is counted in updates: with a timeout of 3 the count is 2 after two updates, and the
// third cuts the channel. A count of -1 afterwards means that it is no longer in the queue.
TEST_F(ChannelTest, AWaitingChannelIsCutWithCode6WhenItsTimeoutRunsOut) {
  int stranger = 0;
  OccupyAllVoices(&stranger);
  ChannelGroup g{};
  groupInit(&g, 4);
  gCodes.clear();
  Channel* c = QueuedChannel(&g, 3);
  EXPECT_EQ(gSteals, 1) << "a voice of lower priority was stopped for it";
  EXPECT_EQ(c->mList, &g.mLists[kListStopping]);
  EXPECT_EQ(voiceQueueCount(), 1u);
  Update(2);
  EXPECT_TRUE(gCodes.empty());
  EXPECT_EQ(voiceQueueWaited(c), 2);
  Update(1);
  EXPECT_EQ(gCodes, std::vector<std::uint32_t>{6});
  EXPECT_EQ(c->mList, &g.mLists[kListFree]);
  EXPECT_EQ(voiceQueueWaited(c), -1);
}

// A timeout of 0 is no limit, shown by 500 updates of waiting. Each channel that enters the queue
// stops one voice, so 32 waiting channels make 32 steals, while the 33rd is turned away before it
// can cost another voice.
TEST_F(ChannelTest, AChannelWithoutTimeoutWaitsUntilAVoiceFreesUp) {
  int stranger = 0;
  OccupyAllVoices(&stranger);
  ChannelGroup g{};
  // More than the 33 channels used here, so the group does not have to cut a waiting one to make
  // room.
  groupInit(&g, 40);
  gCodes.clear();
  Channel* first = QueuedChannel(&g, 0);
  Update(500);
  EXPECT_EQ(voiceQueueWaited(first), 500);
  for (int i = 1; i < 32; ++i) QueuedChannel(&g, 0);
  EXPECT_EQ(gSteals, 32);
  Channel* extra = channelAcquire(&g, 0);
  extra->mSourceKind = kSourceOscillator;
  EXPECT_EQ(channelStart(extra, 0), 0) << "a full queue of 32";
  EXPECT_EQ(gSteals, 32) << "and no voice was stopped for it";
  EXPECT_EQ(extra->mList, &g.mLists[kListFree]);

  // Must name the owner the voice was allocated with. The queue is served in the next update, not
  // by this call.
  dspFreeVoice(dspHandle(5), &stranger);
  Update(1);
  EXPECT_EQ(first->mHandle, dspHandle(5)) << "the first in the queue gets the voice";
  EXPECT_EQ(first->mList, &g.mLists[kListPlaying]);
  EXPECT_EQ(voiceQueueCount(), 31u);
  EXPECT_TRUE(gCodes.empty());
}

// Running out of time while playing gives code 0 and an ordinary release, unlike the cut with code
// 6 in the queue. The voice stays with the channel but takes the group's release priority.
TEST_F(ChannelTest, ANoteReleasesInTheUpdateItsTimeoutRunsOut) {
  ChannelGroup g{};
  groupInit(&g, 1);
  Channel* c = OscillatorNote(&g, 60, 5);
  ASSERT_NE(c, nullptr);
  c->mCallback = RecordingCallback;
  gCodes.clear();
  int update = 0;
  // The bound of 20 ends the loop when no code ever comes, and the count checked below then fails.
  while (gCodes.empty() && update < 20) {
    Update(1);
    ++update;
  }
  EXPECT_EQ(update, 5);
  EXPECT_EQ(gCodes, std::vector<std::uint32_t>{0});
  EXPECT_EQ(c->mList, &g.mLists[kListReleasing]);
  EXPECT_EQ(c->mHandle->mPriority, g.mReleasePriority);
}

// The second point holds full level for 3 units, or 2.002 updates. After two updates a sliver of
// it is left, so only the third reaches the mode 15 point that switches the oscillator off. The
// note then ends with code 2 and without a release phase, although the voice still has sound to
// play.
TEST_F(ChannelTest, AnEnvelopeThatEndsEndsItsNoteWhileTheVoicePlays) {
  BankSpec layout = OneInstrumentBank(0, 1, false);
  OscSpec env;
  env.attack = {{0, 0, 32767}, {0, 3, 32767}, {15, 0, 0}};
  layout.oscillators = {env};
  layout.instruments[0].oscillators = {0, -1};
  SimpleBank s{fixtures::audio::ibnk(layout), fixtures::audio::wsys(OneWaveSystem(1, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup g{};
  groupInit(&g, 1);
  Channel* c = startBankNote(&g, 0, 0, 60, 100, 0);
  ASSERT_NE(c, nullptr);
  c->mCallback = RecordingCallback;
  // Kept aside because the channel loses its pointer when the note ends, while the state of the
  // voice is still to be checked.
  DspVoiceHandle* h = c->mHandle;
  gCodes.clear();
  int update = 0;
  while (gCodes.empty() && update < 20) {
    Update(1);
    ++update;
  }
  EXPECT_EQ(gCodes, std::vector<std::uint32_t>{2});
  EXPECT_EQ(update, 3) << "3 units are 2 updates after the evaluation at the start";
  EXPECT_EQ(c->mHandle, nullptr);
  EXPECT_EQ(h->mState, kDspHandleFree);
  EXPECT_EQ(c->mList, &g.mLists[kListFree]);
}

// The voice carries the ended mark of its first sound when it is handed out again. If the new
// start did not clear it, the next update would take the second note for finished and send a code.
TEST_F(ChannelTest, ANoteOnAVoiceWhoseLastSoundEndedPlays) {
  ChannelGroup g{};
  groupInit(&g, 2);
  Channel* first = OscillatorNote(&g, 60);
  ASSERT_NE(first, nullptr);
  DspVoiceHandle* h = first->mHandle;
  h->mVoice->ended = 1;  // as the mixer marks a source that ran out
  Update(1);
  EXPECT_EQ(h->mState, kDspHandleFree);
  Channel* second = OscillatorNote(&g, 64);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->mHandle, h) << "the same voice again";
  second->mCallback = RecordingCallback;
  gCodes.clear();
  Update(3);
  EXPECT_TRUE(gCodes.empty()) << "code " << (gCodes.empty() ? 0 : gCodes[0]);
  EXPECT_EQ(second->mHandle, h);
  EXPECT_EQ(h->mVoice->active, 1);
}

// No Update runs before the check, so the level must be right from the start: an oscillator
// without an attack table has to count as 1 and not as 0, and the voice must already have a
// current level.
TEST_F(ChannelTest, NotesWithoutAnAttackTableSoundAtTheirLevel) {
  BankSpec layout;
  fixtures::audio::PercussionSpec set;
  set.entries[36].velocities = {{127, 1}};
  layout.percussion[0] = set;
  SimpleBank s{fixtures::audio::ibnk(layout), fixtures::audio::wsys(OneWaveSystem(1, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup g{};
  groupInit(&g, 2);
  Channel* drum = startBankNote(&g, 0, kBankFirstPercussion, 36, 127, 0);
  Channel* tone = OscillatorNote(&g);
  for (Channel* c : {drum, tone}) {
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->mOscVolume, 1.0f);
    EXPECT_GT(c->mHandle->mVoice->outputs[0].current, 0);
  }
}

// With an envelope, its release would bring the note to its end. Here there is none to run, so
// channelStop has to set the voice's own release flag, and the channel waits on the releasing list
// meanwhile.
TEST_F(ChannelTest, ANoteWithoutAnEnvelopeFadesItsVoiceWhenReleased) {
  SimpleBank s{fixtures::audio::ibnk(OneInstrumentBank(0, 1, false)), fixtures::audio::wsys(OneWaveSystem(1, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup g{};
  groupInit(&g, 1);
  Channel* c = startBankNote(&g, 0, 0, 60, 100, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(channelHasOscillator(c, 0));
  channelStop(c, 0);
  EXPECT_EQ(c->mHandle->mVoice->release, 1) << "nothing else would ever end it";
  EXPECT_EQ(c->mList, &g.mLists[kListReleasing]);
}

// Two keys play the same wave, so the unload has to find more than one voice. The countdown of -1
// is 65535 when read as 16 unsigned bits.
TEST_F(ChannelTest, UnloadingAWaveGroupReleasesTheVoicesThatPlayIt) {
  SimpleBank s{fixtures::audio::ibnk(OneInstrumentBank(0, 1)), fixtures::audio::wsys(OneWaveSystem(1, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup g{};
  groupInit(&g, 2);
  Channel* a = startBankNote(&g, 0, 0, 60, 100, 0);
  Channel* b = startBankNote(&g, 0, 0, 67, 100, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Update(3);
  EXPECT_EQ(a->mHandle->mState, kDspHandleAllocated);
  ASSERT_TRUE(unloadWaveGroup(0, 0));
  Update(1);
  for (Channel* c : {a, b}) {
    EXPECT_EQ(c->mHandle->mState, kDspHandleReleasing);
    EXPECT_EQ(c->mHandle->mVoice->release, 1);
    EXPECT_EQ(c->mHandle->mCountdown, -1) << "the next regular call comes 65535 sub-frames later";
  }
}

// The note is played at the wave's own key, so mKeyPitch is just the rate ratio 32000 / 32028.5 =
// 0.99911. Times 2 and 4096 that is 8184.7, cut to 8184. The fixed number also pins mKeyPitch,
// which the line before takes as given.
TEST_F(ChannelTest, AGroupsParametersReachItsChannelsAtTheirNextUpdate) {
  SimpleBank s{fixtures::audio::ibnk(OneInstrumentBank(0, 1)), fixtures::audio::wsys(OneWaveSystem(1, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup g{};
  groupInit(&g, 1);
  Channel* c = startBankNote(&g, 0, 0, 60, 127, 0);
  ASSERT_NE(c, nullptr);
  const std::int16_t before = c->mHandle->mVoice->outputs[0].target;
  EXPECT_GT(before, 0);
  g.mVolume = 0.25f;
  g.mPitch = 2.0f;
  Update(1);
  EXPECT_EQ(c->mHandle->mVoice->outputs[0].target, static_cast<std::int16_t>(before / 4)) << "±1 of rounding";
  EXPECT_EQ(c->mHandle->mVoice->pitch, static_cast<std::uint16_t>(c->mKeyPitch * 2.0f * 4096.0f));
  EXPECT_EQ(c->mHandle->mVoice->pitch, 8184) << "32000 Hz over the DSP's 32028.5, an octave up";
}

// Non-finite or out-of-range group parameters (bad bank or info data): a NaN stands for the neutral
// value (pitch 1, volume 1, pan centre), an infinity for a huge value of its sign, which the clamps
// bound; a denormal is as good as zero.
TEST_F(ChannelTest, NonFiniteGroupParametersBecomeNeutralOrClamped) {
  SimpleBank s{fixtures::audio::ibnk(OneInstrumentBank(0, 1)), fixtures::audio::wsys(OneWaveSystem(1, 60))};
  ASSERT_TRUE(LoadSimple(s));
  ChannelGroup g{};
  groupInit(&g, 1);
  Channel* c = startBankNote(&g, 0, 0, 60, 127, 0);
  ASSERT_NE(c, nullptr);
  struct Applied {
    std::uint16_t pitch;
    std::int16_t targets[6];
  };
  // Writes the three parameters, lets one update carry them to the voice and returns what arrived,
  // so each call replaces the values of the call before.
  const auto apply = [&](float pitch, float volume, float pan) {
    g.mPitch = pitch;
    g.mVolume = volume;
    g.mPan = pan;
    Update(1);
    Applied a{c->mHandle->mVoice->pitch, {}};
    for (int i = 0; i < 6; ++i) a.targets[i] = c->mHandle->mVoice->outputs[i].target;
    return a;
  };
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* what;
    float pitch, volume, pan;  // the bad parameters
    float samePitch, sameVolume, samePan;  // good ones that must give the same voice
    // A good pitch of 1 comes out as 4092 (0.99911 * 4096, cut), but a NaN must give 4096. So the
    // NaN replaces the whole product, rate ratio included, and not just the group's factor; that
    // is why these cases carry a number of their own.
    int pitchOut;                           // the expected pitch, -1 to take the good ones'
  } cases[] = {
      {"NaN pitch: unity", kNaN, 1, 0.5f, 1, 1, 0.5f, 4096},
      {"+inf pitch: the highest", kInf, 1, 0.5f, 1, 1, 0.5f, 32767},
      {"huge pitch: the highest", 1e30f, 1, 0.5f, 1, 1, 0.5f, 32767},
      {"-inf pitch: zero", -kInf, 1, 0.5f, 1, 1, 0.5f, 0},
      {"denormal pitch: zero", kDenormal, 1, 0.5f, 1, 1, 0.5f, 0},
      {"NaN volume: full", 1, kNaN, 0.5f, 1, 1, 0.5f, -1},
      {"+inf volume: as a huge one", 1, kInf, 0.5f, 1, 1e30f, 0.5f, -1},
      {"-inf volume: silent", 1, -kInf, 0.5f, 1, 0, 0.5f, -1},
      {"denormal volume: silent", 1, kDenormal, 0.5f, 1, 0, 0.5f, -1},
      {"NaN pan: centre", 1, 1, kNaN, 1, 1, 0.5f, -1},
      {"+inf pan: right", 1, 1, kInf, 1, 1, 1, -1},
      {"-inf pan: left", 1, 1, -kInf, 1, 1, 0, -1},
      {"all NaN", kNaN, kNaN, kNaN, 1, 1, 0.5f, 4096},
  };
  const Applied full = apply(1, 1e30f, 0.5f);
  const Applied silent = apply(1, 0, 0.5f);
  const auto master = static_cast<std::int16_t>(static_cast<std::int32_t>(dspVoiceMaster()));
  for (int i = 0; i < 6; ++i) {
    // An output is either unused and stays at 0, or is clamped to exactly the master level. No
    // value in between is accepted for a huge volume.
    EXPECT_EQ(full.targets[i], full.targets[i] > 0 ? master : 0);
    EXPECT_EQ(silent.targets[i], 0);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Applied good = apply(k.samePitch, k.sameVolume, k.samePan);
    const Applied bad = apply(k.pitch, k.volume, k.pan);
    EXPECT_EQ(bad.pitch, k.pitchOut >= 0 ? k.pitchOut : good.pitch);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bad.targets[i], good.targets[i]) << "output " << i;
  }
}

}  // namespace
