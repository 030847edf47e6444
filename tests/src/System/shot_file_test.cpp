// The window shot files as the run tests read them back: what the program writes reads back pixel
// for pixel, and a file that is not such a shot is refused without reading outside it.
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "port/window_shot.h"
#include "tests/src/System/game_process.h"

namespace {

using game_process::Picture;

constexpr std::uint32_t kRGBA8 = 0x12;

// The temporary stream closes at the end of the statement, so the file is complete before anything
// reads it. Binary mode keeps the bytes as they are, and an existing file is replaced.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first, as BMP headers store numbers: 3 becomes 03 00 00 00. The four bytes must
// already exist in the string.
void put32(std::string& bmp, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
}

// A picture whose every pixel differs from its neighbours, in RGBA rows `stride` bytes apart.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  // The fill stays visible in the bytes between rows: 7 pixels take 28 of a 32-byte stride, and a
  // reader that ignored the stride would pick up the 0xEE bytes.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(stride) * height, 0xEE);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y) * stride + x * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 5 + x * 3);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  return rgba;
}

TEST(ShotFile, WrittenShotsReadBackExactly) {
  const game_process::ScratchDir dir;
  // Odd widths (every padding length), one row, one column, the widest and tallest shots allowed.
  const struct {
    std::uint32_t width, height, stride;
  } sizes[] = {{1, 1, 4}, {2, 3, 12}, {3, 1, 12}, {5, 2, 20}, {7, 4, 32}, {16384, 2, 65536}, {2, 16384, 8}};
  for (const auto& size : sizes) {
    const std::vector<std::uint8_t> rgba = pattern(size.width, size.height, size.stride);
    std::string bmp;
    ASSERT_TRUE(port::bmp_from_pixels(rgba.data(), size.width, size.height, size.stride, kRGBA8, bmp));
    write_file(dir / "shot.bmp", bmp);
    for (const bool top_down : {false, true}) {
      std::string file = bmp;
      if (top_down) {  // the same picture with its rows stored top first
        // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15, and (15 + 3) & ~3 gives
        // 16.
        const std::size_t row = (size.width * 3 + 3) & ~3u;
        for (std::uint32_t y = 0; y < size.height; ++y) {
          // Copies from the untouched bmp, not from file, whose rows are being overwritten. Equal
          // lengths keep the later offsets right; the pixels start after 54 header bytes.
          file.replace(54 + y * row, row, bmp, 54 + (size.height - 1 - y) * row, row);
        }
        // A negative height marks rows stored top first: 3 is written as 0xFFFFFFFD.
        put32(file, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(size.height)));
      }
      write_file(dir / "shot.bmp", file);
      Picture picture;
      ASSERT_TRUE(game_process::read_bmp(dir / "shot.bmp", picture)) << size.width << " x " << size.height;
      ASSERT_EQ(static_cast<int>(size.width), picture.width);
      ASSERT_EQ(static_cast<int>(size.height), picture.height);
      std::size_t wrong = 0;
      for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) {
          // Three bytes only, since the file keeps no alpha. Mismatches are counted so that a
          // broken large picture reports one failure, not thousands.
          wrong += std::memcmp(picture.at(static_cast<int>(x), static_cast<int>(y)),
                               &rgba[static_cast<std::size_t>(y) * size.stride + x * 4], 3) != 0;
        }
      }
      EXPECT_EQ(0u, wrong) << size.width << " x " << size.height << (top_down ? " top-down" : "");
    }
  }
}

// The good shot has 54 header bytes and two rows of 9 bytes padded to 12, 78 in all. A height of 3
// would need 90 bytes, and pixels starting at 58 would end at 82.
TEST(ShotFile, RefusesWhatIsNotAShot) {
  const game_process::ScratchDir dir;
  const std::vector<std::uint8_t> rgba = pattern(3, 2, 12);
  std::string good;
  ASSERT_TRUE(port::bmp_from_pixels(rgba.data(), 3, 2, 12, kRGBA8, good));
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } cases[] = {
      {"a negative width", 18, static_cast<std::uint32_t>(-2)},
      {"a width of 0", 18, 0},
      {"a height of 0", 22, 0},
      {"the lowest height", 22, static_cast<std::uint32_t>(INT_MIN)},
      {"a height past the file", 22, 3},
      {"a top-down height past the file", 22, static_cast<std::uint32_t>(-3)},
      {"pixels at the start of the file", 10, 0},
      {"pixels inside the header", 10, 40},
      {"pixels past the file", 10, 0xFFFFFFF0u},
      {"pixels starting late", 10, 58},
      {"a header too short", 14, 12},
      {"a header past the file", 14, 0xFFFFFFF3u},
      {"32-bit pixels", 26, 32u << 16 | 1},
      {"compressed pixels", 30, 1},
  };
  for (const auto& c : cases) {
    // A fresh copy each time, so that the one changed field alone must cause the refusal.
    std::string bad = good;
    put32(bad, c.at, c.value);
    write_file(dir / "bad.bmp", bad);
    Picture picture;
    EXPECT_FALSE(game_process::read_bmp(dir / "bad.bmp", picture)) << c.what;
  }
  // One byte short of the last row, the header alone, a header one byte short, and an empty file.
  for (const std::size_t size : {good.size() - 1, std::size_t{54}, std::size_t{53}, std::size_t{0}}) {
    write_file(dir / "cut.bmp", good.substr(0, size));
    Picture picture;
    EXPECT_FALSE(game_process::read_bmp(dir / "cut.bmp", picture)) << "cut to " << size << " bytes";
  }
  Picture picture;
  EXPECT_FALSE(game_process::read_bmp(dir / "missing.bmp", picture));
}

TEST(ShotFile, ReadTextOfAnyFile) {
  const game_process::ScratchDir dir;
  EXPECT_EQ("", game_process::read_text(dir / "missing"));
  write_file(dir / "empty", "");
  EXPECT_EQ("", game_process::read_text(dir / "empty"));
  // The explicit length is needed because the text holds a zero byte, where a plain literal would
  // end after BM.
  const std::string binary("BM\0\r\n\x1a\xff tail", 11);
  write_file(dir / "binary", binary);
  EXPECT_EQ(binary, game_process::read_text(dir / "binary"));
  // A pipe has no size to read up to: all of it, to its end.
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  const std::string long_text(100000, 'x');
  // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own thread,
  // joined only after the read; joining first would wait for ever.
  std::thread writer([&] { write_file(dir / "fifo", long_text); });
  EXPECT_EQ(long_text, game_process::read_text(dir / "fifo"));
  writer.join();
}

}  // namespace
