// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad script
// through the plain stage's items (tools/fixtures/game_disc/stage_items.h), collects them; the item
// trace, the move trace and a window shot show what the items did.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/map_objects.h"
#include "tools/fixtures/game_disc/stage_items.h"

namespace {

using namespace game_process;
using namespace game_process::camera;

using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

// One line of the item trace.
struct ItemLine {
  unsigned frame = 0;
  int coins = 0, red = 0, blue = 0;
  unsigned liveCoins = 0, liveRed = 0, liveBlue = 0, liveBoxes = 0, liveNozzles = 0, liveShines = 0, shineState = 0;
  int stage = 0;  // the stage visit it belongs to: 0, then 1 after the reload
};

// The item lines and the water gun's nozzle kinds, in output order, by stage visit.
struct Trace {
  std::vector<ItemLine> items;
  std::vector<unsigned> nozzles[2];  // each change of the gun's kind
  bool shineGet = false;             // the player took up the shine-get status
};

Trace read_trace(const std::string& out) {
  Trace t;
  std::vector<ItemLine> items;
  int stage = -1;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    int control = 0;
    unsigned frame = 0;
    if (std::sscanf(line.c_str(), "[port] PADSCRIPT: stage %d control at frame %u", &control, &frame) == 2) {
      stage = control;
      // The trace prints the control's frame before the mark: that item line opens the visit.
      if (!items.empty() && items.back().frame == frame) items.back().stage = stage;
      continue;
    }
    ItemLine l;
    l.stage = stage;
    if (std::sscanf(line.c_str(),
                    "[trace] f%u item coins %d red %d blue %d | live coin %u red %u blue %u box %u nozzle %u shine %u "
                    "state %x",
                    &l.frame, &l.coins, &l.red, &l.blue, &l.liveCoins, &l.liveRed, &l.liveBlue, &l.liveBoxes,
                    &l.liveNozzles, &l.liveShines, &l.shineState) == 11) {
      items.push_back(l);
      continue;
    }
    if (stage < 0 || stage > 1) continue;
    unsigned kind = 0;
    int water = 0, tank = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u gun water %d tank %d kind %u", &frame, &water, &tank, &kind) == 4 &&
        (t.nozzles[stage].empty() || t.nozzles[stage].back() != kind)) {
      t.nozzles[stage].push_back(kind);
    }
    unsigned status = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x", &frame, &status) == 2 && stage == 1 && status == 0x1302)
      t.shineGet = true;
  }
  for (const ItemLine& l : items)
    if (l.stage == 0 || l.stage == 1) t.items.push_back(l);
  return t;
}

// The stage with the map objects and the items, the player wearing the water gun.
std::string item_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  fx::StageOptions stage;
  stage.mapObjects = true;
  stage.player = fx::gun_player_block();
  options.extraFiles.push_back({"data/scene/area7_0.arc", fx::stage_scene_archive(fx::stage_scene(stage))});
  return write_disc(dir, options);
}

// The pad script, in reads from each visit's first control (+S@N) or from the end of the last demo
// (+dN). Visit 0: the player stands still for the window shot, walks to the blue coin and then
// presses A now and then, which answers the save screen the blue coin brings; the debug call reloads
// the stage 1000 reads into the visit. Visit 1: straight from the start along the row (its last
// coin is the 100th, which brings the hidden shine with its demo camera); after the demo, the coin in
// the start camera's view (the 101st), the red coin, the nozzle box (a jump onto it breaks it; the
// player then waits where it stood for its nozzle) and the shine at its home.
constexpr const char* kReload = "KVR_PORT_DEBUG_CALL=stage800@+1000";
std::string pad_script() {
  const auto at = [](fx::StageItemPoint p) {
    return std::to_string(static_cast<int>(p.x)) + ";" + std::to_string(static_cast<int>(p.z));
  };
  return "+0@500-700:G" + at(fx::kBlueCoin) + ",+0@700-100000/60:A," +  //
         "+1@10-400:G" + at(fx::kRowEnd) + "," +                          //
         "+d30-200:G" + at(fx::kViewCoin) + ",+d200-280:G" + at(fx::kRedCoin) + "," +
         "+d280-360:G" + at(fx::kNozzleBox) + ",+d360-365:A,+d380-700:G" + at(fx::kNozzleBox) + "," +
         "+d700-1000:G" + at(fx::kShineHome);
}

// Window shots every 120 program frames, when the position line of the trace is printed too: the
// move trace's camera line just before it is the view the shot shows.
constexpr int kShotStep = 120, kLastShot = 4800;
std::string shot_list() {
  std::string shots;
  for (int f = kShotStep * 2; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// The coin quad's lower middle shows its colour where the view sees its record's place; beside it
// the floor.
void expect_coin_drawn(const Picture& p, const View& view, fx::StageItemPoint at, const std::array<std::uint8_t, 4>& colour) {
  const double half = fx::kCoinHalf;
  for (double dy : {-0.5, -0.25, 0.0}) {
    for (double dx : {-0.5, 0.0, 0.5}) {
      const FramePoint f = project(view, at.x + dx * half, half * (1.0 + dy), at.z);
      const std::uint8_t* px = at_frame(p, f.column, f.row);
      EXPECT_TRUE(near(px, colour[0], colour[1], colour[2], 3))
          << "at (" << dx << ", " << dy << "), frame " << f.column << ", " << f.row << ": " << int(px[0]) << ","
          << int(px[1]) << "," << int(px[2]);
    }
  }
  for (double side : {-1.5, 1.5}) {
    const FramePoint f = project(view, at.x + side * half, half * 0.5, at.z);
    const std::uint8_t* px = at_frame(p, f.column, f.row);
    const bool floor = near(px, fx::kTitleFloorWest[0], fx::kTitleFloorWest[1], fx::kTitleFloorWest[2], 3) ||
                       near(px, fx::kTitleFloorEast[0], fx::kTitleFloorEast[1], fx::kTitleFloorEast[2], 3);
    EXPECT_TRUE(floor) << "beside it at " << f.column << ", " << f.row << ": " << int(px[0]) << "," << int(px[1])
                       << "," << int(px[2]);
  }
}

// The shine's states in the order its flight takes them: pause, rise, arc, settle, ready, taken.
int flight_rank(unsigned state) {
  static constexpr unsigned kOrder[] = {11, 12, 13, 15, 17, 16};
  return static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), state) - std::begin(kOrder));
}

// One run of the program through all the items.
TEST(ItemRun, ThePlayerCollectsTheStagesItems) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=7", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(),
                    "KVR_PORT_TRACE=item,move,pos", "KVR_PORT_PADSCRIPT=" + pad_script(), kReload},
                   item_disc(dir));

  // The window shot, the player still standing at the start (the camera has settled over it): the
  // two coins in the start camera's view stand where their records put them, in their colours.
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both();
  const int start = play_start(game.out());
  int shot = kShotStep * 2;
  while (shot < start + 360) shot += kShotStep;
  ASSERT_LE(shot, kLastShot) << "play began at " << start;
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  // The camera line is read once the walk to the blue coin begins, long after the shot.
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: frame ")) << "the walk to the blue coin";
  {
    const int shown = wait_shot_state(game, shot);
    ASSERT_GE(shown, 0) << "no frame logged for shot " << shot;
    View view{};
    ASSERT_TRUE(view_at_shot(game.out(), shown, view)) << "no camera line before the frame " << shown << " of shot " << shot;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
    SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
    {
      SCOPED_TRACE("yellow coin");
      expect_coin_drawn(p, view, fx::kViewCoin, fx::kCoinYellow);
    }
    {
      SCOPED_TRACE("red coin");
      expect_coin_drawn(p, view, fx::kRedCoin, fx::kCoinRedColour);
    }
  }

  // The rest of the run ends with the shine taken (each wait guards against a hang for five minutes;
  // a sanitizer's build may play the two visits slower than the game's own pace).
  for (int i = 0; i < 4 && !game.wait_for("move st 00001302"); ++i) {
  }
  const std::string out = game.out();
  const Trace t = read_trace(out);
  EXPECT_EQ(out.find("cannot free memory block"), std::string::npos);
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  ASSERT_FALSE(t.items.empty()) << "no item trace\n" << out.substr(0, 20000);

  // Visit 0: every item is there; the blue coin is taken (and nothing else).
  std::vector<ItemLine> visit[2];
  for (const ItemLine& l : t.items) visit[l.stage].push_back(l);
  ASSERT_FALSE(visit[0].empty());
  const ItemLine& first = visit[0].front();
  EXPECT_EQ(first.liveCoins, fx::kRowCoins + 1);
  EXPECT_EQ(first.liveRed, 1u);
  EXPECT_EQ(first.liveBlue, 1u);
  EXPECT_EQ(first.liveBoxes, 1u);
  EXPECT_EQ(first.liveNozzles, 0u) << "the nozzle waits in its box";
  EXPECT_EQ(first.liveShines, 0u) << "the shine of the 100 coins is hidden";
  EXPECT_EQ(first.blue, 0);
  const ItemLine& before = visit[0].back();
  EXPECT_EQ(before.blue, 1) << "the blue coin is taken";
  EXPECT_EQ(before.liveBlue, 0u);
  EXPECT_EQ(before.coins, 0);
  EXPECT_EQ(before.liveCoins, fx::kRowCoins + 1);

  // Visit 1, after the reload: the blue coin stays gone, its flag kept; the rest is back.
  ASSERT_FALSE(visit[1].empty()) << "no reload\n" << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
  const ItemLine& reloaded = visit[1].front();
  EXPECT_EQ(reloaded.blue, 1);
  EXPECT_EQ(reloaded.liveBlue, 0u) << "a taken blue coin never shows again";
  EXPECT_EQ(reloaded.liveCoins, fx::kRowCoins + 1);
  EXPECT_EQ(reloaded.liveRed, 1u);
  for (const ItemLine& l : visit[1]) EXPECT_EQ(l.liveBlue, 0u) << "at f" << l.frame;

  // The coins raise the coin counter, one for each coin taken; the 100th brings the shine, and only
  // once: it appears with the 100th coin and keeps flying (its states never start over) as the
  // 101st is taken.
  int coins = 0, appearances = 0;
  unsigned lastShines = 0;
  std::vector<unsigned> shineStates;
  for (const ItemLine& l : visit[1]) {
    // Each yellow coin taken is one on the counter (a frame may take several of the row).
    EXPECT_EQ(l.coins + static_cast<int>(l.liveCoins), static_cast<int>(fx::kRowCoins) + 1) << "f" << l.frame;
    EXPECT_GE(l.coins, coins) << "f" << l.frame;
    if (l.liveShines > lastShines) {
      ++appearances;
      EXPECT_EQ(l.coins, 100) << "the shine appeared at f" << l.frame;
    }
    if (l.liveShines != 0 && (shineStates.empty() || shineStates.back() != l.shineState)) {
      shineStates.push_back(l.shineState);
    }
    coins = l.coins;
    lastShines = l.liveShines;
  }
  EXPECT_GE(coins, 101);
  EXPECT_EQ(appearances, 1);
  ASSERT_FALSE(shineStates.empty());
  for (std::size_t i = 0; i < shineStates.size(); ++i) {
    EXPECT_LT(flight_rank(shineStates[i]), 6) << "state " << shineStates[i];
    if (i > 0) {
      EXPECT_GT(flight_rank(shineStates[i]), flight_rank(shineStates[i - 1])) << "the flight started over";
    }
  }

  // The red coin raises the red-coin counter and leaves the coin counter alone.
  bool redSeen = false;
  for (std::size_t i = 1; i < visit[1].size(); ++i) {
    const ItemLine& a = visit[1][i - 1];
    const ItemLine& b = visit[1][i];
    if (a.red == 0 && b.red == 1) {
      redSeen = true;
      EXPECT_EQ(b.coins, a.coins);
      EXPECT_EQ(b.liveRed, 0u);
    }
  }
  EXPECT_TRUE(redSeen);

  // The box breaks and dies; its nozzle flies out and the player takes it: the nozzle is gone, the
  // water gun wears the normal nozzle (kind 4), and taking it closes the box again.
  bool boxBroken = false, nozzleOut = false, nozzleTaken = false, boxBack = false;
  for (const ItemLine& l : visit[1]) {
    if (l.liveBoxes == 0) boxBroken = true;
    if (l.liveNozzles == 1) nozzleOut = true;
    if (nozzleOut && l.liveNozzles == 0) nozzleTaken = true;
    if (nozzleTaken && l.liveBoxes == 1) boxBack = true;
  }
  EXPECT_TRUE(boxBroken);
  EXPECT_TRUE(nozzleOut);
  EXPECT_TRUE(nozzleTaken);
  EXPECT_TRUE(boxBack);
  ASSERT_FALSE(t.nozzles[1].empty());
  EXPECT_EQ(t.nozzles[1].front(), 0u);
  EXPECT_EQ(t.nozzles[1].back(), 4u);

  // The shine, touched, starts the player's shine-get sequence.
  EXPECT_TRUE(t.shineGet);
  EXPECT_EQ(shineStates.back(), 16u) << "taken";
}

}  // namespace
