// Cost of the DSP mixer emulation against a plain float loop doing the same work: 64 looping 4-bit
// ADPCM voices, each decoded, interpolated over four taps and mixed with three gains, four echo
// chains with their two FIR passes, and (in the second scene) every per-voice filter on (8-tap
// FIR, IIR, low-pass). Each repetition mixes one second of output (400 sub-frames) with the mixer,
// then with the float loop, and the ratio of their thread CPU times is reported as min / median /
// max over the interleaved pairs, with the mixer's share of a core.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIDspVoice.h"
#include "bench/ratio_reporter.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/audio_fixtures.h"

namespace {

using port::audio::kDspSubframeSamples;

constexpr int kVoices = 64;
constexpr int kChains = 4;
constexpr int kSubframesPerSecond = 32000 / kDspSubframeSamples;
constexpr std::uint32_t kWaveSamples = 4096;
// Six buses in a row, 0x60 apart, each used by both voices and echo chains. FloatSide replaces the
// addresses with indices 0 to 5 in the same order.
constexpr std::uint16_t kOutputBus[2] = {0x0D00, 0x0D60};
constexpr std::uint16_t kEchoBus[kChains] = {0x0DC0, 0x0E20, 0x0E80, 0x0EE0};

// The scene both sides render, in the mixer's terms.
struct Params {
  bool filters;
  std::uint16_t pitch(int i) const { return static_cast<std::uint16_t>(0x0C00 + i * 0x20); }  // 0.75 to 1.25
  // Gains fall by 16 per voice within each group of eight: voice 9 on output 1 gets 0x1000 - 16 =
  // 4080. The smallest, 0x0800 - 112 = 1936, is still well above zero, so every voice is heard on
  // all its outputs.
  std::int16_t gain(int i, int c) const {
    static constexpr std::int16_t kGains[3] = {0x2000, 0x1000, 0x0800};
    return static_cast<std::int16_t>(kGains[c] - 16 * (i % 8));
  }
  // Outputs 0 and 1 go to the two output buses in an order that alternates by voice, and output 2
  // feeds an echo chain. Voice 5 gets output bus 1, output bus 0 and echo bus 1.
  std::uint16_t bus(int i, int c) const { return c < 2 ? kOutputBus[(i + c) % 2] : kEchoBus[i % kChains]; }
  static constexpr std::int16_t kVoiceFir[8] = {-300, 900, 2500, 5000, 9000, 8000, 5000, 2000};
  static constexpr std::int16_t kIir[4] = {0x6000, 0x0800, 0x1000, -0x0800};
  static constexpr std::int16_t kLowPass = 0x2000;
  static constexpr std::int16_t kEchoFir[8] = {200, 1500, 3500, 6000, 6000, 3500, 1500, 200};
  // Ring length in sub-frames, different for each chain: 4 to 7, which is 320 to 560 samples.
  std::uint16_t blocks(int j) const { return static_cast<std::uint16_t>(4 + j); }
  static constexpr std::int16_t kEchoVolumeA = 0x3000;
  static constexpr std::int16_t kEchoVolumeB = 0x2000;
};

// Counts CPU time of the calling thread only, so time spent preempted by other processes does not
// enter the ratios.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Mean absolute value of a rendered second, to show both sides make sound of the same size.
double Level(const std::vector<std::int16_t>& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += std::abs(static_cast<double>(v));
  return s.empty() ? 0 : sum / static_cast<double>(s.size());
}

// Runs the scene through the emulated mixer. The object owns all the memory the mixer is pointed
// at: wave, voice blocks, effect descriptors, echo rings and the output buffers handed over in
// reset().
class MixerSide {
 public:
  MixerSide(const Params& p, const std::vector<std::uint8_t>& wave) : params_(p), aram_(wave) {
    blocks_ = std::make_unique<DspVoiceBlock[]>(kVoices);
    fx_ = std::make_unique<DspFxDescriptor[]>(kChains);
    std::memset(static_cast<void*>(blocks_.get()), 0, sizeof(DspVoiceBlock) * kVoices);
    std::memset(static_cast<void*>(fx_.get()), 0, sizeof(DspFxDescriptor) * kChains);
    mixer_ = std::make_unique<port::audio::DspMixerCore>(
        port::audio::AramView{aram_.data(), static_cast<std::uint32_t>(aram_.size())});
    std::fflush(stderr);
    // stderr stays on /dev/null for the rest of the process, since nothing here reopens it.
    // Results are printed to stdout and are not affected.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    mixer_->setup(kVoices, blocks_.get(), fx_.get(), dspTableWords());
    (void)quiet;
    for (int i = 0; i < kVoices; ++i) {
      DspVoiceBlock* v = &blocks_[i];
      dspResetVoice(v);
      v->format = 9;
      // The same block size as FloatSide::decode, which unpacks 16 samples from each frame.
      v->samplesPerBlock = 16;
      v->loop = 1;
      // With loop set, the end matches the point where FloatSide::next wraps, so both sides replay
      // the same 4096 samples.
      v->end = kWaveSamples;
      v->pitch = p.pitch(i);
      for (int c = 0; c < 3; ++c) v->outputs[c] = {p.bus(i, c), p.gain(i, c), p.gain(i, c), 0, 0};
      if (p.filters) {
        v->filterMode = 8 | 0x20;
        std::copy(std::begin(Params::kVoiceFir), std::end(Params::kVoiceFir), v->fir);
        std::copy(std::begin(Params::kIir), std::end(Params::kIir), v->iir);
        v->lowPass = Params::kLowPass;
      }
      dspStartVoice(v);
    }
    for (int j = 0; j < kChains; ++j) {
      // The descriptor keeps a raw pointer into this vector, so the ring must have its final size
      // before data() is taken and must not be resized later.
      rings_[j].assign(std::size_t{p.blocks(j)} * kDspSubframeSamples, 0);
      DspFxDescriptor& d = fx_[j];
      d.mode = 4;  // on, with bits 0 and 1 clear: both FIR passes run
      d.blocks = p.blocks(j);
      d.ring = rings_[j].data();
      d.busA = kOutputBus[0];
      d.volumeA = Params::kEchoVolumeA;
      d.busB = kOutputBus[1];
      d.volumeB = Params::kEchoVolumeB;
      std::copy(std::begin(Params::kEchoFir), std::end(Params::kEchoFir), d.fir);
    }
  }

  // One second of output into `out` (left and right after each other, per DSP frame of 7).
  void mixOneSecond(std::vector<std::int16_t>& out) {
    out.resize(std::size_t{kSubframesPerSecond} * kDspSubframeSamples * 2);
    std::size_t at = 0;
    for (int s = 0; s < kSubframesPerSecond; ++s) {
      // Each reset covers seven sub-frames, the capacity of left_ and right_. Sub-frame 8 is the
      // second of its group and is read from offset 80. As 400 = 57 * 7 + 1, the last group of a
      // call holds one sub-frame, and the next call starts with a fresh reset.
      if (s % 7 == 0) mixer_->reset(7, left_, right_, 0x1000);
      mixer_->mix_subframe(~std::uint64_t{0});
      const std::size_t base = std::size_t{static_cast<unsigned>(s % 7)} * kDspSubframeSamples;
      std::memcpy(&out[at], left_ + base, kDspSubframeSamples * sizeof(std::int16_t));
      std::memcpy(&out[at + kDspSubframeSamples], right_ + base, kDspSubframeSamples * sizeof(std::int16_t));
      // Each sub-frame takes 160 values, 80 left and then 80 right, the layout
      // FloatSide::mixSubframe writes too.
      at += 2 * kDspSubframeSamples;
    }
  }

 private:
  Params params_;
  std::vector<std::uint8_t> aram_;
  std::unique_ptr<DspVoiceBlock[]> blocks_;
  std::unique_ptr<DspFxDescriptor[]> fx_;
  std::unique_ptr<port::audio::DspMixerCore> mixer_;
  std::vector<std::int16_t> rings_[kChains];
  std::int16_t left_[7 * kDspSubframeSamples] = {};
  std::int16_t right_[7 * kDspSubframeSamples] = {};
};

// The same work written as a plain float loop, the way one would without the DSP's fixed-point
// rules: no clamps inside the voice, no 64-bit products, no history kept for channel delays.
class FloatSide {
 public:
  FloatSide(const Params& p, const std::vector<std::uint8_t>& wave, const port::audio::DspTables& t)
      : params_(p), wave_(wave) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) resample_[r][c] = t.resample[r][c] / 32768.0f;
    }
    for (int i = 0; i < 16; ++i) {
      // Kept as integers because decode() needs the exact products and shift. They must be filled
      // before the voices below are primed, since next() already decodes.
      adpcm_[i][0] = t.adpcm[i][0];
      adpcm_[i][1] = t.adpcm[i][1];
    }
    for (int i = 0; i < kVoices; ++i) {
      Voice& v = voices_[i];
      v = Voice{};
      // Scaled so that 0x10000 is one source sample per output sample: pitch 0x0C00 gives 0xC000,
      // or 0.75.
      v.step = std::uint32_t{p.pitch(i)} * 16;
      for (int c = 0; c < 3; ++c) {
        // Voice gains are divided by 65536, unlike the filter taps and echo volumes, which use
        // 32768: 0x2000 becomes 0.125 here.
        v.gain[c] = p.gain(i, c) / 65536.0f;
        v.bus[c] = c < 2 ? (i + c) % 2 : 2 + i % kChains;
      }
      // Loads the first three samples into the interpolation window. h[0] stays zero, as the
      // sample before the start.
      for (int k = 1; k < 4; ++k) v.h[k] = next(v);
    }
    for (int t2 = 0; t2 < 8; ++t2) {
      voiceFir_[t2] = Params::kVoiceFir[t2] / 32768.0f;
      echoFir_[t2] = Params::kEchoFir[t2] / 32768.0f;
    }
    for (int c = 0; c < 4; ++c) iir_[c] = Params::kIir[c] / 32768.0f;
    lowPass_ = Params::kLowPass / 32768.0f;
    for (int j = 0; j < kChains; ++j) rings_[j].assign(std::size_t{p.blocks(j)} * kDspSubframeSamples, 0.0f);
  }

  void mixOneSecond(std::vector<std::int16_t>& out) {
    out.resize(std::size_t{kSubframesPerSecond} * kDspSubframeSamples * 2);
    for (int s = 0; s < kSubframesPerSecond; ++s) mixSubframe(&out[std::size_t{static_cast<unsigned>(s)} * 160]);
  }

 private:
  struct Voice {
    // index is the next source sample to read; phase is the position between samples in units of
    // 1/65536.
    std::uint32_t index = 0, phase = 0, step = 0;
    // The frame now held in samples; -1 means none, so the first next() decodes.
    std::int32_t frame = -1;
    int hist1 = 0, hist2 = 0;
    float h[4] = {}, samples[16] = {};
    float firHistory[8] = {}, x1 = 0, y1 = 0, y2 = 0, lowPass = 0;
    float gain[3] = {};
    int bus[3] = {};
  };

  // The ADPCM predictor is exact integer arithmetic (the encoder predicts with it), so this part
  // stays in integers; the samples leave it as floats.
  void decode(Voice& v, std::uint32_t frame) {
    // A frame is 9 bytes: a header, then 16 nibbles with the high one first. The header's low half
    // picks the coefficient pair, its high half the shift. Frames must be decoded in order,
    // because hist1 and hist2 carry over from one to the next.
    const std::uint8_t* f = wave_.data() + std::size_t{frame} * 9;
    const int c1 = adpcm_[f[0] & 15][0], c2 = adpcm_[f[0] & 15][1];
    const int shift = f[0] >> 4;
    for (int n = 0; n < 16; ++n) {
      const int nibble = (f[1 + n / 2] >> (n % 2 == 0 ? 4 : 0)) & 15;
      // Nibbles are signed: 14 means -2, and with shift 5 gives -64. The coefficients have 11
      // fraction bits, so c1 = 2048, c2 = 0 and hist1 = 1000 add 1000, for a sample of 936.
      const int s = std::clamp((nibble >= 8 ? nibble - 16 : nibble) * (1 << shift) + ((c1 * v.hist1 + c2 * v.hist2) >> 11),
                               -32768, 32767);
      v.samples[n] = static_cast<float>(s);
      v.hist2 = v.hist1;
      v.hist1 = s;
    }
    v.frame = static_cast<std::int32_t>(frame);
  }
  float next(Voice& v) {
    // The loop restarts with the zero history of the first pass, so every pass yields the same
    // samples. Clearing frame forces a decode even if the wave were a single frame long.
    if (v.index >= kWaveSamples) {
      v.index = 0;
      v.hist1 = v.hist2 = 0;
      v.frame = -1;
    }
    if (static_cast<std::int32_t>(v.index >> 4) != v.frame) decode(v, v.index >> 4);
    return v.samples[v.index++ & 15];
  }

  // Filters in place over 8 + 80 values. Output m reads a[m] to a[m + 7] and overwrites only a[m],
  // which no later output needs; the last eight entries keep their input values.
  void fir(float* a, const float* c) {
    for (int m = 0; m < kDspSubframeSamples; ++m) {
      float sum = 0;
      for (int t = 0; t < 8; ++t) sum += c[t] * a[m + t];
      a[m] = sum;
    }
  }

  void mixSubframe(std::int16_t* out) {
    float buses[2 + kChains][kDspSubframeSamples] = {};
    // The echoes are read before the voices are mixed. The slot read here is the one refilled at
    // the end of the sub-frame, so the delay is the whole ring: 4 sub-frames, or 320 samples, for
    // chain 0.
    for (int j = 0; j < kChains; ++j) {
      float a[8 + kDspSubframeSamples];
      std::memcpy(a, echoHistory_[j], sizeof echoHistory_[j]);
      std::memcpy(a + 8, &rings_[j][std::size_t{echoIndex_[j]} * kDspSubframeSamples], sizeof(float) * 80);
      // The last eight unfiltered samples go in front of the next sub-frame, so that the taps run
      // across the boundary without a gap.
      std::memcpy(echoHistory_[j], a + kDspSubframeSamples, sizeof echoHistory_[j]);
      fir(a, echoFir_);
      const float va = Params::kEchoVolumeA / 32768.0f, vb = Params::kEchoVolumeB / 32768.0f;
      for (int k = 0; k < kDspSubframeSamples; ++k) {
        buses[0][k] += va * a[k];
        buses[1][k] += vb * a[k];
      }
      fir(a, echoFir_);
      // The twice-filtered echo is the feedback: it starts off the chain's bus, and the voices add
      // to it below. This copy overwrites the bus, so it must come before them. The taps sum to
      // 22400 / 32768, about 0.68, or 0.47 over two passes, so the echo dies away.
      std::memcpy(buses[2 + j], a, sizeof(float) * kDspSubframeSamples);
    }
    for (Voice& v : voices_) {
      float x[kDspSubframeSamples];
      std::uint32_t phase = v.phase;
      for (int k = 0; k < kDspSubframeSamples; ++k) {
        // The top six bits of the fraction choose one of 64 rows of taps: phase 0xC000 uses row
        // 48.
        const float* c = resample_[(phase >> 10) & 63];
        x[k] = c[0] * v.h[0] + c[1] * v.h[1] + c[2] * v.h[2] + c[3] * v.h[3];
        phase += v.step;
        // A loop and not a single test, because the fastest voice steps by 81408: from phase 60000
        // it reaches 141408 and moves on two samples, leaving 10336.
        while (phase > 0xFFFF) {
          phase -= 0x10000;
          v.h[0] = v.h[1];
          v.h[1] = v.h[2];
          v.h[2] = v.h[3];
          v.h[3] = next(v);
        }
      }
      v.phase = phase;
      if (params_.filters) {
        float a[8 + kDspSubframeSamples];
        std::memcpy(a, v.firHistory, sizeof v.firHistory);
        std::memcpy(a + 8, x, sizeof x);
        std::memcpy(v.firHistory, a + kDspSubframeSamples, sizeof v.firHistory);
        for (int k = 0; k < kDspSubframeSamples; ++k) {
          float sum = 0;
          for (int t = 0; t < 8; ++t) sum += voiceFir_[t] * a[k + t];
          x[k] = sum;
        }
        for (int k = 0; k < kDspSubframeSamples; ++k) {
          // The coefficients come to 0.75, 0.0625, 0.125 and -0.0625, for the current input, the
          // previous input and the last two outputs. y2 must take the old y1 before y1 is
          // replaced.
          const float y = iir_[0] * x[k] + iir_[1] * v.x1 + iir_[2] * v.y1 + iir_[3] * v.y2;
          v.x1 = x[k];
          v.y2 = v.y1;
          v.y1 = y;
          x[k] = y;
        }
        float p = v.lowPass;
        // One-pole smoothing with a factor of 0.25: from p = 0, two inputs of 1000 give 750 and
        // then 937.5. p is kept in the voice for the next sub-frame.
        for (int k = 0; k < kDspSubframeSamples; ++k) x[k] = p = x[k] + lowPass_ * (p - x[k]);
        v.lowPass = p;
      }
      for (int c = 0; c < 3; ++c) {
        float* bus = buses[v.bus[c]];
        for (int k = 0; k < kDspSubframeSamples; ++k) bus[k] += v.gain[c] * x[k];
      }
    }
    for (int j = 0; j < kChains; ++j) {
      // The bus now holds feedback plus this sub-frame's voices, and replaces the slot read at the
      // top.
      std::memcpy(&rings_[j][std::size_t{echoIndex_[j]} * kDspSubframeSamples], buses[2 + j], sizeof(float) * 80);
      echoIndex_[j] = (echoIndex_[j] + 1) % params_.blocks(j);
    }
    for (int k = 0; k < kDspSubframeSamples; ++k) {
      // Clamped before the cast, as converting an out-of-range float to a 16-bit integer is
      // undefined.
      out[k] = static_cast<std::int16_t>(std::clamp(buses[0][k], -32768.0f, 32767.0f));
      out[kDspSubframeSamples + k] = static_cast<std::int16_t>(std::clamp(buses[1][k], -32768.0f, 32767.0f));
    }
  }

  Params params_;
  std::vector<std::uint8_t> wave_;
  float resample_[64][4];
  int adpcm_[16][2];
  float voiceFir_[8], echoFir_[8], iir_[4], lowPass_;
  Voice voices_[kVoices];
  std::vector<float> rings_[kChains];
  float echoHistory_[kChains][8] = {};
  std::uint32_t echoIndex_[kChains] = {};
};

// One scene with both renderers, built from the same encoded wave, parameters and tables.
struct Pair {
  explicit Pair(bool filters)
      : wave(fixtures::audio::encode_adpcm4(fixtures::audio::sine(250, kWaveSamples, 10000)).frames),
        mixer(Params{filters}, wave),
        plain(Params{filters}, wave, port::audio::unpack_dsp_tables(dspTableWords())) {}
  // Must stay declared before mixer and plain: members are built in declaration order, and both
  // constructors read it.
  std::vector<std::uint8_t> wave;
  MixerSide mixer;
  FloatSide plain;
  std::vector<std::int16_t> mixed, mixedPlain;
};

Pair& ThePair(bool filters) {
  // The first call builds both scenes, whichever is asked for. They then live on, so voices and
  // echoes continue from one rendered second to the next, also between the ratio runs and the
  // benchmark cases.
  static Pair echoes(false), everything(true);
  return filters ? everything : echoes;
}

// Times both sides back to back in each repetition, so that slow drift in the machine's speed
// affects both halves of a ratio about equally.
void InterleavedRatios(const char* what, bool filters, int repetitions) {
  Pair& p = ThePair(filters);
  std::vector<double> ratio, share;
  for (int r = 0; r < repetitions; ++r) {
    const double t0 = ThreadSeconds();
    p.mixer.mixOneSecond(p.mixed);
    const double t1 = ThreadSeconds();
    p.plain.mixOneSecond(p.mixedPlain);
    const double t2 = ThreadSeconds();
    ratio.push_back((t1 - t0) / (t2 - t1));
    // Each call renders one second of sound, so CPU seconds times 100 is the share of a core:
    // 0.012 s is 1.2 %.
    share.push_back((t1 - t0) * 100.0);
  }
  // Levels are taken from the last repetition only. Near silence on either side ends the process
  // with code 1 before any ratio is printed.
  const double a = Level(p.mixed), b = Level(p.mixedPlain);
  std::printf("%s (mean |sample| %.0f, float loop %.0f):\n", what, a, b);
  if (a < 100 || b < 100) {
    std::printf("  one side rendered silence: the comparison does not hold\n");
    std::exit(1);
  }
  kvr::bench::print_spread("  mixer CPU / float loop CPU", ratio, "", 2);
  kvr::bench::print_spread("  mixer CPU for one second of output", share, " % of a core", 2);
}

// Argument 0 picks the scene with echoes only, 1 the one with every filter. The scene is fetched
// outside the timed loop, so building it is not measured.
void BM_Mixer(benchmark::State& state) {
  Pair& p = ThePair(state.range(0) != 0);
  for (auto _ : state) p.mixer.mixOneSecond(p.mixed);
}
BENCHMARK(BM_Mixer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FloatLoop(benchmark::State& state) {
  Pair& p = ThePair(state.range(0) != 0);
  for (auto _ : state) p.plain.mixOneSecond(p.mixedPlain);
}
BENCHMARK(BM_FloatLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// --pairs=N: interleaved pairs per scene (default 15); other arguments go to Google Benchmark,
// whose cases give the raw times.
int main(int argc, char** argv) {
  int pairs = 15;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    // Never fewer than 7 pairs: --pairs=3 gives 7, and so does text that is not a number, which
    // atoi reads as 0.
    if (std::strncmp(argv[i], "--pairs=", 8) == 0) pairs = std::max(7, std::atoi(argv[i] + 8));
    else rest.push_back(argv[i]);
  }
  std::printf("DSP mixer against a plain float loop, 64 ADPCM voices, one second of output; %d interleaved pairs\n",
              pairs);
  // The ratios run before Google Benchmark sees its arguments, so an unknown flag ends the program
  // with code 2 only after they are printed.
  InterleavedRatios("four echo chains, three gains per voice", false, pairs);
  InterleavedRatios("every stage on: the per-voice FIR, IIR and low-pass as well", true, pairs);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
