// A model's texture table (the image headers of its TEX1 block, in host order) and the load of one
// of its textures into a texture map of the display list being recorded.
#pragma once

#include <cstdint>

#include "Zutil/ZTLTexture.h"

class Z3DTextureTable {
public:
  Z3DTextureTable() = default;
  Z3DTextureTable(std::uint16_t count, const ZTLImageHeader* headers) : mCount(count), mHeaders(headers) {}
  virtual ~Z3DTextureTable() = default;

  std::uint16_t mCount = 0;
  const ZTLImageHeader* mHeaders = nullptr;  // mCount consecutive 32-byte headers
};

// Writes texture *index of the current texture set into texture map `map` (0-7): image size,
// format and address, the two texture-mode registers, the palette when the image has one, and the
// graphics layer's texture subcommand. An index the set does not hold loads nothing.
void Z3DLoadTexture(std::uint32_t map, const std::uint16_t* index);
