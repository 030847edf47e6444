// Sequences in their slots: data buffers, the resident area, preloads and eviction, the replace
// and exclusive rules, queued track ports, and the track links that carry a slot's values to the
// sequencer's tracks.
#include <gtest/gtest.h>

#include "tests/libs/Zorvane/Zsound/interface_env.h"

namespace {

using namespace zsound_test;

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new InterfaceEnvironment);

class Sequences : public Interface {
 protected:
  // The top bit marks the number as a sequence id. The manager keeps the address of the caller's
  // pointer and sets it to null when the sound ends or is replaced, so the pointer must live as
  // long as the sound. The result is null when the start was refused.
  ZSISoundHandle* Play(std::uint32_t number, ZSISoundHandle** out, std::uint32_t fade = 0) {
    mManager->startSound(0x80000000u | number, out, nullptr, fade, 0);
    return *out;
  }
  ZSIDataBuffer& Buffer(std::uint32_t b) { return State().mBuffers[b]; }
};

// Follows the handle's state: 0 after the start, 3 once the data is loaded and the player started,
// 4 when it sounds. Volume reads and port writes behave differently below 4.
TEST_F(Sequences, ASequenceLoadsPreparesStartsAndSounds) {
  ZSISoundHandle* h = nullptr;
  Play(kSeqMusic, &h);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->mState, 0) << "begun, data not yet asked for";
  EXPECT_EQ(h->getSeqVolume(0), -1.0f);
  Frame(0);
  EXPECT_EQ(h->mState, 3) << "loaded (the disc thread answers at once), prepared and started";
  EXPECT_EQ(h->getSeqVolume(0), -1.0f) << "state 3 reads -1";
  h->writeTrackPort(0, 5, 321);
  // The write is remembered as bit 5 in track 0's mask.
  EXPECT_EQ(h->seq()->mPendingPorts[0], 1u << 5) << "queued below state 4";
  Frame(1);
  Frame(0);
  ASSERT_EQ(h->mState, 4);
  EXPECT_FLOAT_EQ(h->getSeqVolume(0), 1.0f);
  std::uint16_t v = 0;
  h->writeTrackPort(0, 6, 654);
  EXPECT_EQ(readSequencePort(h->seq()->mPlayer, h->trackPortAddress(0, 6), &v), 1);
  EXPECT_EQ(v, 654) << "written at once in state 4";
  mManager->stopSound(h, 0);
  EXPECT_EQ(h, nullptr);
}

TEST_F(Sequences, AStartIntoABusySlotReplacesItUnlessItIsLoadingOrHigher) {
  ZSISoundHandle *first = nullptr, *second = nullptr;
  Play(kSeqResident, &first);
  ASSERT_NE(first, nullptr);
  // Set by hand because the disc thread answers at once here, so a normal frame would pass through
  // the loading state without stopping in it.
  first->mState = 1;  // its data on the way
  ZSISoundHandle* blocked = nullptr;
  Play(kSeqOther, &blocked);
  EXPECT_EQ(blocked, nullptr) << "same slot, equal priority, but the first is still loading";
  ASSERT_NE(first, nullptr);
  // Back to 0, so that the next frame runs the ordinary load and brings the sequence to a state in
  // which it may be replaced.
  first->mState = 0;
  Frame(0);
  ASSERT_GE(first->mState, 2);
  Play(kSeqOther, &second);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first, nullptr) << "equal priority replaces";
  EXPECT_EQ(second->mTrack, 3);
}

// The track is paused and unpaused at once, while the volume takes ten frames each way through
// fade slot 10.
TEST_F(Sequences, AnExclusiveSequencePausesTheOthersOverTenFramesAndBringsThemBack) {
  ZSISoundHandle *music = nullptr, *exclusive = nullptr;
  Play(kSeqMusic, &music);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(music->mState, 4);
  SeqTrack* root = rootTrack(static_cast<std::uint32_t>(music->seq()->mPlayer));
  // The start itself pauses the other root and sets up the fade; no frame is needed for that.
  Play(kSeqExclusive, &exclusive);
  EXPECT_EQ(root->mPaused, 1);
  const ZSIFadeSlot& slot10 = music->seq()->mGroups[kSqVolume][10];
  EXPECT_EQ(slot10.mFramesLeft, 10u);
  // Nine of the ten steps still leave some volume; the tenth reaches exactly 0.
  for (int i = 0; i < 9; ++i) Frame();
  EXPECT_GT(slot10.mCurrent, 0.0f);
  Frame();
  EXPECT_EQ(slot10.mCurrent, 0.0f) << "silent after ten frames";
  EXPECT_EQ(State().mSeqSlots[1].mVolume, 0.0f) << "the combined volume sent";
  mManager->stopSound(exclusive, 0);
  EXPECT_EQ(root->mPaused, 0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FLOAT_EQ(slot10.mCurrent, 1.0f);
  EXPECT_FLOAT_EQ(State().mSeqSlots[1].mVolume, 1.0f);
}

// A buffer's contents and its claim are separate. Tag 0 drops the claim but keeps the data, so a
// second preload answers 0 and a later start needs no disc read. Tag 1 keeps the claim.
TEST_F(Sequences, PreloadsWithTag0AreFreeForEvictionButAStartClaimsThemAgain) {
  EXPECT_EQ(mManager->preloadSequence(0x80000000u | kSeqMusic, 0), 1);
  EXPECT_EQ(Buffer(0).mSequence, static_cast<std::int32_t>(kSeqEffects));
  EXPECT_EQ(Buffer(1).mSequence, static_cast<std::int32_t>(kSeqMusic));
  EXPECT_EQ(Buffer(1).mLoading, 0) << "the completion ran";
  EXPECT_EQ(Buffer(1).mInUse, -1) << "tag 0 gives the buffer up";
  EXPECT_EQ(mManager->preloadSequence(0x80000000u | kSeqMusic, 0), 0) << "already present";
  EXPECT_EQ(mManager->preloadSequence(0x80000000u | kSeqOther, 1), 1);
  EXPECT_NE(Buffer(2).mInUse, -1) << "tag 1 keeps it";
  EXPECT_EQ(mManager->preloadSequence(0x80000000u | kSeqLarge, 0), -1) << "not smaller than a buffer";
  // Forgets the reads of the preloads, so that the empty list below speaks for the start alone.
  gDisc.clearRecords();
  ZSISoundHandle* h = nullptr;
  Play(kSeqMusic, &h);
  Frame(0);
  EXPECT_TRUE(gDisc.reads.empty()) << "found in its buffer";
  EXPECT_EQ(h->seq()->mDataBuffer, 1);
  EXPECT_NE(Buffer(1).mInUse, -1) << "claimed again";
  EXPECT_EQ(h->mState, 3);
}

// The effects sequence holds buffer 0 and the two preloads fill 1 and 2, so a further load needs
// an eviction. A start may evict; a preload answers -1.
TEST_F(Sequences, WithEveryBufferInUseThoseNoSlotPlaysAreEvicted) {
  ASSERT_EQ(mManager->preloadSequence(0x80000000u | kSeqMusic, 1), 1);
  ASSERT_EQ(mManager->preloadSequence(0x80000000u | kSeqOther, 1), 1);
  EXPECT_EQ(mManager->preloadSequence(0x80000000u | kSeqExclusive, 1), -1) << "a preload evicts nothing";
  ZSISoundHandle* h = nullptr;
  Play(kSeqSync, &h);
  Frame(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->seq()->mDataBuffer, 2) << "both preloads given up, the last chosen";
  EXPECT_EQ(Buffer(2).mSequence, static_cast<std::int32_t>(kSeqSync));
  // Buffer 1 lost its claim as well, although just buffer 2 was needed: the eviction gives up each
  // buffer that no slot plays from, then picks one.
  EXPECT_EQ(Buffer(1).mInUse, -1);
  EXPECT_NE(Buffer(0).mInUse, -1) << "the SE sequence plays from its buffer";
  ZSISoundHandle* large = nullptr;
  Play(kSeqLarge, &large);
  Frame(0);
  EXPECT_EQ(large, nullptr) << "data not smaller than a buffer: stopped";
}

TEST_F(Sequences, TheResidentAreaIsCutOncePerPiece) {
  ZSISoundHandle* h = nullptr;
  Play(kSeqResident, &h);
  Frame(0);
  ASSERT_NE(h, nullptr);
  // 255 stands for data outside the data buffers, here in the resident area.
  EXPECT_EQ(h->seq()->mDataBuffer, 255);
  EXPECT_EQ(State().mResidentCount, 1u);
  mManager->stopSound(h, 0);
  // The piece outlives the sound it was cut for. The second start finds it, so the count stays at
  // 1 and the area does not grow with each start.
  Play(kSeqResident, &h);
  Frame(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->mState, 3) << "found in the resident area";
  EXPECT_EQ(State().mResidentCount, 1u);
}

// Data buffers larger than the audio heap: none can be made.
class WithoutDataBuffers : public Sequences {
 protected:
  // 64 << 20 is 67108864 bytes, the size named in the setup messages.
  void Configure() override { zsiParams().dataBufferSize = 64u << 20; }
};

TEST_F(WithoutDataBuffers, ABufferThatCouldNotBeMadeIsLeftOutAndNothingLoadsToAddressZero) {
  for (const char* line : {"ZSI: sequence data buffer 0 of 67108864 bytes could not be allocated; it is left out\n",
                           "ZSI: sequence data buffer 2 of 67108864 bytes could not be allocated; it is left out\n"}) {
    EXPECT_NE(mSetupLog.find(line), std::string::npos) << mSetupLog;
  }
  gDisc.clearRecords();
  ZSISoundHandle* music = nullptr;
  Play(kSeqMusic, &music);
  ASSERT_NE(music, nullptr);
  ::testing::internal::CaptureStdout();
  // Without a buffer, the start ends in this frame and the preload answers -1. The empty output
  // and read list show that both gave up before asking the disc for anything.
  Frame(0);
  EXPECT_EQ(mManager->preloadSequence(0x80000000u | kSeqOther, 0), -1);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(music, nullptr) << "no buffer to load into: stopped";
  EXPECT_EQ(log, "") << "no load was tried";
  EXPECT_TRUE(gDisc.reads.empty()) << gDisc.reads.front().path;
  // A stamp of 0 means the buffer was never claimed.
  for (std::uint32_t b = 0; b < 3; ++b) EXPECT_EQ(Buffer(b).mStamp, 0u) << "buffer " << b << " was claimed";
  ZSISoundHandle* resident = nullptr;
  Play(kSeqResident, &resident);
  Frame(0);
  ASSERT_NE(resident, nullptr) << "the resident area is not a data buffer";
  EXPECT_EQ(resident->mState, 3);
}

// The fade length counts in state 4 alone. In state 3 the stop asks for 30 frames and the handle
// is gone at once; in state 4 a fade of 4 passes through state 5 first.
TEST_F(Sequences, AStopWithAFadeBelowState4IsAtOnce) {
  ZSISoundHandle* h = nullptr;
  Play(kSeqMusic, &h);
  Frame(0);
  ASSERT_EQ(h->mState, 3);
  mManager->stopSound(h, 30);
  EXPECT_EQ(h, nullptr);
  Play(kSeqMusic, &h);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(h->mState, 4);
  mManager->stopSound(h, 4);
  Frame();
  EXPECT_EQ(h->mState, 5);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(h, nullptr) << "released once slot 6 reads 0";
}

// Linking sets the switches and marks values as changed, but the values reach the outer block when
// the kernel's queue runs. Track, slot and handle are built by hand, so no engine update
// interferes between the steps.
TEST_F(Sequences, TrackLinksEnableMaskValuesAndTheDeferredApply) {
  SeqOuterParams outer{};
  SeqTrack track{};
  track.mOuter = &outer;
  ZSISeqSlot slot;
  slot.resetValues();
  ZSISeqParams block{};
  block.reset();
  block.mTrack[kSqVolume][3].reset(0.7f);
  block.mTrack[kSqPan][3].reset(0.2f);
  ZSISoundHandle handle;
  handle.mId = 0x80000001;
  handle.mParams = &block;
  slot.mHandle = &handle;
  outer.mPan = 0.9f;
  // The mask 0xF7 leaves out bit 0x8, the pan. The link still turns its switch on, and the old 0.9
  // is replaced by 0 until the deferred apply writes 0.2.
  linkTrack(&slot, &track, 3, 0xFF & ~0x8u);
  EXPECT_EQ(outer.mSwitch & 0x1F, 0x1F);
  EXPECT_FLOAT_EQ(outer.mPan, 0.0f) << "pan is not enabled: 0 until the link applies it";
  EXPECT_EQ(slot.mLinks[3].mData.mChanged, 0x7Fu);
  ASSERT_NE(slot.mLinks[3].mItem.mQueue, nullptr) << "queued with the kernel";
  // Set after the link and before the queue runs, so the same deferred apply sees it.
  slot.mLinks[3].mData.mRelease = 1;
  kernelRunCallbacks();  // the audio side's update runs the queue
  EXPECT_EQ(slot.mLinks[3].mItem.mQueue, nullptr);
  EXPECT_FLOAT_EQ(outer.mVolume, 0.7f);
  EXPECT_FLOAT_EQ(outer.mPan, 0.2f);
  EXPECT_EQ(slot.mLinks[3].mData.mChanged, 0x60u) << "the release bit, and 0x20 that names no value, stay";
  // With interrupt 5 enabled, the release bit that is still set raises it on this direct apply.
  track.mIntMask = 1u << 5;
  applyTrackLink(&slot.mLinks[3].mData);
  EXPECT_EQ(track.mIntPending, 1u << 5) << "a release raises interrupt 5";

  SeqTrack root{};
  SeqOuterParams rootOuter{};
  root.mOuter = &rootOuter;
  slot.mTempo = 1.5f;
  // The index after the last track stands for the sequence as a whole. Its link marks 0xFF where
  // the track's marked 0x7F, and it also carries the tempo.
  linkTrack(&slot, &root, kSeqTracks, 0xFF);
  EXPECT_EQ(slot.mLinks[kSeqTracks].mData.mChanged, 0xFFu);
  EXPECT_EQ(rootOuter.mSwitch & 0x40, 0x40) << "the whole-sequence link switches tempo on";
  kernelRunCallbacks();
  EXPECT_FLOAT_EQ(rootOuter.mTempo, 1.5f);
}

// Player -1 and a player number that has no open root are both answered with 0, so callers need
// not check first.
TEST(SequenceOps, PlayersWithoutARootAnswer0) {
  std::uint16_t v = 0;
  EXPECT_EQ(startSequence(-1), 0);
  EXPECT_EQ(stopSequence(7), 0);
  EXPECT_EQ(writeSequencePort(-1, 0, 1), 0);
  EXPECT_EQ(readSequencePort(7, 0, &v), 0);
  EXPECT_EQ(isSequenceSounding(-1), 0);
}

TEST_F(Sequences, APreparedRootWithoutChildrenDoesNotSoundAndTwoLevelTracksAreFound) {
  Bytes code = MusicSequence();
  const std::int32_t player = prepareSequence(nullptr, code.data(), static_cast<std::uint32_t>(code.size()), 0);
  ASSERT_GE(player, 0);
  EXPECT_EQ(isSequenceSounding(player), 0);
  SeqTrack* root = rootTrack(static_cast<std::uint32_t>(player));
  // The two tracks are hung into the tree by hand; they run no byte code and serve the lookup
  // alone.
  SeqTrack* group = trackPoolTake();
  SeqTrack* leaf = trackPoolTake();
  root->mChildren[1] = group;
  group->mChildren[5] = leaf;
  ZSISeqParams block{};
  block.reset();
  block.mPlayer = player;
  ZSISoundHandle h;
  h.mId = 0x80000801;
  h.mParams = &block;
  // A track number is group * 16 + child: 21 = 1 * 16 + 5.
  EXPECT_EQ(h.getTrack(21), leaf) << "track 21: the sixth child of the second group";
  // The top digit 2 says two levels down, 3 is the port, and the low digits give the path from the
  // leaf upward: child 5, then group 1, together 0x20030051.
  EXPECT_EQ(h.trackPortAddress(21, 3), 0x20030000u | 5u << 4 | 1u);
  EXPECT_NE(isSequenceSounding(player), 0);
  // Taken off again before the stop, since the hand-made tracks were never opened.
  root->mChildren[1] = nullptr;
  stopSequence(player);
}

}  // namespace
