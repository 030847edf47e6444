// The card layout's checksums, look-ups, allocation, copy choice, status records and card time.
#include "nimbus/card/card_format.h"

#include <cstring>

namespace nimbus::card {

// Reads and edits the memory card's system blocks in memory, field by field at fixed big-endian
// offsets, so a block can be copied to or from an image unchanged. After loading,
// choose_current_copies settles which directory and which map count. A change is then made on
// working copies, with add_entry, allocate_chain or free_chain, and handed to stage, which writes
// it over the older copies. Those editing calls leave checksums stale until stage renews them.
// Status records and card time are derived here too, without touching a block's layout.
uint16_t load_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t load_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint64_t load_be64(const uint8_t* p) { return (uint64_t{load_be32(p)} << 32) | load_be32(p + 4); }
void store_be16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}
void store_be32(uint8_t* p, uint32_t value) {
  store_be16(p, static_cast<uint16_t>(value >> 16));
  store_be16(p + 2, static_cast<uint16_t>(value));
}
void store_be64(uint8_t* p, uint64_t value) {
  store_be32(p, static_cast<uint32_t>(value >> 32));
  store_be32(p + 4, static_cast<uint32_t>(value));
}

// Both sums wrap at 16 bits. The words 0x0001 and 0x0002 give sum 0x0003 and inverse 0xFFFE +
// 0xFFFD = 0xFFFB. Since 0xFFFF is replaced in the result only, a running sum that passes through
// it midway is unaffected.
ChecksumPair checksum_pair(const uint8_t* data, size_t words) {
  uint16_t sum = 0;
  uint16_t inverse = 0;
  for (size_t i = 0; i < words; ++i) {
    const uint16_t w = load_be16(data + 2 * i);
    sum = static_cast<uint16_t>(sum + w);
    inverse = static_cast<uint16_t>(inverse + static_cast<uint16_t>(~w));
  }
  return {sum == 0xFFFF ? uint16_t{0} : sum, inverse == 0xFFFF ? uint16_t{0} : inverse};
}

size_t name_length(const uint8_t* field) {
  size_t n = 0;
  while (n < kNameLength && field[n] != 0) {
    ++n;
  }
  return n;
}

// Stopping at limit + 1 lets a caller tell "exactly limit" from "too long": with limit 4, a
// ten-character text yields 5. Null counts as length 0.
size_t bounded_length(const char* text, size_t limit) { return text == nullptr ? 0 : ::strnlen(text, limit + 1); }

namespace {

// The destination holds length + 1 bytes. An empty, short or long code leaves the previous one in
// place; only null can clear it, and only with nullClears.
void set_code(char* dst, size_t length, const char* code, bool nullClears) {
  if (code == nullptr) {
    if (nullClears) {
      std::memset(dst, 0, length + 1);
    }
    return;
  }
  if (bounded_length(code, length) == length) {
    std::memcpy(dst, code, length);
    dst[length] = 0;
  }
}

}  // namespace

void CardIdentity::set_game_code(const char* code, bool nullClears) { set_code(gameCode, 4, code, nullClears); }
void CardIdentity::set_maker_code(const char* code, bool nullClears) { set_code(makerCode, 2, code, nullClears); }
const char* CardIdentity::game_code() const { return ::strnlen(gameCode, 5) == 4 ? gameCode : nullptr; }
const char* CardIdentity::maker_code() const { return ::strnlen(makerCode, 3) == 2 ? makerCode : nullptr; }

DirectoryEntry DirectoryEntry::free_entry() {
  DirectoryEntry e;
  e.bytes.fill(0xFF);
  return e;
}

DirectoryEntry DirectoryEntry::zero_entry() {
  DirectoryEntry e;
  e.bytes.fill(0);
  return e;
}

// The whole field is zeroed first so that no tail of a longer earlier name survives. A
// 32-character name fills it with no NUL, which name_length allows for.
void DirectoryEntry::set_name(std::string_view name) {
  std::memset(&bytes[8], 0, kNameLength);
  std::memcpy(&bytes[8], name.data(), std::min(name.size(), kNameLength));
}

// A code the identity lacks does not filter, so an identity with neither code passes every entry.
bool DirectoryEntry::passes(const CardIdentity& identity) const {
  if (const char* game = identity.game_code(); game != nullptr && std::memcmp(game, &bytes[0], 4) != 0) {
    return false;
  }
  if (const char* maker = identity.maker_code(); maker != nullptr && std::memcmp(maker, &bytes[4], 2) != 0) {
    return false;
  }
  return true;
}

// The sums cover 254 words, bytes 0 to 0x1FB, and so stop just before the two fields written here.
void CardHeader::update_checksums() {
  const ChecksumPair pair = computed_checksums();
  store_be16(&bytes[0x1FC], pair.sum);
  store_be16(&bytes[0x1FE], pair.inverse);
}

uint64_t CardHeader::serial() const {
  return load_be64(&bytes[0]) ^ load_be64(&bytes[8]) ^ load_be64(&bytes[16]) ^ load_be64(&bytes[24]);
}

// The 0xFF fill comes first because bytes not set below still count in the checksums, and
// update_checksums comes last because it covers the fields written before it.
void CardHeader::format(uint64_t cardTime, uint16_t slot, uint16_t megabits, uint16_t encoding) {
  bytes.fill(0xFF);
  const std::array<uint8_t, 12> serial = make_serial(cardTime, slot);
  std::memcpy(&bytes[0], serial.data(), serial.size());
  store_be64(&bytes[0x0C], cardTime);
  store_be32(&bytes[0x14], 0xFFFFFF40u);
  store_be32(&bytes[0x18], 0);
  store_be32(&bytes[0x1C], 0);
  store_be16(&bytes[0x20], 0);
  store_be16(&bytes[0x22], megabits);
  store_be16(&bytes[0x24], encoding);
  update_checksums();
}

// Filling with 0xFF makes every entry free, as is_free looks for 0xFF in the first byte. The
// counter must be reset before the checksums, which include it.
DirectoryBlock DirectoryBlock::blank() {
  DirectoryBlock d;
  std::memset(d.data(), 0xFF, kBlockSize);
  d.set_update_counter(0);
  d.update_checksums();
  return d;
}

void DirectoryBlock::update_checksums() {
  const ChecksumPair pair = computed_checksums();
  store_be16(&checksums[0], pair.sum);
  store_be16(&checksums[2], pair.inverse);
}

int32_t DirectoryBlock::find_file(std::string_view name, const CardIdentity& identity) const {
  if (name.size() > kNameLength) {
    return -1;
  }
  for (int32_t i = 0; i < kEntryCount; ++i) {
    const DirectoryEntry& e = entries[i];
    if (!e.is_free() && e.passes(identity) && e.name() == name) {
      return i;
    }
  }
  return -1;
}

int32_t DirectoryBlock::find_by_identity(int32_t start, const CardIdentity& identity) const {
  for (int32_t i = std::max(start, 0); i < kEntryCount; ++i) {
    if (!entries[i].is_free() && entries[i].passes(identity)) {
      return i;
    }
  }
  return -1;
}

int32_t DirectoryBlock::free_entry_count() const {
  int32_t count = 0;
  for (const DirectoryEntry& e : entries) {
    count += e.is_free() ? 1 : 0;
  }
  return count;
}

int32_t DirectoryBlock::add_entry(std::string_view name, const CardIdentity& identity) {
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if (entries[i].is_free()) {
      DirectoryEntry& e = entries[i];
      // Zeroing also claims the entry: its first byte is no longer 0xFF even if no game code
      // follows. First block, block count and time stay 0 for the caller to fill in.
      e = DirectoryEntry::zero_entry();
      e.set_name(name);
      if (const char* game = identity.game_code()) {
        e.set_game_code(game);
      }
      if (const char* maker = identity.maker_code()) {
        e.set_maker_code(maker);
      }
      return i;
    }
  }
  return -1;
}

// For 2048 blocks this records 2043 free ones. Last allocated is 4, so the first allocation starts
// searching at block 5. blockCount must be at least kSystemBlocks, as the subtraction is unsigned.
AllocationMap AllocationMap::blank(uint32_t blockCount) {
  AllocationMap m;
  std::memset(m.data(), 0, kBlockSize);
  m.set_free_blocks(static_cast<uint16_t>(blockCount - kSystemBlocks));
  m.set_last_allocated(kFirstDataBlock - 1);
  m.update_checksums();
  return m;
}

void AllocationMap::update_checksums() {
  const ChecksumPair pair = computed_checksums();
  store_be16(&checksums[0], pair.sum);
  store_be16(&checksums[2], pair.inverse);
}

uint16_t AllocationMap::next_block(uint32_t b) const {
  if (b < kFirstDataBlock || b - kFirstDataBlock >= kTableEntries) {
    return kChainEnd;
  }
  return load_be16(&next[2 * (b - kFirstDataBlock)]);
}

void AllocationMap::set_next_block(uint32_t b, uint16_t value) {
  if (b >= kFirstDataBlock && b - kFirstDataBlock < kTableEntries) {
    store_be16(&next[2 * (b - kFirstDataBlock)], value);
  }
}

uint16_t AllocationMap::find_free_block(uint32_t limit, uint32_t start) const {
  // The stored free count is believed before the table: at 0 the search fails without looking at
  // any entry.
  if (free_blocks() == 0) {
    return kChainEnd;
  }
  limit = std::min<uint32_t>(limit, 4091);
  for (uint32_t b = std::max(start, kFirstDataBlock); b < limit; ++b) {
    if (next_block(b) == 0) {
      return static_cast<uint16_t>(b);
    }
  }
  // Second pass for the blocks skipped before start. With start 2048 on a 2048-block card the
  // first loop does nothing and this one covers 5 to 2047.
  for (uint32_t b = kFirstDataBlock; b < start && b < limit; ++b) {
    if (next_block(b) == 0) {
      return static_cast<uint16_t>(b);
    }
  }
  return kChainEnd;
}

// On a blank 2048-block map, a count of 3 links 5 to 6 to 7, ends the chain at 7 and returns 5;
// the free count falls from 2043 to 2040 and last allocated becomes 7. The two totals are written
// only once the whole chain exists.
uint16_t AllocationMap::allocate_chain(uint32_t count, uint32_t blockCount) {
  const uint16_t first = find_free_block(blockCount, uint32_t{last_allocated()} + 1);
  if (first == kChainEnd) {
    return kChainEnd;
  }
  uint16_t current = first;
  for (uint32_t made = 1; count != 0; ++made) {
    // Marked as the end before the next search, because an entry still 0 looks free and the
    // wrapping search could return this same block.
    set_next_block(current, kChainEnd);
    if (made == count) {
      break;
    }
    const uint16_t following = find_free_block(blockCount, uint32_t{current} + 1);
    if (following == kChainEnd) {
      return kChainEnd;
    }
    set_next_block(current, following);
    current = following;
  }
  set_free_blocks(static_cast<uint16_t>(free_blocks() - count));
  set_last_allocated(current);
  return first;
}

int32_t AllocationMap::free_file_chain(uint16_t first, uint32_t blockCount) {
  // Each step clears an entry, so even a chain that loops ends at an entry already cleared.
  for (uint32_t b = first; b != kChainEnd;) {
    if (!in_data_area(b, blockCount)) {
      return -6;
    }
    // Read before the entry is cleared, or the rest of the chain would be lost. A 0 here means the
    // block is already free, which ends the walk as a success.
    const uint16_t following = next_block(b);
    if (following == 0) {
      break;
    }
    set_next_block(b, 0);
    set_free_blocks(static_cast<uint16_t>(free_blocks() + 1));
    b = following;
  }
  return 0;
}

// A read-only walk checks the chain before anything is cleared. The length test also stops loops:
// with expected 3, a chain 5, 6, 5, 6 fails on its fourth step.
bool AllocationMap::free_chain(uint16_t first, uint32_t expected, uint32_t blockCount) {
  uint32_t length = 0;
  for (uint32_t b = first; b != kChainEnd; b = next_block(b)) {
    if (!in_data_area(b, blockCount) || next_block(b) == 0 || ++length > expected) {
      return false;
    }
  }
  if (length != expected) {
    return false;
  }
  return free_file_chain(first, blockCount) == 0;
}

// Directories and maps are settled independently. If both copies of a pair are invalid, neither is
// repaired and one is still picked by counter, so valid() on the result remains meaningful.
void CardMetadata::choose_current_copies() {
  if (!dirs[0].valid() && dirs[1].valid()) {
    dirs[0] = dirs[1];
  } else if (!dirs[1].valid() && dirs[0].valid()) {
    dirs[1] = dirs[0];
  }
  if (!maps[0].valid() && maps[1].valid()) {
    maps[0] = maps[1];
  } else if (!maps[1].valid() && maps[0].valid()) {
    maps[1] = maps[0];
  }
  // A tie, as after a repair, picks copy 1: counters 7 and 7 give 1, while 8 and 7 give 0.
  currentDir = dirs[0].update_counter() <= dirs[1].update_counter() ? 1 : 0;
  currentMap = maps[0].update_counter() <= maps[1].update_counter() ? 1 : 0;
}

// The new counter comes from the block passed in, so working copies should start from the current
// ones: counter 7 is stored as 8 and then wins in choose_current_copies. The previously current
// copies stay untouched as the fallback.
void CardMetadata::stage(const DirectoryBlock& dir, const AllocationMap& map) {
  const DirectoryBlock newDir = dir;
  const AllocationMap newMap = map;
  const int dirSlot = 1 - currentDir;
  dirs[dirSlot] = newDir;
  dirs[dirSlot].set_update_counter(static_cast<uint16_t>(newDir.update_counter() + 1));
  dirs[dirSlot].update_checksums();
  currentDir = dirSlot;
  const int mapSlot = 1 - currentMap;
  maps[mapSlot] = newMap;
  maps[mapSlot].set_update_counter(static_cast<uint16_t>(newMap.update_counter() + 1));
  maps[mapSlot].update_checksums();
  currentMap = mapSlot;
}

CARDStatRecord status_of(const DirectoryEntry& e) {
  CARDStatRecord s{};
  std::memcpy(s.fileName, &e.bytes[8], kNameLength);
  s.length = uint32_t{e.block_count()} * kBlockSize;
  s.time = e.modified();
  std::memcpy(s.gameCode, &e.bytes[0], 4);
  std::memcpy(s.makerCode, &e.bytes[4], 2);
  s.bannerFormat = e.banner_format();
  s.iconAddress = e.icon_address();
  s.iconFormats = e.icon_formats();
  s.iconSpeeds = e.icon_speeds();
  s.commentAddress = e.comment_address();
  // Without an icon address there are no images to place, and the data is taken to begin after the
  // 64 bytes at the comment address.
  if (s.iconAddress == kNoAddress) {
    s.bannerOffset = kNoAddress;
    s.bannerPaletteOffset = kNoAddress;
    for (uint32_t& o : s.iconOffsets) {
      o = kNoAddress;
    }
    s.iconPaletteOffset = kNoAddress;
    s.dataOffset = s.commentAddress + 64;
    return s;
  }
  // The offset o runs over the images in order: banner, eight icons, shared icon palette. With
  // icon address 0, banner format 1 and icon formats 0x0005, the banner palette is at 3584, icons
  // 0 and 1 at 4096 and 5120, the icon palette at 6144 and the data at 6656.
  uint32_t o = s.iconAddress;
  s.bannerOffset = o;
  switch (s.bannerFormat & 3) {
    case 1:  // palette-indexed: the palette sits 3584 bytes in, the banner takes 4096
      s.bannerPaletteOffset = o + 3584;
      o += 4096;
      break;
    case 2:
      s.bannerPaletteOffset = o + 6144;
      o += 6144;
      break;
    default:
      s.bannerPaletteOffset = o;
      break;
  }
  bool anyPalette = false;
  for (int i = 0; i < 8; ++i) {
    s.iconOffsets[i] = o;
    // Two bits per icon, icon 0 lowest. Formats 0 and 3 take no room, so such an icon shares its
    // offset with whatever follows.
    const int format = (s.iconFormats >> (2 * i)) & 3;
    if (format == 1) {
      o += 1024;
      anyPalette = true;
    } else if (format == 2) {
      o += 2048;
    }
  }
  if (anyPalette) {
    s.iconPaletteOffset = o;
    s.dataOffset = o + 512;
  } else {
    s.iconPaletteOffset = kNoAddress;
    s.dataOffset = o;
  }
  return s;
}

// Name, length, time, codes and the derived offsets in the record are ignored; status_of works the
// offsets out again from the addresses and formats stored here.
void apply_status(DirectoryEntry& e, const CARDStatRecord& s) {
  e.set_banner_format(s.bannerFormat);
  e.set_icon_address(s.iconAddress);
  e.set_icon_formats(s.iconFormats);
  e.set_icon_speeds(s.iconSpeeds);
  e.set_comment_address(s.commentAddress);
}

// Reading the UTC fields as local standard time yields the zone's offset, and an hour is added
// when daylight time applies. In a zone one hour ahead of UTC, with daylight time in force, t =
// 1000000000 gives 1000000000 + 3600 + 3600 - 946684800 = 53322400.
uint64_t card_time(std::time_t t) {
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  utc.tm_isdst = 0;
  const std::time_t utcFieldsAsLocal = std::mktime(&utc);
  const int64_t offset = static_cast<int64_t>(t) - static_cast<int64_t>(utcFieldsAsLocal);
  std::tm local{};
  ::localtime_r(&t, &local);
  const int64_t daylight = local.tm_isdst > 0 ? 3600 : 0;
  return static_cast<uint64_t>(static_cast<int64_t>(t) + offset + daylight - 946684800);
}

uint64_t card_time_now() { return card_time(std::time(nullptr)); }

// The sequence depends on the time alone, and the identifiers differ only in their last letter.
// Cards formatted at the same second in slots 0 and 1 thus differ only in the last serial byte, by
// one.
std::array<uint8_t, 12> make_serial(uint64_t cardTime, uint16_t slot) {
  static constexpr char kFlashIds[2][13] = {"VORNEK_SLOTA", "VORNEK_SLOTB"};
  const char* flash = kFlashIds[slot == 0 ? 0 : 1];
  std::array<uint8_t, 12> serial{};
  uint64_t r = cardTime;
  for (size_t i = 0; i < serial.size(); ++i) {
    r = (r * 1103515245u + 12345u) >> 16;
    serial[i] = static_cast<uint8_t>(r + static_cast<uint8_t>(flash[i]));
    r = ((r * 1103515245u + 12345u) >> 16) & 0x7FFFu;
  }
  return serial;
}

}  // namespace nimbus::card
