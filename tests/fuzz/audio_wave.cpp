// Fuzz target: the DSP mixer's wave reading. Voice records from the input (format, loop points,
// source address, pitch, filters, routing) play from the rest of the input as audio memory, which
// is exactly as large as given, for three DSP frames in stereo and in six channels.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Zsound/ZSIDspVoice.h"
#include "port/audio/dsp_mixer_core.h"
#include "tools/fixtures/audio/audio_fixtures.h"

namespace {

using fixtures::audio::FuzzVoice;

constexpr std::uint16_t kFormats[] = {0, 1, 2, 3, 5, 8, 9, 16, 33};

bool KnownFormat(std::uint8_t f) {
  for (std::uint16_t k : kFormats) {
    if (k == f) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kRecords = sizeof(FuzzVoice) * fixtures::audio::kFuzzVoices;
  if (size < kRecords || size > kRecords + 0x20000) return 0;
  std::vector<std::uint8_t> aram(data + kRecords, data + size);
  auto blocks = std::make_unique<DspVoiceBlock[]>(64);
  auto fx = std::make_unique<DspFxDescriptor[]>(4);
  std::memset(static_cast<void*>(blocks.get()), 0, sizeof(DspVoiceBlock) * 64);
  std::memset(static_cast<void*>(fx.get()), 0, sizeof(DspFxDescriptor) * 4);
  // The host ring of format 33 and the echo rings are the engine's: the harness owns them.
  std::vector<std::uint16_t> ring(256, 0x1234);
  std::vector<std::int16_t> echo(4 * 80, 0);
  for (int j = 0; j < 2; ++j) {
    fx[j].mode = static_cast<std::uint16_t>(j + 1);
    fx[j].blocks = 2;
    fx[j].ring = echo.data() + j * 160;
    fx[j].busA = 0x0D00;
    fx[j].volumeA = 0x2000;
    fx[j].busB = 0x0C00;
    fx[j].volumeB = 0x1000;
    fx[j].fir[0] = 0x4000;
  }
  std::uint64_t mask = 0;
  for (int i = 0; i < fixtures::audio::kFuzzVoices; ++i) {
    FuzzVoice f;
    std::memcpy(&f, data + i * sizeof(FuzzVoice), sizeof f);
    if (!KnownFormat(f.format)) continue;
    DspVoiceBlock* v = &blocks[i];
    dspResetVoice(v);
    v->format = f.format;
    v->samplesPerBlock = (f.format == 5 || f.format == 9) ? 16 : 1;
    v->loop = f.flags & 1;
    v->release = (f.flags >> 1) & 1;
    v->autoMode = (f.flags >> 2) & 1;
    v->pause = (f.flags >> 3) & 1;
    v->pitch = f.pitch;
    v->filterMode = f.filterMode;
    v->lowPass = f.lowPass;
    v->source = f.source;
    v->loopStart = static_cast<std::int32_t>(f.loopStart);
    v->end = f.end;
    std::memcpy(v->fir, f.fir, sizeof f.fir);
    std::memcpy(v->iir, f.iir, sizeof f.iir);
    for (int c = 0; c < 2; ++c) v->outputs[c] = {f.bus[c], f.volume, static_cast<std::int16_t>(f.volume / 2), 0, f.delay};
    v->autoPan = static_cast<std::uint16_t>(f.pan << 8 | (f.pan & 0x7F));
    v->autoTarget = f.volume;
    v->autoFx = static_cast<std::int16_t>(f.lowPass);
    if (f.format == 33) {
      v->source = reinterpret_cast<std::uintptr_t>(ring.data());
      // The ring length is the upper half of the end field; the harness's ring holds 256.
      v->end = (f.end & 0x00FF0000u) | (f.end & 0xFFFF);
      v->ringToPlay = static_cast<std::int32_t>(f.loopStart % 1000) - 1;
    }
    dspStartVoice(v);
    mask |= std::uint64_t{1} << (63 - i);
  }
  port::audio::DspMixerCore mixer(
      port::audio::AramView{aram.data(), static_cast<std::uint32_t>(aram.size())});
  mixer.setup(64, blocks.get(), fx.get(), dspTableWords());
  std::int16_t left[560], right[560];
  for (int frame = 0; frame < 3; ++frame) {
    mixer.set_output_channels(frame == 2 ? 6 : 2);
    mixer.reset(7, left, right, 0x1000);
    for (int s = 0; s < 8; ++s) mixer.mix_subframe(mask);
  }
  return 0;
}
