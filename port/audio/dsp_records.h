// The records the engine's audio kernel writes and the DSP mixer emulation reads: the voice block,
// the echo descriptor and the DSP table words. Host byte order; both sides include this layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace port::audio {

inline constexpr int kDspVoices = 64;
inline constexpr int kDspSubframeSamples = 80;
inline constexpr int kDspFxChains = 4;

// One output channel of a voice (auto panning off).
struct DspVoiceOutput {
  std::uint16_t bus;
  std::int16_t target;
  std::int16_t current;
  std::uint8_t currentDelay;
  std::uint8_t targetDelay;
};
static_assert(sizeof(DspVoiceOutput) == 8);

// Fields not named are reserved and stay zero.
struct DspVoiceBlock {
  std::uint16_t active;        // 0x000
  std::uint16_t ended;         // 0x002
  std::uint16_t pitch;         // 0x004, 4.12
  std::uint16_t pad006;
  std::uint16_t startRequest;  // 0x008
  std::uint16_t endMark;       // 0x00A
  std::uint16_t pause;         // 0x00C
  std::uint16_t mixConfig;     // 0x00E
  DspVoiceOutput outputs[6];   // 0x010
  std::uint8_t pad040[0x10];
  std::uint16_t autoPan;       // 0x050, x << 8 | y
  std::int16_t autoFx;         // 0x052
  std::int16_t autoCurrent;    // 0x054
  std::int16_t autoTarget;     // 0x056
  std::uint16_t autoMode;      // 0x058
  std::uint8_t pad05a[6];
  std::uint16_t phase;         // 0x060
  std::uint16_t pad062;
  std::uint16_t samplesPerBlock;  // 0x064
  std::int16_t holdValue;      // 0x066
  std::int32_t ringPosition;   // 0x068, x 65536; its upper half (0x06A) is the ring start
  std::uint32_t ringLeft;      // 0x06C, x 65536
  std::uint32_t pad070;
  std::int32_t ringToPlay;     // 0x074, -1 = endless
  std::uint8_t pad078[8];
  std::int16_t firHistory[8];  // 0x080
  std::uint8_t pad090[0x18];
  std::int16_t iirX1;          // 0x0A8
  std::int16_t iirX2;          // 0x0AA
  std::int16_t iirY1;          // 0x0AC
  std::int16_t iirY2;          // 0x0AE
  std::uint8_t waveScratch[0x20];  // 0x0B0..0x0CF, cleared when a wave is set
  std::uint8_t pad0d0[0x30];
  std::uint16_t format;        // 0x100
  std::uint16_t loop;          // 0x102
  std::int16_t loopHist1;      // 0x104
  std::int16_t loopHist2;      // 0x106
  std::uint16_t filterMode;    // 0x108, bits 0-4 FIR taps, bit 5 IIR
  std::uint16_t release;       // 0x10A
  std::uint32_t age;           // 0x10C
  std::int64_t loopStart;      // 0x110, sign-extended; the low 32 bits count
  std::uint32_t end;           // 0x118; for format 33 its upper half (0x11A) is the ring length
  std::uint32_t pad11c;
  std::uint64_t source;        // 0x120, ARAM address, or for format 33 a host pointer
  std::int32_t sampleCount;    // 0x128
  std::int16_t fir[8];         // 0x12C
  std::uint8_t pad13c[0x18];
  std::int16_t iir[4];         // 0x154
  std::int16_t lowPass;        // 0x15C
  std::uint8_t pad15e[0x32];

  std::uint16_t ringStart() const { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(ringPosition) >> 16); }
  void setRingStart(std::uint16_t v) { ringPosition = static_cast<std::int32_t>(std::uint32_t{v} << 16); }
  std::uint16_t ringLength() const { return static_cast<std::uint16_t>(end >> 16); }
};

#define KVR_VOICE_AT(field, offset) static_assert(offsetof(DspVoiceBlock, field) == (offset), #field)
static_assert(sizeof(DspVoiceBlock) == 400);
KVR_VOICE_AT(active, 0x000);
KVR_VOICE_AT(ended, 0x002);
KVR_VOICE_AT(pitch, 0x004);
KVR_VOICE_AT(startRequest, 0x008);
KVR_VOICE_AT(endMark, 0x00A);
KVR_VOICE_AT(pause, 0x00C);
KVR_VOICE_AT(mixConfig, 0x00E);
KVR_VOICE_AT(outputs, 0x010);
KVR_VOICE_AT(autoPan, 0x050);
KVR_VOICE_AT(autoFx, 0x052);
KVR_VOICE_AT(autoCurrent, 0x054);
KVR_VOICE_AT(autoTarget, 0x056);
KVR_VOICE_AT(autoMode, 0x058);
KVR_VOICE_AT(phase, 0x060);
KVR_VOICE_AT(samplesPerBlock, 0x064);
KVR_VOICE_AT(holdValue, 0x066);
KVR_VOICE_AT(ringPosition, 0x068);
KVR_VOICE_AT(ringLeft, 0x06C);
KVR_VOICE_AT(ringToPlay, 0x074);
KVR_VOICE_AT(firHistory, 0x080);
KVR_VOICE_AT(iirX1, 0x0A8);
KVR_VOICE_AT(iirX2, 0x0AA);
KVR_VOICE_AT(iirY1, 0x0AC);
KVR_VOICE_AT(iirY2, 0x0AE);
KVR_VOICE_AT(waveScratch, 0x0B0);
KVR_VOICE_AT(format, 0x100);
KVR_VOICE_AT(loop, 0x102);
KVR_VOICE_AT(loopHist1, 0x104);
KVR_VOICE_AT(loopHist2, 0x106);
KVR_VOICE_AT(filterMode, 0x108);
KVR_VOICE_AT(release, 0x10A);
KVR_VOICE_AT(age, 0x10C);
KVR_VOICE_AT(loopStart, 0x110);
KVR_VOICE_AT(end, 0x118);
KVR_VOICE_AT(source, 0x120);
KVR_VOICE_AT(sampleCount, 0x128);
KVR_VOICE_AT(fir, 0x12C);
KVR_VOICE_AT(iir, 0x154);
KVR_VOICE_AT(lowPass, 0x15C);
#undef KVR_VOICE_AT

// One echo chain's buffer and routing.
struct DspFxDescriptor {
  std::uint16_t mode;    // 0 off; bit 0: no input FIR; bit 1: no feedback FIR
  std::uint16_t blocks;  // ring length in blocks of 80 samples
  std::uint32_t pad04;
  std::int16_t* ring;    // blocks x 80 samples in main memory
  std::uint16_t busA;
  std::int16_t volumeA;
  std::uint16_t busB;
  std::int16_t volumeB;
  std::int16_t fir[8];
};
static_assert(sizeof(DspFxDescriptor) == 40);
static_assert(offsetof(DspFxDescriptor, ring) == 8);
static_assert(offsetof(DspFxDescriptor, busA) == 16);
static_assert(offsetof(DspFxDescriptor, volumeB) == 22);
static_assert(offsetof(DspFxDescriptor, fir) == 24);

// The DSP's tables as the engine keeps them: 32-bit words of two 16-bit entries, the earlier in
// the high half.
struct DspTableWords {
  std::uint32_t resample[64 * 4 / 2];  // 64 phases x 4 taps, Q15
  std::uint32_t oscillators[4][32];    // four tables of 64
  std::uint32_t panSine[64];           // 128 entries
  std::uint32_t adpcm[16];             // (c1, c2) pairs, Q11
};

// The thirteen mix buses by index; -1 for an address that names none.
inline int dsp_bus_index(std::uint16_t address) {
  switch (address) {
    case 0x0D00: return 0;
    case 0x0D60: return 1;
    case 0x0DC0: return 2;
    case 0x0E20: return 3;
    case 0x0E80: return 4;
    case 0x0EE0: return 5;
    case 0x0CA0: return 6;
    case 0x0F40: return 7;
    case 0x0FA0: return 8;
    case 0x0B00: return 9;
    case 0x09A0: return 10;
    case 0x0C00: return 11;
    case 0x0C50: return 12;
    default: return -1;
  }
}

}  // namespace port::audio
