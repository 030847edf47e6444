// kvr_audio_render OUT.wav [SECONDS]: renders synthetic voices through the DSP mixer emulation to
// a stereo WAV file at 32 kHz. A looping 16-bit PCM tone on the left with an echo, and a looping
// 4-bit ADPCM tone auto-panned to the right, so decoder, resampler, ramps, panning and echo can be
// heard and inspected without game data. KVR_PORT_AUDIO_LOG prints the mixer's log as in the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/audio_fixtures.h"
#include "tools/common/cli.h"

namespace {

constexpr std::uint32_t kPcmAt = 0x1000;
constexpr std::uint32_t kAdpcmAt = 0x20000;

void SetSource(DspVoiceBlock* v, std::uint8_t formatIndex, std::uint32_t address, std::uint32_t samples,
               std::int16_t hist1, std::int16_t hist2) {
  DspWaveSource wave{};
  wave.mFormatIndex = formatIndex;
  wave.mLoop = 1;
  wave.mLoopStart = 0;
  wave.mLoopEnd = samples;
  wave.mSampleCount = samples;
  wave.mLoopHist1 = hist1;
  wave.mLoopHist2 = hist2;
  dspResetVoice(v);
  dspSetWave(v, &wave, address);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_audio_render OUT.wav [SECONDS]\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_audio_render", kUsage); code >= 0) return code;
  if (argc < 2 || argc > 3) return kvr::tools::cliUsage(kUsage);
  const double seconds = argc == 3 ? std::atof(argv[2]) : 2.0;
  if (!(seconds > 0.0 && seconds <= 600.0)) {
    std::fprintf(stderr, "kvr_audio_render: %s seconds is outside 0 .. 600\n", argv[2]);
    return 2;
  }
  std::vector<std::uint8_t> aram(0x40000, 0);
  // 400 Hz repeats every 80 samples, 500 Hz every 64: both loops close without a click.
  const std::vector<std::int16_t> tone = fixtures::audio::sine(400, 8000, 12000);
  const fixtures::audio::Bytes pcm = fixtures::audio::pcm16_big_endian(tone);
  std::memcpy(aram.data() + kPcmAt, pcm.data(), pcm.size());
  const fixtures::audio::Adpcm adpcm = fixtures::audio::encode_adpcm4(fixtures::audio::sine(500, 4096, 12000));
  std::memcpy(aram.data() + kAdpcmAt, adpcm.frames.data(), adpcm.frames.size());

  auto blocks = std::make_unique<DspVoiceBlock[]>(64);
  auto fx = std::make_unique<DspFxDescriptor[]>(4);
  std::memset(static_cast<void*>(blocks.get()), 0, sizeof(DspVoiceBlock) * 64);
  std::memset(static_cast<void*>(fx.get()), 0, sizeof(DspFxDescriptor) * 4);
  std::vector<std::int16_t> echoRing(8 * 80, 0);
  fx[0].mode = 1;  // feedback through the low-pass FIR
  fx[0].blocks = 8;
  fx[0].ring = echoRing.data();
  fx[0].busA = 0x0D00;
  fx[0].volumeA = 0x3000;
  fx[0].busB = 0x0D60;
  fx[0].volumeB = 0x2000;
  const std::int16_t lowPass[8] = {0x0800, 0x0800, 0x0800, 0x0800, 0x0800, 0x0800, 0x0800, 0x0800};
  std::memcpy(fx[0].fir, lowPass, sizeof lowPass);

  DspVoiceBlock* left = &blocks[0];
  SetSource(left, 3, kPcmAt, static_cast<std::uint32_t>(tone.size()), 0, 0);
  dspSetPitch(left, 0x1000);
  dspSetOutputBus(left, 0, 1);  // front left
  dspSetOutputBus(left, 1, 3);  // echo 0 input
  dspSetOutput(left, 0, 0, 0);
  dspSetOutputTarget(left, 0, 0x6000, 0);  // fades in over the first sub-frames
  dspSetOutput(left, 1, 0x3000, 0);
  dspStartVoice(left);

  DspVoiceBlock* right = &blocks[1];
  SetSource(right, 0, kAdpcmAt, static_cast<std::uint32_t>(adpcm.decoded.size()), 0, 0);
  dspSetPitch(right, 0x1000);
  dspSetAuto(right, 0x6000, 127, 0, 0);
  dspSnapAutoVolume(right);
  right->autoCurrent = 0x6000;
  dspStartVoice(right);

  port::audio::MixerSwitches switches;
  switches.log = std::getenv("KVR_PORT_AUDIO_LOG") != nullptr;
  port::audio::DspMixerCore mixer(port::audio::AramView{aram.data(), static_cast<std::uint32_t>(aram.size())},
                                  switches);
  mixer.setup(64, blocks.get(), fx.get(), dspTableWords());
  std::int16_t bufferLeft[560], bufferRight[560];
  std::vector<std::int16_t> out;
  const auto frames = static_cast<std::uint32_t>(seconds * 32000.0 / 560.0 + 0.5);
  for (std::uint32_t f = 0; f < frames; ++f) {
    mixer.reset(7, bufferLeft, bufferRight, 0x1000);
    for (int s = 0; s < 7; ++s) mixer.mix_subframe(0xC000000000000000ull);
    for (int k = 0; k < 560; ++k) {
      out.push_back(bufferLeft[k]);
      out.push_back(bufferRight[k]);
    }
  }
  if (!fixtures::audio::write_wav(argv[1], 2, 32000, out)) {
    std::fprintf(stderr, "kvr_audio_render: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("kvr_audio_render: %u DSP frames (%.2f s) written to %s\n", frames, frames * 560 / 32000.0, argv[1]);
  return 0;
}
