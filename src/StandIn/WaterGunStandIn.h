// Stand-in of the player's water gun: the nozzle kinds the director sets at a stage start,
// whether the nozzle fires, and its parameter files.
#pragma once

#include <cstdint>

#include "Player/WaterGunParams.h"
#include "StandIn/StandInRegistry.h"

class TWaterGun {
public:
  void changeNozzle(std::int32_t kind, bool refill) { mNozzle = kind; }
  std::int32_t mNozzle = 0;
  std::uint8_t mSecondNozzle = 0;
  bool mFiring = false;  // the current nozzle sprays this frame
  bool hasWater() const { return true; }
  bool isEmitting() const { return mFiring && hasWater(); }
  // The current nozzle's flight type (1: the nozzle lifts the player).
  std::uint8_t rocketType() const {
    static constexpr std::int32_t kBlock[6] = {ruvio::TWaterGunParamSet::kSpray,      ruvio::TWaterGunParamSet::kRocket,
                                               ruvio::TWaterGunParamSet::kPlain,      ruvio::TWaterGunParamSet::kTarboMouth,
                                               ruvio::TWaterGunParamSet::kHover,      ruvio::TWaterGunParamSet::kTurbo};
    return mNozzle >= 0 && mNozzle < 6 ? mParams.mNozzle[kBlock[mNozzle]].mRocketType.get() : 0;
  }
  // Its files, loaded with the player.
  ruvio::TWaterGunParamSet mParams;
};
