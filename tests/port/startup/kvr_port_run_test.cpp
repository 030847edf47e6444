// Runs the real kvr_port with the stand-in game main on the Null back end and on the software
// Vulkan: exit code, the start-up lines in order, the settings file and the start marker; the disc
// it is given, finds next to itself or in its settings, and the hand-off of another region's disc.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sanitizers.h"
#include "tests/platform/test_support.h"
#include "tests/port/startup/small_disc.h"

namespace {

using platform::test::ScratchDir;
using startup_test::write_small_disc;
using startup_test::write_small_folder;

struct ProgramRun {
  int exit_code = -1;
  std::string stderr_text;
};

// Runs `program` (kvr_port by default) with the given environment assignments and arguments, in
// `dir` with its settings file there and `dir` as its home, so that no run reads the user data,
// memory cards or pipeline caches that other runs left in the real home; its standard error goes to
// a file.
ProgramRun run_kvr_port(const ScratchDir& dir, const std::string& env, const std::string& args = "",
                        const std::string& program = KVR_PORT_EXE, const std::string& launcher = "") {
  const std::string log = dir / "stderr.txt";
  const std::string command = "cd '" + dir.path() + "' && env -u KVR_PORT_DISC -u KVR_PORT_HANDOFF -u XDG_DATA_HOME " +
                              "-u XDG_CACHE_HOME -u XDG_CONFIG_HOME HOME='" + dir.path() + "' KVR_PORT_SETTINGS='" +
                              (dir / "port_settings.ini") + "' " + env + " " + launcher + " '" + program + "' " + args +
                              " > /dev/null 2> '" + log + "'";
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

// kvr_port in a folder of its own, so that the folder is the one the program searches as its own:
// a hard link (the process sees the link's path, not the target's), or a copy across file systems.
std::string place_program(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/kvr_port";
  std::error_code error;
  std::filesystem::create_hard_link(KVR_PORT_EXE, program, error);
  if (error) std::filesystem::copy_file(KVR_PORT_EXE, program, error);
  EXPECT_FALSE(error) << "cannot place kvr_port in " << folder << ": " << error.message();
  return program;
}

TEST(KvrPortRun, NullBackEnd) {
  ScratchDir dir;
  const std::string disc = write_small_disc(dir / "us.iso", "RQVE5X");
  const ProgramRun run = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_STANDIN_MAIN=5:7", disc);
  EXPECT_EQ(7, run.exit_code) << run.stderr_text;
  expect_in_order(run.stderr_text, {"[port] settings: created ", "[port] Nimbus initialised (backend 8, ",
                                    "[port] entering game main()\n", "[port] disc: image " + disc + " (command line)\n",
                                    "[port] frame 1 (retrace ", "[port] game main() returned 7\n"});
  EXPECT_TRUE(std::filesystem::exists(dir / "port_settings.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir / "port_settings.ini.gpustart"))
      << "the Null back end writes no start marker";
}

TEST(KvrPortRun, SoftwareVulkan) {
  ScratchDir dir;
  const std::string disc = write_small_disc(dir / "us.iso", "RQVE5X");
  const ProgramRun run = run_kvr_port(dir, "KVR_PORT_STANDIN_MAIN=5:7 KVR_PORT_OFFSCREEN=1", disc);
  EXPECT_EQ(7, run.exit_code) << run.stderr_text;
  expect_in_order(run.stderr_text, {"[port] Nimbus initialised (backend 4, ", "[port] disc: image " + disc,
                                    "[port] frame 1 (retrace ", "[port] game main() returned 7\n"});
  EXPECT_FALSE(std::filesystem::exists(dir / "port_settings.ini.gpustart")) << "removed at a normal exit";
}

#if !KVR_ADDRESS_SANITIZER && !KVR_THREAD_SANITIZER
// Under an address-space limit (ulimit -v): the Null back end starts within 2 GB and the software
// Vulkan driver within 3 GB; where the limit leaves too little for the graphics layer's start, the run ends with
// the out-of-memory line and code before it, never by a signal inside a driver, and leaves no start
// marker behind. (A sanitizer's shadow memory alone is far beyond any such limit.)
TEST(KvrPortRun, AddressSpaceLimits) {
  struct Case {
    const char* env;
    const char* kib;
    int exit_code;
    const char* line;
  } cases[] = {
      {"KVR_PORT_NULLGFX=1", "2000000", 7, "[port] Nimbus initialised (backend 8, "},
      {"KVR_PORT_NULLGFX=1", "500000", 6,
       "[port] out of memory: the address-space limit (ulimit -v 500000 KiB) leaves less than the 192 MiB the "
       "graphics layer's start needs on the Null back end; exiting\n"},
      {"KVR_PORT_OFFSCREEN=1", "3000000", 7, "[port] Nimbus initialised (backend 4, "},
      {"KVR_PORT_OFFSCREEN=1", "1200000", 6,
       "[port] out of memory: the address-space limit (ulimit -v 1200000 KiB) leaves less than the 1024 MiB the "
       "graphics layer's start needs; exiting\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string disc = write_small_disc(dir / "us.iso", "RQVE5X");
    const std::string bytes = std::to_string(std::stoull(c.kib) * 1024);
    const ProgramRun run = run_kvr_port(dir, std::string(c.env) + " KVR_PORT_STANDIN_MAIN=5:7", disc, KVR_PORT_EXE,
                                        "prlimit --as=" + bytes + " --");
    EXPECT_EQ(c.exit_code, run.exit_code) << c.env << " " << c.kib << "\n" << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(c.line), std::string::npos) << c.env << " " << c.kib << "\n" << run.stderr_text;
    EXPECT_FALSE(std::filesystem::exists(dir / "port_settings.ini.gpustart")) << c.env << " " << c.kib;
  }
}
#endif

TEST(KvrPortRun, ShotSwitchRunsHeadless) {
  ScratchDir dir;
  const std::string disc = write_small_disc(dir / "us.iso", "RQVE5X");
  const ProgramRun run = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_SHOT=1 KVR_PORT_STANDIN_MAIN=2:3", disc);
  EXPECT_EQ(3, run.exit_code) << run.stderr_text;
}

TEST(KvrPortRun, SelfTestSwitchesRunTheirTestInPlaceOfTheGame) {
  ScratchDir dir;
  const std::string disc = write_small_disc(dir / "us.iso", "RQVE5X");
  const ProgramRun gx = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_GXTEST=1", disc);
  // The small disc holds no model archive: the graphics test fails at once.
  EXPECT_EQ(1, gx.exit_code) << gx.stderr_text;
  expect_in_order(gx.stderr_text, {"[gxtest] start\n", "[gxtest] could not load /data/ruvio.szs\n",
                                   "[port] game main() returned 1\n"});
  // The memory-card test on the scratch home's new card: every step passes.
  const ProgramRun card = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_CARDTEST=1", disc);
  EXPECT_EQ(0, card.exit_code) << card.stderr_text;
  expect_in_order(card.stderr_text,
                  {"[cardtest] start\n", "[cardtest] PASS (0 failures)\n", "[port] game main() returned 0\n"});
  const ProgramRun game =
      run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_GXTEST=0 KVR_PORT_CARDTEST=2 KVR_PORT_STANDIN_MAIN=1:9", disc);
  EXPECT_EQ(9, game.exit_code) << game.stderr_text;
}

// The game main finds the disc where the user may keep it and runs on.
TEST(KvrPortRun, TheDiscIsFoundWhereverTheUserKeepsIt) {
  struct Place {
    const char* label;
    bool next_to_program;  // else in the scratch folder
    bool on_command_line;
    bool in_settings;
  };
  const Place places[] = {
      {"command line", false, true, false},
      {"next to the exe", true, false, false},
      {"port_settings.ini", false, false, true},
  };
  for (const Place& place : places) {
    ScratchDir dir;
    const std::string program = place_program(dir / "build");
    const std::string disc = write_small_disc(place.next_to_program ? dir / "build/us.iso" : dir / "us.iso", "RQVE5X");
    if (place.in_settings) std::ofstream(dir / "port_settings.ini") << "[game]\ndisc = " << disc << "\n";
    const ProgramRun run = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_STANDIN_MAIN=2:5",
                                        place.on_command_line ? disc : "", program);
    EXPECT_EQ(5, run.exit_code) << place.label << "\n" << run.stderr_text;
    expect_in_order(run.stderr_text, {"[port] entering game main()\n",
                                      "[port] disc: image " + disc + " (" + place.label + ")\n",
                                      "[port] stand-in game main: waiting 2 retraces, then returning 5\n",
                                      "[port] game main() returned 5\n"});
  }
}

// The sibling build's stand-in: says what it was given and ends with a code of its own.
void write_stub_sibling(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\n"
                         "echo \"stub: disc=$KVR_PORT_DISC handoff=$KVR_PORT_HANDOFF args=$*\" >&2\n"
                         "exit 42\n";
  ASSERT_EQ(0, chmod(path.c_str(), 0755)) << path;
}

// A Japanese disc is handed to kvr_port_jp beside the program, and the program ends with the
// child's exit code. Given or found next to the program it goes before any window opens; found
// only by the game main's search (the start-up look-up stopped at a refused image) it goes from
// the game main.
TEST(KvrPortRun, AnotherRegionsDiscIsHandedToItsBuild) {
  enum class Where { kCommandLine, kNextToProgram, kWorkingDirectory };
  struct Case {
    const char* name;
    Where where;
    bool before_window;
  };
  const Case cases[] = {
      {"on the command line", Where::kCommandLine, true},
      {"next to the exe", Where::kNextToProgram, true},
      {"extracted in the working directory, behind a refused image", Where::kWorkingDirectory, false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string program = place_program(dir / "build");
    write_stub_sibling(dir / "build/kvr_port_jp");
    std::string disc;
    std::string args;
    if (c.where == Where::kCommandLine) {
      disc = write_small_disc(dir / "jp.iso", "RQVJ5X");
      args = disc;
    } else if (c.where == Where::kNextToProgram) {
      disc = write_small_disc(dir / "build/jp.iso", "RQVJ5X");
    } else {
      std::ofstream(dir / "build/notes.iso") << "not a disc\n";
      disc = write_small_folder(dir.path(), "RQVJ5X");
    }
    const ProgramRun run = run_kvr_port(dir, "KVR_PORT_NULLGFX=1 KVR_PORT_STANDIN_MAIN=2:5", args, program);
    EXPECT_EQ(42, run.exit_code) << c.name << "\n" << run.stderr_text;
    const std::string handing_over = "[port] disc: " + disc + " is RQVJ5X; handing over to kvr_port_jp\n";
    const std::string stub = "stub: disc=" + disc + " handoff=1 args=" + args + "\n";
    if (c.before_window) {
      expect_in_order(run.stderr_text, {handing_over, stub});
      EXPECT_EQ(std::string::npos, run.stderr_text.find("[port] Nimbus initialised"))
          << c.name << ": the hand-off comes before the window\n" << run.stderr_text;
    } else {
      expect_in_order(run.stderr_text, {"[port] Nimbus initialised", "[port] entering game main()\n", handing_over, stub});
    }
    EXPECT_EQ(std::string::npos, run.stderr_text.find("[port] stand-in game main: waiting"))
        << c.name << ": the game main does not go on\n" << run.stderr_text;
  }
}

}  // namespace
