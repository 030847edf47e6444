// The flag store: groups of bits and integers behind one id space, the game-data and option
// blocks of the save file, and the backup the in-stage director returns to.
#include "System/FlagStore.h"

#include <cstring>
#include <new>

#include "System/AreaHelpers.h"
#include "Zcore/ZCOHeap.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"

// Keeps progress and options in ten groups, where the upper 16 bits of an id pick the group and
// the lower 16 the slot. bitGroup and intGroup turn a group number into storage and a size, and
// the accessors check the slot against that size, so an unknown id reads as 0 and a write to it is
// dropped. The game-data block carries groups 1 and 2; normalize counts the totals in group 4
// again after a load or restore. Options exist twice: applyOptions turns the stored form into the
// applied one, and writeOptionData goes the other way before writing.
TFlagStore* TFlagStore::sInstance = nullptr;

namespace {

// The bit means off, so zeroed options leave rumble on.
constexpr std::uint32_t kStoredRumbleOff = 0x01;
constexpr std::uint32_t kStoredSurround = 0x02;
constexpr std::uint32_t kStoredSubtitleBit = 0x04;
// The applied language of the Japanese build, whatever is stored.
constexpr std::int32_t kJapaneseLanguage = 256;

// Bits count from the lowest of each byte: index 10 is bit 2 of byte 1. The caller must have
// checked the index.
bool bitAt(const std::uint8_t* bytes, std::uint32_t index) { return ((bytes[index / 8] >> (index % 8)) & 1) != 0; }

// Only the lowest bit of the value counts, so a value of 2 clears the flag.
void putBit(std::uint8_t* bytes, std::uint32_t index, std::int32_t value) {
  const auto mask = static_cast<std::uint8_t>(1u << (index % 8));
  bytes[index / 8] = static_cast<std::uint8_t>((value & 1) != 0 ? bytes[index / 8] | mask : bytes[index / 8] & ~mask);
}

// The block's zero runs and discarded fields.
void writeZeros(ZSPOutputStream& stream, std::int32_t count) { stream.fill(count, 0); }

// No byte order conversion happens here; readRawValue must match it in type and order of calls.
template <class T>
void writeRawValue(ZSPOutputStream& stream, const T& value) {
  stream.write(&value, sizeof value);
}

template <class T>
void readRawValue(ZSPInputStream& stream, T& value) {
  stream.read(&value, sizeof value);
}

}  // namespace

// A second call keeps the existing store and its contents, whatever heap it names.
void TFlagStore::create(ZCOHeap* heap) {
  if (sInstance != nullptr) return;
  sInstance = new (heap, 4) TFlagStore();
}

// The stored options must be cleared before applyOptions reads them, and the progress groups
// before normalize fills in the starting values.
TFlagStore::TFlagStore() {
  clearProgress();
  std::memset(mBackupGroup1, 0, sizeof mBackupGroup1);
  std::memset(mBackupGroup2, 0, sizeof mBackupGroup2);
  mBackupSaveTime = 0;
  mStoredOptions = 0;
  mStoredLanguage = 0;
  mAppliedOptions = 0;
  std::memset(mAppliedValues, 0, sizeof mAppliedValues);
  normalize();
  applyOptions();
}

// Leaves the options and the backup alone. Lives and default times are 0 afterwards until
// normalize runs.
void TFlagStore::clearProgress() {
  std::memset(mGroup1, 0, sizeof mGroup1);
  std::memset(mGroup2, 0, sizeof mGroup2);
  std::memset(mGroup3, 0, sizeof mGroup3);
  std::memset(mGroup4, 0, sizeof mGroup4);
  std::memset(mGroup5, 0, sizeof mGroup5);
  std::memset(mGroup6, 0, sizeof mGroup6);
  mSaveTime = 0;
  mPrevSaveTime = 0;
}

// Groups 7 and 9 are a single byte each, and their small counts keep an index from running past
// it. The count is left untouched when null is returned.
std::uint8_t* TFlagStore::bitGroup(std::uint32_t group, std::uint32_t* count) {
  switch (group) {
    case 1: *count = kGroup1Bits; return mGroup1;
    case 3: *count = kGroup3Bits; return mGroup3;
    case 5: *count = kGroup5Bits; return mGroup5;
    case 7: *count = kGroup7Bits; return &mStoredOptions;
    case 9: *count = kGroup9Bits; return &mAppliedOptions;
    default: return nullptr;
  }
}

std::int32_t* TFlagStore::intGroup(std::uint32_t group, std::uint32_t* count) {
  switch (group) {
    case 2: *count = kGroup2Count; return mGroup2;
    case 4: *count = kGroup4Count; return mGroup4;
    case 6: *count = kGroup6Count; return mGroup6;
    case 8: *count = kGroup8Count; return &mStoredLanguage;
    case 10: *count = kGroup10Count; return mAppliedValues;
    default: return nullptr;
  }
}

// A bit group gives 0 or 1. No group number is in both tables, so the order of the two lookups
// does not matter.
std::int32_t TFlagStore::getValue(std::uint32_t id) const {
  const std::uint32_t group = id >> 16;
  const std::uint32_t index = id & 0xFFFF;
  std::uint32_t count = 0;
  if (const std::uint8_t* bits = bitGroup(group, &count)) return index < count && bitAt(bits, index) ? 1 : 0;
  if (const std::int32_t* values = intGroup(group, &count)) return index < count ? values[index] : 0;
  return 0;
}

void TFlagStore::setValue(std::uint32_t id, std::int32_t value) {
  const std::uint32_t group = id >> 16;
  const std::uint32_t index = id & 0xFFFF;
  std::uint32_t count = 0;
  if (std::uint8_t* bits = bitGroup(group, &count)) {
    if (index < count) putBit(bits, index, value);
  } else if (std::int32_t* values = intGroup(group, &count)) {
    if (index < count) values[index] = value;
  }
}

bool TFlagStore::getBit(std::uint32_t id) const {
  std::uint32_t count = 0;
  const std::uint8_t* bits = bitGroup(id >> 16, &count);
  return bits != nullptr && (id & 0xFFFF) < count && bitAt(bits, id & 0xFFFF);
}

void TFlagStore::setBit(std::int32_t value, std::uint32_t id) {
  std::uint32_t count = 0;
  std::uint8_t* bits = bitGroup(id >> 16, &count);
  if (bits != nullptr && (id & 0xFFFF) < count) putBit(bits, id & 0xFFFF, value);
}

void TFlagStore::addValue(std::uint32_t id, std::int32_t n) {
  std::uint32_t count = 0;
  std::int32_t* values = intGroup(id >> 16, &count);
  // Wraps like the 32-bit add it is; no clamping.
  if (values != nullptr && (id & 0xFFFF) < count) {
    values[id & 0xFFFF] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[id & 0xFFFF]) +
                                                    static_cast<std::uint32_t>(n));
  }
}

// The negation is done unsigned so that the lowest 32-bit value wraps instead of overflowing.
void TFlagStore::subValue(std::uint32_t id, std::int32_t n) {
  addValue(id, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(n)));
}

// The sum is made in 64 bits, so a large n cannot wrap before the limit of 99 applies. Only the
// upper end is limited here: 98 plus 5 gives 99, and 1 minus 3 gives -2.
void TFlagStore::addLives(std::int32_t n) {
  const std::int64_t lives = static_cast<std::int64_t>(getValue(kLives)) + n;
  setValue(kLives, static_cast<std::int32_t>(lives > 99 ? 99 : lives));
}

// The number is cut to 8 bits first and then anything from 120 up reads shine 0, so 130 and 256
// both mean shine 0. The limit matters because the blue coin bits start at index 120.
bool TFlagStore::hasShine(std::int32_t n) const {
  std::uint8_t shine = static_cast<std::uint8_t>(n);
  if (shine >= 120) shine = 0;
  return getBit(kShine0 + shine);
}

void TFlagStore::setShine(std::int32_t n) {
  std::uint8_t shine = static_cast<std::uint8_t>(n);
  if (shine >= 120) shine = 0;
  // A shine already held must not be counted again, or kShineCount would differ from the number of
  // bits set.
  if (getBit(kShine0 + shine)) return;
  addValue(kShineCount, 1);
  setBit(1, kShine0 + shine);
}

void TFlagStore::addCoins(std::int32_t group, std::int32_t n) {
  addValue(kAreaCoins, n);
  const std::int32_t coins = getValue(kAreaCoins);
  // The record only rises. A group whose slot falls outside group 2 has no record: 255 gives index
  // 260 of 21, which the accessors ignore.
  const std::uint32_t record = kCoinRecordBase + static_cast<std::uint8_t>(group);
  if (getValue(record) < coins) setValue(record, coins);
}

namespace {

// Area groups outside 1 to 9 share the flags of group 1, which keeps the ids below inside their
// own runs.
std::uint32_t areaGroupForFlags(std::int32_t area) {
  const std::uint32_t group = getAreaGroup(static_cast<std::uint32_t>(area));
  return group >= 1 && group <= 9 ? group : 1;
}

// Each area group has 50 coins, and as groups start at 1 the first coin is 0x10078. Group 2, coin
// 7 gives index 70 + 100 + 7 = 177, id 0x100B1. A negative n is large when unsigned and so reads
// coin 0.
std::uint32_t blueCoinId(std::int32_t area, std::int32_t n) {
  const std::uint32_t coin = static_cast<std::uint32_t>(n) >= 50 ? 0 : static_cast<std::uint32_t>(n);
  return TFlagStore::kBlueCoinBase + 50 * areaGroupForFlags(area) + coin;
}

// Two boxes for each area group, from index 870, just past the 750 bits that normalize counts as
// blue coins. Group 9, box 1 gives 868 + 18 + 1 = 887.
std::uint32_t nozzleBoxId(std::int32_t area, std::int32_t n) {
  const std::uint32_t box = static_cast<std::uint32_t>(n) >= 2 ? 0 : static_cast<std::uint32_t>(n);
  return TFlagStore::kNozzleBoxBase + 2 * areaGroupForFlags(area) + box;
}

}  // namespace

bool TFlagStore::hasBlueCoin(std::int32_t area, std::int32_t n) const { return getBit(blueCoinId(area, n)); }

void TFlagStore::setBlueCoin(std::int32_t area, std::int32_t n) {
  const std::uint32_t id = blueCoinId(area, n);
  // As with shines, the count goes up only for a coin not yet held.
  if (getBit(id)) return;
  addValue(kBlueCoinCount, 1);
  setBit(1, id);
}

bool TFlagStore::hasAreaNozzleItem(std::int32_t area, std::int32_t n) const { return getBit(nozzleBoxId(area, n)); }

void TFlagStore::setAreaNozzleItem(std::int32_t area, std::int32_t n) { setBit(1, nozzleBoxId(area, n)); }

// The backup is cleared too, so a later restoreBackup cannot bring old progress back. The options
// stay.
void TFlagStore::resetAll() {
  clearProgress();
  std::memset(mBackupGroup1, 0, sizeof mBackupGroup1);
  std::memset(mBackupGroup2, 0, sizeof mBackupGroup2);
  mBackupSaveTime = 0;
  normalize();
}

std::int32_t TFlagStore::countBits(std::uint32_t first, std::uint32_t count) const {
  std::int32_t set = 0;
  for (std::uint32_t i = 0; i < count; ++i) set += getBit(first + i) ? 1 : 0;
  return set;
}

// Fills in what a new or loaded game must have and rebuilds the totals. It can be repeated without
// further effect: it replaces low or zero values and recounts from the bits rather than adding.
void TFlagStore::normalize() {
  if (getValue(kLives) <= 2) setValue(kLives, 3);
  static constexpr struct {
    std::uint32_t id;
    std::int32_t time;
  } kDefaultTimes[] = {{0x20002, 3500}, {0x20003, 3000}, {0x20014, 4000}, {0x20004, 3000}};
  for (const auto& t : kDefaultTimes) {
    // Zero means no time is recorded yet, so a time from a save is kept.
    if (getValue(t.id) == 0) setValue(t.id, t.time);
  }
  setBit(1, 0x1039A);
  setBit(1, 0x1039D);
  // These totals are in group 4, which is not in the save block, so they have to come from the
  // bits.
  setValue(kShineCount, countBits(kShine0, 120));
  setValue(kBlueCoinCount, countBits(0x10078, 750));
}

void TFlagStore::clearStageFlags() {
  std::memset(mGroup5, 0, sizeof mGroup5);
  std::memset(mGroup6, 0, sizeof mGroup6);
}

// Group 4 includes the shine and blue coin totals, so they read 0 after this until normalize
// counts the bits again.
void TFlagStore::clearSessionFlags() {
  std::memset(mGroup3, 0, sizeof mGroup3);
  std::memset(mGroup4, 0, sizeof mGroup4);
  clearStageFlags();
}

void TFlagStore::clearGameFlags() { clearProgress(); }

// The applied options keep their values until applyOptions runs.
void TFlagStore::clearOptionStore() {
  mStoredOptions = 0;
  mStoredLanguage = 0;
}

void TFlagStore::applyOptions() {
  const port::Region region = port::build_region();
  setValue(kRumbleOn, (mStoredOptions & kStoredRumbleOff) == 0 ? 1 : 0);
  // The console's own setting comes first: when it is 0 the mode is 0, even with the surround bit
  // stored. Otherwise the bit chooses between 2 and 1.
  setValue(kSoundMode, OSSoundMode() == 0 ? 0 : (mStoredOptions & kStoredSurround) != 0 ? 2 : 1);
  switch (region) {
    case port::Region::Europe: {
      // The European build stores the language plus one, so that 0 can mean no choice yet and fall
      // back to the console's language. A stored 3 is language 2; a console language of 5 or more
      // becomes 0.
      std::int32_t language = mStoredLanguage - 1;
      if (mStoredLanguage == 0) {
        language = OSQueryPalLanguage();
        if (language >= 5) language = 0;
      }
      setValue(kLanguage, language);
      setValue(kSubtitlesOn, (mStoredOptions & kStoredSubtitleBit) == 0 ? 1 : 0);
      break;
    }
    case port::Region::US:
      setValue(kLanguage, mStoredLanguage);
      // The subtitle bit has the opposite sense to the European build: here it means on, there
      // off. Zeroed options thus give subtitles off here and on there.
      setValue(kSubtitlesOn, (mStoredOptions & kStoredSubtitleBit) != 0 ? 1 : 0);
      break;
    case port::Region::Japan:
      setValue(kLanguage, kJapaneseLanguage);
      break;
  }
}

// The time stamp and save count change before anything is written, so the block describes this
// save. If the save is then given up, undoSaveStamp takes both back.
void TFlagStore::writeGameData(ZSPOutputStream& stream) {
  mPrevSaveTime = mSaveTime;
  mSaveTime = static_cast<std::uint64_t>(OSTimeNow());
  addValue(kSaveCount, 1);
  const std::uint32_t version = kGameDataVersion;
  const std::int32_t saves = getValue(kSaveCount);
  const auto shines = static_cast<std::uint16_t>(getValue(kShineCount));
  writeRawValue(stream, version);
  writeRawValue(stream, mSaveTime);
  writeZeros(stream, 8);
  writeRawValue(stream, saves);
  writeRawValue(stream, shines);
  writeZeros(stream, 2);
  writeZeros(stream, 64);
  stream.write(mGroup1, sizeof mGroup1);
  // Pads the 119 bytes of group 1 to 512; the 428 zeros below do the same for the 84 bytes of
  // group 2. Changing a group's size means changing its padding here and in readGameData.
  writeZeros(stream, 393);
  stream.write(mGroup2, sizeof mGroup2);
  writeZeros(stream, 428);
}

// A block of another version is not read further, which leaves cleared progress that normalize
// turns into a new game.
void TFlagStore::readGameData(ZSPInputStream& stream) {
  clearProgress();
  std::uint32_t version = 0;
  readRawValue(stream, version);
  if (version == kGameDataVersion) {
    readRawValue(stream, mSaveTime);
    // Covers the 80 bytes between the save time and group 1. The save count and shine count among
    // them are not needed: the first is also in group 2 and the second is counted from the bits.
    std::uint8_t discarded[8 + 4 + 2 + 2 + 64];
    stream.read(discarded, sizeof discarded);
    stream.read(mGroup1, sizeof mGroup1);
    stream.skip(393);
    stream.read(mGroup2, sizeof mGroup2);
    stream.skip(428);
  }
  // The backup takes the groups as loaded, before normalize; restoreBackup normalizes for itself.
  saveBackup();
  normalize();
}

void TFlagStore::saveBackup() {
  std::memcpy(mBackupGroup1, mGroup1, sizeof mGroup1);
  std::memcpy(mBackupGroup2, mGroup2, sizeof mGroup2);
  mBackupSaveTime = mSaveTime;
}

// Groups 3 to 6 have no backup and start again from zero; normalize then recounts the totals in
// group 4 from the restored bits.
void TFlagStore::restoreBackup() {
  std::memset(mGroup6, 0, sizeof mGroup6);
  mPrevSaveTime = 0;
  mSaveTime = mBackupSaveTime;
  std::memcpy(mGroup1, mBackupGroup1, sizeof mGroup1);
  std::memset(mGroup3, 0, sizeof mGroup3);
  std::memset(mGroup4, 0, sizeof mGroup4);
  std::memset(mGroup5, 0, sizeof mGroup5);
  std::memcpy(mGroup2, mBackupGroup2, sizeof mGroup2);
  normalize();
}

// Takes back one writeGameData. Only one earlier time is kept, so call it at most once for each
// write.
void TFlagStore::undoSaveStamp() {
  mSaveTime = mPrevSaveTime;
  subValue(kSaveCount, 1);
}

// The applied values are folded back into the stored fields first, then the 9 bytes go out:
// version, option bits, language.
void TFlagStore::writeOptionData(ZSPOutputStream& stream) {
  const port::Region region = port::build_region();
  const std::uint32_t version = kOptionVersion;
  writeRawValue(stream, version);
  auto store = [this](std::uint32_t bit, bool on) {
    mStoredOptions = static_cast<std::uint8_t>(on ? mStoredOptions | bit : mStoredOptions & ~bit);
  };
  store(kStoredRumbleOff, getValue(kRumbleOn) == 0);
  // Modes 2 and 1 both set the console to 1 and differ only in the surround bit. Another value
  // leaves the console and the bit as they are.
  switch (getValue(kSoundMode)) {
    case 2: OSSetSoundModeValue(1); store(kStoredSurround, true); break;
    case 1: OSSetSoundModeValue(1); store(kStoredSurround, false); break;
    case 0: OSSetSoundModeValue(0); store(kStoredSurround, false); break;
    default: break;
  }
  switch (region) {
    case port::Region::Europe:
      // The reverse of applyOptions: language 2 is stored as 3. This also turns a language taken
      // from the console into a stored choice.
      mStoredLanguage = getValue(kLanguage) + 1;
      store(kStoredSubtitleBit, getValue(kSubtitlesOn) == 0);
      break;
    case port::Region::US:
      mStoredLanguage = getValue(kLanguage);
      store(kStoredSubtitleBit, getValue(kSubtitlesOn) != 0);
      break;
    case port::Region::Japan:
      mStoredLanguage = 0;
      break;
  }
  writeRawValue(stream, mStoredOptions);
  writeRawValue(stream, mStoredLanguage);
}

// Clearing first means that a block of another version gives the default options, not the previous
// ones.
void TFlagStore::readOptionData(ZSPInputStream& stream) {
  clearOptionStore();
  std::uint32_t version = 0;
  readRawValue(stream, version);
  if (version == kOptionVersion) {
    readRawValue(stream, mStoredOptions);
    readRawValue(stream, mStoredLanguage);
  }
  applyOptions();
}
