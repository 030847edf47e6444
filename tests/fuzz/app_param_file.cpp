// Fuzz target: a parameter file read over a block with one entry of each type, and entries whose
// names share a hash or are declared twice.
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "System/ParamBlock.h"

int OSPrintReport(const char*, ...) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TParamBlock block("/fuzz.prm");
  TParamT<float> farClip(&block, "mSLFarClip", 1.0f);
  TParamT<std::int32_t> count(&block, "mCount", 2);
  TParamT<std::int16_t> kind(&block, "mKind", 3);
  TParamT<std::uint8_t> flag(&block, "mFlag", 4);
  TParamT<TParamVec> offset(&block, "mOffset", {5.0f, 6.0f, 7.0f});
  TParamT<std::int32_t> again(&block, "mCount", 8);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(size));
  block.readValues(stream);
  return 0;
}
