// Screenshot files read back by decoders of their own: the BMP by its documented layout, the PNG
// through zlib's inflate with its chunks and CRCs checked.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "port/screenshots.h"

namespace {

// Format codes handed to write_screenshot to say which byte order the pixels have. The refusal
// test uses 0x16, just below kBGRA8, which must be turned down.
constexpr std::uint32_t kRGBA8 = 0x12;
constexpr std::uint32_t kBGRA8 = 0x17;
// An awkward width on purpose: 641 x 3 = 1923 bytes is no multiple of 4, so each BMP row needs a
// padding byte, and 641 x 4 = 2564 falls short of the pitch, so a writer that ignores the pitch
// shears the picture.
constexpr std::uint32_t kW = 641;
constexpr std::uint32_t kH = 3;
constexpr std::uint32_t kPitch = 2816;  // 641 x 4 rounded up to 256

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Red steps by 7 per column and wraps at 256, green changes every fourth column and blue depends
// on the row alone, so swapped channels, shifted columns and flipped rows all show up. Pixel (40,
// 1) is 281 - 256 = 25, then 10, then 220.
Rgb expected(std::uint32_t x, std::uint32_t y) {
  return {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x >> 2), static_cast<std::uint8_t>(200 + y * 20)};
}

// The picture in the given byte order, with junk in the pitch padding and the alpha bytes.
std::vector<std::uint8_t> picture(bool bgra) {
  std::vector<std::uint8_t> pixels(kPitch * kH, 0xA5);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      const Rgb c = expected(x, y);
      std::uint8_t* p = &pixels[y * kPitch + x * 4];
      p[0] = bgra ? c.b : c.r;
      p[1] = c.g;
      p[2] = bgra ? c.r : c.b;
      p[3] = 0x5A;
    }
  return pixels;
}

// Each byte is made unsigned before it is merged: plain char may be signed, and a byte of 0x80 or
// more would then fill the higher bits with ones.
std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}
std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// A file that cannot be opened gives an empty string, which both decoders refuse by its size; w
// then stays 0 and the caller's width check fails.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes a 24-bit bottom-up BMP into top-down rows.
std::vector<std::vector<Rgb>> read_bmp(const std::string& f, std::uint32_t& w, std::uint32_t& h) {
  std::vector<std::vector<Rgb>> rows;
  if (f.size() < 54 || f.compare(0, 2, "BM") != 0) return rows;
  w = le32(f, 18);
  h = le32(f, 22);
  // 3w + w % 4 is the row length rounded up to a multiple of 4: 1923 + 1 = 1924 for a width of
  // 641.
  const std::uint32_t stride = w * 3 + w % 4;
  EXPECT_EQ(le32(f, 2), f.size());
  EXPECT_EQ(le32(f, 10), 54u);
  EXPECT_EQ(f[28], 24);
  EXPECT_EQ(le32(f, 34), h * stride) << "image size";
  // The loops below index the string by w and h from the header, so a size that disagrees has to
  // stop here.
  if (f.size() != 54 + std::size_t{h} * stride) return rows;
  rows.resize(h);
  for (std::uint32_t i = 0; i < h; ++i) {
    // The file's last row is the picture's top one: with h = 3, row 0 starts at 54 + 2 x 1924 =
    // 3902. Pixels are stored blue first.
    const std::size_t at = 54 + std::size_t{h - 1 - i} * stride;
    for (std::uint32_t x = 0; x < w; ++x)
      rows[i].push_back({static_cast<std::uint8_t>(f[at + x * 3 + 2]), static_cast<std::uint8_t>(f[at + x * 3 + 1]),
                         static_cast<std::uint8_t>(f[at + x * 3])});
    for (std::uint32_t k = 0; k < w % 4; ++k) EXPECT_EQ(f[at + w * 3 + k], 0) << "row padding";
  }
  return rows;
}

// Decodes an 8-bit RGB, non-interlaced PNG whose rows use filter 0.
std::vector<std::vector<Rgb>> read_png(const std::string& f, std::uint32_t& w, std::uint32_t& h) {
  std::vector<std::vector<Rgb>> rows;
  if (f.size() < 8 || f.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return rows;
  std::string idat;
  bool ended = false;
  // A chunk is its length, type, data and CRC, 12 bytes more than the data, so the 13 data bytes
  // of IHDR move the walk on by 25.
  for (std::size_t at = 8; at + 12 <= f.size() && !ended;) {
    const std::uint32_t length = be32(f, at);
    if (at + 12 + length > f.size()) return rows;
    const std::string type = f.substr(at + 4, 4);
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // 4 extra bytes.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(f.data() + at + 4), length + 4);
    EXPECT_EQ(crc, be32(f, at + 8 + length)) << type << " CRC";
    if (type == "IHDR") {
      w = be32(f, at + 8);
      h = be32(f, at + 12);
      EXPECT_EQ(f[at + 16], 8);
      EXPECT_EQ(f[at + 17], 2);
    } else if (type == "IDAT") {
      // The picture is one zlib stream that may be split over several IDAT chunks, so the parts
      // are joined before inflating.
      idat += f.substr(at + 8, length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  const std::size_t stride = 1 + std::size_t{w} * 3;
  std::vector<std::uint8_t> raw(stride * h);
  uLongf size = raw.size();
  // size goes in as the buffer's capacity and comes back as the bytes written: too much data fails
  // in uncompress, too little in the comparison.
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      size != raw.size())
    return rows;
  rows.resize(h);
  for (std::uint32_t y = 0; y < h; ++y) {
    EXPECT_EQ(raw[y * stride], 0) << "filter";
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &raw[y * stride + 1 + x * 3];
      rows[y].push_back({p[0], p[1], p[2]});
    }
  }
  return rows;
}

struct ScreenshotFiles : ::testing::Test {
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep runs side by side out of each other's folders.
    mDir = std::filesystem::temp_directory_path() /
           ("kvr_shot_" + std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::create_directories(mDir);
    // Names are given relative to the folder, so that their length does not depend on where it is.
    mPrevious = std::filesystem::current_path();
    std::filesystem::current_path(mDir);
  }
  void TearDown() override {
    // The working directory belongs to the whole process, so it is put back before the folder it
    // points to is removed.
    std::filesystem::current_path(mPrevious);
    std::filesystem::remove_all(mDir);
  }
  std::filesystem::path mDir;
  std::filesystem::path mPrevious;
};

// Both byte orders must decode to the same picture, and the upper-case "d.PNG" must still come out
// as a PNG.
TEST_F(ScreenshotFiles, Picture641x3AsBmpAndPngFromBothByteOrders) {
  struct Case {
    const char* name;
    bool bgra;
    bool png;
  };
  const Case cases[] = {{"a.bmp", false, false}, {"b.bmp", true, false}, {"c.png", false, true}, {"d.PNG", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = mDir / c.name;
    const std::vector<std::uint8_t> pixels = picture(c.bgra);
    ASSERT_TRUE(port::capture::write_screenshot(path.c_str(), pixels.data(), kW, kH, kPitch, c.bgra ? kBGRA8 : kRGBA8,
                                                "test"));
    const std::string file = slurp(path);
    if (!c.png) {
      EXPECT_EQ(file.size(), 54u + 3u * 1924u);
    }
    std::uint32_t w = 0, h = 0;
    const auto rows = c.png ? read_png(file, w, h) : read_bmp(file, w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(rows.size(), kH);
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) ASSERT_EQ(rows[y][x], expected(x, y)) << x << "," << y;
  }
}

// The limit of 95 characters includes the extension: 91 + 4 is accepted, 92 + 4 = 96 is refused
// with a message and leaves no file behind.
TEST_F(ScreenshotFiles, RefusesLongNamesAndUnsavableFormats) {
  const std::vector<std::uint8_t> pixels = picture(false);
  const std::string fits = std::string(91, 'n') + ".bmp";
  const std::string over = std::string(92, 'n') + ".bmp";
  ASSERT_EQ(fits.size(), 95u);
  EXPECT_TRUE(port::capture::write_screenshot(fits.c_str(), pixels.data(), kW, kH, kPitch, kRGBA8, "test"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(port::capture::write_screenshot(over.c_str(), pixels.data(), kW, kH, kPitch, kRGBA8, "test"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("longer than 95"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(over));
  EXPECT_FALSE(port::capture::write_screenshot((mDir / "f.png").c_str(), pixels.data(), kW, kH, kPitch, 0x16, "x"))
      << "a format that is neither RGBA8 nor BGRA8";
}

}  // namespace
