// The test stage-select screen's choices: the texts of its scenario rows for a chosen stage row,
// and the area, scenario or movie that a stage row and a scenario row lead to.
#pragma once

#include <cstdint>

inline constexpr int kTitleStageRows = 19;
inline constexpr int kTitleScenarioRows = 20;
inline constexpr int kTitleRowBytes = 22;

struct TitleChoice {
  std::uint32_t area;
  std::uint32_t scenario;
  std::int32_t movie;  // -1: a stage, not a movie
};

// Stage rows 17 and 18 choose movies (scenario row s is movie s, or s + 20); the others stages,
// stage rows from 7 on standing for the area one higher.
TitleChoice decideTitleStage(std::uint32_t stageRow, std::uint32_t scenarioRow);
// Writes the rows a stage row names; rows it does not name keep their text. Shift-JIS.
void fillTitleScenarioRows(std::uint32_t stageRow, char rows[kTitleScenarioRows][kTitleRowBytes]);
// Stage row n from its message (null without one).
void formatTitleStageRow(std::int32_t n, const char* message, char* out, std::uint32_t size);
