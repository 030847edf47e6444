// The real kvr_port on the synthetic game disc: the stages' map objects are made by the stage
// loader from the scene, join the managers their records name, stand where their records put them
// (the object trace, on the Null back end) and are drawn there (window shots on lavapipe).

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/close_window.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/map_objects.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

using namespace game_process;

using platform::test::ScratchDir;
namespace fx = kvr::fixtures;
using fx::SceneBlock;

constexpr const char* kWindowTitle = "Super Ruvio Solvane";

// Hex of the bytes, as the object trace writes names.
std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// The title stage's map objects come from its scene through the game's own loader: each joins the
// manager its record names (the barrels the ride manager, the tree the tree manager, the rest the
// terrain manager with its eleven spare blocks), the managers clip with their fixed values, and
// each object stands where its scene record puts it, a barrel on the ground beneath it.
TEST(MapObjRun, TheTitleStagePlacesItsMapObjects) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.mapObjects = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=obj"}, disc);
  // 地形オブジェマネージャー, 乗り物マネージャー, 木マネージャー
  const std::string terrain =
      "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  const std::string ride = "\x8F\xE6\x82\xE8\x95\xA8\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  const std::string tree = "\x96\xD8\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  // Terrain: the oil barrel, the turn lift, the pole, "no_data", one normal and ten juice blocks.
  ASSERT_TRUE(game.wait_for("[obj] mapobj-manager 15 at 100000 1000 0 name " + hex(terrain) + "\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[obj] mapobj-manager 2 at 100000 1000 0 name " + hex(ride) + "\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[obj] mapobj-manager 1 at 100000 1000 0 name " + hex(tree) + "\n")) << game.out();
  struct Placed {
    const char* objName;
    const char* x;
    const char* z;
  };
  // Every one stands on the floor (height 0); the once-only barrel stands 120 up in its record.
  const Placed placed[] = {{"wood_barrel", "-300", "900"},  {"wood_barrel_once", "300", "900"},
                           {"barrel_oil", "0", "1400"},     {"BananaTree", "-700", "1500"},
                           {"ex1_turn_lift", "700", "1500"}, {"PoleNormal", "0", "600"},
                           {"no_data", "0", "2000"}};
  // Objects are placed in scene order; the spare blocks come after them.
  ASSERT_TRUE(game.wait_for("[obj] mapobj-placed JuiceBlock")) << game.out();
  const std::string out = game.out();
  for (const Placed& p : placed) {
    const std::string head = std::string("[obj] mapobj-placed ") + p.objName + " at " + p.x;
    const std::string tail = std::string(" ") + p.z + " name " + hex(std::string("stage ") + p.objName) + "\n";
    // A height taken from the floor's plane may come out as minus zero.
    EXPECT_TRUE(out.find(head + " 0" + tail) != std::string::npos || out.find(head + " -0" + tail) != std::string::npos)
        << head << tail << out;
  }
  EXPECT_EQ(game.out().find("unknown map object"), std::string::npos) << game.out();
}

// The plain stage with the title stage's map objects: the conductor performs their managers, whose
// objects enter their models into the actors' draw buffers (the barrels, the tree) or once into the
// static buffers (the turn lift), and the GX list draws both. Each object's model is a camera-facing
// quad of its own flat colour around the middle of its body (half sizes and heights from the
// fixture), so its middle shows that colour where the stage's camera sees the object's place, with
// the floor beside it. The once-only barrel placed 120 up shows on the floor where it fell.
TEST(MapObjRun, TheMapObjectsAreDrawnWhereTheirRecordsPutThem) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  fx::StageOptions stage;
  stage.mapObjects = true;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + play_shot_list()},
                   write_disc(dir, options));
  // The once-only barrel falls its 120 units within a second of play.
  const int shot = shot_after_play(game);
  ASSERT_GT(shot, 0) << "no shot after play began\n" << game.both();
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.both();
  ASSERT_TRUE(close_window(kWindowTitle)) << "no window titled " << kWindowTitle;
  EXPECT_EQ(0, game.wait_exit()) << game.both();
  EXPECT_EQ(game.out().find("cannot free memory block"), std::string::npos) << game.out();

  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
  struct Drawn {
    const char* objName;
    double halfWidth, halfHeight;  // of the quad, centred that high above the object's place
    double x, z;                   // where the object stands (on the floor)
  };
  // The oil barrel stands straight behind the player, who hides it.
  const Drawn drawn[] = {{"wood_barrel", 60, 60, -300, 900},
                         {"wood_barrel_once", 60, 60, 300, 900},
                         {"BananaTree", 80, 160, -700, 1500}};
  for (const Drawn& d : drawn) {
    SCOPED_TRACE(d.objName);
    std::array<std::uint8_t, 4> colour{};
    for (const fx::StageMapObject& o : fx::kStageMapObjects)
      if (std::string(o.objName) == d.objName) colour = o.color;
    // The quad's lower middle (the HUD's counters cover the frame's top corners), and beyond its
    // sides by half its width again.
    for (double dy : {-0.5, -0.25, 0.0}) {
      const double y = d.halfHeight * (1.0 + dy);
      const double row = frame_row(y, d.z);
      for (double dx : {-0.5, 0.0, 0.5}) {
        const double column = 320.0 + frame_column_offset(d.x + dx * d.halfWidth, y, d.z);
        const std::uint8_t* at = at_frame(p, column, row);
        EXPECT_TRUE(near(at, colour[0], colour[1], colour[2], 3))
            << "at (" << dx << ", " << dy << "), frame " << column << ", " << row << ": " << int(at[0]) << ","
            << int(at[1]) << "," << int(at[2]);
      }
    }
    // Below the horizon beside it: the floor, of either colour (its texture slides).
    const double row = frame_row(d.halfHeight * 0.5, d.z);
    for (double side : {-1.5, 1.5}) {
      const double column = 320.0 + frame_column_offset(d.x + side * d.halfWidth, d.halfHeight * 0.5, d.z);
      const std::uint8_t* at = at_frame(p, column, row);
      const bool floor = near(at, fx::kTitleFloorWest[0], fx::kTitleFloorWest[1], fx::kTitleFloorWest[2], 3) ||
                         near(at, fx::kTitleFloorEast[0], fx::kTitleFloorEast[1], fx::kTitleFloorEast[2], 3);
      EXPECT_TRUE(floor)
          << "beside it at " << column << ", " << row << ": " << int(at[0]) << "," << int(at[1]) << "," << int(at[2]);
    }
  }
  // The turn lift (drawn from the static buffers, posed every frame) somewhere on its path: from its
  // place 400 along x and back, so across the row 20 up one run of its colour whose middle lies
  // between x = 700 and 1100 and whose width is its quad's 200. (Its path joint takes the root's
  // place at rest, so the quad stands about the lift's place, its upper half above the floor.)
  std::array<std::uint8_t, 4> lift{};
  for (const fx::StageMapObject& o : fx::kStageMapObjects)
    if (std::string(o.objName) == "ex1_turn_lift") lift = o.color;
  constexpr double kLiftZ = 1500.0, kLiftHalfWidth = 100.0, kLiftMiddle = 20.0;
  const double row = frame_row(kLiftMiddle, kLiftZ);
  const double unitsPerColumn = 1.0 / -frame_column_offset(1.0, kLiftMiddle, kLiftZ);
  std::vector<std::pair<int, int>> runs;
  for (int c = 0; c < 640; ++c) {
    if (!near(at_frame(p, c + 0.5, row), lift[0], lift[1], lift[2], 3)) continue;
    if (!runs.empty() && runs.back().second == c - 1) {
      runs.back().second = c;
    } else {
      runs.emplace_back(c, c);
    }
  }
  ASSERT_EQ(runs.size(), 1u) << "the lift's colour across row " << row;
  const double middleX = (320.0 - (runs[0].first + runs[0].second + 1) / 2.0) * unitsPerColumn;
  const double width = (runs[0].second - runs[0].first + 1) * unitsPerColumn;
  EXPECT_GE(middleX, 700.0 - 10.0);
  EXPECT_LE(middleX, 1100.0 + 10.0);
  EXPECT_NEAR(width, 2.0 * kLiftHalfWidth, 12.0);
}

// The turn lift's path in the running program, from the object trace's line after each movement
// pass (the frame read and the place taken): the conductor performs its manager. Every line must
// put the lift at its placement plus the path at the frame read, worked out from the fixture's keys
// (0 at frames 0 and 60, 400 along x at 30, flat tangents: 400 (3s² − 2s³) on the way out); the
// far key and the loop's start must both be seen, 400 apart.
TEST(MapObjRun, TheTurnLiftFollowsItsPath) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.mapObjects = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=obj"}, disc);
  struct Lift {
    std::string name;
    float x, z;
  } lifts[] = {{hex("stage ex1_turn_lift"), 700.0f, 1500.0f}};
  const auto path = [](float frame) {
    const float s = frame <= 30.0f ? frame / 30.0f : (60.0f - frame) / 30.0f;
    return 400.0f * (3.0f * s * s - 2.0f * s * s * s);
  };
  ASSERT_TRUE(game.wait_for("[obj] mapobj-path 30.0 at")) << game.out();
  ASSERT_TRUE(game.wait_for("[obj] mapobj-path 0.0 at")) << game.out();
  std::istringstream lines(game.out());
  std::string line;
  int checked = 0;
  float atFar = 0.0f, atStart = 0.0f;
  bool far = false, start = false;
  while (std::getline(lines, line)) {
    if (line.rfind("[obj] mapobj-path ", 0) != 0) continue;
    float frame = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;
    char name[128] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "[obj] mapobj-path %f at %f %f %f name %127s", &frame, &x, &y, &z, name), 5)
        << line;
    const Lift* which = nullptr;
    for (const Lift& l : lifts)
      if (l.name == name) which = &l;
    ASSERT_NE(which, nullptr) << line;
    // Places are printed to whole units.
    EXPECT_NEAR(x, which->x + path(frame), 0.5f) << line;
    EXPECT_EQ(y, 0.0f) << line;
    EXPECT_EQ(z, which->z) << line;
    if (frame == 30.0f && !far) far = true, atFar = x - which->x;
    if (frame == 0.0f && !start) start = true, atStart = x - which->x;
    ++checked;
  }
  EXPECT_GE(checked, 31) << "a loop's worth of passes";
  ASSERT_TRUE(far && start);
  EXPECT_EQ(atFar - atStart, 400.0f);
}


// The plain stage's wooden barrel in the player's hands: the player and the objects meet in the
// strategy's groups, so the hit check puts the barrel in the player's hit list. Walked up to the
// barrel (the stick right, then ahead) and pressing A (the talk button) beside it, the player lifts
// it (0x383): the barrel takes message 4 at the lift's frame 11 and is held (the player waits with
// it, 0x0C400201); B then puts it down (0x80000387) and the player stands free again.
TEST(MapObjRun, ThePlayerLiftsTheBarrelAndPutsItDown) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  fx::StageOptions stage;
  stage.mapObjects = true;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=7", "KVR_PORT_TRACE=move",
                         "KVR_PORT_PADSCRIPT=+10-18:S90,+45-75:S0,+80-81:A,+130-131:B"},
                   write_disc(dir, options));
  std::vector<unsigned> statuses;
  game.wait_until([&] {
    statuses.clear();
    std::istringstream lines(game.out());
    for (std::string line; std::getline(lines, line);) {
      unsigned frame = 0, status = 0;
      if (std::sscanf(line.c_str(), "[trace] f%u move st %x", &frame, &status) == 2 &&
          (statuses.empty() || statuses.back() != status))
        statuses.push_back(status);
    }
    const auto down = std::find(statuses.begin(), statuses.end(), 0x80000387u);
    return down != statuses.end() && down + 1 != statuses.end();
  });
  const auto lift = std::find(statuses.begin(), statuses.end(), 0x383u);
  ASSERT_NE(lift, statuses.end()) << game.out();
  // Lifted, the player waits holding the barrel until B puts it down; nothing else comes between.
  ASSERT_GE(statuses.end() - lift, 4) << game.out();
  EXPECT_EQ(lift[1], 0x0C400201u);
  EXPECT_EQ(lift[2], 0x80000387u);
  EXPECT_EQ(lift[3], 0x0C400201u);
  EXPECT_EQ(game.out().find("cannot free memory block"), std::string::npos) << game.out();
}

// Broken item records on the disc: cut short, words of 65535 bytes, numbers out of range, speeds
// that are not numbers, nozzle boxes holding what is no nozzle, a second item manager. The program
// names each refused record, plays the stage and enters it twice more (the last stage's item
// manager, shines and nozzle items gone), tracing the shines' states, without a crash.
TEST(MapObjRun, BrokenItemRecordsAreReportedAndTheStagePlaysOn) {
  ScratchDir dir;
  const std::string character = "broken items' files";
  // アイテムマネージャー, シャインマネージャー, アイテムグループ
  const std::string itemManager = "\x83\x41\x83\x43\x83\x65\x83\x80\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  const std::string shineManager = "\x83\x56\x83\x83\x83\x43\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  const std::string itemGroup = "\x83\x41\x83\x43\x83\x65\x83\x80\x83\x4F\x83\x8B\x81\x5B\x83\x76";
  auto manager = [&](const char* type, const std::string& name) {
    SceneBlock b(type, name);
    b.str(character).u32(512).f32(3000.0f).f32(500.0f);
    return b;
  };
  SceneBlock chara("ObjChara", character);
  chara.str("/scene/mapObj");
  SceneBlock managers("GroupObj", "broken items' managers");
  // An item manager beside the stage's own, and a shine manager: being first, they take every
  // item and shine of the stage.
  managers.child(chara).child(manager("ItemManager", itemManager)).child(manager("MapObjBaseManager", shineManager));
  // Behind the start camera, clipped; the two shines shown from the start stand in its view.
  auto record = [](const char* type, const std::string& name, const char* objName, std::vector<std::uint8_t> extra,
                   float x, float z = -600.0f) {
    fx::MapObjRecord r;
    r.type = type;
    r.name = name;
    r.objName = objName;
    r.place = {x, 0.0f, z};
    r.extra = std::move(extra);
    return fx::map_obj_block(r);
  };
  auto text = [](const std::string& t) {
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(t.size() >> 8), static_cast<std::uint8_t>(t.size())};
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto be32 = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  };
  const std::uint32_t nan = 0x7FC00000u, speed = 0x42C80000u;  // 100.0
  std::vector<std::uint8_t> cutShine = fx::shine_fields("normal", 5, 0);
  cutShine.resize(3);
  std::vector<std::uint8_t> cutHide = fx::hide_obj_params(100, 100.0f, 5.0f, 0);
  cutHide.resize(5);
  SceneBlock items("GroupObj", itemGroup);
  items.child(record("Shine", "cut shine", "shine", cutShine, -900.0f))
      .child(record("Shine", "long shine", "shine", fx::shine_fields(std::string(65535, 'n'), 500, 0), -800.0f))
      .child(record("Shine", "minus shine", "shine", fx::shine_fields("normal", -7, 9), -150.0f, 700.0f))
      .child(record("Shine", std::string(65535, 's'), "shine", fx::shine_fields("normal", 119, 0), 150.0f, 700.0f))
      .child(record("NozzleBox", "cut box", "NozzleBox", text("rocket_nozzle_item"), -500.0f))
      .child(record("NozzleBox", "coin box", "NozzleBox",
                    join({text("coin"), text("valid"), be32(speed), be32(speed)}), -400.0f))
      .child(record("NozzleBox", "nan box", "NozzleBox",
                    join({text("rocket_nozzle_item"), text("valid"), be32(nan), be32(speed)}), -300.0f))
      .child(record("NozzleBox", "long box", "NozzleBox",
                    join({text(std::string(65535, 'x')), text("valid"), be32(speed), be32(speed)}), -200.0f))
      .child(record("NozzleBox", "box box", "NozzleBox",
                    join({text("NozzleBox"), text(std::string(65535, 'v')), be32(speed), be32(speed)}), -100.0f))
      .child(record("CoinBlue", "cut blue", "coin_blue", {0, 0}, 0.0f))
      .child(record("CoinBlue", "far blue", "coin_blue", be32(1000), 100.0f))
      .child(record("CoinBlue", "minus blue", "coin_blue", be32(0xFFFFFFFBu), 200.0f))
      .child(record("FlowerCoin", "cut flower", "coin", {}, 300.0f))
      .child(record("Coin", "plain coin", "coin", {}, 400.0f))
      .child(record("BrzWeathercock", "nan cock", "dptWeathercock", fx::hide_obj_params(100, std::nanf(""), 5.0f, 0),
                    500.0f))
      .child(record("BrzWeathercock", "cut cock", "dptWeathercock", cutHide, 600.0f))
      .child(record("EggTarbo", "egg", "eggTarbo", {}, 700.0f))
      .child(record("ItemNozzle", "nozzle", "rocket_nozzle_item", {}, 800.0f));
  fx::GameDiscOptions options;
  fx::StageOptions stage;
  stage.mapObjects = true;
  stage.extraBlocks = {managers, items};
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  GameProcess game(dir,
                   {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=7", "KVR_PORT_BOSSTRACE=1",
                    "KVR_PORT_DEBUG_CALL=stage800@300|stage800@600"},
                   write_disc(dir, options));
  auto count = [&](const std::string& part) {
    const std::string out = game.out();
    std::size_t n = 0;
    for (std::size_t at = out.find(part); at != std::string::npos; at = out.find(part, at + 1)) ++n;
    return n;
  };
  // Each visit's two shines placed in view are new to the trace, wherever they were made: the last
  // stage's shines are forgotten with it.
  const std::string shineSeen = "state ffff -> 1 pos -150 0 700\n";
  game.wait_until([&] { return count(shineSeen) >= 3; });
  ASSERT_EQ(count(shineSeen), 3u) << "the stage entered three times\n" << game.both();
  EXPECT_EQ(count("state ffff -> 1 pos 150 0 700\n"), 3u) << game.out();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(game.running()) << game.both();
  const std::string out = game.out();
  for (const char* said : {"a second item manager", "(cut shine): the scene record is cut short",
                           "(cut box): the nozzle box's record ends before its state word",
                           "(nan box): the nozzle box's record has a launch speed that is not a number",
                           "(cut blue): the scene record is cut short", "(cut flower): the scene record ends before",
                           "(nan cock): the scene record has a launch speed that is not a number",
                           "(cut cock): the scene record is cut short", "(box box): the nozzle box's item"}) {
    EXPECT_EQ(count(said), 3u) << said << "\n" << out;
  }
  EXPECT_EQ(out.find("[OSPanic]"), std::string::npos) << out;
  EXPECT_EQ(out.find("cannot free memory block"), std::string::npos) << out;
}

}  // namespace
