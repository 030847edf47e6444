// The test stage-select screen: the area, scenario or movie each pair of rows leads to, and the
// texts of the scenario and stage rows.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "System/MovieNames.h"
#include "System/TitleSelect.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

using kvr::fixtures::sjis;

TEST(TitleSelect, DecideStage) {
  struct Case {
    std::uint32_t stageRow, scenarioRow, area, scenario;
    std::int32_t movie;
  };
  // Some stage rows spread over several areas. On row 5, scenario rows 0 to 3 stay in area 5, 4 to
  // 11 become area 13 with scenario row - 4 (11 gives 7), and 12 returns to area 5 as scenario 4.
  // From stage row 7 on, the area is one above the row, so 9 with 6 gives area 10.
  const Case cases[] = {
      {0, 5, 0, 5, -1},    {1, 3, 1, 3, -1},    {1, 10, 20, 0, -1},  {1, 19, 29, 0, -1},  {2, 8, 55, 0, -1},
      {2, 12, 30, 0, -1},  {2, 9, 2, 9, -1},    {3, 10, 30, 0, -1},  {3, 18, 38, 0, -1},  {3, 19, 59, 0, -1},
      {4, 12, 34, 0, -1},  {5, 3, 5, 3, -1},    {5, 4, 13, 0, -1},   {5, 11, 13, 7, -1},  {5, 12, 5, 4, -1},
      {5, 13, 37, 0, -1},  {5, 15, 39, 0, -1},  {5, 16, 58, 0, -1},  {5, 17, 58, 1, -1},  {5, 18, 13, 9, -1},
      {5, 19, 13, 10, -1}, {6, 6, 7, 0, -1},    {6, 9, 7, 3, -1},    {6, 10, 40, 0, -1},  {6, 13, 43, 0, -1},
      {6, 14, 6, 6, -1},   {6, 15, 6, 7, -1},   {6, 16, 7, 4, -1},   {6, 17, 14, 0, -1},  {6, 18, 14, 1, -1},
      {6, 19, 56, 0, -1},  {7, 3, 8, 3, -1},    {7, 10, 42, 0, -1},  {8, 8, 16, 0, -1},   {8, 9, 57, 0, -1},
      {8, 10, 44, 0, -1},  {8, 19, 53, 0, -1},  {9, 7, 60, 0, -1},   {9, 10, 46, 0, -1},  {9, 6, 10, 6, -1},
      {10, 15, 5, 0, -1},  {11, 14, 12, 14, -1}, {16, 2, 17, 2, -1}, {17, 4, 15, 0, 4},   {17, 0, 15, 0, 0},
      {18, 0, 15, 0, 20},  {18, 19, 15, 0, 39},
  };
  for (const Case& c : cases) {
    const TitleChoice choice = decideTitleStage(c.stageRow, c.scenarioRow);
    EXPECT_EQ(choice.area, c.area) << c.stageRow << "/" << c.scenarioRow;
    EXPECT_EQ(choice.scenario, c.scenario) << c.stageRow << "/" << c.scenarioRow;
    EXPECT_EQ(choice.movie, c.movie) << c.stageRow << "/" << c.scenarioRow;
  }
}

TEST(TitleSelect, ScenarioRowTexts) {
  struct Case {
    std::uint32_t stageRow;
    int row;
    const char* utf8;  // null: the row keeps its text
  };
  // The number in a text is the scenario within its area, not the row: on stage row 5, row 9 shows
  // 9 - 4 = 5.
  const Case cases[] = {
      {5, 0, "ビーチサイド 0"}, {5, 3, "ビーチサイド 3"}, {5, 4, "ピンナパーコ 0"}, {5, 9, "ピンナパーコ 5"},
      {5, 10, "ピンナパーコ 6"}, {5, 12, "ビーチサイド 4"}, {5, 13, nullptr}, {5, 15, nullptr},
      {5, 16, "ボス 0"},         {5, 19, "デモ 1"},         {6, 5, "ビーチ 5"},   {6, 6, "ホテル 0"},
      {6, 9, "ホテル 3"},        {6, 10, nullptr},         {6, 16, "ホテル 4"},  {6, 18, "カジノ 1"},
      {6, 19, "ボス"},           {8, 7, "dav 7"},           {8, 8, "カイテイ"},   {8, 9, "ボス"},
      {8, 10, nullptr},          {3, 2, "02 シーン 2"},     {3, 12, "12 EX 2"},   {0, 19, "19 EX 9"},
      {18, 0, "20 not found"},   {18, 19, "39 not found"},
  };
  for (const Case& c : cases) {
    char rows[kTitleScenarioRows][kTitleRowBytes];
    // Every row is filled again for each case, so one that the function leaves alone still reads
    // "kept", and one it blanks by mistake does not.
    for (auto& row : rows) std::strcpy(row, "kept");
    fillTitleScenarioRows(c.stageRow, rows);
    // The rows hold Shift-JIS while the literals here are UTF-8, so the expected text is converted
    // before comparing.
    EXPECT_EQ(std::string(rows[c.row]), c.utf8 != nullptr ? sjis(c.utf8) : std::string("kept"))
        << c.stageRow << "/" << c.row;
  }
  // Movie rows: the file name without its extension.
  char rows[kTitleScenarioRows][kTitleRowBytes] = {};
  fillTitleScenarioRows(17, rows);
  for (int r = 0; r < kTitleScenarioRows; ++r) {
    const std::string file = getMovieFileName(static_cast<std::uint32_t>(r));
    // One byte of the row is left for the terminating null, so a longer name is cut to
    // kTitleRowBytes - 1 characters. A name without a dot would make rfind return npos, and the
    // minimum then picks that same limit.
    EXPECT_EQ(rows[r], file.substr(0, std::min<std::size_t>(file.rfind('.'), kTitleRowBytes - 1))) << r;
  }
}

TEST(TitleSelect, StageRowTexts) {
  struct Case {
    int n;
    const char* message;
    const char* expected;
  };
  // A message always wins, even on row 18. Only without one does the number decide: 17 and 18
  // become movie rows, and 5 falls back to the "No Data" text.
  const Case cases[] = {
      {3, "abc", "03 abc"},
      {17, nullptr, "show movie 1"},
      {18, nullptr, "show movie 2"},
      {5, nullptr, "05 No Data            "},
      {18, "named", "18 named"},
  };
  for (const Case& c : cases) {
    char out[64];
    formatTitleStageRow(c.n, c.message, out, sizeof out);
    EXPECT_STREQ(out, c.expected);
  }
}

}  // namespace
