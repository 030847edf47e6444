// The settings saved while a stage's solid heap is current (the exit handlers run in whatever state
// the game was left, a closed window or a lost display mid-stage): the text and paths are host
// memory, never the stage's. The game's operator new (ALONE: it replaces the process's).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Zcore/ZCOHeap.h"
#include "port/settings.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/platform/test_support.h"

namespace {

TEST(SettingsOnAStageHeap, ASaveTakesNothingFromTheSolidHeap) {
  platform::test::ScratchDir dir;
  port::settings::reset_for_test();
  const std::string path = dir / "port_settings.ini";
  ASSERT_STREQ("created", port::settings::load_file_only(path));
  port::settings_record.width = 1234;
  ZCOSolidHeap* const solid = makeSolidTestHeap(0x40000);
  ASSERT_NE(solid, nullptr);
  const std::uint32_t freeBefore = solid->getFreeSize();
  const std::string said = saidOnHeap(solid, [] { port::settings::save(); });
  const std::uint32_t freeAfter = solid->getFreeSize();
  destroySolidTestHeap(solid);
  port::settings::reset_for_test();
  EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
  EXPECT_EQ(freeAfter, freeBefore) << "bytes of the stage's heap kept by the save";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("width = 1234"), std::string::npos) << text.str();
}

}  // namespace
