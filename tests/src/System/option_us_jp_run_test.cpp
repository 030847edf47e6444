// The option menu of the real kvr_port (US disc) and kvr_port_jp (Japanese disc) on lavapipe under
// Xvfb: from the file list of an empty card the hero walks east into the option area, which opens
// the menu; a jump turns the rumble off (the still picture: channels cleared until its 121-frame
// sequence wraps), a second turns it on (the shaking picture: pattern 8 on each cnt1 and cnt2 step
// until its 273-frame sequence wraps). The menu's shots at the 10th pulse and at the 30th still
// step after the shaking are read where the layout puts cnt0, cnt1 and cnt2 (and, in Japan, the
// bubbles, which stay transparent). Fast forward (4 frames a retrace) keeps the runs short. The US
// checks share one run of the program, whose script goes on past the Japanese one's.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// To the file list as the menu path's option run, without its idle frames (the file list opens at
// the second START, the hero stands against the area's wall 140 frames into the walk), then east
// into the option area; jumps on the spot at 950 (rumble off) and 1110 (on, after the still test's
// 121 reads).
const char* const kKeys =
    "+20-24:START,+250-254:START,+450-650/40:A,+700-900:G1700;0,+950-954:A,+1110-1114:A";

// Then, once the shaking test has wrapped: off (test 3, runs out), on (test 4), off again before
// its sequence wraps (test 5 cuts it), then on (test 6).
const char* const kCutKeys = ",+1230-1234:A,+1310-1314:A,+1350-1354:A,+1430-1434:A";

struct Build {
  const char* name;
  const char* exe;
  bool japan;
};
const Build kUs{"us", KVR_PORT_EXE, false}, kJapan{"japan", KVR_PORT_JP_EXE, true};

// The program on the build's disc with the keys, in a scratch folder of its own.
struct Run {
  ScratchDir dir;
  std::unique_ptr<GameProcess> game;
};

std::unique_ptr<Run> start(const Build& b, const std::string& keys) {
  auto run = std::make_unique<Run>();
  kvr::fixtures::GameDiscOptions options;
  options.titleScreen = true;
  options.performCamera = true;
  if (b.japan) {
    options.gameId = "RQVJ5X";
    options.japan = true;
  }
  const std::string disc = write_disc(run->dir, options);
  run->game = std::make_unique<GameProcess>(
      run->dir,
      std::vector<std::string>{"KVR_PORT_OPTION_SHOTS=1", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_TRACE=option",
                               "KVR_PORT_FF=4", "KVR_PORT_PADSCRIPT=" + keys, "SDL_AUDIO_DRIVER=dummy"},
      disc, b.exe);
  return run;
}

// Where the trace's line of the n-th test end (from 1) starts; npos before it.
std::size_t test_end(const std::string& out, int n) {
  std::size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) {
    at = out.find("[screen] option test: ended", at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) break;
  }
  return at;
}

// Waits for the second test's end and its still shot (false when they never come).
bool rumble_tests_done(GameProcess& game) {
  return game.wait_until([&] { return test_end(game.out(), 2) != std::string::npos; }) &&
         game.wait_for("[port] screenshot option_2_still.bmp: saved", true);
}

// The US run, shared by the US checks: it goes on to the tests cut short, and is stopped once test
// 6 (or, out of turn, test 5) has saved its shake shot, so that it does not run on beside the
// Japanese one.
Run& us_run() {
  static const std::unique_ptr<Run> run = [] {
    std::unique_ptr<Run> r = start(kUs, std::string(kKeys) + kCutKeys);
    r->game->wait_until([&] {
      const std::string err = r->game->err();
      return err.find("[port] screenshot option_6_shake.bmp: saved") != std::string::npos ||
             err.find("[port] screenshot option_5_shake.bmp: saved") != std::string::npos;
    });
    r->game->stop();
    return r;
  }();
  return *run;
}

// The first two tests: the trace's steps, and the shots at the rumble picture's pixels.
void check(const Build& b, Run& run) {
  GameProcess& game = *run.game;
  ASSERT_TRUE(rumble_tests_done(game)) << game.both();
  const std::string out = game.out();
  const std::size_t first = test_end(out, 1), second = test_end(out, 2);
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
  ASSERT_TRUE(read_bmp(run.dir / "option_2_shake.bmp", shake));
  ASSERT_TRUE(read_bmp(run.dir / "option_2_still.bmp", still));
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

TEST(OptionUsJpRun, TheUsMenuTestsTheRumbleWithItsPicture) { check(kUs, us_run()); }

TEST(OptionUsJpRun, TheJapaneseMenuTestsTheRumbleWithItsPicture) { check(kJapan, *start(kJapan, kKeys)); }

// A test cut short by the next change keeps its number, and the next counts its own pulses: off
// (test 3, runs out), on (test 4), off again before its sequence wraps (test 5 cuts it), then on
// (test 6): the shake shot is test 6's, and tests 3 and 5, which never pulsed, take no shot.
TEST(OptionUsJpRun, AChangeThatCutsTheTestShortStartsTheNextTestAfresh) {
  GameProcess& game = *us_run().game;
  ASSERT_TRUE(rumble_tests_done(game)) << game.both();
  const std::string out = game.out();
  ASSERT_NE(in_order(out, test_end(out, 2) + 1,
                     {"[screen] option test: ended", "[screen] option shot option_4_shake.bmp asked for",
                      "[screen] option test: cut at", "[screen] option test: ended",
                      "[screen] option shot option_6_shake.bmp asked for"}),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("option_3_"), std::string::npos) << out;
  EXPECT_EQ(out.find("option_5_"), std::string::npos) << out;
}

}  // namespace
