// The real kvr_port on the synthetic game disc, on the Null back end: the title stage's map
// objects are made by the stage loader from the scene, join the managers their records name and
// stand where their records put them. The object trace is what the test reads.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using namespace game_process;

using platform::test::ScratchDir;


// Hex of the bytes, as the object trace writes names.
std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// The title stage's map objects come from its scene through the game's own loader: each joins the
// manager its record names (the barrels the ride manager, the tree the tree manager, the rest the
// terrain manager with its eleven spare blocks), the managers clip with their fixed values, and
// each object stands where its scene record puts it, a barrel on the ground beneath it.
TEST(MapObjRun, TheTitleStagePlacesItsMapObjects) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  kvr::fixtures::GameDiscOptions options;
  options.mapObjects = true;
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(options)).bytes);
  GameProcess game(dir, {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=obj"}, disc);
  // 地形オブジェマネージャー, 乗り物マネージャー, 木マネージャー
  const std::string terrain =
      "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  const std::string ride = "\x8F\xE6\x82\xE8\x95\xA8\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  const std::string tree = "\x96\xD8\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  // Terrain: the oil barrel, the turn lift, the pole, "no_data", one normal and ten juice blocks.
  ASSERT_TRUE(game.wait_for("[obj] mapobj-manager 15 at 100000 1000 0 name " + hex(terrain) + "\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[obj] mapobj-manager 2 at 100000 1000 0 name " + hex(ride) + "\n")) << game.out();
  ASSERT_TRUE(game.wait_for("[obj] mapobj-manager 1 at 100000 1000 0 name " + hex(tree) + "\n")) << game.out();
  struct Placed {
    const char* objName;
    const char* x;
    const char* z;
  };
  // Every one stands on the floor (height 0); the once-only barrel stands 120 up in its record.
  const Placed placed[] = {{"wood_barrel", "-300", "900"},  {"wood_barrel_once", "300", "900"},
                           {"barrel_oil", "0", "1400"},     {"BananaTree", "-700", "1500"},
                           {"ex1_turn_lift", "700", "1500"}, {"PoleNormal", "0", "600"},
                           {"no_data", "0", "2000"}};
  // Objects are placed in scene order; the spare blocks come after them.
  ASSERT_TRUE(game.wait_for("[obj] mapobj-placed JuiceBlock")) << game.out();
  const std::string out = game.out();
  for (const Placed& p : placed) {
    const std::string head = std::string("[obj] mapobj-placed ") + p.objName + " at " + p.x;
    const std::string tail = std::string(" ") + p.z + " name " + hex(std::string("stage ") + p.objName) + "\n";
    // A height taken from the floor's plane may come out as minus zero.
    EXPECT_TRUE(out.find(head + " 0" + tail) != std::string::npos || out.find(head + " -0" + tail) != std::string::npos)
        << head << tail << out;
  }
  EXPECT_EQ(game.out().find("unknown map object"), std::string::npos) << game.out();
}

}  // namespace
