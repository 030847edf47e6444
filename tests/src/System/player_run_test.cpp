// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's player is
// made from the scene, waits there to be placed (the title never places it), held on the title's
// strip, reads the scripted pad's stick, and a teleport through the stage start's placing stands
// it on the title floor in the standing wait; on the disc's damaging square it loses health once
// per flash, unless KVR_PORT_GODMODE spares it. The frame tooling's trace lines are what the test
// reads.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/map/hazard_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

// The last frame the frame tooling's trace has printed.
unsigned last_trace_frame(const GameProcess& game) {
  const std::string text = game.out();
  unsigned last = 0;
  for (std::size_t at = text.find("[trace] f"); at != std::string::npos; at = text.find("[trace] f", at + 1)) {
    last = std::max(last, static_cast<unsigned>(std::strtoul(text.c_str() + at + 9, nullptr, 10)));
  }
  return last;
}

// Waits until the trace reaches the frame (the process's budget guards against a hang).
bool wait_for_frame(GameProcess& game, unsigned frame) {
  return game.wait_until([&] { return last_trace_frame(game) >= frame; });
}

TEST(PlayerRun, TheTitlePlayerWaitsReadsThePadAndStandsWhereItIsPlaced) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout()).bytes);
  // The stick pushed fully up from the stage's first control on; at game frame 1000 a teleport.
  GameProcess game(dir,
                   {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=1", "KVR_PORT_PADSCRIPT=+1-1000000:S0",
                    "KVR_PORT_DEBUG_CALL=tp1200;0;-300@1000"},
                   disc);
  // In play (director state 4) the scene's player exists with full health, waiting to be placed
  // at its scene point (the title scene gives none: the origin), which the title's strip holds at
  // z = -1000 and x from 846 (Option.prm's defaults).
  ASSERT_TRUE(game.wait_for("dir state 4 mode 0 flags 0000 | ruvio act 0000133f hp 8")) << game.out();
  ASSERT_TRUE(game.wait_for("ruvio pos 846 0 -1000 act 0000133f")) << game.out();
  // The pad reaches the player: a full axis is 128, 122 past the dead zone, 122 x 0.935^10 =
  // 62.30 long, and (62.30 / 64)^2 x 32 = 30.3 the stick magnitude. The scene's block holds no
  // data: the water gun is worn, with no water.
  ASSERT_TRUE(game.wait_for("act 0000133f water 0 stick 0.00,1.00 mag 30.3")) << game.out();
  // The teleport places it on the floor (height 0) and forces the standing wait, which the held
  // stick leaves for the walk in the same frame; the strip keeps its x and takes it back to z = -1000.
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp 1200 0 -300\n")) << game.out();
  ASSERT_TRUE(game.wait_for("ruvio pos 1200 0 -1000 act 04000440 water 0 stick 0.00,1.00 mag 30.3")) << game.out();
  EXPECT_EQ(game.out().find("ruvio pos 1200 0 -1000 act 0000133f"), std::string::npos);
  EXPECT_EQ(game.out().find(" hp 7 "), std::string::npos);
}

// Placed on the disc's damaging square (map-damage file 0 by default: 1 health, knock-back type 1,
// 300 frames of flash), once in each of two programs run side by side, one with KVR_PORT_GODMODE.
TEST(PlayerRun, DamagingFloorCostsHealthOncePerFlashUnlessGodMode) {
  const auto& square = kvr::fixtures::kTitleDamageFloor;
  const int x = static_cast<int>((square.x0 + square.x1) / 2.0f);
  // At frame 800 the title stage runs (its player is traced from frame 623 on).
  const std::string teleport = "KVR_PORT_DEBUG_CALL=tp" + std::to_string(x) + ";0;-1000@800";
  ScratchDir plainDir, godDir;
  const std::string plainDisc = plainDir / "disc.iso", godDisc = godDir / "disc.iso";
  const auto bytes = ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout()).bytes;
  ::fixtures::disc::write_file(plainDisc, bytes);
  ::fixtures::disc::write_file(godDisc, bytes);
  GameProcess plain(plainDir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=1", teleport}, plainDisc);
  GameProcess god(godDir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=1", "KVR_PORT_GODMODE=1", teleport}, godDisc);
  // Thrown back from the front on the ground (type 1), one health a flash.
  ASSERT_TRUE(plain.wait_for("| ruvio act 00020462 hp 7 |")) << plain.out();
  ASSERT_TRUE(plain.wait_for("| ruvio act 00020462 hp 6 |")) << plain.out();
  // Knocked back all the same, but spared: past two flashes (frame 1500 on) still at full health.
  ASSERT_TRUE(god.wait_for("| ruvio act 00020462 hp 8 |")) << god.out();
  ASSERT_TRUE(wait_for_frame(god, 1500)) << god.out();
  EXPECT_EQ(god.out().find(" hp 7 "), std::string::npos) << god.out();
}

// The title stage entered again and again (the hero archive stays mounted throughout): each time the
// player is made whole again, body, hands and caps, with nothing of the hero files refused.
TEST(PlayerRun, EachStageReloadMakesThePlayerWholeAgain) {
  ScratchDir dir;
  GameProcess game(dir,
                   {"KVR_PORT_NULLGFX=1", "KVR_PORT_WARP=15", "KVR_PORT_TRACE=1",
                    "KVR_PORT_DEBUG_CALL=stage1000@300|stage1000@500|stage1000@700"},
                   write_disc(dir));
  const std::string inPlay = "dir state 4 mode 0 flags 0000 | ruvio act 0000133f hp 8";
  auto plays = [&] {
    const std::string out = game.out();
    std::size_t n = 0;
    for (std::size_t at = out.find(inPlay); at != std::string::npos; at = out.find(inPlay, at + 1)) ++n;
    return n;
  };
  game.wait_until([&] { return plays() >= 4; });
  ASSERT_EQ(plays(), 4u) << game.out();
  const std::string out = game.out();
  EXPECT_EQ(out.find("; skipped\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("past the file"), std::string::npos) << out;
  EXPECT_EQ(out.find("cannot free memory block"), std::string::npos) << out;
}

}  // namespace
