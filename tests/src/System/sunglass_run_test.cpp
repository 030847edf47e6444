// The sunglasses tint in a stage of the real kvr_port on the synthetic disc, on lavapipe under
// Xvfb. Outside the hub its resting alpha is 0, so that the stage's own picture shows; the tint's
// fade to the dark level (KVR_PORT_DEBUG_CALL "sunglass0", as the script built-in with a false
// argument) then lays black at alpha 100 over it: each channel c becomes c x (1 - 100 / 255),
// checked at chosen points against the untinted shots of the same run.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
  // The stage's own animation changes its picture from frame to frame: at each point the shots of
  // the last kReference frames before the change give the colours it shows untinted, and every shot
  // from kSettle frames after it (the change takes 100) must show one of them under black at alpha
  // 100. Shots may land a frame or two late on a loaded machine: the margins take that.
  constexpr int kReference = 60, kSettle = 130;
  std::vector<Picture> plain, tinted;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    const bool reference = f < changed - kShotStep && f >= changed - kShotStep - kReference;
    if (!reference && f < changed + kSettle) continue;
    Picture q;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), q)) << f;
    (reference ? plain : tinted).push_back(q);
  }
  ASSERT_GE(plain.size(), 4u) << "changed at frame " << changed;
  ASSERT_GE(tinted.size(), 10u) << "changed at frame " << changed;
  const double keep = 1.0 - 100.0 / 255.0;
  int bright = 0;
  for (int i = 1; i <= 7; ++i) {
    for (int j = 2; j <= 5; ++j) {
      const double x = 640.0 * i / 8.0, y = 448.0 * j / 6.0;
      std::string shown;
      for (const Picture& q : plain) {
        const std::uint8_t* a = at_frame(q, x, y);
        shown += " " + rgb(a);
        bright += a[0] + a[1] + a[2] > 200 ? 1 : 0;
      }
      for (const Picture& q : tinted) {
        const std::uint8_t* b = at_frame(q, x, y);
        bool matched = false;
        for (const Picture& r : plain) {
          const std::uint8_t* a = at_frame(r, x, y);
          matched = matched || near(b, static_cast<int>(a[0] * keep + 0.5), static_cast<int>(a[1] * keep + 0.5),
                                    static_cast<int>(a[2] * keep + 0.5), 2);
        }
        EXPECT_TRUE(matched) << "at " << x << ", " << y << ": " << rgb(b) << ", untinted" << shown;
      }
    }
  }
  EXPECT_GE(bright, static_cast<int>(20 * plain.size())) << "the points show the stage";
}

}  // namespace
