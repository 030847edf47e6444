// PNG files read through the layer's file helpers.
#include <vector>

#include "nimbus/io.h"
#include "nimbus/log.h"
#include "nimbus/texture_replacement/png.h"

namespace nimbus::png {

std::optional<gfx::TextureImage> read_file(const std::filesystem::path& path) {
  const std::optional<std::vector<uint8_t>> bytes = io::read_whole_file(path, kMaxFileBytes);
  if (!bytes) {
    log(Logger{"nimbus::gfx::png"}, LogLevel::Error, "failed to open file: {}", io::path_to_utf8(path));
    return std::nullopt;
  }
  return read(*bytes);
}

}  // namespace nimbus::png
