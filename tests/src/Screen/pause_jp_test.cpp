// The pause menu of the Japanese build beside the European one: where its names come from, area
// 20's names, and how far the items of a two-item menu drop.
#include <string>

#include <gtest/gtest.h>

#include "Screen/PauseMenu.h"
#include "Z2D/Z2DPicturePane.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "tests/src/Screen/screen_rigs.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/bmg/bmg_writer.h"

namespace pause_jp_test {

namespace bmg = kvr::fixtures::bmg;

std::vector<std::uint8_t> names(const std::string& prefix, int count) {
  bmg::File f;
  for (int i = 0; i < count; ++i) f.messages.push_back({prefix + std::to_string(i)});
  return bmg::write(f).bytes;
}

// "/common/2d/" holds the names "jp stage n" and "jp scenario n", "/cmn2d/" "eu stage n" and
// "eu scenario n".
struct NameFiles {
  NameFiles() : common(commonBuilder()), cmn2d(cmn2dBuilder()) {}
  static kvr::fixtures::ArchiveBuilder commonBuilder() {
    kvr::fixtures::ArchiveBuilder b("common");
    const std::size_t dir = b.addDirectory(0, "2d");
    b.addFile(dir, "stagename.bmg", names("jp stage ", 10));
    b.addFile(dir, "scenarioname.bmg", names("jp scenario ", 80));
    return b;
  }
  static kvr::fixtures::ArchiveBuilder cmn2dBuilder() {
    kvr::fixtures::ArchiveBuilder b("cmn2d");
    b.addFile(0, "stagename.bmg", names("eu stage ", 10));
    b.addFile(0, "scenarioname.bmg", names("eu scenario ", 80));
    return b;
  }
  Mounted common, cmn2d;
};

TEST(PauseMenuJapan, NamesByBuildAndArea) {
  NameFiles files;
  struct Case {
    bool japan;
    std::uint8_t area;
    std::string stage, scenario;
  };
  // Area 20 is of group 1 (no scenario names); area 2 of group 2, whose names start at 0.
  const Case cases[] = {
      {true, 20, "jp stage 1", ""},          {false, 20, "eu stage 0", ""},
      {true, 2, "jp stage 2", "jp scenario 3"}, {false, 2, "eu stage 2", "eu scenario 3"},
      {true, 4, "jp stage 4", "jp scenario 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.japan ? "Japan" : "Europe") << " area " << int(c.area));
    screen_rig::Menu m(0, c.japan);
    m.world.areaNumber = c.area;
    m.world.flags[0x40003] = 3;
    m.menu.bind(&m.screen, nullptr);
    EXPECT_EQ(c.stage, std::string(m.menu.mStageName->text()));
    EXPECT_EQ(c.scenario, std::string(m.menu.mScenarioName->text()));
  }
}

TEST(PauseMenuJapan, TwoItemsDropByFourteen) {
  for (const bool japan : {true, false}) {
    for (const std::uint8_t area : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << (japan ? "Japan" : "Europe") << " area " << int(area));
      screen_rig::Menu m(area, japan);
      const int drop = area >= 2 ? 0 : japan ? 14 : 20;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(200 + 40 * i + drop, m.menu.mItemPanes[i]->mRect.y1);
    }
  }
}

}  // namespace pause_jp_test
