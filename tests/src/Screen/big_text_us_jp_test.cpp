// The big texts' letters in the three builds: the US and Japanese builds load fixed counts of the
// ready-go, clear and miss letters whatever the language flag says; the European one by language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Screen/ConsoleStr.h"
#include "Screen/SelectMenu.h"
#include "tests/src/Screen/screen_rigs.h"

namespace {

struct BigTextLetters {
  const char* name;
  bool us, japan;
  std::int32_t language;
  std::int32_t readyGo, clear, miss;
};

TEST(BigTextBuilds, EachBuildLoadsItsLetterCounts) {
  const BigTextLetters cases[] = {
      {"us", true, false, 0, 3, 6, 7},
      {"us with the German flag", true, false, 1, 3, 6, 7},
      {"japan", false, true, 0, 3, 9, 5},
      {"japan with the French flag", false, true, 2, 3, 9, 5},
      {"europe, German", false, false, 1, 4, 11, 12},
      {"europe, Spanish", false, false, 3, 10, 11, 10},
  };
  for (const BigTextLetters& c : cases) {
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

// The Japanese scenario select's stage name: 17 bytes at most, a two-byte character kept whole or
// left out, always terminated inside the layout's buffer.
TEST(BigTextBuilds, TheJapaneseStageNameIsCutAtSeventeenBytes) {
  const std::string a17 = "ABCDEFGHIJKLMNOPQ";
  // "あ" is 0x82 0xA0.
  const std::string kana8 = "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0";
  struct CutCase {
    const char* name;
    std::string text;
    std::uint32_t capacity;
    std::string kept;
  } cases[] = {
      {"short", "ABC", 64, "ABC"},
      {"17 bytes", a17, 64, a17},
      {"18 bytes", a17 + "R", 64, a17},
      {"a two-byte character across the cut", "A" + kana8 + "\x82\xa0", 64, "A" + kana8},
      {"eight two-byte characters and one more", kana8 + "\x82\xa0", 64, kana8},
      {"a lead byte then the end", "AB\x82", 64, "AB"},
      {"a layout buffer of 6", a17, 6, "ABCDE"},
      {"a layout buffer of 4 and two-byte text", kana8, 4, "\x82\xa0"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    char out[80];
    std::memset(out, 0x5A, sizeof out);
    const std::uint32_t n = cutSelectStageName(out, c.capacity, c.text.c_str(), kSelectStageNameBytes);
    EXPECT_EQ(std::string(out), c.kept);
    EXPECT_EQ(n, c.kept.size());
    EXPECT_EQ(out[c.capacity], 0x5A) << "a byte past the buffer written";
  }
  // Areas 0 to 10 by the table, 0 beyond.
  const std::uint32_t messages[] = {0, 0, 2, 3, 4, 5, 6, 0, 7, 8, 0, 0};
  for (std::uint8_t area = 0; area < 12; ++area) EXPECT_EQ(selectStageNameMessage(area), messages[area]) << int(area);
}

}  // namespace
