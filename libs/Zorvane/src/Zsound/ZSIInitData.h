// The audio interface's start-up data: the init data file (sections of big-endian words), the
// build file and the info tables (".bst"), each copied out of its file and converted to host order
// once. Every read is bounded by the size the caller gives; bad data is refused with a report.
// No console dependency: the fuzz target and tools use these directly.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kInfoHeaderSize = 80;
inline constexpr std::uint32_t kInfoRecordSize = 16;
inline constexpr std::uint32_t kInfoGroups = 18;
inline constexpr std::uint32_t kInfoSeqGroup = 16;
inline constexpr std::uint32_t kInfoStreamGroup = 17;
inline constexpr std::uint32_t kEffectCategories = 16;
inline constexpr std::uint32_t kStreamListEntrySize = 48;
inline constexpr std::uint32_t kBuildListEntrySize = 48;
// Two bytes per category: a copied row always holds all sixteen.
inline constexpr std::uint32_t kAllocationRowSize = 2 * kEffectCategories;

struct ZSIInfoRecord {
  std::uint32_t mFlags;
  std::uint8_t mPriority;
  std::uint8_t mSlot;
  std::uint16_t mAltIndex;
  float mPitch;
  std::uint8_t mVolume;
  std::uint8_t mFx;
  std::uint8_t mUnused[2];
};
static_assert(sizeof(ZSIInfoRecord) == kInfoRecordSize);

struct ZSIInfoView {
  std::uint8_t mByte3 = 0;
  std::uint32_t mCategories = 0;
  std::uint16_t mCounts[kInfoGroups] = {};
  const ZSIInfoRecord* mGroups[kInfoGroups] = {};
  const std::uint8_t* mTable = nullptr;
  std::uint32_t mSize = 0;

  // Flag byte k (0 sound effects, 1 sequences, 2 streams) of the table's header; 0 without one.
  std::uint8_t kindFlags(std::uint32_t k) const { return mTable != nullptr && mSize >= kInfoHeaderSize && k < 3 ? mTable[k] : 0; }
  // Record `index` of `group`, or null.
  const ZSIInfoRecord* record(std::uint32_t group, std::uint32_t index) const;
};

// Converts an info table in place (nothing below 80 bytes).
void convertInfoTable(std::uint8_t* table, std::uint32_t size);
// Fills the view from a converted table; groups are cut to the records the table holds.
void buildInfoView(ZSIInfoView* view, const std::uint8_t* table, std::uint32_t size);

using ZSIAllocFn = void* (*)(std::uint32_t size);

struct ZSITable {
  std::uint8_t* mData = nullptr;
  std::uint32_t mSize = 0;
};

// An entry of the bank or wave-system table: the data inside the init data, the bytes from there
// to the end of the file, the word the interface does not read and the third word (a bank's wave
// system, a wave system's load mode).
struct ZSIDataEntry {
  std::uint8_t* mData;
  std::uint32_t mSize;
  std::uint32_t mUnread;
  std::uint32_t mThird;
};

struct ZSIInitTables {
  bool mHasInfo = false;
  bool mThreeTables = false;
  ZSITable mInfo[3];  // sound effects, sequences, streams
  ZSIDataEntry* mBanks = nullptr;
  std::uint32_t mBankCount = 0;
  ZSIDataEntry* mWaves = nullptr;
  std::uint32_t mWaveCount = 0;
  ZSITable mArchiveHeader;
  ZSITable mStreamList;
  ZSITable mAllocation;
  ZSITable mPresets;
  // Copies of the channel-allocation rows, kAllocationRowSize bytes each.
  std::uint8_t* mRows = nullptr;
  std::uint32_t mRowCount = 0;
};

// Walks the sections of the init data. Tables are copied into blocks from `alloc` and converted;
// the bank and wave-system tables point into `data`, which the caller keeps while it registers
// them. False (with a report) when a section was refused; what was read before it stays.
bool parseInitData(std::uint8_t* data, std::uint32_t size, ZSIInitTables* out, ZSIAllocFn alloc);

// Conversions of the copied sections (also used on tables given another way).
void convertStreamList(std::uint8_t* list, std::uint32_t size);
void convertEffectPresets(std::uint8_t* presets, std::uint32_t size);
// Row copies of a converted channel-allocation table; the row count, 0 when none is usable.
std::uint32_t copyAllocationRows(const std::uint8_t* table, std::uint32_t size, std::uint8_t** rows, ZSIAllocFn alloc);

// The build file ("ZsiInit.bld"): names inside the file's data, which the caller keeps.
struct ZSIBuildFile {
  const char* mArchiveHeaderName = nullptr;
  const char* mBankList = nullptr;  // runs of 48-byte entries, ended by one whose first byte is 0
  std::uint32_t mBankCount = 0;
  const char* mWaveList = nullptr;
  std::uint32_t mWaveCount = 0;
  const char* mSeInfoName = nullptr;
  const char* mSeqInfoName = nullptr;  // null: one shared info table
  const char* mStreamInfoName = nullptr;
};
// False with a report when a name or list leaves the file or has no terminating zero.
bool parseBuildFile(const std::uint8_t* data, std::uint32_t size, ZSIBuildFile* out);
// Entry i of a build file list.
inline const char* buildListEntry(const char* list, std::uint32_t i) { return list + i * kBuildListEntrySize; }
