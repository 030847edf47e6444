// Stand-in of the player's water gun: the nozzle kinds the director sets at a stage start, and
// whether the nozzle fires.
#pragma once

#include <cstdint>

#include "StandIn/StandInRegistry.h"

class TWaterGun {
public:
  void changeNozzle(std::int32_t kind, bool refill) { mNozzle = kind; }
  std::int32_t mNozzle = 0;
  std::uint8_t mSecondNozzle = 0;
  bool mFiring = false;  // the current nozzle sprays this frame
  bool hasWater() const { return true; }
};
