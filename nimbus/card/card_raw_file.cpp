// The raw card image back end: first-use load, legacy repair, staged metadata and whole-image writes.
#include "nimbus/card/card_raw_file.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include <SDL3/SDL_error.h>

#include "nimbus/io.h"
#include "platform/folders.h"

namespace nimbus::card {
namespace {

// Serves a memory card from a raw image by holding its system blocks in memory and reading file
// data from disk on demand. File calls first pass a gate that picks the current metadata copies on
// first use and remembers whether the image is sound. Changes to the directory or block map are
// made on copies and staged in memory; the next data write or a commit puts them on disk through a
// writer that replaces the image. When that fails with changes staged, the image is opened again,
// which returns to what the disk holds.
constexpr uint16_t kLegacyCapacities[] = {4, 8, 16, 32, 64, 128};
constexpr uint32_t kLegacyMissingBytes = 4 * kBlockSize;
constexpr uint32_t kMetadataBytes = kSystemBlocks * kBlockSize;

void null_file_message() { std::fputs("Attempted to access null file\n", stderr); }

// The lower bound leaves room for at least one data block. format and check_health share this
// test, so a capacity that can be formatted is also accepted on loading.
bool block_count_fits(uint32_t blocks) { return blocks > kSystemBlocks && blocks <= kMaxBlocks; }

}  // namespace

// header_checksums, free_space and first_file read the metadata without asking ensure_loaded, so
// it has to be meaningful before an image is opened.
CardRawFile::CardRawFile() {
  mMeta.header = CardHeader::blank();
  mMeta.dirs[0] = mMeta.dirs[1] = DirectoryBlock::blank();
  mMeta.maps[0] = mMeta.maps[1] = AllocationMap::blank(mBlockCount);
}

CardRawFile::CardRawFile(CardRawFile&& other) noexcept
    : mMeta(other.mMeta),
      mPath(std::move(other.mPath)),
      mFile(std::move(other.mFile)),
      mBlockCount(other.mBlockCount),
      mIdentity(other.mIdentity),
      mUnwritten(other.mUnwritten),
      mLoaded(other.mLoaded),
      mHealth(other.mHealth) {
  // The source's destructor calls close, which commits. With the flag still set, it could write
  // the metadata that now belongs to this object.
  other.mUnwritten = false;
  other.mLoaded = false;
}

CardRawFile& CardRawFile::operator=(CardRawFile&& other) noexcept {
  if (this != &other) {
    // Writes this card's staged changes to its own path, so it has to run before the path and file
    // are replaced.
    close();
    mMeta = other.mMeta;
    mPath = std::move(other.mPath);
    mFile = std::move(other.mFile);
    mBlockCount = other.mBlockCount;
    mIdentity = other.mIdentity;
    mUnwritten = other.mUnwritten;
    mLoaded = other.mLoaded;
    mHealth = other.mHealth;
    other.mUnwritten = false;
    other.mLoaded = false;
  }
  return *this;
}

CardRawFile::~CardRawFile() { close(); }

void CardRawFile::set_identity(const char* gameCode, const char* makerCode) {
  // A header still in memory from an open image is kept: wiping it would be written back by the
  // next commit.
  if (!mFile.valid()) {
    mMeta.header = CardHeader::blank();
  }
  mIdentity.set_game_code(gameCode, false);
  mIdentity.set_maker_code(makerCode, false);
}

void CardRawFile::load_copies() {
  mMeta.choose_current_copies();
  // One megabit makes 16 blocks, so a capacity of 4 gives 64 blocks and 128 gives 2048. The health
  // result is reset below because it depends on this count and on the copies just chosen.
  mBlockCount = uint32_t{mMeta.header.capacity()} * 16u;
  mLoaded = true;
  mHealth = kUnchecked;
}

// The capacity is used after the header's checksums have vouched for it, and the size is computed
// from a block count already in range. Directory and map are stored twice, and one valid copy of
// each is enough. repair_legacy_image leaves the size check out, because the images it handles are
// too short for it.
int32_t CardRawFile::check_health(bool withSize) {
  const std::string where = io::path_to_utf8(mPath);
  if (!mMeta.header.valid()) {
    const ChecksumPair stored = mMeta.header.stored_checksums();
    const ChecksumPair computed = mMeta.header.computed_checksums();
    log(kLog, LogLevel::Warning,
        "Card image '{}' is broken: its header checksums are {:04X} {:04X}, its contents sum to {:04X} {:04X}", where,
        stored.sum, stored.inverse, computed.sum, computed.inverse);
    return kResultBroken;
  }
  if (!block_count_fits(mBlockCount)) {
    log(kLog, LogLevel::Warning,
        "Card image '{}' is broken: its capacity of {} megabits makes {} blocks, outside the {} to {} blocks a card holds",
        where, mMeta.header.capacity(), mBlockCount, kSystemBlocks + 1, kMaxBlocks);
    return kResultBroken;
  }
  if (!mMeta.dirs[0].valid() && !mMeta.dirs[1].valid()) {
    log(kLog, LogLevel::Warning, "Card image '{}' is broken: neither copy of its directory has valid checksums", where);
    return kResultBroken;
  }
  if (!mMeta.maps[0].valid() && !mMeta.maps[1].valid()) {
    log(kLog, LogLevel::Warning, "Card image '{}' is broken: neither copy of its block map has valid checksums", where);
    return kResultBroken;
  }
  if (withSize) {
    const uint64_t needed = uint64_t{mBlockCount} * kBlockSize;
    const uint64_t size = mFile.size();
    if (size < needed) {
      log(kLog, LogLevel::Warning,
          "Card image '{}' is broken: it holds {} bytes, but its {} blocks need {} bytes", where, size, mBlockCount,
          needed);
      return kResultBroken;
    }
  }
  return kResultReady;
}

// The result is kept until something resets it to kUnchecked, so a broken image is examined and
// logged once and then simply answers broken. Calls that use file data or entries need this first,
// as open itself does not judge the metadata.
int32_t CardRawFile::ensure_loaded() {
  if (!mFile.valid()) {
    return kResultNoCard;
  }
  if (!mLoaded) {
    load_copies();
  }
  if (mHealth == kUnchecked) {
    mHealth = check_health(true);
  }
  return mHealth;
}

bool CardRawFile::open(const std::filesystem::path& path) {
  // Staged changes are dropped here without being written, which is what reopen relies on. A
  // caller that wants to keep them has to commit first.
  mLoaded = false;
  mUnwritten = false;
  mHealth = kUnchecked;
  // Stored before the file is tried, because format uses it to create an image that does not exist
  // yet.
  mPath = path;
  mFile = BackingFile(path, false);
  if (!mFile.valid()) {
    mFile = BackingFile();
    return false;
  }
  const uint64_t size = mFile.size();
  if (size < kMetadataBytes) {
    log(kLog, LogLevel::Warning, "Card image '{}' holds {} bytes, fewer than the {} bytes of its system blocks",
        io::path_to_utf8(path), size, kMetadataBytes);
    mFile = BackingFile();
    return false;
  }
  bool read = true;
  for (uint32_t b = 0; b < kSystemBlocks && read; ++b) {
    read = mFile.read_at(mMeta.system_block(b), kBlockSize, int64_t{b} * kBlockSize);
  }
  if (!read) {
    log(kLog, LogLevel::Warning, "Failed to read the system blocks of card image '{}': {}", io::path_to_utf8(path), SDL_GetError());
    // A read that stopped midway leaves mMeta half filled. Without a file, ensure_loaded answers
    // no card, so the file calls do not work on it.
    mFile = BackingFile();
    return false;
  }
  mMeta.currentDir = 1;
  mMeta.currentMap = 1;
  repair_legacy_image();
  return true;
}

// Completes an image that lacks exactly its last 4 blocks: at 4 megabits the header promises 64
// blocks and the file holds 60. If the metadata is invalid or a missing block is in use, the file
// stays as it is and ensure_loaded later reports it broken.
void CardRawFile::repair_legacy_image() {
  const uint16_t capacity = mMeta.header.capacity();
  if (std::find(std::begin(kLegacyCapacities), std::end(kLegacyCapacities), capacity) == std::end(kLegacyCapacities)) {
    return;
  }
  const uint64_t full = uint64_t{capacity} * 16u * kBlockSize;
  if (mFile.size() != full - kLegacyMissingBytes) {
    return;
  }
  const std::string where = io::path_to_utf8(mPath);
  load_copies();
  if (check_health(false) != kResultReady) {
    log(kLog, LogLevel::Warning, "Not repairing legacy raw card image with invalid metadata: {}", where);
    return;
  }
  for (uint32_t b = mBlockCount - 4; b < mBlockCount; ++b) {
    // A map value of 0 means that the block is free. If it is in use, its contents are lost, and
    // filling it would pass blank bytes off as part of a save.
    if (mMeta.map().next_block(b) != 0) {
      log(kLog, LogLevel::Warning, "Not repairing legacy raw card image because missing block {} is allocated: {}", b,
          where);
      return;
    }
  }
  const std::vector<uint8_t> blank(kLegacyMissingBytes, 0xFF);
  if (mFile.write_at(blank.data(), blank.size(), static_cast<int64_t>(full - kLegacyMissingBytes))) {
    log(kLog, LogLevel::Info, "Repaired legacy raw card image: {}", where);
  } else {
    log(kLog, LogLevel::Error, "Failed to repair legacy raw card image: {}", where);
  }
  // The next use checks again, this time with the size, so after a failed write the image is still
  // too short and counts as broken.
  mHealth = kUnchecked;
}

// Later lookups see the staged state before it is on disk; import_kxi depends on this when it
// edits the entry that create_file has just staged.
void CardRawFile::stage_metadata(const DirectoryBlock& dir, const AllocationMap& map) {
  mMeta.stage(dir, map);
  mUnwritten = true;
}

bool CardRawFile::write_metadata(io::AtomicFileWriter& writer) const {
  if (!io::write_at(writer.stream, 0, mMeta.header.bytes.data(), kBlockSize)) {
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    // Checksums are computed on local copies, as this method is const and the entries may have
    // been edited since they were last summed. Copy i goes to directory block 1 + i and map block
    // 3 + i, so the second pass fills blocks 2 and 4.
    DirectoryBlock dir = mMeta.dirs[i];
    dir.update_checksums();
    AllocationMap map = mMeta.maps[i];
    map.update_checksums();
    if (!io::write_at(writer.stream, uint64_t{1u + i} * kBlockSize, dir.data(), kBlockSize) ||
        !io::write_at(writer.stream, uint64_t{3u + i} * kBlockSize, map.data(), kBlockSize)) {
      return false;
    }
  }
  return true;
}

void CardRawFile::reopen() {
  // open assigns mPath from its argument, so it is given a separate copy and not a reference to
  // the member. Everything staged since the last successful write is lost, not just the change
  // that failed.
  const std::filesystem::path path = mPath;
  open(path);
}

// The pointer leads into the current directory in mMeta, so values needed from it must be taken
// before stage_metadata changes that directory. A free entry gives null just as a bad index does.
const DirectoryEntry* CardRawFile::used_entry(int32_t index) const {
  if (index < 0 || index >= kEntryCount) {
    return nullptr;
  }
  const DirectoryEntry& e = mMeta.dir().entries[index];
  return e.is_free() ? nullptr : &e;
}

int32_t CardRawFile::open_by_index(int32_t index, FileHandle& handle) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  handle = {};
  if (used_entry(index) == nullptr) {
    return kResultNoFile;
  }
  handle = {index, 0};
  return kResultReady;
}

int32_t CardRawFile::open_by_name(const char* name, FileHandle& handle) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  handle = {};
  if (name == nullptr) {
    return kResultNoFile;
  }
  const int32_t index =
      mMeta.dir().find_file(std::string_view(name, bounded_length(name, kNameLength)), mIdentity);
  if (index < 0) {
    return kResultNoFile;
  }
  handle = {index, 0};
  return kResultReady;
}

int32_t CardRawFile::create_file(const char* name, uint32_t size, FileHandle& handle) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  handle = {};
  if (size == 0 || size % kBlockSize != 0 || name == nullptr) {
    return kResultFatal;
  }
  const size_t nameLength = bounded_length(name, kNameLength);
  if (nameLength > kNameLength) {
    return kResultNameTooLong;
  }
  const std::string_view fileName(name, nameLength);
  if (mMeta.dir().find_file(fileName, mIdentity) >= 0) {
    return kResultExists;
  }
  const uint32_t blocks = size / kBlockSize;
  if (mMeta.map().free_blocks() < blocks) {
    return kResultNoSpace;
  }
  if (mMeta.dir().free_entry_count() == 0) {
    return kResultNoEntry;
  }
  // Both blocks are edited as copies, so if either step fails the card stays as it was and nothing
  // is staged. The data blocks themselves are not cleared and keep their earlier contents until
  // they are written.
  DirectoryBlock dir = mMeta.dir();
  AllocationMap map = mMeta.map();
  const int32_t index = dir.add_entry(fileName, mIdentity);
  const uint16_t first = map.allocate_chain(blocks, mBlockCount);
  if (index < 0 || first == kChainEnd) {
    return kResultFatal;
  }
  DirectoryEntry& e = dir.entries[index];
  e.set_modified(static_cast<uint32_t>(card_time_now()));
  e.set_first_block(first);
  e.set_block_count(static_cast<uint16_t>(blocks));
  handle = {index, 0};
  stage_metadata(dir, map);
  return kResultReady;
}

int32_t CardRawFile::close_file(FileHandle& handle) {
  handle.position = 0;
  return kResultReady;
}

// Callers have passed ensure_loaded already. The chain is freed on a copy of the map, so one that
// leaves the data area partway changes nothing and the file stays. The contents of the freed
// blocks are not erased.
int32_t CardRawFile::delete_entry(int32_t index) {
  const DirectoryEntry* e = used_entry(index);
  if (e == nullptr) {
    return kResultNoFile;
  }
  DirectoryBlock dir = mMeta.dir();
  AllocationMap map = mMeta.map();
  if (map.free_file_chain(e->first_block(), mBlockCount) != kResultReady) {
    log(kLog, LogLevel::Warning, "Card image '{}' is broken: the chain of file {} leaves the data area of {} blocks",
        io::path_to_utf8(mPath), index, mBlockCount);
    return kResultBroken;
  }
  dir.entries[index] = DirectoryEntry::free_entry();
  stage_metadata(dir, map);
  return kResultReady;
}

int32_t CardRawFile::delete_by_index(int32_t index) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  return delete_entry(index);
}

int32_t CardRawFile::delete_by_name(const char* name) {
  FileHandle handle;
  if (const int32_t r = open_by_name(name, handle); r != kResultReady) {
    return r;
  }
  return delete_entry(handle.index);
}

void CardRawFile::delete_by_handle(FileHandle& handle) {
  if (handle.index == -1) {
    null_file_message();
    return;
  }
  if (ensure_loaded() == kResultReady) {
    delete_entry(handle.index);
  }
}

int32_t CardRawFile::rename_file(const char* oldName, const char* newName) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  if (oldName == nullptr || newName == nullptr) {
    return kResultFatal;
  }
  const size_t newLength = bounded_length(newName, kNameLength);
  if (newLength > kNameLength) {
    return kResultNameTooLong;
  }
  const int32_t index = mMeta.dir().find_file(std::string_view(oldName, bounded_length(oldName, kNameLength)), mIdentity);
  if (index < 0) {
    return kResultNoFile;
  }
  const std::string_view newView(newName, newLength);
  // Renaming a file to the name it already has finds the file itself and gives the exists result.
  if (mMeta.dir().find_file(newView, mIdentity) >= 0) {
    return kResultExists;
  }
  DirectoryBlock dir = mMeta.dir();
  dir.entries[index].set_name(newView);
  stage_metadata(dir, mMeta.map());
  return kResultReady;
}

int32_t CardRawFile::chain_blocks(const DirectoryEntry& e, int64_t position, int64_t length,
                                  std::vector<uint16_t>& blocks) const {
  uint32_t b = e.first_block();
  for (int64_t step = 0; step < position / kBlockSize; ++step) {
    if (!in_data_area(b, mBlockCount)) {
      return kResultBroken;
    }
    b = mMeta.map().next_block(b);
  }
  const int64_t end = position + length;
  for (int64_t at = position - position % kBlockSize; at < end; at += kBlockSize) {
    if (!in_data_area(b, mBlockCount)) {
      return kResultBroken;
    }
    blocks.push_back(static_cast<uint16_t>(b));
    b = mMeta.map().next_block(b);
  }
  return kResultReady;
}

// Read (buffer set) or write (data set) of `length` bytes at the handle's position.
int32_t CardRawFile::transfer(FileHandle& handle, uint8_t* buffer, const uint8_t* data, int32_t length) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  if (handle.index == -1) {
    null_file_message();
    return kResultNoFile;
  }
  const DirectoryEntry* e = used_entry(handle.index);
  if (e == nullptr) {
    return kResultNoFile;
  }
  const int64_t size = int64_t{e->block_count()} * kBlockSize;
  const int64_t position = handle.position;
  // The limit is the number of blocks given at creation, as a write does not extend a file. With 2
  // blocks and the position one block in, one more block may be transferred.
  if (position < 0 || position > size || length < 0 || length > size - position) {
    return kResultLimit;
  }
  if (length > 0 && buffer == nullptr && data == nullptr) {
    return kResultFatal;
  }
  std::vector<uint16_t> blocks;
  const int32_t walked = chain_blocks(*e, position, length, blocks);
  // A broken chain is logged here but not returned yet: a read returns it right below, while a
  // write goes on to the common exit that drops staged metadata.
  if (walked != kResultReady) {
    log(kLog, LogLevel::Warning, "Card image '{}' is broken: the chain of file {} leaves the data area of {} blocks",
        io::path_to_utf8(mPath), handle.index, mBlockCount);
  }

  if (buffer != nullptr) {
    if (walked != kResultReady) {
      return walked;
    }
    int64_t done = 0;
    int64_t inBlock = position % kBlockSize;
    for (const uint16_t b : blocks) {
      // The first block may begin partway, the later ones begin at 0. For one block of data from
      // the middle of a block, the chunks are half a block from each of two neighbours in the
      // chain.
      const int64_t chunk = std::min<int64_t>(length - done, kBlockSize - inBlock);
      if (!mFile.read_at(buffer + done, static_cast<size_t>(chunk), int64_t{b} * kBlockSize + inBlock)) {
        log(kLog, LogLevel::Error, "Failed to read block {} of card image '{}': {}", b, io::path_to_utf8(mPath), SDL_GetError());
        return kResultFatal;
      }
      done += chunk;
      inBlock = 0;
    }
    handle.position += length;
    return kResultReady;
  }

  int32_t result = walked;
  if (result == kResultReady) {
    // The writer starts from a copy of the image, and the data and staged metadata go into it
    // before its single commit. Written separately, a new directory could name blocks whose data
    // had not arrived.
    io::AtomicFileWriter writer = io::AtomicFileWriter::open(mPath, io::InitialContent::CopyRequired);
    bool ok = writer.is_open();
    int64_t done = 0;
    int64_t inBlock = position % kBlockSize;
    for (size_t i = 0; ok && i < blocks.size(); ++i) {
      const int64_t chunk = std::min<int64_t>(length - done, kBlockSize - inBlock);
      ok = io::write_at(writer.stream, uint64_t{blocks[i]} * kBlockSize + static_cast<uint64_t>(inBlock), data + done,
                        static_cast<size_t>(chunk));
      done += chunk;
      inBlock = 0;
    }
    // A failure in an earlier step skips the commit. Because staged metadata goes along here, a
    // call to commit after a successful write finds nothing left to do.
    ok = ok && (!mUnwritten || write_metadata(writer)) && writer.commit();
    if (ok) {
      mUnwritten = false;
      handle.position += length;
      return kResultReady;
    }
    log(kLog, LogLevel::Error, "Failed to write card image '{}': {}", io::path_to_utf8(mPath), SDL_GetError());
    result = kResultIoError;
  }
  // After a failure the staged state in memory is ahead of the disk, so it is given up and the
  // image read again. With nothing staged the two already agree. The writer is out of scope by
  // this point.
  if (mUnwritten) {
    reopen();
  }
  return result;
}

int32_t CardRawFile::write(FileHandle& handle, const void* data, int32_t length) {
  static const uint8_t kNothing = 0;
  return transfer(handle, nullptr, data != nullptr ? static_cast<const uint8_t*>(data) : &kNothing, length);
}

int32_t CardRawFile::read(FileHandle& handle, void* buffer, int32_t length) {
  uint8_t scratch = 0;
  if (buffer == nullptr && length > 0) {
    return kResultFatal;
  }
  // transfer takes a null buffer to mean a write, so a zero-length read without a buffer passes
  // the address of a scratch byte to remain a read.
  return transfer(handle, buffer != nullptr ? static_cast<uint8_t*>(buffer) : &scratch, nullptr, length);
}

void CardRawFile::seek(FileHandle& handle, int32_t offset, int32_t mode) {
  if (handle.index == -1) {
    null_file_message();
    return;
  }
  if (ensure_loaded() != kResultReady) {
    return;
  }
  const DirectoryEntry* e = used_entry(handle.index);
  if (e == nullptr) {
    return;
  }
  int64_t position;
  switch (mode) {
    case 0: position = offset; break;
    case 1: position = int64_t{handle.position} + offset; break;
    case 2: position = int64_t{e->block_count()} * kBlockSize - offset; break;
    default: return;
  }
  // The sum is made in 64 bits and then clamped, so moving on by 1 from 2147483647 stays there and
  // does not wrap to a negative position. Positions outside the file are left for transfer to
  // refuse.
  handle.position = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
}

int32_t CardRawFile::get_status(int32_t index, CARDStatRecord& status) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  const DirectoryEntry* e = used_entry(index);
  if (e == nullptr) {
    return kResultNoFile;
  }
  status = status_of(*e);
  return kResultReady;
}

int32_t CardRawFile::get_status_of_handle(const FileHandle& handle, CARDStatRecord& status) {
  if (handle.index == -1) {
    null_file_message();
    return kResultNoFile;
  }
  return get_status(handle.index, status);
}

int32_t CardRawFile::set_status(int32_t index, const CARDStatRecord& status) {
  if (const int32_t r = ensure_loaded(); r != kResultReady) {
    return r;
  }
  if (used_entry(index) == nullptr) {
    return kResultNoFile;
  }
  // The status is applied to a copy of the directory and staged with the map as it is, so it
  // reaches the disk with the next data write or commit.
  DirectoryBlock dir = mMeta.dir();
  apply_status(dir.entries[index], status);
  stage_metadata(dir, mMeta.map());
  return kResultReady;
}

int32_t CardRawFile::set_status_of_handle(const FileHandle& handle, const CARDStatRecord& status) {
  if (handle.index == -1) {
    null_file_message();
    return kResultNoFile;
  }
  return set_status(handle.index, status);
}

void CardRawFile::header_checksums(uint16_t& checksum, uint16_t& inverse) {
  const ChecksumPair pair = mMeta.header.stored_checksums();
  checksum = pair.sum;
  inverse = pair.inverse;
}

// Counts staged changes too, so a file just created reduces the result before anything is on disk.
void CardRawFile::free_space(int32_t& freeBytes, int32_t& freeEntries) {
  freeBytes = static_cast<int32_t>(uint32_t{mMeta.map().free_blocks()} * kBlockSize);
  freeEntries = mMeta.dir().free_entry_count();
}

int32_t CardRawFile::format(uint16_t slot, uint16_t megabits, uint16_t encoding) {
  const uint32_t blocks = uint32_t{megabits} * 16u;
  if (!block_count_fits(blocks)) {
    log(kLog, LogLevel::Error, "Cannot format a card of {} megabits: it makes {} blocks, outside the {} to {} a card holds",
        megabits, blocks, kSystemBlocks + 1, kMaxBlocks);
    return kResultFatal;
  }
  // Memory is set up first because write_metadata takes what it writes from mMeta. Changes staged
  // earlier are given up, as the blank state replaces them.
  mMeta.header.format(card_time_now(), slot, megabits, encoding);
  mBlockCount = blocks;
  mMeta.dirs[0] = mMeta.dirs[1] = DirectoryBlock::blank();
  mMeta.maps[0] = mMeta.maps[1] = AllocationMap::blank(blocks);
  mMeta.currentDir = 1;
  mMeta.currentMap = 1;
  mUnwritten = false;

  io::AtomicFileWriter writer = io::AtomicFileWriter::open(mPath, io::InitialContent::Empty);
  bool ok = writer.is_open() && write_metadata(writer);
  const std::vector<uint8_t> erased(64 * kBlockSize, 0xFF);
  // Data blocks are erased in runs of 64, so one buffer serves cards of different sizes. At 128
  // megabits the 2043 data blocks make 31 full runs and a last one of 59.
  for (uint32_t b = kFirstDataBlock; ok && b < blocks; b += 64) {
    const uint32_t count = std::min<uint32_t>(64, blocks - b);
    ok = io::write_at(writer.stream, uint64_t{b} * kBlockSize, erased.data(), size_t{count} * kBlockSize);
  }
  ok = ok && writer.commit();
  if (!ok) {
    log(kLog, LogLevel::Error, "Failed to format card image '{}': {}", io::path_to_utf8(mPath), SDL_GetError());
    // Memory already describes the new card, so the image at the path is read again to undo that.
    reopen();
    return kResultIoError;
  }
  mFile = BackingFile(mPath, false);
  // Memory holds what was just written, so the copies need not be chosen again. The next use still
  // checks the health, file size included.
  mLoaded = true;
  mHealth = kUnchecked;
  return mFile.valid() ? kResultReady : kResultIoError;
}

int32_t CardRawFile::commit() {
  // With nothing staged this succeeds even when no image is open.
  if (!mUnwritten) {
    return kResultReady;
  }
  io::AtomicFileWriter writer = io::AtomicFileWriter::open(mPath, io::InitialContent::CopyRequired);
  if (writer.is_open() && write_metadata(writer) && writer.commit()) {
    mUnwritten = false;
    return kResultReady;
  }
  log(kLog, LogLevel::Error, "Failed to write card image '{}': {}", io::path_to_utf8(mPath), SDL_GetError());
  // The unfinished copy is given up before the image is opened again.
  writer.discard();
  reopen();
  return kResultIoError;
}

// The result of commit is not passed on, so a caller that must know whether its changes were
// stored has to call commit beforehand. A failed commit may open the image again, and the file is
// then dropped here all the same.
void CardRawFile::close() {
  mLoaded = false;
  if (mFile.valid()) {
    commit();
    mFile = BackingFile();
  }
  mUnwritten = false;
}

void CardRawFile::probe(const std::filesystem::path& path, CardProbeResult& result) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  const uint64_t size = std::filesystem::is_regular_file(st) ? std::filesystem::file_size(path, ec) : 0;
  if (!std::filesystem::is_regular_file(st) || ec) {
    // A folder, or a path that cannot be inspected, holds no card image.
    result = {kResultNoCard, 0, 0};
    return;
  }
  // One megabit is 131072 bytes, so an image of 16777216 bytes is reported as 128. This is the
  // size of the file and not the capacity in its header, and the contents are not checked.
  result = {kResultReady, static_cast<int32_t>(size / 131072u), static_cast<int32_t>(kBlockSize)};
}

FileHandle CardRawFile::first_file() const { return {mMeta.dir().find_by_identity(0, mIdentity), 0}; }

FileHandle CardRawFile::next_file(const FileHandle& handle) const {
  if (handle.index == -1) {
    null_file_message();
    return {};
  }
  if (handle.index < 0 || handle.index >= kEntryCount) {
    return {};
  }
  // Starting one place after the handle keeps the search from finding the same file again.
  return {mMeta.dir().find_by_identity(handle.index + 1, mIdentity), 0};
}

std::optional<std::array<char, kNameLength>> CardRawFile::file_name(const FileHandle& handle) const {
  const DirectoryEntry* e = used_entry(handle.index);
  if (e == nullptr) {
    return std::nullopt;
  }
  // A name of the full 32 characters leaves no room for a NUL, so the result is an array of fixed
  // length and not a C string.
  std::array<char, kNameLength> name;
  std::memcpy(name.data(), &e->bytes[8], kNameLength);
  return name;
}

// With a null or too small buffer it returns the size needed and writes nothing, so the caller
// must compare the result with its capacity before using the bytes. A result of 0 means failure.
uint64_t CardRawFile::export_kxi(const char* name, uint8_t* buffer, uint64_t capacity) {
  FileHandle handle;
  if (name == nullptr || open_by_name(name, handle) != kResultReady) {
    return 0;
  }
  if (mBlockCount <= kSystemBlocks) {
    return 0;
  }
  const DirectoryEntry entry = mMeta.dir().entries[handle.index];
  const uint32_t blocks = entry.block_count();
  // The first test above keeps this unsigned subtraction from wrapping. A block count larger than
  // the card's data area is refused before it is used as a size.
  if (blocks == 0 || blocks > mBlockCount - kSystemBlocks) {
    return 0;
  }
  const uint64_t size = uint64_t{blocks} * kBlockSize + kEntrySize;
  if (buffer == nullptr || capacity < size) {
    return size;
  }
  std::memcpy(buffer, entry.bytes.data(), kEntrySize);
  seek(handle, 0, 0);
  if (read(handle, buffer + kEntrySize, static_cast<int32_t>(blocks * kBlockSize)) != kResultReady) {
    return 0;
  }
  return size;
}

// Checks the image first, then replaces or creates the file in memory, and lets one write store
// data and metadata together. Once the checks have passed, the card takes on the image's game and
// maker codes and keeps them even if the import fails later.
bool CardRawFile::import_kxi(const uint8_t* image, uint64_t size, bool replace) {
  if (image == nullptr || size < kEntrySize) {
    log(kLog, LogLevel::Warning, "KXI image of {} bytes refused: it is shorter than its {}-byte directory entry", size,
        kEntrySize);
    return false;
  }
  DirectoryEntry entry;
  std::memcpy(entry.bytes.data(), image, kEntrySize);
  const uint64_t dataSize = size - kEntrySize;
  if (dataSize == 0 || dataSize % kBlockSize != 0 || dataSize != uint64_t{entry.block_count()} * kBlockSize) {
    log(kLog, LogLevel::Warning,
        "KXI image of {} bytes refused: its {} data bytes are not the {} blocks its entry gives ({} bytes)", size,
        dataSize, entry.block_count(), uint64_t{entry.block_count()} * kBlockSize);
    return false;
  }
  const std::string_view game = entry.game_code();
  const std::string_view maker = entry.maker_code();
  if (game.find('\0') != std::string_view::npos || maker.find('\0') != std::string_view::npos || entry.bytes[8] == 0) {
    log(kLog, LogLevel::Warning, "KXI image refused: its game code, maker code or file name is empty or holds a NUL");
    return false;
  }
  const std::string gameCode(game);
  const std::string makerCode(maker);
  const std::string name(entry.name());
  mIdentity.set_game_code(gameCode.c_str(), false);
  mIdentity.set_maker_code(makerCode.c_str(), false);

  const uint32_t blocks = entry.block_count();
  FileHandle handle;
  const int32_t found = open_by_name(name.c_str(), handle);
  if (found == kResultReady) {
    if (!replace) {
      return false;
    }
    // The old file's blocks count as free because they are about to be released: 3 old and 2 free
    // blocks make room for 5 but not for 6. Testing before the deletion keeps the old save when
    // the new one does not fit.
    if (uint32_t{mMeta.dir().entries[handle.index].block_count()} + mMeta.map().free_blocks() < blocks) {
      return false;
    }
    if (delete_entry(handle.index) != kResultReady) {
      reopen();
      return false;
    }
  } else if (found != kResultNoFile) {
    return false;
  }
  if (create_file(name.c_str(), static_cast<uint32_t>(dataSize), handle) != kResultReady) {
    // The deletion of the old file may already be staged, and a later commit would store it
    // without the replacement. Reopening drops it.
    reopen();
    return false;
  }
  DirectoryBlock dir = mMeta.dir();
  DirectoryEntry& added = dir.entries[handle.index];
  // The image's entry replaces the fresh one, but its first block belongs to the card it came
  // from. The block allocated here is put back, or the entry would point at blocks of other files.
  const uint16_t first = added.first_block();
  added = entry;
  added.set_first_block(first);
  added.set_block_count(static_cast<uint16_t>(blocks));
  stage_metadata(dir, mMeta.map());
  seek(handle, 0, 0);
  return write(handle, image + kEntrySize, static_cast<int32_t>(dataSize)) == kResultReady && commit() == kResultReady;
}

// Slot 0 gives the letter A and other numbers give B. For slot 1 and region "USA" the path ends in
// "KX/USA/Card B" for a folder and in "KX/MemoryCardB.USA.raw" for an image. The result is empty
// when nothing is found there or the path cannot be inspected.
std::string find_nautilo_card_path(int32_t slot, const std::string& region, bool folder) {
  // The other emulator keeps its user folder in the XDG data home on Linux; there is no registry
  // value to ask first.
  const std::string dataHome = platform::data_home();
  if (dataHome.empty()) {
    log(kLog, LogLevel::Error, "Unable to find Nautilo Emulator user directory!");
    return {};
  }
  const std::string userFolder = dataHome + "/nautilo-emulator";
  const char* letter = slot == 0 ? "A" : "B";
  const std::string path = folder ? fmt::format("{}/KX/{}/Card {}", userFolder, region, letter)
                                  : fmt::format("{}/KX/MemoryCard{}.{}.raw", userFolder, letter, region);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
    log(kLog, LogLevel::Error, "Unable to find Nautilo Card file! Search Path: {}", path);
    return {};
  }
  return path;
}

}  // namespace nimbus::card
