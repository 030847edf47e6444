// The scenario select in the real kvr_port_jp on the Japanese synthetic disc, on lavapipe under
// Xvfb, reached as the European select run test reaches it (the player in area 7's stage, area 2
// asked for with its scenario open). The Japanese layout's "map" text box shows area 2's name from
// the disc's stage-name file, cut at 17 bytes, in the disc's Shift-JIS font; the shot is checked
// glyph by glyph at the places the layout and the font's advances give.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/jp_messages.h"
#include "tools/fixtures/game_disc/select_archive.h"
#include "tools/fixtures/game_disc/sjis_font.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;
namespace sel = kvr::fixtures::select;

const std::uint8_t* layout_at(const Picture& p, double x, double y) {
  return p.at(static_cast<int>(screen_window_x(x) + 0.5), static_cast<int>(screen_window_y(y) + 0.5));
}

// A glyph's advance in font units: the one-byte characters' own, a two-byte one's from the font's
// table (else its default glyph's).
float advance_of(const std::string& text, std::size_t& k) {
  const auto c = static_cast<std::uint8_t>(text[k]);
  if (c < 0x80) return fx::kSjisAsciiAdvance;
  const auto code = static_cast<std::uint16_t>(c << 8 | static_cast<std::uint8_t>(text[++k]));
  float advance = fx::kSjisDefaultAdvance;
  for (const fx::SjisGlyph& g : fx::kSjisGlyphs) advance = g.code == code ? g.advance : advance;
  return advance;
}

// The map box's glyphs drawn 16 x 16 from the font's 12-wide cells (advances x 16/12), at the left;
// bottom-aligned, the line's height is the size plus the descent at that size (4): 20, so that its
// baseline lies 200 - 20 + 16 = 196 down and its glyphs 184 to 200 (checked at 192, 8 down).
TEST(SelectJapanRun, TheMapPaneShowsTheAreasNameCutAtSeventeenBytes) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.gameId = "RQVJ5X";
  options.japan = true;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene())});
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_DEBUG_CALL=flag10000@+10|flag10003@+10|stage2@+30",
                    "KVR_PORT_SCENARIO_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_JP_EXE);
  ASSERT_TRUE(game.wait_for("[port] screenshot scenario_1.bmp: saved", GameProcess::Stream::kErr)) << game.both();
  EXPECT_NE(game.out().find("[screen] scenario select: area 2, "), std::string::npos) << game.out();
  Picture p;
  ASSERT_TRUE(read_bmp(dir / "scenario_1.bmp", p));
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);

  const float size = sel::kJapanMapFontSize, scale = size / fx::kSjisCellWidth;
  const double y = sel::kJapanMapH - (size + fx::kSjisDescent * size / (fx::kSjisAscent + fx::kSjisDescent)) + size - 4.0;
  // The name's first 16 bytes (nine glyphs): the 17th and 18th are the last "＃", which the cut
  // leaves out whole.
  const std::string name = fx::jp::kStageName2;
  ASSERT_EQ(name.size(), 18u);
  float x = 0.0f;
  int glyphs = 0;
  for (std::size_t k = 0; k < 16; ++k, ++glyphs) {
    const float a = advance_of(name, k) * scale;
    const std::string where = "glyph " + std::to_string(glyphs) + " at " + std::to_string(x);
    const std::uint8_t* glyph = layout_at(p, x + size / 2.0f, y);
    EXPECT_TRUE(near(glyph, 255, 255, 255, 6)) << where << ": " << int(glyph[0]) << "," << int(glyph[1]) << ","
                                                << int(glyph[2]);
    // The gap after it, where it is wide enough to hit in the window.
    if (a - size >= 4.0f) {
      const std::uint8_t* gap = layout_at(p, x + (size + a) / 2.0f, y);
      EXPECT_FALSE(near(gap, 255, 255, 255, 60)) << where << " (after it)";
    }
    x += a;
  }
  EXPECT_EQ(glyphs, 9);
  const std::uint8_t* past = layout_at(p, x + size / 2.0f, y);
  EXPECT_FALSE(near(past, 255, 255, 255, 60)) << "nothing past the cut";
  // Above and below the line: the box shows nothing else.
  EXPECT_FALSE(near(layout_at(p, size / 2.0f, y - 14.0), 255, 255, 255, 60));
  EXPECT_FALSE(near(layout_at(p, size / 2.0f, y + 12.0), 255, 255, 255, 60));
}

}  // namespace
