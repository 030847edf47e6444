// The real kvr_port with the water gun worn: a plain stage (area 7) whose player starts with a
// full tank (2100 units, given in hundredths) and the spray nozzle; the pad script holds R. The
// move log's gun line shows, logic frame by logic frame, the tank, the nozzle and its spray ratio:
// none before R, then the pressure rule with the default files (counter target 38400, rising 256 a
// frame, ratio = the rise left / 65536, times 10 and at most 1 for the spray nozzle), one drop a
// frame while the ratio is above 0, and the tank unchanged (the default files cost no water). The
// effect trace shows the player's spray-walk drip asked for on each of those frames, and the
// nozzle smoke on exactly the frames that emitted drops. On the movement stage's one-coloured
// floor a window shot of the spray is read by the drops' refraction, tint and glint over it, and
// one before it shows the nozzle in the backpack's skin.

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
#include "tools/fixtures/game_disc/drop_art.h"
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
// taken before the first drop. The disc's drop art is flat (drop_art.h), so every floor pixel
// that the spray changed is worked out from the floor colour F alone:
// - a wet floor: the sticker volumes leave alpha 128 where the floor cuts them, and the mask lays
//   the juice colour J = (60, 70, 120) over it by that alpha: W = F + (J - F) x 128/255;
// - a flying drop over a base B (F or W): the refraction (the reference texel shifts nothing)
//   shows the frame copied before the drops, S (B, or at a wet spot's rim a mix of F and W, and
//   stored as RGB565; by the floor's edge it mixes in what lies beyond, so pixels within 2 of the
//   edge are not read), darkened by the mask's colour 192 at the mask's full alpha: S x 192/255,
//   whatever the number n of drops over the pixel; the n bodies (J at alpha 20 + 80 = 100) blend
//   over that, c := J + (c - J) x 155/255 each; the n glints add the second specular colour
//   (142, 142, 158) x 64/255 each (the black glint texture picks it, its alpha 64), saturating.
// The frame buffer rounds each layer and the copy keeps 5 or 6 bits, so each value is matched
// within a few units that shrink with each body layer. Where the drops are is not logged, so the
// shot is read by colour, not by the drops' projected places.
TEST(WaterGunRun, SprayedDropsRefractTintAndGlintOverTheFloor) {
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
  EXPECT_EQ(game.both().find("[water]"), std::string::npos) << "the disc's drop art was refused:\n" << game.both();
  const std::vector<Gun> guns = guns_of(game.out());
  std::size_t first = 0;
  while (first < guns.size() && guns[first].drops == 0) ++first;
  ASSERT_LT(first, guns.size()) << "no drop sprayed";

  const double juice[3] = {60.0, 70.0, 120.0}, keep = 155.0 / 255.0, wetAlpha = 128.0 / 255.0;
  const double mask = fx::kDropMaskTexel[0] / 255.0, glintAlpha = fx::kDropSpecTexel[3] / 255.0;
  const double glint[3] = {142.0 * glintAlpha, 142.0 * glintAlpha, 158.0 * glintAlpha};
  const std::uint8_t* floor = fx::kMoveFloorColor;
  double dryBase[3], wetBase[3];
  for (int k = 0; k < 3; ++k) {
    dryBase[k] = floor[k];
    wetBase[k] = floor[k] + (juice[k] - floor[k]) * wetAlpha;
  }
  const auto near = [](const std::uint8_t* pixel, const double c[3], double tolerance) {
    for (int k = 0; k < 3; ++k)
      if (std::fabs(pixel[k] - c[k]) > tolerance) return false;
    return true;
  };
  // The number of flying drops over a pixel whose refracted texel is `s`, or -1 when none up to 12.
  const auto layers = [&](const std::uint8_t* pixel, const double s[3]) {
    double body[3] = {s[0] * mask, s[1] * mask, s[2] * mask};
    double tolerance = 8.0 * mask;
    for (int n = 1; n <= 12; ++n) {
      double c[3];
      for (int k = 0; k < 3; ++k) {
        body[k] = juice[k] + (body[k] - juice[k]) * keep;
        c[k] = std::fmin(255.0, body[k] + n * glint[k]);
      }
      tolerance *= keep;
      if (near(pixel, c, 3.0 + tolerance)) return n;
    }
    return -1;
  };
  // Flying drops over the floor, over a wet spot or over a wet spot's rim (the copy halves the
  // frame, so a texel there mixes a quarter, half or three quarters of each).
  const auto flying = [&](const std::uint8_t* pixel) {
    for (int q = 0; q <= 4; ++q) {
      double s[3];
      for (int k = 0; k < 3; ++k) s[k] = dryBase[k] + (wetBase[k] - dryBase[k]) * q / 4.0;
      if (const int n = layers(pixel, s); n > 0) return n;
    }
    return -1;
  };
  // Which shot shows the spray is read from the shots themselves: a loaded machine runs logic
  // frames ahead of the program frames the shots count. The stage fades in from black, and its
  // dimmed floor may pass for drops: only shots with at least nine tenths of the most plain floor
  // any shot shows are read. The wet shot: of those, the one with the most pixels of drops over
  // each other (a slow game's shots may catch the spray only as it starts or ends), then of drops;
  // the dry one: of those before it, the one with the most plain floor.
  std::vector<Picture> pictures;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    pictures.emplace_back();
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), pictures.back())) << f;
  }
  const auto count = [&](const Picture& p, int* plain, int* drops, int* layered) {
    *plain = *drops = *layered = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* c = p.at(x, y);
        if (c[0] == floor[0] && c[1] == floor[1] && c[2] == floor[2]) ++*plain;
        else if (const int n = flying(c); n > 0) ++*drops, *layered += n > 1;
      }
  };
  std::vector<int> plains(pictures.size()), drops(pictures.size()), layered(pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) count(pictures[i], &plains[i], &drops[i], &layered[i]);
  const int mostFloor = *std::max_element(plains.begin(), plains.end());
  const auto lit = [&](std::size_t i) { return plains[i] * 10 >= mostFloor * 9; };
  std::size_t firstLit = 0;
  while (!lit(firstLit)) ++firstLit;
  std::size_t wetAt = firstLit, dryAt = 0;
  for (std::size_t i = firstLit; i < pictures.size(); ++i)
    if (layered[i] > layered[wetAt] || (layered[i] == layered[wetAt] && drops[i] > drops[wetAt])) wetAt = i;
  int mostPlain = -1;
  for (std::size_t i = firstLit; i < wetAt; ++i)
    if (plains[i] > mostPlain) mostPlain = plains[i], dryAt = i;
  ASSERT_GE(mostPlain, 0) << "no shot of the stage before the spray's";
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
      // By the floor's edge a drop refracts a texel that mixes in what lies beyond it.
      bool edge = false;
      for (int v = y - 2; v <= y + 2; ++v)
        for (int u = x - 2; u <= x + 2; ++u) {
          if (!dry.inside(u, v)) continue;
          const std::uint8_t* e = dry.at(u, v);
          edge = edge || e[0] != floor[0] || e[1] != floor[1] || e[2] != floor[2];
        }
      if (edge) continue;
      const std::uint8_t* w = wet.at(x, y);
      if (w[0] == d[0] && w[1] == d[1] && w[2] == d[2]) continue;
      const int n = flying(w);
      if (n == 1) {
        ++oneLayer;
      } else if (n > 1) {
        ++more;
      } else if (near(w, wetBase, 3.0)) {
        ++stickered;
      } else if (wrong++ == 0) {
        firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(w[0]) + "," +
                     std::to_string(w[1]) + "," + std::to_string(w[2]);
      }
    }
  }
  EXPECT_GT(floorPixels, wet.width * wet.height / 2) << "the dry shot shows little floor";
  EXPECT_EQ(wrong, 0) << "floor pixels the drops cannot have made, the first at " << firstWrong << " (" << oneLayer
                      << " of one drop, " << more << " of more, " << stickered << " wet)";
  EXPECT_GT(oneLayer, 100) << "hardly a drop over the floor (" << more << " of more layers, " << stickered
                           << " wet)";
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
