// A current player for the tests of what reads it: placed at a point, on the ground or in the air;
// null removes it.
#pragma once

#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"

inline void placeTestPlayer(const Vec* at, bool airborne) {
  static TRuvio* player = new TRuvio();
  if (at == nullptr) {
    clearPlayerGlobals();
    return;
  }
  player->mPosition = *at;
  player->mStatus = airborne ? 0x02000880u : TRuvio::kStatusWait;
  gPlayerCurrent = gPlayer = player;
}
