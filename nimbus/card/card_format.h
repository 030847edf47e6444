// The memory card's own layout: blocks, checksums, header, directory, allocation map, card time.
// Every block is held exactly as it lies on the card (big-endian); fields are read and written
// through accessors, so nothing is ever converted twice or forgotten.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace nimbus::card {

inline constexpr uint32_t kBlockSize = 0x2000;
inline constexpr uint32_t kSystemBlocks = 5;
inline constexpr uint32_t kFirstDataBlock = 5;
// The allocation map's next-block table reaches block 4095; no chain may leave it.
inline constexpr uint32_t kMaxBlocks = 4096;
inline constexpr int32_t kEntryCount = 127;
inline constexpr size_t kEntrySize = 64;
inline constexpr size_t kNameLength = 32;
inline constexpr uint16_t kChainEnd = 0xFFFF;
inline constexpr uint32_t kNoAddress = 0xFFFFFFFF;
// Capacity of the cards this system makes, in megabits, and of the KXI folder.
inline constexpr uint16_t kDefaultMegabits = 128;
inline constexpr uint32_t kDefaultDataBlocks = kDefaultMegabits * 16u - kSystemBlocks;

uint16_t load_be16(const uint8_t* p);
uint32_t load_be32(const uint8_t* p);
uint64_t load_be64(const uint8_t* p);
void store_be16(uint8_t* p, uint16_t value);
void store_be32(uint8_t* p, uint32_t value);
void store_be64(uint8_t* p, uint64_t value);

struct ChecksumPair {
  uint16_t sum = 0;
  uint16_t inverse = 0;
  bool operator==(const ChecksumPair&) const = default;
};

// Sums over `words` big-endian 16-bit words; a sum of 0xFFFF is stored as 0.
ChecksumPair checksum_pair(const uint8_t* data, size_t words);

// Length of a name field: up to its first NUL, at most 32 bytes.
size_t name_length(const uint8_t* field);
// Length of a caller's C text, counted up to `limit` + 1 so that an unterminated or very long text
// is never read past what the check needs.
size_t bounded_length(const char* text, size_t limit);

// The game's identity that filters look-ups by name and is stamped on new files. A code counts
// only with exactly its length (4 and 2 characters).
struct CardIdentity {
  char gameCode[5] = {};
  char makerCode[3] = {};

  // A text of the right length is taken, null clears the code (when allowed), anything else is
  // ignored.
  void set_game_code(const char* code, bool nullClears);
  void set_maker_code(const char* code, bool nullClears);
  const char* game_code() const;   // null unless exactly four characters
  const char* maker_code() const;  // null unless exactly two characters
};

// One 64-byte directory entry; the same record heads every KXI file.
struct DirectoryEntry {
  std::array<uint8_t, kEntrySize> bytes;

  static DirectoryEntry free_entry();
  static DirectoryEntry zero_entry();

  bool is_free() const { return bytes[0] == 0xFF; }
  std::string_view game_code() const { return {reinterpret_cast<const char*>(&bytes[0]), 4}; }
  std::string_view maker_code() const { return {reinterpret_cast<const char*>(&bytes[4]), 2}; }
  std::string_view name() const { return {reinterpret_cast<const char*>(&bytes[8]), name_length(&bytes[8])}; }
  uint8_t banner_format() const { return bytes[0x07]; }
  uint32_t modified() const { return load_be32(&bytes[0x28]); }
  uint32_t icon_address() const { return load_be32(&bytes[0x2C]); }
  uint16_t icon_formats() const { return load_be16(&bytes[0x30]); }
  uint16_t icon_speeds() const { return load_be16(&bytes[0x32]); }
  uint8_t attributes() const { return bytes[0x34]; }
  uint16_t first_block() const { return load_be16(&bytes[0x36]); }
  uint16_t block_count() const { return load_be16(&bytes[0x38]); }
  uint32_t comment_address() const { return load_be32(&bytes[0x3C]); }

  void set_game_code(const char* code4) { std::copy(code4, code4 + 4, &bytes[0]); }
  void set_maker_code(const char* code2) { std::copy(code2, code2 + 2, &bytes[4]); }
  // Copied with a 32-byte bound and NUL-padded; `name` holds at most 32 characters.
  void set_name(std::string_view name);
  void set_banner_format(uint8_t value) { bytes[0x07] = value; }
  void set_modified(uint32_t value) { store_be32(&bytes[0x28], value); }
  void set_icon_address(uint32_t value) { store_be32(&bytes[0x2C], value); }
  void set_icon_formats(uint16_t value) { store_be16(&bytes[0x30], value); }
  void set_icon_speeds(uint16_t value) { store_be16(&bytes[0x32], value); }
  void set_attributes(uint8_t value) { bytes[0x34] = value; }
  void set_first_block(uint16_t value) { store_be16(&bytes[0x36], value); }
  void set_block_count(uint16_t value) { store_be16(&bytes[0x38], value); }
  void set_comment_address(uint32_t value) { store_be32(&bytes[0x3C], value); }

  // Whether the identity's set codes match this entry's.
  bool passes(const CardIdentity& identity) const;
  bool operator==(const DirectoryEntry&) const = default;
};
static_assert(sizeof(DirectoryEntry) == kEntrySize);

// Block 0.
struct CardHeader {
  std::array<uint8_t, kBlockSize> bytes;

  static CardHeader blank() {
    CardHeader h;
    h.bytes.fill(0xFF);
    return h;
  }
  uint64_t format_time() const { return load_be64(&bytes[0x0C]); }
  uint16_t capacity() const { return load_be16(&bytes[0x22]); }
  uint16_t encoding() const { return load_be16(&bytes[0x24]); }
  ChecksumPair stored_checksums() const { return {load_be16(&bytes[0x1FC]), load_be16(&bytes[0x1FE])}; }
  ChecksumPair computed_checksums() const { return checksum_pair(bytes.data(), 254); }
  bool valid() const { return stored_checksums() == computed_checksums(); }
  void update_checksums();
  // The card serial as reported: the first 32 bytes as four big-endian words XORed.
  uint64_t serial() const;
  // Fills a formatted card's header: time, serial from the slot's flash identifier, capacity,
  // encoding and checksums.
  void format(uint64_t cardTime, uint16_t slot, uint16_t megabits, uint16_t encoding);
};

// Blocks 1 and 2.
struct DirectoryBlock {
  std::array<DirectoryEntry, kEntryCount> entries;
  std::array<uint8_t, 58> unused;
  std::array<uint8_t, 2> counter;
  std::array<uint8_t, 4> checksums;

  static DirectoryBlock blank();
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this); }
  uint16_t update_counter() const { return load_be16(counter.data()); }
  void set_update_counter(uint16_t value) { store_be16(counter.data(), value); }
  ChecksumPair stored_checksums() const { return {load_be16(&checksums[0]), load_be16(&checksums[2])}; }
  ChecksumPair computed_checksums() const { return checksum_pair(data(), 4094); }
  bool valid() const { return stored_checksums() == computed_checksums(); }
  void update_checksums();

  // Index of the first used entry that passes the identity and has this name (compared over at
  // most 32 bytes); -1 when none, and for names over 32 characters.
  int32_t find_file(std::string_view name, const CardIdentity& identity) const;
  // Index of the first used entry at or after `start` that passes the identity; -1 when none.
  int32_t find_by_identity(int32_t start, const CardIdentity& identity) const;
  int32_t free_entry_count() const;
  // The first free entry becomes a zeroed entry with the name and the identity's set codes; its
  // index, or -1 when no entry is free.
  int32_t add_entry(std::string_view name, const CardIdentity& identity);
};
static_assert(sizeof(DirectoryBlock) == kBlockSize);

// Blocks 3 and 4.
struct AllocationMap {
  std::array<uint8_t, 4> checksums;
  std::array<uint8_t, 2> counter;
  std::array<uint8_t, 2> freeBlocks;
  std::array<uint8_t, 2> lastAllocated;
  std::array<uint8_t, kBlockSize - 10> next;  // entries of blocks 5 to 4095

  static constexpr uint32_t kTableEntries = (kBlockSize - 10) / 2;

  static AllocationMap blank(uint32_t blockCount);
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this); }
  uint16_t update_counter() const { return load_be16(counter.data()); }
  void set_update_counter(uint16_t value) { store_be16(counter.data(), value); }
  uint16_t free_blocks() const { return load_be16(freeBlocks.data()); }
  void set_free_blocks(uint16_t value) { store_be16(freeBlocks.data(), value); }
  uint16_t last_allocated() const { return load_be16(lastAllocated.data()); }
  void set_last_allocated(uint16_t value) { store_be16(lastAllocated.data(), value); }
  ChecksumPair stored_checksums() const { return {load_be16(&checksums[0]), load_be16(&checksums[2])}; }
  ChecksumPair computed_checksums() const { return checksum_pair(data() + 4, 4094); }
  bool valid() const { return stored_checksums() == computed_checksums(); }
  void update_checksums();

  // The next block of b's chain; 0xFFFF for blocks outside the table.
  uint16_t next_block(uint32_t b) const;
  void set_next_block(uint32_t b, uint16_t value);
  // First block from `start` below min(limit, 4091) whose entry is 0, wrapping to block 5.
  uint16_t find_free_block(uint32_t limit, uint32_t start) const;
  // A chain of `count` blocks on a card of `blockCount` blocks: its first block, or 0xFFFF (the
  // partial chain then stays behind in this map, which the caller discards).
  uint16_t allocate_chain(uint32_t count, uint32_t blockCount);
  // Frees a deleted file's chain; 0, or -6 when the chain leaves the data area (part of the
  // chain may then be freed in this map, which the caller discards).
  int32_t free_file_chain(uint16_t first, uint32_t blockCount);
  // Frees the chain only when it is `expected` blocks long; false (nothing freed) otherwise.
  bool free_chain(uint16_t first, uint32_t expected, uint32_t blockCount);
};
static_assert(sizeof(AllocationMap) == kBlockSize);

// Whether b is a data block of a card of `blockCount` blocks: 5 <= b < min(blockCount, 4096).
inline bool in_data_area(uint32_t b, uint32_t blockCount) {
  return b >= kFirstDataBlock && b < blockCount && b < kMaxBlocks;
}

// Header, both directories and both maps, with the copies that are current.
struct CardMetadata {
  CardHeader header;
  DirectoryBlock dirs[2];
  AllocationMap maps[2];
  int currentDir = 1;
  int currentMap = 1;

  // Repairs an invalid copy from a valid one and picks the current copies: the backup unless the
  // primary's update counter is higher.
  void choose_current_copies();
  // A change made on working copies: each goes into the slot that is not current with its
  // counter + 1 and fresh checksums, and that slot becomes current.
  void stage(const DirectoryBlock& dir, const AllocationMap& map);
  // The bytes of system block `block` (below kSystemBlocks) as the image holds it: the header,
  // directories 0 and 1, maps 0 and 1.
  uint8_t* system_block(uint32_t block) {
    return block == 0 ? header.bytes.data() : block < 3 ? dirs[block - 1].data() : maps[block - 3].data();
  }
  const uint8_t* system_block(uint32_t block) const { return const_cast<CardMetadata*>(this)->system_block(block); }
  DirectoryBlock& dir() { return dirs[currentDir]; }
  const DirectoryBlock& dir() const { return dirs[currentDir]; }
  AllocationMap& map() { return maps[currentMap]; }
  const AllocationMap& map() const { return maps[currentMap]; }
};

// The status of one card file as the CARD API exchanges it.
struct CARDStatRecord {
  char fileName[32];
  uint32_t length;
  uint32_t time;
  char gameCode[4];
  char makerCode[2];
  uint8_t bannerFormat;
  uint32_t iconAddress;
  uint16_t iconFormats;
  uint16_t iconSpeeds;
  uint32_t commentAddress;
  uint32_t bannerOffset;
  uint32_t bannerPaletteOffset;
  uint32_t iconOffsets[8];
  uint32_t iconPaletteOffset;
  uint32_t dataOffset;
};

// Get-status: the record of an entry with its derived image offsets.
CARDStatRecord status_of(const DirectoryEntry& entry);
// Set-status: the fields a caller may change.
void apply_status(DirectoryEntry& entry, const CARDStatRecord& status);

// Local seconds since 1 January 2000 for the time t (seconds since 1970, UTC).
uint64_t card_time(std::time_t t);
uint64_t card_time_now();

// 12 serial bytes of a card formatted at `cardTime` in `slot`.
std::array<uint8_t, 12> make_serial(uint64_t cardTime, uint16_t slot);

}  // namespace nimbus::card
