// Fuzz target: opening a plain or CISO image (header and block map) and reading through the map.
#include <cstdint>
#include <string>
#include <vector>

#include "port/disc/disc.h"
#include "tests/fuzz/disc_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const disc_fuzz::InputFile input(data, size);
  port::disc::Source source;
  std::string id, message;
  port::disc::open_image(input.path(), source, id, message);
  std::vector<std::uint8_t> buffer(0x10000);
  for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t(source.disc_size() / 2), std::uint64_t(source.disc_size() - 1)}) {
    source.read(offset, buffer.data(), static_cast<std::int32_t>(buffer.size()));
  }
  return 0;
}
