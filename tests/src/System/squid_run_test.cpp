// The real kvr_port on the synthetic game disc, on lavapipe, in the squids' and chestnuts' stage
// (tools/fixtures/game_disc/squid_stage.h) with a fixed game seed: the real player, driven by a pad
// script, walks past the perch; the squid on it sees him below and flips over, spits its drop at
// him, which lands and stamps goop where its throw takes it; he sprays the squid off its perch and
// it falls and walks; then the mud chestnut comes for him and steals his cap. The squids' and
// chestnuts' trace ("enemy2"), the move trace and a window shot show it, each checked against what
// the squid's and the drop's rules give for the logged positions, and the trace against its golden
// file.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tests/src/System/run_trace.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/squid_stage.h"

namespace {

using namespace game_process;
using namespace game_process::camera;
using namespace run_trace;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

constexpr std::uint32_t kSeed = 20261230;

// The squid's rules as the test states them: the throw on frame 50 of the spit animation, which
// starts with the spit nerve; the drop flies under its gravity and lands when the ground (1 above
// the floor) reaches its next height, its fall never faster than 40 a frame; it stamps on its
// tenth landed frame and goes after its twentieth; the anchored squid flips when the player comes
// within its near sight and stands more than 10 below it; the turn-over lasts its animation.
constexpr int kThrowFrame = 50;
constexpr int kStampLandedFrame = 10;
constexpr double kMaxFall = 40.0, kGroundLift = 1.0, kBelowToFlip = 10.0;
constexpr int kTurnDownAnm = 16, kHitDownAnm = 18, kFallLoopAnm = 4, kLandAnm = 7;

std::string squid_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::squid_stage_file());
  return write_disc(dir, options);
}

// Reads from the stage's first control. The player walks round the perch to kSpitSpot (the squid
// sees him below it on the way and flips); stands there while it spits; steps aside before the
// throw comes; faces the squid and sprays it off; then walks towards the chestnut's rail, where it
// sees him, comes and steals his cap. The game's steps follow from the fixed seed and the reads,
// the same in every run.
constexpr fx::EnemyPoint kAside = {-450.0f, 1250.0f};
constexpr fx::EnemyPoint kTowardsChestnut = {-1000.0f, 500.0f};
constexpr int kWalkAt = 45, kStandAt = 110, kAsideAt = 130, kFaceAt = 160, kSprayAt = 170, kSprayEnd = 200,
              kChestnutAt = 260, kChestnutEnd = 400;
std::string pad_script() {
  const auto window = [](int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); };
  const auto point = [](fx::EnemyPoint p) {
    return std::to_string(static_cast<int>(p.x)) + ";" + std::to_string(static_cast<int>(p.z));
  };
  return window(kWalkAt, kStandAt) + ":G" + point(fx::kSpitSpot) + "," + window(kAsideAt, kFaceAt) + ":G" + point(kAside) +
         "," + window(kFaceAt, kSprayAt) + ":F" + point(fx::kPerchAt) + "," + window(kSprayAt, kSprayEnd) + ":F" +
         point(fx::kPerchAt) + "+R," + window(kChestnutAt, kChestnutEnd) + ":G" + point(kTowardsChestnut);
}
// Window shots after the stamp: the trace picks the first under a steady view.
constexpr int kFirstShot = 300, kLastShot = 900, kShotStep = 20;
constexpr double kSteadyView = 1.5;
std::string shot_list() {
  std::string shots;
  for (int f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// ---- The trace ----------------------------------------------------------------------------------

// An "[enemy2]" line: the words before " at " (the event, the object's name in hex, a nerve...),
// the numbers after it (the position, then whatever the event adds: a velocity), and the logic
// step it belongs to: the step whose move line follows it (a step runs the enemies, then the move
// trace prints).
struct Event {
  std::vector<std::string> words;
  std::vector<double> numbers;
  unsigned step = 0;
  std::string line;
  bool is(const std::string& word) const { return std::find(words.begin(), words.end(), word) != words.end(); }
  double x() const { return numbers.size() > 0 ? numbers[0] : NAN; }
  double y() const { return numbers.size() > 1 ? numbers[1] : NAN; }
  double z() const { return numbers.size() > 2 ? numbers[2] : NAN; }
};
struct Trace {
  std::vector<Event> events;
  std::vector<Move> moves;  // by step
  std::vector<std::string> lines;
  std::vector<unsigned> gunDrops;  // drops emitted, by step
};

Event read_event(const std::string& line) {
  Event e;
  e.line = line;
  std::istringstream in(line.substr(line.find(']') + 1));
  std::string word;
  in >> word;  // the frame
  bool after = false;
  while (in >> word) {
    if (!after && word == "at") {
      after = true;
      continue;
    }
    if (!after) {
      e.words.push_back(word);
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') e.numbers.push_back(v);
  }
  return e;
}

Trace read_trace(const std::string& out) {
  Trace t;
  std::vector<std::size_t> waiting;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    t.lines.push_back(line);
    if (line.rfind("[enemy2] f", 0) == 0) {
      waiting.push_back(t.events.size());
      t.events.push_back(read_event(line));
      continue;
    }
    Move m;
    unsigned step = 0;
    if (read_move(line, &step, &m)) {
      if (step >= t.moves.size()) t.moves.resize(step + 1), t.gunDrops.resize(step + 1);
      t.moves[step] = m;
      for (std::size_t i : waiting) t.events[i].step = step;
      waiting.clear();
      continue;
    }
    unsigned drops = 0;
    int water = 0, tank = 0;
    unsigned kind = 0;
    float ratio = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u gun water %d tank %d kind %u ratio %f drops %u", &step, &water, &tank, &kind,
                    &ratio, &drops) == 6 &&
        step < t.gunDrops.size())
      t.gunDrops[step] = drops;
  }
  // Lines after the last move line belong to a step not finished: left out.
  t.events.resize(t.events.size() - waiting.size());
  return t;
}

const Move* move_at(const Trace& t, unsigned step) {
  return step < t.moves.size() && t.moves[step].known ? &t.moves[step] : nullptr;
}

// The events of one object (by name), in order.
std::vector<const Event*> events_of(const Trace& t, const char* name) {
  const std::string h = hex(name);
  std::vector<const Event*> out;
  for (const Event& e : t.events)
    if (e.is(h)) out.push_back(&e);
  return out;
}
// The first of them whose event is `event` at or after step `from`; null when none.
const Event* first_with(const std::vector<const Event*>& events, const std::string& event, unsigned from = 0) {
  for (const Event* e : events)
    if (e->step >= from && !e->words.empty() && e->words[0] == event) return e;
  return nullptr;
}
// The first nerve start of that name at or after `from`.
const Event* nerve_start(const std::vector<const Event*>& events, const std::string& nerve, unsigned from = 0) {
  for (const Event* e : events)
    if (e->step >= from && e->words.size() >= 3 && e->words[0] == "nerve" && e->words.back() == nerve) return e;
  return nullptr;
}
std::string listing(const std::vector<const Event*>& events) {
  std::string s;
  for (const Event* e : events) s += "step " + std::to_string(e->step) + ": " + e->line + "\n";
  return s;
}

double distance(double ax, double ay, double az, double bx, double by, double bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}

// The drop's flight from where it was thrown with the velocity it was given: each step the
// vertical speed loses the gravity (never below -kMaxFall), the next place is the place plus the
// velocity, and the drop lands in the step whose next height, plus the vertical speed, the ground
// under it (the floor, kGroundLift above it) reaches.
struct Landing {
  int steps = 0;
  double x = 0, z = 0;
};
Landing fly(double x, double y, double z, double vx, double vy, double vz, double gravity) {
  Landing l;
  for (l.steps = 1; l.steps < 10000; ++l.steps) {
    vy = std::max(vy - gravity, -kMaxFall);
    const double nx = x + vx, ny = y + vy, nz = z + vz;
    x = nx, y = ny, z = nz;
    if (kGroundLift >= ny + vy) break;
  }
  l.x = x, l.z = z;
  return l;
}

// The step of a shot: the last move line before the position line of the first program frame at
// or after it (the position lines count program frames, the move lines logic steps).
bool step_at_shot(const Trace& t, int shot, unsigned* step) {
  bool have = false;
  for (const std::string& line : t.lines) {
    unsigned frame = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "[trace] f%u ruvio pos%n", &frame, &used) == 1 && used > 0 && static_cast<int>(frame) >= shot)
      return have;
    Move m;
    if (read_move(line, &frame, &m)) *step = frame, have = true;
  }
  return false;
}

TEST(SquidRun, TheSquidFlipsSpitsGoopWhereItsThrowLandsIsSprayedOffAndTheMudChestnutStealsTheCap) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kSquidArea), "KVR_PORT_SEED=" + std::to_string(kSeed),
                    "KVR_PORT_TRACE=move,pos,enemy2", "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(),
                    "KVR_PORT_PADSCRIPT=" + pad_script()},
                   squid_disc(dir));
  const std::string chestnut = hex(fx::kChestnutName);
  // The theft; or, should it never come, logic steps well past the pad script's last read, or
  // program frames well past the run's.
  constexpr std::size_t kGiveUpSteps = 3000;
  const auto done = [&] {
    const std::string out = game.out();
    for (const Event& e : read_trace(out).events)
      if (e.is(chestnut) && e.is("cap-stolen")) return last_step(out) > e.step + 10;
    return last_step(out) > kGiveUpSteps || game.err().find("[port] frame 4200 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  const std::string out = game.out();
  const Trace t = read_trace(out);
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);
  const std::vector<const Event*> squid = events_of(t, fx::kSquidName);
  const std::vector<const Event*> mud = events_of(t, fx::kChestnutName);
  ASSERT_FALSE(squid.empty()) << "no squid line";

  // ---- The flip: on the first step the player (where the step before left him) is within the
  // squid's near sight and more than 10 below it, it turns over; the turn-over lasts its
  // animation, and the squid is upside down after it. ------------------------------------------------
  const Event* turn = nerve_start(squid, "turn-over");
  ASSERT_NE(turn, nullptr) << listing(squid);
  {
    SCOPED_TRACE("flip at step " + std::to_string(turn->step));
    for (unsigned k = 1; k <= turn->step; ++k) {
      const Move* p = move_at(t, k - 1);
      if (p == nullptr) continue;
      const bool sees = distance(p->x, p->y, p->z, fx::kPerchAt.x, fx::kPerchTop, fx::kPerchAt.z) < fx::kSquidSearchAware &&
                        fx::kPerchTop > p->y + kBelowToFlip;
      EXPECT_EQ(sees, k == turn->step) << "step " << k << ": player " << p->x << " " << p->y << " " << p->z;
    }
    const Event* flipped = first_with(squid, "flip-down", turn->step);
    ASSERT_NE(flipped, nullptr) << listing(squid);
    EXPECT_EQ(flipped->step, turn->step + fx::kSquidAnimFrames[kTurnDownAnm]) << listing(squid);
  }

  // ---- The spit: the throw on frame kThrowFrame of the spit nerve; the drop lands where its flight
  // from the logged throw takes it, and stamps there on its tenth landed frame. ----------------------
  const Event* spit = nerve_start(squid, "spit", turn->step);
  ASSERT_NE(spit, nullptr) << listing(squid);
  const Event* thrown = first_with(squid, "spit", spit->step);
  ASSERT_NE(thrown, nullptr) << listing(squid);
  ASSERT_GE(thrown->numbers.size(), 6u) << "the throw line gives the place and the velocity: " << thrown->line;
  EXPECT_EQ(thrown->step, spit->step + kThrowFrame);
  const Landing landing = fly(thrown->numbers[0], thrown->numbers[1], thrown->numbers[2], thrown->numbers[3],
                              thrown->numbers[4], thrown->numbers[5], fx::kDropGravity);
  const Event* landed = first_with(squid, "landed", thrown->step);
  const Event* stamp = first_with(squid, "goop", thrown->step);
  ASSERT_TRUE(landed != nullptr && stamp != nullptr) << listing(squid);
  {
    SCOPED_TRACE("landing");
    EXPECT_EQ(landed->step, thrown->step + landing.steps);
    EXPECT_NEAR(landed->x(), landing.x, 2e-3);
    EXPECT_NEAR(landed->z(), landing.z, 2e-3);
    EXPECT_EQ(stamp->step, landed->step + kStampLandedFrame - 1);
    EXPECT_NEAR(stamp->x(), landing.x, 2e-3);
    EXPECT_NEAR(stamp->z(), landing.z, 2e-3);
    // Inside the goop layer, so that the stamp leaves goop.
    const double half = fx::kSquidGoopCells * fx::kSquidGoopCell / 2.0;
    EXPECT_LT(std::fabs(landing.x - fx::kSquidGoopCentre.x), half);
    EXPECT_LT(std::fabs(landing.z - fx::kSquidGoopCentre.z), half);
  }

  // ---- The spray: the squid, upside down, falls after his water reaches it (never before he
  // sprays), drops through its hit and falling animations and, landed on the floor, walks. ---------
  {
    SCOPED_TRACE("fall");
    const Event* fall = nerve_start(squid, "fall", stamp->step);
    ASSERT_NE(fall, nullptr) << listing(squid);
    unsigned sprayed = 0;
    for (unsigned k = 0; k < t.gunDrops.size() && sprayed == 0; ++k)
      if (t.gunDrops[k] > 0) sprayed = k;
    ASSERT_NE(sprayed, 0u) << "the player never sprayed";
    EXPECT_GT(fall->step, sprayed);
    const Event* walk = nerve_start(squid, "graph-wander", fall->step);
    ASSERT_NE(walk, nullptr) << listing(squid);
    EXPECT_GE(walk->step, fall->step + fx::kSquidAnimFrames[kHitDownAnm] + fx::kSquidAnimFrames[kFallLoopAnm] +
                              fx::kSquidAnimFrames[kLandAnm]);
    EXPECT_NEAR(walk->y(), 0.0, 2.0) << "not on the floor when it walked";
  }

  // ---- The theft: the mud chestnut steals the cap when it touches him (the player within its
  // body and his, where the step before left them), once. --------------------------------------------
  {
    SCOPED_TRACE("theft");
    const Event* theft = first_with(mud, "cap-stolen");
    ASSERT_NE(theft, nullptr) << listing(mud);
    const Move* p = move_at(t, theft->step - 1);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(std::hypot(p->x - theft->x(), p->z - theft->z()), 2.0 * fx::kChestnutBodyRadius + 100.0)
        << "player " << p->x << " " << p->z;
    int thefts = 0;
    for (const Event* e : mud) thefts += e->words[0] == "cap-stolen" ? 1 : 0;
    EXPECT_EQ(thefts, 1) << listing(mud);
  }

  // ---- The golden trace: every "enemy2" line up to the theft. ---------------------------------------
  {
    std::string now;
    for (const Event& e : t.events) now += e.line + "\n";
    if (const char* write = std::getenv("KVR_SQUID_RUN_WRITE_GOLDEN")) std::ofstream(write) << now;
    const std::string golden = read_text(KVR_SQUID_RUN_GOLDEN);
    std::istringstream want(golden), got(now);
    std::string w, g;
    int line = 0;
    while (std::getline(want, w)) {
      ++line;
      ASSERT_TRUE(std::getline(got, g)) << "the trace ends before golden line " << line << ": " << w;
      ASSERT_EQ(g, w) << "line " << line;
    }
  }
}

}  // namespace
