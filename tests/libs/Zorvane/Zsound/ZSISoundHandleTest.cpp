// Sound handles without the managers: the two fade conventions, random variation, and the
// positional values (distance curves, pan, Doppler, surround) from a handle's listener data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Zsound/ZSIAudioManager.h"
#include "Zsound/ZSIAudioParams.h"
#include "Zsound/ZSIInitData.h"
#include "Zsound/ZSISoundHandle.h"

namespace {

// A sound effect or sequence handle with its block and one listener's data.
class HandleTest : public ::testing::Test {
 protected:
  // Both handles point into the fixture's own members, so a test can call a handle and read the
  // result straight from se, seq or slot. zsiParams() is global and some tests change
  // distanceFloor or listenerCount, so it is put back to its defaults here; otherwise results
  // would depend on test order.
  void SetUp() override {
    zsiParams() = {};
    se.reset();
    seq.reset();
    seq.mSlot = &slot;
    effect.mId = 0x1001;
    effect.mParams = &se;
    effect.mListenerData = data;
    effect.mInfo = &info;
    sequence.mId = 0x80000001;
    sequence.mParams = &seq;
    sequence.mListenerData = data;
    sequence.mInfo = &info;
  }
  // Sets the position in floats 0-2 and its distance from the origin in float 6. Floats 3-5, which
  // the Doppler test fills with the earlier position, are left as they were.
  void Place(float x, float y, float z) {
    data[0] = x;
    data[1] = y;
    data[2] = z;
    data[6] = std::sqrt(x * x + y * y + z * z);
  }
  ZSIInfoRecord info{};
  ZSISeParams se{};
  ZSISeqParams seq{};
  ZSISeqSlot slot;
  float data[kListenerFloats * 2] = {};
  ZSISoundHandle effect, sequence;
};

TEST_F(HandleTest, SoundEffectSlotsAddTheirStepAndSequenceSlotsSubtractIt) {
  ZSIFadeSlot& v = se.mGroups[kSeVolume][3];
  // From 1 to 0 in 4 frames, an effect slot gets (0 - 1) / 4 = -0.25 and adds it each frame. The
  // sequence slot below gets (1 - 0) / 4 = +0.25 and subtracts it, so the two step functions can't
  // be swapped.
  effect.setVolume(0.0f, 4, 3);
  EXPECT_FLOAT_EQ(v.mStep, -0.25f);
  v.stepSe();
  EXPECT_FLOAT_EQ(v.mCurrent, 0.75f);
  effect.setVolume(0.75f, 0, 3);
  EXPECT_FLOAT_EQ(v.mTarget, 0.75f) << "the present value: only the target is stored";
  EXPECT_EQ(v.mFramesLeft, 3u) << "the running fade keeps its step";
  // The kept step of -0.25 moves the slot away to 0.5 and 0.25; the last frame then lands on the
  // stored target instead of reaching 0.
  for (int i = 0; i < 3; ++i) v.stepSe();
  EXPECT_FLOAT_EQ(v.mCurrent, 0.75f) << "and ends on the new target";

  ZSIFadeSlot& q = seq.mGroups[kSqVolume][2];
  sequence.setVolume(0.0f, 4, 2);
  EXPECT_FLOAT_EQ(q.mStep, 0.25f) << "current - value over the frames";
  EXPECT_EQ(seq.mMasks[kSqVolume], 1u << 2);
  EXPECT_EQ(slot.mFlags, kChangeVolume);
  q.stepSeq();
  EXPECT_FLOAT_EQ(q.mCurrent, 0.75f);
  // Flags accumulate until cleared, so they are zeroed to show only what the next call sets.
  slot.mFlags = 0;
  sequence.setVolume(0.0f, 9, 2);
  EXPECT_EQ(slot.mFlags, 0u) << "the running fade's target: no change bit";
  sequence.setVolume(0.5f, 0, 2);
  EXPECT_FLOAT_EQ(q.mCurrent, 0.5f) << "0 frames: current jumps";
  EXPECT_FLOAT_EQ(q.mStep, 0.25f);
  EXPECT_EQ(q.mFramesLeft, 3u);
  // From the jump to 0.5 the steps give 0.25, then 0, and the third frame puts the slot back on
  // 0.5.
  for (int i = 0; i < 3; ++i) q.stepSeq();
  EXPECT_FLOAT_EQ(q.mCurrent, 0.5f) << "the fade went on from the jump and ended on the target";
  EXPECT_EQ(seq.mMasks[kSqVolume] & (1u << 2), 1u << 2) << "the mask bit goes when the manager sees it arrive";
}

TEST_F(HandleTest, SequenceSurroundFollowsTheOutputModeAndTheTempoAlwaysMarksItsChange) {
  // The manager is never handed to the handle, yet its mSoundMode decides the result, so it has to
  // exist before setSurround is called.
  ZSIAudioManager manager;
  manager.mSoundMode = 1;
  // Starts away from 0, so the drop to 0 in stereo is a visible change.
  seq.mGroups[kSqSurround][0].reset(0.4f);
  sequence.setSurround(0.9f, 0, 0);
  EXPECT_FLOAT_EQ(seq.mGroups[kSqSurround][0].mCurrent, 0.0f) << "stereo: the slot goes to 0";
  slot.mFlags = 0;
  sequence.setSurround(0.9f, 0, 0);
  EXPECT_EQ(slot.mFlags, 0u) << "already 0: nothing";
  manager.mSoundMode = 2;
  sequence.setSurround(0.9f, 0, 0);
  EXPECT_FLOAT_EQ(seq.mGroups[kSqSurround][0].mCurrent, 0.9f);
  slot.mFlags = 0;
  sequence.setTempo(1.0f, 0);
  EXPECT_EQ(slot.mFlags, kChangeTempo) << "the tempo slot has no mask";
}

// A slot or port past its table is ignored: it would write into the next group or past the block.
TEST_F(HandleTest, SlotsAndPortsPastTheirTablesChangeNothing) {
  // Whole blocks are compared, not just the groups addressed, so a stray write into a neighbouring
  // group shows up too.
  unsigned char seBefore[sizeof se], seqBefore[sizeof seq];
  std::memcpy(seBefore, &se, sizeof se);
  std::memcpy(seqBefore, &seq, sizeof seq);
  // Tries the first index past the table and the largest byte. Effects have their own slot count,
  // so the first index is swapped for kSeSlots in the effect calls.
  for (const std::uint8_t slotIndex : {std::uint8_t{kSeqGroupSlots}, std::uint8_t{255}}) {
    effect.setVolume(0.3f, 0, static_cast<std::uint8_t>(slotIndex == 255 ? 255 : kSeSlots));
    effect.setVolumeWithRandom(static_cast<std::uint8_t>(slotIndex == 255 ? 255 : kSeSlots), 0.3f, 0, 0);
    sequence.setVolume(0.3f, 0, slotIndex);
    sequence.setPan(0.3f, 0, slotIndex);
    sequence.setSeqVolume(slotIndex, 0.3f, 0);
  }
  for (const std::uint8_t port : {std::uint8_t{kPorts}, std::uint8_t{255}}) {
    sequence.setPortValue(port, 7);
    sequence.setSeqPortValue(port, 7, 0);
  }
  EXPECT_EQ(std::memcmp(seBefore, &se, sizeof se), 0);
  EXPECT_EQ(std::memcmp(seqBefore, &seq, sizeof seq), 0);
  EXPECT_EQ(slot.mFlags, 0u);
}

// The expected bounds fit n = range * 1000 / 127 in whole numbers, with offsets from -(n - 1) to n
// thousandths: n is 1000 for range 127 and 7 for range 1, hence -0.006 to 0.007. The pitch offsets
// follow the same pattern with n = 500 for 0.5.
TEST_F(HandleTest, RandomVariationStaysInsideItsRange) {
  struct Case {
    std::uint8_t range;
    float low, high;
  } cases[] = {{127, -0.999f, 1.0f}, {1, -0.006f, 0.007f}, {0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("range " + std::to_string(c.range));
    float seenLow = 1e9f, seenHigh = -1e9f;
    for (std::uint32_t r : {0u, 1u, 999u, 1000u, 1998u, 1999u, 13u, 0xFFFFFFFFu, 0x80000000u}) {
      const float offset = zsiRandomByteOffset(r, c.range);
      seenLow = std::min(seenLow, offset);
      seenHigh = std::max(seenHigh, offset);
    }
    EXPECT_FLOAT_EQ(seenLow, c.low);
    EXPECT_FLOAT_EQ(seenHigh, c.high);
  }
  EXPECT_FLOAT_EQ(zsiRandomPitchOffset(0, 0.5f), -0.499f);
  EXPECT_FLOAT_EQ(zsiRandomPitchOffset(999, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(zsiRandomPitchOffset(12345, 0.0009f), 0.0f) << "below 0.001: unvaried";

  // A volume of 0.5 with range 127 ends anywhere in 0..1, never outside.
  zsiRandomSeed(1);
  // Before limiting, 0.5 plus an offset of -0.999 to 1.0 spans -0.499 to 1.5, so both limits come
  // into play. Zero frames make each result show in mCurrent at once.
  float low = 1.0f, high = 0.0f;
  for (int i = 0; i < 400; ++i) {
    effect.setVolumeWithRandom(0, 0.5f, 0, 127);
    low = std::min(low, se.mGroups[kSeVolume][0].mCurrent);
    high = std::max(high, se.mGroups[kSeVolume][0].mCurrent);
  }
  EXPECT_GE(low, 0.0f);
  EXPECT_LE(high, 1.0f);
  // A volume that never varied would pass the two limit checks above; these two require the draws
  // to spread to both ends.
  EXPECT_LT(low, 0.05f);
  EXPECT_GT(high, 0.95f);
  // Even the largest offset gives only 0.06, so the result is 0.1 whatever is drawn.
  effect.setPitchWithRandom(0, 0.05f, 0, 0.01f);
  EXPECT_FLOAT_EQ(se.mGroups[kSePitch][0].mCurrent, 0.1f) << "a pitch that would fall below 0.1 is 0.1";
}

// Full volume lasts up to 1000, and the 5000 passed in leaves 4000 for the fall. Curve 0 at 4000
// gives 1 - 3000 / 4000 = 0.25; curve 2 stretches the fall to 16000.
TEST_F(HandleTest, DistanceVolumeCurves) {
  struct Case {
    std::uint8_t curve;
    float distance, volume;
  } cases[] = {
      {0, 999.0f, 1.0f},           {7, 999.0f, 1.0f},          // nearer than the game distance: full
      {5, 1000.0f + 500.0f, 0.5f}, {5, 2000.0f, 0.0f},         // curve 5: silent 1000 beyond
      {2, 1000.0f + 8000.0f, 0.5f}, {2, 1000.0f + 16000.0f, 0.0f},  // curve 2: 4 x 4000 beyond
      {0, 1000.0f + 3000.0f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("curve " + std::to_string(c.curve) + " at " + std::to_string(c.distance));
    Place(0, 0, c.distance);
    EXPECT_NEAR(effect.calcDistanceVolume(5000.0f, c.curve), c.volume, 1e-6f);
  }
  // Set only after the table, whose curve 2 end point expects 0 with the default floor.
  zsiParams().distanceFloor = 0.2f;
  Place(0, 0, 1000.0f + 16000.0f);
  EXPECT_FLOAT_EQ(effect.calcDistanceVolume(5000.0f, 2), 0.2f) << "curves 0-3 end at the floor";
  Place(0, 0, 2000.0f);
  EXPECT_FLOAT_EQ(effect.calcDistanceVolume(5000.0f, 5), 0.0f) << "curves 4-7 end at 0";
}

TEST_F(HandleTest, PanFromTheViewSpacePosition) {
  struct Case {
    const char* name;
    float x, z, pan;
  } cases[] = {
      {"straight ahead", 0, 300, 0.5f},
      {"at the listener", 0.5f, -0.5f, 0.5f},
      {"600 right, 100 deep", 600, 100, 1.0f - 500.0f / (900.0f * 12.0f)},
      {"600 left, 100 deep", -600, 100, 500.0f / (900.0f * 12.0f)},
      {"100 right, 400 deep", 100, 400, 100.0f / (400.0f * 2.4f) + 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.x, 0, c.z);
    EXPECT_FLOAT_EQ(effect.calcPan(), c.pan);
  }
  Place(600, 0, 100);
  // A plain number checks the formula in the table: 500 / 10800 is about 0.046, leaving 0.954.
  EXPECT_NEAR(effect.calcPan(), 0.954f, 0.0005f);
  // With two listeners the pan comes from the listener index alone; the source is still at the
  // place that gave 0.954.
  zsiParams().listenerCount = 2;
  for (auto [listener, pan] : {std::pair{0, 0.0f}, {1, 1.0f}, {4, 0.5f}}) {
    effect.mListener = static_cast<std::uint8_t>(listener);
    EXPECT_FLOAT_EQ(effect.calcPan(), pan) << "listener " << listener;
  }
}

TEST_F(HandleTest, DopplerFactorIsClampedAndSurroundFollowsDepth) {
  ZSIAudioManager manager;
  Vec position{0, 0, 0}, second{0, 0, 0};
  Mtx m{};
  ZSIListener listener{&position, &second, m};
  manager.mListeners = &listener;
  manager.mListenerCount = 1;
  struct Case {
    const char* name;
    float now[3], before[3];
    // The strength is read from the bits above the low byte, so 0x300 means 3. The scale becomes
    // 3200 / 9, about 355.6, and 1000 / 355.6 = 2.8125 gives a factor of about 0.262.
    std::uint32_t strength;
    float factor;
  } cases[] = {
      {"still", {0, 0, 1000}, {0, 0, 1000}, 0x100, 1.0f},
      {"ahead shorter by 1000", {0, 0, 1000}, {0, 0, 4000}, 0x100, 1.0f / (1.0f + 1000.0f / 3200.0f)},
      {"far beyond the scale: clamped to 2", {0, 0, 4000}, {0, 0, 7000}, 0x100, 2.0f},
      {"exactly the scale: clamped to 2", {0, 0, 3200}, {0, 0, 3200 + 3200}, 0x100, 2.0f},
      {"strength 3 divides the scale by 9", {0, 0, 1000}, {0, 0, 4000}, 0x300, 1.0f / (1.0f + 9000.0f / 3200.0f)},
      {"strength 3, clamped to 0.1", {0, 0, 1000}, {0, 0, -3000}, 0x300, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; ++k) {
      data[k] = c.now[k];
      data[3 + k] = c.before[k];
    }
    EXPECT_NEAR(effect.calcDopplerFactor(c.strength), c.factor, 1e-5f);
  }
  // Surround: no position is 0, 150 behind (z -150) gives 15/127, the far front 127/127.
  effect.applySurround(0);
  EXPECT_FLOAT_EQ(se.mGroups[kSeSurround][4].mCurrent, 0.0f);
  // The point stays at zero while Place moves z: applySurround needs mPosition set, but takes the
  // depth from the listener data.
  const float point[3] = {0, 0, 0};
  effect.mPosition = point;
  // Behind the listener the value falls from 30 to 0 over 300 units, so -150 gives 15 and -400
  // stops at 0. In front it climbs by 97 over 1000 units: 500 gives 78.5, cut to 78.
  for (auto [z, value] : {std::pair{-150.0f, 15}, {-400.0f, 0}, {0.0f, 30}, {500.0f, 78}, {1000.0f, 127}}) {
    Place(0, 0, z);
    effect.applySurround(0);
    EXPECT_FLOAT_EQ(se.mGroups[kSeSurround][4].mCurrent, static_cast<float>(value) / 127.0f) << "z " << z;
  }
}

TEST_F(HandleTest, DistancePitchRiseAndDopplerNeverApplyTogether) {
  Place(0, 0, 2500);
  info.mFlags = 0x4000;
  effect.applyPitch(0);
  EXPECT_FLOAT_EQ(se.mGroups[kSePitch][4].mCurrent, 1.1f) << "half the maximum distance: half the rise";
  // Keeps the rise bit and adds strength 1. The slot still holds 1.1 from the call before, so
  // applyPitch has to write 1.0 back rather than skip it.
  info.mFlags = 0x4100;
  effect.applyPitch(0);
  EXPECT_FLOAT_EQ(se.mGroups[kSePitch][4].mCurrent, 1.0f) << "a Doppler strength switches the rise off";
}

}  // namespace
