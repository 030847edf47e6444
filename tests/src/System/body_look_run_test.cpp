// The real kvr_port on lavapipe: a plain stage (area 7) whose scene holds the player's goop texture
// and one goop layer around the start. The player walks into the goop and its body shows the dirt:
// the torso's material mixes its colour with the stage's goop texture by the dirt, drawn through
// the body's locked material lists. Read from window shots.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/goop_model_writer.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

// The stage's dirt: 50 a frame while walking on goop, at most 153 (0.6 of full).
constexpr float kDirtPerFrame = 50.0f;
constexpr float kDirtMax = 153.0f;
constexpr std::uint8_t kFloor[4] = {100, 100, 100, 255};

// Area 7 on a grey floor at height 0, its goop layer of kind 6 (on goop, nothing more) fully
// covered over the 512 x 512 square around the start, its scene's "map/pollution" holding the
// goop texture; the stage's "/Ruvio/Dirty.prm" sets the dirt's rate and limit.
std::string write_goop_disc(const ScratchDir& dir) {
  fx::GoopLayer layer;
  layer.kind = 6;
  const float half = 256.0f;
  layer.minU = layer.minV = -half;
  layer.maxU = layer.maxV = half;
  layer.log2Width = layer.log2Height = 4;
  fx::StageGround ground;
  const std::array<std::uint8_t, 4> grey = {kFloor[0], kFloor[1], kFloor[2], kFloor[3]};
  ground.model = fx::model::model_file(fx::map::terrain_model(fx::map::terrain_floor(20000.0f, 0.0f, grey, grey)));
  fx::ColFile col;
  fx::col_add_floor(col, 0, -4000.0f, -4000.0f, 4000.0f, 4000.0f, 0.0f);
  ground.collision = fx::col_file(col);
  const auto entry = [](const char* name, float value) {
    return fx::ParamFileEntry{fx::param_name_hash(name), name, 4, fx::be_float(value)};
  };
  ground.params = {{"ruvio/dirty.prm", fx::param_file({entry("mIncRunning", kDirtPerFrame), entry("mDirtyMax", kDirtMax)})}};
  ground.goopTable = fx::goop_table({layer});
  ground.goopImages = {
      {"pollution00.bmp", fx::goop_image(std::vector<std::uint8_t>(256, 255), 16, 16)},
      {"pollution00.bmd",
       fx::model::model_file(fx::map::goop_layer_model({{-half, -half, half, half}}, -half, -half, half, half))}};
  ground.goopImages.push_back({"h_ruv_rak.bti", fx::hero_goop_texture()});
  fx::StageOptions stage;
  stage.goopTable = ground.goopTable;
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage), ground)});
  return write_disc(dir, options);
}

// A colour C mixed with T by a of 255: C x (1 - a / 255) + T x a / 255.
std::array<int, 3> mix(const std::uint8_t* c, const std::uint8_t* t, float a) {
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(c[i] + (t[i] - c[i]) * a / 255.0f + 0.5f);
  return out;
}

struct Counts {
  int clean = 0, dirty = 0, dummy = 0;
};

// Walking in the goop from 150 frames after the stage's first control for 20 frames, then standing.
// The torso (230, 60, 200) takes the goop texture (90, 200, 20) by 153 / 255: (146, 144, 92), and
// keeps it. Without the stage's texture the dummy (0, 255, 255) would show: (92, 177, 233).
TEST(BodyLookRun, ThePlayersBodyShowsTheGoopItWalkedInThroughItsLockedMaterials) {
  constexpr int kFirstShot = 200, kShotStep = 20, kLastShot = 900;
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=look", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shots,
                    "KVR_PORT_PADSCRIPT=+150-170:S0"},
                   write_goop_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(kLastShot) + ".bmp: saved", true)) << game.both();
  // Locked at the end of the scene's loading: all seven materials but the two eyes', with the
  // stage's goop texture in place of the dummy; the stage's mirror scene holds the body's double.
  EXPECT_NE(game.out().find("[trace] body look: goop texture 1, 5 materials locked, mirror 1\n"), std::string::npos)
      << game.out();

  const std::uint8_t* body = fx::kHeroBodyColor;
  const std::array<int, 3> dirty = mix(body, fx::kHeroGoopColor, kDirtMax);
  const std::array<int, 3> dummy = mix(body, fx::kHeroGoopDummyColor, kDirtMax);
  ASSERT_EQ(dirty, (std::array<int, 3>{146, 144, 92}));
  ASSERT_EQ(dummy, (std::array<int, 3>{92, 177, 233}));
  int firstClean = -1, firstDirty = -1, cleanAfterDirty = -1;
  std::string seen;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(f) + ".bmp"), p)) << f;
    Counts c;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        c.clean += near(p.at(x, y), body[0], body[1], body[2], 2) ? 1 : 0;
        c.dirty += near(p.at(x, y), dirty[0], dirty[1], dirty[2], 2) ? 1 : 0;
        c.dummy += near(p.at(x, y), dummy[0], dummy[1], dummy[2], 2) ? 1 : 0;
      }
    seen += " " + std::to_string(f) + ":" + std::to_string(c.clean) + "/" + std::to_string(c.dirty);
    EXPECT_EQ(c.dummy, 0) << "shot " << f << " shows the dummy texture's mix";
    EXPECT_TRUE(c.clean == 0 || c.dirty == 0) << "shot " << f << ": " << c.clean << " clean and " << c.dirty << " dirty";
    if (c.clean > 300 && firstClean < 0) firstClean = f;
    if (c.clean > 300 && firstDirty >= 0 && cleanAfterDirty < 0) cleanAfterDirty = f;
    if (c.dirty > 300 && firstDirty < 0) firstDirty = f;
  }
  EXPECT_GE(firstClean, 0) << "no shot shows the clean body (clean/dirty pixels:" << seen << ")";
  EXPECT_GT(firstDirty, firstClean) << "no later shot shows the dirty body (clean/dirty pixels:" << seen << ")";
  EXPECT_LT(cleanAfterDirty, 0) << "the dirt went at shot " << cleanAfterDirty << " (clean/dirty pixels:" << seen << ")";
}

}  // namespace
