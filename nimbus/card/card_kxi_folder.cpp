// The KXI save folder back end: listing, canonical names, whole-file writes and tombstones.
#include "nimbus/card/card_kxi_folder.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>

#include "nimbus/io.h"

namespace nimbus::card {
namespace fs = std::filesystem;
namespace {

// Presents a directory of save files as a memory card by listing their 64-byte entries in memory
// and going to the files for their data. Opening a folder builds the list and sets the state that
// file calls check first. A save's position in the list is the index its handles carry, so a
// deleted save stays behind as a tombstone until a create takes its place. Creates, renames and
// data writes reach the disk at once, while status changes wait in the list for a commit.
constexpr int64_t kFolderBytes = int64_t{kDefaultDataBlocks} * kBlockSize;
constexpr const char* kDeletedFolder = "_deleted";

// Control bytes are tested first, which also keeps NUL away from strchr, where it would match the
// string's own terminator. The parameter is unsigned because a high byte in a signed char would be
// negative and pass for a control byte.
bool is_unsafe(unsigned char c) { return c < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr; }

// The entry's first 64 bytes and the file's size; false (with the reason logged) when unreadable.
bool read_head(const fs::path& path, DirectoryEntry& entry, uint64_t& size) {
  SDL_IOStream* stream = io::open_file(path, "rb");
  if (stream == nullptr) {
    log(kLog, LogLevel::Warning, "Failed to open KXI file '{}'", io::path_to_utf8(path));
    return false;
  }
  const int64_t length = SDL_GetIOSize(stream);
  // SDL reports an unknown size as a negative number, which is also below the entry size, so one
  // comparison refuses both that and a short file.
  const bool ok = length >= static_cast<int64_t>(kEntrySize) && io::read_exact(stream, entry.bytes.data(), kEntrySize);
  io::close_stream(stream);
  if (!ok) {
    log(kLog, LogLevel::Warning, "Failed to read KXI file '{}'", io::path_to_utf8(path));
    return false;
  }
  size = static_cast<uint64_t>(length);
  return true;
}

}  // namespace

// Different card names can give one filename: "a:b" and "a?b" both end in "a_b.kxi". Callers
// therefore look for the card name in the listing and check the path separately. An empty name is
// accepted here, so create_file and rename_file refuse it themselves.
std::string canonical_kxi_name(std::string_view gameCode, std::string_view makerCode, std::string_view name) {
  if (gameCode.size() != 4 || makerCode.size() != 2 || name.size() > kNameLength) {
    return {};
  }
  // Without this check a NUL would become an underscore below, and a code that is partly unset
  // would pass for a real one.
  for (std::string_view part : {gameCode, makerCode, name}) {
    if (part.find('\0') != std::string_view::npos) {
      return {};
    }
  }
  std::string text;
  text.reserve(13 + name.size());
  text.append(makerCode).append("-").append(gameCode).append("-").append(name);
  for (char& c : text) {
    if (is_unsafe(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return text + ".kxi";
}

// The fixed parts take 12 characters, so 13 means a name of one character and 44 a name of 32.
// Rebuilding the filename from its slices and comparing catches characters that would have been
// replaced. The length test comes first because the fixed positions after it depend on it.
bool is_canonical_kxi_name(std::string_view n) {
  if (n.size() < 13 || n.size() > 44 || n[2] != '-' || n[7] != '-' || n.substr(n.size() - 4) != ".kxi") {
    return false;
  }
  return canonical_kxi_name(n.substr(3, 4), n.substr(0, 2), n.substr(8, n.size() - 12)) == n;
}

int32_t check_path_free(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  // The file type is looked at together with the error, because a missing path can set the error
  // code too and still counts as free.
  if (ec && st.type() != fs::file_type::not_found) {
    return kResultIoError;
  }
  return st.type() == fs::file_type::not_found ? kResultReady : kResultExists;
}

void CardKxiFolder::set_identity(const char* gameCode, const char* makerCode) {
  set_game_code(gameCode);
  set_maker_code(makerCode);
}

// The pointer leads into mListing, where an insertion may move the entries, so it must not be kept
// across create_file.
CardKxiFolder::Entry* CardKxiFolder::listed(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= mListing.size() || mListing[index].deleted) {
    return nullptr;
  }
  return &mListing[index];
}

// Compares the codes and name inside the entry and not the filename, so names that fold to the
// same underscores stay apart. Saves of another game keep their index but are not found by name.
int32_t CardKxiFolder::find_listed(std::string_view name) const {
  if (name.size() > kNameLength) {
    return -1;
  }
  for (size_t i = 0; i < mListing.size(); ++i) {
    const Entry& e = mListing[i];
    if (!e.deleted && std::memcmp(e.entry.bytes.data(), mIdentity.gameCode, 4) == 0 &&
        std::memcmp(&e.entry.bytes[4], mIdentity.makerCode, 2) == 0 && e.entry.name() == name) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool CardKxiFolder::open(const fs::path& folder) {
  mListing.clear();
  // The state follows the progress: no card until the path proves to be a directory, an I/O error
  // while it is being listed, ready at the end. A return in between leaves the fitting state and
  // an empty listing.
  mState = kResultNoCard;
  // Kept even when the folder does not exist, since format creates it from this path.
  mFolder = folder;
  std::error_code ec;
  const fs::file_status st = fs::status(folder, ec);
  if (ec && st.type() != fs::file_type::not_found) {
    log(kLog, LogLevel::Error, "Failed to inspect KXI folder '{}': {}", io::path_to_utf8(folder), ec.message());
    return false;
  }
  if (!fs::is_directory(st)) {
    return false;
  }
  mState = kResultIoError;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    log(kLog, LogLevel::Error, "Failed to enumerate KXI folder '{}': {}", io::path_to_utf8(folder), ec.message());
    return false;
  }
  // Sorted, so that a file keeps its index from one start to the next.
  std::vector<fs::path> names;
  // A failed increment turns the iterator into the end iterator, so the loop stops as if finished
  // and the error has to be tested after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename());
  }
  if (ec) {
    log(kLog, LogLevel::Error, "Failed to continue enumerating KXI folder '{}': {}", io::path_to_utf8(folder), ec.message());
    return false;
  }
  std::sort(names.begin(), names.end());

  std::vector<Entry> listing;
  for (const fs::path& name : names) {
    const fs::path path = folder / name;
    if (name.extension() != ".kxi") {
      continue;
    }
    const std::string fileName = io::path_to_utf8(name);
    if (!is_canonical_kxi_name(fileName)) {
      log(kLog, LogLevel::Debug, "Ignoring KXI file with a noncanonical filename: '{}'", io::path_to_utf8(path));
      continue;
    }
    // Links are not followed, so a link to a save is passed over as not being a regular file.
    // Trouble with one file skips that file and the others still load.
    const fs::file_status entrySt = fs::symlink_status(path, ec);
    if (ec) {
      log(kLog, LogLevel::Error, "Failed to inspect KXI folder entry '{}': {}", io::path_to_utf8(path), ec.message());
      continue;
    }
    if (!fs::is_regular_file(entrySt)) {
      continue;
    }
    Entry e;
    if (!read_head(path, e.entry, e.fileSize)) {
      continue;
    }
    // A well-formed filename can still sit on another save's contents, for instance after a copy
    // by hand. Requiring a match ties each listed save to the path that its identity leads to.
    if (canonical_kxi_name(e.entry.game_code(), e.entry.maker_code(), e.entry.name()) != fileName) {
      log(kLog, LogLevel::Debug, "Ignoring KXI file whose filename does not match its CARD identity: '{}'", io::path_to_utf8(path));
      continue;
    }
    const uint64_t blocks = e.entry.block_count();
    // A save of 3 blocks must be exactly 3 * kBlockSize + 64 bytes long. transfer takes its range
    // from the file size and free_space counts blocks, so the two have to agree.
    if (blocks == 0 || e.fileSize != blocks * kBlockSize + kEntrySize) {
      log(kLog, LogLevel::Warning, "Invalid KXI file size: '{}'", io::path_to_utf8(path));
      continue;
    }
    // Only files that passed every check count against the card's entries.
    if (listing.size() == static_cast<size_t>(kEntryCount)) {
      log(kLog, LogLevel::Error, "KXI folder '{}' holds more than the {} saves a card has entries for", io::path_to_utf8(folder),
          kEntryCount);
      mState = kResultBroken;
      return false;
    }
    e.fileName = fileName;
    listing.push_back(std::move(e));
  }
  mListing = std::move(listing);
  mState = kResultReady;
  return true;
}

void CardKxiFolder::close() {
  mListing.clear();
  mFolder.clear();
  mState = kResultNoCard;
}

// The open flag belongs to the entry and not to the handle: two opens of one save share it, and
// the first close_file ends access through both.
int32_t CardKxiFolder::open_by_index(int32_t index, FileHandle& handle) {
  if (mState != kResultReady) {
    return mState;
  }
  Entry* e = listed(index);
  if (e == nullptr) {
    return kResultNoFile;
  }
  e->open = true;
  handle = {index, 0};
  return kResultReady;
}

int32_t CardKxiFolder::open_by_name(const char* name, FileHandle& handle) {
  if (mState != kResultReady) {
    return mState;
  }
  if (name == nullptr) {
    return kResultFatal;
  }
  const std::string_view view(name, bounded_length(name, kNameLength));
  if (const int32_t index = find_listed(view); index >= 0) {
    return open_by_index(index, handle);
  }
  const char* game = mIdentity.game_code();
  const char* maker = mIdentity.maker_code();
  const std::string canonical = game && maker ? canonical_kxi_name(game, maker, view) : std::string();
  if (canonical.empty() || view.empty()) {
    return kResultFatal;
  }
  // A name missing from the listing may still have its path taken, by a file that open passed over
  // or by a name with the same underscores. Answering "no file" would invite a create that cannot
  // succeed, so the card enters the error state instead, until open or format sets it anew.
  if (check_path_free(mFolder / canonical) == kResultReady) {
    return kResultNoFile;
  }
  log(kLog, LogLevel::Error, "KXI path '{}' is occupied by a file that does not match its CARD identity", canonical);
  mState = kResultIoError;
  return kResultIoError;
}

int32_t CardKxiFolder::create_file(const char* name, uint32_t size, FileHandle& handle) {
  if (mState != kResultReady) {
    return mState;
  }
  if (name == nullptr) {
    return kResultFatal;
  }
  const std::string_view view(name, bounded_length(name, kNameLength));
  if (view.size() > kNameLength) {
    return kResultNameTooLong;
  }
  if (size == 0 || size % kBlockSize != 0) {
    return kResultFatal;
  }
  if (find_listed(view) >= 0) {
    return kResultExists;
  }
  int32_t freeBytes = 0;
  int32_t freeEntries = 0;
  // This is the room on the emulated card, not on the disk. It also bounds the 16-bit block count
  // set further down, as at most 2043 blocks can be free.
  free_space(freeBytes, freeEntries);
  if (freeEntries <= 0) {
    return kResultNoEntry;
  }
  if (static_cast<int64_t>(freeBytes) < static_cast<int64_t>(size)) {
    return kResultNoSpace;
  }
  const char* game = mIdentity.game_code();
  const char* maker = mIdentity.maker_code();
  const std::string canonical = game && maker ? canonical_kxi_name(game, maker, view) : std::string();
  if (canonical.empty() || view.empty()) {
    return kResultFatal;
  }
  const fs::path path = mFolder / canonical;
  if (const int32_t r = check_path_free(path); r != kResultReady) {
    return r;
  }
  Entry e;
  e.entry = DirectoryEntry::zero_entry();
  e.entry.set_name(view);
  e.entry.set_game_code(game);
  e.entry.set_maker_code(maker);
  e.entry.set_modified(static_cast<uint32_t>(card_time_now()));
  e.entry.set_icon_address(kNoAddress);
  e.entry.set_icon_speeds(1);
  e.entry.set_attributes(0x04);
  e.entry.set_first_block(kFirstDataBlock);
  e.entry.set_block_count(static_cast<uint16_t>(size / kBlockSize));
  e.entry.set_comment_address(kNoAddress);
  // The file is written whole with zeroed data, so its size agrees with its block count from the
  // start and the next open accepts it.
  std::vector<uint8_t> contents(size_t{size} + kEntrySize, 0);
  std::memcpy(contents.data(), e.entry.bytes.data(), kEntrySize);
  if (!io::write_file_atomic(path, contents)) {
    log(kLog, LogLevel::Error, "Failed to write KXI file '{}': {}", io::path_to_utf8(path), SDL_GetError());
    return kResultIoError;
  }
  e.fileSize = contents.size();
  e.fileName = canonical;
  e.open = true;
  // Taking over a tombstone leaves the indexes of the other saves, and so their handles, as they
  // were. The list grows just when there is no tombstone, which keeps it within the card's
  // entries: with 127 places and one deleted, the new save gets that place.
  auto tombstone = std::find_if(mListing.begin(), mListing.end(), [](const Entry& x) { return x.deleted; });
  if (tombstone == mListing.end()) {
    tombstone = mListing.insert(mListing.end(), std::move(e));
  } else {
    *tombstone = std::move(e);
  }
  handle = {static_cast<int32_t>(tombstone - mListing.begin()), 0};
  return kResultReady;
}

int32_t CardKxiFolder::close_file(FileHandle& handle) {
  Entry* e = mState == kResultReady ? listed(handle.index) : nullptr;
  if (e == nullptr || !e->open) {
    return kResultNoFile;
  }
  e->open = false;
  return kResultReady;
}

int32_t CardKxiFolder::delete_by_index(int32_t index) {
  if (mState != kResultReady) {
    return mState;
  }
  Entry* e = listed(index);
  if (e == nullptr) {
    return kResultNoFile;
  }
  const fs::path bin = mFolder / kDeletedFolder;
  std::error_code ec;
  // An existing subfolder is not an error here. Its name lacks the save extension and open does
  // not descend into folders, so the saves moved there stay out of the listing.
  fs::create_directory(bin, ec);
  if (!ec) {
    fs::rename(path_of(*e), bin / e->fileName, ec);
  }
  if (ec) {
    log(kLog, LogLevel::Error, "Failed to move KXI file '{}' into '{}': {}", io::path_to_utf8(path_of(*e)), io::path_to_utf8(bin), ec.message());
    return kResultIoError;
  }
  // Marked and not erased, because erasing would shift the index of the saves behind it and open
  // handles would reach the wrong ones.
  e->deleted = true;
  e->open = false;
  e->statusChanged = false;
  return kResultReady;
}

int32_t CardKxiFolder::delete_by_name(const char* name) {
  if (mState != kResultReady) {
    return mState;
  }
  const int32_t index = name == nullptr ? -1 : find_listed(std::string_view(name, bounded_length(name, kNameLength)));
  if (index < 0) {
    return kResultNoFile;
  }
  return delete_by_index(index);
}

int32_t CardKxiFolder::rename_file(const char* oldName, const char* newName) {
  if (mState != kResultReady) {
    return mState;
  }
  if (oldName == nullptr || newName == nullptr) {
    return kResultFatal;
  }
  const std::string_view newView(newName, bounded_length(newName, kNameLength));
  if (newView.size() > kNameLength) {
    return kResultNameTooLong;
  }
  const int32_t index = find_listed(std::string_view(oldName, bounded_length(oldName, kNameLength)));
  if (index < 0) {
    return kResultNoFile;
  }
  if (find_listed(newView) >= 0) {
    return kResultExists;
  }
  const std::string canonical = canonical_kxi_name(mIdentity.gameCode, mIdentity.makerCode, newView);
  if (canonical.empty() || newView.empty()) {
    return kResultFatal;
  }
  Entry& e = mListing[index];
  const fs::path oldPath = path_of(e);
  const fs::path newPath = mFolder / canonical;
  // Renaming "a:b" to "a?b" keeps the same path. The file is then rewritten where it is, since the
  // check for a free path would find the save itself and the later removal would delete it.
  const bool moves = oldPath != newPath;
  if (moves) {
    if (const int32_t r = check_path_free(newPath); r != kResultReady) {
      return r;
    }
  }
  std::optional<std::vector<uint8_t>> contents = io::read_whole_file(oldPath, e.fileSize);
  if (!contents || contents->size() != e.fileSize) {
    log(kLog, LogLevel::Error, "Failed to read KXI file '{}' whole ({} bytes expected)", io::path_to_utf8(oldPath), e.fileSize);
    return kResultIoError;
  }
  // Built from the entry in memory, so status changes waiting for commit are written along with
  // the new name. That is why statusChanged can be cleared at the end.
  DirectoryEntry renamed = e.entry;
  renamed.set_name(newView);
  std::memcpy(contents->data(), renamed.bytes.data(), kEntrySize);
  if (!io::write_file_atomic(newPath, *contents)) {
    log(kLog, LogLevel::Error, "Failed to write KXI file '{}': {}", io::path_to_utf8(newPath), SDL_GetError());
    return kResultIoError;
  }
  // The new file is complete before the old one goes, so a failure does not leave the save without
  // a file. If the old file cannot be removed, the new one is taken back. If that fails as well,
  // two files hold the save and the card enters the error state.
  if (moves) {
    std::error_code ec;
    if (!fs::remove(oldPath, ec) || ec) {
      log(kLog, LogLevel::Error, "Failed to remove renamed KXI file '{}': {}", io::path_to_utf8(oldPath), ec.message());
      std::error_code undo;
      if (!fs::remove(newPath, undo) || undo) {
        mState = kResultIoError;
      }
      return kResultIoError;
    }
  }
  e.entry = renamed;
  e.fileName = canonical;
  e.statusChanged = false;
  return kResultReady;
}

// A save removed from the folder behind the card's back leaves its entry, so the game's create of
// the same name would find it and fail forever: once its file is gone, the entry goes too.
void CardKxiFolder::forget_if_gone(Entry& e) {
  std::error_code ec;
  // An error while looking does not prove that the file is gone, so the entry is kept in that
  // case.
  if (fs::exists(path_of(e), ec) || ec) {
    return;
  }
  log(kLog, LogLevel::Warning, "KXI file '{}' is gone from the folder: its entry is dropped", io::path_to_utf8(path_of(e)));
  e.deleted = true;
  e.open = false;
  e.statusChanged = false;
}

// The open entry of a transfer whose range fits the file; its result when it does not.
int32_t CardKxiFolder::transfer(const FileHandle& handle, int32_t length, Entry*& entry) {
  entry = mState == kResultReady ? listed(handle.index) : nullptr;
  if (entry == nullptr || !entry->open) {
    return kResultNoCard;
  }
  const int64_t dataSize = static_cast<int64_t>(entry->fileSize) - static_cast<int64_t>(kEntrySize);
  // Comparing with the remaining size avoids the overflow that a 32-bit sum of position and length
  // could have. At the very end of the data a length of 0 passes and a length of 1 gives the limit
  // result.
  if (handle.position < 0 || handle.position > dataSize || length < 0 || length > dataSize - handle.position) {
    return kResultLimit;
  }
  return kResultReady;
}

int32_t CardKxiFolder::write(FileHandle& handle, const void* data, int32_t length) {
  Entry* e = nullptr;
  if (const int32_t r = transfer(handle, length, e); r != kResultReady) {
    return r;
  }
  if (data == nullptr && length > 0) {
    return kResultFatal;
  }
  const BackingFile file(path_of(*e), false);
  if (!file.valid()) {
    forget_if_gone(*e);
    return kResultNoFile;
  }
  // Positions count from the start of the save's data, so the entry's size is added: position 0 is
  // byte 64 of the file.
  if (!file.write_at(data, static_cast<size_t>(length), int64_t{handle.position} + kEntrySize)) {
    log(kLog, LogLevel::Error, "Failed to write KXI file '{}': {}", io::path_to_utf8(path_of(*e)), SDL_GetError());
    return kResultIoError;
  }
  return kResultReady;
}

int32_t CardKxiFolder::read(FileHandle& handle, void* buffer, int32_t length) {
  Entry* e = nullptr;
  if (const int32_t r = transfer(handle, length, e); r != kResultReady) {
    return r;
  }
  if (buffer == nullptr && length > 0) {
    return kResultFatal;
  }
  const BackingFile file(path_of(*e), false, true);
  if (!file.valid()) {
    forget_if_gone(*e);
    return kResultNoFile;
  }
  if (!file.read_at(buffer, static_cast<size_t>(length), int64_t{handle.position} + kEntrySize)) {
    log(kLog, LogLevel::Error, "Failed to read KXI file '{}': {}", io::path_to_utf8(path_of(*e)), SDL_GetError());
    return kResultIoError;
  }
  return kResultReady;
}

void CardKxiFolder::seek(FileHandle& handle, int32_t offset, int32_t mode) {
  const Entry* e = mState == kResultReady ? listed(handle.index) : nullptr;
  if (e == nullptr || !e->open) {
    return;
  }
  int64_t position;
  switch (mode) {
    case 0: position = offset; break;
    case 1: position = int64_t{handle.position} + offset; break;
    case 2: position = static_cast<int64_t>(e->fileSize) - static_cast<int64_t>(kEntrySize) - offset; break;
    default: return;
  }
  // Clamped to the range of the type and not to the file, so a position outside the data is stored
  // and the next transfer refuses it.
  handle.position = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
}

int32_t CardKxiFolder::get_status(int32_t index, CARDStatRecord& status) {
  const Entry* e = mState == kResultReady ? listed(index) : nullptr;
  if (e == nullptr) {
    return kResultNoFile;
  }
  status = status_of(e->entry);
  return kResultReady;
}

// The save need not be open. get_status returns the new values at once, while the file keeps the
// old ones until commit.
int32_t CardKxiFolder::set_status(int32_t index, const CARDStatRecord& status) {
  Entry* e = mState == kResultReady ? listed(index) : nullptr;
  if (e == nullptr) {
    return kResultNoFile;
  }
  apply_status(e->entry, status);
  e->statusChanged = true;
  return kResultReady;
}

void CardKxiFolder::free_space(int32_t& freeBytes, int32_t& freeEntries) {
  int64_t used = 0;
  int32_t live = 0;
  for (const Entry& e : mListing) {
    if (!e.deleted) {
      used += int64_t{e.entry.block_count()} * kBlockSize;
      ++live;
    }
  }
  // open does not limit the sum of the saves, so a folder may hold more blocks than the card is
  // said to have. The free space is then 0 and not negative.
  freeBytes = static_cast<int32_t>(std::max<int64_t>(kFolderBytes - used, 0));
  freeEntries = std::max(kEntryCount - live, 0);
}

int32_t CardKxiFolder::format(uint16_t slot, uint16_t megabits, uint16_t encoding) {
  mEncoding = encoding;
  // The path is empty before the first open and after close, and there is then no folder to
  // create.
  if (mFolder.empty()) {
    return kResultIoError;
  }
  std::error_code ec;
  fs::create_directories(mFolder, ec);
  if (ec || !fs::is_directory(mFolder, ec)) {
    log(kLog, LogLevel::Error, "Failed to create KXI folder '{}': {}", io::path_to_utf8(mFolder), ec.message());
    return kResultIoError;
  }
  mState = kResultReady;
  return kResultReady;
}

int32_t CardKxiFolder::commit() {
  if (mState != kResultReady) {
    return mState;
  }
  for (Entry& e : mListing) {
    if (e.deleted || !e.statusChanged) {
      continue;
    }
    const BackingFile file(path_of(e), false);
    if (!file.valid()) {
      // Its file removed by hand: nothing to write, and no reason to fail the other saves.
      forget_if_gone(e);
      if (e.deleted) {
        continue;
      }
    }
    if (file.write_at(e.entry.bytes.data(), kEntrySize, 0)) {
      e.statusChanged = false;
      continue;
    }
    log(kLog, LogLevel::Error, "Failed to write the entry of KXI file '{}': {}", io::path_to_utf8(path_of(e)), SDL_GetError());
    // The entry is read back so that memory shows what the file holds and the lost change is not
    // tried again. If reading fails too, the two cannot be matched and the card enters the error
    // state. Otherwise, entries further on keep their flag for the next commit.
    DirectoryEntry onDisk;
    if (file.read_at(onDisk.bytes.data(), kEntrySize, 0)) {
      e.entry = onDisk;
      e.statusChanged = false;
    } else {
      mState = kResultIoError;
    }
    return kResultIoError;
  }
  return kResultReady;
}

void CardKxiFolder::probe(const fs::path& path, CardProbeResult& result) {
  std::error_code ec;
  // A directory counts as a card of the fixed size even when it is empty, as its files are not
  // looked at. An error makes is_directory return false, which gives no card.
  if (fs::is_directory(path, ec)) {
    result = {kResultReady, kDefaultMegabits, static_cast<int32_t>(kBlockSize)};
  } else {
    result = {kResultNoCard, 0, 0};
  }
}

}  // namespace nimbus::card
