// The game's one record of progress and options, addressed by 32-bit flag ids (group << 16 |
// index), and its two card records: the game-data block and the option block.
#pragma once

#include <cstdint>

// Holds the game's flags and counters in one object, which instance() hands out after create.
// Callers pass ids and leave the arrays alone; the constants give the group sizes, the block sizes
// and the ids of named flags. Groups 1 and 2 have a saved form and a backup, groups 3 to 6 are
// left out of both, and groups 7 to 10 hold the options in stored and applied form. A changed
// group size needs its array and, for groups 1 and 2, the padding of the save block changed with
// it.
class ZCOHeap;
class ZSPInputStream;
class ZSPOutputStream;

class TFlagStore {
public:
  // Group sizes: bits in the odd groups, signed 32-bit integers in the even ones.
  static constexpr std::uint32_t kGroup1Bits = 948;
  // 948 bits need 118.5 bytes, rounded up.
  static constexpr std::uint32_t kGroup1Bytes = 119;
  static constexpr std::uint32_t kGroup2Count = 21;
  static constexpr std::uint32_t kGroup3Bits = 29;
  static constexpr std::uint32_t kGroup4Count = 5;
  static constexpr std::uint32_t kGroup5Bits = 100;
  static constexpr std::uint32_t kGroup6Count = 100;
  static constexpr std::uint32_t kGroup7Bits = 3;
  static constexpr std::uint32_t kGroup8Count = 1;
  static constexpr std::uint32_t kGroup9Bits = 2;
  static constexpr std::uint32_t kGroup10Count = 2;

  static constexpr std::uint32_t kGameDataVersion = 4;
  // Must equal what writeGameData writes: 92 bytes of header, 512 for group 1 and 512 for group 2,
  // each with its padding.
  static constexpr std::uint32_t kGameDataSize = 1116;
  static constexpr std::uint32_t kOptionVersion = 2;
  // Four bytes of version, one of option bits and four of language.
  static constexpr std::uint32_t kOptionSize = 9;

  // Named flags.
  static constexpr std::uint32_t kShine0 = 0x10000;
  // Lies one area group (50 ids) below the first blue coin, because area groups count from 1. The
  // first coin is thus 0x10078, right after the 120 shines.
  static constexpr std::uint32_t kBlueCoinBase = 0x10046;
  // Also one area group low, here by 2 ids, so the first box is 0x10366.
  static constexpr std::uint32_t kNozzleBoxBase = 0x10364;
  static constexpr std::uint32_t kSaveCount = 0x20000;
  static constexpr std::uint32_t kLives = 0x20001;
  // The area group is added to this id to find its coin record.
  static constexpr std::uint32_t kCoinRecordBase = 0x20005;
  static constexpr std::uint32_t kShineCount = 0x40000;
  static constexpr std::uint32_t kBlueCoinCount = 0x40001;
  static constexpr std::uint32_t kAreaCoins = 0x40002;
  static constexpr std::uint32_t kRedCoins = 0x60000;
  static constexpr std::uint32_t kRumbleOn = 0x90000;
  static constexpr std::uint32_t kSubtitlesOn = 0x90001;
  static constexpr std::uint32_t kSoundMode = 0xA0000;
  static constexpr std::uint32_t kLanguage = 0xA0001;

  // Makes the store on `heap` unless it exists.
  static void create(ZCOHeap* heap);
  // The store; null before create.
  static TFlagStore* instance() { return sInstance; }

  TFlagStore();

  std::int32_t getValue(std::uint32_t id) const;
  void setValue(std::uint32_t id, std::int32_t value);
  bool getBit(std::uint32_t id) const;
  // The value comes first here, unlike setValue; both are integers, so swapped arguments still
  // compile.
  void setBit(std::int32_t value, std::uint32_t id);
  void addValue(std::uint32_t id, std::int32_t n);
  void subValue(std::uint32_t id, std::int32_t n);
  void addLives(std::int32_t n);
  bool hasShine(std::int32_t n) const;
  void setShine(std::int32_t n);
  void addCoins(std::int32_t group, std::int32_t n);
  bool hasBlueCoin(std::int32_t area, std::int32_t n) const;
  void setBlueCoin(std::int32_t area, std::int32_t n);
  bool hasAreaNozzleItem(std::int32_t area, std::int32_t n) const;
  void setAreaNozzleItem(std::int32_t area, std::int32_t n);

  // Clears progress and backup and sets the starting values again; clearGameFlags clears progress
  // alone.
  void resetAll();
  void normalize();
  void clearStageFlags();
  void clearSessionFlags();
  void clearGameFlags();
  void clearOptionStore();
  void applyOptions();

  void readGameData(ZSPInputStream& stream);
  void writeGameData(ZSPOutputStream& stream);
  void saveBackup();
  void restoreBackup();
  void undoSaveStamp();
  void readOptionData(ZSPInputStream& stream);
  void writeOptionData(ZSPOutputStream& stream);

  std::uint8_t mGroup1[kGroup1Bytes];
  std::int32_t mGroup2[kGroup2Count];
  // 29 bits in 4 bytes.
  std::uint8_t mGroup3[4];
  std::int32_t mGroup4[kGroup4Count];
  // 100 bits in 13 bytes.
  std::uint8_t mGroup5[13];
  std::int32_t mGroup6[kGroup6Count];
  std::uint8_t mStoredOptions;  // group 7
  std::int32_t mStoredLanguage;  // group 8
  // Applied options are what getValue returns for kRumbleOn and kSubtitlesOn. A change to them
  // reaches the stored byte only in writeOptionData.
  std::uint8_t mAppliedOptions;  // group 9
  std::int32_t mAppliedValues[kGroup10Count];  // group 10
  std::uint64_t mSaveTime;
  // The save time before the latest writeGameData, for undoSaveStamp.
  std::uint64_t mPrevSaveTime;
  std::uint8_t mBackupGroup1[kGroup1Bytes];
  std::int32_t mBackupGroup2[kGroup2Count];
  std::uint64_t mBackupSaveTime;

private:
  // The bytes of a bit group, or the words of an integer group, and its id count; null outside.
  std::uint8_t* bitGroup(std::uint32_t group, std::uint32_t* count);
  // For a given group at most one of bitGroup and intGroup returns storage, which is how getValue
  // and setValue tell the two kinds apart.
  std::int32_t* intGroup(std::uint32_t group, std::uint32_t* count);
  // Casting const away lets both versions share one table; the const methods get a const pointer
  // back and cannot write through it.
  const std::uint8_t* bitGroup(std::uint32_t group, std::uint32_t* count) const {
    return const_cast<TFlagStore*>(this)->bitGroup(group, count);
  }
  const std::int32_t* intGroup(std::uint32_t group, std::uint32_t* count) const {
    return const_cast<TFlagStore*>(this)->intGroup(group, count);
  }
  void clearProgress();
  std::int32_t countBits(std::uint32_t first, std::uint32_t count) const;

  static TFlagStore* sInstance;
};
