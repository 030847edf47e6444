// The software DSP's echo chains, rear-send cross-feed, stereo output matrix and the six-channel
// rendering (shadow echo chains, centre steering, low-frequency channel) of surround output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "port/audio/dsp_mixer_core.h"
#include "port/audio/dsp_mixer_kernels.h"
#include "port/audio/dsp_mixer_state.h"

namespace port::audio {

namespace {

// Second-order Butterworth low-pass at 120 Hz for 32 kHz.
constexpr float kLfeB0 = 1.3651517e-4f;
constexpr float kLfeB1 = 2.7303034e-4f;
constexpr float kLfeB2 = 1.3651517e-4f;
// The feedback terms are subtracted in writeOutputs. Feed-forward sum and 1 + A1 + A2 both come to
// about 0.000546, so a constant input passes with gain 1.
constexpr float kLfeA1 = -1.9666814f;
constexpr float kLfeA2 = 0.96722746f;

// As a 1.15 factor this is about -0.56: the crossed-over part is weaker and inverted in sign.
constexpr std::int32_t kCrossGain = -18400;

// In place over 8 history samples followed by 80: each output uses the eight samples from its own
// position on, read before they are overwritten.
void FirWindow(std::int32_t* a, const std::int16_t* c) {
  for (int m = 0; m < kDspSubframeSamples; ++m) {
    // The values are 32-bit and the taps are not checked here, so the sum needs 64 bits, unlike
    // kernels::Fir8.
    std::int64_t sum = 0;
    for (int t = 0; t < 8; ++t) sum += std::int64_t{c[t]} * a[m + t];
    // Adding 0x4000 rounds to nearest: a sum of 16384 gives 1, 16383 gives 0. The results land in
    // a[0..79]; the last eight entries keep their unfiltered input.
    a[m] = kernels::Clamp16((sum + 0x4000) >> 15);
  }
}

// 1.15 product, rounded down: 1000 by 32767 gives 999, and 1000 by -18400 gives -562, not -561.
std::int32_t Mul15(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>((std::int64_t{a} * b) >> 15); }

std::int16_t ToSample(float v) {
  // NaN fails both range comparisons below, so it has to be caught before lrintf, whose result for
  // it is unspecified.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  return static_cast<std::int16_t>(std::lrintf(v));
}

}  // namespace

// make_unique value-initialises State, so the members without initialisers, such as the shadow
// rings, slots and filter memory, start at zero.
DspMixerCore::DspMixerCore(AramView aram, MixerSwitches switches)
    : mAram(aram), mSwitches(switches), mState(std::make_unique<State>()) {}

DspMixerCore::~DspMixerCore() = default;

void DspMixerCore::setup(std::uint16_t voices, DspVoiceBlock* blocks, DspFxDescriptor* fx,
                         const DspTableWords& tables) {
  mBlocks = blocks;
  mFx = fx;
  mTables = unpack_dsp_tables(tables);
  // One row whose tap magnitudes sum above 65535 clears the flag for the whole table, because
  // kernels::Resample requires the bound of every row.
  mResampleFits32 = true;
  for (const auto& row : mTables.resample) mResampleFits32 = mResampleFits32 && kernels::TapsFit32(row, 4);
  State& st = *mState;
  for (VoiceState& v : st.voices) v = VoiceState{};
  for (EchoChain& c : st.chains) c = EchoChain{};
  std::memset(st.previousBus11, 0, sizeof st.previousBus11);
  std::memset(st.previousBus12Tail, 0, sizeof st.previousBus12Tail);
  std::memset(st.previousBus6Tail, 0, sizeof st.previousBus6Tail);
  std::memset(st.previousBus7, 0, sizeof st.previousBus7);
  // Only the voice blocks decide readiness. A null fx is accepted, and the chain loops test for
  // it.
  mReady = blocks != nullptr;
  std::fprintf(stderr, "[port] audio: DSP setup, %u voices at %08x, fx at %08x (voice block %zu bytes)\n", voices,
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(blocks)),
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(fx)), sizeof(DspVoiceBlock));
}

// Restarts the output position for a new DSP frame. For surround it also picks the slot that
// multichannel() will later find by the left pointer, so set_output_channels has to come first for
// the new count to apply to this frame.
void DspMixerCore::reset(int subframes, std::int16_t* left, std::int16_t* right, std::uint16_t level) {
  mLeft = left;
  mRight = right;
  mSubframes = subframes;
  mLevel = level;
  mOutputCounter = 0;
  State& st = *mState;
  st.current = nullptr;
  if (mOutputChannels <= 2 || left == nullptr) return;
  MultichannelSlot* slot = nullptr;
  // A buffer seen before gets its old slot back, which keeps each non-null key in one slot only.
  for (MultichannelSlot& s : st.slots) {
    if (s.key == left) slot = &s;
  }
  if (slot == nullptr) slot = &st.slots[st.slotIndex];
  // The rotation moves on only when the slot next in line is taken. With slotIndex 0, reusing slot
  // 2 leaves it at 0, while taking slot 0 moves it to 1.
  if (slot == &st.slots[st.slotIndex]) st.slotIndex = (st.slotIndex + 1) % kMultichannelSlots;
  slot->key = left;
  // 16 sub-frames fill a slot exactly; 20 would need 1600 frames and are cut to 1280, the rest
  // reaching only the stereo buffers.
  slot->capacity = static_cast<std::uint32_t>(std::min(subframes * kDspSubframeSamples, kSlotFrames));
  // Sub-frames that are not rendered later then read as silence instead of an older frame.
  std::memset(slot->frames, 0, sizeof slot->frames);
  st.current = slot;
}

// Unused slots have a null key, hence the test on `left`. The returned frames stay in the mixer's
// slot and are overwritten once reset reuses it.
const std::int16_t* DspMixerCore::multichannel(const std::int16_t* left, std::uint32_t* capacity) const {
  for (const MultichannelSlot& s : mState->slots) {
    if (s.key == left && left != nullptr) {
      if (capacity != nullptr) *capacity = s.capacity;
      return s.frames;
    }
  }
  return nullptr;
}

// Plays each active chain's oldest ring block and seeds bus 2 + j with it as feedback. Sends added
// to that bus afterwards join the feedback, and finishSubframe stores the sum back into the same
// block. This has to run before those sends are mixed, since the seeding overwrites the bus.
void DspMixerCore::runEchoChains() {
  State& st = *mState;
  std::int32_t (*buses)[kDspSubframeSamples] = st.buses;
  for (int j = 0; j < kDspFxChains && mFx != nullptr; ++j) {
    const DspFxDescriptor& d = mFx[j];
    EchoChain& ch = st.chains[j];
    if (mSwitches.log) {
      const EchoChain::Seen seen{d.mode, d.blocks, d.busA, d.busB, d.volumeA, d.volumeB, d.ring != nullptr};
      // Prints only when a compared field changes; the taps are printed but not compared.
      if (!(seen == ch.seen)) {
        ch.seen = seen;
        std::fprintf(stderr,
                     "[port] audio: fx%d on %d buf %s %d blocks, out %04x vol %d, out %04x vol %d, fir %d %d %d %d "
                     "%d %d %d %d\n",
                     j, d.mode, d.ring != nullptr ? "yes" : "no", d.blocks, d.busA, d.volumeA, d.busB, d.volumeB,
                     d.fir[0], d.fir[1], d.fir[2], d.fir[3], d.fir[4], d.fir[5], d.fir[6], d.fir[7]);
      }
    }
    // A chain switched off keeps its index and history. The test for zero blocks also protects the
    // modulo in finishSubframe.
    if (d.mode == 0 || d.ring == nullptr || d.blocks == 0) continue;
    // The engine may have shortened the ring: index 9 with 6 blocks restarts at 0.
    if (ch.index >= d.blocks) ch.index = 0;
    std::int32_t a[8 + kDspSubframeSamples];
    std::memcpy(a, ch.history, sizeof ch.history);
    const std::int16_t* block = d.ring + std::size_t{ch.index} * kDspSubframeSamples;
    for (int k = 0; k < kDspSubframeSamples; ++k) a[8 + k] = block[k];
    // Saves the block's last eight samples unfiltered, so the next block's window runs on across
    // the seam.
    std::memcpy(ch.history, a + kDspSubframeSamples, sizeof ch.history);
    // Bit 0 clear filters ahead of the outputs, and bit 1 clear filters again ahead of the
    // feedback. Mode 1 thus filters the feedback alone, mode 2 filters once for both, and mode 3
    // filters nothing.
    if ((d.mode & 1) == 0) FirWindow(a, d.fir);
    const int busA = dsp_bus_index(d.busA);
    const int busB = dsp_bus_index(d.busB);
    for (int k = 0; k < kDspSubframeSamples; ++k) {
      const std::int32_t outA = Mul15(d.volumeA, a[k]);
      const std::int32_t outB = Mul15(d.volumeB, a[k]);
      if (busA >= 0) buses[busA][k] += outA;
      if (busB >= 0) buses[busB][k] += outB;
      if (mSwitches.log) ch.outputSum += static_cast<std::uint64_t>(std::abs(outA)) + std::abs(outB);
    }
    if ((d.mode & 2) == 0) FirWindow(a, d.fir);
    // A copy, not a sum: what this chain or an earlier one has put on bus 2 + j is replaced.
    std::memcpy(buses[2 + j], a, sizeof(std::int32_t) * kDspSubframeSamples);
  }
  const std::int32_t* p = st.previousBus11;
  const std::int32_t* q = st.previousBus12Tail;
  // Has to follow the loop above, which overwrites buses 4 and 5. Bus 11 arrives a whole sub-frame
  // late, bus 12 only 40 samples late, so its saved tail fills the first half here and
  // finishSubframe fills the second.
  for (int k = 0; k < kDspSubframeSamples; ++k) {
    buses[4][k] += Mul15(p[k], 32767);
    buses[5][k] += Mul15(p[k], kCrossGain);
  }
  for (int k = 0; k < 40; ++k) {
    buses[4][k] += Mul15(q[k], kCrossGain);
    buses[5][k] += Mul15(q[k], 32767);
  }
}

// Reruns fx 2 and 3 on private rings that hear only the rear sends. Shadows 0 and 1 repeat the
// cross-feed of buses 4 and 5, and their output is subtracted, taking the rear echo out of the
// ordinary buses. Shadows 2 and 3 take bus 11 and bus 12 alone and give that echo back on shadow
// buses 13 and 14, for the two discrete rears.
void DspMixerCore::runShadowChains() {
  State& st = *mState;
  std::memset(st.shadowBuses, 0, sizeof st.shadowBuses);
  if (mOutputChannels <= 2 || mFx == nullptr) {
    // Length 0 makes the next surround sub-frame start with cleared rings.
    for (ShadowChain& c : st.shadow) c.length = 0;
    return;
  }
  for (int k = 0; k < 4; ++k) {
    const DspFxDescriptor& d = mFx[2 + (k & 1)];
    ShadowChain& c = st.shadow[k];
    if (d.mode == 0 || d.ring == nullptr || d.blocks < 1 || d.blocks > kShadowRingBlocks) {
      c.length = 0;
      // The cross-feed below adds to all four buffers, idle ones too, so an idle buffer would
      // otherwise pile up.
      std::memset(c.buffer, 0, sizeof c.buffer);
      continue;
    }
    // Samples stored for another loop length would come back at the wrong time, so the chain
    // restarts silent.
    if (d.blocks != c.length) {
      std::memset(c.ring, 0, sizeof c.ring);
      c.index = 0;
      std::memset(c.history, 0, sizeof c.history);
      c.length = d.blocks;
    }
    std::int32_t a[8 + kDspSubframeSamples];
    std::memcpy(a, c.history, sizeof c.history);
    const std::int16_t* block = c.ring + std::size_t{c.index} * kDspSubframeSamples;
    for (int n = 0; n < kDspSubframeSamples; ++n) a[8 + n] = block[n];
    std::memcpy(c.history, a + kDspSubframeSamples, sizeof c.history);
    if ((d.mode & 1) == 0) FirWindow(a, d.fir);
    if (k < 2) {
      const std::uint16_t outs[2] = {d.busA, d.busB};
      const std::int16_t vols[2] = {d.volumeA, d.volumeB};
      for (int o = 0; o < 2; ++o) {
        const int b = dsp_bus_index(outs[o]);
        // Buses 2 to 5 are the chains' own inputs, and writeOutputs takes nothing from their
        // shadows.
        if (b < 0 || (b >= 2 && b <= 5)) continue;
        for (int n = 0; n < kDspSubframeSamples; ++n) st.shadowBuses[b][n] -= Mul15(vols[o], a[n]);
      }
    } else {
      for (int n = 0; n < kDspSubframeSamples; ++n) {
        // Both output volumes feed the one rear channel: k = 2 goes to bus 13, k = 3 to bus 14.
        st.shadowBuses[13 + k - 2][n] += Mul15(d.volumeA, a[n]) + Mul15(d.volumeB, a[n]);
      }
    }
    if ((d.mode & 2) == 0) FirWindow(a, d.fir);
    std::memcpy(c.buffer, a, sizeof c.buffer);
  }
  const std::int32_t* p = st.previousBus11;
  const std::int32_t* q = st.previousBus12Tail;
  for (int n = 0; n < kDspSubframeSamples; ++n) {
    st.shadow[0].buffer[n] += Mul15(p[n], 32767);
    st.shadow[1].buffer[n] += Mul15(p[n], kCrossGain);
    st.shadow[2].buffer[n] += Mul15(p[n], 32767);
  }
  for (int n = 0; n < 40; ++n) {
    st.shadow[0].buffer[n] += Mul15(q[n], kCrossGain);
    st.shadow[1].buffer[n] += Mul15(q[n], 32767);
    st.shadow[3].buffer[n] += Mul15(q[n], 32767);
  }
}

// Closes a sub-frame once its sends are mixed: completes the cross-feed, stores the echo rings,
// keeps the delayed buses and writes the output. The cross-feed has to come before the ring
// stores, or its second half would be missing from the echo.
void DspMixerCore::finishSubframe() {
  State& st = *mState;
  std::int32_t (*buses)[kDspSubframeSamples] = st.buses;
  // Rear-send cross-feed, second half: the rear-right send of this sub-frame's first half.
  for (int k = 0; k < 40; ++k) {
    buses[4][40 + k] += Mul15(buses[12][k], kCrossGain);
    buses[5][40 + k] += Mul15(buses[12][k], 32767);
  }
  if (mOutputChannels > 2) {
    for (int k = 0; k < 40; ++k) {
      st.shadow[0].buffer[40 + k] += Mul15(buses[12][k], kCrossGain);
      st.shadow[1].buffer[40 + k] += Mul15(buses[12][k], 32767);
      st.shadow[3].buffer[40 + k] += Mul15(buses[12][k], 32767);
    }
    for (ShadowChain& c : st.shadow) {
      if (c.length == 0) continue;
      std::int16_t* block = c.ring + std::size_t{c.index} * kDspSubframeSamples;
      for (int n = 0; n < kDspSubframeSamples; ++n) block[n] = static_cast<std::int16_t>(kernels::Clamp16(c.buffer[n]));
      c.index = (c.index + 1) % c.length;
    }
  }
  std::memcpy(st.previousBus11, buses[11], sizeof st.previousBus11);
  std::memcpy(st.previousBus12Tail, buses[12] + 40, sizeof st.previousBus12Tail);
  for (int j = 0; j < kDspFxChains && mFx != nullptr; ++j) {
    const DspFxDescriptor& d = mFx[j];
    EchoChain& ch = st.chains[j];
    if (d.mode == 0 || d.ring == nullptr || d.blocks == 0) continue;
    if (ch.index >= d.blocks) ch.index = 0;
    std::int16_t* block = d.ring + std::size_t{ch.index} * kDspSubframeSamples;
    for (int k = 0; k < kDspSubframeSamples; ++k) {
      // Buses are 32 bits wide and the ring 16, so the feedback saturates here.
      block[k] = static_cast<std::int16_t>(kernels::Clamp16(buses[2 + j][k]));
      if (mSwitches.log) ch.ringSum += static_cast<std::uint64_t>(std::abs(block[k]));
    }
    // The index moves only here, so reading and writing share a block. With 3 blocks a sample
    // returns 240 samples later, plus 8 from the history window when unfiltered.
    ch.index = (ch.index + 1) % d.blocks;
  }
  if (mSwitches.traceVoice >= 0 && mBlocks != nullptr) {
    const int v = mSwitches.traceVoice & 63;
    const DspVoiceBlock& vb = mBlocks[v];
    if (vb.active != 0) {
      std::fprintf(stderr, "T %u src %02x pitch %04x vol %04x %04x auto %u %04x pos %u\n", mSubframeCount, vb.format,
                   vb.pitch, static_cast<std::uint16_t>(vb.outputs[0].current),
                   static_cast<std::uint16_t>(vb.outputs[1].current), vb.autoMode,
                   static_cast<std::uint16_t>(vb.autoCurrent), st.voices[v].index);
    }
  }
  writeOutputs();
  if (mSwitches.log && (mSubframeCount + 1) % 2000 == 0) {
    std::fprintf(stderr,
                 "[port] audio: filters over %u voice-sub-frames: IIR %u, FIR %u, low-pass %u; channel delays %u, "
                 "ending %u\n",
                 mStats.voiceSubframes, mStats.iir, mStats.fir, mStats.lowPass, mStats.delays, mStats.ending);
    // 2000 sub-frames of 80 samples are 160000, so the quotients are means per sample; |out| adds
    // both outputs.
    std::fprintf(stderr, "[port] audio: fx mean |in| %llu %llu %llu %llu, |out| %llu %llu %llu %llu\n",
                 static_cast<unsigned long long>(st.chains[0].ringSum / 160000),
                 static_cast<unsigned long long>(st.chains[1].ringSum / 160000),
                 static_cast<unsigned long long>(st.chains[2].ringSum / 160000),
                 static_cast<unsigned long long>(st.chains[3].ringSum / 160000),
                 static_cast<unsigned long long>(st.chains[0].outputSum / 160000),
                 static_cast<unsigned long long>(st.chains[1].outputSum / 160000),
                 static_cast<unsigned long long>(st.chains[2].outputSum / 160000),
                 static_cast<unsigned long long>(st.chains[3].outputSum / 160000));
    for (EchoChain& c : st.chains) c.ringSum = c.outputSum = 0;
  }
  ++mSubframeCount;
  if (mSwitches.log && mSubframeCount % 400 == 0) printStatistics();
}

// Writes one sub-frame to the stereo buffers and, if a slot is current, to the six-channel frames.
// The stereo path folds the rears in with delay and crossover, while the six-channel path takes
// them directly.
void DspMixerCore::writeOutputs() {
  State& st = *mState;
  std::int32_t (*b)[kDspSubframeSamples] = st.buses;
  std::int32_t (*s)[kDspSubframeSamples] = st.shadowBuses;
  // Without buffers, or past the frame's last sub-frame, nothing is written, but the delay stores
  // and the counter below still advance.
  const bool write = mLeft != nullptr && mRight != nullptr && mOutputCounter < static_cast<std::uint32_t>(mSubframes);
  if (write) {
    const std::size_t base = std::size_t{mOutputCounter} * kDspSubframeSamples;
    for (int j = 0; j < kDspSubframeSamples; ++j) {
      // Bus 6 is heard 40 samples late and bus 7 a full 80.
      const std::int32_t rr = j < 40 ? st.previousBus6Tail[j] : b[6][j - 40];
      const std::int32_t rl = st.previousBus7[j];
      // 23170 / 32768 is about 0.707, so the centre enters both sides 3 dB down.
      const std::int32_t c = Mul15(b[10][j], 23170);
      const std::int64_t l = std::int64_t{b[0][j]} + rl + c + Mul15(rr, kCrossGain);
      const std::int64_t r = std::int64_t{b[1][j]} + rr + Mul15(rl, kCrossGain) + c - b[8][j];
      // Level 0x1000 is unity and 0x0800 halves. The 64-bit product cannot overflow before the
      // clamp.
      mLeft[base + j] = static_cast<std::int16_t>(kernels::Clamp16((l * mLevel) >> 12));
      mRight[base + j] = static_cast<std::int16_t>(kernels::Clamp16((r * mLevel) >> 12));
    }
    MultichannelSlot* slot = st.current;
    if (slot != nullptr && mOutputChannels > 2) {
      const float scale = static_cast<float>(mLevel) / 4096.0f;
      for (int j = 0; j < kDspSubframeSamples; ++j) {
        const std::size_t frame = base + j;
        if (frame >= slot->capacity) break;
        float fl = static_cast<float>(s[0][j] + b[0][j]);
        float fr = static_cast<float>(s[1][j] + b[1][j] - b[8][j] - s[8][j]);
        float cc = static_cast<float>(s[10][j] + b[10][j]);
        const float sl = static_cast<float>(s[7][j] + b[7][j] + s[13][j]);
        const float sr = static_cast<float>(s[6][j] + b[6][j] + s[14][j]);
        const float x = (fl + fr + cc + sl + sr) * 0.25f;
        // The filter memory lives in State and carries over from one sub-frame to the next, which
        // avoids a step at each boundary.
        const float y = kLfeB0 * x + kLfeB1 * st.lfeX1 + kLfeB2 * st.lfeX2 - kLfeA1 * st.lfeY1 - kLfeA2 * st.lfeY2;
        st.lfeX2 = st.lfeX1;
        st.lfeX1 = x;
        st.lfeY2 = st.lfeY1;
        st.lfeY1 = y;
        // Running means of power and cross product with a time constant of 1600 samples.
        st.eLL += (fl * fl - st.eLL) * 0.000625f;
        st.eRR += (fr * fr - st.eRR) * 0.000625f;
        st.eLR += (fl * fr - st.eLR) * 0.000625f;
        // Correlation of the fronts, near 1 for identical signals. The added 1 avoids 0 / 0 in
        // silence.
        const float r = st.eLR / std::sqrt(st.eLL * st.eRR + 1.0f);
        // Steering starts above a correlation of 0.3 and reaches 0.5 at 1: 0.65 gives 0.25.
        const float target = r <= 0.3f ? 0.0f : (r - 0.3f) * 0.5f / 0.7f;
        st.steer += (target - st.steer) * 0.003125f;
        // Moves the common part without changing the sum. With both fronts at 1000 and steer 0.5,
        // centre is 500: each front drops to 750 and the centre gains 500.
        const float centre = (fl + fr) * st.steer * 0.5f;
        fl -= centre / 2.0f;
        fr -= centre / 2.0f;
        cc += centre;
        std::int16_t* out = slot->frames + frame * 6;
        out[0] = ToSample(fl * scale);
        out[1] = ToSample(fr * scale);
        out[2] = ToSample(cc * scale);
        out[3] = ToSample(y * scale);
        out[4] = ToSample(sl * scale);
        out[5] = ToSample(sr * scale);
      }
    }
  }
  // Stored after the loop has read the previous values, and outside the write test.
  std::memcpy(st.previousBus6Tail, b[6] + 40, sizeof st.previousBus6Tail);
  std::memcpy(st.previousBus7, b[7], sizeof st.previousBus7);
  ++mOutputCounter;
}

}  // namespace port::audio
