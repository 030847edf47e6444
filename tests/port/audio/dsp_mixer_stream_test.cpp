// A long mixed stream from seeded random scenes that switch on every stage of the mixer (all source
// formats, pause, the three per-voice filters, ramps, channel delays, release, auto pan and its
// sends, the echo chains in every mode, the shadow chains and the six-channel output), hashed and
// compared with the stream the mixer gave before its inner loops were rewritten for speed: the
// rewrite must not change a single sample or state word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/audio_fixtures.h"

namespace {

using port::audio::DspMixerCore;

// splitmix64: the same numbers on every platform.
struct Random {
  std::uint64_t state;
  // Each call moves the shared state on, so the sequence of draws is part of the test: adding,
  // dropping or reordering one shifts every later value and changes the expected hashes.
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be zero; callers whose bound can reach zero add to it first.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }
  std::int16_t s16() { return static_cast<std::int16_t>(next()); }
  // Mostly moderate values, sometimes the extremes.
  std::int16_t gain() {
    switch (below(8)) {
      case 0: return -32768;
      case 1: return 32767;
      case 2: return 0;
      // Five draws in eight land here and take a second number, giving -8192 to 24575.
      default: return static_cast<std::int16_t>(static_cast<int>(below(0x8000)) - 0x2000);
    }
  }
};

// 64-bit FNV-1a over raw bytes. The result depends on the order of the add calls, on the machine's
// byte order and on the layout of any struct passed in.
struct Hash {
  std::uint64_t value = 0xCBF29CE484222325ull;
  void add(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001B3ull;
  }
};

// bus() draws an index below 14, so that bound must follow the length of this list.
constexpr std::uint16_t kBusAddresses[] = {0x0D00, 0x0D60, 0x0DC0, 0x0E20, 0x0E80, 0x0EE0, 0x0CA0,
                                           0x0F40, 0x0FA0, 0x0B00, 0x09A0, 0x0C00, 0x0C50, 0x1234};

// The volume options' factor of some voices: below 1, and above 1 so samples leave the 16-bit range.
float VolumeFactor(int voice) {
  switch (voice % 7) {
    case 1: return 0.5f;
    case 4: return 1.75f;
    default: return 1.0f;
  }
}

// Owns all memory the mixer works on and drives it from one random sequence. The constructor fills
// the memory and starts every voice and chain; run() then alternates random changes with mixing
// and hashes the results.
class Scene {
 public:
  // `loud`: filter taps and resampling rows whose sums no longer fit 32 bits.
  Scene(std::uint64_t seed, int channels, bool volumeHook, bool loud)
      : rnd_{seed}, loud_(loud), aram_(kAramSize), core_(port::audio::AramView{aram_.data(), kAramSize}) {
    // Random bytes (every format reads them), then a few encoded sines for smoother sources.
    for (std::uint8_t& b : aram_) b = static_cast<std::uint8_t>(rnd_.next());
    // Written after the random fill, which would otherwise overwrite it. The encoded wave has to
    // fit in the 0x8000 bytes between kSineAt and the end of the memory.
    const fixtures::audio::Adpcm wave = fixtures::audio::encode_adpcm4(fixtures::audio::sine(440, 4096, 12000));
    std::memcpy(aram_.data() + kSineAt, wave.frames.data(), wave.frames.size());
    blocks_ = std::make_unique<DspVoiceBlock[]>(64);
    fx_ = std::make_unique<DspFxDescriptor[]>(4);
    std::memset(static_cast<void*>(blocks_.get()), 0, sizeof(DspVoiceBlock) * 64);
    std::memset(static_cast<void*>(fx_.get()), 0, sizeof(DspFxDescriptor) * 4);
    // Room for 600 blocks of 80 samples; configureFx asks for at most 599.
    for (auto& r : rings_) r.assign(600 * 80, 0);
    for (auto& r : hostRings_) {
      r.resize(3000);
      for (std::uint16_t& s : r) s = static_cast<std::uint16_t>(rnd_.next());
    }
    core_.set_output_channels(channels);
    if (volumeHook) core_.set_volume_hook(VolumeFactor);
    ::testing::internal::CaptureStderr();
    port::audio::DspTableWords tables = dspTableWords();
    if (loud) {
      // Only loud scenes draw here, so the same seed gives a different scene with and without the
      // flag.
      for (std::uint32_t& w : tables.resample) {
        if (rnd_.chance(30)) w = static_cast<std::uint32_t>(rnd_.next());
      }
    }
    core_.setup(64, blocks_.get(), fx_.get(), tables);
    ::testing::internal::GetCapturedStderr();
    for (int i = 0; i < 64; ++i) startVoice(i);
    for (int j = 0; j < 4; ++j) configureFx(j);
  }

  // Runs `frames` DSP frames and returns the hash of everything the mixer wrote.
  std::uint64_t run(int frames) {
    Hash h;
    for (int f = 0; f < frames; ++f) {
      const int subframes = rnd_.chance(80) ? 7 : 1 + static_cast<int>(rnd_.below(7));
      // Samples the mixer leaves alone read 0x5555 rather than the last frame's output, so a
      // skipped or stray write also shows in the hash.
      std::memset(left_, 0x55, sizeof left_);
      std::memset(right_, 0x55, sizeof right_);
      // Odd frames start 80 samples in, so the left pointer differs from one frame to the next; 80
      // + 560 just fills left_. About one frame in twenty has no left buffer.
      std::int16_t* l = rnd_.chance(95) ? left_ + 80 * (f % 2) : nullptr;
      core_.reset(subframes, l, right_, rnd_.chance(80) ? 0x1000 : static_cast<std::uint16_t>(rnd_.below(0x3000)));
      // Seven calls are made even if reset was given fewer: a frame begun with 3 sub-frames still
      // gets four more.
      for (int s = 0; s < 7; ++s) {
        disturb();
        core_.mix_subframe(rnd_.chance(90) ? ~std::uint64_t{0} : rnd_.next());
      }
      h.add(left_, sizeof left_);
      h.add(right_, sizeof right_);
      std::uint32_t capacity = 0;
      if (const std::int16_t* mc = core_.multichannel(l, &capacity)) h.add(mc, capacity * 6 * sizeof(std::int16_t));
    }
    // The closing state is hashed too, so a difference that has not yet reached the output is
    // still caught.
    for (int i = 0; i < 64; ++i) {
      DspVoiceBlock v = blocks_[i];
      if (v.format == 33) v.source = 0;  // a host address, different in every run
      h.add(&v, sizeof v);
    }
    for (auto& r : rings_) h.add(r.data(), r.size() * sizeof(std::int16_t));
    for (int b = 0; b < 13; ++b) h.add(core_.bus(b), 80 * sizeof(std::int32_t));
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t index = core_.sample_index(i);
      h.add(&index, sizeof index);
      h.add(core_.voice_history(i), 255 * sizeof(std::int16_t));
    }
    return h.value;
  }

 private:
  static constexpr std::uint32_t kAramSize = 0x20000;
  static constexpr std::uint32_t kSineAt = 0x18000;

  std::uint16_t bus() { return kBusAddresses[rnd_.below(14)]; }

  // Clears the block, then fills it from the random sequence, and calls dspStartVoice last, when
  // all fields are set. It serves both the first set-up and notes restarted in mid-stream.
  void startVoice(int i) {
    DspVoiceBlock& v = blocks_[i];
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    dspResetVoice(&v);
    v.active = rnd_.chance(92) ? 1 : 0;
    static constexpr std::uint16_t kFormats[] = {9, 9, 9, 9, 5, 5, 8, 16, 16, 33, 0, 1, 2, 3, 7};
    v.format = kFormats[rnd_.below(15)];
    // Mostly 0x0400 to 0x27FF, a quarter to just under two and a half source samples per output
    // sample; otherwise any 16-bit value.
    v.pitch = static_cast<std::uint16_t>(rnd_.chance(90) ? 0x0400 + rnd_.below(0x2400) : rnd_.next());
    v.phase = static_cast<std::uint16_t>(rnd_.next());
    v.loop = rnd_.chance(75) ? 1 : 0;
    const bool sine = v.format == 9 && rnd_.chance(50);
    v.source = sine ? kSineAt : rnd_.below(rnd_.chance(95) ? 0x10000 : 0x1000000);
    // The minimum of 16 also keeps the bound of the loopStart draw above zero.
    v.end = sine ? 4096 : 16 + rnd_.below(6000);
    v.loopStart = rnd_.below(v.end);
    v.loopHist1 = rnd_.s16();
    v.loopHist2 = rnd_.s16();
    v.sampleCount = static_cast<std::int32_t>(v.end);
    // Replaces the source and end chosen above. Voices whose numbers are equal modulo 4 share a
    // ring, and a null source and a zero length both occur.
    if (v.format == 33) {
      auto& ring = hostRings_[i % 4];
      v.source = rnd_.chance(90) ? reinterpret_cast<std::uintptr_t>(ring.data()) : 0;
      const std::uint32_t length = rnd_.chance(90) ? 1 + rnd_.below(static_cast<std::uint32_t>(ring.size())) : 0;
      v.end = length << 16;
      // Ranges from 0 to length + 1, so the start may lie at or past the end; the + 2 keeps the
      // bound valid for a length of 0.
      v.setRingStart(static_cast<std::uint16_t>(rnd_.below(length + 2)));
      v.ringToPlay = rnd_.chance(50) ? -1 : static_cast<std::int32_t>(rnd_.below(4000));
    }
    v.pause = rnd_.chance(5) ? 1 : 0;
    v.holdValue = rnd_.s16();
    v.filterMode = static_cast<std::uint16_t>(rnd_.chance(60) ? rnd_.below(64) : 0);
    // Loud taps keep the full range, where two products of -32768 by -32768 already make 2^31, one
    // more than a signed 32-bit sum holds. Otherwise they stay within -8192 to 8191.
    for (std::int16_t& c : v.fir) c = static_cast<std::int16_t>(loud_ ? rnd_.gain() : rnd_.gain() / 4);
    for (std::int16_t& c : v.firHistory) c = rnd_.s16();
    if (rnd_.chance(30)) {
      v.iir[0] = 0x7FFF;
    } else {
      v.iir[0] = static_cast<std::int16_t>(rnd_.below(0x7000));
      v.iir[1] = static_cast<std::int16_t>(loud_ ? rnd_.gain() : rnd_.gain() / 4);
      // The two feedback gains stay below 0.5 and 0.375 in size, together under 1, so the filter's
      // own output dies away instead of building up.
      v.iir[2] = static_cast<std::int16_t>(rnd_.below(0x4000));
      v.iir[3] = static_cast<std::int16_t>(-static_cast<int>(rnd_.below(0x3000)));
    }
    v.lowPass = rnd_.chance(50) ? 0 : rnd_.gain();
    for (port::audio::DspVoiceOutput& o : v.outputs) {
      if (rnd_.chance(35)) continue;
      o.bus = bus();
      o.current = rnd_.gain();
      o.target = rnd_.chance(50) ? o.current : rnd_.gain();
      o.currentDelay = static_cast<std::uint8_t>(rnd_.chance(70) ? 0 : rnd_.next());
      o.targetDelay = static_cast<std::uint8_t>(rnd_.chance(50) ? o.currentDelay : rnd_.next());
    }
    if (rnd_.chance(25)) {
      v.autoMode = 1;
      v.autoPan = static_cast<std::uint16_t>(rnd_.next());
      v.autoFx = rnd_.gain();
      v.autoCurrent = rnd_.gain();
      v.autoTarget = rnd_.gain();
    }
    v.release = rnd_.chance(5) ? 1 : 0;
    dspStartVoice(&v);
  }

  void configureFx(int j) {
    DspFxDescriptor& d = fx_[j];
    d.mode = static_cast<std::uint16_t>(rnd_.chance(80) ? rnd_.below(4) + (rnd_.chance(80) ? 0 : 4) : 0);
    // The long rings, 500 to 599 blocks, fall on both sides of the 512 blocks above which a shadow
    // chain is off.
    const std::uint32_t blocks = rnd_.chance(90) ? 1 + rnd_.below(40) : 500 + rnd_.below(100);
    d.blocks = static_cast<std::uint16_t>(blocks);
    d.ring = rnd_.chance(95) ? rings_[j].data() : nullptr;
    d.busA = bus();
    d.volumeA = rnd_.gain();
    d.busB = bus();
    d.volumeB = rnd_.gain();
    for (std::int16_t& c : d.fir) c = static_cast<std::int16_t>(rnd_.gain() / 8);
  }

  // What the engine changes between sub-frames: new notes, retargets, releases, pauses, echo set-up.
  void disturb() {
    // Makes none to three changes, possibly to the same voice. A release set here stays requested
    // in the block until the mixer or a restart changes it.
    for (int n = static_cast<int>(rnd_.below(4)); n > 0; --n) {
      const int i = static_cast<int>(rnd_.below(64));
      DspVoiceBlock& v = blocks_[i];
      switch (rnd_.below(6)) {
        case 0: startVoice(i); break;
        case 1: v.outputs[rnd_.below(6)].target = rnd_.gain(); break;
        case 2: v.release = 1; break;
        case 3: v.pause ^= 1; break;
        case 4: v.autoTarget = rnd_.gain(); v.autoPan = static_cast<std::uint16_t>(rnd_.next()); break;
        default: v.outputs[rnd_.below(6)].targetDelay = static_cast<std::uint8_t>(rnd_.next()); break;
      }
    }
    if (rnd_.chance(2)) configureFx(static_cast<int>(rnd_.below(4)));
  }

  Random rnd_;
  bool loud_;
  std::vector<std::uint8_t> aram_;
  // Must stay declared after aram_, because its initialiser takes that vector's data pointer.
  DspMixerCore core_;
  std::unique_ptr<DspVoiceBlock[]> blocks_;
  std::unique_ptr<DspFxDescriptor[]> fx_;
  std::vector<std::int16_t> rings_[4];
  std::vector<std::uint16_t> hostRings_[4];
  std::int16_t left_[560 + 80] = {};
  std::int16_t right_[560] = {};
};

TEST(DspMixerStream, ALongRandomStreamIsUnchangedSampleForSample) {
  struct Case {
    std::uint64_t seed;
    int channels;
    bool volumeHook;
    bool loud;
    std::uint64_t hash;
  } cases[] = {
      {1, 2, false, false, 5327685157476732658ull},
      {2, 6, false, false, 2916225962349163096ull},
      {3, 6, true, false, 9022564732915827178ull},
      {4, 2, true, false, 1649942440528856073ull},
      {5, 2, false, true, 18191779169851021618ull},
      {6, 6, true, true, 16845856319996414693ull},
  };
  for (const Case& c : cases) {
    // Each case builds a new scene, so no state carries over; 150 frames make 1050 sub-frames,
    // enough for even a 599-block ring to come round.
    Scene scene(c.seed, c.channels, c.volumeHook, c.loud);
    EXPECT_EQ(scene.run(150), c.hash) << "seed " << c.seed << ", " << c.channels << " channels";
  }
}

}  // namespace
