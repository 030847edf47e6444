// The software DSP: source consumption by pitch, source ends and loops, the ADPCM decoder, volume
// ramps, auto panning, echo chains, the output matrix and the six-channel rendering.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/port/audio/mixer_rig.h"

namespace {

using mixer_test::Constant;
using mixer_test::Rig;

// Each mix() call makes one sub-frame of 80 output samples, and the phase grows by pitch * 16 per
// output sample, with 0x10000 standing for one source sample. Pitch 0x1800 thus steps 0x18000, or
// 1.5 samples, and 80 steps consume 120 on top of the three primed ones.
TEST(DspMixer, PitchSetsHowManySourceSamplesOneSubframeConsumes) {
  struct Case {
    std::uint16_t pitch;
    std::uint32_t consumed;  // three primed at the start, then one per 0x10000 of phase
  } cases[] = {{0x1000, 3 + 80}, {0x2000, 3 + 160}, {0x0800, 3 + 40}, {0x1800, 3 + 120}, {0x0001, 3 + 0}};
  for (const Case& c : cases) {
    Rig rig;
    rig.pcm16(0, 0x100, Constant(1000, 100), c.pitch);
    rig.mix();
    EXPECT_EQ(rig.core.sample_index(0), c.consumed) << "pitch " << std::hex << c.pitch;
    // The fraction left over must carry into the next sub-frame. Only pitch 0x0001 leaves one
    // here: 80 * 16 = 1280, below 0x10000, so nothing beyond the primed samples is consumed.
    EXPECT_EQ(rig.voice(0).phase, (80u * c.pitch * 16) & 0xFFFF) << "pitch " << std::hex << c.pitch;
  }
}

// At pitch 0x1000 the first sub-frame reads 3 + 80 = 83 samples and the second would need 163,
// more than the 120 there are, so the end falls inside the second.
TEST(DspMixer, ASourceWithoutLoopEndsInTheSubframeItRunsOut) {
  for (std::uint16_t release : {0, 1}) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, Constant(120, 1000), 0x1000);
    v.release = release;
    rig.mix();
    EXPECT_EQ(v.ended, 0) << "83 of 120 samples read";
    rig.mix();
    EXPECT_EQ(v.ended, 1);
    EXPECT_EQ(v.endMark, release != 0 ? 0 : 1) << "the end mark only without a release";
    rig.mix();
    EXPECT_EQ(rig.left[160], 0) << "an ended voice is no longer mixed";
  }
}

// Four 4-bit ADPCM frames: 0 and 1 silent, 2 and 3 with predictor 1 (sample = previous), so their
// level is whatever history they start from.
std::vector<std::uint8_t> HeldLevelFrames() {
  // A frame is 9 bytes, a header and then 16 nibbles, so bytes 18 and 27 are the headers of frames
  // 2 and 3. The header's low nibble picks the predictor and its high nibble the shift; zero
  // nibbles add nothing to the prediction.
  std::vector<std::uint8_t> data(36, 0);
  data[18] = 0x01;
  data[27] = 0x01;
  return data;
}

// Sample 40 is the ninth sample of frame 2 (40 = 2 * 16 + 8), so the restart has to decode that
// frame from the loop history, not from the history left by frame 3. The 64 samples run out within
// the 83 read by the first sub-frame, which leaves the whole second sub-frame at the loop's level.
TEST(DspMixer, ALoopingAdpcmWaveRestartsMidFrameWithTheLoopHistory) {
  struct Case {
    std::int16_t loopHistory;
    std::int32_t steadyLeft;  // (1000 * 32767) >> 16 once the loop has restarted
  } cases[] = {{0, 0}, {1000, 499}};
  for (const Case& c : cases) {
    Rig rig;
    const std::vector<std::uint8_t> frames = HeldLevelFrames();
    std::copy(frames.begin(), frames.end(), rig.aram.begin() + 0x200);
    // The empty sample list only sets up the voice; the fields below then turn it into an ADPCM
    // voice reading from 0x200.
    DspVoiceBlock& v = rig.pcm16(0, 0x100, {}, 0x1000);
    v.format = 9;
    v.samplesPerBlock = 16;
    v.source = 0x200;
    v.loop = 1;
    v.loopStart = 40;
    v.end = 64;
    v.loopHist1 = c.loopHistory;
    rig.mix();
    EXPECT_EQ(rig.left[0], 0) << "frame 2 first decodes from frame 1's silent history";
    rig.mix();
    for (int k = 80; k < 160; ++k) ASSERT_EQ(rig.left[k], c.steadyLeft) << "sample " << k;
    EXPECT_EQ(v.ended, 0);
  }
}

// Nibbles are signed, so 0x8 is -8 and 0xF is -1. In the 2-bit case 0x1B splits into 0, 1, -2, -1,
// each times 4 and added to the previous sample: 10, 14, 6, 2.
TEST(DspMixer, AdpcmFramesDecodeAsComputedByHand) {
  struct Case {
    const char* what;
    int format;
    std::vector<std::uint8_t> frame;
    std::int16_t hist1, hist2;
    std::vector<std::int16_t> expected;
  } cases[] = {
      {"4-bit, no prediction, shift 0", 9, {0x00, 0x12, 0x34, 0x56, 0x70, 0x8F, 0x9A, 0xBC, 0xDE}, 0, 0,
       {1, 2, 3, 4, 5, 6, 7, 0, -8, -1, -7, -6, -5, -4, -3, -2}},
      {"4-bit, predictor 1 (previous sample), shift 1", 9, {0x11, 0x10, 0, 0, 0, 0, 0, 0, 0}, 100, 0,
       {102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102}},
      {"4-bit, predictor 4 (2 h1 - h2) saturating up", 9, {0xB4, 0x70, 0, 0, 0, 0, 0, 0, 0}, 30000, 0,
       {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767,
        32767}},
      {"4-bit, predictor 4 saturating down", 9, {0xB4, 0x80, 0, 0, 0, 0, 0, 0, 0}, -30000, 0,
       {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
        -32768, -32768, -32768}},
      {"2-bit, predictor 1, shift 0 + 2", 5, {0x01, 0x1B, 0x00, 0x00, 0x00}, 10, 0,
       {10, 14, 6, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  Rig rig;
  for (const Case& c : cases) {
    // The decoder updates the histories in place, so it works on copies. They must end as the last
    // two clamped outputs, which the next frame predicts from: 2 * 30000 + (7 << 11) = 74336 is
    // kept as 32767.
    std::int16_t h1 = c.hist1, h2 = c.hist2;
    std::int16_t out[16];
    port::audio::decode_adpcm_frame(c.frame.data(), c.format, rig.core.tables().adpcm, h1, h2, out);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 16), c.expected) << c.what;
    EXPECT_EQ(h1, out[15]) << c.what;
    EXPECT_EQ(h2, out[14]) << c.what;
  }
}

// The step is (0 - 0x4000) / 32 = -0x200, giving 0x3E00. The second output starts at its target
// and must not move.
TEST(DspMixer, VolumesRampAThirtySecondOfTheWayPerSubframe) {
  Rig rig;
  DspVoiceBlock& v = rig.pcm16(0, 0x100, Constant(1000, 4000), 0x1000);
  v.outputs[0].current = 0x4000;
  v.outputs[0].target = 0;
  v.outputs[1] = {0x0D60, 0x2000, 0x2000, 0, 0};
  rig.mix();
  EXPECT_EQ(v.outputs[0].current, 0x3E00);
  EXPECT_EQ(v.outputs[1].current, 0x2000);
  // The first 64 samples at the old volume, the last 16 at the new.
  const std::int32_t* bus0 = rig.core.bus(0);
  // The constant 4000 arrives here as 4001, so the bus goes from 1000 to 968 at sample 64.
  EXPECT_EQ(bus0[63], (4001 * 0x4000) >> 16);
  EXPECT_EQ(bus0[64], (4001 * 0x3E00) >> 16);
}

TEST(DspMixer, AutoPanFrontLeftReachesOnlyTheFrontLeftBusAndItsSend) {
  for (std::int16_t fx : {0, 0x4000}) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, Constant(1000, 4000), 0x1000);
    dspSetAuto(&v, 0x7FFF, 0, 0, 0);
    // The send level is varied alone, so the front left bus must read the same 500 in both passes
    // while bus 4 is silent only at 0.
    v.autoFx = fx;
    v.autoCurrent = 0x7FFF;
    rig.mix();
    const std::int32_t gain = (16381 * 0x7FFF) >> 16;
    EXPECT_EQ(rig.core.bus(0)[40], (4001 * gain) >> 16) << "gain (32765 * 32765) >> 16 = 16381";
    for (int bus : {1, 6, 7, 5, 11, 12}) EXPECT_EQ(rig.core.bus(bus)[40], 0) << "bus " << bus;
    EXPECT_EQ(rig.core.bus(4)[40] != 0, fx != 0) << "the effect send of the front left";
  }
}

TEST(DspMixer, AnEchoChainReturnsABlockFourSubframesLaterAtHalfLevel) {
  Rig rig;
  std::vector<std::int16_t> ring(4 * 80, 0);
  DspFxDescriptor& d = rig.fx[0];
  d.mode = 3;
  d.blocks = 4;
  // The descriptor keeps a raw pointer into the vector, which must not be resized while the rig
  // mixes.
  d.ring = ring.data();
  d.busA = 0x0D00;
  d.volumeA = 0x4000;
  DspVoiceBlock& v = rig.pcm16(0, 0x100, Constant(1000, 4000), 0x1000, 0x0DC0);
  rig.mix();
  // With the voice stopped after one block, whatever reaches bus 0 later can only come from the
  // ring.
  v.active = 0;
  // Copied so that the expected values do not depend on what later sub-frames do to the ring.
  const std::vector<std::int16_t> written(ring.begin(), ring.begin() + 80);
  ASSERT_EQ(written[40], (4001 * 0x7FFF) >> 16);
  for (int sub = 1; sub <= 3; ++sub) {
    rig.mix();
    EXPECT_EQ(rig.core.bus(0)[40], 0) << "sub-frame " << sub;
  }
  rig.mix();
  // The chain's window puts the eight samples kept from the block before in front of the block.
  for (int k = 0; k < 8; ++k) ASSERT_EQ(rig.core.bus(0)[k], 0) << "sample " << k;
  // At k = 48 the stored 2000 returns as (2000 * 0x4000) >> 15 = 1000.
  for (int k = 8; k < 80; ++k) ASSERT_EQ(rig.core.bus(0)[k], (written[k - 8] * 0x4000) >> 15) << "sample " << k;
}

// The right shift of a negative product rounds down, so the rear cross-feed is (1000 * -18400) >>
// 15 = -562, not -561.
TEST(DspMixer, TheOutputMatrixRoutesTheBuses) {
  struct Case {
    std::uint16_t bus;
    int subframe;  // which sub-frame's output shows it
    std::int16_t left, right;
  } cases[] = {
      {0x0D00, 0, 1000, 0},
      {0x0D60, 0, 0, 1000},
      {0x0FA0, 0, 0, -1000},                    // bus 8 is subtracted from the right
      {0x09A0, 0, (1000 * 23170) >> 15, (1000 * 23170) >> 15},  // centre
      {0x0F40, 0, 0, 0},                        // rear left: one sub-frame late
      {0x0F40, 1, 1000, (1000 * -18400) >> 15},
      {0x0CA0, 1, (1000 * -18400) >> 15, 1000},  // rear right: 40 samples late
  };
  for (const Case& c : cases) {
    Rig rig;
    // 4001 * 16384 >> 16 = 1000 on the bus from the second sample on.
    rig.pcm16(0, 0x100, Constant(1000, 4000), 0x1000, c.bus, 16384);
    rig.mix();
    if (c.subframe == 1) rig.mix();
    // Position 60 lies past the 40-sample delay of the rear right and past the first samples,
    // where the level is not yet steady.
    const int at = c.subframe * 80 + 60;
    EXPECT_EQ(rig.left[at], c.left) << "bus " << std::hex << c.bus << " sub-frame " << c.subframe;
    EXPECT_EQ(rig.right[at], c.right) << "bus " << std::hex << c.bus << " sub-frame " << c.subframe;
  }
}

// Eight 16-bit samples from 0xFF0 fill memory exactly up to 0x1000. The huge end keeps the voice
// running, so the second sub-frame reads wholly beyond it.
TEST(DspMixer, AddressesPastTheEndOfAudioMemoryReadAsSilence) {
  Rig rig(0x1000);
  DspVoiceBlock& v = rig.pcm16(0, 0xFF0, Constant(8, 4000), 0x1000);
  v.end = 0x7FFFFFFF;
  v.source = 0xFF0;
  rig.mix();
  rig.mix();
  EXPECT_EQ(rig.left[100], 0) << "samples beyond the 4 KiB of audio memory are zero";
  EXPECT_EQ(v.ended, 0);
}

std::vector<std::int16_t> Sine(double hz, std::size_t n, double amplitude) {
  std::vector<std::int16_t> s(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The amplitude must stay within 32767 for the cast to hold; the rate is 32000 samples a
    // second.
    s[k] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::acos(-1.0) * hz * k / 32000.0)));
  }
  return s;
}

// Peak of the low-frequency channel over the last DSP frame of a second of a sine on front left.
int LowFrequencyPeak(double hz) {
  Rig rig(0x20000);
  rig.core.set_output_channels(6);
  rig.pcm16(0, 0x100, Sine(hz, 32000, 16000), 0x1000, 0x0D00, 0x7FFF).loop = 1;
  rig.voice(0).loopStart = 0;
  const std::int16_t* slot = nullptr;
  for (int frame = 0; frame < 50; ++frame) {
    // A DSP frame is seven sub-frames, 7 * 80 = 560 samples, and is reset before it is mixed.
    // Fifty of them give the low-pass 28000 samples to settle before the last is measured.
    rig.core.reset(7, rig.left, rig.right, 0x1000);
    for (int s = 0; s < 7; ++s) rig.mix();
    std::uint32_t capacity = 0;
    const std::int16_t* now = rig.core.multichannel(rig.left, &capacity);
    EXPECT_EQ(capacity, 560u);
    if (slot != nullptr) {
      EXPECT_EQ(now, slot) << "the slot keyed by the left buffer is taken again";
    }
    slot = now;
  }
  int peak = 0;
  // Six channels are interleaved per sample, and index 3 is the low-frequency one.
  for (int f = 0; f < 560; ++f) peak = std::max(peak, std::abs(static_cast<int>(slot[f * 6 + 3])));
  return peak;
}

TEST(DspMixer, TheLowFrequencyChannelKeepsBassAndDropsTreble) {
  const int bass = LowFrequencyPeak(40);
  const int treble = LowFrequencyPeak(4000);
  // Front left carries 16000 * 32767 / 65536 = 8000; the channel takes a quarter of the sum.
  EXPECT_NEAR(bass, 2000, 200) << "40 Hz is well inside the 120 Hz low-pass";
  // A drop of 60 dB is a factor of 1000, which takes 2000 down to about 2.
  EXPECT_LT(treble, 4) << "4 kHz is about 60 dB down";
}

}  // namespace
