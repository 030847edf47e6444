// PNG writing through libpng's simplified interface.
#include "tests/support/png_file.h"

#include <png.h>

#include <cstdlib>

namespace kvr::test {

bool write_png(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
               std::string* error) {
  if (width == 0 || height == 0 || rgba == nullptr) {
    if (error != nullptr) *error = "no pixels to write to " + path;
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  // The stride of 0 tells libpng that the rows are packed, width x 4 bytes each for RGBA, and a
  // non-zero return means the file was written.
  if (png_image_write_to_file(&png, path.c_str(), 0, rgba, 0, nullptr) != 0) return true;
  if (error != nullptr) *error = "cannot write " + path + ": " + png.message;
  png_image_free(&png);
  return false;
}

std::string picture_folder() {
  const char* folder = std::getenv("KVR_PORT_TEST_TMP");
  // A variable that is set but empty counts as unset and gives /tmp too.
  return folder != nullptr && *folder != 0 ? folder : "/tmp";
}

}  // namespace kvr::test
