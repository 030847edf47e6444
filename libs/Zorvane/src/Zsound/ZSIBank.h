// Instrument banks: the bank file's conversion to host order, the objects built from it (programs,
// instruments, percussion sets, oscillator definitions, effects), the table of loaded banks, and
// the start of a channel for a note of a bank program.
#pragma once

#include <cstdint>

#include "Zsound/ZSIOscillator.h"

struct Channel;
struct ChannelGroup;

inline constexpr std::uint32_t kBankTypeBasic = 0x42534943;       // BSIC
inline constexpr std::uint32_t kBankTypePercussion = 0x50455243;  // PERC
inline constexpr std::uint32_t kBankMinSize = 996;
inline constexpr std::uint32_t kBankMaxSize = 16777216;
inline constexpr std::uint32_t kBankPrograms = 256;
inline constexpr std::uint32_t kBankFirstPercussion = 228;
inline constexpr std::uint32_t kBankFirstOscillatorProgram = 240;
// The DSP's output rate, by which wave rates become tuning factors.
inline constexpr float kDspSampleRate = 32028.5f;

// What a program returns for a note; the caller fills the defaults in before asking.
struct ZSIKeyInfo {
  std::uint8_t mKind = 0;
  std::uint32_t mWaveId = 0;
  ZSIOscillatorDef* const* mOscillators = nullptr;
  std::uint32_t mOscillatorCount = 0;
  float mVolume = 1.0f;
  float mPitch = 1.0f;
  float mVolumeFactor = 1.0f;
  float mPitchFactor = 1.0f;
  float mPan = 0.5f;
  float mEffectSend = 0.0f;
  float mSurround = 0.0f;
  float mEffectPan = 0.5f;
  float mEffectSendByEffect = 0.0f;
  float mSurroundByEffect = 0.0f;
  std::uint8_t mPercussion = 0;
  std::uint16_t mReleaseTime = 0;
  std::int32_t mKeyRegion = 0;
};

class ZSIEffect {
 public:
  virtual float getValue(std::int32_t key, std::int32_t velocity) = 0;
  std::uint8_t mTarget = 0;
};

class ZSIRandEffect : public ZSIEffect {
 public:
  float getValue(std::int32_t key, std::int32_t velocity) override;
  float mCentre = 1.0f;
  float mSpread = 0.0f;
};

class ZSISenseEffect : public ZSIEffect {
 public:
  float getValue(std::int32_t key, std::int32_t velocity) override;
  std::uint8_t mSource = 0;
  std::uint8_t mCentre = 60;
  float mLow = 0.0f;
  float mHigh = 0.0f;
};

struct ZSIVelocityRegion {
  std::int32_t mHighVelocity = 0;
  std::uint32_t mWaveId = 0;
  float mVolume = 1.0f;
  float mPitch = 1.0f;
};

struct ZSIKeyRegion {
  std::int32_t mHighKey = -1;
  std::uint32_t mVelocityCount = 0;
  ZSIVelocityRegion* mVelocities = nullptr;
};

class ZSIProgram {
 public:
  virtual ~ZSIProgram() = default;
  virtual bool getKeyInfo(std::int32_t key, std::int32_t velocity, ZSIKeyInfo* info) = 0;
  virtual std::uint32_t getType() const = 0;
};

class ZSIInstrument : public ZSIProgram {
 public:
  bool getKeyInfo(std::int32_t key, std::int32_t velocity, ZSIKeyInfo* info) override;
  std::uint32_t getType() const override { return kBankTypeBasic; }
  std::int32_t mapKey(std::int32_t key) const { return key; }

  float mVolume = 1.0f;
  float mPitch = 1.0f;
  ZSIEffect* mEffects[4] = {};
  std::uint32_t mEffectCount = 4;
  ZSIOscillatorDef* mOscillators[2] = {};
  std::uint32_t mOscillatorCount = 0;
  std::uint32_t mKeyRegionCount = 0;
  ZSIKeyRegion* mKeyRegions = nullptr;
};

struct ZSIPercussionEntry {
  float mVolume = 1.0f;
  float mPitch = 1.0f;
  float mPan = 0.5f;
  std::uint16_t mReleaseTime = 1000;
  ZSIEffect* mEffects[2] = {};
  std::uint32_t mEffectCount = 0;
  std::uint32_t mVelocityCount = 0;
  ZSIVelocityRegion* mVelocities = nullptr;
};

class ZSIPercussionSet : public ZSIProgram {
 public:
  bool getKeyInfo(std::int32_t key, std::int32_t velocity, ZSIKeyInfo* info) override;
  std::uint32_t getType() const override { return kBankTypePercussion; }

  ZSIPercussionEntry* mEntries[128] = {};
};

class ZSIWaveSystemBase;

class ZSIBank {
 public:
  virtual ~ZSIBank() = default;
  virtual ZSIProgram* getProgram(std::uint32_t index) const {
    return index < mProgramCount ? mPrograms[index] : nullptr;
  }
  virtual std::uint32_t getType() const { return kBankTypeBasic; }

  ZSIWaveSystemBase* mWaveSystem = nullptr;
  ZSIProgram* mPrograms[kBankPrograms] = {};
  std::uint32_t mProgramCount = kBankPrograms;
};

// The key pitch table: entry k = 2^((k - 60) / 12).
const float* keyPitchTable();

// Converts a bank file in place (once); false when it is not an unconverted bank file.
bool convertBankFile(std::uint8_t* data, std::uint32_t size);
// Builds the bank's objects from converted data of `size` bytes; null when nothing could be built.
ZSIBank* buildBank(const std::uint8_t* data, std::uint32_t size);

void initBankTables(std::uint32_t count);
bool loadBank(std::uint32_t index, std::uint8_t* data, std::uint32_t size);
void setBank(std::uint32_t index, ZSIBank* bank);
ZSIBank* getBank(std::uint32_t index);
std::uint32_t bankTableCount();
void setBankIdMap(std::uint32_t id, std::uint32_t index);
std::uint32_t bankIndexOfId(std::uint32_t id);
bool setBankWaveSystem(std::uint32_t bankIndex, std::uint32_t waveSystemIndex);
std::uint32_t bankMemoryUsed();

Channel* startBankNote(ChannelGroup* group, std::uint32_t bankIndex, std::uint32_t program, std::uint32_t key,
                       std::uint32_t velocity, std::int32_t timeout);
void tieBankNote(Channel* channel, std::uint32_t key, std::uint32_t velocity, std::int32_t timeout);
