// Fuzz target: the KXZ opener (header and block pointer table) and block decoding on reads.
#include <cstdint>
#include <string>

#include "port/disc/kxz_reader.h"
#include "tests/fuzz/disc_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const disc_fuzz::InputFile input(data, size);
  std::string message;
  if (auto reader = port::disc::open_kxz_image(input.path(), message)) disc_fuzz::read_some(*reader, data, size);
  return 0;
}
