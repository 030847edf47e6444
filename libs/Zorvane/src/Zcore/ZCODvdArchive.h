// Mount mode 3: the metadata in main memory; every resource is read from the disc file when asked for.
#pragma once

#include <cstdint>

#include "Zcore/ZCOArchive.h"

class ZCODvdArchive : public ZCOArchive {
public:
  // Mount key 0, mode 3, nothing opened.
  ZCODvdArchive();
  ZCODvdArchive(std::int32_t entry, std::uint32_t direction);
  // Frees loaded resources, the metadata and the disc file, also after a failed open.
  ~ZCODvdArchive() override;

  void* fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) override;
  std::uint32_t fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) override;

  // An entry's `stored` bytes at `offset` of the archive file (in decoded bytes when the archive
  // is Yaz0 as a whole; Yay0 archives are fatal) into a new buffer on `heap`: rounded up to 32
  // for a plain entry, decoded for a compressed one. Returns the length delivered and the buffer
  // in *out (null and 0 on failure).
  static std::uint32_t fetchFromDisc(ZCODvdFile* file, std::uint32_t offset, std::uint32_t stored, ZCOHeap* heap,
                                     std::int32_t entryCompression, std::int32_t archiveCompression, void** out);
  // The same into `destination`, of which its length rounded down to 32 may be written; returns
  // the bytes delivered, 0 on failure.
  static std::uint32_t copyFromDisc(ZCODvdFile* file, std::uint32_t offset, std::uint32_t stored, void* destination,
                                    std::uint32_t length, std::int32_t entryCompression,
                                    std::int32_t archiveCompression);

  ZCODvdFile* mFile;
  std::uint8_t* mMetadata;
  std::uint32_t mDataStart;

private:
  bool open(std::int32_t entry, std::uint32_t direction);
};
