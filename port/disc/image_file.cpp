// Positioned reads of image files, shared by the plain and CISO source and the compressed readers.
#include <algorithm>

#include "port/disc/disc.h"
#include "port/disc/disc_local.h"

namespace port::disc {

// Opens image files and reads bytes at explicit offsets. read_once_at makes a single attempt and
// reports how much arrived, while read_at repeats until the whole count is in or fails.
bool open_image_file(const std::string& path, platform::ReadFile& file, std::string* error) {
  std::string text;
  if (file.open(path, text)) return true;
  if (error != nullptr) *error = std::move(text);
  return false;
}

bool open_image_header(const std::string& path, platform::ReadFile& file, std::uint8_t* header, std::size_t count) {
  return open_image_file(path, file) && file.size() >= count && read_at(file, 0, header, count);
}

bool read_once_at(platform::ReadFile& file, std::uint64_t offset, void* dst, std::size_t count, std::size_t& got) {
  got = 0;
  const std::int64_t n = file.read_at(offset, dst, count);
  if (n < 0) return false;
  got = static_cast<std::size_t>(n);
  return true;
}

bool read_at(platform::ReadFile& file, std::uint64_t offset, void* dst, std::size_t count) {
  // One request is capped at 1 GiB, so a 2.5 GiB read goes out as 1, 1 and 0.5 GiB.
  constexpr std::size_t kPiece = 0x40000000;
  auto* out = static_cast<std::uint8_t*>(dst);
  while (count > 0) {
    const std::size_t piece = std::min(count, kPiece);
    const std::int64_t n = file.read_at(offset, out, piece);
    // Zero counts as failure too, since retrying without progress could loop forever. The bytes
    // already copied stay in dst.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace port::disc
