// Checks a PNG written by nimbus_demo: it loads, and it is not blank (its pixels hold at least
// three distinct colours, the scene, the GUI window and its text).
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include <png.h>
#include "tools/common/cli.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: nimbus_demo_png_check <file.png>\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "nimbus_demo_png_check", kUsage); code >= 0) return code;
  if (argc != 2) return kvr::tools::cliUsage(kUsage);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "%s: cannot read as PNG: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: cannot decode: %s\n", argv[1], image.message);
    return 1;
  }
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
  }
  std::printf("%s: %ux%u, %zu distinct colours\n", argv[1], image.width, image.height, colours.size());
  if (colours.size() < 3) {
    std::fprintf(stderr, "%s: blank image: %zu distinct colours, expected at least 3\n", argv[1], colours.size());
    return 1;
  }
  return 0;
}
