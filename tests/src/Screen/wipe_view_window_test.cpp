// The wipe viewer in a window on the software Vulkan device: the fader runs a transition over the
// viewer's test picture and the window shot of a chosen frame is pixel-checked against where the
// shapes put black and where they put the picture (the iris, the tiles, the curtain's strips).
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tools/wipeview/wipe_picture.h"

namespace {

using platform::test::ScratchDir;
using kvr::wipeview::picture_colour;

struct Rgb {
  int r, g, b;
};

// A 24-bit BMP: rows bottom-up unless the height is negative, padded to 4 bytes.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t offset = 0;
  bool bottomUp = true;
  Rgb at(int x, int y) const {
    const std::size_t row = (std::size_t(width) * 3 + 3) & ~std::size_t{3};
    const int line = bottomUp ? height - 1 - y : y;
    const std::uint8_t* p = &bytes[offset + row * std::size_t(line) + std::size_t(x) * 3];
    return {p[2], p[1], p[0]};
  }
};

std::int32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                      std::uint32_t(b[at + 3]) << 24);
}

// Runs the viewer's window mode for `kind` on a 640 x 480 wipe screen and loads the shot of `frame`.
Shot runViewer(const ScratchDir& dir, int kind, int frame, std::string* log) {
  const std::string shot = dir / "shot.bmp", out = dir / "out.txt";
  const std::string command = "cd '" + dir.path() + "' && HOME='" + dir.path() + "' '" KVR_WIPEVIEW "' --window " +
                              std::to_string(kind) + " 640 480 --shot '" + shot + "' " + std::to_string(frame) +
                              " > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream text(out);
  std::ostringstream all;
  all << text.rdbuf();
  *log = all.str();
  Shot s;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << *log;
  std::ifstream in(shot, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (s.bytes.size() < 54 || s.bytes[0] != 'B' || s.bytes[1] != 'M') {
    ADD_FAILURE() << "no shot\n" << *log;
    return Shot{};
  }
  s.offset = std::uint32_t(le32(s.bytes, 10));
  s.width = le32(s.bytes, 18);
  s.height = le32(s.bytes, 22);
  s.bottomUp = s.height > 0;
  s.height = std::abs(s.height);
  const std::size_t row = (std::size_t(s.width) * 3 + 3) & ~std::size_t{3};
  if (s.bytes.size() < s.offset + row * std::size_t(s.height)) {
    ADD_FAILURE() << "short shot";
    return Shot{};
  }
  return s;
}

Rgb picture(int x, int y) {
  const auto c = picture_colour(x, y);
  return {c.r, c.g, c.b};
}
constexpr Rgb kBlack{0, 0, 0};

// Within 2 per channel: the copies may go through RGB565 (a green of 96 comes back as 97).
::testing::AssertionResult pixelIs(const Shot& shot, int x, int y, Rgb want) {
  if (shot.width != 640 || shot.height != 480) return ::testing::AssertionFailure() << "shot " << shot.width << "x" << shot.height;
  const Rgb got = shot.at(x, y);
  if (std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
                                       << ", expected " << want.r << "," << want.g << "," << want.b;
}

struct Point {
  int x, y;
  Rgb want;
};

TEST(WipeViewWindow, ShotsShowThePictureWhereTheShapesLeaveIt) {
  // Tile frame 8 of kind 6: f = 13 / 20 x 1.41 + 0.1 = 1.0165 and no turn, so each tile's 16-gon
  // (apothem 31.9) shows the tile unmoved and its corners are cleared.
  std::vector<Point> tiles;
  for (int ty = 0; ty < 7; ty += 3) {
    for (int tx = 0; tx < 10; tx += 3) {
      const int x0 = tx * 64, y0 = ty * 64;
      tiles.push_back({x0 + 2, y0 + 2, kBlack});
      tiles.push_back({x0 + 61, y0 + 61, kBlack});
      for (const auto& d : {std::pair{40, 24}, {8, 40}, {52, 32}, {24, 12}})
        tiles.push_back({x0 + d.first, y0 + d.second, picture(x0 + d.first, y0 + d.second)});
    }
  }
  // Curtain frame 4 of kind 11: the left curtain at 69, the strips of 0..160 squeezed into
  // 69..160, so X shows the picture's x = (X + 0.5 - 69) x 160 / 91.
  std::vector<Point> curtain;
  for (int y : {8, 232, 470}) {
    curtain.push_back({66, y, kBlack});
    for (const auto& m : {std::pair{73, 7}, {82, 23}, {91, 39}, {100, 55}, {145, 134}})
      curtain.push_back({m.first, y, picture(m.second, y)});
    for (int x : {200, 330, 600}) curtain.push_back({x, y, picture(x, y)});
  }
  // Iris frame 10 of kind 2: radius 200 around (320, 240); from 180.45 to 200 the rim's first
  // ring darkens the picture at alpha 9 x 384 >> 8 = 13; inside 142 the picture is untouched.
  const auto rim = [](int x, int y) {
    const Rgb c = picture(x, y);
    const auto d = [](int v) { return int(v * (255 - 13) / 255.0 + 0.5); };
    return Rgb{d(c.r), d(c.g), d(c.b)};
  };
  const std::vector<Point> iris = {{114, 230, kBlack},          {525, 230, kBlack},
                                   {320, 35, kBlack},           {5, 5, kBlack},
                                   {127, 230, rim(127, 230)},   {513, 230, rim(513, 230)},
                                   {320, 48, rim(320, 48)},     {250, 230, picture(250, 230)},
                                   {320, 150, picture(320, 150)}, {390, 300, picture(390, 300)}};
  struct Case {
    const char* name;
    int kind, frame;
    const std::vector<Point>& points;
  } cases[] = {{"tiles", 6, 8, tiles}, {"curtain", 11, 4, curtain}, {"iris", 2, 10, iris}};
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string log;
    const Shot shot = runViewer(dir, c.kind, c.frame, &log);
    ASSERT_EQ(shot.width, 640) << c.name << "\n" << log;
    for (const Point& p : c.points) EXPECT_TRUE(pixelIs(shot, p.x, p.y, p.want)) << c.name;
  }
}

}  // namespace
