// The guide screen in the real kvr_port on the synthetic disc, on lavapipe under Xvfb. The player
// stands in area 7's stage (KVR_PORT_WARP; area group 6) with areas 6 and 7 opened and two of
// group 7's scenario shines taken (KVR_PORT_DEBUG_CALL). Keys: Z opens the guide, D (the stick
// right) moves the cursor from area 6's highlight onto area 7's, Space (A) opens area 7's detail
// window and Z closes the guide from it. The guide asks for a window shot whenever it has rested
// (KVR_PORT_GUIDE_SHOTS); the shots are checked at the cursor, the detail window's rectangle and
// colours and the statistics' digit pictures, worked out from the fixture's layout.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/guide_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace gd = kvr::fixtures::guide;

std::string rgb(const std::uint8_t* at) {
  return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

// A point of the guide's 640 x 480 layout in the window shot, as for every 2D screen.
const std::uint8_t* layout_at(const Picture& p, double x, double y) {
  return p.at(static_cast<int>(screen_window_x(x) + 0.5), static_cast<int>(screen_window_y(y) + 0.5));
}

// The lines about the guide, the director's states and the keys, for a failure's message.
std::string guide_lines(const std::string& text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    for (const char* word : {"guide", "Guide", "state", "KEYSCRIPT", "DEBUG_CALL", "screenshot", "PADSCRIPT", "pane"}) {
      if (line.find(word) != std::string::npos) {
        kept += line + "\n";
        break;
      }
    }
    at = end + 1;
  }
  return kept.substr(kept.size() > 20000 ? kept.size() - 20000 : 0);
}

struct Shot {
  int state = -1, x = -1, y = -1, area = -2;
};

// "[screen] guide: shot N asked for at frame F: state S, cursor (X, Y), area A"
Shot shot_line(const std::string& out, int n) {
  const std::string head = "[screen] guide: shot " + std::to_string(n) + " asked for at frame ";
  const std::size_t at = out.find(head);
  Shot s;
  if (at == std::string::npos) return s;
  unsigned frame = 0;
  std::sscanf(out.c_str() + at + head.size(), "%u: state %d, cursor (%d, %d), area %d", &frame, &s.state, &s.x, &s.y,
              &s.area);
  return s;
}

void expect_colour(const Picture& p, double x, double y, const std::uint8_t (&c)[3], const std::string& what) {
  const std::uint8_t* at = layout_at(p, x, y);
  EXPECT_TRUE(near(at, c[0], c[1], c[2], 4)) << what << " at (" << x << ", " << y << "): " << rgb(at);
}

// The cursor "cu_a" at its place shows one of its two pictures (they swap while on an area).
void expect_cursor(const Picture& p, const Shot& s, const std::string& what) {
  for (const auto& [dx, dy] : {std::pair{3, 3}, {3, 20}, {6, 12}}) {
    const std::uint8_t* at = layout_at(p, s.x + dx, s.y + dy);
    const bool first = near(at, gd::kCursorColour[0][0], gd::kCursorColour[0][1], gd::kCursorColour[0][2], 6);
    const bool second = near(at, gd::kCursorColour[1][0], gd::kCursorColour[1][1], gd::kCursorColour[1][2], 6);
    EXPECT_TRUE(first || second) << what << " cursor at +" << dx << ",+" << dy << ": " << rgb(at);
  }
}

// The statistics pane `id` shows the digit picture of `d` (one grey level each).
void expect_digit(const Picture& p, const std::string& id, int d, const std::string& what) {
  const std::vector<std::string> order = gd::stat_order();
  int k = 0;
  while (k < static_cast<int>(order.size()) && order[k] != id) ++k;
  const double x = gd::kStatX0 + gd::kStatStep * k + gd::kStatSide / 2.0, y = gd::kStatY + gd::kStatSide / 2.0;
  const std::uint8_t* at = layout_at(p, x, y);
  const int level = gd::digit_level(d);
  EXPECT_TRUE(near(at, level, level, level, 4)) << what << " " << id << " digit " << d << ": " << rgb(at);
}

TEST(GuideRun, OpensMovesShowsAreaSevensDetailAndCloses) {
  ScratchDir dir;
  const std::string disc = write_stage_disc(dir);
  std::string keys = "s5+200:Z";
  // The stick right for 30 program frames: 60 logic steps at 3 pixels, area 7's highlight reached
  // and not passed.
  for (int k = 0; k < 3; ++k) keys += ",s5+" + std::to_string(400 + 10 * k) + ":D";
  keys += ",s5+600:Space,s5+750:Z";
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_DEBUG_CALL=flag103AB@+10|flag103AC@+10|flag1003C@+10|flag1003D@+10",
                    "KVR_PORT_GUIDE_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_KEYSCRIPT=" + keys,
                    "SDL_AUDIO_DRIVER=dummy"},
                   disc);
  // The keys end at frame 760 of the stage: the guide has closed well before 1800 frames.
  game.wait_until([&] {
    return game.out().find("[screen] guide: closed\n") != std::string::npos ||
           game.err().find("[port] frame 1800 (retrace") != std::string::npos;
  });
  ASSERT_NE(game.out().find("[screen] guide: closed\n"), std::string::npos) << guide_lines(game.both());
  // The shots were saved long before the guide closed.
  for (int n : {1, 2, 3}) {
    ASSERT_NE(game.err().find("[port] screenshot guide_" + std::to_string(n) + ".bmp: saved"), std::string::npos)
        << guide_lines(game.both());
  }
  const std::string out = game.out();

  // Shot 1: just opened, the cursor at area 6's marker (left edge + 6, bottom edge - 1), on its
  // highlight. Shot 2: moved right onto area 7's highlight. Shot 3: area 7's detail window.
  const Shot s1 = shot_line(out, 1), s2 = shot_line(out, 2), s3 = shot_line(out, 3);
  EXPECT_EQ(s1.state, 0) << out;
  EXPECT_EQ(s1.x, gd::marker_x(6) + 6);
  EXPECT_EQ(s1.y, gd::marker_y(6) + gd::kMarkerSide - 1);
  EXPECT_EQ(s1.area, 6);
  EXPECT_EQ(s2.state, 0);
  EXPECT_GT(s2.x, s1.x);
  EXPECT_EQ(s2.y, s1.y);
  EXPECT_GT(s2.x - 2, gd::marker_x(7) - gd::kHighlightPad);
  EXPECT_EQ(s2.area, 7);
  EXPECT_EQ(s3.state, 2);
  EXPECT_EQ(s3.area, 7);

  const std::uint8_t kBack[3] = {gd::kBackColour[0], gd::kBackColour[1], gd::kBackColour[2]};
  const std::uint8_t kWindow[3] = {gd::kWindowColour[0], gd::kWindowColour[1], gd::kWindowColour[2]};
  const std::uint8_t kContent[3] = {gd::kContentColour[0], gd::kContentColour[1], gd::kContentColour[2]};
  for (int n : {1, 2, 3}) {
    const std::string what = "shot " + std::to_string(n);
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("guide_" + std::to_string(n) + ".bmp"), p)) << what;
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    // The backdrop where nothing else lies.
    expect_colour(p, 610, 200, kBack, what);
    expect_colour(p, 20, 250, kBack, what);
    const Shot& s = n == 1 ? s1 : n == 2 ? s2 : s3;
    if (n < 3) {
      expect_cursor(p, s, what);
      // No window yet: the backdrop where area 7's window will stand (between the rows).
      expect_colour(p, gd::kWindowX + 200, gd::kWindowY + 100, kBack, what);
    } else {
      // The window at its layout rectangle, its content inside, the backdrop just outside.
      expect_colour(p, gd::kWindowX + 4, gd::kWindowY + 4, kWindow, what);
      expect_colour(p, gd::kWindowX + gd::kWindowW - 4, gd::kWindowY + gd::kWindowH - 4, kWindow, what);
      expect_colour(p, gd::kWindowX - 4, gd::kWindowY + 100, kBack, what);
      expect_colour(p, gd::kWindowX + gd::kWindowW + 4, gd::kWindowY + 100, kBack, what);
      expect_colour(p, gd::kContentX + 4, gd::kContentY + gd::kContentH - 4, kContent, what);
      expect_colour(p, gd::kContentX + gd::kContentW - 4, gd::kContentY + gd::kContentH - 10, kContent, what);
      // The cursor has faded out: the window shows where it stood.
      expect_colour(p, s.x + 6, s.y + 20, kWindow, what);
    }
    if (n >= 2) {
      // Area 7: two scenario shines, a coin record of 0 (tens and units), no hundreds.
      expect_digit(p, "ss_1", 2, what);
      expect_digit(p, "sc_1", 0, what);
      expect_digit(p, "sc_2", 0, what);
      const int k = 9;  // "sc_3", hidden below 100
      expect_colour(p, gd::kStatX0 + gd::kStatStep * k + gd::kStatSide / 2.0, gd::kStatY + gd::kStatSide / 2.0, kBack,
                    what + " sc_3");
    }
  }
  // The guide closes: the program is back in play.
  EXPECT_NE(out.find("[screen] guide: closed\n"), std::string::npos);
}

}  // namespace
