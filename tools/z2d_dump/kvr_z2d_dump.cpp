// kvr_z2d_dump LAYOUT [ARCHIVE...]: reads a screen layout (either encoding) with the archives'
// textures, palettes and fonts mounted, draws it once into a discarded command stream so that the
// world rectangles and alphas are computed, and prints the pane tree.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Z2D/Z2DScreen.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/fifo.h"
#include "platform/file.h"
#include "tools/z2d_dump/z2d_dump.h"
#include "tools/common/cli.h"

namespace {

// Layouts and archives of the game are far smaller; this keeps a mistaken path from filling memory.
constexpr std::uint64_t kMaxFileSize = 256u << 20;

struct AlignedFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, AlignedFree>;

// The whole file in a 32-byte aligned buffer; null with the reason printed.
Buffer readWhole(const std::string& path, std::uint32_t& size) {
  platform::ReadFile file;
  std::string error;
  if (!file.open(path, error)) {
    std::fprintf(stderr, "kvr_z2d_dump: %s: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  if (file.size() == 0 || file.size() > kMaxFileSize) {
    std::fprintf(stderr, "kvr_z2d_dump: %s: %llu bytes; a layout or archive has 1 to %llu\n", path.c_str(),
                 static_cast<unsigned long long>(file.size()), static_cast<unsigned long long>(kMaxFileSize));
    return nullptr;
  }
  size = static_cast<std::uint32_t>(file.size());
  Buffer buffer(static_cast<std::uint8_t*>(std::aligned_alloc(32, (size + 31u) & ~31u)));
  if (buffer == nullptr || file.read_at(0, buffer.get(), size) != static_cast<std::int64_t>(size)) {
    std::fprintf(stderr, "kvr_z2d_dump: %s: cannot read its %u bytes\n", path.c_str(), size);
    return nullptr;
  }
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_z2d_dump LAYOUT [ARCHIVE...]\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_z2d_dump", kUsage); code >= 0) return code;
  if (argc < 2) return kvr::tools::cliUsage(kUsage);
  std::vector<Buffer> images;
  std::vector<std::unique_ptr<ZCOMemArchive>> archives;
  for (int i = 2; i < argc; ++i) {
    std::uint32_t size = 0;
    Buffer image = readWhole(argv[i], size);
    if (image == nullptr) return 1;
    auto archive = std::make_unique<ZCOMemArchive>();
    if (!archive->mountImage(image.get(), size, 0)) {
      std::fprintf(stderr, "kvr_z2d_dump: %s: not an archive that mounts\n", argv[i]);
      return 1;
    }
    images.push_back(std::move(image));
    archives.push_back(std::move(archive));
  }
  std::uint32_t size = 0;
  Buffer layout = readWhole(argv[1], size);
  if (layout == nullptr) return 1;
  ZSPMemoryInputStream stream(layout.get(), static_cast<std::int32_t>(size));
  Z2DScreen screen;
  const std::int32_t result = screen.readLayout(stream, false);
  if (result != 0) {
    std::fprintf(stderr, "kvr_z2d_dump: %s: the layout is broken (the game stops at line %d of its reader)\n", argv[1],
                 result);
    return 1;
  }
  screen.drawScreen(0, 0, nullptr);
  nimbus::gx::fifo::clear_buffer();
  std::fputs(kvr::z2d_dump::dumpTree(screen).c_str(), stdout);
  for (auto& archive : archives) archive->unmountImage();
  return 0;
}
