// Mounted volumes: their base class with the process-wide volume list, path resolution across
// volumes, the global resource calls, and the directory finders.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOHeap.h"
#include "port/console/dvd/dvd.h"

class ZCOArchive;
class ZCOFileFinder;

// The volume kind of archives: 'RARC' as a number.
constexpr std::uint32_t kZCOVolumeArchive = 0x52415243;

// Lock rules: the volume list, the current volume and the current directory index are plain
// shared state, changed by one emulated thread at a time.
class ZCOFileLoader : public ZCODisposable {
public:
  ZCOFileLoader();
  // Stops being the current volume (the directory index stays) and leaves the volume list.
  ~ZCOFileLoader() override;

  // With a mount count of 0 nothing happens; the last release destroys the volume.
  virtual void releaseMount();
  virtual bool makeCurrentDir(const char* path) = 0;
  virtual void* acquireResource(std::uint32_t type, const char* name) = 0;
  virtual void* acquireResourceAt(const char* path) = 0;
  virtual std::uint32_t copyResource(void* buffer, std::uint32_t length, std::uint32_t type, const char* name) = 0;
  virtual std::uint32_t copyResourceAt(void* buffer, std::uint32_t length, const char* path) = 0;
  virtual void releaseAllResources() = 0;
  virtual bool releaseResource(void* pointer) = 0;
  virtual bool forgetResource(void* pointer) = 0;
  // 0xFFFFFFFF when the pointer is no resource of this volume.
  virtual std::uint32_t resourceSize(const void* pointer) = 0;
  virtual std::uint32_t fileCountIn(const char* path) = 0;
  // A finder on the system heap (in host memory while the caller is in a malloc scope), or null;
  // the caller deletes it.
  virtual ZCOFileFinder* openDirectory(const char* path) = 0;

  // ---- Volumes and the resource calls ----

  // The first volume whose name equals `name` exactly (case-sensitive).
  static ZCOFileLoader* volumeByName(const char* name);
  // "/name/rest": the volume named by the lower-cased first component (its first 256 characters),
  // *path moved to "/rest" ("/" when the name ended the path). A relative path: the current volume,
  // *path unchanged. "/" alone seeks a volume named "/" and leaves "/" as the rest.
  static ZCOFileLoader* volumeForPath(const char** path);
  static bool changeDirectoryByPath(const char* path);
  static void* getResourceByPath(const char* path);
  // Without an archive: each volume in list order (every kind), the first result.
  static void* getResourceByName(const char* name, ZCOArchive* archive);
  // Without an archive: each archive in list order, the first result.
  static void* getResourceByType(std::uint32_t type, const char* name, ZCOArchive* archive);
  static std::uint32_t copyResourceByType(void* buffer, std::uint32_t length, std::uint32_t type, const char* name,
                                          ZCOArchive* archive);
  static bool releaseResourceAnywhere(void* pointer, ZCOArchive* archive);
  static bool forgetResourceAnywhere(void* pointer, ZCOArchive* archive);
  static std::uint32_t getResourceSize(const void* pointer, ZCOArchive* archive);
  static ZCOFileFinder* openDirectoryByPath(const char* path);

  static ZSPPtrList& volumeList();
  static ZCOFileLoader* currentVolume() { return sCurrentVolume; }
  static void setCurrentVolume(ZCOFileLoader* volume) { sCurrentVolume = volume; }
  // A node index of the current volume, used for relative paths by every archive.
  static std::uint32_t currentDirectory() { return sCurrentDirectory; }
  static void setCurrentDirectory(std::uint32_t index) { sCurrentDirectory = index; }

  ZSPPtrLink mVolumeLink;
  const char* mVolumeName;
  std::uint32_t mVolumeKind;  // kZCOVolumeArchive for archives, 0 otherwise
  bool mMounted;
  std::uint32_t mMountCount;

private:
  static ZCOFileLoader* sCurrentVolume;
  static std::uint32_t sCurrentDirectory;
};

// A volume kind that holds nothing: every operation answers as an empty volume does.
class ZCOFileCache : public ZCOFileLoader {
public:
  bool makeCurrentDir(const char*) override { return false; }
  void* acquireResource(std::uint32_t, const char*) override { return nullptr; }
  void* acquireResourceAt(const char*) override { return nullptr; }
  std::uint32_t copyResource(void*, std::uint32_t, std::uint32_t, const char*) override { return 0; }
  std::uint32_t copyResourceAt(void*, std::uint32_t, const char*) override { return 0; }
  void releaseAllResources() override {}
  bool releaseResource(void*) override { return false; }
  bool forgetResource(void*) override { return false; }
  std::uint32_t resourceSize(const void*) override { return 0xFFFFFFFF; }
  std::uint32_t fileCountIn(const char*) override { return 0; }
  ZCOFileFinder* openDirectory(const char*) override { return nullptr; }

  ZSPPtrList mCacheList;
};

// An iterator over directory entries; whoever receives one deletes it.
class ZCOFileFinder {
public:
  virtual ~ZCOFileFinder() = default;
  // Moves to the next entry and refreshes the fields; false at the end.
  virtual bool findNextFile() = 0;

  const char* mName = nullptr;
  std::int32_t mEntryIndex = 0;  // in the archive's entry table, or the disc entry number
  std::uint16_t mFileId = 0;
  std::uint16_t mAttributes = 0;
  bool mAvailable = false;
  bool mIsDirectory = false;
};

// The entries [first, first + count) of an archive's entry table.
class ZCOArcFinder : public ZCOFileFinder {
public:
  ZCOArcFinder(ZCOArchive* archive, std::int32_t first, std::int32_t count);
  bool findNextFile() override;

  ZCOArchive* mArchive;
  std::int32_t mStart;
  std::int32_t mEnd;  // inclusive
  std::int32_t mNext;

private:
  bool readNext();
};

// The direct children of a disc directory.
class ZCODvdFinder : public ZCOFileFinder {
public:
  explicit ZCODvdFinder(const char* path);
  ~ZCODvdFinder() override;
  bool findNextFile() override;

  DVDFolderRecord mFolder = {};
  bool mOpen = false;
};
