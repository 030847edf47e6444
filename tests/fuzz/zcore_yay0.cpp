// Fuzz target: the Yay0 decoder with a skip and an output limit.
#include "tests/fuzz/zcore_decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zcore_fuzz::check(data, size, &ZCODecompService::decodeSZP, false);
}
