/*
 * Turns the two rows picked on the select screen into an area and scenario or a movie number, and
 * writes the texts those rows show. The choice and the texts come from separate switches that must
 * agree, so a row changed in one needs the same change in the other. Their case labels differ: the
 * choice switches on the area number, the texts on the raw stage row. The functions keep no state
 * and may be called in any order.
 */
#include "System/TitleSelect.h"

#include <cstdio>
#include <cstring>

#include "System/MovieNames.h"

namespace {

// Shift-JIS.
constexpr char kBeachSide[] = "\x83r\x81[\x83`\x83T\x83" "C\x83h %d";  // ビーチサイド %d
constexpr char kPinnaParco[] = "\x83s\x83\x93\x83i\x83p\x81[\x83R %d";  // ピンナパーコ %d
constexpr char kBoss[] = "\x83{\x83X %d";  // ボス %d
// The literal is split after \x83 because a hex escape takes in every hex digit that follows, and
// 'f' is one: joined, they would form a single value too large for a char.
constexpr char kDemo[] = "\x83" "f\x83\x82 %d";  // デモ %d
constexpr char kBeach[] = "\x83r\x81[\x83` %d";  // ビーチ %d
constexpr char kHotel[] = "\x83z\x83" "e\x83\x8B %d";  // ホテル %d
constexpr char kCasino[] = "\x83J\x83W\x83m %d";  // カジノ %d
constexpr char kBossPlain[] = "\x83{\x83X";  // ボス
constexpr char kSeabed[] = "\x83J\x83" "C\x83" "e\x83" "C";  // カイテイ
constexpr char kScene[] = "%02d \x83V\x81[\x83\x93 %d";  // %02d シーン %d

// Cuts the text to 21 bytes and a terminator. The row is not checked, so callers must stay within
// 0 to 19. Formats that use fewer than two numbers ignore the rest.
void put(char rows[kTitleScenarioRows][kTitleRowBytes], int row, const char* format, int a = 0, int b = 0) {
  std::snprintf(rows[row], kTitleRowBytes, format, a, b);
}

}  // namespace

TitleChoice decideTitleStage(std::uint32_t stageRow, std::uint32_t scenarioRow) {
  const std::uint32_t s = scenarioRow;
  if (stageRow == 17 || stageRow == 18) {
    // Movie rows also carry area 15 and scenario 0. Scenario row 3 gives movie 3 on stage row 17
    // and movie 23 on stage row 18.
    return {15, 0, static_cast<std::int32_t>(stageRow == 17 ? s : s + 20)};
  }
  // Area 7 has no stage row of its own and is reached through stage row 6, so later rows move up
  // by one: stage row 7 becomes 8. The labels below are these shifted numbers.
  const std::uint32_t t = stageRow <= 6 ? stageRow : stageRow + 1;
  auto area = [](std::uint32_t a, std::uint32_t scenario = 0) { return TitleChoice{a, scenario, -1}; };
  const bool extra = s >= 10 && s <= 19;
  switch (t) {
    case 0: return area(0, s);
    // Scenario row 13 gives area 23, scenario 0. Rows below 10 break out to the last return, which
    // keeps area 1 and takes the row as the scenario.
    case 1: if (extra) return area(20 + s - 10); break;
    case 2:
      if (s == 8) return area(55);
      if (extra) return area(s + 18);
      break;
    case 3:
      if (s >= 10 && s <= 18) return area(s + 20);
      if (s == 19) return area(59);
      break;
    case 4: if (extra) return area(32 + s - 10); break;
    case 5:
      // Rows 4 to 11 are scenarios 0 to 7 of area 13. Row 12 returns to area 5 as scenario 4,
      // following on from rows 0 to 3.
      if (s >= 4 && s <= 11) return area(13, s - 4);
      if (s == 12) return area(5, 4);
      if (s >= 13 && s <= 15) return area(s + 24);
      if (s == 16) return area(58, 0);
      if (s == 17) return area(58, 1);
      if (s == 18) return area(13, 9);
      if (s == 19) return area(13, 10);
      break;
    case 6:
      if (s >= 6 && s <= 9) return area(7, s - 6);
      if (s >= 10 && s <= 13) return area(s + 30);
      // Rows 14 and 15 become scenarios 6 and 7 of area 6, carrying on from rows 0 to 5, which
      // reach the last return.
      if (s == 14 || s == 15) return area(6, s - 8);
      if (s == 16) return area(7, 4);
      if (s == 17 || s == 18) return area(14, s - 17);
      if (s == 19) return area(56);
      break;
    case 8: if (extra) return area(42 + s - 10); break;
    case 9:
      // Rows 8 and 9 lead to areas of their own, matching the two special texts that stage row 8
      // gets below.
      if (s == 8) return area(16);
      if (s == 9) return area(57);
      if (extra) return area(s + 34);
      break;
    case 10:
      if (s == 7) return area(60);
      if (extra) return area(s + 36);
      break;
    case 11: if (extra) return area(s - 10); break;
    default: break;
  }
  // Extra-stage rows of the later stages have no area of their own: the stage row's area stays.
  return area(t, s);
}

// Switches on the stage row itself, so case 8 here belongs to case 9 of decideTitleStage.
void fillTitleScenarioRows(std::uint32_t stageRow, char rows[kTitleScenarioRows][kTitleRowBytes]) {
  switch (stageRow) {
    case 5:
      for (int r = 0; r <= 3; ++r) put(rows, r, kBeachSide, r);
      for (int r = 4; r <= 9; ++r) put(rows, r, kPinnaParco, r - 4);
      put(rows, 10, kPinnaParco, 6);
      put(rows, 11, kPinnaParco, 7);
      put(rows, 12, kBeachSide, 4);
      put(rows, 16, kBoss, 0);
      put(rows, 17, kBoss, 1);
      put(rows, 18, kDemo, 0);
      put(rows, 19, kDemo, 1);
      return;
    case 6:
      for (int r = 0; r <= 5; ++r) put(rows, r, kBeach, r);
      for (int r = 6; r <= 8; ++r) put(rows, r, kHotel, r - 6);
      put(rows, 9, kHotel, 3);
      put(rows, 14, kBeach, 6);
      put(rows, 15, kBeach, 7);
      put(rows, 16, kHotel, 4);
      put(rows, 17, kCasino, 0);
      put(rows, 18, kCasino, 1);
      put(rows, 19, kBossPlain);
      return;
    case 8:
      for (int r = 0; r <= 7; ++r) put(rows, r, "dav %d", r);
      put(rows, 8, kSeabed);
      put(rows, 9, kBossPlain);
      return;
    case 17:
    case 18:
      for (int r = 0; r < kTitleScenarioRows; ++r) {
        const int movie = stageRow == 17 ? r : r + 20;
        const char* file = getMovieFileName(static_cast<std::uint32_t>(movie));
        if (file == nullptr) {
          // A number without a file still gets a text, so no movie row keeps that of another
          // stage.
          put(rows, r, "%02d not found", movie);
          continue;
        }
        const char* dot = std::strrchr(file, '.');
        // Cuts the name at its last dot to drop the extension; a name without a dot is shown
        // whole.
        const int length = dot != nullptr ? static_cast<int>(dot - file) : static_cast<int>(std::strlen(file));
        std::snprintf(rows[r], kTitleRowBytes, "%.*s", length, file);
      }
      return;
    default:
      for (int r = 0; r <= 9; ++r) put(rows, r, kScene, r, r);
      // Row 12 reads "12 EX 2".
      for (int r = 10; r <= 19; ++r) put(rows, r, "%02d EX %d", r, r - 10);
      return;
  }
}

void formatTitleStageRow(std::int32_t n, const char* message, char* out, std::uint32_t size) {
  // A message wins even for the movie rows; without one, rows 17 and 18 read "show movie 1" and
  // "show movie 2".
  if (message != nullptr) {
    std::snprintf(out, size, "%02d %s", n, message);
  } else if (n == 17 || n == 18) {
    std::snprintf(out, size, "show movie %d", n - 16);
  } else {
    std::snprintf(out, size, "%02d No Data            ", n);
  }
}
