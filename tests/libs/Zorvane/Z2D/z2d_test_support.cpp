// The 2D tests' archive, screens and vertex readers.
#include "tests/libs/Zorvane/Z2D/z2d_test_support.h"

#include <cstdlib>
#include <cstring>

#include "Zstream/ZSPStream.h"
#include "tools/fixtures/archive/archive_builder.h"

namespace z2dtest {

MountedResources::MountedResources(const std::vector<kvr::fixtures::NamedResource>& extra) {
  kvr::fixtures::ArchiveBuilder builder("z2d");
  std::vector<std::pair<std::string, std::size_t>> folders;
  std::vector<kvr::fixtures::NamedResource> all = kvr::fixtures::sample_resources();
  all.insert(all.end(), extra.begin(), extra.end());
  for (const auto& r : all) {
    // Index 0 stands for "not seen yet" and is also the parent passed for new folders, so a folder
    // is reused only while addDirectory returns non-zero indices.
    std::size_t folder = 0;
    for (const auto& [name, index] : folders) {
      if (name == r.folder) folder = index;
    }
    if (folder == 0) {
      folder = builder.addDirectory(0, r.folder);
      folders.emplace_back(r.folder, folder);
    }
    builder.addFile(folder, r.name, r.bytes);
  }
  const Bytes image = builder.build().bytes;
  // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded up:
  // 33 bytes become 64. The memory goes back through std::free.
  mImage = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) & ~std::size_t{31}));
  std::memcpy(mImage, image.data(), image.size());
  mArchive.mountImage(mImage, static_cast<std::uint32_t>(image.size()), 0);
}

MountedResources::~MountedResources() {
  // The archive was mounted on mImage, so it is unmounted before that memory is freed.
  if (mArchive.mMounted) mArchive.unmountImage();
  std::free(mImage);
}

std::unique_ptr<Z2DScreen> readScreen(const Bytes& layout, std::int32_t* result) {
  auto screen = std::make_unique<Z2DScreen>();
  ZSPMemoryInputStream stream(layout.data(), static_cast<std::int32_t>(layout.size()));
  // The screen is returned whatever readLayout reports; a caller that cares about failure must
  // pass `result`.
  const std::int32_t r = screen->readLayout(stream, false);
  if (result != nullptr) *result = r;
  return screen;
}

std::uint32_t id(const char (&text)[5]) { return Z2DFourCC(text); }

// The bytes 3F 80 00 00 give 0x3F800000, which f32At returns as 1.0f. An offset past the end
// throws through at().
std::uint32_t u32At(const Bytes& v, std::size_t at) {
  return std::uint32_t{v.at(at)} << 24 | std::uint32_t{v.at(at + 1)} << 16 | std::uint32_t{v.at(at + 2)} << 8 |
         v.at(at + 3);
}
std::uint16_t u16At(const Bytes& v, std::size_t at) {
  return static_cast<std::uint16_t>(v.at(at) << 8 | v.at(at + 1));
}
std::int16_t s16At(const Bytes& v, std::size_t at) { return static_cast<std::int16_t>(u16At(v, at)); }
float f32At(const Bytes& v, std::size_t at) {
  const std::uint32_t bits = u32At(v, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace z2dtest
