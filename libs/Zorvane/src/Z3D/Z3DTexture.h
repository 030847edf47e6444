// A model's texture table (the image headers of its TEX1 block, in host order) and the load of one
// of its textures into a texture map of the display list being recorded.
#pragma once

#include <cstdint>

#include "Zutil/ZTLTexture.h"

class Z3DTextureTable {
public:
  Z3DTextureTable() = default;
  Z3DTextureTable(std::uint16_t count, const ZTLImageHeader* headers) : mCount(count), mHeaders(headers) {}
  Z3DTextureTable(const Z3DTextureTable& other);
  Z3DTextureTable& operator=(const Z3DTextureTable& other);
  virtual ~Z3DTextureTable();

  // Texture i's header, and where its image and palette lie: the shared header with its offsets,
  // or what `replace` gave this table. Null for an index the table does not hold. Every reader of a
  // model's textures comes through here.
  const ZTLImageHeader* header(std::uint32_t i) const;
  const std::uint8_t* image(std::uint32_t i) const;
  const std::uint8_t* palette(std::uint32_t i) const;

  // Texture i takes `header` (host order) with its image and palette at `image` and `palette`
  // (null: none). When the header's signed 32-bit offsets reach both (within 2 GiB either way), the header is copied over
  // the shared one with its offsets rebased, so every table and copy over these headers (another
  // load of the same file, say) draws the new image. Otherwise (data farther than 2 GiB away) the shared header is left alone, since no offset written into it
  // could be true, and only this table (and later copies of it) draws the new image. False
  // (nothing changed) for an index out of range, a null image, or when the heap cannot hold the
  // table's own records.
  // With `ownOnly` the shared header is always left alone: for a table over a file that stays
  // loaded, whose later loads would find its header pointing outside the file.
  bool replace(std::uint32_t i, const ZTLImageHeader& header, const void* image, const void* palette,
               bool ownOnly = false);

  std::uint16_t mCount = 0;
  const ZTLImageHeader* mHeaders = nullptr;  // mCount consecutive 32-byte headers

private:
  struct Data {
    ZTLImageHeader header;
    const std::uint8_t* image;  // null: the shared header holds
    const std::uint8_t* palette;
  };
  const Data* own(std::uint32_t i) const { return i < mDataCount && mData[i].image != nullptr ? &mData[i] : nullptr; }
  Data* mData = nullptr;  // once a texture was replaced out of reach: one entry per texture
  std::uint16_t mDataCount = 0;
};

// Writes texture *index of the current texture set into texture map `map` (0-7): image size,
// format and address, the two texture-mode registers, the palette when the image has one, and the
// graphics layer's texture subcommand. An index the set does not hold loads nothing.
void Z3DLoadTexture(std::uint32_t map, const std::uint16_t* index);
