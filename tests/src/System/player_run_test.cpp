// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's player is
// made from the scene, waits there to be placed (the title never places it), held on the title's
// strip, reads the scripted pad's stick, and a teleport through the stage start's placing stands
// it on the title floor in the standing wait; on the disc's damaging square it loses health once
// per flash, unless KVR_PORT_GODMODE spares it. The frame tooling's trace lines are what the test
// reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/map/hazard_writer.h"

namespace {

using platform::test::ScratchDir;

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program with its standard output in a file; killed when the test is done with it.
class GameProcess {
 public:
  GameProcess(const ScratchDir& dir, const std::vector<std::string>& env, const std::string& disc)
      : mOut(dir / "stdout.txt") {
    std::ofstream(dir / "port_settings.ini") << "[window]\nwidth = 640\nheight = 480\n";
    const std::string err = dir / "stderr.txt";
    mPid = fork();
    if (mPid != 0) return;
    if (chdir(dir.path().c_str()) != 0) _exit(120);
    dup2(open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    for (const char* name : {"KVR_PORT_DISC", "KVR_PORT_HANDOFF", "KVR_PORT_STANDIN_MAIN", "KVR_PORT_WARP"}) {
      unsetenv(name);
    }
    setenv("KVR_PORT_SETTINGS", (dir / "port_settings.ini").c_str(), 1);
    setenv("KVR_PORT_USER_DIR", (dir / "user").c_str(), 1);
    setenv("KVR_PORT_CACHE_DIR", (dir / "cache").c_str(), 1);
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    execl(KVR_PORT_EXE, KVR_PORT_EXE, disc.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  ~GameProcess() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  std::string out() const { return read_text(mOut); }
  // Waits (at most two minutes, a guard against a hang) for the text in standard output.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 1200; ++i) {
      if (out().find(text) != std::string::npos) return true;
      if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
        mPid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return out().find(text) != std::string::npos;
  }
  // Waits (with the same guard) until a trace line of that game frame or a later one appeared.
  bool wait_for_frame(unsigned frame) {
    for (int i = 0; i < 1200; ++i) {
      if (last_trace_frame() >= frame) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last_trace_frame() >= frame;
  }
  unsigned last_trace_frame() const {
    const std::string text = out();
    unsigned last = 0;
    for (std::size_t at = text.find("[trace] f"); at != std::string::npos; at = text.find("[trace] f", at + 1)) {
      last = std::max(last, static_cast<unsigned>(std::strtoul(text.c_str() + at + 9, nullptr, 10)));
    }
    return last;
  }

 private:
  std::string mOut;
  pid_t mPid = -1;
};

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
  // 62.30 long, and (62.30 / 64)^2 x 32 = 30.3 the stick magnitude.
  ASSERT_TRUE(game.wait_for("act 0000133f water -1 stick 0.00,1.00 mag 30.3")) << game.out();
  // The teleport places it on the floor (height 0) and forces the standing wait; the strip keeps
  // its x and takes it back to z = -1000.
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp 1200 0 -300\n")) << game.out();
  ASSERT_TRUE(game.wait_for("ruvio pos 1200 0 -1000 act 0c400201 water -1 stick 0.00,1.00 mag 30.3")) << game.out();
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
  ASSERT_TRUE(god.wait_for_frame(1500)) << god.out();
  EXPECT_EQ(god.out().find(" hp 7 "), std::string::npos) << god.out();
}

}  // namespace
