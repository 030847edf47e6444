// Wave systems: which wave archives a bank's waves lie in and under which wave ids they are found;
// the wave-system file's conversion to host order, the objects built from it, the table of wave
// systems, and the loading of a group of waves (one archive) into audio memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Zsound/ZSIAramBlock.h"

inline constexpr std::uint32_t kWaveSystemTypeBasic = 0x42534943;   // BSIC
inline constexpr std::uint32_t kWaveSystemTypeSingle = 0x534D504C;  // SMPL
inline constexpr std::uint32_t kWaveSystemMinSize = 24;
inline constexpr std::uint32_t kWaveSystemMaxSize = 16777216;
inline constexpr std::uint32_t kWaveArchiveNameBytes = 112;
// Longest full path of an archive (root folder, banks folder and name) the disc look-up takes.
inline constexpr std::uint32_t kWavePathMax = 63;
inline constexpr std::uint32_t kBanksFolderMax = 78;

// A wave as channels read it: the wave record's first 36 bytes in host order, then the address of
// its group's loaded word (non-zero, positive: the data is in audio memory).
struct ZSIWaveInfo {
  std::uint8_t mPad0 = 0;
  std::uint8_t mFormat = 0;
  std::uint8_t mBaseKey = 60;
  std::uint8_t mPad3 = 0;
  float mSampleRate = 32000.0f;
  std::uint32_t mDataOffset = 0;
  std::uint32_t mDataSize = 0;
  std::uint32_t mLoop = 0;
  std::uint32_t mLoopStart = 0;
  std::uint32_t mLoopEnd = 0;
  std::uint32_t mSampleCount = 0;
  std::int16_t mLoopHist1 = 0;
  std::int16_t mLoopHist2 = 0;
  std::uint32_t mZero = 0;
  const std::int32_t* mLoaded = nullptr;
};
static_assert(offsetof(ZSIWaveInfo, mLoopHist2) == 34);

class ZSIWave;

class ZSIWaveGroup {
 public:
  std::int32_t* loadedFlag() { return &mLoaded; }
  const char* archiveName() const { return mName; }
  AramBlock* aramBlock() { return &mBlock; }
  bool loaded() const { return mLoaded > 0; }

  AramBlock mBlock{};
  // The disc loader's result word: the bytes read once the data has arrived, -1 when the read
  // failed, 0 while not loaded or loading. Written by the audio disc thread, read by the audio
  // thread's note starts and voice updates: both are emulated threads, which run one at a time.
  std::int32_t mLoaded = 0;
  ZSIWave** mWaves = nullptr;
  std::uint32_t mWaveCount = 0;
  char mName[kWaveArchiveNameBytes] = {};
};

class ZSIWave {
 public:
  virtual ~ZSIWave() = default;
  virtual const ZSIWaveInfo* getInfo() const { return &mInfo; }
  // The group's audio-memory address + the wave's data offset; 0 while the group is not placed.
  virtual std::uint32_t getAddress() const;

  ZSIWaveInfo mInfo{};
  std::uint32_t mWord40 = 0;
  ZSIWaveGroup* mGroup = nullptr;
  std::uint32_t mId = 0;
  ZSIWave* mNextSameId = nullptr;
  ZSIWave* mPrevSameId = nullptr;
};

class ZSIWaveSystemBase {
 public:
  virtual ~ZSIWaveSystemBase() = default;
  virtual ZSIWave* getWave(std::uint32_t id) const = 0;
  virtual std::uint32_t getType() const = 0;
};

class ZSIWaveSystem : public ZSIWaveSystemBase {
 public:
  ZSIWave* getWave(std::uint32_t id) const override { return id < mIdCount ? mIdTable[id] : nullptr; }
  std::uint32_t getType() const override { return kWaveSystemTypeBasic; }

  ZSIWave** mIdTable = nullptr;
  std::uint32_t mIdCount = 0;
  ZSIWaveGroup** mGroups = nullptr;
  std::uint32_t mGroupCount = 0;
};

class ZSISingleWaveSystem : public ZSIWaveSystemBase {
 public:
  ZSIWave* getWave(std::uint32_t id) const override { return id < mWaveCount ? mWaves[id] : nullptr; }
  std::uint32_t getType() const override { return kWaveSystemTypeSingle; }

  ZSIWaveGroup mGroup;
  ZSIWave** mWaves = nullptr;
  std::uint32_t mWaveCount = 0;
};

void setBanksFolder(const char* path);
const char* getBanksFolder();

// Converts a wave-system file in place (once); false when it is not an unconverted file.
bool convertWaveSystemFile(std::uint8_t* data, std::uint32_t size);
// Builds the objects from converted data; null when nothing could be built.
ZSIWaveSystemBase* buildWaveSystem(const std::uint8_t* data, std::uint32_t size);

void initWaveSystemTable(std::uint32_t count);
ZSIWaveSystemBase* getWaveSystem(std::uint32_t index);
void setWaveSystem(std::uint32_t index, ZSIWaveSystemBase* system);
bool loadWaveSystem(std::uint32_t index, std::uint8_t* data, std::uint32_t size);
std::uint32_t waveMemoryUsed();

// The wave area of audio memory: a block heap over the kernel area's remainder.
void initWaveArea();
AramBlock* getWaveArea();
void resetWaveArea();

bool loadWaveGroup(std::uint32_t systemIndex, std::uint32_t group);
// The group a load names (a single-group system's group whatever the number), or null.
ZSIWaveGroup* waveGroup(std::uint32_t systemIndex, std::uint32_t group);
// What a load does before its disc request: places the group's block of `size` bytes in the wave
// area and registers its waves under their ids (loaded word 0). Callers that bring the data by
// other means use it too. The block's audio-memory address, or 0 (no group, already placed, no
// room).
std::uint32_t attachWaveGroup(std::uint32_t systemIndex, std::uint32_t group, std::uint32_t size);
// Registers the waves of a group of a system of several groups under their ids (what a load does
// once the group's block is placed); nothing for a single-group system or a group it does not have.
void registerWaveGroup(std::uint32_t systemIndex, std::uint32_t group);
bool unloadWaveGroup(std::uint32_t systemIndex, std::uint32_t group);
bool audioFileExists(const char* path);
