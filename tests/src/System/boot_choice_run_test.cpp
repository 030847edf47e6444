// The European build's boot-time 60 Hz question in the real program on the European synthetic
// disc, on the software Vulkan device under Xvfb, answered with real keys: the question and the two
// choices in window shots, the highlight following the keys, the answer's message, and the 60 Hz
// video mode that the next video set-up takes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/boot_choice.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

// The disc's font: 12 x 16 cells (ascent 12, descent 4), advance 14; its space is empty.
constexpr float kCellWidth = 12.0f, kCellHeight = 16.0f, kAscent = 12.0f, kAdvance = 14.0f;
// The question: centred in the 580-wide box at (35, 300), its first line a font height down.
constexpr float kBoxX = 35.0f, kBoxY = 300.0f, kBoxWidth = 580.0f;
// The choices: at (240, 400) and (340, 400) in the font drawn 28 x 28, their baseline at 400.
constexpr float kChoiceSize = 28.0f;
constexpr float kChoiceX[2] = {240.0f, 340.0f}, kChoiceBaseline = 400.0f;
// Shots every 10 program frames.
constexpr int kFirstShot = 30, kLastShot = 420, kShotStep = 10;

std::string shot_list() {
  std::string list;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) list += (list.empty() ? "" : ",") + std::to_string(f);
  return list;
}

int logged_frame(const std::string& out, const std::string& line) {
  const std::size_t at = out.find(line);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + line.size());
}

// The question line's glyphs: white boxes at the advances, black between them and at spaces.
void expect_question(const Picture& p, const std::string& text, int frame) {
  const float width = kAdvance * static_cast<float>(text.size());
  const float x0 = kBoxX + static_cast<float>(static_cast<int>(kBoxWidth - width) / 2);
  const float top = kBoxY + kCellHeight - kAscent;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const float x = x0 + kAdvance * static_cast<float>(k);
    const std::uint8_t* glyph = at_logo_layout(p, x + kCellWidth / 2, top + kCellHeight / 2);
    const std::uint8_t* gap = at_logo_layout(p, x + kCellWidth + 0.5f, top + kCellHeight / 2);
    if (text[k] == ' ') {
      EXPECT_TRUE(near(glyph, 0, 0, 0, 2)) << "shot " << frame << ", space " << k;
    } else {
      EXPECT_TRUE(near(glyph, 255, 255, 255, 3)) << "shot " << frame << ", glyph " << k << " '" << text[k] << "'";
    }
    EXPECT_TRUE(near(gap, 0, 0, 0, 2)) << "shot " << frame << ", after glyph " << k;
  }
}

// A choice's glyphs near their top (an eighth of the way down its 28-line cell, where its colour
// fades from the top colour towards alpha 0): grey 127 scaled by the fade, or green with no red or
// blue; black between them. Returns the lowest green seen (255 for a grey choice).
int expect_choice(const Picture& p, int box, const std::string& text, bool selected, int frame) {
  const float advance = kAdvance * kChoiceSize / kCellWidth;
  const float top = kChoiceBaseline - kAscent * kChoiceSize / kCellHeight;
  const float down = 0.125f;
  int lowestGreen = 255;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const float x = kChoiceX[box] + advance * static_cast<float>(k);
    const std::uint8_t* glyph = at_logo_layout(p, x + kChoiceSize / 2, top + kChoiceSize * down);
    const std::uint8_t* gap = at_logo_layout(p, x + kChoiceSize + 2.0f, top + kChoiceSize * down);
    const std::string where = "shot " + std::to_string(frame) + ", choice " + std::to_string(box) + " glyph " +
                              std::to_string(k);
    if (selected) {
      EXPECT_LE(glyph[0], 3) << where;
      EXPECT_LE(glyph[2], 3) << where;
      EXPECT_LE(glyph[1], static_cast<int>(255.0f * (1.0f - down)) + 8) << where;
      lowestGreen = std::min<int>(lowestGreen, glyph[1]);
    } else {
      const int grey = static_cast<int>(127.0f * (1.0f - down));
      EXPECT_TRUE(near(glyph, grey, grey, grey, 8))
          << where << ": " << int(glyph[0]) << " " << int(glyph[1]) << " " << int(glyph[2]) << ", grey " << grey;
    }
    EXPECT_TRUE(near(gap, 0, 0, 0, 2)) << where << " (after it)";
  }
  return lowestGreen;
}

void expect_no_choice(const Picture& p, int box, int frame) {
  const float top = kChoiceBaseline - kAscent * kChoiceSize / kCellHeight;
  EXPECT_TRUE(near(at_logo_layout(p, kChoiceX[box] + kChoiceSize / 2, top + kChoiceSize / 8), 0, 0, 0, 2))
      << "shot " << frame << ", choice " << box << " after the answer";
}

// PAL video "ask": once the maker logo has faded in the question shows with the first choice
// (60 Hz) green. Right (L, the d-pad's right) moves the green to the second, left (J) back; Space
// (A) takes the first: its message replaces the question, the choices go, the OS's 60 Hz flag is
// set and the next video set-up switches to EURGB60.
TEST(BootChoiceRun, TheEuropeanBuildAsksAndTakesSixtyHertz) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.gameId = "RQVP5X";  // a European disc
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_PAL60=2", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(),
                    "KVR_PORT_KEYSCRIPT=s3+60:L,s3+120:J,s3+180:Space", "SDL_AUDIO_DRIVER=dummy"},
                   disc, KVR_PORT_EU_EXE);
  ASSERT_TRUE(game.wait_for("[screen] boot choice: 0 taken at frame ")) << game.both();
  ASSERT_TRUE(game.wait_for("[port] video: PAL 60 Hz (EURGB60)\n", true)) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true))
      << game.both();
  const std::string out = game.out();
  const int asked = logged_frame(out, "[screen] boot choice: asked at frame ");
  const int right = logged_frame(out, "[screen] boot choice: 1 at frame ");
  const int left = logged_frame(out, "[screen] boot choice: 0 at frame ");
  const int taken = logged_frame(out, "[screen] boot choice: 0 taken at frame ");
  ASSERT_TRUE(asked > 0 && asked < right && right < left && left < taken) << out;
  EXPECT_NE(out.find(", 60 Hz on\n"), std::string::npos) << out;
  // Before the answer the video ran at 50 Hz; the 60 Hz mode follows it.
  const std::string err = game.err();
  const std::size_t fifty = err.find("[port] video: PAL 50 Hz\n");
  EXPECT_NE(fifty, std::string::npos) << err;
  EXPECT_LT(fifty, err.find("[port] video: PAL 60 Hz (EURGB60)\n")) << err;

  const std::string question = fx::boot_choice_message(0, 0), answer = fx::boot_choice_message(0, 3);
  const std::string first = fx::boot_choice_message(0, 4), second = fx::boot_choice_message(0, 1);
  // Lowest green over each stretch's shots: the blink (down by 16 a frame to 0 and back) leaves
  // some shots of every 60-frame stretch above half strength.
  int shots[4] = {}, brightest[3] = {0, 0, 0};
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    SCOPED_TRACE("shot " + std::to_string(f));
    const int stretch = f > asked + 1 && f < right - 1   ? 0
                        : f > right + 1 && f < left - 1  ? 1
                        : f > left + 1 && f < taken - 1  ? 2
                        : f > taken + 1 && f < taken + 40 ? 3
                                                          : -1;
    if (stretch < 0) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p));
    ASSERT_EQ(p.width, 640);
    ++shots[stretch];
    if (stretch == 3) {
      expect_question(p, answer, f);
      expect_no_choice(p, 0, f);
      expect_no_choice(p, 1, f);
      continue;
    }
    expect_question(p, question, f);
    const int green = stretch == 1 ? 1 : 0;
    int lowest = expect_choice(p, green, green == 0 ? first : second, true, f);
    expect_choice(p, 1 - green, green == 0 ? second : first, false, f);
    brightest[stretch] = std::max(brightest[stretch], lowest);
  }
  for (int s = 0; s < 4; ++s) EXPECT_GE(shots[s], 3) << "stretch " << s << ": too few shots in it";
  for (int s = 0; s < 3; ++s) EXPECT_GE(brightest[s], 100) << "stretch " << s << ": the green never showed bright";
}

}  // namespace

namespace {

// The US build offers its progressive choice only over a digital cable, which the PC never has:
// the screen is made (and reads its English messages, all on the disc) but never asks.
TEST(BootChoiceRun, TheUsBuildNeverAsks) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "SDL_AUDIO_DRIVER=dummy"}, write_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] TApplication state 4 (area 0/0)\n")) << game.both();
  EXPECT_EQ(game.out().find("[screen] boot choice"), std::string::npos) << game.out();
}

}  // namespace
