// What the 2D fuzz targets share: the resources a layout's references find (by name, whatever the
// kind of reference), and the GX stream the library wrote, decoded and dropped after each input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace z2dfuzz {

struct Resource {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
// The resources the file loader's look-ups answer with; replaced per input.
std::vector<Resource>& resources();
// Decodes everything written to the GX stream (a malformed stream is fatal there) and empties it.
void drainGx();

}  // namespace z2dfuzz
