// The big texts' letters in the three builds: the US and Japanese builds load fixed counts of the
// ready-go, clear and miss letters whatever the language flag says; the European one by language.
#include <gtest/gtest.h>

#include "Screen/ConsoleStr.h"
#include "tests/src/Screen/screen_rigs.h"

namespace {

struct LettersCase {
  const char* name;
  bool us, japan;
  std::int32_t language;
  std::int32_t readyGo, clear, miss;
};

TEST(BigTextBuilds, EachBuildLoadsItsLetterCounts) {
  const LettersCase cases[] = {
      {"us", true, false, 0, 3, 6, 7},
      {"us with the German flag", true, false, 1, 3, 6, 7},
      {"japan", false, true, 0, 3, 9, 5},
      {"japan with the French flag", false, true, 2, 3, 9, 5},
      {"europe, German", false, false, 1, 4, 11, 12},
      {"europe, Spanish", false, false, 3, 10, 11, 10},
  };
  for (const LettersCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen_rig::Console console(c.language);
    console.world.us = c.us;
    console.world.japan = c.japan;
    console.text.bind(&console.bigText, &console.intro, nullptr);
    EXPECT_EQ(console.text.mReadyGoCount, c.readyGo);
    EXPECT_EQ(console.text.mClearCount, c.clear);
    EXPECT_EQ(console.text.mMissCount, c.miss);
    // Letter i is the layout's pane of that number: "go00" .. "go02" and so on.
    for (std::int32_t i = 0; i < c.readyGo; ++i) {
      ASSERT_NE(console.text.mReadyGo[i].pane, nullptr) << "go letter " << i;
      EXPECT_EQ(console.text.mReadyGo[i].pane->mId & 0xFFFF, static_cast<std::uint32_t>('0' + i / 10) << 8 | ('0' + i % 10));
    }
    ASSERT_NE(console.text.mClear[c.clear - 1].pane, nullptr);
    ASSERT_NE(console.text.mMissLetters[c.miss - 1].pane, nullptr);
  }
}

}  // namespace
