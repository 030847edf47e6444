// The real kvr_port on the synthetic game disc, on lavapipe, in the rocket stage
// (tools/fixtures/game_disc/rocket_stage.h) with a fixed game seed: the real player, driven by a
// pad script, walks into the first rocket, which locks onto his nozzle; he walks on past the
// second, which stays where it floats while the first rides, and along the side wall, which the
// rocket on his nozzle scrapes and explodes against. He walks back to the second, which locks on
// now, holds the trigger past 20 (its hit points wear down to 1, one a frame) and fires it: it
// flies along the muzzle, straight, into the low kerb beside him and explodes. Each exploded
// rocket comes back home, waiting. The enemies' trace ("enemy7") and the move trace show it, each
// turning step checked against the rocket's rules for the logged steps and positions; the boss
// trace shows the hit points; a window shot shows the second rocket's flat colour where the logged
// view puts it while it waits.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/rocket_stage.h"

namespace {

using namespace game_process;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kSeed = 20261231;

// The rocket's rules as the test states them (the stage's body scale 1, default parameters).
// A touch locks it on in the movement step's contacts; its held nerve starts on the next step.
// A kill (a wall) in one step: the die nerve starts on the next one and explodes on its first
// step. The die nerve ends on its first step past the linger (60) plus the end of the animation
// it dies in (held: the charge animation; flying: the flight's), and the manager puts it back
// home, waiting, on the next step.
constexpr unsigned kLinger = 60;
const unsigned kChargeAnim = static_cast<unsigned>(fx::kRocketAnims[2]);
const unsigned kFlyAnim = static_cast<unsigned>(fx::kRocketAnims[1]);
// A held rocket meets a wall within body scale x wall radius (1 x 50) of its place; a flying one
// within the larger of that and its body radius and 1 (31); it flies at the launch speed, without
// gravity, and lands where its next place is within 0.05 of the floor's height 1.
constexpr double kHeldSphere = 50.0, kFlightSphere = 50.0, kLaunchSpeed = 10.0, kLandBelow = 1.05;
// How near the player comes to a rocket he touches (his body and the rocket's hit cylinder).
constexpr double kTouchReach = 160.0;

// Window shots every 20 program frames while the second rocket waits for him to come back; the
// trace picks the first after the first rocket's return.
constexpr int kFirstShot = 560, kLastShot = 1000;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += 20) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// Reads from the stage's first control: the walk through both rockets' places along x = 0 and on
// past the side wall's start, the walk back to the second one, the trigger held past 20 (60),
// then pressed (the fire).
std::string pad_script() { return "+30-200:G0;1000,+260-330:G0;700,+400-440:RA60,+445-450:R"; }

// ---- The trace ----------------------------------------------------------------------------------

// A line of the rockets' trace: the program frame, the rocket, what it says (a nerve's name or an
// event), where, the velocity of a launch, and the logic step it belongs to (the step whose move
// line follows it).
struct RocketLine {
  unsigned frame = 0;
  std::string who, what;
  bool nerve = false;
  double x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
  unsigned step = 0;
};
using Trace = StepTrace<RocketLine>;

Trace read_trace(const std::string& out) {
  return read_step_trace<RocketLine>(out, "[enemy7] f", [](const std::string& line, RocketLine* e) {
    std::istringstream words(line);
    std::string word;
    words >> word >> word;
    e->frame = static_cast<unsigned>(std::strtoul(word.c_str() + 1, nullptr, 10));
    if (!(words >> word)) return false;
    // "nerve NAME WHAT at ..." or "EVENT NAME at ... [vel ...]".
    if (word == "nerve") {
      e->nerve = true;
      if (!(words >> e->who >> e->what)) return false;
    } else {
      e->what = word;
      if (!(words >> e->who)) return false;
    }
    if (!(words >> word) || word != "at" || !(words >> e->x >> e->y >> e->z)) return false;
    if (words >> word && word == "vel") words >> e->vx >> e->vy >> e->vz;
    return true;
  });
}

// The first line saying `what` (a nerve or an event) from index `from` on; null when none.
const RocketLine* first(const std::vector<RocketLine>& lines, const std::string& what, bool nerve, std::size_t from = 0,
                        std::size_t* at = nullptr) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].what == what && lines[i].nerve == nerve) {
      if (at != nullptr) *at = i;
      return &lines[i];
    }
  }
  return nullptr;
}
std::string said(const std::vector<RocketLine>& lines) {
  std::string s;
  for (const RocketLine& e : lines) s += e.what + "@" + std::to_string(e.step) + " ";
  return s;
}
double flat_distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

// The boss trace's hit points of a rocket's held nerve, in order ("[boss] f<frame> Rocket <address>
// nerve RocketNerveHeld hp <n> ..."), for the rocket whose line says it is held at (x, z).
std::vector<int> held_hit_points(const std::string& err, const std::string& address) {
  std::vector<int> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    char who[64] = {}, nerve[64] = {};
    int hp = 0;
    unsigned frame = 0;
    if (std::sscanf(line.c_str(), "[boss] f%u Rocket %63s nerve %63s hp %d", &frame, who, nerve, &hp) != 4) continue;
    if (address == who && std::string(nerve) == "RocketNerveHeld") out.push_back(hp);
  }
  return out;
}
// The address of the rocket the boss trace shows first at (x, z) in its wait nerve.
std::string boss_address_at(const std::string& err, double x, double z) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    char who[64] = {}, nerve[64] = {};
    int hp = 0;
    unsigned frame = 0;
    double px = 0, py = 0, pz = 0;
    if (std::sscanf(line.c_str(), "[boss] f%u Rocket %63s nerve %63s hp %d pos %lf %lf %lf", &frame, who, nerve, &hp, &px,
                    &py, &pz) != 7)
      continue;
    if (std::string(nerve) == "RocketNerveWait" && std::fabs(px - x) < 1.0 && std::fabs(pz - z) < 1.0) return who;
  }
  return {};
}

TEST(RocketRun, OneRidesTheNozzleAtATimeExplodesAtTheWallsAndComesBack) {
  ScratchDir dir;
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::rocket_stage_file());
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kRocketArea) + "," + std::to_string(fx::kRocketScenario),
                    "KVR_PORT_SEED=" + std::to_string(kSeed), "KVR_PORT_TRACE=move,pos,enemy7", "KVR_PORT_GODMODE=1",
                    "KVR_PORT_BOSSTRACE=Rocket", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(),
                    "KVR_PORT_PADSCRIPT=" + pad_script()},
                   write_disc(dir, options));
  // The second rocket back home after its flight; or, should it never come, logic steps well past
  // the run's (some 2400), or program frames well past them (some 1400).
  const std::string second = hex(fx::kRocketSecondName);
  const auto done = [&] {
    const std::string out = game.out();
    const std::size_t removed = out.find(" nerve " + second + " removed at ");
    return (removed != std::string::npos && out.find(" reset " + second + " at ", removed) != std::string::npos) ||
           last_step(out) > 6000 || game.err().find("[port] frame 4000 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  const std::size_t endStep = last_step(game.out());
  ASSERT_TRUE(game.wait_until([&] { return last_step(game.out()) > endStep + 2; }));
  const std::string err = game.err();
  const Trace t = read_trace(game.out());
  EXPECT_EQ(err.find("broken nerve chain"), std::string::npos);
  const std::vector<RocketLine> a = t.of(fx::kRocketFirstName), b = t.of(fx::kRocketSecondName);
  SCOPED_TRACE("first: " + said(a));
  SCOPED_TRACE("second: " + said(b));
  const auto player_at = [&](unsigned step) { return t.move_at(step); };
  const auto home = [](fx::EnemyPoint p) { return std::pair{static_cast<double>(p.x), static_cast<double>(p.z)}; };
  const auto [aHomeX, aHomeZ] = home(fx::kRocketFirstAt);
  const auto [bHomeX, bHomeZ] = home(fx::kRocketSecondAt);

  // Both wait at their places from the load.
  for (const auto* lines : {&a, &b}) {
    const RocketLine* wait = first(*lines, "wait", true);
    ASSERT_NE(wait, nullptr);
    EXPECT_NEAR(wait->y, fx::kRocketHeight, 1e-3);
  }
  EXPECT_NEAR(first(a, "wait", true)->z, aHomeZ, 1e-3);
  EXPECT_NEAR(first(b, "wait", true)->z, bHomeZ, 1e-3);

  // The first: touched at home, held from the next step.
  std::size_t i = 0;
  const RocketLine* aLock = first(a, "lock-on", false, 0, &i);
  ASSERT_NE(aLock, nullptr);
  EXPECT_NEAR(aLock->x, aHomeX, 1e-3);
  EXPECT_NEAR(aLock->z, aHomeZ, 1e-3);
  const Move* touching = player_at(aLock->step);
  ASSERT_NE(touching, nullptr);
  EXPECT_LT(flat_distance(touching->x, touching->z, aHomeX, aHomeZ), kTouchReach);
  const RocketLine* aHeld = first(a, "held", true, i);
  ASSERT_NE(aHeld, nullptr);
  EXPECT_EQ(aHeld->step, aLock->step + 1);

  // Riding his nozzle along the side wall, it explodes on the first step its place is within the
  // held sphere of the wall: the die nerve on the next step, the explosion on its first.
  const RocketLine* aWall = first(a, "wall", false, i, &i);
  ASSERT_NE(aWall, nullptr);
  EXPECT_LE(std::fabs(aWall->x - fx::kRocketSideWallX), kHeldSphere);
  EXPECT_GE(aWall->z, fx::kRocketSideWallFrom);
  EXPECT_EQ(first(a, "fly", true), nullptr) << "it was never fired";
  const RocketLine* aDie = first(a, "die", true, i);
  const RocketLine* aBlast = first(a, "explode", false, i);
  ASSERT_NE(aDie, nullptr);
  ASSERT_NE(aBlast, nullptr);
  EXPECT_EQ(aDie->step, aWall->step + 1);
  EXPECT_EQ(aBlast->step, aDie->step);

  // The second stayed while the first rode, though he walked through its place.
  bool passedSecond = false;
  for (unsigned s = aHeld->step; s < aBlast->step; ++s) {
    if (const Move* m = player_at(s)) passedSecond |= flat_distance(m->x, m->z, bHomeX, bHomeZ) < kTouchReach / 2;
  }
  EXPECT_TRUE(passedSecond) << "he did not pass the second rocket while the first rode";
  std::size_t j = 0;
  const RocketLine* bLock = first(b, "lock-on", false, 0, &j);
  ASSERT_NE(bLock, nullptr);
  EXPECT_GT(bLock->step, aBlast->step) << "the second locked on while the first rode";

  // The first back home, waiting, on the step after its die nerve's end: the charge animation it
  // died in, past the linger.
  const RocketLine* aRemoved = first(a, "removed", true, i, &i);
  ASSERT_NE(aRemoved, nullptr);
  EXPECT_EQ(aRemoved->step, aDie->step + kLinger + kChargeAnim + 1);
  const RocketLine* aReset = first(a, "reset", false, i);
  const RocketLine* aWait = first(a, "wait", true, i);
  ASSERT_NE(aReset, nullptr);
  ASSERT_NE(aWait, nullptr);
  EXPECT_EQ(aReset->step, aRemoved->step + 1);
  EXPECT_EQ(aWait->step, aRemoved->step + 1);
  EXPECT_NEAR(aReset->x, aHomeX, 1e-3);
  EXPECT_NEAR(aReset->y, fx::kRocketHeight, 1e-3);
  EXPECT_NEAR(aReset->z, aHomeZ, 1e-3);

  // The second: touched at home once the nozzle is free, held from the next step.
  EXPECT_NEAR(bLock->x, bHomeX, 1e-3);
  EXPECT_NEAR(bLock->z, bHomeZ, 1e-3);
  const RocketLine* bHeld = first(b, "held", true, j, &j);
  ASSERT_NE(bHeld, nullptr);
  EXPECT_EQ(bHeld->step, bLock->step + 1);
  // Fired: the flight starts with the launch along the muzzle at the launch speed.
  const RocketLine* bFly = first(b, "fly", true, j, &j);
  const RocketLine* bLaunch = first(b, "launch", false, j);
  ASSERT_NE(bFly, nullptr);
  ASSERT_NE(bLaunch, nullptr);
  EXPECT_EQ(bLaunch->step, bFly->step);
  EXPECT_NEAR(std::sqrt(bLaunch->vx * bLaunch->vx + bLaunch->vy * bLaunch->vy + bLaunch->vz * bLaunch->vz), kLaunchSpeed,
              0.01);
  // Its flight frame k tests the place launch + k velocity: the first that is in the kerb's reach
  // (its height, its length, within the flight sphere of its plane) ends it, none landing before.
  unsigned k = 0;
  bool reached = false;
  for (; k < 300 && !reached; ++k) {
    const double x = bLaunch->x + k * bLaunch->vx, y = bLaunch->y + k * bLaunch->vy, z = bLaunch->z + k * bLaunch->vz;
    reached = y <= fx::kRocketKerbTop && z >= fx::kRocketKerbFrom && z <= fx::kRocketKerbTo &&
              std::fabs(x - fx::kRocketKerbX) <= kFlightSphere;
    if (!reached) {
      ASSERT_GT(y + bLaunch->vy, kLandBelow) << "it would land first, at flight frame " << k;
    }
  }
  ASSERT_TRUE(reached);
  --k;
  const RocketLine* bWall = first(b, "wall", false, j, &j);
  ASSERT_NE(bWall, nullptr);
  EXPECT_EQ(bWall->step, bLaunch->step + k) << "flight frame " << k;
  EXPECT_NEAR(bWall->x, bLaunch->x + k * bLaunch->vx, 0.01);
  EXPECT_NEAR(bWall->y, bLaunch->y + k * bLaunch->vy, 0.01);
  EXPECT_NEAR(bWall->z, bLaunch->z + k * bLaunch->vz, 0.01);
  EXPECT_EQ(first(b, "landed", false, j), nullptr);
  const RocketLine* bDie = first(b, "die", true, j);
  const RocketLine* bBlast = first(b, "explode", false, j);
  ASSERT_NE(bDie, nullptr);
  ASSERT_NE(bBlast, nullptr);
  EXPECT_EQ(bDie->step, bWall->step + 1);
  EXPECT_EQ(bBlast->step, bDie->step);
  // Dying in the flight's animation, back home on the step after.
  const RocketLine* bRemoved = first(b, "removed", true, j, &j);
  ASSERT_NE(bRemoved, nullptr);
  EXPECT_EQ(bRemoved->step, bDie->step + kLinger + kFlyAnim + 1);
  const RocketLine* bReset = first(b, "reset", false, j);
  ASSERT_NE(bReset, nullptr);
  EXPECT_EQ(bReset->step, bRemoved->step + 1);
  EXPECT_NEAR(bReset->x, bHomeX, 1e-3);
  EXPECT_NEAR(bReset->z, bHomeZ, 1e-3);

  // The boss trace: the first held with all its points (no trigger), the second worn down one
  // point at a time to 1 while the trigger is past 20, and never below.
  const std::string aAddress = boss_address_at(err, aHomeX, aHomeZ), bAddress = boss_address_at(err, bHomeX, bHomeZ);
  ASSERT_FALSE(aAddress.empty());
  ASSERT_FALSE(bAddress.empty());
  const std::vector<int> aPoints = held_hit_points(err, aAddress), bPoints = held_hit_points(err, bAddress);
  ASSERT_FALSE(aPoints.empty());
  EXPECT_EQ(aPoints.front(), fx::kRocketHitPoints);
  EXPECT_EQ(std::count(aPoints.begin(), aPoints.end(), fx::kRocketHitPoints), static_cast<long>(aPoints.size()));
  std::vector<int> worn;
  for (int p = fx::kRocketHitPoints; p >= 1; --p) worn.push_back(p);
  ASSERT_GE(bPoints.size(), worn.size());
  EXPECT_EQ(std::vector<int>(bPoints.begin(), bPoints.begin() + static_cast<long>(worn.size())), worn);
  EXPECT_EQ(*std::min_element(bPoints.begin(), bPoints.end()), 1) << "worn below 1 while held";

  // The first shot showing a frame after the first rocket's return (the second waits at home
  // then): its flat colour at its quad's middle and about it, projected from the view logged for
  // that frame.
  const std::string out = game.out();
  const camera::ShotStates states(out, err);
  int shot = -1, shown = -1;
  for (int f = kFirstShot; f <= kLastShot && shot < 0; f += 20) {
    const int s = states.state(f);
    if (s > static_cast<int>(aReset->frame) && s < static_cast<int>(bLock->frame)) shot = f, shown = s;
  }
  ASSERT_GE(shot, 0) << "no shot between the first's return and the second's lock-on";
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, shown, view));
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p)) << "shot " << shot;
  SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
  const auto& colour = fx::kRocketColour;
  const double half = fx::kRocketHalf;
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.4, 0.4}, std::pair{-0.4, -0.4}, std::pair{0.4, -0.4},
                               std::pair{-0.4, 0.4}}) {
    const camera::FramePoint q = camera::project(view, bHomeX + dx * half, fx::kRocketHeight + half * (1.0 + dy), bHomeZ);
    const std::uint8_t* px = at_frame(p, q.column, q.row);
    EXPECT_TRUE(near(px, colour[0], colour[1], colour[2], 3))
        << "at " << q.column << ", " << q.row << ": " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
  }
}

}  // namespace
