// The island test mode: where its archive is looked for and how it is read, which tiles are drawn,
// and the probe's listing on a synthetic collision grid.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Isle/Isle.h"
#include "tests/src/Map/isle_test_support.h"
#include "Map/JointModel.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/mapprobe/map_probe.h"

namespace {

using kvr::fixtures::col_add_floor;
using kvr::fixtures::ColFile;

using isletest::EnvScope;
using isletest::IsleMode;

TEST(IslePaths, TheArchiveLiesInTheProgramsFolder) {
  const struct {
    const char* program;
    const char* archive;
  } cases[] = {
      {"/usr/games/kvr/kvr_port", "/usr/games/kvr/isle/isle.arc"},
      {"kvr_port", "./isle/isle.arc"},
      {"", "./isle/isle.arc"},
      {nullptr, "./isle/isle.arc"},
      {"/kvr_port", "/isle/isle.arc"},
      {"/opt/a.b/c/", "/opt/a.b/c/isle/isle.arc"},
  };
  for (const auto& c : cases) EXPECT_EQ(port::isle::archive_path_for(c.program), c.archive) << (c.program ? c.program : "null");
  {
    EnvScope env("KVR_PORT_ISLE", "/data/my island.arc");
    EXPECT_EQ(port::isle::archive_path(), "/data/my island.arc");
  }
  EnvScope empty("KVR_PORT_ISLE", "");
  const std::string fallback = port::isle::archive_path();
  // An empty value is as good as none: the folder of this test program.
  const std::string suffix = "/tests/src/Map/isle/isle.arc";
  ASSERT_GT(fallback.size(), suffix.size()) << fallback;
  EXPECT_EQ(fallback.substr(fallback.size() - suffix.size()), suffix) << fallback;
  EXPECT_EQ(fallback[0], '/') << fallback;
}

TEST_F(IsleMode, OnlyARegularFileSwitchesTheModeOn) {
  const std::string folder = mDir + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  {
    EnvScope env("KVR_PORT_ISLE", folder.c_str());
    port::isle::enable_if_present();
    EXPECT_FALSE(port::isle::is_enabled());
  }
  {
    EnvScope env("KVR_PORT_ISLE", (mDir + "/none.arc").c_str());
    port::isle::enable_if_present();
    EXPECT_FALSE(port::isle::is_enabled());
  }
  EnvScope env("KVR_PORT_ISLE", writeArchive({1, 2, 3}).c_str());
  port::isle::enable_if_present();
  EXPECT_TRUE(port::isle::is_enabled());
}

// ---- Tiles --------------------------------------------------------------------------------------

TEST(IsleTiles, DrawnByDistanceAndDirection) {
  struct Case {
    const char* what;
    float minX, minZ, maxX, maxZ;
    float dirX, dirZ;
    bool drawn;
  };
  // The eye at the origin looking along +z unless the case says otherwise.
  const Case cases[] = {
      {"far ahead", -100, 50000, 100, 50200, 0, 1, true},
      {"far behind", -100, -50200, 100, -50000, 0, 1, false},
      {"near behind", -100, -3000, 100, -2900, 0, 1, true},
      {"just beyond the near distance behind", -100, -4100, 100, -4000, 0, 1, false},
      {"beyond the draw distance ahead", -100, 90000, 100, 90100, 0, 1, false},
      {"the eye inside", -100, -1000, 100, 800, 0, 1, true},
      {"behind but large enough to reach ahead", -20000, -25000, 20000, -5000, 0, 1, true},
      {"far behind while looking straight down", -100, -50200, 100, -50000, 0.0005f, 0, true},
      {"far to the side looking along +x", 50000, -100, 50200, 100, 1, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port::isle::tile_drawn(c.minX, c.minZ, c.maxX, c.maxZ, 0, 0, c.dirX, c.dirZ), c.drawn) << c.what;
  }
}

TEST(IsleTiles, CountsOverEveryModelsTiles) {
  // Two models: one with three tiles (ahead, far behind, out of range), one with none.
  std::vector<Z3DJoint> joints(5);
  const float boxes[3][4] = {{-100, 1000, 100, 1200}, {-100, -50200, 100, -50000}, {-100, 95000, 100, 95100}};
  for (int i = 2; i >= 0; --i) {  // added in reverse: child i is tile i
    joints[1 + i].mBoxMin = {boxes[i][0], 0, boxes[i][1]};
    joints[1 + i].mBoxMax = {boxes[i][2], 0, boxes[i][3]};
    joints[0].addChild(&joints[1 + i]);
  }
  TJointModelManager models("terrain");
  models.mModelCount = 2;
  models.mModels = new TJointModel*[2];
  models.mModels[0] = new TJointModel();
  models.mModels[1] = new TJointModel();
  models.mModels[0]->initFromJoint(&joints[0]);
  models.mModels[1]->initFromJoint(&joints[4]);
  ::testing::internal::CaptureStderr();
  const port::isle::TileCounts counts = port::isle::cull_tiles(models, 0, 300, 0, 0, 10);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(counts.total, 3);
  EXPECT_EQ(counts.drawn, 1);
  TJointModel& first = *models.mModels[0];
  EXPECT_EQ(first.mChildren[0]->mHideState, TJointModelNode::kShown);
  EXPECT_EQ(first.mChildren[1]->mHideState, TJointModelNode::kHidden2);
  EXPECT_EQ(first.mChildren[2]->mHideState, TJointModelNode::kHidden2);
  // Turned round, the far-behind tile is now ahead and the first one behind, within the near distance.
  ::testing::internal::CaptureStderr();
  const port::isle::TileCounts turned = port::isle::cull_tiles(models, 0, 300, 0, 0, -10);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(turned.drawn, 2);
  EXPECT_EQ(first.mChildren[1]->mHideState, TJointModelNode::kShown);
}

// ---- The probe ----------------------------------------------------------------------------------

std::string probeText(const char* text, MapProbe& map, bool* ok) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  *ok = port::isle::probe(text, map.grid(), out);
  std::fclose(out);
  std::string s(buffer, size);
  std::free(buffer);
  return s;
}

TEST(IsleProbe, ListsTheCellAndItsGroundHeights) {
  MapProbe map(4, 4);
  ColFile floors;
  col_add_floor(floors, 7, 0, -500, 500, 0, 50.0f);
  col_add_floor(floors, 9, 0, -500, 500, 0, 150.0f);
  ASSERT_TRUE(map.addFixed(kvr::fixtures::col_file(floors), "floors.col"));
  bool ok = false;
  const std::string out = probeText("100,-200", map, &ok);
  ASSERT_TRUE(ok);
  // A 4 x 4 grid spans -2048..2048: x 100 is column 2, z -200 row 1.
  EXPECT_EQ(out.rfind("[isle] probe 100.0 -200.0: cell 2 1 of 4 x 4\n", 0), 0u) << out;
  size_t statics = 0;
  for (size_t at = out.find("static ground"); at != std::string::npos; at = out.find("static ground", at + 1)) ++statics;
  EXPECT_EQ(statics, 4u) << out;
  EXPECT_NE(out.find("static ground 0: type 0x"), std::string::npos) << out;
  EXPECT_NE(out.find("type 0x7 flags 0 minY 50.00 maxY 50.00"), std::string::npos) << out;
  EXPECT_NE(out.find("n (0.000 1.000 0.000) d -150.00\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("moving ground"), std::string::npos) << out;
  EXPECT_NE(out.find("[isle]   checkGround(y 60) = 50.00 type 0x7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[isle]   checkGround(y 100) = 50.00 type 0x7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[isle]   checkGround(y 200) = 150.00 type 0x9\n"), std::string::npos) << out;

  const std::string outside = probeText("5000,0", map, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(outside.rfind("[isle] probe 5000.0 0.0: cell 6 2 of 4 x 4\n", 0), 0u) << outside;
  EXPECT_EQ(outside.find("ground 0"), std::string::npos) << "no cell to list";
  EXPECT_NE(outside.find("checkGround(y 60) = -32767.00"), std::string::npos) << outside;

  // Coordinates no cell number can hold are outside the grid too.
  const struct {
    const char* text;
    const char* head;
  } far[] = {{"1e30,0", "[isle] probe 1000000015047466219876688855040.0 0.0: cell -1 2 of 4 x 4\n"},
             {"0,-1e30", "[isle] probe 0.0 -1000000015047466219876688855040.0: cell 2 -1 of 4 x 4\n"},
             {"nan,inf", "[isle] probe nan inf: cell -1 -1 of 4 x 4\n"}};
  for (const auto& c : far) {
    const std::string out = probeText(c.text, map, &ok);
    EXPECT_TRUE(ok) << c.text;
    EXPECT_EQ(out.rfind(c.head, 0), 0u) << out;
    EXPECT_EQ(out.find("ground 0"), std::string::npos) << out;
    EXPECT_NE(out.find("checkGround(y 60) = -32767.00"), std::string::npos) << out;
  }

  for (const char* bad : {"", "12", "x,3", "1;2"}) {
    EXPECT_EQ(probeText(bad, map, &ok), "") << bad;
    EXPECT_FALSE(ok) << bad;
  }
}

}  // namespace
