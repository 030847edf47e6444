// The archive base of all four mount kinds: the resource operations over the 'RARC' tables, the
// side table of loaded files, and mounting by disc path with reuse of a mounted archive.
#pragma once

#include <cstdint>

#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOFileLoader.h"

class ZCODvdFile;

// Each mount kind opens its tables and supplies the two fetches: where an entry's bytes come
// from (the image, ARAM, the disc) is its business. Fetched resources and the tables' memory go
// to mHeap; the side table comes from the process allocator.
class ZCOArchive : public ZCOFileLoader, public ZCOArcTables {
public:
  enum : std::uint8_t { kMountNone = 0, kMountMemory = 1, kMountAram = 2, kMountDvd = 3, kMountComp = 4 };
  // The type that makes acquireResource and copyResource search the whole entry table.
  static constexpr std::uint32_t kAnyType = 0x3F3F3F3F;  // '????'

  // Not mounted, mount direction 1.
  ZCOArchive();
  // Mount count 1; becomes the current volume (directory 0) when there is none.
  ZCOArchive(std::uint64_t mountKey, std::uint8_t mountMode);
  ~ZCOArchive() override;

  bool makeCurrentDir(const char* path) override;
  void* acquireResource(std::uint32_t type, const char* name) override;
  void* acquireResourceAt(const char* path) override;
  std::uint32_t copyResource(void* buffer, std::uint32_t length, std::uint32_t type, const char* name) override;
  std::uint32_t copyResourceAt(void* buffer, std::uint32_t length, const char* path) override;
  void releaseAllResources() override;
  bool releaseResource(void* pointer) override;
  bool forgetResource(void* pointer) override;
  std::uint32_t resourceSize(const void* pointer) override;
  std::uint32_t fileCountIn(const char* path) override;
  ZCOFileFinder* openDirectory(const char* path) override;

  // The entry's bytes into `buffer` (its length rounded down to 32 is what may be written);
  // returns the bytes copied, 0 when nothing could be had.
  virtual std::uint32_t fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) = 0;
  // The entry's loaded pointer, fetched first when its slot is empty; null when it cannot be had.
  // `outLength` receives the length fetched.
  virtual void* fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) = 0;

  void* getResourceByIndex(std::uint32_t index);
  void* getResourceById(std::uint32_t id);
  std::uint32_t copyResourceByIndex(void* buffer, std::uint32_t length, std::uint32_t index);
  std::uint32_t copyResourceById(void* buffer, std::uint32_t length, std::uint32_t id);
  // A finder over the files of the first directory of that type (an empty one when there is
  // none), on the heap openDirectory uses; null when it cannot be allocated.
  ZCOFileFinder* openDirectoryByType(std::uint32_t type);

  // The first archive mounted with that key; its mount count rises.
  static ZCOArchive* findMounted(std::uint64_t mountKey);
  // Mounts the disc file at `path` as mode 1 to 4 on `heap` (direction 1: from its head), or
  // returns the archive of that file that is mounted already. Null when the path is not on the
  // disc, the mode is unknown, or the archive cannot be allocated or opened.
  static ZCOArchive* mountArchive(const char* path, std::uint8_t mountMode, ZCOHeap* heap, std::uint32_t direction);

  std::uint8_t mountMode() const { return mMountMode; }
  std::uint64_t mountKey() const { return mMountKey; }
  std::int32_t archiveCompression() const { return mCompression; }
  ZCOHeap* heap() const { return mHeap; }

  ZCOHeap* mHeap;
  std::uint8_t mMountMode;
  std::uint64_t mMountKey;
  std::int32_t mCompression;  // of the archive file as a whole: 0, 1 Yay0, 2 Yaz0
  std::uint32_t mMountDirection;

protected:
  // Whether a loaded resource is memory the archive allocated (freed when released).
  virtual bool ownsLoaded(const ZCOArcEntry* entry) const;
  // Alignment of the archive's own buffers: head for direction 1, tail otherwise.
  std::int32_t alignment() const { return mMountDirection == 1 ? 32 : -32; }
  // Reports a refused open with `what`; a side table that cannot be allocated is fatal.
  static bool checkOpened(bool opened, const ZCOErrorText& error, const char* what);
  // Copies `count` bytes of a loaded resource into `buffer`, never more than the resource's heap
  // block holds (a decoded resource can be shorter than its stored form); returns the count copied.
  static std::uint32_t copyLoaded(void* buffer, const void* loaded, std::uint32_t count);
  // After a successful open: kind 'RARC', the root's name, the head of the volume list, mounted.
  void enterVolumeList();
  // The mount kinds' metadata read from the disc: the 32-byte header (swapped), and the metadata
  // with the `extra` file bytes that follow it, in a buffer of (metadata length + extra) rounded
  // up to 32 on the archive's heap, tables opened over it. The extra bytes start at the exact
  // metadata length. Null, with the reason printed, on failure.
  std::uint8_t* readMetadata(ZCODvdFile* file, ZCOArcHeader* header, std::uint32_t extra, const char* what);

private:
  const ZCOArcEntry* lookUp(std::uint32_t type, const char* name) const;
  // Fetch, then the swap of known resource kinds.
  void* acquire(const ZCOArcEntry* entry);
  std::uint32_t copy(void* buffer, std::uint32_t length, const ZCOArcEntry* entry);
  void freeLoaded(const ZCOArcEntry* entry, void* pointer);
};
