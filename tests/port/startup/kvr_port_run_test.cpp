// Runs the real kvr_port with the stand-in game main on the Null back end and on the software
// Vulkan: exit code, the start-up lines in order, the settings file and the start marker.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/port/platform/test_support.h"

namespace {

using port::platform::test::ScratchDir;

struct ProgramRun {
  int exit_code = -1;
  std::string stderr_text;
};

// Runs kvr_port with the given environment assignments; its standard error goes to a file.
ProgramRun run_kvr_port(const ScratchDir& dir, const std::string& env) {
  const std::string log = dir / "stderr.txt";
  const std::string command = "cd '" + dir.path() + "' && env KVR_PORT_SETTINGS='" + (dir / "port_settings.ini") +
                              "' " + env + " '" KVR_PORT_EXE "' > /dev/null 2> '" + log + "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(log);
  std::ostringstream text;
  text << in.rdbuf();
  run.stderr_text = text.str();
  return run;
}

// Each line must appear after the one before it.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = text.find(line, at);
    ASSERT_NE(std::string::npos, found) << "missing, or out of order: \"" << line << "\"\nstandard error:\n" << text;
    at = found + line.size();
  }
}

TEST(KvrPortRun, NullBackEnd) {
  ScratchDir dir;
  const ProgramRun run = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_STANDIN_MAIN=5:7");
  EXPECT_EQ(7, run.exit_code) << run.stderr_text;
  expect_in_order(run.stderr_text, {"[port] settings: created ", "[port] Nimbus initialised (backend 8, ",
                                    "[port] entering game main()\n", "[port] frame 1 (retrace ",
                                    "[port] game main() returned 7\n"});
  EXPECT_TRUE(std::filesystem::exists(dir / "port_settings.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "port_settings.ini.gpustart"))
      << "the Null back end writes no start marker";
}

TEST(KvrPortRun, SoftwareVulkan) {
  ScratchDir dir;
  const ProgramRun run = run_kvr_port(dir, "KVR_PORT_STANDIN_MAIN=5:7 KVR_PORT_OFFSCREEN=1");
  EXPECT_EQ(7, run.exit_code) << run.stderr_text;
  expect_in_order(run.stderr_text, {"[port] Nimbus initialised (backend 4, ", "[port] frame 1 (retrace ",
                                    "[port] game main() returned 7\n"});
  EXPECT_FALSE(std::filesystem::exists(dir / "port_settings.ini.gpustart")) << "removed at a normal exit";
}

TEST(KvrPortRun, ShotSwitchRunsHeadless) {
  ScratchDir dir;
  const ProgramRun run = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_SHOT=1 KVR_PORT_STANDIN_MAIN=2:3");
  EXPECT_EQ(3, run.exit_code) << run.stderr_text;
}

TEST(KvrPortRun, SelfTestsThatDoNotExistYetFail) {
  ScratchDir dir;
  const ProgramRun gx = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_GXTEST=1");
  EXPECT_EQ(1, gx.exit_code) << gx.stderr_text;
  expect_in_order(gx.stderr_text, {"[gxtest] the graphics self-test is not built yet", "[port] game main() returned 1\n"});
  const ProgramRun card = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_CARDTEST=1");
  EXPECT_EQ(1, card.exit_code) << card.stderr_text;
  const ProgramRun game = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_GXTEST=0 KVR_PORT_CARDTEST=2 KVR_PORT_STANDIN_MAIN=1:9");
  EXPECT_EQ(9, game.exit_code) << game.stderr_text;
}

}  // namespace
