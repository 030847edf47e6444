#include "MapObj/AnimsByName.h"

#include <cstddef>

#include "Strategic/AnmModel.h"
#include "port/console/os/os.h"

namespace {

// A Shift-JIS lead byte: the byte after it is a trail byte, whatever letter it looks like.
bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

void startAnimsByName(TAnmModel* model, const char* name, unsigned kinds) {
  if (model == nullptr || name == nullptr) return;
  char lower[64];
  std::size_t n = 0;
  while (name[n] != '\0') {
    const auto c = static_cast<unsigned char>(name[n]);
    // A two-byte character is copied whole or not at all.
    const std::size_t width = leadByte(c) && name[n + 1] != '\0' ? 2 : 1;
    if (n + width >= sizeof lower) {
      // A cut name would start another file's animations.
      OSPrintReport("map object: animation name %.16s... too long; none started\n", name);
      return;
    }
    lower[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    if (width == 2) lower[n + 1] = name[n + 1];
    n += width;
  }
  lower[n] = '\0';
  for (const std::int32_t kind : {kAnmBck, kAnmBrk, kAnmBpk, kAnmBtp, kAnmBtk}) {
    if ((kinds & (1u << kind)) != 0 && model->hasAnm(lower, kind)) model->setAnmByName(lower, kind);
  }
}
