// The program's address space at the default settings, the recorder on: kvr_port on the synthetic
// game disc, read from /proc after 600 frames. The C library's default of one 64 MiB malloc arena
// per allocating thread took it to several gigabytes with the software driver's threads.
#include <sys/types.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"

namespace {

using game_process::GameProcess;
using platform::test::ScratchDir;

// A field of /proc/PID/status in kB; -1 when missing.
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

TEST(AddressSpaceRun, StaysUnderItsLimitOnEachBackEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    long long limit;  // bytes
  };
  const Case cases[] = {
      {"Null", {"KVR_PORT_NULLGFX=1", "KVR_PORT_BUGREPORT=1"}, 2000000000},
      {"Vulkan (lavapipe)", {"KVR_PORT_BUGREPORT=1"}, 3000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string disc = game_process::write_disc(dir);
    // The window the program opens without settings.
    GameProcess game(dir, c.env, disc, KVR_PORT_EXE, {1280, 960});
    ASSERT_TRUE(game.wait_for("[port] frame 600 (retrace", GameProcess::Stream::kErr)) << game.both();
    const long peak = status_kb(game.pid(), "VmPeak"), size = status_kb(game.pid(), "VmSize");
    ASSERT_GT(size, 0) << game.both();
    EXPECT_LT(peak * 1024LL, c.limit) << "VmPeak " << peak << " kB, VmSize " << size << " kB";
    EXPECT_LT(size * 1024LL, c.limit) << "VmSize " << size << " kB";
  }
}

}  // namespace
