// Texture images (the 32-byte image header and the image behind it) as GX texture and palette
// objects, loaded into texture map and palette slots.
#pragma once

#include <cstdint>

#include "nimbus/gx/objects.h"

// The texture image header in host order (byte 25 reads 'Z' once converted).
struct ZTLImageHeader {
  std::uint8_t format;
  std::uint8_t transparency;
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t wrapS, wrapT;
  std::uint8_t paletteFlag;
  std::uint8_t paletteFormat;
  std::uint16_t paletteCount;
  std::uint32_t paletteOffset;
  std::uint8_t mipmap, edgeLod, biasClamp, maxAniso, minFilter, magFilter;
  std::int8_t minLod, maxLod;
  std::uint8_t imageCount;
  std::uint8_t hostOrder;  // 0x5A when the fields above and below are in host order
  std::int16_t lodBias;
  std::uint32_t imageOffset;  // 0: the image follows the header
};
static_assert(sizeof(ZTLImageHeader) == 32, "the image header is 32 bytes");

// Where a stand-alone image's texels start, counted from its header: an offset of 0 means right
// after the header. (A model's texture table counts its offsets literally: Z3DTextureTable.)
inline std::uint32_t ZTLImageOffset(const ZTLImageHeader& header) {
  return header.imageOffset != 0 ? header.imageOffset : 32;
}

class ZTLPalette {
public:
  // A palette resource as fetched: format, transparency, big-endian u16 count, entries from
  // offset 32. A null header is fatal.
  void storeTLUT(std::uint32_t slot, const void* header);
  void storeTLUT(std::uint32_t slot, std::uint32_t format, std::uint32_t transparency, std::uint16_t count,
                 const void* data);
  // Loads the palette into its slot; false for an empty palette.
  bool load();

  GXTlutObject mTlutObj = {};
  std::uint32_t mTlutId = 0;
  std::uint32_t mFormat = 0;
  const void* mData = nullptr;
  std::uint16_t mCount = 0;
  std::uint32_t mTransparency = 0;
};

class ZTLTexture {
public:
  ZTLTexture() = default;
  // Over an image header of `size` bytes (the header, its palette and its image).
  ZTLTexture(void* header, std::uint32_t size) { setImage(header, size); }
  // An image the texture owns: header and image allocated on the current heap.
  ZTLTexture(std::uint16_t width, std::uint16_t height, std::uint32_t format);
  ~ZTLTexture() { release(); }
  ZTLTexture(const ZTLTexture&) = delete;
  ZTLTexture& operator=(const ZTLTexture&) = delete;

  // Converts the header to host order when it is not yet, checks that the palette and the image
  // lie inside `size` bytes and sets the texture up. Refused (false, nothing changed, the report
  // print says why) when they do not.
  bool setImage(void* header, std::uint32_t size);
  void setupLod();
  // With nothing: the texture's own palette. With a palette: only for a header that may take one.
  void bindPalette(ZTLPalette* palette);
  void bindTlutSlot(std::uint32_t slot);
  void resetup();
  void loadToUnit(std::uint32_t slot);
  void release();

  GXTextureObject mTexObj = {};
  const ZTLImageHeader* mHeader = nullptr;
  void* mImage = nullptr;
  ZTLPalette* mOwnPalette = nullptr;
  ZTLPalette* mPalette = nullptr;
  std::uint32_t mTlutId = 0;
  std::uint32_t mFormat = 0;
  std::uint32_t mTransparency = 0;
  std::uint16_t mWidth = 0, mHeight = 0;
  std::uint8_t mWrapS = 0, mWrapT = 0, mMinFilter = 0, mMagFilter = 0;
  std::int16_t mMinLod = 0, mMaxLod = 0;
  std::int16_t mLodBias = 0;
  std::uint8_t* mOwnedImage = nullptr;
  std::uint8_t mOwnsImage = 0;
};
