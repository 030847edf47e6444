// Mount mode 4: each file lives where the archive's builder placed it: main memory (read at mount
// with the metadata), ARAM (copied to a block at mount) or the disc (read on demand).
#pragma once

#include <cstdint>

#include "Zcore/ZCOArchive.h"

class ZCOAramRegion;

class ZCOCompArchive : public ZCOArchive {
public:
  ZCOCompArchive(std::int32_t entry, std::uint32_t direction);
  // Frees resources it allocated, the metadata with the main-memory part, the ARAM block and
  // the disc file, also after a failed open.
  ~ZCOCompArchive() override;

  void* fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) override;
  std::uint32_t fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) override;

  ZCODvdFile* mFile;
  std::uint32_t mMainLength;
  std::uint32_t mAramLength;
  std::uint8_t* mMetadata;
  std::uint8_t* mMainPart;
  ZCOAramRegion* mBlock;
  std::uint32_t mDataStart;

protected:
  // Main-memory resources lie in the metadata buffer and are never freed alone.
  bool ownsLoaded(const ZCOArcEntry* entry) const override;

private:
  bool open(std::int32_t entry, std::uint32_t direction);
  bool openYay0(std::int32_t entry);
  // From the disc, or from the decoded image of a Yay0 archive (which it may change).
  bool openAramPart(std::int32_t entry, std::uint8_t* image);
  // Every entry's bytes lie inside the part its placement names.
  bool checkPlacement() const;
};
