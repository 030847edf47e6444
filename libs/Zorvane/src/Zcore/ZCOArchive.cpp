// The archive base: resource operations shared by the mount kinds, their metadata read from the
// disc, mounting by path and reuse by mount key.
#include "Zcore/ZCOArchive.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOAramArchive.h"
#include "Zcore/ZCOCompArchive.h"
#include "Zcore/ZCODvdArchive.h"
#include "Zcore/ZCODvdFile.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOMallocScope.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zcore/ZCORound.h"
#include "port/console/os/os.h"

namespace {

// The start of the message the tables give when the side table cannot be allocated.
constexpr char kNoFilePointers[] = "ZCOArchive: no memory for ";

// The finders' heap: the system heap, or none (host memory) inside a malloc scope. A caller that
// runs while a stage's heap is current opens one, so that its finder never depends on which heap
// the system heap is: a solid one could not take the finder back.
ZCOHeap* finderHeap() { return zco_malloc_scope::depth() > 0 ? nullptr : ZCOHeap::systemHeap(); }

}  // namespace

ZCOArchive::ZCOArchive()
    : mHeap(nullptr), mMountMode(kMountNone), mMountKey(0), mCompression(0), mMountDirection(1) {
  // An archive placed in a heap keeps its metadata and resources in that same heap; one that lies
  // in no heap, such as a local object, uses the current one.
  mHeap = ZCOHeap::findOwnerHeap(this);
  if (mHeap == nullptr) mHeap = ZCOHeap::currentHeap();
}

ZCOArchive::ZCOArchive(std::uint64_t mountKey, std::uint8_t mountMode) : ZCOArchive() {
  mMountMode = mountMode;
  // This first mount is the one findMounted adds to when the same file is asked for again.
  mMountCount = 1;
  mMountKey = mountKey;
  if (currentVolume() == nullptr) {
    setCurrentVolume(this);
    setCurrentDirectory(0);
  }
}

ZCOArchive::~ZCOArchive() { close(); }

bool ZCOArchive::checkOpened(bool opened, const ZCOErrorText& error, const char* what) {
  if (opened) return true;
  // The terminating zero is left out of the length, so only the start of the message is compared.
  // The text must match what the tables write, or a failed side table would be reported as an
  // ordinary refusal instead of ending the program.
  if (std::strncmp(error.text(), kNoFilePointers, sizeof kNoFilePointers - 1) == 0) {
    OSPanic("libs/Zorvane/src/Zcore/ZCOArchivePri", 59, "%s", error.text());
  }
  ZCOReportf("%s: %s\n", what, error.text());
  return false;
}

std::uint32_t ZCOArchive::copyLoaded(void* buffer, const void* loaded, std::uint32_t count) {
  const std::int32_t block = ZCOHeap::getSize(const_cast<void*>(loaded), nullptr);
  // With a count of 0x100 and a block of 0x80 only 0x80 bytes are copied, so the read stays inside
  // the block. A size of zero or less leaves the count as it was.
  if (block > 0 && static_cast<std::uint32_t>(block) < count) count = static_cast<std::uint32_t>(block);
  std::memcpy(buffer, loaded, count);
  return count;
}

void ZCOArchive::enterVolumeList() {
  mVolumeKind = kZCOVolumeArchive;
  // The name comes from the tables, so they must be open before this is called.
  mVolumeName = rootName();
  // Goes to the front of the list, which is where findMounted begins its search.
  volumeList().prepend(&mVolumeLink);
  mMounted = true;
}

// Works in two reads: the fixed 32-byte header first, whose lengths are checked against the file,
// then the metadata sized by them. Nothing is allocated until the lengths have passed.
std::uint8_t* ZCOArchive::readMetadata(ZCODvdFile* file, ZCOArcHeader* header, std::uint32_t extra, const char* what) {
  alignas(32) std::uint8_t head[32];
  // This read also records in mCompression how the file as a whole is packed; the second read
  // below does not ask for it again.
  if (ZCODvdRipper::readToMemory(file, head, kZCORipExpand, sizeof head, nullptr, 1, 0, &mCompression) == nullptr) {
    return nullptr;
  }
  ZCOErrorText error;
  // The header is swapped in place, so the copy handed to the caller already has the byte order
  // the checks below rely on.
  if (!checkOpened(ZCOArcTables::swapHeader(head, &error), error, what)) return nullptr;
  std::memcpy(header, head, sizeof *header);
  // A smaller value would make the metadata read start inside the header itself.
  if (header->mHeaderLength < sizeof(ZCOArcHeader)) {
    ZCOReportf("%s: header length 0x%X is shorter than the 0x20-byte header.\n", what, header->mHeaderLength);
    return nullptr;
  }
  // The mount kinds size ARAM blocks and reads by the header's lengths: they must lie in the file
  // (in its decoded bytes when it is compressed as a whole).
  std::uint32_t content = 0;
  if (!ZCODvdRipper::expandedLength(file, &content)) return nullptr;
  // Added in 64 bits, because two 32-bit lengths can wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
  // pass the check.
  const std::uint64_t dataStart = std::uint64_t{header->mHeaderLength} + header->mMetadataLength;
  if (dataStart + header->mFileDataLength > content) {
    ZCOReportf("%s: file data at 0x%llX + 0x%X runs past the end of %s (0x%X bytes).\n", what,
               static_cast<unsigned long long>(dataStart), header->mFileDataLength, file->name(), content);
    return nullptr;
  }
  // The extra bytes follow the metadata at once, as they do in the file.
  const std::uint64_t wanted = ZCORoundUp32(std::uint64_t{header->mMetadataLength} + extra);
  // Keeps the size positive as a signed 32-bit number and makes the narrowing cast below lossless.
  if (wanted > 0x7FFFFFFF) {
    ZCOReportf("%s: metadata of 0x%X bytes and 0x%X more cannot be held.\n", what, header->mMetadataLength, extra);
    return nullptr;
  }
  const auto size = static_cast<std::uint32_t>(wanted);
  auto* metadata = static_cast<std::uint8_t*>(ZCOHeap::alloc(size, alignment(), mHeap));
  if (metadata == nullptr) {
    ZCOReportf("%s: no memory for 0x%X bytes of metadata in heap %p.\n", what, size, static_cast<void*>(mHeap));
    return nullptr;
  }
  // The read must succeed before the tables are opened over the buffer. They go on using that
  // memory, so on success it has to live as long as they do.
  const bool ok =
      ZCODvdRipper::readToMemory(file, metadata, kZCORipExpand, size, nullptr, 1, header->mHeaderLength) != nullptr &&
      checkOpened(openMetadata(*header, metadata, size, &error), error, what);
  if (!ok) {
    ZCOHeap::free(metadata, mHeap);
    return nullptr;
  }
  return metadata;
}

// ---- Lookups and resources ---------------------------------------------------------------------

const ZCOArcEntry* ZCOArchive::lookUp(std::uint32_t type, const char* name) const {
  return type == 0 || type == kAnyType ? findNamedFile(name) : findTypedFile(type, name);
}

// A mount kind whose loaded pointers are not heap blocks of their own overrides this, and
// freeLoaded then only empties the slot.
bool ZCOArchive::ownsLoaded(const ZCOArcEntry*) const { return true; }

void ZCOArchive::freeLoaded(const ZCOArcEntry* entry, void* pointer) {
  // The slot is emptied before the memory goes, so the table never points at a freed block.
  setLoadedPointer(entry, nullptr);
  if (ownsLoaded(entry)) ZCOHeap::free(pointer, mHeap);
}

void* ZCOArchive::acquire(const ZCOArcEntry* entry) {
  if (entry == nullptr || !isOpen()) return nullptr;
  std::uint32_t length = 0;
  void* data = fetchResource(entry, &length);
  if (data == nullptr) return nullptr;
  ZCOErrorText error;
  if (!ZCOArcTables::swapLoadedResource(nameOf(entry), data, length, &error)) {
    ZCOReportf("%s: %s\n", mVolumeName != nullptr ? mVolumeName : "ZCOArchive", error.text());
    // Emptying the slot as well makes the next request fetch the data afresh instead of getting
    // the rejected copy.
    freeLoaded(entry, data);
    return nullptr;
  }
  return data;
}

std::uint32_t ZCOArchive::copy(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) {
  if (entry == nullptr || buffer == nullptr || !isOpen()) return 0;
  const std::uint32_t copied = fetchResourceInto(buffer, length, entry);
  if (copied != 0) {
    ZCOErrorText error;
    // The swap works on the caller's buffer and is limited to the bytes delivered, which can be
    // fewer than `length`. If it is refused the result is 0, although the buffer has already been
    // written.
    if (!ZCOArcTables::swapLoadedResource(nameOf(entry), buffer, copied, &error)) {
      ZCOReportf("%s: %s\n", mVolumeName != nullptr ? mVolumeName : "ZCOArchive", error.text());
      return 0;
    }
  }
  return copied;
}

bool ZCOArchive::makeCurrentDir(const char* path) {
  // Resolved before anything is changed, so a bad path leaves the current volume and directory as
  // they were.
  const ZCOArcNode* node = resolveDirectory(path, currentDirectory());
  if (node == nullptr) return false;
  setCurrentVolume(this);
  // The index counts in this archive's own table, so volume and directory have to be set together.
  setCurrentDirectory(indexOf(node));
  return true;
}

// A name that is not found gives a null entry, which acquire turns into a null result; the copy
// functions return 0 in the same way.
void* ZCOArchive::acquireResource(std::uint32_t type, const char* name) { return acquire(lookUp(type, name)); }

void* ZCOArchive::acquireResourceAt(const char* path) { return acquire(resolveFile(path, currentDirectory())); }

std::uint32_t ZCOArchive::copyResource(void* buffer, std::uint32_t length, std::uint32_t type, const char* name) {
  return copy(buffer, length, lookUp(type, name));
}

std::uint32_t ZCOArchive::copyResourceAt(void* buffer, std::uint32_t length, const char* path) {
  return copy(buffer, length, resolveFile(path, currentDirectory()));
}

void* ZCOArchive::getResourceByIndex(std::uint32_t index) { return acquire(entryAt(index)); }
void* ZCOArchive::getResourceById(std::uint32_t id) { return acquire(entryById(id)); }

std::uint32_t ZCOArchive::copyResourceByIndex(void* buffer, std::uint32_t length, std::uint32_t index) {
  return copy(buffer, length, entryAt(index));
}

std::uint32_t ZCOArchive::copyResourceById(void* buffer, std::uint32_t length, std::uint32_t id) {
  return copy(buffer, length, entryById(id));
}

void ZCOArchive::releaseAllResources() {
  // Mode 1 leaves at once and its slots keep their pointers.
  if (mMountMode == kMountMemory || !isOpen()) return;
  for (std::uint32_t i = 0; i < entryCount(); ++i) {
    const ZCOArcEntry* entry = entryAt(i);
    if (void* pointer = loadedPointer(entry)) freeLoaded(entry, pointer);
  }
}

bool ZCOArchive::releaseResource(void* pointer) {
  // A pointer that no entry holds is refused, so memory from elsewhere is not freed here.
  const ZCOArcEntry* entry = isOpen() ? entryOf(pointer) : nullptr;
  if (entry == nullptr) return false;
  freeLoaded(entry, pointer);
  return true;
}

bool ZCOArchive::forgetResource(void* pointer) {
  const ZCOArcEntry* entry = isOpen() ? entryOf(pointer) : nullptr;
  if (entry == nullptr) return false;
  // Only the slot is emptied and the memory stays allocated: the caller now has to free it, and
  // the next request for the entry fetches a new copy.
  setLoadedPointer(entry, nullptr);
  return true;
}

std::uint32_t ZCOArchive::resourceSize(const void* pointer) {
  const ZCOArcEntry* entry = isOpen() ? entryOf(pointer) : nullptr;
  // The length comes from the entry table, not from the size of the heap block; 0xFFFFFFFF marks
  // an unknown pointer.
  return entry != nullptr ? entry->mDataLength : 0xFFFFFFFF;
}

std::uint32_t ZCOArchive::fileCountIn(const char* path) {
  const ZCOArcNode* node = resolveDirectory(path, currentDirectory());
  // This is the node's whole entry count, not filtered by isFile. A result of 0 can mean an empty
  // directory or a path that was not found.
  return node != nullptr ? node->mEntryCount : 0;
}

ZCOFileFinder* ZCOArchive::openDirectory(const char* path) {
  const ZCOArcNode* node = resolveDirectory(path, currentDirectory());
  if (node == nullptr) return nullptr;
  return new (finderHeap(), 0) ZCOArcFinder(this, static_cast<std::int32_t>(node->mFirstEntry),
                                                     static_cast<std::int32_t>(node->mEntryCount));
}

ZCOFileFinder* ZCOArchive::openDirectoryByType(std::uint32_t type) {
  const ZCOArcNode* node = isOpen() ? directoryByType(type) : nullptr;
  std::int32_t first = 0;
  std::int32_t count = 0;
  // The count is tested first because an empty directory has no first entry of its own to look at.
  // When the first entry is not a file the range stays 0, 0, so the caller gets an empty finder
  // and not null.
  if (node != nullptr && node->mEntryCount != 0 && entryAt(node->mFirstEntry)->isFile()) {
    first = static_cast<std::int32_t>(node->mFirstEntry);
    count = static_cast<std::int32_t>(countFilesInType(type));
  }
  return new (finderHeap(), 0) ZCOArcFinder(this, first, count);
}

// ---- Mounting ----------------------------------------------------------------------------------

ZCOArchive* ZCOArchive::findMounted(std::uint64_t mountKey) {
  for (ZSPPtrLink* link = volumeList().first(); link != nullptr; link = link->next()) {
    auto* volume = link->objectAs<ZCOFileLoader>();
    // The list holds file loaders of other kinds too, and the cast below is valid only for
    // archives.
    if (volume->mVolumeKind != kZCOVolumeArchive) continue;
    auto* archive = static_cast<ZCOArchive*>(volume);
    if (archive->mMountKey == mountKey) {
      // Each successful search counts as one more mount, so the caller has to give it back like a
      // mount of its own.
      ++archive->mMountCount;
      return archive;
    }
  }
  return nullptr;
}

ZCOArchive* ZCOArchive::mountArchive(const char* path, std::uint8_t mountMode, ZCOHeap* heap,
                                     std::uint32_t direction) {
  const std::int32_t entry = DVDLookupPath(path);
  if (entry < 0) return nullptr;
  // Comes before mode, heap and direction are looked at: a file already mounted in mode 2 is
  // returned as it is even when mode 3 is asked for. The disc entry number serves as the mount
  // key.
  if (ZCOArchive* mounted = findMounted(static_cast<std::uint64_t>(entry))) return mounted;
  // The sign selects the end of the heap: positive from the head, negative from the tail.
  const std::int32_t align = direction == 1 ? 4 : -4;
  ZCOArchive* archive = nullptr;
  switch (mountMode) {
    case kMountMemory: archive = new (heap, align) ZCOMemArchive(entry, direction); break;
    case kMountAram: archive = new (heap, align) ZCOAramArchive(entry, direction); break;
    case kMountDvd: archive = new (heap, align) ZCODvdArchive(entry, direction); break;
    case kMountComp: archive = new (heap, align) ZCOCompArchive(entry, direction); break;
    default: return nullptr;
  }
  // A constructor cannot return a result, so a mode still at kMountNone is the sign that the open
  // failed. Deleting the object lets its destructor free what it had already taken. A failed
  // allocation skips this and returns null below.
  if (archive != nullptr && archive->mMountMode == kMountNone) {
    delete archive;
    return nullptr;
  }
  return archive;
}
