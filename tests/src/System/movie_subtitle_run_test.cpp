// The real kvr_port_eu on the European synthetic disc, on lavapipe under Xvfb: the opening movie's
// subtitle line from the subtitle archive of the language set (KVR_PORT_PAL_LANGUAGE; each
// language's archive draws its line's coloured character in another colour), checked in window shots at its glyphs (the
// disc font's solid boxes at their advances, the coloured '#' in its colour and lowered by its
// escapes), and the opening's rumble rows reaching the pad layer (the haptics log's motor
// commands) from the first row's start to its end and never again after the row of no type.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/subtitle_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace sub = kvr::fixtures::subtitle;

// The program frame in the first line holding the text, after it: "... (frame N)"; -1 when none.
int loggedFrame(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  if (at == std::string::npos) return -1;
  const std::size_t f = out.find("(frame ", at);
  return f == std::string::npos ? -1 : std::atoi(out.c_str() + f + 7);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The movie plays from some 450 program frames in (after the logos and the mark wipe); the line
// spans some 60 frames of it.
constexpr int kFirstShot = 330, kLastShot = 660, kShotStep = 3;

// A point of the subtitle layout (640 x 480 units over the movie's 640 x 448 frame, which fills the
// window: one unit a frame pixel, as the HUD's layout).
int windowX(double x) { return static_cast<int>(x); }
int windowY(double y) { return static_cast<int>(y * 480.0 / 448.0); }

struct Glyph {
  double x, y;  // the middle of its solid box
  int r, g, b;
};

// A language, its archive's coloured character and the colour that character is drawn in.
struct Language {
  const char* name;
  int number;
  char mark;
  int r, g, b;
};

// The line "AB", the language's mark, "C" (the control sequence between them prints nothing).
// The box's first baseline lies one font height (16) below its top; a glyph's solid cell spans
// the ascent (12) above it and the descent (4) below, 12 wide from the pen. The pen advances 14 a
// glyph; the mark is drawn 4 lower (its escapes' "CD[4]") in its colour (the font's white times
// that vertex colour), and its spacing of 3 follows it, so that 'C' starts 14 + 3 after it.
std::vector<Glyph> expectedGlyphs(const Language& language) {
  const double top = sub::kTextY + sub::kFontHeight - sub::kAscent;
  const double middle = sub::kGlyphWidth / 2.0, half = (sub::kAscent + sub::kDescent) / 2.0;
  const double x0 = sub::kTextX;
  return {{x0 + middle, top + half, 255, 255, 255},
          {x0 + sub::kAdvance + middle, top + half, 255, 255, 255},
          {x0 + 2 * sub::kAdvance + middle, top + 4 + half, language.r, language.g, language.b},
          {x0 + 3 * sub::kAdvance + 3 + middle, top + half, 255, 255, 255}};
}

// The gaps: between 'B' and '#' (pen 26 to 28), and right after the '#' (40 to 45), where only
// the black shadow 2 lower and to the right or the black screen may show; both read as not white.
std::vector<std::pair<double, double>> gaps() {
  const double y = sub::kTextY + sub::kFontHeight - sub::kAscent + 8.0;
  return {{sub::kTextX + 2 * sub::kAdvance - 1.0, y}, {sub::kTextX + 3 * sub::kAdvance + 1.5, y}};
}

bool shows(const Picture& p, const Glyph& g) { return p.is(windowX(g.x), windowY(g.y), g.r, g.g, g.b, 3); }

class MovieSubtitleRun : public ::testing::TestWithParam<Language> {};

TEST_P(MovieSubtitleRun, TheOpeningsSubtitleShowsAndItsRumbleReachesThePad) {
  const Language& language = GetParam();
  ASSERT_EQ(sub::kLanguageMarks[language.number], language.mark);
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.gameId = "RQVP5X";
  options.languageArchives = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_PAL_LANGUAGE=" + std::to_string(language.number), "KVR_PORT_SOFTWARE_GPU=1",
                    "KVR_PORT_HAPTICS_LOG=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots,
                    "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_EU_EXE);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::string out = game.out(), err = game.err();
  const int shown = loggedFrame(out, "[screen] subtitles: line 0 shown at movie frame ");
  const int hidden = loggedFrame(out, "[screen] subtitles: line 0 hidden at movie frame ");
  ASSERT_GT(shown, 0) << game.both();
  ASSERT_GT(hidden, shown) << game.both();
  // The line shows from the movie frame of its start and goes at that of its end: the game looks
  // at the movie once a game frame, so on a loaded machine, where a game frame comes late, the
  // movie may have gone on a frame or more past either (the first pass is the one read).
  const auto movieFrame = [&](const std::string& text) {
    const std::size_t at = out.find(text);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + text.size());
  };
  const int shownAt = movieFrame("line 0 shown at movie frame ");
  const int hiddenAt = movieFrame("line 0 hidden at movie frame ");
  EXPECT_GE(shownAt, sub::kLineStart) << out;
  EXPECT_LT(shownAt, sub::kLineEnd) << out;
  EXPECT_GE(hiddenAt, sub::kLineEnd) << out;
  ASSERT_LT(hidden + 4, kLastShot) << "the shots cover the line";

  const std::vector<Glyph> glyphs = expectedGlyphs(language);
  int lineShots = 0, emptyShots = 0;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    SCOPED_TRACE(::testing::Message() << "shot " << f << " (line shown at frame " << shown << ", hidden at " << hidden << ")");
    // A frame or two either side of the log lines may show the change or not.
    if (f >= shown + 3 && f <= hidden - 1) {
      ++lineShots;
      for (const Glyph& g : glyphs) {
        EXPECT_TRUE(shows(p, g)) << "glyph at " << g.x << ", " << g.y << ": " << int(p.at(windowX(g.x), windowY(g.y))[0])
                                 << "," << int(p.at(windowX(g.x), windowY(g.y))[1]) << ","
                                 << int(p.at(windowX(g.x), windowY(g.y))[2]);
      }
      for (const auto& [x, y] : gaps()) {
        EXPECT_FALSE(p.is(windowX(x), windowY(y), 255, 255, 255, 40)) << "gap at " << x << ", " << y;
      }
    } else if (f < shown - 1 || (f > hidden + 3 && f <= hidden + 12)) {
      // Before the line, and after it while the movie's last frames play (the title area follows).
      ++emptyShots;
      for (const Glyph& g : glyphs) EXPECT_TRUE(p.is(windowX(g.x), windowY(g.y), 0, 0, 0, 2)) << g.x << ", " << g.y;
    }
  }
  EXPECT_GE(lineShots, 5);
  EXPECT_GE(emptyShots, 4);

  // The rumble: the first row from its start to its end frame, then the row of no type ends it.
  const int started = loggedFrame(out, "[screen] movie rumble: row 0 (type 3) starts at movie frame ");
  const int stopped = loggedFrame(out, "[screen] movie rumble: row 0 stops at movie frame ");
  ASSERT_GT(started, 0) << out;
  ASSERT_GT(stopped, started) << out;
  EXPECT_EQ(out.find("[screen] movie rumble: row 1 "), std::string::npos) << "no type: never started\n" << out;
  EXPECT_EQ(out.find("[screen] movie rumble: row 2 "), std::string::npos) << out;
  // The pad layer's commands: the motor of port 0 runs between the two and stops after.
  const std::string on = "[haptics] frame ";
  int rumbling = 0, lastRumble = -1;
  for (std::size_t at = err.find(on); at != std::string::npos; at = err.find(on, at + 1)) {
    const int frame = std::atoi(err.c_str() + at + on.size());
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    // The title area after the movie rumbles on its own.
    if (frame > hidden || line.find(": pad 0 motor rumble") == std::string::npos) continue;
    ++rumbling;
    lastRumble = frame;
    EXPECT_GE(frame, started) << line;
    EXPECT_LE(frame, stopped + 1) << line;
  }
  EXPECT_GT(rumbling, 0) << err;
  EXPECT_GE(count(err, ": pad 0 motor stop") + count(err, ": pad 0 motor hard stop"), 1) << err;
  EXPECT_GE(lastRumble, started);
}

// The characters' colours: '#' (255, 160, 100), '$' (110, 230, 255), '+' (220, 220, 220).
INSTANTIATE_TEST_SUITE_P(Languages, MovieSubtitleRun,
                         ::testing::Values(Language{"english", 0, '#', 255, 160, 100},
                                           Language{"german", 1, '$', 110, 230, 255},
                                           Language{"italian", 4, '+', 220, 220, 220}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
