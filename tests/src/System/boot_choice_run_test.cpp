// The European build's boot-time 60 Hz question in the real program on the European synthetic
// disc, on the software Vulkan device under Xvfb, answered with real keys: the question and the two
// choices in window shots, the highlight following the keys, the answer's message, and the 60 Hz
// video mode that the next video set-up takes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/boot_choice.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/sjis_font.h"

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

// A glyph as the writer places it: its advance in font units, and whether it is drawn (the
// font's space is empty).
struct Glyph {
  float advance;
  bool blank;
};

// The glyphs of a text without escapes and their line breaks (the newlines): one-byte characters
// at the disc font's advance, two-byte ones (Shift-JIS) at the Japanese font's.
std::vector<std::vector<Glyph>> glyph_lines(const std::string& text) {
  std::vector<std::vector<Glyph>> lines(1);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<std::uint8_t>(text[k]);
    if (c == '\n') {
      lines.emplace_back();
    } else if ((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) {
      const auto code = static_cast<std::uint16_t>(c << 8 | static_cast<std::uint8_t>(text[++k]));
      float advance = fx::kSjisDefaultAdvance;
      for (const fx::SjisGlyph& g : fx::kSjisGlyphs) advance = g.code == code ? g.advance : advance;
      lines.back().push_back({advance, false});
    } else {
      lines.back().push_back({kAdvance, c == ' '});
    }
  }
  return lines;
}

// The question's box: 160 high at y 300, lines centred; a character that would reach past the
// box's width starts the next line, 32 lower.
struct QuestionBox {
  float x, width;
};

// The text's glyphs in the box: white boxes at their places, black between them and at spaces.
void expect_question(const Picture& p, const std::string& text, const QuestionBox& box, int frame) {
  std::vector<std::vector<Glyph>> lines;
  for (const std::vector<Glyph>& line : glyph_lines(text)) {
    lines.emplace_back();
    float w = 0.0f;
    for (const Glyph& g : line) {
      if (w + g.advance > box.width && w > 0.0f) lines.emplace_back(), w = 0.0f;
      lines.back().push_back(g);
      w += g.advance;
    }
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    float width = 0.0f;
    for (const Glyph& g : lines[l]) width += g.advance;
    float x = box.x + static_cast<float>(static_cast<int>(box.width - width) / 2);
    const float top = kBoxY + kCellHeight - kAscent + 32.0f * static_cast<float>(l);
    for (std::size_t k = 0; k < lines[l].size(); ++k) {
      const Glyph& g = lines[l][k];
      const std::string where = "shot " + std::to_string(frame) + ", line " + std::to_string(l) + " glyph " +
                                std::to_string(k);
      const std::uint8_t* glyph = at_logo_layout(p, x + kCellWidth / 2, top + kCellHeight / 2);
      const std::uint8_t* gap = at_logo_layout(p, x + kCellWidth + 0.5f, top + kCellHeight / 2);
      if (g.blank) {
        EXPECT_TRUE(near(glyph, 0, 0, 0, 2)) << where << " (a space)";
      } else {
        EXPECT_TRUE(near(glyph, 255, 255, 255, 3)) << where;
      }
      EXPECT_TRUE(near(gap, 0, 0, 0, 2)) << where << " (after it)";
      x += g.advance;
    }
  }
}
void expect_question(const Picture& p, const std::string& text, int frame) {
  expect_question(p, text, {kBoxX, kBoxWidth}, frame);
}

// A choice's glyphs near their top (by default an eighth of the way down its 28-line cell, where
// its colour fades from the top colour towards alpha 0): grey 127 scaled by the fade, or green
// with no red or blue; black between them. Returns the lowest green seen (255 for a grey choice).
int expect_choice(const Picture& p, int box, const std::string& text, bool selected, int frame,
                  float down = 0.125f) {
  const float scale = kChoiceSize / kCellWidth;
  const float top = kChoiceBaseline - kAscent * kChoiceSize / kCellHeight;
  int lowestGreen = 255;
  float x = kChoiceX[box];
  const std::vector<Glyph> glyphs = glyph_lines(text)[0];
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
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
    x += glyphs[k].advance * scale;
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

// The US build offers its progressive choice only over a digital cable, which the PC reports only
// when KVR_PORT_PROGRESSIVE is set: without it the screen is made but never asks.
TEST(BootChoiceRun, TheUsBuildNeverAsks) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "SDL_AUDIO_DRIVER=dummy"}, write_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] TApplication state 4 (area 0/0)\n")) << game.both();
  EXPECT_EQ(game.out().find("[screen] boot choice"), std::string::npos) << game.out();
}

}  // namespace

namespace {

// A run of two-byte characters that the Japanese font lacks (each drawn by its default glyph, the
// advance scaled by the size over the cell width, the box the size wide) at one size and colour,
// after a line feed or not.
struct SizedRun {
  int count;
  float size;
  int r, g, b;
  bool lineFeed;
};
// The Japanese interlace answer after its first line: "インターレースモード" at 24 in yellow (44
// apart: six fit the 300-wide box, four wrap), "に" at 20 in white, then on its own line
// "セットされました。" at 20 (36.67 apart: eight fit, the ninth wraps).
const std::vector<SizedRun> kJapanInterlaceRest = {
    {10, 24.0f, 255, 255, 0, true}, {1, 20.0f, 255, 255, 255, false}, {9, 20.0f, 255, 255, 255, true}};

// Lines from 1 on, 32 apart from the first baseline a font height down the box, centred; each glyph
// checked 8 above its baseline (inside both sizes' boxes) at its middle, and black in the middle of
// the gap after it.
void expect_sized_lines(const Picture& p, const std::vector<SizedRun>& runs, const QuestionBox& box, int frame) {
  struct Placed {
    float advance, size;
    int r, g, b;
  };
  std::vector<std::vector<Placed>> lines;
  float w = 0.0f;
  for (const SizedRun& run : runs) {
    if (run.lineFeed) lines.emplace_back(), w = 0.0f;
    const float advance = fx::kSjisDefaultAdvance * run.size / kCellWidth;
    for (int k = 0; k < run.count; ++k) {
      if (w + advance > box.width && w > 0.0f) lines.emplace_back(), w = 0.0f;
      lines.back().push_back({advance, run.size, run.r, run.g, run.b});
      w += advance;
    }
  }
  ASSERT_EQ(lines.size(), 4u) << "the runs wrap onto four lines";
  for (std::size_t l = 0; l < lines.size(); ++l) {
    float width = 0.0f;
    for (const Placed& g : lines[l]) width += g.advance;
    float x = box.x + (box.width - width) / 2.0f;
    const float y = kBoxY + kCellHeight + 32.0f * static_cast<float>(l + 1) - 8.0f;
    for (std::size_t k = 0; k < lines[l].size(); ++k) {
      const Placed& g = lines[l][k];
      const std::string where = "shot " + std::to_string(frame) + ", line " + std::to_string(l + 1) + " glyph " +
                                std::to_string(k);
      const std::uint8_t* glyph = at_logo_layout(p, x + g.size / 2.0f, y);
      const std::uint8_t* gap = at_logo_layout(p, x + (g.size + g.advance) / 2.0f, y);
      EXPECT_TRUE(near(glyph, g.r, g.g, g.b, 6))
          << where << ": " << int(glyph[0]) << " " << int(glyph[1]) << " " << int(glyph[2]);
      EXPECT_TRUE(near(gap, 0, 0, 0, 2)) << where << " (after it)";
      x += g.advance;
    }
  }
}

// The texts of the US and Japanese builds' question (Shift-JIS bytes, UTF-8 in the comments).
struct ProgressiveTexts {
  const char* question;
  const char* firstChoice;
  const char* secondChoice;
  const char* firstTakenLine;  // the confirmation's first line (its escapes draw nothing)
  const char* secondTakenLine;
  QuestionBox box;
  const std::vector<SizedRun>* secondTakenRest;  // the lines after the first, where checked
};
constexpr ProgressiveTexts kUsTexts = {"Would you like to display in\nprogressive scan mode?", "Yes", "No",
                                       "Screen display has been set to", "Screen display has been set to",
                                       {145.0f, 360.0f}, nullptr};
constexpr ProgressiveTexts kJapanTexts = {
    // "プログレッシブモードで\n表示しますか？"
    "\x83\x76\x83\x8d\x83\x4f\x83\x8c\x83\x62\x83\x56\x83\x75\x83\x82\x81\x5b\x83\x68\x82\xc5\n"
    "\x95\x5c\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48",
    "\x82\xcd\x82\xa2",          // "はい"
    "\x82\xa2\x82\xa2\x82\xa6",  // "いいえ"
    // "画面表示モードは"
    "\x89\xe6\x96\xca\x95\x5c\x8e\xa6\x83\x82\x81\x5b\x83\x68\x82\xcd",
    "\x89\xe6\x96\xca\x95\x5c\x8e\xa6\x83\x82\x81\x5b\x83\x68\x82\xcd",
    {175.0f, 300.0f}, &kJapanInterlaceRest};

// Where the choices are checked: 3/8 of the way down their cells.
constexpr float kBelowQuestion = 0.375f;

// Shots every 10 program frames over the question and its answer.
constexpr int kLastProgressiveShot = 800;
std::string progressive_shot_list() {
  std::string list;
  for (int f = kFirstShot; f <= kLastProgressiveShot; f += kShotStep) list += (list.empty() ? "" : ",") + std::to_string(f);
  return list;
}

// Whether the band below the question (the confirmation's mode words, the choices) holds a pixel
// near the colour.
bool band_holds(const Picture& p, int r, int g, int b) {
  for (float y = 330.0f; y < 440.0f; y += 2.0f) {
    for (float x = 100.0f; x < 560.0f; x += 2.0f) {
      if (near(at_logo_layout(p, x, y), r, g, b, 40)) return true;
    }
  }
  return false;
}

struct ProgressiveCase {
  const char* name;
  const char* program;
  bool japan;
  const char* keys;  // after the question, before the answer
  int answer;
  const ProgressiveTexts* texts;
};

class ProgressiveRun : public ::testing::TestWithParam<ProgressiveCase> {};

// A digital cable and the progressive flag the console kept: the question shows while the maker
// logo fades in, the first choice (progressive) green. The keys move the green (L right, J left);
// with no key for ten seconds the 301st step takes the choice shown, Space (A) takes it at once.
// The answer's text replaces the question, the choices go, and the OS's progressive flag follows.
TEST_P(ProgressiveRun, AsksAndTakesTheAnswer) {
  const ProgressiveCase& c = GetParam();
  ScratchDir dir;
  fx::GameDiscOptions options;
  if (c.japan) options.gameId = "RQVJ5X", options.japan = true;
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_PROGRESSIVE=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + progressive_shot_list(),
                    std::string("KVR_PORT_KEYSCRIPT=") + c.keys, "SDL_AUDIO_DRIVER=dummy"},
                   disc, c.program);
  const std::string taken = "[screen] boot choice: " + std::to_string(c.answer) + " taken at frame ";
  ASSERT_TRUE(game.wait_for(taken)) << game.both();
  const std::string flag = c.answer == 0 ? "[port] video: progressive scan on\n" : "[port] video: progressive scan off\n";
  ASSERT_TRUE(game.wait_for(flag, true)) << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastProgressiveShot) + ".bmp: saved", true))
      << game.both();
  const std::string out = game.out();
  const int asked = logged_frame(out, "[screen] boot choice: asked at frame ");
  const int takenAt = logged_frame(out, taken);
  ASSERT_TRUE(asked > 0 && asked < takenAt) << out;
  const int lastMove = std::max(logged_frame(out, "[screen] boot choice: 1 at frame "),
                                logged_frame(out, "[screen] boot choice: 0 at frame "));
  if (c.answer == 0) {
    // No confirming key: ten seconds at 30 steps a second after the last move.
    EXPECT_NE(out.find(" after 301 steps, progressive on\n"), std::string::npos) << out;
  } else {
    EXPECT_NE(out.find(", progressive off\n"), std::string::npos) << out;
  }
  const ProgressiveTexts& t = *c.texts;
  int before = 0, after = 0;
  for (int f = kFirstShot; f <= kLastProgressiveShot; f += kShotStep) {
    SCOPED_TRACE("shot " + std::to_string(f));
    const bool asking = f > std::max(asked, lastMove) + 1 && f < takenAt - 1;
    const bool answered = f > takenAt + 1 && f < takenAt + 40;
    if (!asking && !answered) continue;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p));
    ASSERT_EQ(p.width, 640);
    if (answered) {
      ++after;
      expect_question(p, c.answer == 0 ? t.firstTakenLine : t.secondTakenLine, t.box, f);
      if (c.answer == 1 && t.secondTakenRest != nullptr) expect_sized_lines(p, *t.secondTakenRest, t.box, f);
      EXPECT_TRUE(band_holds(p, 255, 255, 0)) << "the mode words in yellow";
      EXPECT_FALSE(band_holds(p, 0, 255, 0)) << "a green choice after the answer";
      continue;
    }
    ++before;
    expect_question(p, t.question, t.box, f);
    // Below the question's last line: the disc font's advance wraps the US question onto three
    // lines, the third reaching the choices' tops.
    expect_choice(p, c.answer, c.answer == 0 ? t.firstChoice : t.secondChoice, true, f, kBelowQuestion);
    expect_choice(p, 1 - c.answer, c.answer == 0 ? t.secondChoice : t.firstChoice, false, f, kBelowQuestion);
  }
  EXPECT_GE(before, 3);
  EXPECT_GE(after, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, ProgressiveRun,
    ::testing::Values(ProgressiveCase{"us_idle_takes_progressive", KVR_PORT_EXE, false, "s3+60:L,s3+90:J", 0, &kUsTexts},
                      ProgressiveCase{"jp_takes_interlace", KVR_PORT_JP_EXE, true, "s3+60:L,s3+200:Space", 1,
                                      &kJapanTexts}),
    [](const ::testing::TestParamInfo<ProgressiveCase>& info) { return std::string(info.param.name); });

}  // namespace
