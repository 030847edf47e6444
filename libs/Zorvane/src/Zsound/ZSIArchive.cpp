// The sequence archive registry.
#include "Zsound/ZSIArchive.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Zsound/ZSIAudioHeap.h"
#include "port/console/os/os.h"

namespace {

// Keeps a fixed table of registered archives and turns ids into file reads. The high half of an id
// picks the slot and the low half the entry; the entry's offset and size, with the slot's folder
// and the data file name from its header, give the range passed to the disc loader.
// archiveTablesInit must run first, as registration fails without the table. Slots are filled in
// order and not given back here, so an archive's index stays the same.
struct Slot {
  char folder[kArchiveFolderMax + 1];
  char name[kArchiveNameMax + 1];
  std::uint8_t* header;
  std::uint32_t size;
};
Slot* sSlots = nullptr;
int sCount = 0;

// The range of an entry's data to read, cut to the entry; false when the offset is past it.
bool EntryRange(std::uint32_t id, std::uint32_t offset, std::uint32_t& length, std::uint32_t& fileOffset,
                std::string& path) {
  const ArchiveEntry* entry = archiveEntry(id);
  if (entry == nullptr) return false;
  if (offset > entry->mSize) {
    OSPrintReport("ZSI archive: offset 0x%x lies past the end of entry 0x%x (0x%x bytes)\n", offset, id, entry->mSize);
    return false;
  }
  const std::uint32_t rest = entry->mSize - offset;
  // For an entry of 0x100 bytes, offset 0xC0 with length 0x80 is cut to 0x40; length 0 also gives
  // 0x40.
  if (length == 0 || length > rest) length = rest;
  fileOffset = entry->mOffset + offset;
  const Slot& slot = sSlots[id >> 16];
  char data[kArchiveDataNameMax + 1];
  if (!archiveDataName(slot.header, slot.size, data)) return false;
  path = slot.folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += data;
  // An offset equal to the entry's size passes the check above but leaves nothing to read, so it
  // counts as a failure.
  return length != 0;
}

}  // namespace

void archiveTablesInit() {
  // A second call keeps the table and its archives; after a failed allocation a later call tries
  // again.
  if (sSlots != nullptr) return;
  sSlots = static_cast<Slot*>(audioAlloc(sizeof(Slot) * kArchiveSlots));
  if (sSlots != nullptr) std::memset(sSlots, 0, sizeof(Slot) * kArchiveSlots);
  sCount = 0;
}

// "/a/b/x.arc" gives "/a/b" and "x.arc"; "/x.arc" gives "/" and "x.arc". Neither copy is bounded,
// so the caller must have measured both parts, as registerArchive does.
void archiveSplitPath(const char* path, char* folder, char* name) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) {
    std::strcpy(folder, "/");
    // Without any slash the name still starts behind the first character.
    std::strcpy(name, path[0] != '\0' ? path + 1 : path);
    return;
  }
  std::memcpy(folder, path, static_cast<std::size_t>(slash - path));
  folder[slash - path] = '\0';
  std::strcpy(name, slash + 1);
}

int registerArchive(const char* path, void* header, std::uint32_t headerSize) {
  if (sSlots == nullptr) return 0;
  if (sCount >= kArchiveSlots) {
    OSPrintReport("ZSI archive: %s not registered: all %d archive slots are taken\n", path, kArchiveSlots);
    return 0;
  }
  const char* slash = std::strrchr(path, '/');
  // These lengths follow the same cases as archiveSplitPath and must change together with it,
  // because its copies into the slot rely on this check.
  const std::size_t folderLength = slash == nullptr || slash == path ? 1 : static_cast<std::size_t>(slash - path);
  const std::size_t nameLength = std::strlen(slash == nullptr || slash == path ? (path[0] ? path + 1 : path) : slash + 1);
  if (folderLength > kArchiveFolderMax || nameLength > kArchiveNameMax) {
    OSPrintReport("ZSI archive: %s not registered: folder of %zu (at most %u) or name of %zu (at most %u) characters\n",
                  path, folderLength, kArchiveFolderMax, nameLength, kArchiveNameMax);
    return 0;
  }
  Slot& slot = sSlots[sCount];
  if (header == nullptr) {
    const std::uint32_t size = discFileSize(path);
    if (size == 0) return 0;
    auto* data = static_cast<std::uint8_t*>(audioAlloc(size));
    if (data == nullptr) return 0;
    if (loadFileSync(path, data) != size) return 0;
    archiveConvertHeader(data, size);
    slot.header = data;
    slot.size = size;
  } else {
    slot.header = static_cast<std::uint8_t*>(header);
    slot.size = headerSize;
  }
  archiveSplitPath(path, slot.folder, slot.name);
  // Counted last: a failure further up returns with the slot still free for the next call.
  ++sCount;
  return 1;
}

std::int32_t findArchive(const char* headerName) {
  for (int i = 0; i < sCount; ++i) {
    // Only the file name is compared, not the folder, so of two archives with the same name the
    // first registered is found. The third slot gives 0x20000.
    if (std::strcmp(sSlots[i].name, headerName) == 0) return i << 16;
  }
  return -1;
}

int archiveCount() { return sCount; }
const char* archiveFolder(int index) { return index >= 0 && index < sCount ? sSlots[index].folder : nullptr; }
const char* archiveHeaderName(int index) { return index >= 0 && index < sCount ? sSlots[index].name : nullptr; }

const ArchiveEntry* archiveEntry(std::uint32_t id) {
  const std::uint32_t archive = id >> 16;
  // A failed findArchive used as an id is 0xFFFFFFFF, whose archive part 0xFFFF lies beyond the
  // table, so it ends here as null.
  if (archive >= static_cast<std::uint32_t>(sCount)) return nullptr;
  return archiveResolveEntry(sSlots[archive].header, sSlots[archive].size, id & 0xFFFF);
}

std::uint32_t archiveEntrySize(std::uint32_t id) {
  const ArchiveEntry* entry = archiveEntry(id);
  return entry != nullptr ? entry->mSize : 0;
}

std::uint32_t loadArchiveEntrySync(std::uint32_t id, void* destination, std::uint32_t offset, std::uint32_t length) {
  std::uint32_t fileOffset = 0;
  std::string path;
  if (!EntryRange(id, offset, length, fileOffset, path)) return 0;
  return loadRangeSync(path.c_str(), destination, fileOffset, length);
}

std::uint32_t loadArchiveEntry(std::uint32_t id, void* destination, std::uint32_t offset, std::uint32_t length,
                               AudioDiscCallback callback, std::uint32_t callbackId) {
  std::uint32_t fileOffset = 0;
  std::string path;
  if (!EntryRange(id, offset, length, fileOffset, path)) return 0;
  // Returns the length that was requested after cutting, not a count reported by the loader.
  return requestLoadToMemory(callbackId, path.c_str(), destination, fileOffset, length, nullptr, callback) ? length : 0;
}
