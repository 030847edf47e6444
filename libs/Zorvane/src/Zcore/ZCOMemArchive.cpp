// The memory archive: mounted from the disc or over an image, resources fetched from the image.
#include "Zcore/ZCOMemArchive.h"

#include <cstring>

#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCORound.h"
#include "port/console/os/os.h"

// Serves archive entries straight from one memory image, either read from the disc into mHeap or
// supplied by the caller. Both ways in validate the image first, then adoptImage sets the base
// that entry offsets count from. Fetches return pointers into the image or copy out of it, so
// fetched pointers die with an owned image. mOwnsImage decides whether teardown frees it.
ZCOMemArchive::ZCOMemArchive() : mImage(nullptr), mImageSize(0), mFileData(nullptr), mOwnsImage(false) {}

ZCOMemArchive::ZCOMemArchive(std::int32_t entry, std::uint32_t direction)
    : ZCOArchive(static_cast<std::uint64_t>(entry), kMountMemory), mImage(nullptr), mImageSize(0), mFileData(nullptr),
      mOwnsImage(false) {
  if (openFromDisc(entry, direction)) enterVolumeList();
}

ZCOMemArchive::ZCOMemArchive(void* image, std::uint32_t size, std::uint32_t ownership)
    : ZCOArchive(reinterpret_cast<std::uintptr_t>(image), kMountMemory), mImage(nullptr), mImageSize(0),
      mFileData(nullptr), mOwnsImage(false) {
  if (openFromImage(image, size, ownership)) enterVolumeList();
}

ZCOMemArchive::~ZCOMemArchive() {
  // After unmountImage the flag is already clear, so the teardown does not run twice.
  if (mMounted) {
    close();
    freeImage();
    mVolumeLink.unlink();
    mMounted = false;
  }
}

void ZCOMemArchive::freeImage() {
  // mHeap must still be the heap the image came from. A borrowed image is only forgotten, and
  // clearing the fields makes a second call harmless.
  if (mOwnsImage && mImage != nullptr) ZCOHeap::free(mImage, mHeap);
  mImage = nullptr;
  mFileData = nullptr;
  mOwnsImage = false;
}

void ZCOMemArchive::adoptImage(void* image, std::uint32_t size) {
  mImage = static_cast<std::uint8_t*>(image);
  mImageSize = size;
  mFileData = mImage + header().dataStart();
}

bool ZCOMemArchive::openFromDisc(std::int32_t entry, std::uint32_t direction) {
  mImage = nullptr;
  mFileData = nullptr;
  mOwnsImage = false;
  mMountDirection = direction;
  std::uint32_t size = 0;
  // Direction 1 is passed on as 1, and every other value as 2.
  void* image = ZCODvdRipper::readEntryToMemory(entry, nullptr, kZCORipExpand, 0, mHeap, direction == 1 ? 1 : 2, 0,
                                                &mCompression, &size);
  ZCOErrorText error;
  if (image == nullptr || !checkOpened(openImage(image, size, false, &error), error, "ZCOMemArchive")) {
    // mOwnsImage is still false at this point, so freeImage would not release the buffer; it has
    // to be freed here.
    if (image != nullptr) ZCOHeap::free(image, mHeap);
    mMountMode = kMountNone;
    return false;
  }
  adoptImage(image, size);
  mOwnsImage = true;
  return true;
}

bool ZCOMemArchive::openFromImage(void* image, std::uint32_t size, std::uint32_t ownership) {
  ZCOErrorText error;
  if (!checkOpened(openImage(image, size, true, &error), error, "ZCOMemArchive")) {
    mMountMode = kMountNone;
    return false;
  }
  adoptImage(image, size);
  // Only the value 1 hands the image over. When opening fails, this line is not reached and the
  // new image is not freed here.
  mOwnsImage = ownership == 1;
  // Frees go to whichever heap owns the image when none holds it now.
  mHeap = ZCOHeap::findOwnerHeap(image);
  mCompression = ZCO_COMPRESSION_NONE;
  return true;
}

bool ZCOMemArchive::mountImage(void* image, std::uint32_t size, std::uint32_t ownership) {
  const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image));
  // The image address is the mount key, so an image that is already mounted is refused before any
  // field changes.
  if (findMounted(key) != nullptr) return false;
  mMounted = false;
  mMountMode = kMountMemory;
  mMountCount = 1;
  mMountKey = key;
  // With no current volume, this archive takes the role before it is opened; the failure path
  // below gives it up again.
  if (currentVolume() == nullptr) {
    setCurrentVolume(this);
    setCurrentDirectory(0);
  }
  if (!openFromImage(image, size, ownership)) {
    if (currentVolume() == this) setCurrentVolume(nullptr);
    mMountCount = 0;
    return false;
  }
  enterVolumeList();
  return true;
}

void ZCOMemArchive::unmountImage() {
  if (currentVolume() == this) setCurrentVolume(nullptr);
  close();
  freeImage();
  mVolumeLink.unlink();
  mMounted = false;
}

// Loaded pointers lie inside the image and are no allocations of their own.
bool ZCOMemArchive::ownsLoaded(const ZCOArcEntry*) const { return false; }

void* ZCOMemArchive::fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) {
  // Nothing is copied or decoded: a compressed entry is returned as stored, and the length
  // reported is the stored one.
  if (loadedPointer(entry) == nullptr) setLoadedPointer(entry, mFileData + entry->mDataOffset);
  if (outLength != nullptr) *outLength = entry->mDataLength;
  return loadedPointer(entry);
}

std::uint32_t ZCOMemArchive::fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) {
  // A loaded entry is the same bytes of the image: a copy decodes it whether it was fetched or not.
  const void* loaded = loadedPointer(entry);
  const void* source = loaded != nullptr ? loaded : mFileData + entry->mDataOffset;
  return copyFromImage(source, entry->mDataLength, buffer, length, entry->compression());
}

std::uint32_t ZCOMemArchive::copyFromImage(const void* source, std::uint32_t stored, void* destination,
                                           std::uint32_t length, std::int32_t compression) {
  // Rounds the buffer length down to a multiple of 32: 100 gives 96, and anything below 32 gives
  // 0, so nothing is written.
  const std::uint32_t room = length & ~31u;
  if (compression == ZCO_COMPRESSION_YAY0 || compression == ZCO_COMPRESSION_YAZ0) {
    const std::uint32_t decoded = ZCODecompService::decodedLength(source, stored);
    const std::uint32_t count = decoded < room ? decoded : room;
    if (count == 0) return 0;
    // A failed decode reports 0 bytes, like an empty one.
    return ZCODecompService::requestSync(source, stored, destination, count, 0) ? count : 0;
  }
  if (compression != ZCO_COMPRESSION_NONE) OSPanic("libs/Zorvane/src/Zcore/ZCOMemArchive", 720, ":::??? bad sequence\n");
  const std::uint64_t rounded = ZCORoundUp32(stored);
  // With 50 bytes stored and a length of 100, count is 64: 50 bytes are copied and 14 zeroed. With
  // a length of 40, count is 32 and the entry is cut short.
  const std::uint32_t count = rounded < room ? static_cast<std::uint32_t>(rounded) : room;
  // The rounding never reads past the entry's own bytes.
  const std::uint32_t own = stored < count ? stored : count;
  std::memcpy(destination, source, own);
  std::memset(static_cast<std::uint8_t*>(destination) + own, 0, count - own);
  return count;
}
