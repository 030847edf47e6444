// The real kvr_port on the synthetic game disc, on lavapipe: the gimmicks' stage with the ride
// creature's egg (tools/fixtures/game_disc/stage_gimmicks.h), its durian lying against it. With the
// 33rd shine's flag set and the stage loaded again, the egg is there, checks the durian and hatches
// the creature; the real player, driven by a pad script, jumps onto it, rides it and gets off with
// the pad's get-off action, leaving it waiting. The creature's, egg's, move and HUD traces and
// window shots show what each did.

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/stage_gimmicks.h"
#include "tools/fixtures/layout/hud_layout.h"

namespace {

using namespace game_process;
using namespace game_process::camera;

using platform::test::ScratchDir;
namespace fx = kvr::fixtures;
namespace hud = kvr::fixtures::hud;

std::string ride_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  fx::StageOptions stage;
  stage.gimmicks = true;
  stage.rideEgg = true;
  stage.player = fx::gun_player_block();
  const std::string path = "data/scene/area" + std::to_string(fx::kEggArea) + "_0.arc";
  options.extraFiles.push_back({path, fx::stage_scene_archive(fx::stage_scene(stage), fx::gimmick_ground())});
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }
std::string hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// Visit 0 sets the shine's flag and loads the stage again (the egg is only there once it is set).
// Visit 1, in reads from its first control: the player walks to kNear short of the creature (under
// the 180 from which a fall mounts it), jumps in place and lands on it; rides it away to kRideTo,
// stands, and gets off with X (the pad's get-off action).
constexpr fx::GimmickPoint kNear = {fx::kEgg.x, fx::kEgg.z - 150.0f};
constexpr fx::GimmickPoint kRideTo = {fx::kEgg.x, fx::kEgg.z - 700.0f};
constexpr int kJump = 320, kRide = 450, kStand = 650, kGetOff = 750;
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=flag" + hex(fx::kEggShineFlag) + "@+1|stage" + hex((fx::kEggArea + 1) << 8) + "@+3";
}
std::string pad_script() {
  const auto w = [](int from, int to) { return "+1@" + std::to_string(from) + "-" + std::to_string(to); };
  return w(30, kJump - 20) + ":G" + num(kNear.x) + ";" + num(kNear.z) + "," + w(kJump, kJump + 3) + ":A," +
         w(kRide, kStand) + ":G" + num(kRideTo.x) + ";" + num(kRideTo.z) + "," + w(kGetOff, kGetOff + 3) + ":X";
}
// Window shots every 40 program frames over any time the second visit's ride may take (the trace
// picks them): it begins 320 game frames after the second visit's first control, itself some 500
// program frames in at least (a loaded host passes fewer of them while the stages load), and each
// game frame takes one or two program frames.
constexpr int kFirstShot = 800, kLastShot = 3200, kShotStep = 40;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

struct TarboLine {
  std::string event;
  unsigned state = 0;
  int life = 0, anim = 0;
  double x = 0, y = 0, z = 0;
  std::size_t line = 0;  // its line in the output
};
struct MoveLine {
  unsigned frame = 0, status = 0;
  double x = 0, y = 0, z = 0;
  std::size_t line = 0;
};
struct HudLine {
  int frame = 0, ride = 0, colour = 0;
  unsigned juice = 0, capacity = 0;
  std::size_t line = 0;
};
struct Trace {
  std::vector<TarboLine> tarbo;
  std::vector<MoveLine> moves;
  std::vector<HudLine> hud;
  std::vector<std::pair<std::string, std::size_t>> egg;  // "state-N" and its line
  std::vector<std::string> lines;
};
Trace read_trace(const std::string& out) {
  Trace t;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t n = t.lines.size();
    t.lines.push_back(line);
    TarboLine tl;
    constexpr char kTarbo[] = "[trace] tarbo ";
    const std::size_t state = line.find(" state ");
    if (line.rfind(kTarbo, 0) == 0 && state != std::string::npos &&
        std::sscanf(line.c_str() + state, " state %u life %d anim %d at %lf %lf %lf", &tl.state, &tl.life, &tl.anim,
                    &tl.x, &tl.y, &tl.z) == 6) {
      tl.event = line.substr(sizeof kTarbo - 1, state - (sizeof kTarbo - 1));
      tl.line = n;
      t.tarbo.push_back(tl);
      continue;
    }
    MoveLine m;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf", &m.frame, &m.status, &m.x, &m.y, &m.z) == 5) {
      m.line = n;
      t.moves.push_back(m);
      continue;
    }
    HudLine h;
    const std::size_t ride = line.find(" ride ");
    if (line.rfind("[trace] hud frame ", 0) == 0 && ride != std::string::npos &&
        std::sscanf(line.c_str(), "[trace] hud frame %d", &h.frame) == 1 &&
        std::sscanf(line.c_str() + ride, " ride %d juice %u of %u colour %d", &h.ride, &h.juice, &h.capacity, &h.colour) == 4) {
      h.line = n;
      t.hud.push_back(h);
      continue;
    }
    char eggState[16] = "";
    if (std::sscanf(line.c_str(), "[obj] mapobj-egg %15s", eggState) == 1) t.egg.push_back({eggState, n});
  }
  return t;
}

const TarboLine* find_event(const Trace& t, const std::string& event, std::size_t after = 0) {
  for (const TarboLine& l : t.tarbo)
    if (l.event == event && l.line >= after) return &l;
  return nullptr;
}

// The view of a shot: the camera line before the first move line of a game frame drawn at or after
// it. The move trace counts game frames, the shots program frames: the HUD line of the shot's
// frame stands among the game frame's lines.
bool view_of_shot(const Trace& t, std::size_t hudLine, View& view) {
  bool have = false;
  for (std::size_t i = hudLine; i-- > 0 && !have;) have = read_view(t.lines[i], view);
  return have;
}

// The HUD line of a shot taken while riding: its draw of the shot's frame or the last before it
// (it draws on every other program frame or so), every draw within `margin` frames of the shot
// riding, with one after it too; null otherwise.
const HudLine* riding_at(const Trace& t, int shot, int margin) {
  const HudLine* at = nullptr;
  bool after = false;
  for (const HudLine& h : t.hud) {
    if (h.frame < shot - margin || h.frame > shot + margin) continue;
    if (h.ride != 1) return nullptr;
    if (h.frame <= shot) at = &h;
    else after = true;
  }
  return after ? at : nullptr;
}

std::string pixel(const std::uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

TEST(RideRun, TheEggHatchesTheCreatureWhichIsRiddenAndLeftWaiting) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kEggArea), "KVR_PORT_SEED=1234", "KVR_PORT_SHOT_WINDOW=1",
                    "KVR_PORT_SHOT=" + shot_list(), "KVR_PORT_TRACE=move,obj,tarbo,hud",
                    "KVR_PORT_PADSCRIPT=" + pad_script(), debug_calls()},
                   ride_disc(dir));
  ASSERT_TRUE(game.wait_for("[trace] tarbo dismount")) << game.both().substr(0, 30000);
  // A few game frames more of the creature left waiting.
  const std::size_t off = game.out().find("[trace] tarbo dismount");
  ASSERT_TRUE(game.wait_until([&] { return read_trace(game.out().substr(off)).moves.size() >= 60; }));
  const std::string out = game.out();
  const Trace t = read_trace(out);

  // 1. Before the flag the egg is not there (state 0); loaded again it asks (1), checks the
  // durian lying against it and hatches (12), then is gone (0). The creature eats the durian and
  // comes out of the egg, hatching (state 2) with its life full, then waits (6).
  std::string eggStates;
  for (const auto& e : t.egg) eggStates += e.first + " ";
  EXPECT_EQ(eggStates, "state-0 state-1 state-12 state-0 ");
  const TarboLine* eat = find_event(t, "eat");
  const TarboLine* hatch = find_event(t, "hatch");
  ASSERT_NE(hatch, nullptr) << eggStates;
  ASSERT_NE(eat, nullptr);
  EXPECT_LT(eat->line, hatch->line) << "the fruit is eaten as the creature comes out";
  EXPECT_EQ(hatch->state, 2u);
  EXPECT_EQ(hatch->life, 21300);
  EXPECT_EQ(hatch->anim, 0) << "born";
  EXPECT_EQ(hatch->x, fx::kEgg.x);
  EXPECT_EQ(hatch->y, 1.0);
  EXPECT_EQ(hatch->z, fx::kEgg.z);
  const TarboLine* waiting = find_event(t, "changed", hatch->line);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->state, 6u);
  EXPECT_EQ(waiting->anim, 23) << "waiting alone";

  // 2. The jump lands on it (state 8) and from then on, every game frame until the get-off, the
  // creature stands where the player does: each ride line equals the move line that follows it.
  const TarboLine* mount = find_event(t, "mount", waiting->line);
  ASSERT_NE(mount, nullptr);
  EXPECT_EQ(mount->state, 8u);
  const TarboLine* dismount = find_event(t, "dismount", mount->line);
  ASSERT_NE(dismount, nullptr);
  EXPECT_EQ(dismount->state, 6u);
  std::size_t rides = 0, moved = 0;
  double firstX = 0, firstZ = 0;
  for (const TarboLine& r : t.tarbo) {
    if (r.event != "ride") continue;
    EXPECT_GT(r.line, mount->line);
    EXPECT_LT(r.line, dismount->line);
    const MoveLine* m = nullptr;
    for (const MoveLine& c : t.moves)
      if (c.line > r.line) {
        m = &c;
        break;
      }
    ASSERT_NE(m, nullptr);
    SCOPED_TRACE("f" + std::to_string(m->frame));
    EXPECT_EQ(r.state, 8u);
    EXPECT_EQ(r.x, m->x);
    EXPECT_EQ(r.y, m->y);
    EXPECT_EQ(r.z, m->z);
    if (rides++ == 0) firstX = r.x, firstZ = r.z;
    if (std::hypot(r.x - firstX, r.z - firstZ) > 300.0) ++moved;
  }
  // Every game frame of the ride has its line: one a move line between mount and get-off.
  std::size_t rideMoves = 0;
  for (const MoveLine& m : t.moves)
    if (m.line > mount->line && m.line < dismount->line) ++rideMoves;
  EXPECT_GE(rides + 1, rideMoves) << "a ridden frame without its line";
  EXPECT_GT(rides, 300u);
  EXPECT_GT(moved, 0u) << "the ride never went anywhere";

  // 4. Got off with the pad's action: the creature waits where it was left, and keeps waiting.
  EXPECT_NEAR(dismount->x, kRideTo.x, 150.0);
  EXPECT_NEAR(dismount->z, kRideTo.z, 150.0);
  for (const TarboLine& l : t.tarbo)
    EXPECT_FALSE(l.line > dismount->line) << "after the get-off: " << l.event << " state " << l.state;

  // 3. The shots of the ride: the creature's body (a box of its flat colour, 100 wide, 90 high and
  // 120 deep about its feet) under the player, inside it any point within 50 of its middle line;
  // and the HUD's juice gauge showing the juice panes.
  int shots = 0, gauges = 0, riding = 0;
  std::string unread;
  for (int shot = kFirstShot; shot <= kLastShot; shot += kShotStep) {
    const HudLine* h = riding_at(t, shot, 6);
    if (h == nullptr) continue;
    std::string path = dir / ("shot_" + std::to_string(shot) + ".bmp");
    Picture p;
    ++riding;
    if (!read_bmp(path, p)) {
      unread += " " + std::to_string(shot);
      continue;
    }
    View view{};
    ASSERT_TRUE(view_of_shot(t, h->line, view)) << shot;
    // The creature stands where the last move line before the shot's HUD line puts the player.
    const MoveLine* at = nullptr;
    for (const MoveLine& m : t.moves)
      if (m.line < h->line) at = &m;
    ASSERT_NE(at, nullptr);
    SCOPED_TRACE("shot " + std::to_string(shot) + " at f" + std::to_string(at->frame));
    // Low on its body and within 20 of its middle across the view: the hands (boxes of 20 at 40
    // either side, 40 to 60 up) stand higher, never in front of it.
    double rx = view.at[2] - view.eye[2], rz = view.eye[0] - view.at[0];
    const double rl = std::hypot(rx, rz);
    rx /= rl, rz /= rl;
    for (const auto& d : {std::pair{-20.0 * rx, -20.0 * rz}, std::pair{20.0 * rx, 20.0 * rz}}) {
      const FramePoint f = project(view, at->x + d.first, at->y + 4.0, at->z + d.second);
      const std::uint8_t* px = at_frame(p, f.column, f.row);
      EXPECT_TRUE(near(px, fx::kTarboBodyColor[0], fx::kTarboBodyColor[1], fx::kTarboBodyColor[2], 4))
          << "creature at (" << d.first << ", " << d.second << "), frame " << f.column << ", " << f.row << ": " << pixel(px);
    }
    // The juice gauge, the durian's juice (colour 2: (255, 0, 255) at alpha 127) full: over the
    // tank (the water group at (24, 360), the tank 8-56 x 8-72 in it) the white juice pane "j_t1"
    // under the juice fill, (255, 255 x 128 / 255, 255) = (255, 128, 255); its top 3 rows the lit
    // top mark "j_0m" once more over that, (255, 128 x 128 / 255, 255) = (255, 64, 255). The 640 x
    // 448 layout fills the window: x as it is, y x 480 / 448.
    EXPECT_EQ(h->colour, 2) << "the durian's juice";
    if (h->juice == h->capacity && h->capacity != 0) {
      const auto window = [&](float lx, float ly) { return p.at(static_cast<int>(lx), static_cast<int>(ly * 480.0f / 448.0f)); };
      const float gx = static_cast<float>(hud::kWaterGroup.x1), gy = static_cast<float>(hud::kWaterGroup.y1);
      for (float lx : {gx + hud::kTank.x1 + 4.5f, gx + (hud::kTank.x1 + hud::kTank.x2) / 2.0f, gx + hud::kTank.x2 - 4.5f}) {
        const std::uint8_t* mark = window(lx, gy + hud::kTank.y1 + 1.5f);
        EXPECT_TRUE(near(mark, 255, 64, 255, 4)) << "the top mark at layout x " << lx << ": " << pixel(mark);
        for (float dy : {20.0f, 40.0f, 60.0f}) {
          const std::uint8_t* fill = window(lx, gy + hud::kTank.y1 + dy);
          EXPECT_TRUE(near(fill, 255, 128, 255, 4)) << "the juice at layout " << lx << ", " << gy + hud::kTank.y1 + dy << ": " << pixel(fill);
        }
      }
      ++gauges;
    }
    ++shots;
    if (::testing::Test::HasFailure()) break;
  }
  int firstRide = -1, lastRide = -1;
  for (const HudLine& h : t.hud)
    if (h.ride == 1) lastRide = h.frame, firstRide = firstRide < 0 ? h.frame : firstRide;
  EXPECT_GT(shots, 0) << "no shot of the ride, which the HUD drew from frame " << firstRide << " to " << lastRide << "; " << riding
                      << " shots while riding, unread:" << unread;
  EXPECT_GT(gauges, 0) << "no shot of the juice gauge full";
}

}  // namespace
