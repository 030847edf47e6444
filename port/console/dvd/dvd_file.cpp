// The DVD file table, path lookup, the open and directory calls, and the one routine that reads
// file bytes from the disc image or the extracted folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "platform/malloc_scope.h"
#include "port/console/dvd/dvd.h"
#include "port/console/dvd/dvd_local.h"
#include "port/disc/disc.h"
#include "port/disc/disc_search.h"
#include "port/disc/readahead.h"

namespace {

// Never destroyed: the DVD worker and the read-ahead worker may still read through an entry's host
// file while the process ends.
std::vector<DVDEntry>& Entries() {
  // Placement new into static storage registers no destructor for the vector, and the local static
  // makes the first call construct it exactly once even when threads race.
  alignas(std::vector<DVDEntry>) static unsigned char storage[sizeof(std::vector<DVDEntry>)];
  static auto* entries = new (storage) std::vector<DVDEntry>();
  return *entries;
}
bool gBuilt = false;
// Chooses the source in DVDReadFromSource: true reads at discOffset, false reads through hostPath
// and hostFile.
bool gImageMode = false;
// One value for the whole process, written without a lock as the game does.
std::int32_t gCurrentDirectory = 0;

// A file's length is a 32-bit field of the game's file record.
constexpr std::uint64_t kMostFileBytes = 0xFFFFFFFF;

// ASCII only: 'A' (65) becomes 'a' (97), while bytes of 0x80 and above stay as they are and must
// match exactly.
std::uint8_t FoldCase(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; }

// Names that differ only in case count as equal here, so the stable sort in WalkFolder keeps them
// in listing order.
bool NameLess(const platform::DirEntry& a, const platform::DirEntry& b) {
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
    return FoldCase(static_cast<std::uint8_t>(x)) < FoldCase(static_cast<std::uint8_t>(y));
  });
}

// The component points into the middle of a path and has no terminator, so the length is compared
// first; that also keeps name[i] in range.
bool NameMatches(const std::string& name, const char* component, std::size_t length) {
  if (name.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (FoldCase(static_cast<std::uint8_t>(name[i])) != FoldCase(static_cast<std::uint8_t>(component[i]))) return false;
  }
  return true;
}

// Folders already in the table, by what they are after links: a linked folder that leads back
// into the tree would otherwise be walked again and again.
using WalkedFolders = std::set<platform::FileId>;

// Appends the folder's content in pre-order, so a folder's descendants directly follow it and its
// end is one past the last of them. With a folder a holding x and y, then a file b, the root is 0,
// a is 1, x is 2, y is 3 and b is 4; a.end is 4 and the root's end is 5.
void WalkFolder(std::vector<DVDEntry>& entries, WalkedFolders& walked, const std::string& path, std::int32_t parent) {
  std::vector<platform::DirEntry> listing;
  std::string error;
  if (!platform::list_dir(path, listing, error)) {
    std::fprintf(stderr, "[port] DVD: the folder %s cannot be listed: %s\n", path.c_str(), error.c_str());
    // The folder's own entry stays in the table and looks empty, because its end is still its
    // number plus one.
    return;
  }
  // Entry numbers follow from this order, so it must not depend on how the host happens to list
  // the folder.
  std::stable_sort(listing.begin(), listing.end(), NameLess);
  for (platform::DirEntry& item : listing) {
    const std::string hostPath = path + "/" + item.name;
    if (item.is_dir) {
      platform::FileId id;
      // A folder whose id cannot be read is walked without the duplicate check. One that is left
      // out takes no number, so the numbering has no gap.
      if (platform::file_id(hostPath, id) && !walked.insert(id).second) {
        std::fprintf(stderr, "[port] DVD: %s is left out: it leads to a folder that is already in the file table\n",
                     hostPath.c_str());
        continue;
      }
    } else if (item.size > kMostFileBytes) {
      std::fprintf(stderr, "[port] DVD: %s is left out: its %llu bytes are more than the %llu a disc file can hold\n",
                   hostPath.c_str(), static_cast<unsigned long long>(item.size),
                   static_cast<unsigned long long>(kMostFileBytes));
      continue;
    }
    const auto number = static_cast<std::int32_t>(entries.size());
    DVDEntry entry;
    entry.name = item.name;
    entry.hostPath = hostPath;
    entry.isDirectory = item.is_dir ? 1 : 0;
    entry.parent = parent;
    // Final for a file; for a folder it is a placeholder until the walk below has added the
    // descendants.
    entry.end = number + 1;
    entry.length = static_cast<std::uint32_t>(item.size);
    entries.push_back(std::move(entry));
    if (item.is_dir) {
      WalkFolder(entries, walked, hostPath, number);
      // Indexed afresh because the recursion grows the vector and may move its elements; a
      // reference taken before the call would dangle.
      entries[static_cast<std::size_t>(number)].end = static_cast<std::int32_t>(entries.size());
    }
  }
}

// The entry must already have passed DVDFileEntryNumber, since the index is not checked here.
void FillRecord(DVDFileRecord* record, std::int32_t entry) {
  record->entry = entry;
  record->length = Entries()[static_cast<std::size_t>(entry)].length;
  record->callback = nullptr;
  record->cb.state = 0;
}

// Accepts any number, including the -1 of a failed lookup.
bool IsDirectory(std::int32_t entry) {
  return entry >= 0 && static_cast<std::size_t>(entry) < Entries().size() &&
         Entries()[static_cast<std::size_t>(entry)].isDirectory != 0;
}

}  // namespace

std::vector<DVDEntry>& DVDEntries() { return Entries(); }

std::mutex& DVDReadLock() {
  alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
  static auto* lock = new (storage) std::mutex();
  return *lock;
}

// Callers' entry numbers pass through here before they index the table, so a stale or invalid
// record fails instead of reading outside it.
std::int32_t DVDFileEntryNumber(std::int32_t entry) {
  if (entry <= 0 || static_cast<std::size_t>(entry) >= Entries().size()) return -1;
  return Entries()[static_cast<std::size_t>(entry)].isDirectory != 0 ? -1 : entry;
}

// The caller holds DVDReadLock, because hostFile is tested and set here without further locking. A
// failed open is not remembered, so the next read tries again.
platform::ReadFile* DVDHostFileLocked(DVDEntry& entry) {
  if (!entry.hostFile) {
    // The handle stays in the table for the process; the reader may have a stage's heap current.
    const platform::MallocScope scope;
    auto file = std::make_unique<platform::ReadFile>();
    std::string error;
    if (!file->open(entry.hostPath, error)) {
      port::disc::report_read_error(error);
      return nullptr;
    }
    entry.hostFile = std::move(file);
  }
  return entry.hostFile.get();
}

void DVDBuildFolderTable(const std::string& filesFolder, std::vector<DVDEntry>& entries) {
  entries.clear();
  // The root keeps the default parent 0, itself, so ".." at the top stays at the top.
  DVDEntry root;
  root.hostPath = filesFolder;
  root.isDirectory = 1;
  entries.push_back(std::move(root));
  WalkedFolders walked;
  platform::FileId id;
  // Entered before the walk so that a link leading back to the root is caught too.
  if (platform::file_id(filesFolder, id)) walked.insert(id);
  WalkFolder(entries, walked, filesFolder, 0);
  entries[0].end = static_cast<std::int32_t>(entries.size());
}

void DVDPrepareEntryTable() { DVDBuildEntryTable(); }

void DVDBuildEntryTable() {
  if (gBuilt) return;
  // Set before the table is filled and without a lock, so the first call has to finish before
  // another thread uses the table.
  gBuilt = true;
  // The table outlives every engine heap, whichever thread builds it.
  platform::MallocScope scope;
  std::string filesFolder;
  std::vector<port::disc::FstEntry> fst;
  // True means the entries come from fst; otherwise the table is built by walking filesFolder.
  gImageMode = port::disc::find_game_data(filesFolder, fst);
  if (gImageMode) {
    Entries().reserve(fst.size());
    for (port::disc::FstEntry& e : fst) {
      DVDEntry entry;
      entry.name = std::move(e.name);
      entry.isDirectory = e.is_dir;
      entry.parent = e.parent;
      // Parent and end are taken over unchanged, so the image's table has to follow the same
      // pre-order numbering that the lookup and folder calls walk by.
      entry.end = e.end;
      entry.length = e.length;
      entry.discOffset = e.disc_offset;
      Entries().push_back(std::move(entry));
    }
  } else {
    DVDBuildFolderTable(filesFolder, Entries());
  }
  gCurrentDirectory = 0;
  std::printf("[port] DVD: %u entries from %s\n", static_cast<unsigned>(Entries().size()),
              gImageMode ? "the disc image" : filesFolder.c_str());
}

// Returns the entry number of a file or directory, or -1. A path without a leading slash starts at
// the current directory, and an empty path yields that directory itself.
std::int32_t DVDLookupPath(const char* path) {
  DVDBuildEntryTable();
  if (path == nullptr) return -1;
  std::int32_t at = gCurrentDirectory;
  const char* p = path;
  if (*p == '/') {
    at = 0;
    while (*p == '/') ++p;
  }
  while (*p != '\0') {
    const char* component = p;
    while (*p != '\0' && *p != '/') ++p;
    const auto length = static_cast<std::size_t>(p - component);
    while (*p == '/') ++p;
    if (length == 0 || (length == 1 && component[0] == '.')) continue;
    if (length == 2 && component[0] == '.' && component[1] == '.') {
      at = Entries()[static_cast<std::size_t>(at)].parent;
      continue;
    }
    const DVDEntry& dir = Entries()[static_cast<std::size_t>(at)];
    // The first child, if there is one, directly follows its folder; in an empty folder this
    // equals dir.end and the loop does not run.
    std::int32_t child = at + 1;
    std::int32_t found = -1;
    while (child < dir.end) {
      const DVDEntry& c = Entries()[static_cast<std::size_t>(child)];
      if (NameMatches(c.name, component, length)) {
        found = child;
        break;
      }
      // Jumping to a subfolder's end skips its whole subtree, so only direct children are
      // compared.
      child = c.isDirectory != 0 ? c.end : child + 1;
    }
    if (found < 0) return -1;
    // A file must be the last component: "x/y" fails when x is a file. Trailing slashes are
    // already skipped, so "x/" still finds x.
    if (Entries()[static_cast<std::size_t>(found)].isDirectory == 0) return *p == '\0' ? found : -1;
    at = found;
  }
  return at;
}

// Returns 0 for a missing path and for a directory, and then leaves the record untouched.
int DVDOpen(const char* path, DVDFileRecord* record) {
  const std::int32_t entry = DVDLookupPath(path);
  if (entry < 0) {
    std::printf("[port] DVDOpen: %s not found\n", path != nullptr ? path : "(null)");
    return 0;
  }
  if (DVDFileEntryNumber(entry) < 0) return 0;
  FillRecord(record, entry);
  return 1;
}

int DVDOpenEntry(std::int32_t entry, DVDFileRecord* record) {
  // This may be the first DVD call, and unlike DVDOpen it does no path lookup that would build the
  // table.
  DVDBuildEntryTable();
  if (DVDFileEntryNumber(entry) < 0) return 0;
  FillRecord(record, entry);
  return 1;
}

// The record owns nothing: an opened host file belongs to the table entry and is shared by later
// reads.
int DVDReleaseFile(DVDFileRecord*) { return 1; }

int DVDEnterDirectory(const char* path) {
  const std::int32_t entry = DVDLookupPath(path);
  if (!IsDirectory(entry)) return 0;
  // Reached only for a directory, so a failed call keeps the previous one.
  gCurrentDirectory = entry;
  return 1;
}

int DVDOpenFolder(const char* path, DVDFolderRecord* folder) {
  const std::int32_t entry = DVDLookupPath(path);
  if (!IsDirectory(entry)) return 0;
  folder->entry = static_cast<std::uint32_t>(entry);
  // In an empty folder next already equals end, so the first DVDNextFolderEntry returns 0.
  folder->next = static_cast<std::uint32_t>(entry) + 1;
  folder->end = static_cast<std::uint32_t>(Entries()[static_cast<std::size_t>(entry)].end);
  return 1;
}

int DVDNextFolderEntry(DVDFolderRecord* folder, DVDFolderEntry* out) {
  // The record is the caller's memory, so besides the normal end its cursor is checked against the
  // folder's own number and the table size before indexing.
  if (folder->next >= folder->end || folder->next <= folder->entry || folder->next >= Entries().size()) return 0;
  const DVDEntry& e = Entries()[folder->next];
  out->entry = folder->next;
  out->isDirectory = e.isDirectory != 0 ? 1 : 0;
  // Points into the table's string; the caller must not free it.
  out->name = e.name.c_str();
  folder->next = e.isDirectory != 0 ? static_cast<std::uint32_t>(e.end) : folder->next + 1;
  return 1;
}

int DVDReleaseFileRecord(DVDFolderRecord*) { return 1; }

int DVDDiscPresent() { return 1; }

// 0 is idle or finished and -1 a failed read; the request queue also sets 1 or 2 while queued and
// 10 after a cancel.
std::int32_t DVDFileState(const DVDFileRecord* record) { return record->cb.state; }

// TODO: charge the time and bytes of each read to the profiler's "dvd" category once the frame
// profiler provides its byte counters.
std::int32_t DVDReadFromSource(DVDFileRecord* record, void* buffer, std::int32_t length, std::uint32_t offset) {
  // The reader may have a stage's heap current; a read error's text is kept for the disc prompt.
  const platform::MallocScope scope;
  std::lock_guard<std::mutex> guard(DVDReadLock());
  const std::int32_t number = DVDFileEntryNumber(record->entry);
  if (number < 0 || length < 0) return -1;
  DVDEntry& entry = Entries()[static_cast<std::size_t>(number)];
  std::int32_t got = 0;
  if (gImageMode) {
    // In 64 bits: a read far past the file's end must not wrap around to the disc's start.
    got = port::disc::readahead_read_disc(entry.discOffset + offset, entry.discOffset + entry.length, buffer, length);
    if (got < 0) return -1;
  } else {
    platform::ReadFile* file = DVDHostFileLocked(entry);
    if (file == nullptr) return -1;
    // A read at or past the end skips the file and becomes all zeros; the test also keeps the
    // subtraction below from wrapping.
    if (offset < entry.length) {
      // In a 0x100-byte file, a read of 0x40 at 0xE0 wants 0x20 bytes; the other 0x20 are zeroed
      // below and the call still returns 0x40.
      const std::uint32_t want = std::min<std::uint32_t>(static_cast<std::uint32_t>(length), entry.length - offset);
      got = port::disc::readahead_read_file(file, entry.length, offset, buffer, static_cast<std::int32_t>(want));
      if (got < 0) return -1;
      if (static_cast<std::uint32_t>(got) < want) {
        // The file shrank since the table was built: what is missing is lost, not zeros.
        char text[160];
        std::snprintf(text, sizeof text,
                      ": the file ends inside its 0x%X bytes of the file table (a read of 0x%X bytes at 0x%X got 0x%X).",
                      static_cast<unsigned>(entry.length), static_cast<unsigned>(want), static_cast<unsigned>(offset),
                      static_cast<unsigned>(got));
        port::disc::report_read_error(entry.hostPath + text);
        return -1;
      }
    }
  }
  std::memset(static_cast<std::uint8_t*>(buffer) + got, 0, static_cast<std::size_t>(length - got));
  // Counts the zero padding too, and is left unchanged when the read fails.
  record->cb.transferred = static_cast<std::uint32_t>(length);
  return length;
}
