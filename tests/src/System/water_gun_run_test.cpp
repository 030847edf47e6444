// The real kvr_port with the water gun worn: a plain stage (area 7) whose player starts with a
// full tank (2100 units, given in hundredths) and the spray nozzle; the pad script holds R. The
// move log's gun line shows, logic frame by logic frame, the tank, the nozzle and its spray ratio:
// none before R, then the pressure rule with the default files (counter target 38400, rising 256 a
// frame, ratio = the rise left / 65536, times 10 and at most 1 for the spray nozzle), one drop a
// frame while the ratio is above 0, and the tank unchanged (the default files cost no water). The
// effect trace shows the player's spray-walk drip asked for on each of those frames, and the
// nozzle smoke on exactly the frames that emitted drops. On the movement stage's one-coloured
// floor a window shot of the spray is read by the drops' colours, and one before it shows the
// nozzle in the backpack's skin.

#include <algorithm>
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
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/hero_backpack.h"
#include "tools/fixtures/game_disc/move_stage.h"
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
  fx::StageOptions stage;
  stage.player = fx::gun_player_block();
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  return write_disc(dir, options);
}

constexpr int kRFrom = 60, kRReads = 60;

TEST(WaterGunRun, HeldRSpraysByThePressureRule) {
  ScratchDir dir;
  // R held for 150 reads: at least 150 logic frames however few a loaded machine runs per read, so
  // the pressure always runs out while R is still held.
  constexpr int kHoldReads = 150;
  const std::string script =
      "KVR_PORT_PADSCRIPT=+" + std::to_string(kRFrom) + "-" + std::to_string(kRFrom + kHoldReads) + ":R";
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,effect", script},
                   write_gun_disc(dir));
  std::vector<Gun> guns;
  game.wait_until([&] {
    guns = guns_of(game.out());
    return guns.size() >= static_cast<std::size_t>((kRFrom + kHoldReads) * 4 + 100);
  });
  ASSERT_GE(guns.size(), static_cast<std::size_t>((kRFrom + kHoldReads) * 4 + 100)) << game.both();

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
  // The nozzle smoke (effect 269 at the spray nozzle's one muzzle) is asked for in the gun's
  // movement pass, after the frame's emission and before the frame's move and gun lines: once in
  // each logic frame whose gun line shows drops emitted, never in another.
  std::istringstream again(game.out());
  std::size_t smokeFrames = 0, dropFrames = 0, pending = 0;
  for (std::string line; std::getline(again, line);) {
    if (line == "[trace] effect 269") {
      ++pending;
      continue;
    }
    Gun g;
    if (std::sscanf(line.c_str(), "[trace] f%u gun water %d tank %d kind %u ratio %f drops %u", &g.frame, &g.water,
                    &g.tank, &g.kind, &g.ratio, &g.drops) != 6) {
      continue;
    }
    EXPECT_EQ(pending, g.drops > 0 ? 1u : 0u) << "logic frame " << g.frame << " with " << g.drops << " drops";
    smokeFrames += pending > 0 ? 1 : 0;
    dropFrames += g.drops > 0 ? 1 : 0;
    pending = 0;
  }
  EXPECT_GT(dropFrames, 100u);
  EXPECT_EQ(smokeFrames, dropFrames);
}

// The player with the gun worn and a full tank on the movement stage's floor (as area 7, whose
// floor is drawn in one unlit colour), on a disc whose perform lists run the drop manager and,
// with `splashes`, the splash sprites.
std::string write_floor_gun_disc(const ScratchDir& dir, bool splashes) {
  fx::SceneBlock player("Ruvio", fx::sjis("ルヴィオ"));
  fx::scene_position(player, fx::kMoveStartX, fx::kMoveFloorHeight, fx::kMoveStartZ);
  player.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
  fx::scene_light_map(player, {});
  player.u32(210000).u32(0);
  fx::GameDiscOptions options;
  options.performDrops = true;
  options.performSplashes = splashes;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::move_stage_archive(player)});
  return write_disc(dir, options);
}

// The drops in the window: R held on the movement floor; a shot of the spray set beside a dry shot
// taken before the first drop. Every floor pixel that the spray changed holds what the drop
// drawing makes of the floor's colour (70, 110, 230): n flying drops of the body colour of juice 0
// (60, 70, 120) at alpha 20 + the drop alpha 80 = 100 blended over it (each layer c := 60 + (c -
// 60) x 155/255 for red, and so on; one layer gives (66.1, 94.3, 186.9)), or the floor sticker's
// grey 128 added to it ((198, 238, 255), the blue saturated), with flying drops over that. Within 2
// of each layer's value (the frame buffer rounds every layer). Where the drops are is not logged,
// so the shot is read by colour, not by the drops' projected places.
TEST(WaterGunRun, SprayedDropsTintTheFloorByTheirColourAndAlpha) {
  constexpr int kFirstShot = 200, kShotStep = 8, kLastShot = 896;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  const std::string script =
      "KVR_PORT_PADSCRIPT=+" + std::to_string(kRFrom) + "-" + std::to_string(kRFrom + kRReads) + ":R";
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots,
                         script},
                   // The splash sprites, which tint the floor too, are left out: the picture reads the drops.
                   write_floor_gun_disc(dir, false));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  const std::vector<Gun> guns = guns_of(game.out());
  std::size_t first = 0;
  while (first < guns.size() && guns[first].drops == 0) ++first;
  ASSERT_LT(first, guns.size()) << "no drop sprayed";

  const double drop[3] = {60.0, 70.0, 120.0}, keep = 155.0 / 255.0;
  const std::uint8_t* floor = fx::kMoveFloorColor;
  const double sticker[3] = {std::fmin(floor[0] + 128.0, 255.0), std::fmin(floor[1] + 128.0, 255.0),
                             std::fmin(floor[2] + 128.0, 255.0)};
  // The layers over `base` that `pixel` matches (0: the base itself), -1 for none up to 12.
  const auto layers = [&](const std::uint8_t* pixel, const double base[3]) {
    double c[3] = {base[0], base[1], base[2]};
    for (int n = 0; n <= 12; ++n) {
      if (std::fabs(pixel[0] - c[0]) <= 2.0 && std::fabs(pixel[1] - c[1]) <= 2.0 && std::fabs(pixel[2] - c[2]) <= 2.0)
        return n;
      for (int k = 0; k < 3; ++k) c[k] = drop[k] + (c[k] - drop[k]) * keep;
    }
    return -1;
  };
  const double floorBase[3] = {static_cast<double>(floor[0]), floor[1] + 0.0, floor[2] + 0.0};
  // Which shot shows the spray is read from the shots themselves: a loaded machine runs logic
  // frames ahead of the program frames the shots count. The wet shot: the one with the most pixels
  // of flying drops over the floor; the dry one: of the shots before it, the one with the most
  // plain floor, which must show no drop.
  std::vector<Picture> pictures;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    pictures.emplace_back();
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), pictures.back())) << f;
  }
  const auto count = [&](const Picture& p, int* plain, int* flying) {
    *plain = *flying = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* c = p.at(x, y);
        if (c[0] == floor[0] && c[1] == floor[1] && c[2] == floor[2]) ++*plain;
        else if (layers(c, floorBase) > 0) ++*flying;
      }
  };
  std::size_t wetAt = 0, dryAt = 0;
  int best = -1;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    int plain = 0, flying = 0;
    count(pictures[i], &plain, &flying);
    if (flying > best) best = flying, wetAt = i;
  }
  int mostPlain = -1;
  for (std::size_t i = 0; i < wetAt; ++i) {
    int plain = 0, flying = 0;
    count(pictures[i], &plain, &flying);
    if (flying == 0 && plain > mostPlain) mostPlain = plain, dryAt = i;
  }
  ASSERT_GE(mostPlain, 0) << "no shot without drops before the spray's";
  const Picture& dry = pictures[dryAt];
  const Picture& wet = pictures[wetAt];
  ASSERT_EQ(dry.width, wet.width);
  ASSERT_EQ(dry.height, wet.height);

  int floorPixels = 0, oneLayer = 0, more = 0, stickered = 0, wrong = 0;
  std::string firstWrong;
  for (int y = 0; y < wet.height; ++y) {
    for (int x = 0; x < wet.width; ++x) {
      const std::uint8_t* d = dry.at(x, y);
      if (d[0] != floor[0] || d[1] != floor[1] || d[2] != floor[2]) continue;
      ++floorPixels;
      const std::uint8_t* w = wet.at(x, y);
      if (w[0] == d[0] && w[1] == d[1] && w[2] == d[2]) continue;
      const int n = layers(w, floorBase);
      if (n == 1) {
        ++oneLayer;
      } else if (n > 1) {
        ++more;
      } else if (layers(w, sticker) >= 0) {
        ++stickered;
      } else if (wrong++ == 0) {
        firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(w[0]) + "," +
                     std::to_string(w[1]) + "," + std::to_string(w[2]);
      }
    }
  }
  EXPECT_GT(floorPixels, wet.width * wet.height / 2) << "the dry shot shows little floor";
  EXPECT_EQ(wrong, 0) << "floor pixels the drops cannot have made, the first at " << firstWrong;
  EXPECT_GT(oneLayer, 100) << "hardly a drop over the floor (" << more << " of more layers, " << stickered
                           << " stickered)";
  EXPECT_GT(more, 50) << "no drops over each other";
}

// The backpack in the window, before any spray: every nozzle model is drawn with its one unlit
// material showing its texture "H_watergun_main_dummy" unchanged (texture x white); the gun puts
// the backpack body's texture (the skin, one colour) in its place, so the spray nozzle on the
// player's back shows the skin's colour exactly and the placeholder's colour nowhere. Neither
// colour is drawn by anything else on the movement stage.
TEST(WaterGunRun, TheNozzleWearsTheBackpacksSkin) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=500"},
                   write_floor_gun_disc(dir, false));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_500.bmp: saved", true)) << game.both();
  Picture shot;
  ASSERT_TRUE(read_bmp(dir / "shot_500.bmp", shot));
  const auto count = [&](const std::uint8_t* colour) {
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const std::uint8_t* c = shot.at(x, y);
        n += c[0] == colour[0] && c[1] == colour[1] && c[2] == colour[2] ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(count(fx::kBackpackSkinColor), 50) << "the nozzle is not drawn in the backpack's skin";
  EXPECT_EQ(count(fx::kNozzleDummyColor), 0) << "the nozzle still shows its placeholder";
  EXPECT_EQ(count(fx::kNozzleOwnColor), 0) << "the nozzle shows a texture it does not sample";
}

// The splash sprites in the window: R held on the movement floor as above, with the splash sprites
// performed. Each sprite is its texture (black, opaque) through the splash stage (colour = register
// 0 x (1 - texture) + texture: the splash colour (168, 203, 227)) at the alpha of its life, blended
// over what lies below: over the floor (70, 110, 230) a pixel of f + a x (s - f) for a sprite of
// alpha a. Where the sprites are drawn depends on each one's fall and life at a display frame no
// log gives, so the shots are read by colour: a shot taken while the spray lands shows many floor
// pixels on that line well away from the floor (a at least 0.3), a shot before it none, and every
// splash the drops left is logged on the floor (the drops land there). (Without the sprites'
// passes the drop picture above finds no such pixel.)
TEST(WaterGunRun, SplashSpritesTintTheFloorInTheSplashColour) {
  constexpr int kFirstShot = 200, kShotStep = 8, kLastShot = 896;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  const std::string script =
      "KVR_PORT_PADSCRIPT=+" + std::to_string(kRFrom) + "-" + std::to_string(kRFrom + kRReads) + ":R";
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,effect", "KVR_PORT_SHOT_WINDOW=1",
                         "KVR_PORT_SHOT=" + shots, script},
                   write_floor_gun_disc(dir, true));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  std::istringstream lines(game.out());
  std::size_t splashes = 0;
  for (std::string line; std::getline(lines, line);) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (std::sscanf(line.c_str(), "[trace] splash %f %f %f", &x, &y, &z) != 3) continue;
    ++splashes;
    EXPECT_NEAR(y, fx::kMoveFloorHeight, 1.0f) << line;
  }
  ASSERT_GT(splashes, 10u) << "the drops left hardly a splash";

  const std::uint8_t* floor = fx::kMoveFloorColor;
  const double splash[3] = {168.0, 203.0, 227.0};
  // Floor pixels under one sprite of alpha 0.3 or more.
  const auto splashed = [&](const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* c = p.at(x, y);
        const double a = (c[0] - floor[0]) / (splash[0] - floor[0]);
        if (a < 0.3 || a > 1.01) continue;
        bool on = true;
        for (int k = 1; k < 3; ++k) on = on && std::fabs(c[k] - (floor[k] + a * (splash[k] - floor[k]))) <= 3.0;
        n += on ? 1 : 0;
      }
    return n;
  };
  int most = 0, mostAt = -1;
  std::vector<int> counts;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    counts.push_back(splashed(p));
    if (counts.back() > most) most = counts.back(), mostAt = f;
  }
  EXPECT_GT(most, 300) << "no shot shows the splash sprites over the floor (at most " << most << ", shot " << mostAt
                        << ")";
  // Before the spray: a shot of the floor without them (the program may run a frame or two ahead of
  // the shots, so the first shots are not counted on to be before R).
  bool dry = false;
  for (int f = kFirstShot, i = 0; f < mostAt; f += kShotStep, ++i) dry = dry || counts[i] == 0;
  EXPECT_TRUE(dry) << "every shot before the most splashed one shows the splash colour";
}

}  // namespace
