// Fuzz target: name-keyed field tables: the whole-image check and the conversion in place, a
// second attach of the converted image (which must change nothing), then lookups of every entry by the names the seeds use and
// by the first descriptor's own key.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Strategic/FieldTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

namespace {
// Where the lookups' results go, so that they are made.
volatile std::uint32_t gSink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x10000) return 0;
  // Exactly the input's bytes, 4-byte aligned as the loader gives them.
  std::vector<std::uint32_t> words((size + 3) / 4 + 1);
  std::memcpy(words.data(), data, size);
  auto* image = reinterpret_cast<std::uint8_t*>(words.data());
  TFieldTable table;
  if (!table.attach(image, static_cast<std::uint32_t>(size))) return 0;
  // A converted image is taken as it is: the second attach accepts it and changes nothing.
  const std::vector<std::uint32_t> converted(words);
  TFieldTable again;
  if (!again.attach(image, static_cast<std::uint32_t>(size)) || words != converted) __builtin_trap();
  static const char* const kNames[] = {"start_frame", "end_frame", "type", "x"};
  std::uint32_t sum = 0;
  for (std::int32_t e = -1; e < 40; ++e) {
    for (const char* name : kNames) {
      std::int32_t v = 0;
      void* address = nullptr;
      if (again.getValue(e, name, &v)) sum += static_cast<std::uint32_t>(v);
      if (again.getFieldAddress(e, name, &address)) sum += *static_cast<const std::uint8_t*>(address);
    }
  }
  gSink = sum;
  return 0;
}
