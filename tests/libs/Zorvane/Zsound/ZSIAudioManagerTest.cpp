// The audio interface from its synthetic init data: start-up, info records and the start rules,
// the sound-effect channels (ranking, parking, ports, ducking, fades) and the parameters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "tests/libs/Zorvane/Zsound/interface_env.h"

namespace {

using namespace zsound_test;

// The initialiser runs before main, so the environment is registered before googletest starts the
// first test. Googletest takes ownership of the object, and nothing here may delete it.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new InterfaceEnvironment);

// The search goes on one character after each match, so overlapping matches count separately: "aa"
// is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using Startup = Interface;

TEST_F(Startup, TheInitDataGivesViewsChannelsArchiveAndTheSeSequence) {
  ZSIManagerState& s = State();
  EXPECT_FALSE(s.mThreeTables);
  EXPECT_EQ(s.mSeView.mCategories, 2u);
  EXPECT_EQ(s.mSeView.mCounts[16], 8);
  EXPECT_EQ(mManager->effectCategories(), 2u);
  EXPECT_EQ(zsiParams().maxEffectTracks, kEffectTracks) << "the largest sum of a row's channels";
  EXPECT_EQ(zsiParams().allocationRowCount, 1u);
  EXPECT_EQ(mManager->effectChannels(1), 2u);
  EXPECT_EQ(mManager->effectEmitterLimit(1), 1u);
  // Tracks are numbered through the categories in order, so category 1 begins at track 2, behind
  // the channels of category 0.
  EXPECT_EQ(mManager->firstEffectTrack(1), 2u);
  EXPECT_EQ(mManager->mInitData, nullptr) << "the init data is freed after start-up";
  EXPECT_EQ(static_cast<std::int32_t>(mManager->mArchiveBase), findArchive("ZsiArcS.hed"));
  ASSERT_NE(mManager->mSeSequence, nullptr);
  EXPECT_EQ(mManager->mSeSequence->mId, kSeSequenceId);
  EXPECT_EQ(mManager->mSeSequence->mListener, kAllListeners);
  StartEffects();
  EXPECT_EQ(isSequenceSounding(SePlayer()), kTrackRunning);
}

TEST_F(Startup, InfoRecordsAndTheStartRules) {
  // An id holds its kind in the top two bits (0 effect, 2 sequence, 3 stream), the category in
  // bits 12 to 29 and the index in bits 0 to 9. So 0x00001002 is effect category 1, index 2.
  // Sequences have their records in group 16.
  const ZSIInfoView& v = State().mSeView;
  EXPECT_EQ(mManager->findInfo(0x00001002), v.record(1, 2)) << "category 1, index 2";
  EXPECT_EQ(mManager->findInfo(0x00001003), nullptr) << "past the category's records";
  EXPECT_EQ(mManager->findInfo(0x80000003), v.record(16, 3));
  EXPECT_EQ(mManager->findInfo(0xC0000000), v.record(17, 0)) << "one shared table: streams in group 17";
  EXPECT_EQ(mManager->findInfo(0x00011000), nullptr) << "category 17 would name the stream group";

  ZSISoundHandle* h = nullptr;
  mManager->startSound(0x80000000u | kSeqAlias, &h, nullptr, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->mId, 0x80000000u | kSeqMusic) << "the alternative index replaces bits 0-9";
  EXPECT_EQ(h->mInfo, v.record(16, kSeqAlias)) << "with the record of the id as given";
  EXPECT_EQ(h->mTrack, 4) << "in that record's slot";

  // The made-up address is compared and not dereferenced. Starting from null would not tell a
  // variable that was left alone from one that was set to null.
  auto* untouched = reinterpret_cast<ZSISoundHandle*>(0x1234);
  ZSISoundHandle* out = untouched;
  mManager->startSound(0x40000001, &out, nullptr, 0, 0);
  EXPECT_EQ(out, untouched) << "kind 1 never starts and never touches the variable";
  mManager->startSoundDirect(0x80000000u | kSeqEffects, &out, nullptr, 0, 0);
  EXPECT_EQ(out, untouched) << "the SE sequence's own number does not start again";
  mManager->startSound(0x00001003, &out, nullptr, 0, 0);
  EXPECT_EQ(out, untouched) << "no info record";
}

TEST_F(Startup, EffectsOfCategoriesPastTheBlockedFlagsAreRefused) {
  InfoRecordSpec spec = Record(10);
  // The record is built by hand and passed in because these ids have none in the init data: a
  // start by id alone would end at the lookup, before the category check. The ids name categories
  // 256, 262143 and 16, the last being the first one past the 16 flags.
  ZSIInfoRecord info{spec.flags, spec.priority, 0, 0, 1.0f, 127, 0, {}};
  ZSISoundHandle* h = nullptr;
  ::testing::internal::CaptureStdout();
  for (std::uint32_t id : {0x00100000u, 0x3FFFF000u, 0x00010000u}) {
    mManager->startSoundWithInfo(id, &h, nullptr, 0, 0, &info);
    EXPECT_EQ(h, nullptr) << std::hex << id;
  }
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("ZSI: sound effect 3ffff000 names category 262143; there are 16"), std::string::npos) << report;
  for (std::uint32_t c = 0; c < kEffectCategories; ++c) EXPECT_EQ(State().mCategoryHandles[c].mUsed, nullptr);
  mManager->mCategoryBlocked[1] = 1;
  // A blocked category differs from the refusals that leave the variable alone, so the variable
  // has to hold something other than null before the start.
  h = reinterpret_cast<ZSISoundHandle*>(0x1234);
  mManager->startSound(0x00001000, &h, nullptr, 0, 0);
  EXPECT_EQ(h, nullptr) << "a blocked category sets the variable to null";
}

TEST_F(Startup, CategoryVolumesAndListeners) {
  // The volume is the low byte of the given value over 127. So 127 + 256 gives 1.0 like 127
  // itself, and 254 gives 2.0, as nothing limits the result to 1.
  for (auto [given, volume] : {std::pair{127u, 1.0f}, {127u + 256u, 1.0f}, {0u, 0.0f}, {254u, 2.0f}}) {
    mManager->setCategoryVolume(3, given);
    EXPECT_EQ(mManager->categoryVolume(3), volume) << given;
  }
  const Vec p{1, 2, 3};
  Mtx m{};
  const ZSIListener before = mManager->mListeners[0];
  mManager->setListener(&p, &p, m, 1);
  EXPECT_EQ(mManager->mListeners[0].mPosition, before.mPosition) << "index 1 with one listener does nothing";
  EXPECT_FLOAT_EQ(before.mPosition->z, -50.0f) << "the default listener";
}

TEST_F(Startup, TheStartLogNamesEachOfTheFirst400IdsOnce) {
  ZSIInfoRecord info{};
  ::testing::internal::CaptureStderr();
  // Ids of kind 1 start no sound but are still logged. With the SE sequence as #1, 0x40000000 is
  // #2 and 0x4000018E, 398 further on, is #400. The last two of the 401 find the list full, which
  // leaves 399 lines.
  for (std::uint32_t i = 0; i < 401; ++i) mManager->startSoundWithInfo(0x40000000u + i, nullptr, nullptr, 0, 0, &info);
  mManager->startSoundWithInfo(0x40000000u, nullptr, nullptr, 0, 0, &info);
  mManager->startSoundWithInfo(0x00008801u, nullptr, nullptr, 0, 0, &info);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The SE sequence's start at start-up was the first id.
  EXPECT_EQ(Count(log, "[port] ZSI start "), 399u) << "the ids past 400 and the repeat are not logged";
  EXPECT_NE(log.find("[port] ZSI start 40000000 (new id #2) seseq state 2 cancel -1\n"), std::string::npos) << log.substr(0, 300);
  EXPECT_NE(log.find("[port] ZSI start 4000018e (new id #400)"), std::string::npos);
  EXPECT_NE(log.find("[port] ZSI npc 8801 at wav "), std::string::npos) << "NPC voices are logged every time";
}

std::int32_t StereoOutput(std::int32_t mode) { return mode != 0 ? 1 : 0; }

TEST_F(Startup, TheSoundModeIsMappedAndLoggedOnlyWhenItChanges) {
  setSoundModeMapper(StereoOutput);
  // A line is logged when the mapper gives a mode other than the one asked for. Mode 2 becomes 1
  // and is reported; 1 and 0 map to themselves and are silent, even though the last step changes
  // the mode in force from 1 to 0.
  struct Case {
    std::int32_t mode;
    std::uint8_t effective;
    const char* log;
  } cases[] = {{2, 1, "[port] audio: game sound mode 2, mixing as 1 (port output setting)\n"}, {1, 1, ""}, {0, 0, ""}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    setSoundOutputMode(c.mode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log) << c.mode;
    EXPECT_EQ(mManager->mSoundMode, c.effective);
    EXPECT_EQ(dspOutputMode(), c.effective);
    EXPECT_EQ(streamOutputMode(), c.effective);
  }
  // The mapper is set through a free function and outlives the fixture's test body, so it is taken
  // out again before other tests set a mode.
  setSoundModeMapper(nullptr);
}

// This test has no fixture and so starts no audio interface. The parameters are process-wide,
// hence the reset at both ends. Slots come before handles because setting 4 slots also sets 8
// handles, which would overwrite an earlier handle count.
TEST(Params, SettersTheirSideEffectsAndReapplyBeforeAnyMode) {
  zsiParams() = {};
  setSequenceSlots(4);
  EXPECT_EQ(getSequenceHandles(), 8u);
  setSequenceHandles(5);
  EXPECT_EQ(getSequenceHandles(), 5u);
  setSurroundCentre(40);
  EXPECT_EQ(getSurroundCentre(), 40);
  const std::uint32_t mode = dspOutputMode();
  reapplySoundMode();
  EXPECT_EQ(dspOutputMode(), mode) << "no mode requested yet: nothing";
  EXPECT_EQ(getSoundModeRequest(), -1);
  zsiParams() = {};
}

// ---- effect presets ----

// One preset for the four echo buses, each against its own buffer size.
struct PresetCase {
  const char* what;
  std::uint32_t bufferBlocks;
  std::uint32_t presetBlocks;
  std::uint16_t blocks;  // configured
  std::uint16_t mode;
  const char* log;
};
// The configured length is the smaller of buffer and preset. The last case needs an unsigned
// comparison: read as signed, 0xFFFFFFFF would be -1, pass as shorter than 1 block and escape the
// cut.
constexpr PresetCase kPresetCases[4] = {
    {"an echo longer than its buffer is cut to it", 2, 40, 2, 1,
     "ZSI effect presets: bus 0's echo of 40 blocks is longer than its buffer of 2 blocks; cut to 2\n"},
    {"a shorter echo keeps its length", 8, 3, 3, 1, nullptr},
    {"a bus without a buffer stays off", 0, 5, 0, 0, nullptr},
    {"an echo far beyond its buffer", 1, 0xFFFFFFFF, 1, 1,
     "ZSI effect presets: bus 3's echo of 4294967295 blocks is longer than its buffer of 1 blocks; cut to 1\n"},
};

class EffectPresets : public Interface {
 protected:
  // One preset carries a different echo for each bus, so a single start-up covers the four cases.
  // The file must be on the disc and its path in the parameters before the interface reads its
  // init data.
  void Configure() override {
    std::array<std::uint32_t, 4> sizes{};
    fixtures::audio::EffectPresetSpec preset{};
    for (std::uint32_t b = 0; b < 4; ++b) {
      sizes[b] = kPresetCases[b].bufferBlocks;
      preset[b] = fixtures::audio::EchoBusSpec{1, 2, 0x4000, 0, 0, kPresetCases[b].presetBlocks, {0x7FFF}};
    }
    const fixtures::audio::Bytes presets = fixtures::audio::effect_presets(sizes, {preset});
    gDisc.add("/AudioRes/presets.aaf", MakeDataSet({{7, {{presets}}, {}}}).aaf);
    zsiParams().initDataPath = "/AudioRes/presets.aaf";
  }
};

// The echo ring of a bus is as long as the header's buffer size says, whatever the preset asks for:
// the mixer reads and writes its whole length every sub-frame.
TEST_F(EffectPresets, EachBusEchoesNoLongerThanItsBuffer) {
  for (std::uint32_t b = 0; b < 4; ++b) {
    const PresetCase& c = kPresetCases[b];
    SCOPED_TRACE(c.what);
    const DspFxDescriptor& d = mFx[b];
    EXPECT_EQ(d.blocks, c.blocks);
    EXPECT_EQ(d.mode, c.mode);
    EXPECT_EQ(d.ring, State().mBusBuffers[b]);
    if (c.mode != 0) {
      EXPECT_EQ(d.busA, 0x0DC0) << "output 2 of the echo output table";
    }
    if (c.log != nullptr) {
      EXPECT_NE(mSetupLog.find(c.log), std::string::npos) << mSetupLog;
    }
  }
  // Bus 1 asks for 5 blocks and has a buffer of 0. That would also count as too long, yet a bus
  // that is off must not be reported as cut.
  EXPECT_EQ(mSetupLog.find("bus 1's echo"), std::string::npos) << mSetupLog;
}

// ---- sound effects ----

class Effects : public Interface {
 protected:
  // The order matters: the base set-up provides the manager on which the listener is then
  // installed, and the effect sequence starts last.
  void SetUp() override {
    Interface::SetUp();
    listener.install(*mManager);
    StartEffects();
  }
  // The emitter pointer serves as an identity, so the tests pass addresses of plain ints. The
  // position is followed through where while the sound lives, and out is set to null when the
  // sound is released. Both must therefore stay in place for as long as the sound does.
  ZSISoundHandle* Start(std::uint32_t id, ZSISoundHandle** out, const float* where, const void* emitter) {
    ZSIEmitter e{emitter, where, 0, 0};
    mManager->startSound(id, out, &e, 0, 0);
    return *out;
  }
  IdentityListener listener;
};

TEST_F(Effects, EqualScoresPutTheLowerStateInFrontAndTheLaterRankedBehind) {
  // Three sounds compete for the two channels of category 1. They share one position so that their
  // scores are equal, and each has its own emitter because the category allows one sound per
  // emitter. The order comes out as c, a, b, and b drops out.
  const float at[3] = {0, 0, -100};
  int a = 0, b = 0, c = 0;
  ZSISoundHandle *ha = nullptr, *hb = nullptr, *hc = nullptr;
  Start(0x1400, &ha, at, &a);
  Start(0x1401, &hb, at, &b);
  Frame();
  ASSERT_NE(ha, nullptr);
  ASSERT_NE(hb, nullptr);
  EXPECT_EQ(ha->mState, 4);
  EXPECT_EQ(hb->mState, 4);
  EXPECT_EQ(ha->mDistanceScore, hb->mDistanceScore);
  // The track is saved now because the next ranking releases b and sets hb to null.
  const std::uint8_t trackOfB = hb->mTrack;
  Start(0x1400, &hc, at, &c);
  Frame();
  ASSERT_NE(hc, nullptr) << "the newcomer in state 1 stands before the playing sounds";
  EXPECT_EQ(hc->mState, 4);
  EXPECT_NE(ha, nullptr) << "ranked after the newer one, so in front of it";
  EXPECT_EQ(hb, nullptr) << "the newer playing sound was ranked first and fell off";
  EXPECT_EQ(hc->mTrack, trackOfB) << "the newcomer took its channel";
}

TEST_F(Effects, ScoresAreUnsignedAndTooLargeScoresNeverTakeAnEmptyChannel) {
  zsiParams().maxDistance = 0.0f;  // the scale is then 1.0
  const float near[3] = {0, 0, -40000}, far[3] = {0, 0, -45000};
  int a = 0, b = 0;
  ZSISoundHandle *hn = nullptr, *hf = nullptr;
  Start(0x0000, &hn, near, &a);
  Start(0x0000, &hf, far, &b);
  Frame();
  ASSERT_NE(hn, nullptr);
  ASSERT_NE(hf, nullptr);
  EXPECT_EQ(hn->mState, 5) << "started";
  // The terms are 346,704,400 and about 2,025,000,000, together about 2,371,700,000, which is
  // above the signed limit of 2,147,483,647. By the same sum the near sound has about
  // 1,946,700,000 and stays below it. The terms are added as integers, since a float sum could
  // round differently.
  const std::uint32_t expected = zsiToU32(245.0f * 245.0f * 5776.0f) + zsiToU32(45000.0f * 45000.0f);
  EXPECT_GT(expected, 0x7FFFFFFFu);
  EXPECT_EQ(hf->mDistanceScore, expected) << "kept unsigned";
  EXPECT_EQ(hf->mState, 1) << "never enters an empty entry";
  EXPECT_EQ(State().mChannels[0][1], nullptr);
}

TEST_F(Effects, ASoundBehindTheListenerRanksLower) {
  const float ahead[3] = {0, 0, -300}, behind[3] = {0, 0, 300};
  int a = 0, b = 0;
  ZSISoundHandle *h1 = nullptr, *h2 = nullptr;
  Start(0x0000, &h1, ahead, &a);
  Start(0x0000, &h2, behind, &b);
  Frame();
  // Both sounds are 300 units away, so the rest of the score cancels out and the penalty for
  // standing behind remains: 300 * 6 / 5 = 360. A higher score means a lower rank.
  EXPECT_EQ(h2->mDistanceScore - h1->mDistanceScore, 300u * 6u / 5u);
}

TEST_F(Effects, OutOfRangeHeldSoundsStopAndOneShotsPark) {
  float where[3] = {0, 0, -100};
  int a = 0, b = 0, c = 0;
  ZSISoundHandle *held = nullptr, *waiting = nullptr, *kept = nullptr;
  Start(0x1400, &held, where, &a);
  Frame();
  ASSERT_EQ(held->mState, 4);
  // A one-shot started again by its emitter while its track plays is kept (state 4 for a frame).
  Start(0x0000, &kept, where, &c);
  Frame();
  ASSERT_EQ(kept->mState, 5);
  const std::uint32_t keptTrack = kept->mTrack;
  // The second start passes a different variable for the same emitter and id. It gets the existing
  // handle and takes over its ownership, so the release at the end clears again, while kept still
  // points at the handle and can be used to read its state.
  ZSISoundHandle* again = nullptr;
  Start(0x0000, &again, where, &c);
  EXPECT_EQ(again, kept);
  EXPECT_EQ(kept->mState, 4);
  // The track's script marks it busy on port 2 while its sound lasts.
  writeSequencePort(SePlayer(), effectPortAddress(keptTrack, 2), 1);
  // The new sound gets an array of its own, already out of range. The two running sounds are moved
  // out of range by changing the array they follow.
  const float beyond[3] = {0, 0, -200000};
  where[2] = -200000;
  Start(0x0001, &waiting, beyond, &b);
  Frame();
  EXPECT_EQ(held, nullptr) << "a held sound out of range is stopped at once";
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->mState, 1) << "a one-shot parks";
  EXPECT_EQ(Port(keptTrack, 0), 0) << "its track was told to let go";
  EXPECT_EQ(State().mChannels[0][keptTrack], kept) << "and it keeps its channel";
  ASSERT_NE(waiting, nullptr);
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_NE(waiting, nullptr) << "a parked one-shot's timer does not run";
  EXPECT_EQ(waiting->mState, 1);
  EXPECT_NE(again, nullptr) << "parked while its track is busy";
  // The test plays the part of the track's script here. While port 2 reads 1 the parked sound
  // holds on to its channel; once it reads 0, the next frame can let the sound go.
  writeSequencePort(SePlayer(), effectPortAddress(keptTrack, 2), 0);
  Frame();
  EXPECT_EQ(again, nullptr) << "released once its track read idle (the second start's variable owned it)";
  EXPECT_EQ(kept->mState, 0);
}

TEST_F(Effects, TheDelayPortFollowsTheDistance) {
  // The delay grows in proportion to the distance up to 12 at 5000 and stays there: 2500 / 5000 *
  // 12 = 6, and 9000 still gives 12.
  for (auto [z, delay] : {std::pair{0.0f, 0}, {-2500.0f, 6}, {-5000.0f, 12}, {-9000.0f, 12}}) {
    const float where[3] = {0, 0, z};
    int e = 0;
    ZSISoundHandle* h = nullptr;
    Start(0x0002, &h, where, &e);
    Frame();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Port(h->mTrack, 3), delay) << "distance " << -z;
    EXPECT_EQ(Port(h->mTrack, 4), 2) << "the index";
    EXPECT_EQ(Port(h->mTrack, 0), 1);
    // The sound has to stop before the loop body ends, because the position and the handle
    // variable it refers to are locals of this pass.
    mManager->stopSound(h, 0);
  }
}

TEST_F(Effects, PortsSetBeforeTheTrackReachItWhenTheSoundStarts) {
  const float where[3] = {0, 0, -10};
  int e = 0;
  ZSISoundHandle* h = nullptr;
  Start(0x0000, &h, where, &e);
  h->setPortValue(9, 77);
  // No frame has run yet, so the sound has no track. The value waits in the handle, and bit 9 of
  // the mask marks port 9 as one to be sent when the track comes.
  EXPECT_EQ(h->se()->mPortMask, 1u << 9);
  Frame(2);
  EXPECT_EQ(Port(h->mTrack, 9), 77);
  h->setPortValue(9, 78);
  EXPECT_EQ(Port(h->mTrack, 9), 78) << "with a track, at once";
}

TEST_F(Effects, AHeldSoundStoppedWithAFadeIsReleasedWhenItsVolumeReadsZero) {
  const float where[3] = {0, 0, -10};
  int e = 0;
  ZSISoundHandle* h = nullptr;
  Start(0x1401, &h, where, &e);
  Frame();
  ASSERT_EQ(h->mState, 4);
  // The fade takes 3 frames. After two of them the volume is still above zero and the handle must
  // still be there. The third brings it to zero, and by the fourth the sound has been released.
  mManager->stopSound(h, 3);
  Frame();
  Frame();
  ASSERT_NE(h, nullptr);
  EXPECT_GT(h->se()->mGroups[kSeVolume][6].mCurrent, 0.0f);
  Frame();
  Frame();
  EXPECT_EQ(h, nullptr);
}

TEST_F(Effects, DuckingEndsEvenWhenNoMusicPlayedAtTheEnd) {
  const float where[3] = {0, 0, -10};
  int e = 0;
  ZSISoundHandle* duck = nullptr;
  Start(0x0003, &duck, where, &e);
  Frame();
  ASSERT_NE(duck, nullptr);
  EXPECT_NE(mManager->mDuckMask, 0u);
  mManager->stopSound(duck, 0);
  EXPECT_EQ(mManager->mDuckMask, 0u) << "no music to give its volume back to, yet the duck ends";
  ZSISoundHandle* music = nullptr;
  mManager->startSound(0x80000000u | kSeqMusic, &music, nullptr, 0, 0);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_EQ(music->mState, 4);
  Start(0x0003, &duck, where, &e);
  Frame();
  // The slot is taken by reference, so the same name shows the lowered target while the ducking
  // sound plays and the restored one after it stops.
  const ZSIFadeSlot& slot9 = music->seq()->mGroups[kSqVolume][9];
  EXPECT_FLOAT_EQ(slot9.mTarget, 40.0f / 127.0f);
  mManager->stopSound(duck, 0);
  EXPECT_FLOAT_EQ(slot9.mTarget, 1.0f) << "the music comes back";
}

}  // namespace
