// Mount mode 2: the metadata in main memory, the file data in one ARAM block; resources are
// fetched from ARAM when asked for.
#pragma once

#include <cstdint>

#include "Zcore/ZCOArchive.h"

class ZCOAramRegion;

class ZCOAramArchive : public ZCOArchive {
public:
  ZCOAramArchive();
  ZCOAramArchive(std::int32_t entry, std::uint32_t direction);
  // Frees loaded resources, the metadata, the disc file and the ARAM block, also after a failed open.
  ~ZCOAramArchive() override;

  void* fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) override;
  std::uint32_t fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) override;

  // `stored` bytes at an ARAM address into a new buffer on `heap`, decoded for compression 1 and
  // 2. Returns the length delivered and the buffer in *out (null and 0 on failure).
  static std::uint32_t fetchFromAram(std::uint32_t aramAddress, std::uint32_t stored, ZCOHeap* heap,
                                     std::int32_t compression, void** out);
  // The same into `destination`, of which its length rounded down to 32 may be written; returns
  // the bytes delivered, 0 on failure.
  static std::uint32_t copyFromAram(std::uint32_t aramAddress, std::uint32_t stored, void* destination,
                                    std::uint32_t length, std::int32_t compression);

  ZCODvdFile* mFile;
  ZCOAramRegion* mBlock;
  std::uint8_t* mMetadata;

private:
  bool open(std::int32_t entry, std::uint32_t direction);
};
