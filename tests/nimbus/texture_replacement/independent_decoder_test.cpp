// Files this layer writes or reads, opened by independent decoders: dump and fixture DDS files by
// ffmpeg (ImageMagick 6 reads 32-bit DDS files as BGRA whatever their masks say), fixture PNGs by
// ImageMagick's convert. Both must give the same RGBA8 pixels there as here.
#include <webgpu/webgpu.h>

#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/texture_replacement/dds.h"
#include "nimbus/texture_replacement/png.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using namespace fixtures::texture_pack;

// The RGBA8 pixels a command prints for a file; empty when it fails.
std::vector<uint8_t> run_decoder(const std::string& command, std::string& error) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    error = "could not run: " + command;
    return {};
  }
  std::vector<uint8_t> out;
  uint8_t chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.insert(out.end(), chunk, chunk + n);
  const int status = pclose(pipe);
  if (status != 0) {
    error = command + " exited with " + std::to_string(status) + ": " + std::string(out.begin(), out.end());
    return {};
  }
  return out;
}
std::vector<uint8_t> convert_to_rgba(const std::string& path, std::string& error) {
  return run_decoder("convert '" + path + "' -depth 8 rgba:-", error);
}
std::vector<uint8_t> ffmpeg_to_rgba(const std::string& path, std::string& error) {
  return run_decoder("ffmpeg -nostdin -loglevel error -i '" + path + "' -f rawvideo -pix_fmt rgba -", error);
}

using texture_replacement_test::bytes_of;

TEST(IndependentDecoder, DumpDdsGivesTheSamePixels) {
  const platform::test::ScratchDir dir;
  // 3 x 2 with every alpha kind: opaque, clear, half, and colours that tell the channels apart.
  const std::vector<uint8_t> pixels = {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
                                       10, 20, 30, 255,  200, 100, 50, 255, 1, 2, 3, 64};
  const std::string path = dir / "tex1_3x2_0000000000000001_5.dds";
  ASSERT_TRUE(nimbus::dds::write_file(path, 3, 2, pixels));
  std::string error;
  const std::vector<uint8_t> decoded = ffmpeg_to_rgba(path, error);
  ASSERT_FALSE(decoded.empty()) << error;
  // Colour under clear alpha is kept as it is: compare every byte.
  EXPECT_EQ(decoded, pixels);
}

TEST(IndependentDecoder, BothMaskLayoutsMeanWhatTheDecoderReads) {
  const platform::test::ScratchDir dir;
  for (const DdsKind kind : {DdsKind::Rgba8, DdsKind::Bgra8}) {
    const std::vector<uint8_t> file = dds_file(kind, 4, 3, 1, 6);
    const std::string path = dir / (kind == DdsKind::Rgba8 ? "rgba.dds" : "bgra.dds");
    ASSERT_TRUE(write_bytes(path, file));
    const std::optional<nimbus::gfx::TextureImage> ours = nimbus::dds::load(file);
    ASSERT_TRUE(ours);
    std::vector<uint8_t> rgba = bytes_of(ours->data);
    if (ours->format == WGPUTextureFormat_BGRA8Unorm) {
      for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    } else {
      EXPECT_EQ(ours->format, WGPUTextureFormat_RGBA8Unorm);
    }
    std::string error;
    const std::vector<uint8_t> theirs = ffmpeg_to_rgba(path, error);
    ASSERT_FALSE(theirs.empty()) << error;
    EXPECT_EQ(rgba, theirs) << path;
  }
}

TEST(IndependentDecoder, PngFixturesGiveTheSamePixels) {
  const platform::test::ScratchDir dir;
  PngImage palette;
  palette.width = 4;
  palette.height = 2;
  palette.colorType = 3;
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 80, 70};
  palette.transparency = std::vector<uint8_t>{0x80, 0xFF, 0x20};
  palette.samples = {0, 1, 2, 3, 3, 2, 1, 0};
  PngImage greyAlpha;
  greyAlpha.width = 3;
  greyAlpha.height = 1;
  greyAlpha.colorType = 4;
  greyAlpha.samples = {0x10, 0xFF, 0x80, 0x40, 0xF0, 0x01};
  // 16-bit samples whose high byte is also their rounded 8-bit value (0xABAB / 257 = 0xAB), so that
  // dropping the low byte and scaling agree.
  PngImage deep;
  deep.width = 2;
  deep.height = 1;
  deep.bitDepth = 16;
  deep.colorType = 6;
  deep.samples = {0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xAB, 0xAB, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x80, 0x7F, 0x7F};
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"palette_trns", png_bytes(palette)},
      {"grey_alpha", png_bytes(greyAlpha)},
      {"rgba16", png_bytes(deep)},
      {"rgba", png_rgba(5, 3, 4)},
  };
  for (const auto& c : cases) {
    const std::string path = dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(write_bytes(path, c.file)) << c.name;
    const std::optional<nimbus::gfx::TextureImage> ours = nimbus::png::read(c.file);
    ASSERT_TRUE(ours) << c.name;
    std::string error;
    const std::vector<uint8_t> theirs = convert_to_rgba(path, error);
    ASSERT_FALSE(theirs.empty()) << c.name << ": " << error;
    EXPECT_EQ(bytes_of(ours->data), theirs) << c.name;
  }
}

}  // namespace
