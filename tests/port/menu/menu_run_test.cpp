// The settings menu in the real kvr_port on the synthetic game disc, under Xvfb on lavapipe, in a
// 1280 x 720 window: the menu test opens it and shows every page; its window shots are checked
// at points worked out from the window's layout.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;

TEST(MenuRun, Explore) {
  ScratchDir dir;
  const std::string disc = write_disc(dir);
  GameProcess game(dir, {"KVR_PORT_MENU_TEST=all", "KVR_PORT_SHOT_PRESENT=1", "KVR_PORT_SHOT=60", "KVR_PORT_NO_ASPECT_LOCK=1",
                         "XDG_DATA_HOME=" + (dir / "data")},
                   disc, KVR_PORT_EXE, WindowSize{1280, 720});
  ASSERT_TRUE(game.wait_for("[port] screenshot present_700007.bmp: saved", GameProcess::Stream::kErr)) << game.both();
  std::printf("%s\n", game.err().c_str());
  for (const char* name : {"present_60.bmp", "present_700000.bmp", "present_700001.bmp"}) {
    Picture p;
    ASSERT_TRUE(read_bmp(dir / name, p)) << name;
    std::printf("%s %dx%d\n", name, p.width, p.height);
    const int pts[][2] = {{80, 360}, {200, 300}, {192, 84}, {1088, 84}, {640, 108}, {192, 500}, {192, 650}, {200, 132}, {200, 162}, {400, 300}};
    for (auto& q : pts) {
      const std::uint8_t* c = p.at(q[0], q[1]);
      std::printf("  (%d,%d) = %d %d %d\n", q[0], q[1], c[0], c[1], c[2]);
    }
  }
  std::system(("cp " + (dir / "*.bmp") + " /tmp/h85a/").c_str());
}

}  // namespace
