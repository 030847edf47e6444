// Palettes and textures over image headers.
#include "Zutil/ZTLTexture.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "Zcore/ZCOHeap.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"

// Turns image and palette data into GX objects and uploads them on demand. setImage checks the
// header against the size given, copies its fields and builds the texture object, with a palette
// of its own when the header counts entries; loadToUnit then uploads the bound palette and the
// texture. The texture owns that palette and, when made from a width and height, the image too. A
// palette bound from outside and a header passed in are only pointed at and must outlive their
// use.
void ZTLPalette::storeTLUT(std::uint32_t slot, const void* header) {
  if (header == nullptr) OSPanic("ZTLPalette", 35, "ZTLTexture: TLUT is NULL\n");
  // Nothing swaps palette resources when they are fetched: the count is still in file order.
  const auto* bytes = static_cast<const std::uint8_t*>(header);
  // High byte first: bytes 01 00 mean 256 entries.
  const auto count = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
  storeTLUT(slot, bytes[0], bytes[1], count, bytes + 32);
}

void ZTLPalette::storeTLUT(std::uint32_t slot, std::uint32_t format, std::uint32_t transparency, std::uint16_t count,
                           const void* data) {
  mTlutId = slot;
  mFormat = format;
  mTransparency = transparency;
  mCount = count;
  mData = data;
  GXSetupTlutObj(&mTlutObj, const_cast<void*>(data), format, count);
}

bool ZTLPalette::load() {
  if (mCount == 0) return false;
  GXUploadTlut(&mTlutObj, mTlutId);
  return true;
}

ZTLTexture::ZTLTexture(std::uint16_t width, std::uint16_t height, std::uint32_t format) {
  mOwnsImage = 1;
  const std::uint32_t size = 32 + GXComputeTexDataSize(width, height, format, false, 1);
  mOwnedImage = new (32) std::uint8_t[size];
  if (mOwnedImage == nullptr) return;
  ZTLImageHeader header{};
  header.format = static_cast<std::uint8_t>(format);
  header.width = width;
  header.height = height;
  header.minFilter = 1;
  header.magFilter = 1;
  header.imageCount = 1;
  // Marks the fields as host order already; setImage would otherwise convert this fresh header.
  header.hostOrder = 0x5A;
  header.imageOffset = 32;
  std::memcpy(mOwnedImage, &header, sizeof header);
  setImage(mOwnedImage, size);
  DCStoreDataRange(mOwnedImage, size);
}

bool ZTLTexture::setImage(void* header, std::uint32_t size) {
  if (header == nullptr) return false;
  auto* bytes = static_cast<std::uint8_t*>(header);
  // Byte 25 and the whole header are read below, so fewer than 32 bytes must stop here.
  if (size < 32) {
    ZCOReportf("ZTLTexture: an image header needs 32 bytes, the image has 0x%X\n", size);
    return false;
  }
  ZCOErrorText error;
  if (bytes[25] != 0x5A && !ZCOArcTables::swapLoadedResource("image.bti", bytes, size, &error)) {
    ZCOReportf("ZTLTexture: %s\n", error.text());
    return false;
  }
  ZTLImageHeader h;
  std::memcpy(&h, bytes, sizeof h);
  const std::uint32_t imageOffset = ZTLImageOffset(h);
  // An image count of 0 or a cleared mipmap flag counts as one level.
  const std::uint8_t levels = h.mipmap != 0 && h.imageCount > 1 ? h.imageCount : 1;
  // Summed in 64 bits so that a huge offset cannot wrap past the check: 0xFFFFFFF0 + 0x20 stays
  // 0x100000010 instead of 0x10. Palette entries take 2 bytes, so 256 of them need 512.
  const std::uint64_t imageEnd =
      std::uint64_t{imageOffset} + GXComputeTexDataSize(h.width, h.height, h.format, h.mipmap != 0, levels);
  const std::uint64_t paletteEnd = std::uint64_t{h.paletteOffset} + 2ull * h.paletteCount;
  if (imageEnd > size || (h.paletteCount != 0 && paletteEnd > size)) {
    ZCOReportf("ZTLTexture: the %ux%u image of format %u ends at 0x%llX and its %u palette entries at 0x%llX, past "
               "the 0x%X bytes given\n",
               h.width, h.height, h.format, static_cast<unsigned long long>(imageEnd), h.paletteCount,
               static_cast<unsigned long long>(paletteEnd), size);
    return false;
  }
  mHeader = reinterpret_cast<const ZTLImageHeader*>(bytes);
  mImage = bytes + imageOffset;
  delete mOwnPalette;
  mOwnPalette = nullptr;
  mPalette = nullptr;
  mTlutId = 0;
  mFormat = h.format;
  mTransparency = h.transparency;
  mWidth = h.width;
  mHeight = h.height;
  mWrapS = h.wrapS;
  mWrapT = h.wrapT;
  mMinFilter = h.minFilter;
  mMagFilter = h.magFilter;
  mMinLod = h.minLod;
  mMaxLod = h.maxLod;
  mLodBias = h.lodBias;
  if (h.paletteCount != 0) {
    mOwnPalette = new (std::nothrow) ZTLPalette();
    // A palette of 256 entries goes to slot 0, one of 257 to slot 16.
    if (mOwnPalette != nullptr)
      mOwnPalette->storeTLUT(h.paletteCount > 256 ? 16 : 0, h.paletteFormat, h.transparency, h.paletteCount,
                             bytes + h.paletteOffset);
    bindPalette(mOwnPalette);
  } else {
    resetup();
  }
  return true;
}

// LOD limits are stored in eighths and the bias in hundredths: a mMinLod of 12 gives 1.5 and a
// bias of -50 gives -0.5.
void ZTLTexture::setupLod() {
  // Negative LODs stay negative: the graphics layer clamps them to 0.
  GXSetupTexObjLOD(&mTexObj, mMinFilter, mMagFilter, static_cast<float>(mMinLod) / 8.0f,
                   static_cast<float>(mMaxLod) / 8.0f, static_cast<float>(mLodBias) / 100.0f,
                   mHeader != nullptr && mHeader->biasClamp != 0, mHeader != nullptr && mHeader->edgeLod != 0,
                   mHeader != nullptr ? mHeader->maxAniso : 0);
}

void ZTLTexture::bindPalette(ZTLPalette* palette) {
  if (palette == nullptr) {
    if (mOwnPalette == nullptr) return;
    mPalette = mOwnPalette;
  } else {
    // A palette from outside is ignored unless the header's paletteFlag is set.
    if (mHeader == nullptr || mHeader->paletteFlag == 0) return;
    mPalette = palette;
  }
  bindTlutSlot(mPalette->mTlutId);
}

void ZTLTexture::bindTlutSlot(std::uint32_t slot) {
  if (mHeader == nullptr) return;
  mTlutId = slot;
  // setupLod follows each rebuild of the texture object, so the filter and LOD settings are
  // applied to the new setup.
  GXSetupTexObjWithTlut(&mTexObj, mImage, mWidth, mHeight, mFormat, mWrapS, mWrapT, mHeader->mipmap != 0, slot);
  setupLod();
}

void ZTLTexture::resetup() {
  if (mHeader == nullptr) return;
  GXSetupTexObj(&mTexObj, mImage, mWidth, mHeight, mFormat, mWrapS, mWrapT, mHeader->mipmap != 0);
  setupLod();
}

void ZTLTexture::loadToUnit(std::uint32_t slot) {
  // The palette goes up before the texture that refers to its slot; an empty one is skipped and
  // the texture is loaded all the same.
  if (mPalette != nullptr) mPalette->load();
  GXUploadTexObj(&mTexObj, slot);
}

// A second call finds null pointers and a cleared flag and frees nothing. A palette bound from
// outside is only forgotten.
void ZTLTexture::release() {
  if (mOwnsImage != 0) delete[] mOwnedImage;
  mOwnedImage = nullptr;
  mOwnsImage = 0;
  delete mOwnPalette;
  mOwnPalette = nullptr;
  mPalette = nullptr;
}
