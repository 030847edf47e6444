// What the file select's and the save screen's card machines share: the card state a card
// agent's error code leads to (both number their states alike).
#pragma once

#include <cstdint>

#include "System/CardSaveAgent.h"

inline std::int32_t cardStateForError(std::int32_t code) {
  switch (code) {
    case TCardSaveAgent::kBadSectorSize: return 5;
    case TCardSaveAgent::kEncoding: return 7;
    case TCardSaveAgent::kNoSpace: return 12;
    case TCardSaveAgent::kNoEntry: return 13;
    case TCardSaveAgent::kBroken: return 6;
    case TCardSaveAgent::kIoError: return 45;
    case TCardSaveAgent::kNoFile: return 14;
    case TCardSaveAgent::kNoCard: return 3;
    default: return 4;
  }
}

// The labels the Japanese build writes into a file block itself: a broken file, an empty one.
inline const char* japanFileLabel(bool broken) {
  // "こわれています" / "NEW"
  return broken ? "\x82\xB1\x82\xED\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7" : "NEW";
}
