// The software DSP stage by stage, against values worked out by hand from the stage's formula: the
// per-voice FIR, IIR and low-pass filters, the pause hold, the oscillator sources, channel delays,
// the echo chains' FIR passes, the surround shadow chains and the centre steering.
//
// Most voices play a 16-bit ramp s[n] = 100 n at pitch 0x1000 from phase 0, so the resampler uses
// row 0 (3129, 26285, 3398, -33) throughout: x[k] = (3129 s[k-1] + 26285 s[k] + 3398 s[k+1]
// - 33 s[k+2]) >> 15 with s[-1] = 0, which is 10, 100, 200, 300, ... and x[k] = 100 k + 3 from
// k = 1 on (7803 and 7903 at k = 78 and 79, 15905 at k = 159).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/port/audio/mixer_rig.h"

namespace {

using mixer_test::Rig;

std::vector<std::int16_t> Ramp(std::size_t n, int step) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(step * static_cast<int>(i));
  return s;
}

// The voice's samples of the sub-frame just mixed, after its filters.
std::int16_t Out(const Rig& rig, int voice, int k) { return rig.core.voice_history(voice)[255 - 80 + k]; }

struct Sample {
  int subframe;  // 0 or 1
  int k;
  std::int16_t value;
};

// Mixes two sub-frames of voice 0 and compares the given samples.
void ExpectSamples(Rig& rig, const char* what, const std::vector<Sample>& expected) {
  std::vector<std::int16_t> got(160);
  for (int sub = 0; sub < 2; ++sub) {
    rig.mix();
    for (int k = 0; k < 80; ++k) got[80 * sub + k] = Out(rig, 0, k);
  }
  for (const Sample& e : expected) {
    EXPECT_EQ(got[80 * e.subframe + e.k], e.value) << what << ": sub-frame " << e.subframe << " sample " << e.k;
  }
}

TEST(DspMixerStages, PerVoiceFirUsesTheTapsBeforeEachSampleAndRoundsToNearest) {
  // y[k] = (sum of c[t] x[k - T + t] + 0x4000) >> 15: the newest sample used is x[k - 1]; the first
  // sub-frame's history is zero, the second's is x[80 - T .. 79].
  struct Case {
    const char* what;
    std::uint16_t mode;
    std::vector<std::int16_t> coefficients;
    std::vector<Sample> expected;
  } cases[] = {
      {"no taps: the ramp itself", 0x00, {}, {{0, 0, 10}, {0, 1, 100}, {0, 79, 7903}}},
      {"one tap of a half: (x[k-1] + 1) >> 1", 0x01, {16384},
       {{0, 0, 0}, {0, 1, 5}, {0, 2, 50}, {0, 79, 3902}, {1, 0, 3952}, {1, 1, 4002}}},
      {"a quarter of x[k-2] and three quarters of x[k-1]", 0x02, {8192, 24576},
       {{0, 0, 0}, {0, 1, 8}, {0, 2, 78}, {0, 3, 175}, {0, 79, 7778}, {1, 0, 7878}}},
      {"three taps, one negative", 0x03, {-16384, 32767, 16384},
       {{0, 1, 5}, {0, 2, 60}, {0, 3, 195}, {0, 79, 7803}, {1, 0, 7903}}},
      {"twelve taps use eight: the eighth takes x[k-1]", 0x0C, {0, 0, 0, 0, 0, 0, 0, 32767},
       {{0, 0, 0}, {0, 1, 10}, {0, 2, 100}, {0, 79, 7803}, {1, 0, 7903}}},
      {"the IIR bit alone with the plain IIR leaves the FIR's taps", 0x21, {16384}, {{0, 2, 50}, {1, 0, 3952}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, Ramp(400, 100), 0x1000);
    v.filterMode = c.mode;
    std::fill(std::begin(v.fir), std::end(v.fir), std::int16_t{0});
    std::copy(c.coefficients.begin(), c.coefficients.end(), v.fir);
    if (c.coefficients.empty()) v.fir[0] = 0x7FFF;
    ExpectSamples(rig, c.what, c.expected);
  }
}

TEST(DspMixerStages, IirCombinesInputsAndOutputsAndKeepsItsState) {
  // out = (a0 in + a1 x1 + a2 y1 + a3 y2) >> 15, clamped; after the first sub-frame the voice keeps
  // x1 = x[79] = 7903, x2 = x[78] = 7803, y1 = out[79], y2 = out[78].
  struct Case {
    const char* what;
    std::uint16_t mode;
    std::int16_t a[4];
    std::vector<Sample> expected;
    std::int16_t y1, y2;  // after the first sub-frame
  } cases[] = {
      {"average of this and the previous input", 0x20, {16384, 16384, 0, 0},
       {{0, 0, 5}, {0, 1, 55}, {0, 2, 150}, {0, 79, 7853}, {1, 0, 7953}}, 7853, 7753},
      {"half the input and half the previous output", 0x20, {16384, 0, 16384, 0},
       {{0, 0, 5}, {0, 1, 52}, {0, 2, 126}, {0, 3, 213}, {0, 79, 7802}, {1, 0, 7902}}, 7802, 7702},
      {"half the input and half the output before the previous", 0x20, {16384, 0, 0, 16384},
       {{0, 0, 5}, {0, 1, 50}, {0, 2, 102}, {0, 3, 175}, {0, 79, 7702}, {1, 0, 7802}}, 7702, 7602},
      {"a gain of -1", 0x20, {-32768, 0, 0, 0}, {{0, 0, -10}, {0, 1, -100}, {0, 79, -7903}, {1, 0, -8003}}, -7903,
       -7803},
      {"the plain coefficients change nothing", 0x20, {0x7FFF, 0, 0, 0}, {{0, 1, 100}, {0, 79, 7903}}, 0, 0},
      {"without mode bit 5 the coefficients are not used", 0x00, {16384, 16384, 0, 0}, {{0, 1, 100}, {0, 79, 7903}},
       0, 0},
  };
  for (const auto& c : cases) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, Ramp(400, 100), 0x1000);
    v.filterMode = c.mode;
    std::copy(std::begin(c.a), std::end(c.a), v.iir);
    rig.mix();
    const bool runs = c.y1 != 0;
    EXPECT_EQ(v.iirX1, runs ? 7903 : 0) << c.what;
    EXPECT_EQ(v.iirX2, runs ? 7803 : 0) << c.what;
    EXPECT_EQ(v.iirY1, c.y1) << c.what;
    EXPECT_EQ(v.iirY2, c.y2) << c.what;
    Rig again;
    DspVoiceBlock& w = again.pcm16(0, 0x100, Ramp(400, 100), 0x1000);
    w.filterMode = c.mode;
    std::copy(std::begin(c.a), std::end(c.a), w.iir);
    ExpectSamples(again, c.what, c.expected);
  }
}

TEST(DspMixerStages, LowPassMovesFromThePreviousOutputByTheCoefficientsMagnitude) {
  // y = x + ((m (p - x)) >> 15), p the previous output (0 at the start), m = |coefficient|.
  struct Case {
    std::int16_t coefficient;
    std::vector<Sample> expected;
  } cases[] = {
      {16384, {{0, 0, 5}, {0, 1, 52}, {0, 2, 126}, {0, 3, 213}, {0, 79, 7802}, {1, 0, 7902}}},
      {-16384, {{0, 0, 5}, {0, 1, 52}, {0, 79, 7802}, {1, 0, 7902}}},
      {24000, {{0, 0, 2}, {0, 1, 28}, {0, 2, 74}, {0, 3, 134}, {0, 79, 7627}, {1, 0, 7727}}},
      {0, {{0, 0, 10}, {0, 1, 100}, {0, 79, 7903}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.pcm16(0, 0x100, Ramp(400, 100), 0x1000).lowPass = c.coefficient;
    ExpectSamples(rig, c.coefficient == 0 ? "off" : "on", c.expected);
  }
}

TEST(DspMixerStages, APausedVoiceHoldsItsValueAndItsSourcePosition) {
  struct Case {
    std::int16_t hold;
    std::uint16_t pitch;
  } cases[] = {{1234, 0x1000}, {-32768, 0x2000}, {0, 0x0800}};
  for (const Case& c : cases) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, Ramp(400, 100), c.pitch);
    rig.mix();
    const std::uint32_t index = rig.core.sample_index(0);
    const std::uint16_t phase = v.phase;
    v.pause = 1;
    v.holdValue = c.hold;
    rig.mix();
    for (int k : {0, 40, 79}) EXPECT_EQ(Out(rig, 0, k), c.hold) << "hold " << c.hold << ", sample " << k;
    EXPECT_EQ(rig.core.sample_index(0), index) << "the source does not advance";
    EXPECT_EQ(v.phase, phase);
    v.pause = 0;
    rig.mix();
    EXPECT_EQ(rig.core.sample_index(0), index + 80u * c.pitch / 0x1000) << "it goes on where it stopped";
  }
}

// Entry i of oscillator table t, as the tables are defined.
std::int16_t Triangle(int i) {
  if (i == 0 || i == 32) return 0;
  if (i <= 16) return static_cast<std::int16_t>(2048 * i - 1);
  if (i < 32) return static_cast<std::int16_t>(2048 * (32 - i));
  if (i <= 48) return static_cast<std::int16_t>(-(2048 * (i - 32) - 1));
  return static_cast<std::int16_t>(-2048 * (64 - i));
}

TEST(DspMixerStages, OscillatorFormatsStepThroughTheirTablesByPitch) {
  // For k = 0, 2, ...: x[k] = t[(w >> 16) & 63], x[k + 1] = t[((w + 16 pitch) >> 16) & 63],
  // w += 32 pitch; the phase goes on across sub-frames, and no filter applies.
  struct Case {
    const char* what;
    std::uint16_t format;
    std::uint16_t pitch;
    std::vector<Sample> expected;
  } cases[] = {
      {"triangle, one entry per sample", 1, 0x1000,
       {{0, 0, 0}, {0, 1, 2047}, {0, 16, 32767}, {0, 20, 24576}, {0, 33, -2047}, {0, 63, -2048}, {0, 64, 0},
        {0, 79, Triangle(15)}, {1, 0, Triangle(16)}}},
      {"triangle, one entry per two samples", 1, 0x0800, {{0, 0, 0}, {0, 1, 0}, {0, 2, 2047}, {0, 3, 2047}, {0, 79, Triangle(39)}}},
      {"triangle, four entries per sample", 1, 0x4000,
       {{0, 4, 32767}, {0, 5, 24576}, {0, 8, 0}, {0, 9, -8191}, {0, 15, -8192}, {0, 16, 0}}},
      {"sine, four entries per sample", 0, 0x4000, {{0, 0, 0}, {0, 4, 32767}}},
      {"table 2: zero but entries 62 and 63", 2, 0x1000, {{0, 0, 0}, {0, 61, 0}, {0, 62, 8191}, {0, 63, 16383}, {0, 64, 0}}},
      {"table 3: entry 63 negative", 3, 0x1000, {{0, 62, 8191}, {0, 63, -16383}, {1, 0, 0}}},
      {"table 3 at twice the pitch reaches entry 62 at sample 31", 3, 0x2000, {{0, 31, 8191}, {0, 32, 0}, {0, 63, 8191}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, {}, c.pitch);
    dspSetOscillator(&v, c.format);
    v.filterMode = 0x22;  // filters set, but oscillators are not filtered
    v.fir[0] = 0x4000;
    v.iir[0] = 0x4000;
    v.lowPass = 0x4000;
    ExpectSamples(rig, c.what, c.expected);
  }
  // The sine table within 1 of 32767 sin(2 pi k / 64) (its last digits are free).
  Rig rig;
  DspVoiceBlock& v = rig.pcm16(0, 0x100, {}, 0x1000);
  dspSetOscillator(&v, 0);
  rig.mix();
  for (int k = 0; k < 64; ++k) {
    EXPECT_NEAR(Out(rig, 0, k), 32767.0 * std::sin(2 * std::acos(-1.0) * k / 64), 1.0) << "entry " << k;
  }
}

TEST(DspMixerStages, ChannelDelaysReadTheVoicesOwnEarlierSamplesAndStepOncePerSubframe) {
  // bus[k] += (s[k - delay] v) >> 16 with s the voice's last 255 samples followed by this
  // sub-frame's; the delay used is the current one, which then steps one toward the target. The
  // source is the triangle at one entry per sample, so s of sub-frame n, sample k is
  // Triangle((80 n + k) & 63); v = 0x7FFF.
  struct Case {
    const char* what;
    std::uint8_t current, target;
    int delays[3];  // used in sub-frames 0, 1 and 2
  } cases[] = {
      {"growing", 3, 5, {3, 4, 5}},
      {"shrinking", 5, 3, {5, 4, 3}},
      {"steady", 2, 2, {2, 2, 2}},
      {"none", 0, 0, {0, 0, 0}},
  };
  const auto source = [](int n) { return n < 0 ? std::int16_t{0} : Triangle(n & 63); };
  for (const Case& c : cases) {
    Rig rig;
    DspVoiceBlock& v = rig.pcm16(0, 0x100, {}, 0x1000);
    dspSetOscillator(&v, 1);
    v.outputs[0].currentDelay = c.current;
    v.outputs[0].targetDelay = c.target;
    v.outputs[1] = {0x0D60, 0x7FFF, 0x7FFF, 0, 0};  // an undelayed second channel
    for (int sub = 0; sub < 3; ++sub) {
      rig.mix();
      for (int k : {0, 1, 2, 3, 4, 5, 40, 79}) {
        const int n = 80 * sub + k;
        EXPECT_EQ(rig.core.bus(0)[k], (source(n - c.delays[sub]) * 0x7FFF) >> 16)
            << c.what << ": sub-frame " << sub << " sample " << k;
        EXPECT_EQ(rig.core.bus(1)[k], (source(n) * 0x7FFF) >> 16) << c.what << ": the second channel";
      }
    }
    EXPECT_EQ(v.outputs[0].currentDelay, c.target) << c.what;
  }
}

// ---- echo chains and the six-channel rendering ----

TEST(DspMixerStages, EchoChainsRunTheirFirPassesAsTheModeBitsSay) {
  // Chain 0 over a ring of two blocks, block 0 = 101 n, with the FIR (0.5, 0.5): a pass is
  // A[m] = (A[m] + A[m+1] + 1) >> 1 over the eight history samples and the block. Output A (bus
  // 0x0D00 at 0x4000, that is half) gets the first pass; the ring gets the second. Mode bit 0 leaves
  // out the first pass, bit 1 the second. The next sub-frame starts from the raw block's last eight.
  struct Case {
    std::uint16_t mode;
    std::int32_t bus0[4];         // first sub-frame, samples 7, 8, 9, 79
    std::int16_t ring[4];         // block 0 written back, samples 7, 8, 9, 79
    std::int32_t nextBus0[3];     // second sub-frame, samples 0, 1, 7
  } cases[] = {
      {4, {0, 25, 76, 3611}, {26, 102, 203, 7247}, {3661, 3712, 1995}},
      {1, {0, 0, 50, 3585}, {0, 51, 152, 7222}, {3636, 3686, 3989}},
      {2, {0, 25, 76, 3611}, {0, 51, 152, 7222}, {3661, 3712, 1995}},
      {3, {0, 0, 50, 3585}, {0, 0, 101, 7171}, {3636, 3686, 3989}},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::vector<std::int16_t> ring(2 * 80, 0);
    for (int n = 0; n < 80; ++n) ring[n] = static_cast<std::int16_t>(101 * n);
    DspFxDescriptor& d = rig.fx[0];
    d.mode = c.mode;
    d.blocks = 2;
    d.ring = ring.data();
    d.busA = 0x0D00;
    d.volumeA = 0x4000;
    d.fir[0] = d.fir[1] = 16384;
    rig.mix(0);
    const int at[4] = {7, 8, 9, 79};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(rig.core.bus(0)[at[i]], c.bus0[i]) << "mode " << c.mode << ", output, sample " << at[i];
      EXPECT_EQ(ring[at[i]], c.ring[i]) << "mode " << c.mode << ", ring, sample " << at[i];
    }
    rig.mix(0);
    const int next[3] = {0, 1, 7};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rig.core.bus(0)[next[i]], c.nextBus0[i]) << "mode " << c.mode << ", next sub-frame, sample " << next[i];
    }
  }
  Rig off;
  std::vector<std::int16_t> ring(80, 1000);
  off.fx[0] = {0, 1, 0, ring.data(), 0x0D00, 0x4000, 0, 0, {16384}};
  off.mix(0);
  EXPECT_EQ(off.core.bus(0)[40], 0) << "mode 0: no chain";
  EXPECT_EQ(ring[40], 1000) << "mode 0: the ring stays";
}

// A paused voice is a constant source: hold 16384 at volume 0x7FFF puts 8191 on its bus.
DspVoiceBlock& ConstantOn(Rig& rig, std::uint16_t bus) {
  DspVoiceBlock& v = rig.pcm16(0, 0x100, {}, 0x1000, bus, 0x7FFF);
  v.pause = 1;
  v.holdValue = 16384;
  return v;
}

// The six-channel frames of the DSP frame begun with `rig.left`.
const std::int16_t* SixChannels(const Rig& rig) { return rig.core.multichannel(rig.left, nullptr); }
enum { kFL, kFR, kCC, kLFE, kSL, kSR };

TEST(DspMixerStages, ShadowChainsRenderTheRearEchoesApart) {
  // Descriptors 2 and 3 in mode 3 (no FIR), output A at 0x4000. The source plays sub-frame 0 into
  // an effect send; 8191 there becomes (8191 * 32767) >> 15 = 8190 in a shadow ring in sub-frame 1
  // (the rear-left send whole, the rear-right send 40 samples late, already in sub-frame 0), and
  // when the chain comes round to that block it reads it behind eight history samples: half of it,
  // 4095. Outputs to 0x0B00 (read by no output) leave only what the shadows add to the rear channels.
  struct Case {
    const char* what;
    std::uint16_t sourceBus;
    std::uint16_t outputA;
    std::uint32_t blocks;
    int subframe;  // the one checked
    int channel;
    int first;  // first sample that shows 4095; -1: none
    std::int16_t stereoLeft;  // the stereo left output at sample 79 of that sub-frame
  } cases[] = {
      {"the rear-left send reaches rear left two sub-frames later", 0x0C00, 0x0B00, 1, 2, kSL, 8, 0},
      {"the rear-right send reaches rear right 40 samples late", 0x0C50, 0x0B00, 1, 1, kSR, 48, 0},
      {"a shadow of 512 blocks comes round after 512 sub-frames", 0x0C00, 0x0B00, 512, 513, kSL, 8, 0},
      {"a shadow longer than 512 blocks is off", 0x0C00, 0x0B00, 513, 514, kSL, -1, 0},
      // Stereo left keeps both echoes: 4095 from echo 2, and from echo 3, whose ring got the send at
      // -18400 / 32768, (8191 * -18400) >> 15 = -4600 at half: -2300.
      {"front echoes' shadows take them out of front left again", 0x0C00, 0x0D00, 1, 2, kFL, -1, 4095 - 2300},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.core.set_output_channels(6);
    std::vector<std::int16_t> rings(2 * 80 * c.blocks, 0);
    for (int j = 0; j < 2; ++j) {
      rig.fx[2 + j] = {3, static_cast<std::uint16_t>(c.blocks), 0, rings.data() + j * 80 * c.blocks, c.outputA, 0x4000,
                       0, 0, {}};
    }
    DspVoiceBlock& v = ConstantOn(rig, c.sourceBus);
    for (int sub = 0; sub <= c.subframe; ++sub) {
      if (sub % 7 == 0) rig.core.reset(7, rig.left, rig.right, 0x1000);  // a DSP frame of seven
      rig.mix();
      v.active = 0;
    }
    const std::int16_t* frames = SixChannels(rig);
    ASSERT_NE(frames, nullptr);
    const int at = 80 * (c.subframe % 7);
    for (int k : {0, 7, 8, 47, 48, 79}) {
      const int expected = c.first >= 0 && k >= c.first ? 4095 : 0;
      EXPECT_EQ(frames[(at + k) * 6 + c.channel], expected) << c.what << ", sample " << k;
    }
    EXPECT_EQ(rig.left[at + 79], c.stereoLeft) << c.what;
  }
}

TEST(DspMixerStages, CentreSteeringMovesCorrelatedFrontsIntoTheCentre) {
  // Per frame: running averages of L*L, R*R and L*R (factor 0.000625); r = LR / sqrt(LL RR + 1);
  // above 0.3 the steering s moves toward (r - 0.3) * 0.5 / 0.7 by 0.003125 of the way; the centre
  // gets c = (L + R) s / 2 and each side loses c / 2. Worked out frame by frame for constant fronts:
  // with L = R = 8191, r is 1 from the first frame, so s = 0.5 (1 - 0.996875^(n + 1)).
  struct Case {
    const char* what;
    std::int16_t rightVolume;
    struct Frame {
      int n;
      std::int16_t fl, fr, cc;
    } frames[3];
  } cases[] = {
      {"equal fronts", 0x7FFF, {{0, 8185, 8185, 13}, {79, 7737, 7737, 907}, {559, 6498, 6498, 3386}}},
      {"opposite fronts", -0x7FFF, {{0, 8191, -8192, 0}, {79, 8191, -8192, 0}, {559, 8191, -8192, 0}}},
      {"one front", 0, {{0, 8191, 0, 0}, {79, 8191, 0, 0}, {559, 8191, 0, 0}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.core.set_output_channels(6);
    rig.core.reset(7, rig.left, rig.right, 0x1000);
    DspVoiceBlock& v = ConstantOn(rig, 0x0D00);
    v.outputs[1] = {0x0D60, c.rightVolume, c.rightVolume, 0, 0};
    for (int sub = 0; sub < 7; ++sub) rig.mix();
    const std::int16_t* frames = SixChannels(rig);
    ASSERT_NE(frames, nullptr);
    for (const auto& f : c.frames) {
      EXPECT_NEAR(frames[f.n * 6 + kFL], f.fl, 1) << c.what << ", frame " << f.n;
      EXPECT_NEAR(frames[f.n * 6 + kFR], f.fr, 1) << c.what << ", frame " << f.n;
      EXPECT_NEAR(frames[f.n * 6 + kCC], f.cc, 1) << c.what << ", frame " << f.n;
    }
  }
}

}  // namespace
