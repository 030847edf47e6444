// The real kvr_port on the synthetic game disc, on lavapipe: the real player, driven by a pad script
// and placed by debug calls, works the gimmicks' stage (tools/fixtures/game_disc/stage_gimmicks.h):
// the flag hangs in the start camera's view (a window shot), then
// it breaks the block with a hip drop, presses the red-coin switch the same way (the stage's event
// script then brings out the eight red coins and the HUD's countdown) and takes one, carries the coconut
// to the pool and sets it down into the water, and walks into the stage exit; the object, move,
// item, HUD and director traces show what each did.

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/game_disc/stage_gimmicks.h"

namespace {

using namespace game_process;
using namespace game_process::camera;

using platform::test::ScratchDir;
namespace fx = kvr::fixtures;

// The gimmicks' stage, the player wearing the water gun.
std::string gimmick_disc(const ScratchDir& dir) {
  fx::GameDiscOptions options;
  options.performCamera = true;
  options.performFlags = true;
  fx::StageOptions stage;
  stage.performFlags = true;
  stage.gimmicks = true;
  stage.player = fx::gun_player_block();
  const std::string path = "data/scene/area" + std::to_string(fx::kGimmickArea) + "_0.arc";
  options.extraFiles.push_back({path, fx::stage_scene_archive(fx::stage_scene(stage), fx::gimmick_ground())});
  return write_disc(dir, options);
}

std::string num(float v) { return std::to_string(static_cast<int>(v)); }

// Reads from the stage's first control: after kStill reads standing at the start, placed on the block, the player jumps and hip-drops onto
// it; placed on the switch, the same; then (the switch's press has locked the pad for a while)
// dropped onto the first of the red coins the switch brought out; placed short of the coconut, it walks into it and lifts it with A (the talk button), carries it
// to the pool's shore (the water stops the walk) and, standing there, sets it down with B, ahead,
// over the water; last it walks to the exit.
// The player first stands at the start for the flag's window shot.
constexpr int kStill = 600;
constexpr int kOnBlock = kStill + 30, kOnSwitch = kStill + 330, kOnRedCoin = kStill + 600, kAtFruit = kStill + 700,
              kToExit = kStill + 1100;
constexpr float kFruitStart = 130.0f;  // how far short of the coconut (along -x) the player is placed
std::string tp(float x, float y, float z, int at) {
  return "tp" + num(x) + ";" + num(y) + ";" + num(z) + "@+" + std::to_string(at);
}
std::string debug_calls() {
  return "KVR_PORT_DEBUG_CALL=" + tp(fx::kBlock.x, fx::kBlockTop + 50.0f, fx::kBlock.z, kOnBlock) + "|" +
         tp(fx::kSwitch.x, fx::kSwitchTop + 50.0f, fx::kSwitch.z, kOnSwitch) + "|" +
         tp(fx::hidden_red_coin(0).x, 50.0f, fx::hidden_red_coin(0).z, kOnRedCoin) + "|" +
         tp(fx::kFruit.x - kFruitStart, 50.0f, fx::kFruit.z, kAtFruit);
}
std::string window(int from, int to) { return "+" + std::to_string(from) + "-" + std::to_string(to); }
std::string pad_script() {
  const auto jumpAndDrop = [](int at) { return window(at, at + 3) + ":A," + window(at + 12, at + 15) + ":L"; };
  const std::string fruit = num(fx::kFruit.x) + ";" + num(fx::kFruit.z);
  const std::string pool = num((fx::kPoolMin.x + fx::kPoolMax.x) / 2.0f) + ";" + num(fx::kFruit.z);
  return jumpAndDrop(kOnBlock + 60) + "," + jumpAndDrop(kOnSwitch + 60) + "," +  //
         window(kAtFruit + 30, kAtFruit + 50) + ":G" + fruit + "," +             //
         window(kAtFruit + 50, kAtFruit + 53) + ":A," +                          //
         window(kAtFruit + 150, kAtFruit + 250) + ":G" + pool + "," +            //
         window(kAtFruit + 270, kAtFruit + 273) + ":B," +                        //
         window(kToExit, kToExit + 1500) + ":G" + num(fx::kExit.x) + ";" + num(fx::kExit.z);
}

// The hexadecimal bytes of a name, as the object trace prints it.
std::string hex(const char* name) {
  std::string out;
  char byte[3];
  for (const char* c = name; *c != 0; ++c) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(*c));
    out += byte;
  }
  return out;
}

struct Move {
  unsigned frame = 0, status = 0;
  double x = 0, y = 0, z = 0;
  std::size_t at = 0;  // offset of the line in the output
};
std::vector<Move> read_moves(const std::string& out) {
  std::vector<Move> moves;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    Move m;
    if (std::sscanf(line.c_str(), "[trace] f%u move st %x pos %lf %lf %lf", &m.frame, &m.status, &m.x, &m.y, &m.z) == 5) {
      m.at = at;
      moves.push_back(m);
    }
  }
  return moves;
}

bool near_point(const Move& m, fx::GimmickPoint p, double reach) {
  return std::fabs(m.x - p.x) < reach && std::fabs(m.z - p.z) < reach;
}

// The red coins taken and those alive, of each item line.
struct RedCoins {
  int taken = 0;
  unsigned live = 0;
  std::size_t at = 0;  // offset of the line in the output
};
std::vector<RedCoins> red_coins(const std::string& out) {
  std::vector<RedCoins> counts;
  std::istringstream lines(out);
  std::size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    unsigned frame = 0, coins = 0;
    int c = 0, b = 0;
    RedCoins r;
    if (std::sscanf(line.c_str(), "[trace] f%u item coins %d red %d blue %d | live coin %u red %u", &frame, &c, &r.taken,
                    &b, &coins, &r.live) == 6) {
      r.at = at;
      counts.push_back(r);
    }
  }
  return counts;
}

// Window shots every 120 program frames, when the position line of the trace is printed too: the
// move trace's camera line just before it is the view the shot shows.
constexpr int kShotStep = 120, kLastShot = 2400;
std::string shot_list() {
  std::string shots;
  for (int f = kShotStep * 2; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
  return shots;
}

// The flag's cloth shows its texture's colour where its record puts it; around it, something else.
void expect_flag_drawn(const Picture& p, const View& view) {
  const double x0 = fx::kFlagPole[0], y0 = fx::kFlagPole[1], z = fx::kFlagPole[2];
  const std::array<std::uint8_t, 4>& c = fx::kFlagColour;
  // Inside, along the cloth (from the pole) and up it, in shares of its length and height.
  for (const auto& [along, up] : {std::pair{0.5, 0.5}, {0.2, 0.25}, {0.8, 0.75}, {0.2, 0.8}, {0.8, 0.2}}) {
    const FramePoint f = project(view, x0 + along * fx::kFlagLength, y0 + up * fx::kFlagHeight, z);
    const std::uint8_t* px = at_frame(p, f.column, f.row);
    EXPECT_TRUE(near(px, c[0], c[1], c[2], 3)) << "cloth at (" << along << ", " << up << "), frame " << f.column
                                               << ", " << f.row << ": " << int(px[0]) << "," << int(px[1]) << ","
                                               << int(px[2]);
  }
  // Outside: before the pole, past the free edge, above the top and below the foot.
  for (const auto& [along, up] : {std::pair{-0.3, 0.5}, {1.3, 0.5}, {0.5, 1.3}, {0.5, -0.3}}) {
    const FramePoint f = project(view, x0 + along * fx::kFlagLength, y0 + up * fx::kFlagHeight, z);
    const std::uint8_t* px = at_frame(p, f.column, f.row);
    EXPECT_FALSE(near(px, c[0], c[1], c[2], 30)) << "beside the cloth at (" << along << ", " << up << "), frame "
                                                 << f.column << ", " << f.row;
  }
}

constexpr unsigned kHipDrop = 0x8008A9, kPutDown = 0x80000387;

TEST(GimmickRun, ThePlayerWorksTheBlockTheSwitchTheCoconutAndTheExit) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGimmickArea), "KVR_PORT_TRACE=item,move,pos,obj,hud",
                    "KVR_PORT_SHOT_WINDOW=1", "KVR_PORT_SHOT=" + shot_list(),
                    "KVR_PORT_PADSCRIPT=" + pad_script(), debug_calls()},
                   gimmick_disc(dir));

  // The exit loads with its destination.
  char exitLine[160];
  std::snprintf(exitLine, sizeof exitLine, "[trace] stage exit %s at %.0f %.0f %.0f -> stage %u", fx::kExitName,
                fx::kExit.x, 0.0f, fx::kExit.z, fx::kExitDestination);
  ASSERT_TRUE(game.wait_for(exitLine)) << game.both().substr(0, 20000);

  // The window shot, the player still standing at the start (the camera has settled over it): the
  // flag hangs where its record puts it, in its texture's colour.
  ASSERT_TRUE(game.wait_for("[port] PADSCRIPT: stage 0 control at frame ")) << game.both().substr(0, 20000);
  const int start = play_start(game.out());
  int shot = kShotStep * 2;
  while (shot < start + 240) shot += kShotStep;
  ASSERT_LE(shot, kLastShot) << "play began at " << start;
  ASSERT_TRUE(game.wait_for("[port] screenshot shot_" + std::to_string(shot) + ".bmp: saved", true)) << game.err();
  // The camera line is read once the player is first placed, long after the shot (the placing is
  // kStill reads after the control, each read at least one program frame).
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp ")) << "the first placing";
  {
    const int shown = wait_shot_state(game, shot);
    ASSERT_GE(shown, 0) << "no frame logged for shot " << shot;
    View view{};
    ASSERT_TRUE(view_at_shot(game.out(), shown, view)) << "no camera line before the frame " << shown << " of shot " << shot;
    Picture p;
    ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
    SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
    expect_flag_drawn(p, view);
  }

  // The block breaks under the hip drop (and only then).
  char breakLine[200];
  std::snprintf(breakLine, sizeof breakLine, "[obj] mapobj-break hipdrop at %.0f %.0f %.0f name %s", fx::kBlock.x, 0.0f,
                fx::kBlock.z, hex(fx::kBlockName).c_str());
  ASSERT_TRUE(game.wait_for(breakLine)) << game.out().substr(0, 30000);

  // The switch goes through its states, in order.
  const std::string switchName = " name " + hex(fx::kSwitchName);
  char switchAt[64];
  std::snprintf(switchAt, sizeof switchAt, " at %.0f %.0f %.0f", fx::kSwitch.x, 0.0f, fx::kSwitch.z);
  const std::string pressed = "[obj] mapobj-switch pressed" + std::string(switchAt) + switchName;
  const std::string waiting = "[obj] mapobj-switch waiting" + std::string(switchAt) + switchName;
  const std::string done = "[obj] mapobj-switch done" + std::string(switchAt) + switchName;
  ASSERT_TRUE(game.wait_for(done)) << game.out().substr(0, 30000);

  // The exit sends the director to the title stage (area 15, scenario 0).
  ASSERT_TRUE(game.wait_for(" next 15/0 ")) << game.out().substr(game.out().size() > 30000 ? game.out().size() - 30000 : 0);
  const std::string out = game.out();
  EXPECT_EQ(out.find("unknown map object"), std::string::npos);
  EXPECT_EQ(out.find("cannot free memory block"), std::string::npos);

  // One break, one press.
  const std::size_t broke = out.find(breakLine);
  EXPECT_EQ(out.find(breakLine, broke + 1), std::string::npos) << "the block broke twice";
  const std::size_t press = out.find(pressed), wait = out.find(waiting), end = out.find(done);
  ASSERT_NE(press, std::string::npos);
  ASSERT_NE(wait, std::string::npos);
  EXPECT_LT(press, wait);
  EXPECT_LT(wait, end);
  EXPECT_EQ(out.find(pressed, press + 1), std::string::npos) << "the switch was pressed twice";
  EXPECT_LT(broke, press) << "the block broke after the switch's press";

  // The player stood on the block's top, hip-dropped there, and after the break fell to the floor
  // where the block stood.
  const std::vector<Move> moves = read_moves(out);
  bool stoodOnBlock = false, droppedOnBlock = false, onFloorAfter = false;
  for (const Move& m : moves) {
    if (!near_point(m, fx::kBlock, fx::kBlockHalf * 0.5)) continue;
    if (m.at < broke) {
      if (std::fabs(m.y - fx::kBlockTop) < 0.5 && m.status != kHipDrop) stoodOnBlock = true;
      if (m.status == kHipDrop) droppedOnBlock = true;
    } else if (m.y < 0.5 && m.y > -0.5) {
      onFloorAfter = true;
    }
  }
  EXPECT_TRUE(stoodOnBlock);
  EXPECT_TRUE(droppedOnBlock);
  EXPECT_TRUE(onFloorAfter) << "the player never reached the floor under the broken block";
  // And hip-dropped onto the switch's top before its press.
  bool droppedOnSwitch = false;
  for (const Move& m : moves)
    if (m.at < press && m.status == kHipDrop && near_point(m, fx::kSwitch, fx::kSwitchHalf * 0.5)) droppedOnSwitch = true;
  EXPECT_TRUE(droppedOnSwitch);

  // The switch hides its eight red coins from the start: until its wait begins (its pressed flag
  // set), the one red coin of another name is the only one the item manager holds alive. Then the
  // stage's script brings all eight out, and the player takes one: the red count goes up by one.
  const std::vector<RedCoins> red = red_coins(out);
  ASSERT_FALSE(red.empty()) << "no item trace";
  EXPECT_EQ(red.front().taken, 0);
  std::size_t allOut = std::string::npos, tookOne = std::string::npos;
  for (const RedCoins& r : red) {
    if (r.at < wait) {
      EXPECT_EQ(r.live, 1u);
      EXPECT_EQ(r.taken, 0);
    } else if (allOut == std::string::npos) {
      if (r.live == fx::kHiddenRedCoins + 1 && r.taken == 0) allOut = r.at;
    } else if (tookOne == std::string::npos && r.taken == 1 && r.live == fx::kHiddenRedCoins) {
      tookOne = r.at;
    }
    EXPECT_LE(r.taken, 1) << "more red coins taken than the one";
  }
  ASSERT_NE(allOut, std::string::npos) << "the eight red coins never came out";
  EXPECT_NE(tookOne, std::string::npos) << "the red coin the player fell onto was not taken";
  // The HUD's timer came out with them, counting down the switch's time: 120 passes a second, in
  // hundredths.
  char timerLine[96];
  std::snprintf(timerLine, sizeof timerLine, " timer down from %u running 1 ",
                static_cast<unsigned>(fx::kSwitchTime * 10 / 120 * 100));
  const std::size_t timer = out.find(timerLine);
  ASSERT_NE(timer, std::string::npos) << "no HUD timer";
  EXPECT_EQ(out.rfind("[trace] hud frame ", timer), out.rfind('\n', timer) + 1) << "not a HUD line";
  EXPECT_GT(timer, wait) << "the timer came out before the switch's flag";
  // The taken coin is the one the player was dropped onto.
  bool onCoin = false;
  for (const Move& m : moves)
    if (m.at > allOut && m.at < tookOne && near_point(m, fx::hidden_red_coin(0), 60.0)) onCoin = true;
  EXPECT_TRUE(onCoin) << "the player took a red coin away from the one it was dropped onto";

  // The coconut: taken at home, set down over the pool, and into the water it goes (where its
  // landing is reset: it grows again at home).
  const std::string fruitName = " name " + hex(fx::kFruitName);
  char takenLine[128];
  std::snprintf(takenLine, sizeof takenLine, "[obj] mapobj-fruit taken at %.0f %.0f %.0f name %s", fx::kFruit.x, 0.0f,
                fx::kFruit.z, hex(fx::kFruitName).c_str());
  const std::size_t taken = out.find(takenLine);
  const std::size_t sunk = out.find("[obj] mapobj-fruit water ");
  ASSERT_NE(taken, std::string::npos) << "the coconut was never lifted";
  ASSERT_NE(sunk, std::string::npos) << "the coconut never reached the water";
  EXPECT_LT(taken, sunk);
  EXPECT_EQ(out.find("[obj] mapobj-fruit water ", sunk + 1), std::string::npos) << "it sank twice";
  {
    const std::string line = out.substr(sunk, out.find('\n', sunk) - sunk);
    float x = 0, y = 0, z = 0;
    char name[128] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "[obj] mapobj-fruit water at %f %f %f name %127s", &x, &y, &z, name), 4) << line;
    EXPECT_EQ(std::string(" name ") + name, fruitName);
    EXPECT_GT(x, fx::kPoolMin.x);
    EXPECT_LT(x, fx::kPoolMax.x);
    EXPECT_GT(z, fx::kPoolMin.z);
    EXPECT_LT(z, fx::kPoolMax.z);
  }
  // The player stood at the shore: it never set foot in the water.
  bool setDown = false;
  for (const Move& m : moves) {
    if (m.at > taken && m.at < sunk && m.status == kPutDown) setDown = true;
    EXPECT_FALSE(m.x > fx::kPoolMin.x && m.x < fx::kPoolMax.x && m.z > fx::kPoolMin.z && m.z < fx::kPoolMax.z)
        << "f" << m.frame << " at " << m.x << ", " << m.z;
  }
  EXPECT_TRUE(setDown) << "the coconut was not set down";

  // The exit fired once the player reached it, after the switch's wait.
  bool atExit = false;
  for (const Move& m : moves)
    if (m.at > end && near_point(m, fx::kExit, 200.0)) atExit = true;
  EXPECT_TRUE(atExit);
}

}  // namespace

// A throw: placed short of the coconut once the start is over, the player lifts it, runs with it
// towards the pool and presses B while at full run (above 16 the press throws instead of setting
// down; the run passes 16 a few reads after it starts and stops at the shore). The move trace shows the throw status
// entered from a run faster than 16, and the coconut leaves the player's hands then, flying ahead.
TEST(GimmickRun, PressingBAtARunThrowsTheCoconut) {
  constexpr int kPlace = kStill + 30;  // reads after the stage's first control, the start over
  const std::string fruit = num(fx::kFruit.x) + ";" + num(fx::kFruit.z);
  const std::string pool = num((fx::kPoolMin.x + fx::kPoolMax.x) / 2.0f) + ";" + num(fx::kFruit.z);
  const std::string pad = window(kPlace + 30, kPlace + 50) + ":G" + fruit + "," +  //
                          window(kPlace + 50, kPlace + 53) + ":A," +               //
                          window(kPlace + 150, kPlace + 250) + ":G" + pool + "," +  //
                          window(kPlace + 155, kPlace + 158) + ":B";
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_WARP=" + std::to_string(fx::kGimmickArea), "KVR_PORT_TRACE=move,obj",
                    "KVR_PORT_PADSCRIPT=" + pad,
                    "KVR_PORT_DEBUG_CALL=" + tp(fx::kFruit.x - kFruitStart, 50.0f, fx::kFruit.z, kPlace)},
                   gimmick_disc(dir));
  // Or, the press refused as a throw, the set-down.
  ASSERT_TRUE(game.wait_until([&] {
    return game.out().find("[obj] mapobj-fruit thrown ") != std::string::npos ||
           game.out().find(" move st 80000387 ") != std::string::npos;
  })) << game.out().substr(0, 30000);
  ASSERT_NE(game.out().find("[obj] mapobj-fruit thrown "), std::string::npos) << "the coconut was never thrown";
  // A few frames more, for the coconut's flight in the trace.
  const std::size_t thrownAt = game.out().find("[obj] mapobj-fruit thrown ");
  ASSERT_TRUE(game.wait_until([&] { return read_moves(game.out().substr(thrownAt)).size() >= 10; }));
  const std::string out = game.out();
  const std::size_t taken = out.find("[obj] mapobj-fruit taken ");
  ASSERT_NE(taken, std::string::npos);
  EXPECT_LT(taken, thrownAt);
  EXPECT_EQ(out.find("[obj] mapobj-fruit thrown ", thrownAt + 1), std::string::npos) << "thrown twice";
  constexpr unsigned kRun = 0x4000440, kThrow = 0x80000588;
  const std::vector<Move> moves = read_moves(out);
  // The status before the throw's first line was the run, faster than 16.
  bool threwFromRun = false, setDown = false;
  for (std::size_t i = 1; i < moves.size(); ++i) {
    if (moves[i].at < taken) continue;
    if (moves[i].status == kPutDown) setDown = true;
    if (moves[i].status == kThrow && moves[i - 1].status == kRun) {
      const std::string line = out.substr(moves[i - 1].at, out.find('\n', moves[i - 1].at) - moves[i - 1].at);
      double fwd = 0;
      const std::size_t f = line.find(" fwd ");
      ASSERT_NE(f, std::string::npos) << line;
      ASSERT_EQ(std::sscanf(line.c_str() + f, " fwd %lf", &fwd), 1) << line;
      EXPECT_GT(fwd, 16.0) << line;
      EXPECT_LT(moves[i].at, thrownAt) << "the coconut left before the throw began";
      threwFromRun = true;
    }
  }
  EXPECT_TRUE(threwFromRun) << "no throw from a run";
  EXPECT_FALSE(setDown) << "the press set the coconut down";
  // The coconut leaves from where the player stood, ahead of where it was taken (towards the pool).
  const std::string line = out.substr(thrownAt, out.find('\n', thrownAt) - thrownAt);
  float x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "[obj] mapobj-fruit thrown at %f %f %f", &x, &y, &z), 3) << line;
  EXPECT_GT(x, fx::kFruit.x) << line;
}
