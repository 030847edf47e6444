// The giant melon: a ball that bursts into juice and coins when touched while it rests or falls,
// on its second bounce after being lifted, or in water; the big one delivered to its goal plays
// the goal sequence and brings out its shine instead.
#pragma once

#include <cstdint>

#include "MapObj/Football.h"
#include "Player/ModelWater.h"

class WaterMelon : public Football {
 public:
  static constexpr std::int32_t kMaxCoins = 10;
  static constexpr float kSize = 50.0f;
  static constexpr float kLiftSpeed = 30.0f;
  static constexpr std::int32_t kGoalFrames = 380;
  static constexpr std::int32_t kShrinkPeriod = 30;
  static constexpr std::uint16_t kAnimGoal = 7;

  explicit WaterMelon(const char* name);

  void afterLoad() override;
  void executeState() override;
  void kill() override;
  void initMapObj() override;
  void touchActor(HitActor* actor) override;
  void stepAppearing() override;
  void onLandInWater() override;
  // The general object's wall check; the wall bounce stays the ball's.
  void checkWalls(Vec* point) override { MapObjGeneral::checkWalls(point); }

  // Lifted by a pushing enemy: thrown up and moving, so that its second bounce bursts it.
  void liftBy();
  // Delivered by the script's event: the coins, or the big melon's goal sequence.
  void reachGoal();
  bool isBursting() const { return mState == kStateBreaking || mState == kStateVanishing || isDead(); }

  TWaterEmitParams mJuice{"/watermelon.prm"};
  std::int32_t mCoinsReleased = 0;
  float mLastUpValue = 0.0f;

 protected:
  float modelCentreHeight() const override;
  // The kind and the hit radii of the state: growing, or grown.
  void applyStateKind();
};
