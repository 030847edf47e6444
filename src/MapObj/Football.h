// Loose balls: the general object with a ball physics of its own. It is pushed, kicked up and
// bounced off the head by the player and other actors, jumped on, sprayed, rolls with its speed,
// lands when it falls slowly and bounces off ground, walls and roofs otherwise. The fruit and the
// melons build on it.
#pragma once

#include <cstdint>

#include "MapObj/MapObjGeneral.h"

class Football : public MapObjGeneral {
 public:
  // States after the general object's: free after a push, throw or drop; about to vanish; vanishing.
  enum : std::uint16_t { kStateMoving = 11, kStateVanish = 12, kStateVanishing = 13 };
  enum : std::uint32_t {
    // The player neither pushes it nor makes it bounce off the head (a fruit also ignores being jumped on).
    kFlagNoPlayerPush = 0x2000000,
    // It never expires, never comes back on its own after dying and comes out moving.
    kFlagPersistent = 0x4000000,
  };
  enum : std::uint32_t { kPlayerKind = 0x80000001, kMelonKind = 0x400000D0, kMelonGrowingKind = 0x400000DB };
  static constexpr std::int32_t kTouchCooldown = 10;
  static constexpr float kMaxTakeSpeed = 10.0f;
  static constexpr float kHeadHeight = 130.0f;

  explicit Football(const char* name);

  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void makeObjAppeared() override;
  void initMapObj() override;
  void touchActor(HitActor* actor) override;
  bool hitByWater(HitActor* sender) override;
  void resetToInitial() override;
  float getExtraValue() const override { return mExtraValue; }
  void setModelBaseMtx() override;
  void takeObj(HitActor* taker) override;
  void putDown() override;
  void landOn(Vec* point) override;
  void checkWalls(Vec* point) override;
  void hitWall(Vec* point, const TWallCheck& check) override;
  void hitRoof(Vec* point) override;

  virtual void onBounce(Vec* point);
  virtual void onLandInWater();
  virtual void onLandInGoop();
  virtual void onJumpedOn(HitActor* actor);
  virtual void updateRoll();

  // The push by an actor's touch (the melon's touch rules use it too).
  void pushBy(HitActor* actor);
  bool isMelon() const { return mActorKind == kMelonKind || mActorKind == kMelonGrowingKind; }
  float stopSpeed() const { return physical(3); }
  // The model matrix rebuilt from the placement, its centre raised by the radius.
  void rebuildModelMtx();

  float mPlayerCarry = 0.0f;
  float mPlayerPush = 0.0f;
  float mKickUpMoving = 0.0f;
  float mKickUpStill = 0.0f;
  float mHeadCarryH = 0.0f;
  float mHeadCarryV = 0.0f;
  float mHeadBounce = 0.0f;
  float mActorPush = 0.0f;
  float mActorKickUp = 0.0f;
  float mActorBounce = 0.0f;
  float mJumpCarryH = 0.0f;
  float mJumpCarryV = 0.0f;
  float mJumpUp = 0.0f;
  float mWaterPush = 0.0f;
  float mSlopeAccel = 0.0f;
  float mWallKickUp = 0.0f;
  float mLandSpeed = 0.0f;
  float mExtraValue = 0.0f;
  float mHeldHeight = 0.0f;
  std::int32_t mTouchCooldown = 0;

 protected:
  // The velocity of being jumped on by a player moving at `playerVelocity`; the cool-down starts.
  void bounceUnder(const Vec& playerVelocity);
  // In the air: falling, no longer resting on the ground.
  void setAirborne();
  // The model's centre height above the position.
  virtual float modelCentreHeight() const { return mBodyRadius; }
  // Sound `id` at the object (through the sound gate).
  void playSound(std::uint32_t id) const;
  void playSoundWithParam(std::uint32_t id, float value) const;
  // The touch and message rules that decline: actor gone, held, or one of the kinds balls ignore.
  bool ignoresTouchOf(const HitActor* actor) const;
};
