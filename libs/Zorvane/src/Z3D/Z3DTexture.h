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

  // Where texture i's image and palette lie: header + offset, or where `replace` put them. Null
  // for an index the table does not hold. Every reader of a model's texels comes through here.
  const std::uint8_t* image(std::uint32_t i) const;
  const std::uint8_t* palette(std::uint32_t i) const;

  // Copies `header` (host order) over texture i and points the texture at `image` and `palette`
  // wherever they lie: a header's 32-bit forward offsets cannot reach memory allocated elsewhere on
  // a 64-bit host. The copy's offsets are rebased as well when they can reach, so that the header
  // alone still tells the truth where it can. False (nothing changed) for an index out of range or
  // when the heap cannot hold the table of pointers.
  bool replace(std::uint32_t i, const ZTLImageHeader& header, const void* image, const void* palette);

  std::uint16_t mCount = 0;
  const ZTLImageHeader* mHeaders = nullptr;  // mCount consecutive 32-byte headers

private:
  struct Data {
    const std::uint8_t* image;
    const std::uint8_t* palette;
  };
  Data* mData = nullptr;  // once a texture was replaced: one entry per texture, null reads the header
  std::uint16_t mDataCount = 0;
};

// Writes texture *index of the current texture set into texture map `map` (0-7): image size,
// format and address, the two texture-mode registers, the palette when the image has one, and the
// graphics layer's texture subcommand. An index the set does not hold loads nothing.
void Z3DLoadTexture(std::uint32_t map, const std::uint16_t* index);
