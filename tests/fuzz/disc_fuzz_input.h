// Shared by the disc-image fuzz targets: the readers open files by path, so each input is written to one.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "port/disc/disc.h"

namespace disc_fuzz {

// The input as a file, in memory-backed /dev/shm when there is one; removed when the input is
// done, since libFuzzer may end the process without running exit handlers.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size)
      : m_path((access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) + "/kvr_disc_fuzz_" +
               std::to_string(getpid()) + ".img") {
    if (FILE* f = std::fopen(m_path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  ~InputFile() { std::remove(m_path.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Reads a few ranges that the input's own bytes choose, so the table-driven paths run too.
inline void read_some(port::disc::ImageReader& reader, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> buffer(0x10000);
  const std::uint64_t disc = reader.size();
  reader.read(0, buffer.data(), 0x100);
  for (std::size_t i = 0; i + 8 <= std::min<std::size_t>(size, 64); i += 16) {
    std::uint64_t v = 0;
    for (int b = 0; b < 8; ++b) v = (v << 8) | data[size - 1 - i - b];
    const std::uint64_t offset = disc ? v % disc : v;
    const auto length = static_cast<std::int32_t>(1 + (v >> 48) % buffer.size());
    reader.read(offset, buffer.data(), length);
  }
}

}  // namespace disc_fuzz
