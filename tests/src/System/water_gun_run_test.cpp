// The real kvr_port with the water gun worn: a plain stage (area 7) whose player starts with a
// full tank (2100 units, given in hundredths) and the spray nozzle; the pad script holds R. The
// move log's gun line shows, logic frame by logic frame, the tank, the nozzle and its spray ratio:
// none before R, then the pressure rule with the default files (counter target 38400, rising 256 a
// frame, ratio = the rise left / 65536, times 10 and at most 1 for the spray nozzle), one drop a
// frame while the ratio is above 0, and the tank unchanged (the default files cost no water). The
// effect trace shows the player's spray-walk drip asked for on each of those frames.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

struct Gun {
  unsigned frame = 0;
  int water = 0, tank = 0;
  unsigned kind = 0;
  float ratio = 0.0f;
  unsigned drops = 0;
};

std::vector<Gun> guns_of(const std::string& out) {
  std::vector<Gun> guns;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Gun g;
    if (std::sscanf(line.c_str(), "[trace] f%u gun water %d tank %d kind %u ratio %f drops %u", &g.frame, &g.water,
                    &g.tank, &g.kind, &g.ratio, &g.drops) == 6) {
      guns.push_back(g);
    }
  }
  return guns;
}

// The player on the stage's floor with 210000 hundredths of water and the gun worn (flag bit 0
// clear).
std::string write_gun_disc(const ScratchDir& dir) {
  fx::SceneBlock player("Ruvio", fx::sjis("ルヴィオ"));
  fx::scene_position(player, 0.0f, 0.0f, 0.0f);
  player.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
  fx::scene_light_map(player, {});
  player.u32(210000).u32(0);
  fx::StageOptions stage;
  stage.player = player;
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  return write_disc(dir, options);
}

constexpr int kRFrom = 60, kRReads = 60;

TEST(WaterGunRun, HeldRSpraysByThePressureRule) {
  ScratchDir dir;
  const std::string script =
      "KVR_PORT_PADSCRIPT=+" + std::to_string(kRFrom) + "-" + std::to_string(kRFrom + kRReads) + ":R";
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,effect", script},
                   write_gun_disc(dir));
  // R is held for 60 reads of 4 logic frames each: 240 frames, past the 150 the pressure lasts.
  std::vector<Gun> guns;
  for (int i = 0; i < 1800; ++i) {
    guns = guns_of(game.out());
    if (guns.size() >= static_cast<std::size_t>((kRFrom + kRReads) * 4 + 100)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(guns.size(), static_cast<std::size_t>((kRFrom + kRReads) * 4 + 100)) << game.both();

  std::size_t first = 0;
  while (first < guns.size() && guns[first].ratio == 0.0f) ++first;
  ASSERT_LT(first, guns.size()) << "R never sprayed";
  ASSERT_GT(first, 100u) << "sprayed before R";
  // The gun emits only once the body's spray state has let go of the arms (a few display frames
  // after R), then one drop a frame while the pressure lasts.
  std::size_t emitting = first;
  while (emitting < guns.size() && guns[emitting].drops == 0) ++emitting;
  ASSERT_LT(emitting, first + 60) << "no drop within 60 logic frames of R";
  for (std::size_t i = 0; i < guns.size(); ++i) {
    const Gun& g = guns[i];
    SCOPED_TRACE("logic frame " + std::to_string(i) + " (R from " + std::to_string(first) + ")");
    EXPECT_EQ(g.water, 2100);
    EXPECT_EQ(g.tank, 2100);
    EXPECT_EQ(g.kind, 0u);
    float ratio = 0.0f;
    if (i >= first) {
      const std::int32_t k = static_cast<std::int32_t>(i - first);
      const float rise = k < 150 ? static_cast<float>(38400 - 256 * k) / 65536.0f : 0.0f;
      ratio = std::fmin(1.0f, rise * 10.0f);
    }
    EXPECT_EQ(g.ratio, ratio);
    EXPECT_EQ(g.drops, ratio > 0.0f && i >= emitting ? 1u : 0u);
    if (::testing::Test::HasFailure()) break;
  }
  // While the gun sprays on dry ground the player's spray-walk drip (effect 13 at the head) is asked
  // for every logic frame: as many effect lines as frames with a spray ratio above 0.
  std::size_t sprayFrames = 0;
  for (const Gun& g : guns) sprayFrames += g.ratio > 0.0f ? 1 : 0;
  std::istringstream lines(game.out());
  std::size_t drips = 0;
  for (std::string line; std::getline(lines, line);) drips += line == "[trace] effect 13" ? 1 : 0;
  EXPECT_EQ(drips, sprayFrames) << game.both();
}

}  // namespace
