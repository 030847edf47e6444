// Fuzz target: the TVD/TCK opener (headers, both tables, ranges) and group decoding on reads.
#include <cstdint>
#include <string>

#include "port/disc/tvd_tck_reader.h"
#include "tests/fuzz/disc_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const disc_fuzz::InputFile input(data, size);
  std::string message;
  // A read decodes a whole group, which may be as large as the disc; real discs are far below this,
  // and larger ones would only measure the fuzzer's memory limit.
  constexpr std::uint64_t kMostDisc = 0x4000000;
  if (auto reader = port::disc::open_tvd_tck_image(input.path(), message); reader && reader->size() <= kMostDisc) {
    disc_fuzz::read_some(*reader, data, size);
  }
  return 0;
}
