#include "MapObj/AnimsByName.h"

#include <cstddef>

#include "Strategic/AnmModel.h"
#include "port/console/os/os.h"

namespace {

// A Shift-JIS lead byte: the byte after it is a trail byte, whatever letter it looks like.
bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

void startAnimsByName(TAnmModel* model, const char* name) {
  if (model == nullptr || name == nullptr) return;
  char lower[64];
  std::size_t n = 0;
  for (; name[n] != '\0'; ++n) {
    if (n + 1 >= sizeof lower) {
      // A cut name would start another file's animations.
      OSPrintReport("map object: animation name %.16s... too long; none started\n", name);
      return;
    }
    const auto c = static_cast<unsigned char>(name[n]);
    lower[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    if (leadByte(c) && name[n + 1] != '\0') {
      ++n;
      if (n + 1 >= sizeof lower) return;
      lower[n] = name[n];
    }
  }
  lower[n] = '\0';
  for (const std::int32_t kind : {kAnmBck, kAnmBrk, kAnmBpk, kAnmBtp, kAnmBtk}) {
    if (model->hasAnm(lower, kind)) model->setAnmByName(lower, kind);
  }
}
