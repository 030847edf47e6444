// Mount mode 1: the whole archive image in main memory; every resource is a pointer into it.
#pragma once

#include <cstdint>

#include "Zcore/ZCOArchive.h"

class ZCOMemArchive : public ZCOArchive {
public:
  // Unmounted; mountImage mounts it later.
  ZCOMemArchive();
  // Reads the disc file whole onto the archive's heap, decoding a file compressed as a whole.
  ZCOMemArchive(std::int32_t entry, std::uint32_t direction);
  // Over an image of `size` bytes already in memory; with ownership 1 the archive frees it.
  ZCOMemArchive(void* image, std::uint32_t size, std::uint32_t ownership);
  ~ZCOMemArchive() override;

  // False when an archive over this image is mounted already (its count rises, this object stays
  // unmounted) or the image is refused.
  bool mountImage(void* image, std::uint32_t size, std::uint32_t ownership);
  // Leaves the volume list and frees an owned image; the object can mount again.
  void unmountImage();

  // As stored: a compressed entry is not decoded.
  void* fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) override;
  // Decodes a compressed entry that is not loaded.
  std::uint32_t fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) override;

  // Copies `stored` bytes at `source` (compression 0; the 32-byte rounding reads as zeros) or
  // decodes them (1 or 2) into `destination`, of which its length rounded down to 32 may be
  // written. Returns the bytes delivered, 0 when the data is refused.
  static std::uint32_t copyFromImage(const void* source, std::uint32_t stored, void* destination,
                                     std::uint32_t length, std::int32_t compression);

  std::uint8_t* mImage;
  std::uint32_t mImageSize;
  std::uint8_t* mFileData;
  bool mOwnsImage;

protected:
  bool ownsLoaded(const ZCOArcEntry* entry) const override;

private:
  bool openFromDisc(std::int32_t entry, std::uint32_t direction);
  bool openFromImage(void* image, std::uint32_t size, std::uint32_t ownership);
  void adoptImage(void* image, std::uint32_t size);
  void freeImage();
};
