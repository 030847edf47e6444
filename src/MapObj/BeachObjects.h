// The beach's other objects: the sun tower's block that water turns until the tower's two parts
// sink, the yacht bobbing on the waves with a flag on its mast, the big sand bird that carries sand
// blocks and coins, the goal the giant melon must reach, and two objects that change one operation.
#pragma once

#include <cstdint>

#include "MapObj/CoinFish.h"
#include "MapObj/MapObjBase.h"

class MapObjFlag;
class TDynamicCollisionBody;
class Z3DJoint;
struct Z3DModelInstance;

class RozuvBlockRotate : public MapObjBase {
public:
  enum : std::uint16_t { kStateTurning = 1, kStateSinking = 2, kStateDown = 3, kStateRising = 4 };
  static constexpr float kTurnPerHit = 0.1f, kTurnBack = 0.01f, kSunkAt = 130.0f;
  static constexpr float kSinkStep = 1.0f, kRiseStep = 0.1f;
  static constexpr std::int32_t kDownFrames = 600;

  explicit RozuvBlockRotate(const char* name) : MapObjBase(name) {}
  ~RozuvBlockRotate() override;
  RozuvBlockRotate(const RozuvBlockRotate&) = delete;
  RozuvBlockRotate& operator=(const RozuvBlockRotate&) = delete;
  void load(ZSPInputStream& stream) override;
  // The tower's parts raised by their own heights, their bodies with them.
  void initMapObj() override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;

  // Not owned: the map's first terrain model and two of its joints (null in a map without them:
  // the cycle then moves only the parts' heights and the bodies).
  Z3DModelInstance* mTowerModel = nullptr;
  Z3DJoint* mLowerPart = nullptr;
  Z3DJoint* mUpperPart = nullptr;
  TDynamicCollisionBody* mLowerCollision = nullptr;
  TDynamicCollisionBody* mUpperCollision = nullptr;
  // The parts' y translations and heights (kept here too, so a map without the joints still runs).
  float mLowerY = 0.0f, mUpperY = 0.0f;
  float mLowerHeight = 0.0f, mUpperHeight = 0.0f;

private:
  void moveParts(float dy);
};

class RozuvYacht : public MapObjBase {
public:
  static constexpr float kFlagX = 2.0f, kFlagY = 1125.0f, kFlagZ = -15.0f, kFlagBelowWave = 50.0f;

  explicit RozuvYacht(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void executeState() override;

  // Not owned (the stage's heap keeps it); null when none could be set up.
  MapObjFlag* mFlag = nullptr;
};

class SandBird : public CoinFish {
public:
  static constexpr std::uint32_t kBlockKind = 0x400002C9;
  static constexpr std::int32_t kBalloonFrames = 2400;
  static constexpr std::uint32_t kBirdSound = 8572, kWindSound = 8573;
  static constexpr std::int32_t kSandParticles[2] = {345, 346};

  explicit SandBird(const char* name) : CoinFish(name) {}
  bool isItemJoint(const char* jointName) const override;
  // The coin fish's item, or a sand block on every other joint not named "none".
  const char* itemNameForJoint(const char* jointName) const override;
  MapObjBase* addItemForJoint(const char* jointName, std::uint16_t joint) override;
  void initMapObj() override;
  void executeState() override;
  // The balloon help of the blocks, once.
  void updateBalloon();

  std::uint8_t mBalloonShown = 0;
  std::uint8_t mBalloonClosed = 0;
};

class GoalWatermelon : public MapObjBase {
public:
  enum : std::uint16_t { kStateWaiting = 1, kStateShrinking = 2, kStatePaid = 3 };
  static constexpr std::uint32_t kGiantMelonKind = 0x400000D0;

  explicit GoalWatermelon(const char* name) : MapObjBase(name) {}
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  // Not damageable; the shine put at its place and out.
  void afterLoad() override;
  void touchActor(HitActor* actor) override;
  void executeState() override;

  // Not owned.
  MapObjBase* mShine = nullptr;
  MapObjBase* mMelon = nullptr;
  Vec mShinePos = {0.0f, 0.0f, 0.0f};
  const char* mFieldsRefused = nullptr;
};

class WatermelonStatic : public MapObjBase {
public:
  explicit WatermelonStatic(const char* name) : MapObjBase(name) {}
  // Water is absorbed.
  bool hitByWater(HitActor*) override { return true; }
};

class SandEgg : public MapObjBase {
public:
  explicit SandEgg(const char* name) : MapObjBase(name) {}
  std::uint32_t getModelFlags() const override { return 0; }
};

TNameRef* makeRozuvBlockRotate(const char* defaultName);
TNameRef* makeRozuvYacht(const char* defaultName);
TNameRef* makeSandBird(const char* defaultName);
TNameRef* makeGoalWatermelon(const char* defaultName);
TNameRef* makeWatermelonStatic(const char* defaultName);
TNameRef* makeSandEgg(const char* defaultName);
