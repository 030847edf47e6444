// Texture loads into the display list being recorded.
#include "Z3D/Z3DTexture.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "port/console/os/os.h"

namespace {

// Turns one texture of the current set into register writes in the display list. Z3DLoadTexture
// asks the table for the header, image and palette, and each of these lookups tries the table's
// own record before the shared header. A replacement lands in one of two places: in the shared
// header, where other tables over the same headers see it, or in mData, which belongs to one table
// and is duplicated when that table is copied. The table frees mData but not the headers, images
// or palettes.
constexpr std::uint8_t kMode0Ids[8] = {0x80, 0x81, 0x82, 0x83, 0xA0, 0xA1, 0xA2, 0xA3};
constexpr std::uint8_t kMode1Ids[8] = {0x84, 0x85, 0x86, 0x87, 0xA4, 0xA5, 0xA6, 0xA7};

// Keeps the low 32 bits of a pointer for the register writes; the host calls in Z3DLoadTexture get
// the full pointers.
std::uint32_t Address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Minification filters 0-5 as the hardware codes them; others are read as nearest.
std::uint32_t MinFilterCode(std::uint32_t filter) {
  static constexpr std::uint8_t kCodes[6] = {0, 4, 1, 5, 2, 6};
  return filter < 6 ? kCodes[filter] : 0;
}

// LODs in eighths as the 8-bit sixteenths of the mode-1 fields.
std::uint32_t LodField(std::int8_t eighths) {
  // The result is twice the input: 12 eighths (LOD 1.5) gives 24. The mask keeps a negative
  // minimum LOD from spilling into the maximum's bits in mode1.
  return static_cast<std::uint32_t>(Z3DTruncate(static_cast<float>(eighths) / 8.0f * 16.0f)) & 0xFF;
}

}  // namespace

Z3DTextureTable::Z3DTextureTable(const Z3DTextureTable& other) : mCount(other.mCount), mHeaders(other.mHeaders) {
  if (other.mData == nullptr) return;
  mData = new (std::nothrow) Data[other.mDataCount];
  // mDataCount is still 0 here, so own() finds nothing and the copy reads the shared headers.
  if (mData == nullptr) return;
  mDataCount = other.mDataCount;
  // Copies the records, not the pixels: both tables then point at the same image and palette data,
  // which has to outlive both.
  std::memcpy(mData, other.mData, sizeof(Data) * mDataCount);
}

Z3DTextureTable& Z3DTextureTable::operator=(const Z3DTextureTable& other) {
  if (this == &other) return *this;
  Z3DTextureTable copy(other);
  mCount = copy.mCount;
  mHeaders = copy.mHeaders;
  delete[] mData;
  mData = copy.mData;
  mDataCount = copy.mDataCount;
  // The array now belongs to this table; without the null, the destructor of `copy` would free it.
  copy.mData = nullptr;
  copy.mDataCount = 0;
  return *this;
}

Z3DTextureTable::~Z3DTextureTable() { delete[] mData; }

const ZTLImageHeader* Z3DTextureTable::header(std::uint32_t i) const {
  if (mHeaders == nullptr || i >= mCount) return nullptr;
  const Data* d = own(i);
  return d != nullptr ? &d->header : &mHeaders[i];
}

const std::uint8_t* Z3DTextureTable::image(std::uint32_t i) const {
  if (mHeaders == nullptr || i >= mCount) return nullptr;
  if (const Data* d = own(i)) return d->image;
  // A 32-bit displacement: a header pointed at a run-time image may lie after it.
  return reinterpret_cast<const std::uint8_t*>(&mHeaders[i]) + static_cast<std::int32_t>(mHeaders[i].imageOffset);
}

const std::uint8_t* Z3DTextureTable::palette(std::uint32_t i) const {
  if (mHeaders == nullptr || i >= mCount) return nullptr;
  if (const Data* d = own(i)) return d->palette;
  // Offset 0 yields the header's own address, not null, so for a shared header paletteFlag has to
  // tell whether a palette exists.
  return reinterpret_cast<const std::uint8_t*>(&mHeaders[i]) + static_cast<std::int32_t>(mHeaders[i].paletteOffset);
}

bool Z3DTextureTable::replace(std::uint32_t i, const ZTLImageHeader& header, const void* image, const void* palette,
                              bool ownOnly) {
  if (mHeaders == nullptr || i >= mCount || image == nullptr) return false;
  auto* slot = const_cast<ZTLImageHeader*>(&mHeaders[i]);
  const auto at = reinterpret_cast<std::uintptr_t>(slot);
  // The offsets are read back as signed 32-bit displacements, either way from the header.
  const auto reach = [at](const void* p, std::uint32_t* offset) {
    // The unsigned difference wraps and the cast makes it signed: an image 0x100 bytes before the
    // header gives -0x100, stored as 0xFFFFFF00.
    const auto distance = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p) - at);
    if (distance < INT32_MIN || distance > INT32_MAX) return false;
    *offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(distance));
    return true;
  };
  // Offsets go into a copy, so an image in reach followed by a palette out of reach leaves the
  // shared header unchanged.
  ZTLImageHeader copy = header;
  if (!ownOnly && reach(image, &copy.imageOffset) && (palette == nullptr || reach(palette, &copy.paletteOffset))) {
    if (palette == nullptr) copy.paletteFlag = 0, copy.paletteOffset = 0;  // no palette to point at
    std::memcpy(slot, &copy, sizeof copy);
    DCStoreDataRange(slot, sizeof copy);
    // An earlier record of this table would still win in own(); a null image switches it off.
    if (i < mDataCount) mData[i].image = nullptr;
    return true;
  }
  if (mDataCount < mCount) {
    // The trailing () zeroes the entries, and a null image there means the shared header still
    // applies.
    auto* grown = new (std::nothrow) Data[mCount]();
    if (grown == nullptr) return false;
    if (mData != nullptr) std::memcpy(grown, mData, sizeof(Data) * mDataCount);
    delete[] mData;
    mData = grown;
    mDataCount = mCount;
  }
  mData[i] = {header, static_cast<const std::uint8_t*>(image), static_cast<const std::uint8_t*>(palette)};
  return true;
}

void Z3DLoadTexture(std::uint32_t map, const std::uint16_t* index) {
  const Z3DTextureTable* set = gZ3DSys.mTextureSet;
  // Passing this check also means header() cannot return null below.
  if (set == nullptr || set->mHeaders == nullptr || *index >= set->mCount) return;
  map &= 7;
  const ZTLImageHeader& h = *set->header(*index);
  const std::uint8_t* image = set->image(*index);
  const std::uint32_t format = h.format & 0xF;
  gZ3DTexSizes[map].mWidth = h.width;
  gZ3DTexSizes[map].mHeight = h.height;

  Z3DWriteTexImage0(map, h.width, h.height, format);
  Z3DWriteTexImage3(map, Address(image));
  // Hundredths become 32nds: a bias of 50 gives 16. The mask confines it to bits 9-16 of mode0.
  const std::uint32_t bias =
      static_cast<std::uint32_t>(Z3DTruncate(static_cast<float>(h.lodBias) / 100.0f * 32.0f)) & 0xFF;
  // Wrap modes 1 and 1, magFilter 1, minFilter 5 and edgeLod 1 with the rest 0 give 1 | 4 | 0x10 |
  // 0xC0 = 0xD5. Bit 8 is inverted: it is set when edgeLod is 0.
  const std::uint32_t mode0 = (h.wrapS & 3u) | (h.wrapT & 3u) << 2 | std::uint32_t{h.magFilter == 1} << 4 |
                              MinFilterCode(h.minFilter) << 5 | std::uint32_t{h.edgeLod == 0} << 8 | bias << 9 |
                              (h.maxAniso & 3u) << 19 | (h.biasClamp & 1u) << 21;
  const std::uint32_t mode1 = LodField(h.maxLod) << 8 | LodField(h.minLod);
  std::uint8_t* p = Z3DReserveRoom(10);
  Z3DPutBP(Z3DPutBP(p, kMode0Ids[map], mode0), kMode1Ids[map], mode1);

  const std::uint8_t* palette = set->palette(*index);
  if (h.paletteFlag == 1 && palette != nullptr) {
    // Each map has its own 0x8000 range, so palettes of different maps do not overwrite each
    // other: map 3 uses 0xD8000.
    const std::uint32_t tmem = 0xC0000 + map * 0x8000;
    Z3DWriteLoadTlut(Address(palette), tmem, h.paletteCount >= 17 ? 16 : 1);
    Z3DWriteTexTlut(map, tmem, h.paletteFormat);
    Z3DPort().writeTlutHost(map, palette, h.paletteFormat, h.paletteCount);
  }
  Z3DPort().writeTextureHost(map, image, h.width, h.height, format, h.mipmap != 0 && h.imageCount >= 2, map);
}
