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
