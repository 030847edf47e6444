// The water-turned object: spraying it with water spins it about one axis, faster with every hit
// up to its full speed; it slows down by itself, and water hits at full speed let its hidden item
// out once. Other turning objects derive from it.
#pragma once

#include <cstdint>

#include "MapObj/HideObjBase.h"

class BrzWeathercock : public HideObjBase {
public:
  static constexpr std::uint32_t kWeathercockKind = 0x4000007E;
  // Record flag: the object comes to rest only at 0 or 180 degrees.
  static constexpr std::uint32_t kFlagRestHalfTurns = 0x10000;
  static constexpr float kReleaseHeight = 200.0f;
  enum : std::int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

  explicit BrzWeathercock(const char* name) : HideObjBase(name) {}

  // The item is made; the release is armed when there is one to release.
  void afterLoad() override;
  // Message 5 from a coin arms the release again.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  // The spin matrix (below) in place of the generic one, so that the calculation pass keeps it.
  void setModelBaseMtx() override;
  void initMapObj() override;
  // Every water hit is taken: it speeds the spin up, or at full speed releases the item.
  bool hitByWater(HitActor* sender) override;
  // One pass of the spin: the angle moves by the speed, the speed brakes.
  virtual void turnStep();

  std::int32_t mSpinAxis = kAxisX;
  float mSpinAngle = 0.0f;
  float mSpinSpeed = 0.0f;
  float mSpinGain = 0.0f;
  float mSpinBrake = 0.0f;
  float mSpinMax = 0.0f;
  bool mReleaseArmed = false;

private:
  // RotY(rotation.y) × the rotation about the spin axis (x or z; y alone for the y axis), RotY
  // left out at 0, from the sine tables; translation (x, y − mYOffset, z).
  void setSpinMtx();
};
