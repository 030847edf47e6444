// DSP frames, the kernel's per-sub-frame update and the DAC mixer.
#include "Zsound/ZSIDspFrame.h"

#include <cmath>
#include <cstring>

#include "Zcore/ZCOAddress.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "port/audio/audio.h"
#include "port/console/dsp/ai.h"
#include "port/console/dsp/dsp.h"
#include "port/console/os/os_interrupt.h"
#include "port/console/os/os_time.h"

namespace {

// Moves sound from the DSP to the audio DMA through two rings of three buffers. dspFrameRing gives
// the DSP a buffer to fill and runs the kernel update; dacMix takes a frame, adds the external
// source and packs it as stereo words, which dacDmaDone passes to the DMA. Taking a frame also
// restarts DSP work that had stopped for lack of room. dspInit and dacInit must run before their
// rings are used.
constexpr std::uint32_t kFrameSamples = kDspFrameSamples;
constexpr std::uint32_t D = kDacFrames;
constexpr std::uint8_t kLoadStopPriority = 126;
constexpr std::uint32_t kVoiceQueueCapacity = 32;

// Owned by the audio thread.
struct FrameRing {
  std::int16_t* buffers[3] = {};
  int write = 2;
  int read = 0;
  // Stays true from the start of a frame until a later start finds no free buffer; the next take
  // then starts one itself.
  bool busy = false;
  std::uint32_t updates = 0;
  std::uint32_t lastTick = 0;
};
FrameRing sFrames;

struct DacRing {
  std::uint32_t* buffers[3] = {};
  int mixIndex = 0;
  std::uint32_t* lastFinished = nullptr;
  std::uint32_t* pending = nullptr;
  std::uint32_t misses = 0;
  std::uint32_t mixes = 0;
  DacExternalSource external = nullptr;
  std::uint32_t externalMode = 0;
  float curveA[257] = {};
  float curveB[257] = {};
};
DacRing sDac;

const DspFrameIo kConsoleIo{DSPTaskYield, DSPSendActivityMask, AISetupDma};
const DspFrameIo* sFrameIo = &kConsoleIo;

void UpdateHandles() {
  const std::uint32_t now = OSTickNow();
  // Unsigned subtraction keeps the interval right when the tick count wraps.
  const std::uint32_t d = now - sFrames.lastTick;
  sFrames.lastTick = now;
  std::uint32_t* history = dspLoadHistory();
  const std::uint32_t left = subframesLeft();
  // Seven sub-frames left fills slot 0, one left fills slot 6; the test keeps the unsigned index
  // from wrapping.
  if (left <= 7) history[7 - left] = d;
  // Compares the first interval with this one: 1000 ticks against 2000 gives 0.5, and a limit
  // above that triggers the stop. With seven left the interval would only be compared with itself.
  if (left != 7 && dspLoadLimit() > static_cast<float>(history[0]) / static_cast<float>(d)) {
    dspForceStopAny(kLoadStopPriority);
  }
  for (std::uint32_t i = 0; i < 64; ++i) {
    DspVoiceHandle* h = dspHandle(i);
    if (h->mState == kDspHandleFree) continue;
    DspVoiceBlock* v = h->mVoice;
    if (v->ended != 0) {
      // The returned countdown is decremented later in this same pass, so a return of 1 brings the
      // callback with 0 at once.
      if (h->mCallback != nullptr) h->mCountdown = static_cast<std::int16_t>(h->mCallback(h, 2));
      v->active = 0;
    }
    if (h->mState != kDspHandleReleasing) {
      ++v->age;
      if (v->age == h->mFrameCount && h->mCallback != nullptr) h->mCallback(h, 4);
    }
    if (h->mCallback != nullptr) {
      const std::int16_t before = h->mCountdown;
      --h->mCountdown;
      // A callback that returns 3 is called again on the third update after this one. Returning 0
      // makes the voice inactive and services the voice queue.
      if (before == 1) {
        h->mCountdown = static_cast<std::int16_t>(h->mCallback(h, 0));
        if (h->mCountdown == 0) {
          v->active = 0;
          voiceQueueService(1);
        }
      }
    }
  }
  voiceQueueUpdate();
}

}  // namespace

void dspInit() {
  dspFrameRing(0);
  dspAllocBlocks();
  dspInitHandles();
  channelsInit();
  voiceQueueInit(kVoiceQueueCapacity);
}

std::int16_t* dspFrameRing(int op) {
  FrameRing& r = sFrames;
  switch (op) {
    case 0:
      for (std::int16_t*& b : r.buffers) {
        // 2240 bytes: 560 left samples, then 560 right ones, two bytes each. A repeated
        // initialisation clears and reuses the buffers.
        if (b == nullptr) b = static_cast<std::int16_t*>(audioAlloc(4 * kFrameSamples));
        if (b != nullptr) audioZero(b, 4 * kFrameSamples);
      }
      // With these values a start finds no room, as the buffer after 2 is 0, the one being read.
      // The first take moves reading to 1 and then starts buffer 0.
      r.write = 2;
      r.read = 0;
      r.busy = false;
      return nullptr;
    case 1: {
      const int next = (r.write + 1) % 3;
      if (next == r.read) {
        r.busy = false;
        return nullptr;
      }
      r.write = next;
      setSubframesLeft(7);
      std::int16_t* buffer = r.buffers[next];
      sFrameIo->taskYield(7, ZCOAddress32(buffer), ZCOAddress32(buffer + kFrameSamples));
      r.busy = true;
      ++r.updates;
      dspFrameUpdate();
      return buffer;
    }
    case 2: {
      const int next = (r.read + 1) % 3;
      if (next != r.write) {
        r.read = next;
      } else {
        // No new frame: the last one again, each half held at its last sample.
        std::int16_t* b = r.buffers[r.read];
        const std::int16_t lastLeft = b[kFrameSamples - 1];
        const std::int16_t lastRight = b[2 * kFrameSamples - 1];
        for (std::uint32_t i = 0; i < kFrameSamples; ++i) {
          b[i] = lastLeft;
          b[kFrameSamples + i] = lastRight;
        }
      }
      if (!r.busy) dspFrameRing(1);
      return r.buffers[r.read];
    }
    default:
      return nullptr;
  }
}

void dspKickFrame() { dspFrameRing(1); }
std::int16_t* dspTakeFrame() { return dspFrameRing(2); }
bool dspFrameBusy() { return sFrames.busy; }

void dspFrameUpdate() {
  profileBegin(0, "SFR-UPDATE");
  kernelRunFirstCallbacks();
  UpdateHandles();
  sFrameIo->sendActivityMask();
  kernelRunCallbacks();
  profileEnd(0);
}

void dacInit() {
  for (std::uint32_t*& b : sDac.buffers) {
    if (b == nullptr) b = static_cast<std::uint32_t*>(audioAlloc(D * 4));
    if (b != nullptr) audioZero(b, D * 4);
  }
  sDac.mixIndex = 0;
  sDac.lastFinished = nullptr;
  sDac.pending = nullptr;
  // Mixing begins at buffer 0, so the cleared buffer 2 can play as silence meanwhile.
  sFrameIo->setupDma(sDac.buffers[2], D * 4);
  const float halfPi = static_cast<float>(std::acos(-1.0) / 2.0);
  // The 257th point serves an input of 1. curveA climbs from 0 to 1, about 0.707 at 128; curveB
  // climbs from about 0.49 to about 0.87.
  for (int i = 0; i <= 256; ++i) {
    sDac.curveA[i] = std::sin(static_cast<float>(i) * halfPi / 256.0f);
    sDac.curveB[i] = std::sin((static_cast<float>(i) * 0.34776f / 256.0f + 0.32612f) * halfPi);
  }
}

// The 32-bit sum can leave the 16-bit range before it is tested: 30000 + 5000 gives 32767. A sum
// of exactly -32768 is kept.
std::int16_t dacSaturatedAdd(std::int16_t sample, std::int32_t add) {
  const std::int32_t sum = sample + add;
  if (sum < -32768) return -32767;
  if (sum > 32767) return 32767;
  return static_cast<std::int16_t>(sum);
}

namespace {

std::int16_t LeftOf(std::uint32_t frame) { return static_cast<std::int16_t>(frame >> 16); }
std::int16_t RightOf(std::uint32_t frame) { return static_cast<std::int16_t>(frame & 0xFFFF); }
// The unsigned 16-bit casts keep a negative right sample's sign out of the left half: left 1 and
// right -1 give 0x0001FFFF.
std::uint32_t Frame(std::int16_t left, std::int16_t right) {
  return std::uint32_t{static_cast<std::uint16_t>(left)} << 16 | static_cast<std::uint16_t>(right);
}

void MixExternal(std::uint32_t* dac) {
  DacExternalSource source = sDac.external;
  if (source == nullptr) return;
  switch (sDac.externalMode) {
    case 0:
    case 1: {
      const char* name = sDac.externalMode == 0 ? "MONO-MIX" : "MONO(W)-MIX";
      const std::int16_t* s = source(D, name, dac);
      if (s == nullptr) return;
      // Mode 1 adds the single channel inverted on the left and unchanged on the right.
      const int leftSign = sDac.externalMode == 0 ? 1 : -1;
      for (std::uint32_t k = 0; k < D; ++k) {
        dac[k] = Frame(dacSaturatedAdd(LeftOf(dac[k]), leftSign * s[k]), dacSaturatedAdd(RightOf(dac[k]), s[k]));
      }
      return;
    }
    case 2: {
      const std::int16_t* s = source(D, "DSPMIX", dac);
      if (s == nullptr) return;
      profileBegin(1, "MIXING");
      for (std::uint32_t k = 0; k < D; ++k) {
        dac[k] = Frame(dacSaturatedAdd(LeftOf(dac[k]), s[k]), dacSaturatedAdd(RightOf(dac[k]), s[kFrameSamples + k]));
      }
      profileEnd(1);
      return;
    }
    case 3: {
      const std::int16_t* s = source(D, nullptr, nullptr);
      if (s == nullptr) return;
      // The DAC layout: each frame's right sample first in memory.
      for (std::uint32_t k = 0; k < D; ++k) {
        dac[k] = Frame(dacSaturatedAdd(LeftOf(dac[k]), s[2 * k + 1]), dacSaturatedAdd(RightOf(dac[k]), s[2 * k]));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::uint32_t dacMix() {
  profileBegin(2, "DSPMIX");
  ++sDac.mixes;
  const std::int16_t* dsp = dspTakeFrame();
  std::uint32_t* dac = sDac.buffers[sDac.mixIndex];
  for (std::uint32_t k = 0; k < D; ++k) dac[k] = Frame(dsp[k], dsp[kFrameSamples + k]);
  MixExternal(dac);
  port::audio::mix_mode(dsp, dsp + kFrameSamples, dac, D);
  // Interrupts are blocked so that an interrupt cannot see the finished buffer without the
  // advanced index.
  const int enabled = OSBlockInterrupts();
  sDac.lastFinished = dac;
  const int mixed = sDac.mixIndex;
  sDac.mixIndex = (sDac.mixIndex + 1) % 3;
  OSSetInterruptState(enabled);
  profileEnd(2);
  // The next buffer to mix, counted from 1: mixing buffer 0 returns 2, mixing buffer 2 returns 1.
  return static_cast<std::uint32_t>((mixed + 1) % 3 + 1);
}

// Hands the last mix to the DMA and mixes the next. With nothing ready it counts a miss and only
// mixes: straight after dacInit, the first call mixes buffer 0 and the second sends it and mixes
// buffer 1.
void dacDmaDone() {
  std::uint32_t* buffer = sDac.pending;
  if (buffer == nullptr && sDac.lastFinished != nullptr) {
    buffer = sDac.lastFinished;
    sDac.pending = buffer;
    sDac.lastFinished = nullptr;
  }
  if (buffer != nullptr) {
    sFrameIo->setupDma(buffer, D * 4);
    sDac.pending = nullptr;
    if (sDac.lastFinished != nullptr) return;
  } else {
    ++sDac.misses;
  }
  dacMix();
}

void dacSetExternalSource(DacExternalSource callback, std::uint32_t mode) {
  sDac.external = callback;
  sDac.externalMode = mode;
}

DacExternalSource dacExternalSource(std::uint32_t* mode) {
  if (mode != nullptr) *mode = sDac.externalMode;
  return sDac.external;
}

std::uint32_t dacMissCount() { return sDac.misses; }
std::uint32_t dacMixCount() { return sDac.mixes; }
void dspSetFrameIo(const DspFrameIo* io) { sFrameIo = io != nullptr ? io : &kConsoleIo; }
std::uint32_t* dacBuffer(int i) { return sDac.buffers[i % 3]; }

namespace {
// Maps 0 to 1 onto the table and clamps the rest: 0.5 gives 128, 1.5 gives 256.
int CurveIndex(float x) {
  const int i = static_cast<int>(x * 256.0f);
  return i < 0 ? 0 : (i > 256 ? 256 : i);
}
}  // namespace

float curveSin(float x) { return sDac.curveA[CurveIndex(x)]; }
float curveSinOffset(float x) { return sDac.curveB[CurveIndex(x)]; }
