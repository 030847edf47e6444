// Volumes: the process-wide list, path resolution across volumes, the global resource calls, finders.
#include "Zcore/ZCOFileLoader.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOArchive.h"

// Keeps mounted volumes in one process-wide list and answers path and resource requests by
// choosing a volume from it. A path call first goes through volumeForPath, which picks the volume
// and cuts the path down to what that volume resolves itself. A resource call goes straight to the
// archive it is given, or else asks the listed volumes in order until one answers. The finders
// fetch their first entry while being constructed, so their fields are read before findNextFile is
// called.
ZCOFileLoader* ZCOFileLoader::sCurrentVolume = nullptr;
std::uint32_t ZCOFileLoader::sCurrentDirectory = 0;

namespace {

// Cleared at exit by its destructor.
ZSPPtrList sVolumes;

// Longest volume name compared; the rest of a longer name is skipped.
constexpr std::uint32_t kVolumeNameText = 256;

// The visitor's true ends the walk, so callers capture their result in the lambda and need the
// returned volume only as a sign of success.
template <class TVisit>
ZCOFileLoader* firstVolume(TVisit visit) {
  for (ZSPPtrLink* link = sVolumes.first(); link != nullptr; link = link->next()) {
    auto* volume = link->objectAs<ZCOFileLoader>();
    if (visit(volume)) return volume;
  }
  return nullptr;
}

bool isArchive(const ZCOFileLoader* volume) { return volume->mVolumeKind == kZCOVolumeArchive; }

}  // namespace

ZSPPtrList& ZCOFileLoader::volumeList() { return sVolumes; }

// A new volume is in no list and has a mount count of 0; until the count is raised, releaseMount
// does nothing.
ZCOFileLoader::ZCOFileLoader()
    : mVolumeLink(this), mVolumeName(nullptr), mVolumeKind(0), mMounted(false), mMountCount(0) {}

ZCOFileLoader::~ZCOFileLoader() {
  if (sCurrentVolume == this) sCurrentVolume = nullptr;
  mVolumeLink.unlink();
}

// With a count of 2 the first call only lowers it to 1 and the second deletes the object, so the
// volume must come from new and must not be touched after its last release.
void ZCOFileLoader::releaseMount() {
  if (mMountCount == 0) return;
  if (--mMountCount == 0) delete this;
}

ZCOFileLoader* ZCOFileLoader::volumeByName(const char* name) {
  if (name == nullptr) return nullptr;
  return firstVolume([name](ZCOFileLoader* v) { return v->mVolumeName != nullptr && std::strcmp(v->mVolumeName, name) == 0; });
}

// "/Data/Map.arc" gives the name "data" and the rest "/Map.arc"; "/Data" gives "data" and "/".
// Only the volume name is lower-cased, and volumeByName compares exactly, so a volume registered
// with capitals is not reachable by path.
ZCOFileLoader* ZCOFileLoader::volumeForPath(const char** path) {
  const char* p = *path;
  if (p == nullptr) return nullptr;
  if (p[0] != '/') return sCurrentVolume;
  char name[kVolumeNameText + 1];
  const char* rest;
  if (p[1] == '\0') {
    std::strcpy(name, "/");
    rest = "/";
  } else {
    std::uint32_t length = 0;
    const char* at = p + 1;
    for (; *at != '\0' && *at != '/'; ++at) {
      if (length < kVolumeNameText) {
        const char c = *at;
        name[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      }
    }
    name[length] = '\0';
    rest = *at == '\0' ? "/" : at;
  }
  *path = rest;
  // The caller's path has already been moved on here, even when no volume has that name.
  return volumeByName(name);
}

// The address of the local parameter is passed, so the volume receives the shortened path while
// the caller's pointer stays as it was.
bool ZCOFileLoader::changeDirectoryByPath(const char* path) {
  ZCOFileLoader* volume = volumeForPath(&path);
  return volume != nullptr && volume->makeCurrentDir(path);
}

void* ZCOFileLoader::getResourceByPath(const char* path) {
  ZCOFileLoader* volume = volumeForPath(&path);
  return volume != nullptr ? volume->acquireResourceAt(path) : nullptr;
}

ZCOFileFinder* ZCOFileLoader::openDirectoryByPath(const char* path) {
  ZCOFileLoader* volume = volumeForPath(&path);
  return volume != nullptr ? volume->openDirectory(path) : nullptr;
}

void* ZCOFileLoader::getResourceByName(const char* name, ZCOArchive* archive) {
  if (archive != nullptr) return archive->acquireResource(0, name);
  void* found = nullptr;
  firstVolume([&](ZCOFileLoader* v) { return (found = v->acquireResource(0, name)) != nullptr; });
  return found;
}

void* ZCOFileLoader::getResourceByType(std::uint32_t type, const char* name, ZCOArchive* archive) {
  if (archive != nullptr) return archive->acquireResource(type, name);
  void* found = nullptr;
  firstVolume([&](ZCOFileLoader* v) { return isArchive(v) && (found = v->acquireResource(type, name)) != nullptr; });
  return found;
}

std::uint32_t ZCOFileLoader::copyResourceByType(void* buffer, std::uint32_t length, std::uint32_t type,
                                                const char* name, ZCOArchive* archive) {
  if (archive != nullptr) return archive->copyResource(buffer, length, type, name);
  std::uint32_t copied = 0;
  firstVolume([&](ZCOFileLoader* v) {
    return isArchive(v) && (copied = v->copyResource(buffer, length, type, name)) != 0;
  });
  return copied;
}

bool ZCOFileLoader::releaseResourceAnywhere(void* pointer, ZCOArchive* archive) {
  if (archive != nullptr) return archive->releaseResource(pointer);
  return firstVolume([pointer](ZCOFileLoader* v) { return v->releaseResource(pointer); }) != nullptr;
}

bool ZCOFileLoader::forgetResourceAnywhere(void* pointer, ZCOArchive* archive) {
  if (archive != nullptr) return archive->forgetResource(pointer);
  return firstVolume([pointer](ZCOFileLoader* v) { return v->forgetResource(pointer); }) != nullptr;
}

std::uint32_t ZCOFileLoader::getResourceSize(const void* pointer, ZCOArchive* archive) {
  if (archive != nullptr) return archive->resourceSize(pointer);
  std::uint32_t size = 0xFFFFFFFF;
  // Read as signed, 0xFFFFFFFF is -1 and the walk goes on, while a size such as 0x20 stops it.
  // With no match the last volume's answer is returned, or the initial value if the list is empty.
  firstVolume([&](ZCOFileLoader* v) { return static_cast<std::int32_t>(size = v->resourceSize(pointer)) >= 0; });
  return size;
}

// ---- Finders -----------------------------------------------------------------------------------

ZCOArcFinder::ZCOArcFinder(ZCOArchive* archive, std::int32_t first, std::int32_t count)
    : mArchive(archive), mStart(first), mEnd(0), mNext(first) {
  // Computed wide: an end that overflows leaves the finder empty.
  const std::int64_t end = std::int64_t{first} + count - 1;
  mAvailable = count > 0 && end >= first && end <= INT32_MAX;
  if (!mAvailable) return;
  mEnd = static_cast<std::int32_t>(end);
  readNext();
}

// When the archive has no such entry the finder ends, and the fields keep the previous entry's
// values.
bool ZCOArcFinder::readNext() {
  std::uint8_t attributes = 0;
  std::uint16_t id = 0;
  const char* name = nullptr;
  mAvailable = mArchive->dirEntryInfo(static_cast<std::uint32_t>(mNext), &attributes, &id, &name);
  if (mAvailable) {
    mName = name;
    mEntryIndex = mNext;
    mFileId = id;
    mAttributes = attributes;
    mIsDirectory = (attributes & ZCO_ARC_DIRECTORY) != 0;
  }
  ++mNext;
  return mAvailable;
}

bool ZCOArcFinder::findNextFile() {
  if (!mAvailable) return false;
  // The end is inclusive: first 10 and count 3 give an end of 12, so entries 10, 11 and 12 are
  // read and the next call, with mNext at 13, stops.
  if (mNext > mEnd) {
    mAvailable = false;
    return false;
  }
  return readNext();
}

ZCODvdFinder::ZCODvdFinder(const char* path) {
  // Two flags are needed: mAvailable falls at the last entry, while mOpen stays set so that the
  // destructor still releases the folder record.
  mOpen = mAvailable = DVDOpenFolder(path, &mFolder) != 0;
  findNextFile();
}

ZCODvdFinder::~ZCODvdFinder() {
  if (mOpen) DVDReleaseFileRecord(&mFolder);
}

bool ZCODvdFinder::findNextFile() {
  if (!mAvailable) return false;
  DVDFolderEntry entry{};
  if (DVDNextFolderEntry(&mFolder, &entry) == 0) {
    mAvailable = false;
    return false;
  }
  mName = entry.name;
  mEntryIndex = static_cast<std::int32_t>(entry.entry);
  mFileId = 0;
  mIsDirectory = entry.isDirectory != 0;
  mAttributes = mIsDirectory ? 2 : 1;
  return true;
}
