// PNG reading: every colour type and bit depth to RGBA8, palettes with and without tRNS, 16-bit
// samples, and the refusals with their log lines.
#include <webgpu/webgpu.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/texture_replacement/png.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/texture_pack/texture_pack.h"

namespace {

using namespace fixtures::texture_pack;
using texture_replacement_test::LogCapture;
using texture_replacement_test::LogLine;

// The samples are the packed bytes of the rows as PNG stores them: several pixels to a byte below
// 8 bits, and two bytes per sample, high byte first, at 16.
PngImage image(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, std::vector<uint8_t> samples) {
  PngImage i;
  i.width = w;
  i.height = h;
  i.bitDepth = depth;
  i.colorType = type;
  i.samples = std::move(samples);
  return i;
}

struct DecodeCase {
  const char* name;
  PngImage png;
  std::vector<uint8_t> rgba;  // worked out by hand
};

std::vector<DecodeCase> decode_cases() {
  std::vector<DecodeCase> cases;
  PngImage palette = image(3, 2, 8, 3, {0, 1, 2, 2, 1, 0});
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  palette.transparency = std::vector<uint8_t>{0x80, 0x00};  // entry 2 keeps 0xFF
  cases.push_back({"palette with tRNS", palette,
                   {255, 0, 0, 128, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 128}});
  // The case above holds its own copy of the image, so the palette can be changed and used again.
  palette.transparency.reset();
  cases.push_back({"palette without tRNS", palette,
                   {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}});
  // Pixels are packed from the high bits down: 00 01 10 11 gives indices 0, 1, 2 and 3. The alpha
  // list has three entries, so the fourth colour stays opaque.
  PngImage packed = image(4, 1, 2, 3, {0b00011011});
  packed.palette = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
  packed.transparency = std::vector<uint8_t>{1, 2, 3};
  cases.push_back({"2-bit palette", packed, {10, 11, 12, 1, 20, 21, 22, 2, 30, 31, 32, 3, 40, 41, 42, 255}});
  // 16-bit samples keep their high byte: 0x1234 becomes 0x12 and 0xABCD becomes 0xAB.
  cases.push_back({"16-bit grey-alpha: high bytes", image(2, 1, 16, 4, {0x12, 0x34, 0xAB, 0xCD, 0xFE, 0x01, 0x00, 0xFF}),
                   {0x12, 0x12, 0x12, 0xAB, 0xFE, 0xFE, 0xFE, 0x00}});
  cases.push_back({"8-bit grey-alpha", image(2, 1, 8, 4, {0x40, 0x80, 0xC0, 0xFF}), {0x40, 0x40, 0x40, 0x80, 0xC0, 0xC0, 0xC0, 0xFF}});
  cases.push_back({"RGB: alpha 0xFF", image(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 255}});
  cases.push_back({"16-bit RGB", image(1, 1, 16, 2, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), {0x12, 0x56, 0x9A, 0xFF}});
  cases.push_back({"RGBA", image(1, 2, 8, 6, {1, 2, 3, 4, 5, 6, 7, 0}), {1, 2, 3, 4, 5, 6, 7, 0}});
  // Shows that the low byte is cut off and not rounded: 0x01FF becomes 1, although scaling to 8
  // bits would give 2.
  cases.push_back({"16-bit RGBA", image(1, 1, 16, 6, {1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0xFF}), {1, 2, 3, 4}});
  // Only the top three bits are pixels; the rest pads the row. A set bit becomes 255, not 1.
  cases.push_back({"1-bit grey", image(3, 1, 1, 0, {0b10100000}), {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}});
  // A 4-bit sample is spread over the whole range by a factor of 17: 5 becomes 0x55 and 15 becomes
  // 255.
  cases.push_back({"4-bit grey", image(2, 1, 4, 0, {0x5F}), {0x55, 0x55, 0x55, 255, 255, 255, 255, 255}});
  PngImage keyed = image(2, 1, 8, 0, {0x40, 0x41});
  // For grey images tRNS holds one 16-bit sample, here 0x0040. Pixels equal to it become
  // transparent, and 0x41 beside it stays opaque.
  keyed.transparency = std::vector<uint8_t>{0x00, 0x40};
  cases.push_back({"grey with tRNS", keyed, {0x40, 0x40, 0x40, 0, 0x41, 0x41, 0x41, 255}});
  PngImage rgbKey = image(2, 1, 8, 2, {1, 2, 3, 1, 2, 4});
  // Three 16-bit samples form the key 1, 2, 3. The second pixel differs only in blue, so all three
  // channels have to match.
  rgbKey.transparency = std::vector<uint8_t>{0, 1, 0, 2, 0, 3};
  cases.push_back({"RGB with tRNS", rgbKey, {1, 2, 3, 0, 1, 2, 4, 255}});
  return cases;
}

TEST(PngRead, EveryColourTypeBecomesRgba8) {
  const LogCapture log;
  for (const DecodeCase& c : decode_cases()) {
    const std::vector<uint8_t> file = png_bytes(c.png);
    const std::optional<nimbus::gfx::TextureImage> got = nimbus::png::read(file);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->format, WGPUTextureFormat_RGBA8Unorm) << c.name;
    EXPECT_EQ(got->width, c.png.width) << c.name;
    EXPECT_EQ(got->height, c.png.height) << c.name;
    EXPECT_EQ(got->mipCount, 1u) << c.name;
    EXPECT_FALSE(got->custom_mips) << c.name;
    // The buffer has no spare room and belongs to the image.
    EXPECT_EQ(got->data.size, got->data.capacity) << c.name;
    EXPECT_TRUE(got->data.owned) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(got->data.data, got->data.data + got->data.size), c.rgba) << c.name;
  }
}

TEST(PngRead, RefusalsLogTheirLine) {
  const std::vector<uint8_t> whole = png_rgba(8, 8, 3);
  std::vector<uint8_t> badCrc = whole;
  // The signature takes 8 bytes, the chunk length 4, the type 4 and the header data 13, so the
  // checksum starts at byte 29.
  badCrc[29] ^= 0xFF;  // IHDR's CRC
  std::vector<uint8_t> badSignature = whole;
  // Byte 1 is the P of PNG.
  badSignature[1] = 'Q';
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"cut in the image data", truncated_in_image_data(whole)},
      {"signature only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8)},
      {"empty", {}},
      {"cut in the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 20)},
      {"header checksum", badCrc},
      {"signature", badSignature},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so that one line means one line from this file.
    LogCapture log;
    EXPECT_FALSE(nimbus::png::read(c.file)) << c.name;
    const std::vector<LogLine> lines = log.take();
    // However the file is damaged, the reader returns nothing and logs exactly one line, at level
    // 3.
    ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << LogCapture::joined(lines);
    EXPECT_EQ(lines[0].level, 3u) << c.name;
    EXPECT_EQ(lines[0].module, "nimbus::gfx::png") << c.name;
    EXPECT_EQ(lines[0].text, "libpng encountered an error") << c.name;
  }
}

TEST(PngRead, Files) {
  const platform::test::ScratchDir dir;
  PngImage greyAlpha = image(2, 1, 16, 4, {0x12, 0x34, 0xAB, 0xCD, 0xFE, 0x01, 0x00, 0xFF});
  const std::string path = dir / "grey.png";
  ASSERT_TRUE(write_bytes(path, png_bytes(greyAlpha)));
  LogCapture log;
  const std::optional<nimbus::gfx::TextureImage> got = nimbus::png::read_file(path);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::vector<uint8_t>(got->data.data, got->data.data + got->data.size),
            (std::vector<uint8_t>{0x12, 0x12, 0x12, 0xAB, 0xFE, 0xFE, 0xFE, 0x00}));
  EXPECT_TRUE(log.take().empty());

  const std::string missing = dir / "missing.png";
  EXPECT_FALSE(nimbus::png::read_file(missing));
  const std::vector<LogLine> lines = log.take();
  ASSERT_EQ(lines.size(), 1u) << LogCapture::joined(lines);
  EXPECT_EQ(lines[0].level, 3u);
  EXPECT_EQ(lines[0].module, "nimbus::gfx::png");
  // A file that can't be opened has a message of its own with the path, unlike one that can't be
  // decoded.
  EXPECT_EQ(lines[0].text, "failed to open file: " + missing);

  // Above the threshold nothing is written.
  nimbus::set_log_threshold(4);
  EXPECT_FALSE(nimbus::png::read_file(missing));
  EXPECT_FALSE(nimbus::png::read(std::vector<uint8_t>(3, 0)));
  EXPECT_TRUE(log.take().empty());
}

}  // namespace

namespace {

// Interlaced files (Adam7) give the same pixels as their plain twins, quietly: a pack made by an
// image editor that interlaces is as good as any other.
TEST(PngRead, InterlacedFilesGiveThePlainPixels) {
  const struct {
    const char* name;
    uint32_t width, height;
    uint8_t depth, type;
  } cases[] = {
      {"RGBA 13 x 11", 13, 11, 8, 6}, {"RGB 16-bit 5 x 3", 5, 3, 16, 2}, {"grey 3 x 9", 3, 9, 8, 0},
      {"grey-alpha 1 x 1", 1, 1, 8, 4}, {"RGBA 8 x 8", 8, 8, 8, 6},     {"RGBA 1 x 17", 1, 17, 8, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Samples per pixel by colour type: 6 is RGBA, 2 is RGB, 4 is grey with alpha, and what
    // remains here is grey.
    const size_t channels = c.type == 6 ? 4 : c.type == 2 ? 3 : c.type == 4 ? 2 : 1;
    PngImage plain = image(c.width, c.height, c.depth, c.type,
                           pattern(size_t{c.width} * c.height * channels * c.depth / 8, uint8_t(c.width + c.height)));
    PngImage laced = plain;
    // Narrow and tiny images matter here, because some of the seven Adam7 passes then hold no
    // pixels at all.
    laced.interlaced = true;
    const std::optional<nimbus::gfx::TextureImage> want = nimbus::png::read(png_bytes(plain));
    ASSERT_TRUE(want);
    // Only the interlaced read is captured. libpng prints warnings to stderr by default, past the
    // log handler.
    testing::internal::CaptureStderr();
    const std::optional<nimbus::gfx::TextureImage> got = nimbus::png::read(png_bytes(laced));
    // Taken before the ASSERT below, which could leave the test with stderr still redirected.
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, c.width);
    EXPECT_EQ(got->height, c.height);
    EXPECT_EQ(std::vector<uint8_t>(got->data.data, got->data.data + got->data.size),
              std::vector<uint8_t>(want->data.data, want->data.data + want->data.size));
    EXPECT_EQ(printed, "") << "the decoder prints nothing of its own";
  }
}

}  // namespace
