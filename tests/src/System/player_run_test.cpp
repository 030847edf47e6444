// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's player is
// made from the scene, waits there to be placed (the title never places it), reads the scripted
// pad's stick, and a teleport through the stage start's placing stands it on the title floor in
// the standing wait. The frame tooling's trace lines are what the test reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tools/fixtures/game_disc/game_disc.h"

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
                    "KVR_PORT_DEBUG_CALL=tp500;0;-300@1000"},
                   disc);
  // In play (director state 4) the scene's player exists with full health, at its scene point
  // (the title scene gives none: the origin), waiting to be placed.
  ASSERT_TRUE(game.wait_for("dir state 4 mode 0 flags 0000 | ruvio act 0000133f hp 8")) << game.out();
  ASSERT_TRUE(game.wait_for("ruvio pos 0 0 0 act 0000133f")) << game.out();
  // The pad reaches the player: a full axis is 128, 122 past the dead zone, 122 x 0.935^10 =
  // 62.30 long, and (62.30 / 64)^2 x 32 = 30.3 the stick magnitude.
  ASSERT_TRUE(game.wait_for("act 0000133f water -1 stick 0.00,1.00 mag 30.3")) << game.out();
  // The teleport places it on the floor (height 0) and forces the standing wait.
  ASSERT_TRUE(game.wait_for("[port] KVR_PORT_DEBUG_CALL: tp 500 0 -300\n")) << game.out();
  ASSERT_TRUE(game.wait_for("ruvio pos 500 0 -300 act 0c400201 water -1 stick 0.00,1.00 mag 30.3")) << game.out();
  EXPECT_EQ(game.out().find("ruvio pos 500 0 -300 act 0000133f"), std::string::npos);
}

}  // namespace
