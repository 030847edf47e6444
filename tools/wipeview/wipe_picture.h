// The wipe viewer's test picture, shared with the tests that check its window shots: one colour
// per 64 x 64 tile (red by column, green by row) with blue stripes 16 pixels wide, so that a pixel
// tells both which tile and which stripe it came from.
#pragma once

#include <cstdint>

namespace kvr::wipeview {

struct PictureColour {
  std::uint8_t r, g, b;
};

constexpr PictureColour picture_colour(int x, int y) {
  return {static_cast<std::uint8_t>((x / 64) * 24), static_cast<std::uint8_t>((y / 64) * 32),
          static_cast<std::uint8_t>((x / 16) % 2 == 0 ? 0 : 255)};
}

// The picture is drawn as flat blocks of this size; every block is one colour.
inline constexpr int kPictureBlock = 16;

}  // namespace kvr::wipeview
