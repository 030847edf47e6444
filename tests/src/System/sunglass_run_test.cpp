// The sunglasses tint in a stage of the real kvr_port on the synthetic disc, on lavapipe under
// Xvfb. Outside the hub its resting alpha is 0, so that the stage's own picture shows; the tint's
// fade to the dark level (KVR_PORT_DEBUG_CALL "sunglass0", as the script built-in with a false
// argument) then lays black at alpha 100 over it: each channel c becomes trunc-rounded
// c x (1 - 100 / 255), checked at chosen points against the untinted shot of the same run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

constexpr int kFirstShot = 200, kLastShot = 900, kShotStep = 10;

std::string rgb(const std::uint8_t* at) {
  return std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]);
}

// The number after `text` in the first line holding it; -1 when none.
int loggedNumber(const std::string& out, const std::string& text) {
  const std::size_t at = out.find(text);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + text.size());
}

TEST(SunglassRun, TheTintsFadeDarkensTheStageByItsAlpha) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene())});
  const std::string disc = write_disc(dir, options);
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_DEBUG_CALL=sunglass0@+120", "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + shots, "SDL_AUDIO_DRIVER=dummy"},
                   disc);
  ASSERT_TRUE(game.wait_for("screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", GameProcess::Stream::kBoth))
      << game.both();
  const std::string out = game.out();
  const int changed = loggedNumber(out, "[port] KVR_PORT_DEBUG_CALL: sunglass 0 at frame ");
  ASSERT_GT(changed, 0) << game.both();
  EXPECT_NE(out.find("sunglass 0 at frame " + std::to_string(changed) + ": changing"), std::string::npos) << out;
  // The stage's picture repeats every kPeriod frames (its scene's own animation): the last shots
  // before the change show it so at the points, and a shot whole periods later, well after the
  // change's 100 frames, must show the same picture under black at alpha 100.
  constexpr int kPeriod = 20;
  const int before = (changed - kShotStep) / kShotStep * kShotStep;
  const int after = before + 8 * kPeriod;
  ASSERT_GE(before - kPeriod, kFirstShot);
  ASSERT_LE(after, kLastShot);
  Picture plain, earlier, tinted;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(before) + ".bmp"), plain));
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(before - kPeriod) + ".bmp"), earlier));
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(after) + ".bmp"), tinted));
  ASSERT_EQ(plain.width, tinted.width);
  const double keep = 1.0 - 100.0 / 255.0;
  int bright = 0;
  for (int i = 1; i <= 7; ++i) {
    for (int j = 2; j <= 5; ++j) {
      const double x = 640.0 * i / 8.0, y = 448.0 * j / 6.0;
      const std::uint8_t* a = at_frame(plain, x, y);
      const std::uint8_t* e = at_frame(earlier, x, y);
      const std::uint8_t* b = at_frame(tinted, x, y);
      const std::string where = "at " + std::to_string(x) + ", " + std::to_string(y) + " in shots " +
                                std::to_string(before - kPeriod) + ", " + std::to_string(before) + " and " +
                                std::to_string(after);
      ASSERT_TRUE(near(e, a[0], a[1], a[2], 2)) << "the untinted picture repeats " << where << ": " << rgb(e) << " then "
                                                << rgb(a);
      EXPECT_TRUE(near(b, static_cast<int>(a[0] * keep + 0.5), static_cast<int>(a[1] * keep + 0.5),
                       static_cast<int>(a[2] * keep + 0.5), 2))
          << where << ": " << rgb(a) << " tinted " << rgb(b);
      bright += a[0] + a[1] + a[2] > 200 ? 1 : 0;
    }
  }
  EXPECT_GE(bright, 20) << "the points show the stage";
}

}  // namespace
