// Test environment of the channel layer and the sequencer: a roomy audio heap, fresh voice blocks
// and handles, channels and the waiting queue for every test, and the bank, wave-system and track
// tables made once and emptied for every test. Voices are driven by calling the handle update the
// way the audio thread does, without a mixer: a test ends a voice by setting its "ended" field.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Zcore/ZCOExpHeap.h"
#include "Zsound/ZSIAudioHeap.h"
#include "Zsound/ZSIAudioThread.h"
#include "Zsound/ZSIBank.h"
#include "Zsound/ZSIChannel.h"
#include "Zsound/ZSIDspFrame.h"
#include "Zsound/ZSIDspVoice.h"
#include "Zsound/ZSIKernelCallbacks.h"
#include "Zsound/ZSISeqTrack.h"
#include "Zsound/ZSIWaveSystem.h"
#include "tools/fixtures/audio/bank_fixtures.h"

namespace zsound_test {

inline void SilentYield(std::uint8_t, std::uint32_t, std::uint32_t) {}
inline std::int32_t SilentMask() { return -1; }
inline void SilentDma(void*, std::uint32_t) {}
inline const DspFrameIo kSilentIo{SilentYield, SilentMask, SilentDma};

inline constexpr std::uint32_t kTestTracks = 64;
inline constexpr std::uint32_t kTestRoots = 8;
inline constexpr std::uint32_t kWaveAreaBase = 0x100000;
inline constexpr std::uint32_t kWaveAreaSize = 0x200000;

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    setupAudioHeap(ZCOExpHeap::create(8u << 20, ZCOHeap::rootHeap(), false));
    kernelCallbacksInit();
    dspSetFrameIo(&kSilentIo);
    dacInit();  // the pan curves
    initBankTables(256);
    initWaveSystemTable(256);
    trackPoolCreate(kTestTracks, kTestRoots);
  }
};

// Fresh state for one test.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(mBlocks), 0, sizeof mBlocks);
    std::memset(static_cast<void*>(mFx), 0, sizeof mFx);
    dspAttachBlocks(mBlocks, mFx);
    dspInitHandles();
    dspSetOutputMode(1);
    dspSetSubframesPerUpdate(1);
    dspSetLevels(0.5f, 1.2f);
    setSubframesLeft(7);  // no load check between the updates of a test
    channelsInit();
    voiceQueueInit(32);
    for (std::uint32_t i = 0; i < 256; ++i) {
      setBank(i, nullptr);
      setBankIdMap(i, 0xFFFF);
      setWaveSystem(i, nullptr);
    }
    AramBlock::reset(getWaveArea());
    AramBlock::initHeap(getWaveArea(), kWaveAreaBase, kWaveAreaSize, 0);
    // Tracks as the pool made them: a track's group must not keep channels of an earlier test.
    for (std::uint32_t i = 0; SeqTrack* t = trackPoolTrack(i); ++i) SeqTrack::init(t);
    trackPoolReset();
    for (std::uint32_t i = 0; i < kTestRoots; ++i) {
      if (SeqTrack* root = rootTrack(i)) rootUnregister(root);
    }
  }
  // One audio update: the handle update (voice callbacks, waiting queue) and the kernel's
  // callbacks (sequencer roots), as for one sub-frame.
  void Update(int n = 1) {
    for (int i = 0; i < n; ++i) dspFrameUpdate();
  }
  alignas(32) DspVoiceBlock mBlocks[64];
  alignas(32) DspFxDescriptor mFx[4];
};

// A bank with one instrument (program 0) whose key region plays wave id `wave`, and a wave system
// whose one group holds that wave with the given base key; both loaded at index 0 with the group
// placed in audio memory.
struct SimpleBank {
  fixtures::audio::Bytes bank;
  fixtures::audio::Bytes system;
};

inline fixtures::audio::WaveSystemSpec OneWaveSystem(std::uint16_t id, std::uint8_t baseKey, float rate = 32000.0f) {
  fixtures::audio::WaveSpec w;
  w.baseKey = baseKey;
  w.rate = rate;
  w.size = 2000;
  w.sampleCount = 1000;
  w.loop = true;
  w.loopEnd = 1000;
  return {{{"tone.aw", {w}, {id}}}};
}

inline fixtures::audio::BankSpec OneInstrumentBank(std::uint32_t bankId, std::uint16_t wave, bool envelope = true) {
  fixtures::audio::BankSpec b;
  b.id = bankId;
  if (envelope) {
    fixtures::audio::OscSpec env;
    env.attack = {{0, 0, 32767}, {14, 0, 0}};
    env.release = {{0, 60, 0}, {15, 0, 0}};
    b.oscillators.push_back(env);
  }
  fixtures::audio::InstrumentSpec in;
  if (envelope) in.oscillators = {0, -1};
  in.keys = {{127, {{127, wave, 1.0f, 1.0f}}}};
  b.instruments[0] = in;
  return b;
}

// Loads both at index `index` and places the group; the data stays with the caller.
inline bool LoadSimple(SimpleBank& s, std::uint32_t index = 0) {
  if (!loadWaveSystem(index, s.system.data(), static_cast<std::uint32_t>(s.system.size()))) return false;
  if (!loadBank(index, s.bank.data(), static_cast<std::uint32_t>(s.bank.size()))) return false;
  if (!setBankWaveSystem(index, index)) return false;
  if (attachWaveGroup(index, 0, 0x1000) == 0) return false;
  *waveGroup(index, 0)->loadedFlag() = 0x1000;
  return true;
}

}  // namespace zsound_test
