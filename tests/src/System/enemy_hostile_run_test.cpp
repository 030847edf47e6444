// The real kvr_port in the enemies' stage with its files spoiled: a rail file of garbage (refused
// whole, the walkers left on the null rail) and no conductor parameters (the defaults). The stage
// must keep running and the walkers keep being traced.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/enemy_stage.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

void spoilRails(fx::StageGround& ground) {
  for (auto& file : ground.mapRootFiles) {
    if (file.first != "scene.ral") continue;
    // An entry table whose first rail claims a huge count and names past the end.
    file.second.assign(64, 0xA5);
  }
}
void dropConductorParams(fx::StageGround& ground) {
  std::erase_if(ground.params, [](const auto& p) { return p.first == "conductor.prm"; });
}

TEST(EnemyHostileRun, SpoiledStageFilesLeaveTheStageRunning) {
  const struct {
    const char* what;
    std::function<void(fx::StageGround&)> spoil;
    const char* reported;  // in the output, or null
  } cases[] = {
      {"garbage rail file", spoilRails, "rail file /scene/map/scene.ral refused"},
      {"no conductor parameters", dropConductorParams, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    fx::StageOptions stage;
    stage.enemies = true;
    stage.player = fx::gun_player_block();
    fx::StageGround ground = fx::enemy_ground();
    c.spoil(ground);
    stage.goopTable = ground.goopTable;
    fx::GameDiscOptions options;
    options.performCamera = true;
    options.extraFiles.push_back(
        {"data/scene/area" + std::to_string(fx::kEnemyArea) + "_0.arc", fx::stage_scene_archive(fx::stage_scene(stage), ground)});
    GameProcess game(dir, {"KVR_PORT_WARP=" + std::to_string(fx::kEnemyArea), "KVR_PORT_BOSSTRACE=TestWalker"},
                     write_disc(dir, options));
    const auto enough = [&] {
      const std::string err = game.err();
      return err.find("[boss] walker 0 t 300 ") != std::string::npos &&
             err.find("[boss] walker 1 t 300 ") != std::string::npos;
    };
    ASSERT_TRUE(game.wait_until(enough)) << game.both().substr(0, 20000);
    EXPECT_TRUE(game.running());
    if (c.reported != nullptr) { EXPECT_NE(game.both().find(c.reported), std::string::npos) << game.both().substr(0, 5000); }
  }
}

}  // namespace

namespace {

std::string enemy_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::enemy_stage_file());
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene())});
  return write_disc(dir, options);
}

// Out of the enemies' stage to the title stage (area 7) while the fire burns and the walkers walk, and back:
// nothing the conductor, the enemy managers or the effects held in the first stage may be reached
// in the others.
TEST(EnemyHostileRun, TheEnemyStageLeftAndEnteredAgain) {
  ScratchDir dir;
  const std::string back = [] {
    char code[8];
    std::snprintf(code, sizeof code, "%x", (fx::kEnemyArea + 1) << 8);  // the code holds the area plus one
    return std::string(code);
  }();
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kEnemyArea), "KVR_PORT_BOSSTRACE=TestWalker",
                    "KVR_PORT_DEBUG_CALL=stage800@+120|stage" + back + "@+400"},
                   enemy_disc(dir));
  const auto enough = [&] {
    const std::string err = game.err(), out = game.out();
    const std::size_t returned = out.find("KVR_PORT_DEBUG_CALL: stage " + back);
    if (returned == std::string::npos) return false;
    // The walkers' trace restarts with the stage: the second count of 200 frames is the second stay's.
    std::size_t at = 0;
    int seen = 0;
    while ((at = err.find("[boss] walker 0 t 200 ", at)) != std::string::npos) ++seen, ++at;
    return seen >= 2;
  };
  ASSERT_TRUE(game.wait_until(enough)) << game.both().substr(game.both().size() > 20000 ? game.both().size() - 20000 : 0);
  EXPECT_TRUE(game.running());
  // The placed walkers choose their nodes without drawing numbers: the second stay's first frames
  // are the first stay's, so nothing of the first stage carried over into it.
  const std::string err = game.err();
  for (const char* walker : {"[boss] walker 0 t ", "[boss] walker 1 t "}) {
    std::vector<std::vector<std::string>> stays;
    std::size_t at = 0;
    while ((at = err.find(walker, at)) != std::string::npos) {
      const std::size_t end = err.find('\n', at);
      const std::string line = err.substr(at, end - at);
      if (line.rfind(std::string(walker) + "0 ", 0) == 0) stays.emplace_back();
      if (!stays.empty() && stays.back().size() < 200) stays.back().push_back(line);
      at = end;
    }
    ASSERT_GE(stays.size(), 2u) << walker;
    ASSERT_EQ(stays[1].size(), 200u) << walker;
    EXPECT_EQ(stays[0], stays[1]) << walker;
  }
}

}  // namespace

namespace {

// The player set down on the deadly tile and left standing there for half a minute of frames: the
// program neither stops nor hangs.
TEST(EnemyHostileRun, ThePlayerOnTheDeadlyTile) {
  ScratchDir dir;
  const int x = static_cast<int>((fx::kDeadlyMin.x + fx::kDeadlyMax.x) / 2.0f);
  const int z = static_cast<int>((fx::kDeadlyMin.z + fx::kDeadlyMax.z) / 2.0f);
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kEnemyArea), "KVR_PORT_TRACE=move",
                    "KVR_PORT_DEBUG_CALL=tp" + std::to_string(x) + ";50;" + std::to_string(z) + "@+30"},
                   enemy_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] frame 1800 ", GameProcess::Stream::kErr)) << game.both().substr(0, 30000);
  EXPECT_TRUE(game.running());
  // Set down there and still traced: the player is on the tile, not thrown out of the stage.
  EXPECT_NE(game.both().find(" move st "), std::string::npos);
  EXPECT_NE(game.both().find("pos " + std::to_string(x) + " 0 " + std::to_string(z)), std::string::npos);
}

}  // namespace
