// The real kvr_port on the synthetic game disc, on lavapipe, in the squids' and chestnuts' stage
// (tools/fixtures/game_disc/squid_stage.h) with a fixed game seed: the real player, driven by a pad
// script, walks past the high perch; its squid sees him in its fan, spits its drop at him, which
// lands and stamps goop where its throw takes it, and flips over to face him from above; he sprays
// the low perch's squid off it and it falls and walks; then the mud chestnut comes for him and
// steals his cap. The squids' and
// chestnuts' trace ("enemy2") and the move trace show it, each checked against what the squid's and
// the drop's rules give for the logged positions and frames, and the trace against its golden file.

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
// starts with the spit nerve; the animations advance half a frame a logic step (two steps to a
// frame, each animation frame reached on the step that completes it, the nerve's first step the
// first half), so frame F is reached F * 2 - 1 steps after the nerve's first; the drop flies under its
// gravity, a logic step at a time: each step its vertical speed loses the gravity (never below -40)
// and its next place is its place plus its velocity, and it lands in the step whose next height,
// plus the vertical speed, the ground under it (the floor, 1 above it) reaches: the landing line
// gives the place before that step, the goop the place it came to, on the ground; the stamp comes
// on its tenth landed step; the flip (the turn-over nerve) lasts its animation, ending once the
// next advance would pass its end, within the last two frames. The trace's own frame numbers count
// the program's frames, which follow the host's pace: the test goes by logic steps.
constexpr int kStepsPerFrame = 2;
constexpr int kThrowFrame = 50;
constexpr int kStampLandedFrame = 10;
constexpr double kMaxFall = 40.0, kGroundLift = 1.0;
constexpr int kTurnDownAnm = 16, kHitAnm = 6, kFallLoopAnm = 4, kLandAnm = 7;
// The trace prints three decimals: the drop's velocity is off by up to 5e-4 a step.
constexpr double kPrinted = 5e-4;

std::string squid_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.extraFiles.push_back(fx::squid_stage_file());
  return write_disc(dir, options);
}

// Reads from the stage's first control. The player walks to kSpitSpot past the high perch (its
// squid sees him in its fan on the way and spits at him when he stands within its reach), steps
// aside while the drop is in the air, walks round to the low perch's squid and sprays at it, then
// walks towards the chestnut's rail, where it sees him, comes and steals his cap. The game's steps
// follow from the fixed seed and the reads, the same in every run.
constexpr fx::EnemyPoint kAside = {-450.0f, 1250.0f};
constexpr fx::EnemyPoint kRoundWest = {-450.0f, 400.0f}, kRoundSouth = {600.0f, 100.0f}, kUnderLowPerch = {600.0f, 760.0f};
constexpr fx::EnemyPoint kTowardsChestnut = {-1000.0f, 500.0f};
// Under the low perch a short push of the stick at kTurnStick degrees turns him to spray at its
// squid.
constexpr int kTurnStick = 210;
constexpr int kWalkAt = 45, kStandAt = 110, kAsideAt = 130, kRoundAt = 160, kRoundEnd = 260, kTurnAt = 262, kTurnEnd = 266,
              kSprayAt = 268, kSprayEnd = 300, kChestnutAt = 330, kChestnutEnd = 490;
std::string pad_script() {
  const auto window = [](int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to) + ":"; };
  const auto point = [](fx::EnemyPoint p) {
    return std::to_string(static_cast<int>(p.x)) + ";" + std::to_string(static_cast<int>(p.z));
  };
  return window(kWalkAt, kStandAt) + "G" + point(fx::kSpitSpot) + "," + window(kAsideAt, kRoundAt) + "G" + point(kAside) +
         "," + window(kRoundAt, kRoundEnd) + "W" + point(kRoundWest) + "|" + point(kRoundSouth) + "|" + point(kUnderLowPerch) +
         "," + window(kTurnAt, kTurnEnd) + "S" + std::to_string(kTurnStick) + ";60," + window(kSprayAt, kSprayEnd) + "R," +
         window(kChestnutAt, kChestnutEnd) + "G" + point(kTowardsChestnut);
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
  in >> word;  // the program frame, which follows the host's pace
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
  double beforeX = 0, beforeZ = 0;  // where it was as its last step began
  double x = 0, z = 0;              // where that step took it
};
Landing fly(double x, double y, double z, double vx, double vy, double vz, double gravity) {
  Landing l;
  for (l.steps = 1; l.steps < 10000; ++l.steps) {
    vy = std::max(vy - gravity, -kMaxFall);
    const double nx = x + vx, ny = y + vy, nz = z + vz;
    l.beforeX = x, l.beforeZ = z;
    x = nx, y = ny, z = nz;
    if (kGroundLift >= ny + vy) break;
  }
  l.x = x, l.z = z;
  return l;
}

TEST(SquidRun, TheSquidSpitsGoopWhereItsThrowLandsAndFlipsTheOtherIsSprayedOffAndTheMudChestnutStealsTheCap) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kSquidArea), "KVR_PORT_SEED=" + std::to_string(kSeed),
                    "KVR_PORT_TRACE=move,enemy2", "KVR_PORT_PADSCRIPT=" + pad_script()},
                   squid_disc(dir));
  const std::string chestnut = hex(fx::kChestnutName);
  // The theft; or, should it never come, logic steps well past the pad script's last read, or
  // program frames well past the run's.
  constexpr std::size_t kGiveUpSteps = 4000;
  const auto done = [&] {
    const std::string out = game.out();
    for (const Event& e : read_trace(out).events)
      if (e.is(chestnut) && e.words[0] == "cap-stolen") return last_step(out) > e.step + 10;
    return last_step(out) > kGiveUpSteps || game.err().find("[port] frame 4200 (") != std::string::npos;
  };
  ASSERT_TRUE(game.wait_until(done)) << game.err().substr(0, 5000);
  const std::string out = game.out();
  const Trace t = read_trace(out);
  EXPECT_EQ(game.err().find("broken nerve chain"), std::string::npos);
  const std::vector<const Event*> squid = events_of(t, fx::kSquidName);
  const std::vector<const Event*> low = events_of(t, fx::kLowSquidName);
  const std::vector<const Event*> mud = events_of(t, fx::kChestnutName);
  ASSERT_FALSE(squid.empty()) << "no squid line";

  // ---- The spit: on the player in the squid's fan and reach; the throw on frame kThrowFrame of the
  // spit nerve (thrown again on every logic step the animation stays on that frame: the last one
  // sends the drop); the drop lands where its flight from the last logged throw takes it, and
  // stamps there on its tenth landed step. ----------------------------------------------------------
  const Event* spit = nerve_start(squid, "spit");
  ASSERT_NE(spit, nullptr) << listing(squid);
  const Event* thrown = first_with(squid, "spit", spit->step);
  ASSERT_NE(thrown, nullptr) << listing(squid);
  EXPECT_EQ(thrown->step, spit->step + kStepsPerFrame * kThrowFrame - 1) << listing(squid);
  {
    const Move* p = move_at(t, spit->step - 1);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(distance(p->x, p->y, p->z, spit->x(), spit->y(), spit->z()), fx::kSquidPollutionLength);
    EXPECT_GT(p->z, spit->z()) << "not in the squid's fan (+z of it)";
  }
  const Event* last = thrown;
  for (const Event* e : squid)
    if (e->words[0] == "spit" && e->step > last->step && e->step <= last->step + 1) last = e;
  ASSERT_GE(last->numbers.size(), 6u) << "the spit line gives the place and the velocity: " << last->line;
  const Landing landing = fly(last->numbers[0], last->numbers[1], last->numbers[2], last->numbers[3], last->numbers[4],
                              last->numbers[5], fx::kDropGravity);
  const Event* landed = first_with(squid, "landed", last->step);
  const Event* stamp = first_with(squid, "goop", last->step);
  ASSERT_TRUE(landed != nullptr && stamp != nullptr) << listing(squid);
  {
    SCOPED_TRACE("landing");
    const double off = kPrinted * landing.steps + 2e-3;
    EXPECT_EQ(landed->step, last->step + landing.steps - 1);
    EXPECT_NEAR(landed->x(), landing.beforeX, off);
    EXPECT_NEAR(landed->z(), landing.beforeZ, off);
    EXPECT_GE(stamp->step, landed->step + kStampLandedFrame - 1);
    EXPECT_LE(stamp->step, landed->step + kStampLandedFrame);
    EXPECT_NEAR(stamp->x(), landing.x, off);
    EXPECT_NEAR(stamp->y(), kGroundLift, 1e-3);
    EXPECT_NEAR(stamp->z(), landing.z, off);
    // Inside the goop layer, so that the stamp leaves goop.
    const double half = fx::kSquidGoopCells * fx::kSquidGoopCell / 2.0;
    EXPECT_LT(std::fabs(landing.x - fx::kSquidGoopCentre.x), half);
    EXPECT_LT(std::fabs(landing.z - fx::kSquidGoopCentre.z), half);
  }

  // ---- The flip: the squid, upright above the player in its fan, turns over once its spit is done;
  // the turn-over lasts its animation, and it is upside down after it. --------------------------------
  {
    const Event* turn = nerve_start(squid, "turn-over", spit->step);
    ASSERT_NE(turn, nullptr) << listing(squid);
    SCOPED_TRACE("flip at step " + std::to_string(turn->step));
    const Move* p = move_at(t, turn->step - 1);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(turn->y(), p->y + 10.0) << "not above the player";
    EXPECT_LT(distance(p->x, p->y, p->z, turn->x(), turn->y(), turn->z()), 500.0) << "the player out of its sight";
    const Event* flipped = first_with(squid, "flip-down", turn->step);
    ASSERT_NE(flipped, nullptr) << listing(squid);
    const int frames = fx::kSquidAnimFrames[kTurnDownAnm];
    EXPECT_GE(flipped->step, turn->step + kStepsPerFrame * (frames - 2) - 1) << listing(squid);
    EXPECT_LE(flipped->step, turn->step + kStepsPerFrame * frames - 1) << listing(squid);
    EXPECT_EQ(first_with(squid, "flip-up", turn->step), nullptr) << listing(squid);
  }
  // ---- The spray: the low perch's squid, upright (it never saw him), is knocked off once his water
  // reaches it (never before he sprays), falls through its hit, falling and landing animations and,
  // on the floor, walks. ----------------------------------------------------------------------------
  {
    SCOPED_TRACE("spray");
    const Event* off = first_with(low, "knocked-off");
    const Event* fall = nerve_start(low, "fall");
    const Event* walker = first_with(low, "walker");
    const Event* wander = nerve_start(low, "graph-wander");
    ASSERT_TRUE(off != nullptr && fall != nullptr && walker != nullptr && wander != nullptr) << listing(low);
    EXPECT_EQ(first_with(low, "flip-down"), nullptr) << listing(low);
    unsigned sprayed = 0;
    for (unsigned k = 0; k < t.gunDrops.size() && sprayed == 0; ++k)
      if (t.gunDrops[k] > 0) sprayed = k;
    ASSERT_NE(sprayed, 0u) << "the player never sprayed";
    EXPECT_GT(off->step, sprayed);
    EXPECT_EQ(fall->step, off->step + 1);
    // Knocked away from him: y + 2 off the perch.
    EXPECT_NEAR(off->y(), fx::kLowPerchTop + 2.0, 1e-3);
    // The three animations, each ending once the next advance would pass its end (within its last
    // frames), two steps a frame.
    const int frames = fx::kSquidAnimFrames[kHitAnm] + fx::kSquidAnimFrames[kFallLoopAnm] + fx::kSquidAnimFrames[kLandAnm];
    EXPECT_GE(walker->step, fall->step + kStepsPerFrame * (frames - 3 * 3) - 1) << listing(low);
    EXPECT_LE(walker->step, fall->step + kStepsPerFrame * frames + 1) << listing(low);
    EXPECT_NEAR(walker->y(), kGroundLift, 1e-3) << "not on the floor when it walked";
    EXPECT_EQ(wander->step, walker->step + 1);
    // Away from him: further along +z than the perch.
    EXPECT_GT(walker->z(), fx::kLowPerchAt.z);
  }

  // ---- The theft: the mud chestnut steals the cap when it touches him (the player within its
  // body and his, where the step before left them), once. --------------------------------------------
  {
    SCOPED_TRACE("theft");
    const Event* found = first_with(mud, "found");
    const Event* theft = first_with(mud, "cap-stolen");
    ASSERT_TRUE(found != nullptr && theft != nullptr) << listing(mud);
    EXPECT_LT(found->step, theft->step);
    const Move* p = move_at(t, theft->step - 1);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(std::hypot(p->x - theft->x(), p->z - theft->z()), 2.0 * fx::kChestnutBodyRadius + 100.0)
        << "player " << p->x << " " << p->z;
    int thefts = 0;
    for (const Event* e : mud) thefts += e->words[0] == "cap-stolen" ? 1 : 0;
    EXPECT_EQ(thefts, 1) << listing(mud);
  }

  // ---- The golden trace: every "enemy2" line up to the theft, by the logic step it belongs to (the
  // program frames it carries follow the host's pace). -------------------------------------------------
  {
    std::string now;
    for (const Event& e : t.events) {
      if (e.step > last_step(out)) break;
      now += "step " + std::to_string(e.step) + e.line.substr(e.line.find(' ', e.line.find(" f") + 1)) + "\n";
    }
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
    EXPECT_GT(line, 10) << "golden file " << KVR_SQUID_RUN_GOLDEN;
  }
}

}  // namespace
