// The settings menu in the real kvr_port on the synthetic game disc, under Xvfb on lavapipe, in a
// 1280 x 720 window (no aspect lock, so the 4:3 picture is pillarboxed): the menu test opens the
// menu and shows every page; the window shots are checked at points worked out from the window's
// layout. At 720 lines s = 2/3: the window is 1360 s = 906.67 wide and 0.84 x 720 = 604.8 high,
// centred; the header band is 78 s = 52 lines, the footer 62 s = 41.33.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

struct Rgb {
  double r, g, b;
};

// A colour of the theme as the GUI stores it: each channel rounded to a byte.
double byte(double c) { return std::floor(c * 255.0 + 0.5); }
Rgb theme(double r, double g, double b) { return {byte(r), byte(g), byte(b)}; }
// `top` at `alpha` (0..255) over `under`.
Rgb over(Rgb top, double alpha, Rgb under) {
  const double a = alpha / 255.0;
  return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a)};
}
Rgb lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The GUI keeps windows on whole pixels: 906 x 604 at (187, 58).
constexpr double kS = 720.0 / 1080.0;
constexpr double kWidth = static_cast<int>(1360.0 * kS), kHeight = static_cast<int>(0.84 * 720.0);
constexpr double kLeft = (1280.0 - kWidth) / 2.0, kRight = kLeft + kWidth;
constexpr double kTop = (720.0 - kHeight) / 2.0, kBottom = kTop + kHeight;
constexpr double kBand = 78.0 * kS, kFooter = 62.0 * kS;

// Above the stage's horizon and in the pillarbox columns the game's picture stays black.
const Rgb kBlack{0, 0, 0};
const Rgb kDimmed = over({4, 10, 20}, 140, kBlack);
const Rgb kWindow = over(theme(0.055, 0.106, 0.180), byte(0.97), kDimmed);
const Rgb kPanel = theme(0.039, 0.082, 0.141);
const Rgb kFrame = theme(0.122, 0.212, 0.337);
const Rgb kGold = theme(1.0, 0.788, 0.235);
const Rgb kHeaderLeft = theme(0.055, 0.141, 0.251), kHeaderRight = theme(0.071, 0.329, 0.502);
const Rgb kFooterRule = over(theme(0.204, 0.329, 0.494), byte(0.7), kPanel);

// The title stage's floor, dimmed: its texture animation slides the two colours across the picture,
// so a point shows either from one logic frame to the next.
const Rgb kDimmedFloors[2] = {over({4, 10, 20}, 140, {40, 168, 96}), over({4, 10, 20}, 140, {200, 120, 40})};

// The header's gradient at a column (sampled at the pixel's centre).
Rgb header_at(int x) { return lerp(kHeaderLeft, kHeaderRight, (x + 0.5 - kLeft) / (kRight - kLeft)); }

struct Check {
  std::string what;
  int x, y;
  Rgb colour;
  // Below the horizon once the title stage is in: the dimmed floor instead.
  const Rgb* or_colour = nullptr;
};

std::vector<Check> checks_for_page(int page) {
  const int left = static_cast<int>(kLeft), right = static_cast<int>(kRight);
  // The first line whose centre lies at or below y.
  const auto line_from = [](double y) { return static_cast<int>(std::ceil(y - 0.5)); };
  const int rule = line_from(kTop + kBand - 3 * kS);     // lines 108 and 109: the gold rule, 3 s = 2 lines
  const int band_end = line_from(kTop + kBand);          // 110: lines 58..109 are the band
  const int footer_top = line_from(kBottom - kFooter);   // 621: the footer's top line
  // The navigation entries: 18 s padding, 44 s tall, 6 s apart; their middle at 4 px in.
  const auto entry_y = [](int i) { return static_cast<int>(kTop + kBand + 18 * kS + i * 50 * kS + 22 * kS); };
  const int entry_x = static_cast<int>(kLeft + 14 * kS + 4);
  std::vector<Check> c = {
      {"dimmed scene, left pillarbox", 80, 400, kDimmed},
      {"dimmed scene, right pillarbox", 1200, 400, kDimmed},
      {"dimmed scene, left, above the horizon", 80, 100, kDimmed},
      {"dimmed scene above the window", 640, 50, kDimmed},
      {"outside the window's left edge", left - 2, 115, kDimmed},
      {"inside the window's left edge (navigation panel)", left + 2, 115, kPanel},
      {"inside the window's right edge (footer)", right - 3, 640, kPanel},
      {"outside the window's right edge", right + 3, 115, kDimmed},
      {"header gradient, left end", left + 5, 84, header_at(left + 5)},
      {"header gradient, right end", right - 5, 84, header_at(right - 5)},
      {"header below the window's border line", 640, static_cast<int>(kTop) + 1, header_at(640)},
      {"above the header", 640, static_cast<int>(kTop) - 2, kDimmed},
      {"header gradient above the gold rule", 640, rule - 1, header_at(640)},
      {"gold rule, upper line", 640, rule, kGold},
      {"gold rule, lower line", 640, band_end - 1, kGold},
      {"page area below the header", 640, band_end, kWindow},
      {"navigation panel below the entries", left + 5, 498, kPanel},
      {"navigation panel's right edge", static_cast<int>(kLeft + 250 * kS) - 1, 498, kPanel},
      {"page area right of the navigation", static_cast<int>(kLeft + 250 * kS) + 2, 115, kWindow},
      {"footer's top rule", 640, footer_top, kFooterRule},
      {"footer below its rule", 640, footer_top + 1, kPanel},
      {"footer above the window's bottom", 640, static_cast<int>(kBottom) - 2, kPanel},
      {"close button (gold)", static_cast<int>(kRight - 24 * kS - 150 * kS) + 3, static_cast<int>(kBottom - kFooter / 2),
       kGold},
  };
  for (int i = 0; i < 8; ++i) {
    c.push_back({"navigation entry " + std::to_string(i), entry_x, entry_y(i), i == page ? kGold : kFrame});
  }
  return c;
}

TEST(MenuRun, TheMenuTestShowsEveryPageInTheThemedWindow) {
  ScratchDir dir;
  const std::string disc = write_disc(dir);
  // No font files in the scratch data folder: the GUI's own font, scaled.
  GameProcess game(dir, {"KVR_PORT_MENU_TEST=all@+60", "KVR_PORT_SHOT_PRESENT=1", "KVR_PORT_NO_ASPECT_LOCK=1",
                         "XDG_DATA_HOME=" + (dir / "data")},
                   disc, KVR_PORT_EXE, WindowSize{1280, 720});
  ASSERT_TRUE(game.wait_for("[port] screenshot present_700007.bmp: saved", GameProcess::Stream::kErr)) << game.both();
  std::vector<std::string> order = {"[port] menu: Segoe UI not found, using ImGui's font\n", "[port] menu opened\n",
                                    "[port] menu window at 187,58 (display 1280x720)\n"};
  const char* const names[] = {"Display", "Graphics", "Controller", "Keyboard & Mouse",
                               "Audio",   "Gameplay", "Game",       "Debug"};
  for (int page = 0; page < 8; ++page) {
    order.push_back("[port] menu test: page " + std::to_string(page) + " (" + names[page] + ")\n");
    order.push_back("[port] screenshot present_70000" + std::to_string(page) + ".bmp: saved");
  }
  in_order(game.err(), 0, order);

  // The dimming's alpha shows over a bright scene: 60 draws after the title stage gives control its
  // floor fills the lower part of the picture, which spans 160 to 1120 between the pillarbox
  // columns, so it shows right of the menu window in every shot.
  int over_floor = 0;
  std::string beside;
  for (int page = 0; page < 8; ++page) {
    const std::string name = "present_70000" + std::to_string(page) + ".bmp";
    Picture p;
    ASSERT_TRUE(read_bmp(dir / name, p)) << name;
    ASSERT_EQ(p.width, 1280) << name;
    ASSERT_EQ(p.height, 720) << name;
    const std::uint8_t* floor = p.at(1100, 400);
    beside += " " + std::to_string(floor[0]) + "," + std::to_string(floor[1]) + "," + std::to_string(floor[2]);
    for (const Rgb& floor_colour : kDimmedFloors) {
      over_floor += p.is(1100, 400, static_cast<int>(std::lround(floor_colour.r)), static_cast<int>(std::lround(floor_colour.g)),
                         static_cast<int>(std::lround(floor_colour.b)), 2);
    }
    for (const Check& c : checks_for_page(page)) {
      const std::uint8_t* got = p.at(c.x, c.y);
      const auto near = [&](const Rgb& want) {
        return std::abs(got[0] - want.r) <= 2.0 && std::abs(got[1] - want.g) <= 2.0 && std::abs(got[2] - want.b) <= 2.0;
      };
      EXPECT_TRUE(near(c.colour) || (c.or_colour != nullptr && near(*c.or_colour))) << name << ": " << c.what << " at (" << c.x << ", " << c.y << "): expected " << c.colour.r
                        << "," << c.colour.g << "," << c.colour.b << " got " << int(got[0]) << "," << int(got[1])
                        << "," << int(got[2]);
    }
  }
  EXPECT_EQ(over_floor, 8) << "not every shot shows the dimmed floor at (1100, 400): the shots have" << beside;
}

}  // namespace
