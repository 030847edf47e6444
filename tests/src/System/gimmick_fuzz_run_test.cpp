// The real kvr_port on the gimmicks' stage under random pad scripts (a fixed seed per case, so a
// failure repeats): random sticks, buttons (the guide's among them) and walks
// toward the block, the switch, the coconut and the pool's shore, with the player now and then
// placed on them. Over a few thousand frames of play the program must not crash, hang or print an
// error line, and the player must never hang in the air.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_gimmicks.h"

namespace {

using namespace game_process;
using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

std::string gimmick_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  fx::StageOptions stage;
  stage.gimmicks = true;
  stage.player = fx::gun_player_block();
  const std::string path = "data/scene/area" + std::to_string(fx::kGimmickArea) + "_0.arc";
  options.extraFiles.push_back({path, fx::stage_scene_archive(fx::stage_scene(stage), fx::gimmick_ground())});
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }

struct Script {
  std::string pad, calls;
};

// Windows back to back from the first control to `frames` reads after it: sticks, buttons, walks
// toward the gimmicks (the pool's shore, not its water) and placings on them.
Script random_script(unsigned seed, int frames) {
  std::mt19937 rng(seed);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Target {
    fx::GimmickPoint at;
    float top;
  };
  const Target targets[] = {{fx::kBlock, fx::kBlockTop},
                            {fx::kSwitch, fx::kSwitchTop},
                            {fx::kFruit, 0.0f},
                            {{fx::kPoolMin.x - 60.0f, fx::kFruit.z}, 0.0f},
                            {{0.0f, 0.0f}, 0.0f}};
  constexpr int kTargets = sizeof targets / sizeof targets[0];
  // START is left out: the pause menu's way out leads to the hub, which this disc does not hold.
  const char* buttons[] = {"A", "B", "L", "R", "Z", "X", "Y", "A+L", "A+B", "R+B"};
  constexpr int kButtons = sizeof buttons / sizeof buttons[0];
  // The guide opened at once, whatever the draws.
  Script s{"+20-22:Z", ""};
  for (int at = 30; at < frames;) {
    const int length = pick(3, 90);
    std::string items;
    const int kind = pick(0, 9);
    if (kind < 6) {
      items = "S" + std::to_string(pick(0, 359)) + ";" + std::to_string(pick(0, 100));
    } else if (kind < 9) {
      const Target& t = targets[pick(0, kTargets - 1)];
      items = "G" + num(t.at.x) + ";" + num(t.at.z);
    }
    const int presses = pick(0, 2);
    for (int i = 0; i < presses; ++i) items += std::string(items.empty() ? "" : "+") + buttons[pick(0, kButtons - 1)];
    if (!items.empty()) {
      s.pad += std::string(",+") + std::to_string(at) + "-" + std::to_string(at + length) + ":" + items;
    }
    if (pick(0, 9) == 0) {
      const Target& t = targets[pick(0, kTargets - 1)];
      s.calls += std::string(s.calls.empty() ? "" : "|") + "tp" + num(t.at.x) + ";" + num(t.top + 50.0f) + ";" +
                 num(t.at.z) + "@+" + std::to_string(at);
    }
    at += length;
  }
  return s;
}

struct Move {
  unsigned frame = 0, status = 0;
  double x = 0, y = 0, z = 0;
};
std::vector<Move> read_moves(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Move m;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf", &m.frame, &m.status, &m.x, &m.y, &m.z) == 5)
      moves.push_back(m);
  }
  return moves;
}

unsigned last_frame(const std::string& out) {
  const std::vector<Move> moves = read_moves(out);
  return moves.empty() ? 0 : moves.back().frame;
}

// The empty parts of the map, where the air step holds a player who jumps in where it was: the
// pool (a water surface with no bed under it) and past the ground's edge.
bool over_void(const Move& m) {
  const bool inPool = m.x > fx::kPoolMin.x - 50.0 && m.x < fx::kPoolMax.x + 50.0 && m.z > fx::kPoolMin.z - 50.0 &&
                      m.z < fx::kPoolMax.z + 50.0;
  const double edge = fx::kGroundHalf - 50.0;
  return inPool || std::fabs(m.x) > edge || std::fabs(m.z) > edge;
}

// The longest run of frames in which the player stays airborne at one point, away from the voids.
int longest_hang(const std::vector<Move>& moves) {
  int longest = 0, run = 0;
  for (std::size_t i = 1; i < moves.size(); ++i) {
    const Move &a = moves[i - 1], &b = moves[i];
    const bool held = (b.status & 0x800u) != 0 && a.x == b.x && a.y == b.y && a.z == b.z && !over_void(b);
    run = held ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Lines of the game's own that report a fault (the graphics layer's adapter probe aside).
std::vector<std::string> error_lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[nimbus ", 0) == 0) continue;
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"error", "assert", "abort", "panic", "fatal", "unknown map object", "cannot free",
                             "sanitizer", "segmentation"}) {
      if (lower.find(word) != std::string::npos) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

void run_seed(unsigned seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  constexpr int kFrames = 3000;
  const Script script = random_script(seed, kFrames);
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGimmickArea), "KVR_PORT_TRACE=move,obj",
                    "KVR_PORT_PADSCRIPT=" + script.pad, "KVR_PORT_DEBUG_CALL=" + script.calls},
                   gimmick_disc(dir));
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 20000);
  const int start = play_start(game.out());
  const bool reached = game.wait_until([&] { return last_frame(game.out()) > static_cast<unsigned>(start + kFrames); });
  const std::string out = game.out(), err = game.err();
  ASSERT_TRUE(game.running()) << "the program ended\n" << err.substr(err.size() > 20000 ? err.size() - 20000 : 0);
  EXPECT_TRUE(reached) << "play stopped at frame " << last_frame(out) << "\n"
                       << out.substr(out.size() > 20000 ? out.size() - 20000 : 0);
  for (const std::string& line : error_lines(out)) ADD_FAILURE() << line;
  EXPECT_LT(longest_hang(read_moves(out)), 150) << "the player hung in the air";
}

TEST(GimmickFuzzRun, RandomPadScriptsNeverCrashHangOrHoldThePlayerInTheAir) {
  for (unsigned seed : {2u, 7u}) run_seed(seed);
}

}  // namespace
