// The option menu of the real kvr_port (US disc) and kvr_port_jp (Japanese disc) on lavapipe under
// Xvfb: from the file list of an empty card the hero walks east into the option area, which opens
// the menu; a jump turns the rumble off (the still picture: channels cleared until its 121-frame
// sequence wraps), a second turns it on (the shaking picture: pattern 8 on each cnt1 and cnt2 step
// until its 273-frame sequence wraps). The menu's shots at the 10th pulse and at the 30th still
// step after the shaking are read where the layout puts cnt0, cnt1 and cnt2 (and, in Japan, the
// bubbles, which stay transparent). Fast forward (4 frames a retrace) keeps the runs short.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/option_archive.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace opt = kvr::fixtures::option;


bool shows(const Picture& p, float x, float y, opt::Colour c) { return near(p.at(screen_column(x), screen_row(y)), c.r, c.g, c.b, 3); }

// The middle of picture cnt k in the rumble frame (the first item's, at kItemY0), and of a bubble
// in item i's frame.
float pictureX(int k) {
  return opt::kItemX + opt::kRumblePictureX + opt::kRumblePictureStep * static_cast<float>(k) + opt::kRumblePictureW / 2.0f;
}
float pictureY(int item) { return opt::kItemY0 + opt::kItemStep * static_cast<float>(item) + opt::kLabelY + opt::kChoiceH / 2.0f; }
constexpr float kBubbleMidX = opt::kItemX + opt::kBubbleX + opt::kBubbleW / 2.0f;

// To the file list as the menu path's option run, then east into the option area; jumps on the
// spot at 1400 (rumble off) and 1560 (on, after the still test's 121 reads).
const char* const kKeys =
    "+20-24:START,+500-504:START,+700-900/40:A,+950-1350:G1700;0,+1400-1404:A,+1560-1564:A";

struct Build {
  const char* name;
  const char* exe;
  bool japan;
};

void run(const Build& b) {
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  if (b.japan) {
    options.gameId = "RQVJ5X";
    options.japan = true;
  }
  const std::string disc = write_disc(dir, options);
  GameProcess game(dir,
                   {"KVR_PORT_OPTION_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_TRACE=option", "KVR_PORT_FF=4",
                    std::string("KVR_PORT_PADSCRIPT=") + kKeys, "SDL_AUDIO_DRIVER=dummy"},
                   disc, b.exe);
  ASSERT_TRUE(game.wait_for("[screen] option test: ended")) << game.both();
  const std::size_t first = game.out().find("[screen] option test: ended");
  ASSERT_TRUE(game.wait_until([&] { return game.out().find("[screen] option test: ended", first + 1) != std::string::npos; }))
      << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot option_2_still.bmp: saved", true)) << game.both();
  const std::string out = game.out();
  // The empty card's options: rumble on.
  const std::size_t built = out.find("[screen] option menu built: \"option.blo\", rumble 1,");
  ASSERT_NE(built, std::string::npos) << out;
  const std::string line = out.substr(built, out.find('\n', built) - built);
  EXPECT_NE(line.find(b.japan ? ", 2 items" : ", 3 items"), std::string::npos) << line;
  ASSERT_NE(in_order(out, 0, {"[screen] option menu open\n", "[screen] option test: cnt0 at", "[screen] option test: ended",
                              "[screen] option test: cnt0 at", "[screen] option test: cnt1, pattern 8 at",
                              "[screen] option test: cnt2, pattern 8 at", "[screen] option shot option_2_shake.bmp asked for",
                              "[screen] option test: cnt0 at", "[screen] option shot option_2_still.bmp asked for",
                              "[screen] option test: ended"}),
            std::string::npos)
      << out;
  // The still test: 120 steps of cnt0 before its wrap, no pulse; the shaking one: 29 pulses.
  const std::size_t second = out.find("[screen] option test: ended", first + 1);
  int stills = 0, pulses = 0, pulsesBefore = 0;
  for (std::size_t at = out.find("[screen] option test: "); at < second; at = out.find("[screen] option test: ", at + 1)) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (at < first) {
      stills += line.find("cnt0 at") != std::string::npos ? 1 : 0;
      pulsesBefore += line.find("pattern 8") != std::string::npos ? 1 : 0;
    } else {
      pulses += line.find("pattern 8") != std::string::npos ? 1 : 0;
    }
  }
  EXPECT_EQ(stills, 120) << out;
  EXPECT_EQ(pulsesBefore, 0) << out;
  EXPECT_EQ(pulses, 29) << out;

  Picture shake, still;
  ASSERT_TRUE(read_bmp(dir / "option_2_shake.bmp", shake));
  ASSERT_TRUE(read_bmp(dir / "option_2_still.bmp", still));
  const opt::Colour* c = opt::kRumblePictureColours;
  const float y = pictureY(0);
  // Shaking: cnt1 or cnt2 (the shot may come a step late), never both, and not cnt0.
  const bool one = shows(shake, pictureX(1), y, c[1]), two = shows(shake, pictureX(2), y, c[2]);
  EXPECT_NE(one, two) << "cnt1 " << screen_pixel(shake, pictureX(1), y) << ", cnt2 " << screen_pixel(shake, pictureX(2), y);
  EXPECT_FALSE(shows(shake, pictureX(0), y, c[0])) << screen_pixel(shake, pictureX(0), y);
  // Still: cnt0 alone, whole in its 32 x 40 rectangle.
  for (const float dx : {-13.0f, 0.0f, 13.0f}) {
    for (const float dy : {-17.0f, 0.0f, 17.0f}) {
      EXPECT_TRUE(shows(still, pictureX(0) + dx, y + dy, c[0])) << dx << "," << dy << ": " << screen_pixel(still, pictureX(0) + dx, y + dy);
    }
  }
  EXPECT_FALSE(shows(still, pictureX(0) + 19.0f, y, c[0])) << "right of cnt0: " << screen_pixel(still, pictureX(0) + 19.0f, y);
  EXPECT_FALSE(shows(still, pictureX(0), y + 23.0f, c[0])) << "below cnt0: " << screen_pixel(still, pictureX(0), y + 23.0f);
  EXPECT_FALSE(shows(still, pictureX(1), y, c[1])) << screen_pixel(still, pictureX(1), y);
  EXPECT_FALSE(shows(still, pictureX(2), y, c[2])) << screen_pixel(still, pictureX(2), y);
  // The Japanese bubbles are shown and opaque in the layout, yet never seen.
  for (const Picture* p : {&shake, &still}) {
    for (int item = 0; item < 2; ++item) {
      EXPECT_FALSE(shows(*p, kBubbleMidX, pictureY(item), opt::kBubbleColour)) << screen_pixel(*p, kBubbleMidX, pictureY(item));
    }
  }
}

TEST(OptionUsJpRun, TheUsMenuTestsTheRumbleWithItsPicture) { run({"us", KVR_PORT_EXE, false}); }

TEST(OptionUsJpRun, TheJapaneseMenuTestsTheRumbleWithItsPicture) { run({"japan", KVR_PORT_JP_EXE, true}); }

}  // namespace

// A test cut short by the next change keeps its number, and the next counts its own pulses: off
// (test 1, runs out), on (test 2), off again before its sequence wraps (test 3 cuts it), then on
// (test 4): the shake shot is test 4's, and test 3, which never pulsed, takes no still shot.
TEST(OptionUsJpRun, AChangeThatCutsTheTestShortStartsTheNextTestAfresh) {
  ScratchDir dir;
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  const std::string keys = std::string(kKeys) + ",+1600-1604:A,+1760-1764:A";
  GameProcess game(dir,
                   {"KVR_PORT_OPTION_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_TRACE=option", "KVR_PORT_FF=4",
                    "KVR_PORT_PADSCRIPT=" + keys, "SDL_AUDIO_DRIVER=dummy"},
                   write_disc(dir, options));
  ASSERT_TRUE(game.wait_until([&] {
    const std::string err = game.err();
    return err.find("[port] screenshot option_4_shake.bmp: saved") != std::string::npos ||
           err.find("[port] screenshot option_3_shake.bmp: saved") != std::string::npos;
  })) << game.both();
  const std::string out = game.out();
  ASSERT_NE(in_order(out, 0, {"[screen] option test: ended", "[screen] option shot option_2_shake.bmp asked for",
                              "[screen] option test: cut at", "[screen] option test: ended",
                              "[screen] option shot option_4_shake.bmp asked for"}),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("option_3_"), std::string::npos) << out;
}
