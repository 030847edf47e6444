// Fuzz target: the TVD/TCK opener (headers, both tables, ranges) and group decoding on reads.
#include <cstdint>
#include <string>

#include "port/disc/tvd_tck_reader.h"
#include "tests/fuzz/disc_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const disc_fuzz::InputFile input(data, size);
  std::string message;
  if (auto reader = port::disc::open_tvd_tck_image(input.path(), message)) disc_fuzz::read_some(*reader, data, size);
  return 0;
}
