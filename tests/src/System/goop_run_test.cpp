// The real kvr_port on lavapipe under Xvfb: the player sprays a patch of goop. A plain stage
// (area 7) whose player starts with the water gun and a full tank, facing +z, in front of a goop
// layer; the layer model's joint 1 over a rectangle of it gates a map event that raises a
// building once fewer than 10 of its cells hold goop. The pad script holds R. The goop trace gives
// the stamps the spray queues (world place and size), the counts the game thread reads back, the
// event's start and the splash particles; the move trace ties them to logic steps.
// - The layer's counts are worked out from the stamps alone: a cleaning stamp of size s at (x, z)
//   clears the cells of columns c - h .. c + h - 1 and rows r - h .. r + h - 1, where c and r are
//   the cells holding (x, z) (32 units a cell from the layer's corner) and h half of s / 32 cells,
//   truncated; every count the game reads is the initial goop less the cells some first stamps
//   cleared, and the first fall is the first step's stamps' square.
// - The event starts on the logic step whose read of the gate's count first falls below 10, and
//   that count is the gate's cells the stamps left.
// - The cleaning splashes emit their particle on goop.
// A second stage puts a polluter (a map object drawn only into the goop layers) on a layer with no
// goop: its model is queued, entered and drawn into the layer each frame, and the layer's count
// becomes the cells its square covers.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/map_objects.h"
#include "tools/fixtures/game_disc/stage_parts.h"
#include "tools/fixtures/map/goop_model_writer.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace fx = kvr::fixtures;

// The layer: kSide x kSide cells of 32 units around the origin; goop 255 (which never fades) in
// every cell from row kGoopRow on (z from kGoopRow x 32 - half), none nearer the player's start.
constexpr int kSide = 32;
constexpr float kCell = 32.0f;
constexpr float kHalf = kCell * kSide / 2.0f;
constexpr int kGoopRow = 17;
// The gate: columns [20, 23) and rows [22, 26), ahead of the player on the +x side, out of the
// drops' reach (they land beside the player), the spray's own stamp ahead covering part of it.
constexpr int kGate[4] = {20, 22, 23, 26};
// The cells' surface level, and the layer's depth base, so that the floor at height 0 stamps at
// level 2: a stamp reaches the cells within 2 levels of its own, never a level-0 cell.
constexpr std::uint8_t kLevel = 2;
constexpr float kDepthBase = -100.0f;

// The layer's cells over the square, each at the surface level kLevel.
fx::GoopLayer goop_layer() {
  fx::GoopLayer layer;
  layer.minU = layer.minV = -kHalf;
  layer.maxU = layer.maxV = kHalf;
  layer.log2Width = layer.log2Height = 5;
  layer.depthBase = kDepthBase;
  layer.levels.assign(kSide * kSide, kLevel);
  return layer;
}

bool has_goop(int column, int row) { return column >= 0 && column < kSide && row >= kGoopRow && row < kSide; }

std::string write_spray_disc(const ScratchDir& dir) {
  const fx::GoopLayer layer = goop_layer();
  std::vector<std::uint8_t> goop(kSide * kSide, 0);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) goop[r * kSide + c] = has_goop(c, r) ? 255 : 0;
  const auto cell = [](int c) { return -kHalf + kCell * static_cast<float>(c); };
  fx::StageOptions stage;
  stage.player = fx::gun_player_block();
  fx::add_goop_gate(stage, layer, goop, {cell(kGate[0]), cell(kGate[1]), cell(kGate[2]), cell(kGate[3])});
  fx::GameDiscOptions options;
  options.extraFiles.push_back(
      {"data/scene/area7_0.arc",
       fx::stage_scene_archive(fx::stage_scene(stage), {}, stage.goopTable, stage.scripts, stage.goopImages, stage.cut,
                               stage.mapFiles, stage.terrainSets)});
  return write_disc(dir, options);
}

// A goop trace line (or a move line's step), in the order the program printed them.
struct Goop {
  enum Kind { kStamp, kLayer, kJoint, kClean, kStart, kParticle } kind;
  double x = 0, y = 0, z = 0, size = 0;
  int count = 0, id = 0;
  std::size_t step = 0;  // the logic step whose move line follows the line
};

std::vector<Goop> goop_trace(const std::string& out) {
  std::vector<Goop> lines;
  std::size_t pending = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Goop g{};
    unsigned layer = 0, kind = 0, step = 0;
    char name[64];
    if (std::sscanf(line.c_str(), "[trace] goop stamp layer %u kind %u at %lf %lf %lf size %lf", &layer, &kind, &g.x,
                    &g.y, &g.z, &g.size) == 6) {
      g.kind = Goop::kStamp;
      // Only cleaning stamps on the one layer: the player neither walks in goop nor dirties it.
      EXPECT_EQ(layer, 0u) << line;
      EXPECT_EQ(kind, 0u) << line;
    } else if (std::sscanf(line.c_str(), "[trace] goop layer %u count %d", &layer, &g.count) == 2) {
      g.kind = Goop::kLayer;
    } else if (std::sscanf(line.c_str(), "[trace] goop joint %u count %d", &layer, &g.count) == 2) {
      g.kind = Goop::kJoint;
    } else if (std::sscanf(line.c_str(), "[trace] goop event building event step %u clean at joint count %d", &layer,
                           &g.count) == 2) {
      g.kind = Goop::kClean;
    } else if (std::sscanf(line.c_str(), "[trace] goop event building event step %u start%63s", &layer, name) == 2) {
      g.kind = Goop::kStart;
    } else if (std::sscanf(line.c_str(), "[trace] goop splash particle %d at %lf %lf %lf", &g.id, &g.x, &g.y, &g.z) ==
               4) {
      g.kind = Goop::kParticle;
    } else {
      run_trace::Move m;
      if (run_trace::read_move(line, &step, &m)) {
        for (; pending < lines.size(); ++pending) lines[pending].step = step;
      }
      continue;
    }
    lines.push_back(g);
  }
  lines.resize(pending);  // lines after the last move line belong to no finished step
  return lines;
}

// The cell a world coordinate falls in, from the layer's corner.
int cell_of(double v) { return static_cast<int>(std::floor((v + kHalf) / kCell)); }

// The goop cells (column, row) in `area` (first column, first row, end column, end row) cleared by
// each prefix of the stamps: element k is the count after the first k stamps.
std::vector<int> cleared_by_prefixes(const std::vector<Goop>& stamps, const int area[4]) {
  std::set<std::pair<int, int>> cleared;
  std::vector<int> counts = {0};
  for (const Goop& s : stamps) {
    // The layer's level of the stamp's height: 40 units a level above the depth base.
    EXPECT_EQ(static_cast<int>((s.y - kDepthBase) / 40.0), kLevel) << "a stamp at height " << s.y;
    const int c = cell_of(s.x), r = cell_of(s.z), half = static_cast<int>(s.size / kCell) / 2;
    for (int row = std::max(r - half, area[1]); row < std::min(r + half, area[3]); ++row)
      for (int column = std::max(c - half, area[0]); column < std::min(c + half, area[2]); ++column)
        if (has_goop(column, row)) cleared.insert({column, row});
    counts.push_back(static_cast<int>(cleared.size()));
  }
  return counts;
}

TEST(GoopRun, SprayedGoopFallsByItsStampsAndTheGateRaisesItsBuildingOnThatStep) {
  ScratchDir dir;
  constexpr int kRFrom = 60, kHoldReads = 150;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,goop",
                    "KVR_PORT_PADSCRIPT=+" + std::to_string(kRFrom) + "-" + std::to_string(kRFrom + kHoldReads) + ":R"},
                   write_spray_disc(dir));
  // The counts come back through the frame-buffer reads many frames after their stamps: the run
  // goes on 100 logic steps past the event's start, or 1500 past the first stamp without one.
  const auto step_after = [](const std::string& out, const std::string& text) -> long {
    const std::size_t at = out.find(text);
    const std::size_t next = at == std::string::npos ? at : out.find(" move st ", at);
    if (next == std::string::npos) return -1;
    return std::strtol(out.c_str() + out.rfind("[trace] f", next) + 9, nullptr, 10);
  };
  game.wait_until([&] {
    const std::string out = game.out();
    const long last = static_cast<long>(run_trace::last_step(out));
    const long started = step_after(out, "[trace] goop event building event step 0 starts");
    const long stamped = step_after(out, "[trace] goop stamp ");
    return (started >= 0 && last > started + 100) || (stamped >= 0 && last > stamped + 1500);
  });
  const std::vector<Goop> trace = goop_trace(game.out());
  ASSERT_FALSE(::testing::Test::HasFailure()) << game.both();

  const int whole[4] = {0, 0, kSide, kSide};
  int goopCells = 0, gateCells = 0;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      goopCells += has_goop(c, r);
      gateCells += has_goop(c, r) && c >= kGate[0] && c < kGate[2] && r >= kGate[1] && r < kGate[3];
    }
  ASSERT_GE(gateCells, 10);

  // Every count the game reads is the initial goop less what the stamps printed before it cleared,
  // up to some stamp (a count pass sees the stamps of the frames before it): for the layer and for
  // the gate alike. Stamps come only once R is held.
  std::vector<Goop> stamps;
  std::size_t firstStampStep = 0;
  int layerFalls = 0, lastLayer = -1, lastJoint = -1;
  std::size_t firstCleanJoint = 0;
  bool jointClean = false;
  for (const Goop& g : trace) {
    SCOPED_TRACE("logic step " + std::to_string(g.step));
    if (g.kind == Goop::kStamp) {
      if (stamps.empty()) firstStampStep = g.step;
      stamps.push_back(g);
      continue;
    }
    if (g.kind != Goop::kLayer && g.kind != Goop::kJoint) continue;
    if (g.count < 0) {  // not counted yet
      EXPECT_TRUE(g.kind == Goop::kLayer ? lastLayer < 0 : lastJoint < 0);
      continue;
    }
    const bool layer = g.kind == Goop::kLayer;
    const std::vector<int> cleared = cleared_by_prefixes(stamps, layer ? whole : kGate);
    const int initial = layer ? goopCells : gateCells;
    std::string possible;
    bool found = false;
    for (std::size_t k = 0; k < cleared.size(); ++k) {
      found = found || initial - cleared[k] == g.count;
      if (k == 0 || cleared[k] != cleared[k - 1]) possible += " " + std::to_string(initial - cleared[k]);
    }
    EXPECT_TRUE(found) << (layer ? "layer" : "gate") << " count " << g.count << " after " << stamps.size()
                       << " stamps; possible:" << possible;
    if (layer) {
      if (lastLayer >= 0 && g.count < lastLayer) ++layerFalls;
      if (lastLayer >= 0) { EXPECT_LT(g.count, lastLayer) << "the layer's goop grew back"; }
      lastLayer = g.count;
    } else {
      if (!jointClean && g.count < 10) jointClean = true, firstCleanJoint = g.step;
      lastJoint = g.count;
    }
  }
  ASSERT_FALSE(stamps.empty()) << "the spray stamped nothing\n" << game.both();
  EXPECT_GT(layerFalls, 0) << "the layer's count never fell";
  ASSERT_TRUE(jointClean) << "the gate never read clean\n" << game.both();

  // The event: its one start, on the step it read the gate's count below 10 (the count its read
  // of that step gave, the gate's cells some first stamps left). The count reaches the game on
  // its own worker: the gate's line (read in the frame's goop pass) and the event's read (in the
  // control pass) may see it one step apart, never the event first.
  std::vector<const Goop*> cleans, startsAt;
  for (const Goop& g : trace) {
    if (g.kind == Goop::kClean) cleans.push_back(&g);
    if (g.kind == Goop::kStart) startsAt.push_back(&g);
  }
  ASSERT_EQ(cleans.size(), 1u) << game.out();
  ASSERT_EQ(startsAt.size(), 1u) << game.out();
  EXPECT_EQ(cleans[0]->step, startsAt[0]->step);
  EXPECT_LT(cleans[0]->count, 10);
  EXPECT_GE(cleans[0]->count, 0);
  EXPECT_GE(cleans[0]->step, firstCleanJoint);
  EXPECT_LE(cleans[0]->step, firstCleanJoint + 1);
  EXPECT_GT(cleans[0]->step, firstStampStep) << "the gate opened before the spray";

  // The cleaning splash: its particle on goop, once the spray cleans it.
  std::size_t particles = 0;
  for (const Goop& g : trace) {
    if (g.kind != Goop::kParticle) continue;
    ++particles;
    EXPECT_EQ(g.id, 475);
    EXPECT_GE(g.step, firstStampStep);
    EXPECT_TRUE(has_goop(cell_of(g.x), cell_of(g.z))) << "a splash particle at " << g.x << ", " << g.z;
  }
  EXPECT_GT(particles, 0u) << "no splash emitted its particle";
}

// ---- A polluter: a model drawn into the goop layer -------------------------------------------

// The polluter stands at (kPolluterX, 0, kPolluterZ) inside the layer, its model a face-up square
// of half side kPolluterHalf (4 x 4 cells), on a layer with no goop at first.
constexpr float kPolluterX = -200.0f, kPolluterZ = 300.0f, kPolluterHalf = 64.0f;

std::string write_polluter_disc(const ScratchDir& dir) {
  const fx::GoopLayer layer = goop_layer();
  const std::vector<std::uint8_t> goop(kSide * kSide, 0);
  fx::StageGround ground;
  ground.goopTable = fx::goop_table({layer});
  ground.goopImages = {
      {"pollution00.bmp", fx::goop_image(goop, kSide, kSide)},
      {"pollution00.bmd",
       fx::model::model_file(fx::map::goop_layer_model({{-kHalf, -kHalf, kHalf, kHalf}}, -kHalf, -kHalf, kHalf, kHalf))},
      {"h_ruv_rak.bti", fx::hero_goop_texture()}};
  const std::array<std::uint8_t, 4> white = {255, 255, 255, 255};
  ground.mapObjFiles = {
      {"polluterpakkun.bmd", fx::model::model_file(fx::map::terrain_model(fx::map::terrain_floor(kPolluterHalf, 0.0f, white, white)))}};
  fx::StageOptions stage;
  stage.goopTable = ground.goopTable;  // the scene's goop manager
  stage.omit = {"プレーヤーグループ"};
  const fx::SceneBlock character = fx::scene_character_block("polluter files", "mapObj");
  fx::SceneBlock managers("GroupObj", fx::sjis("地形オブジェ管理グループ"));
  managers.child(character).child(fx::map_object_manager("地形オブジェマネージャー", "polluter files", 4));
  fx::MapObjRecord polluter;
  polluter.type = "PolluterBase";
  polluter.name = "polluter";
  polluter.objName = "PolluterPakkun";
  polluter.place = {kPolluterX, 0.0f, kPolluterZ};
  stage.extraBlocks = {managers,
                       fx::stage_strategy_without_items(fx::gun_player_block(), {fx::map_obj_block(polluter)}, {})};
  fx::GameDiscOptions options;
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage), ground)});
  return write_disc(dir, options);
}

// The polluter's model is queued for the one layer whose area holds it each frame, entered under
// the layer's view and drawn by the layer's update right after (one entry, one draw, in turn, at
// the polluter's place); the layer's count then holds the cells whose centres the square covers,
// worked out from the square and the layer's cells, and nothing else ever paints it.
TEST(GoopRun, APolluterDrawsItsModelIntoTheLayerEachFrame) {
  ScratchDir dir;
  GameProcess game(dir, {"KVR_PORT_WARP=7", "KVR_PORT_TRACE=move,goop,mapobj8"}, write_polluter_disc(dir));
  game.wait_until([&] {
    const std::string out = game.out();
    const std::size_t counted = out.find("[trace] goop layer 0 count 1");
    const long last = static_cast<long>(run_trace::last_step(out));
    return (counted != std::string::npos && last > 200) || last > 1500;
  });
  const std::string out = game.out();
  ASSERT_NE(out.find("[obj] mapobj8 polluter at -200 0 300 "), std::string::npos) << game.both();

  int covered = 0;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const float x = -kHalf + kCell * (static_cast<float>(c) + 0.5f), z = -kHalf + kCell * (static_cast<float>(r) + 0.5f);
      covered += std::fabs(x - kPolluterX) < kPolluterHalf && std::fabs(z - kPolluterZ) < kPolluterHalf;
    }
  ASSERT_EQ(covered, 16);

  std::istringstream in(out);
  int entries = 0, draws = 0, counts = 0;
  bool entered = false;
  for (std::string line; std::getline(in, line);) {
    unsigned model = 0, layer = 0, n = 0;
    double x = 0, y = 0, z = 0;
    int count = 0;
    if (std::sscanf(line.c_str(), "[trace] goop model %u layer %u entered at %lf %lf %lf", &model, &layer, &x, &y, &z) ==
        5) {
      EXPECT_FALSE(entered) << "entered twice without a draw";
      EXPECT_EQ(model, 0u);
      EXPECT_EQ(layer, 0u);
      EXPECT_EQ(x, kPolluterX);
      EXPECT_EQ(y, 0.0);
      EXPECT_EQ(z, kPolluterZ);
      entered = true;
      ++entries;
    } else if (std::sscanf(line.c_str(), "[trace] goop layer %u drew %u queued models", &layer, &n) == 2) {
      EXPECT_TRUE(entered) << "a draw with nothing entered";
      EXPECT_EQ(layer, 0u);
      EXPECT_EQ(n, 1u);
      entered = false;
      ++draws;
    } else if (std::sscanf(line.c_str(), "[trace] goop layer %u count %d", &layer, &count) == 2 && count >= 0) {
      EXPECT_EQ(count, covered) << "the layer's count";
      ++counts;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(entries, 10) << game.both();
  EXPECT_GE(draws, entries - 1);
  EXPECT_EQ(counts, 1) << "the count never settled on the covered cells\n" << game.out();
}

}  // namespace
