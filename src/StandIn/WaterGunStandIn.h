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
  // The parameter block of the current nozzle kind (0 spray, 1 rocket, 2 plain, 3 the creature's
  // mouth, 4 hover, 5 turbo); the spray's for a kind out of range.
  const ruvio::TWaterNozzleParams& currentNozzleParams() const {
    using S = ruvio::TWaterGunParamSet;
    static constexpr std::int32_t kBlock[6] = {S::kSpray, S::kRocket, S::kPlain, S::kTarboMouth, S::kHover, S::kTurbo};
    return mParams.mNozzle[mNozzle >= 0 && mNozzle < 6 ? kBlock[mNozzle] : S::kSpray];
  }
  bool isEmitting() const { return mFiring && hasWater(); }
  // The current nozzle's flight type (1: the nozzle lifts the player); 0 for a kind out of range.
  std::uint8_t rocketType() const {
    return mNozzle >= 0 && mNozzle < 6 ? currentNozzleParams().mRocketType.get() : 0;
  }
  // Rocket, hover and turbo spray while the trigger is held.
  bool isTriggerNozzle() const { return mNozzle == 1 || mNozzle == 4 || mNozzle == 5; }
  // The hover jets' tilt targets (left, right) that the player's hover states write, and the
  // hover nozzle's tilts ahead, behind and sideways they are scaled from (the gun's own values).
  std::int16_t mTiltTarget[2] = {};
  std::int16_t mHoverTiltFront = 0, mHoverTiltBack = 0, mHoverTiltSide = 0;
  // Its files, loaded with the player.
  ruvio::TWaterGunParamSet mParams;
};
