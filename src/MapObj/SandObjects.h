// The beach's sand objects that grow when sprayed: the sprout base whose plant grows and stays, the
// bomb base whose bomb fills, bursts into a shape that throws the player up, sinks and fills again,
// and the castle, a bomb base whose burst raises a castle with an exit and a demo camera.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class SandLeafBase;
class SandBombBase;

class SandLeaf : public MapObjBase {
public:
  explicit SandLeaf(const char* name) : MapObjBase(name) {}
  // Grows the base; taken.
  bool hitByWater(HitActor* sender) override;
  // Kept on the ground probed from 200 above.
  void executeState() override;

  // Not owned: the base that made it.
  SandLeafBase* mBase = nullptr;
};

class SandLeafBase : public MapObjBase {
public:
  enum : std::uint16_t { kStateFlat = 1, kStateGrown = 4 };
  static constexpr float kFlatScale = 0.00001f;
  static constexpr std::int32_t kRumble = 21;
  static constexpr std::int32_t kRumblePasses = 5;
  static constexpr std::uint32_t kGrowSound = 8345;
  static constexpr std::int32_t kGrownTimer = 800;

  explicit SandLeafBase(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void executeState() override;
  // Water reached the plant: a flat base rises and its plant starts; up to full height.
  virtual void grow();
  // One step of sinking (nothing in the sprout's own cycle sinks it); true when flat.
  virtual bool shrinkStep();

  float mGrowStep = 0.003f;
  float mShrinkStep = 0.001f;
  std::int32_t mRestTimer = 0;
  // Not owned (the stage's heap keeps it); null when the plant could not be made.
  SandLeaf* mLeaf = nullptr;
};

class SandBomb : public MapObjBase {
public:
  static constexpr std::uint32_t kFillSounds[4] = {10394, 10395, 10396, 10397};
  static constexpr float kFillSoundFrames[4] = {7.0f, 50.0f, 100.0f, 150.0f};
  static constexpr float kFillStep = 3.0f;

  explicit SandBomb(const char* name) : MapObjBase(name) {}
  void makeObjAppeared() override;
  // Fills the bomb by 3 frames; full, it tells its base and takes no more hits.
  bool hitByWater(HitActor* sender) override;
  std::uint32_t getModelFlags() const override { return 0; }
  void executeState() override;

  SandBombBase* mBase = nullptr;
  std::uint8_t mTouched = 0;
};

class SandBombBase : public MapObjBase {
public:
  enum : std::uint16_t {
    kStateWaiting = 1,
    kStateShrinking = 2,
    kStateResting = 3,
    kStateFilling = 5,
    kStateBurstWait = 6,
    kStateThrowing = 7,
    kStateDeflating = 8,
  };
  static constexpr float kFlatScale = 0.00001f;
  static constexpr float kEmptyStep = 0.2f;
  static constexpr std::int32_t kEffect = 85;
  static constexpr std::uint32_t kNoThrowKind = 0x400000CE;
  static constexpr float kThrowFrames = 80.0f;
  static constexpr float kThrowHeight = 30.0f;
  static constexpr float kThrowGain = 0.12f;
  static constexpr std::uint32_t kMsgThrow = 7;
  static constexpr std::int32_t kQuake = 13;
  static constexpr std::uint32_t kBurstSound = 10404;
  static constexpr std::uint32_t kDeflateSound = 8390;
  static constexpr std::uint32_t kShrinkSound = 8345;
  static constexpr std::int32_t kBurstRumble = 21, kBurstRumblePasses = 20;
  static constexpr std::int32_t kShrinkRumble = 19;

  explicit SandBombBase(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  // Makes the bomb, which appears.
  void afterLoad() override;
  void executeState() override;

  // The bomb is full.
  virtual void startFill();
  // One step of sinking; true when flat.
  virtual bool shrinkStep();
  virtual void startWait();
  virtual void burst();
  virtual void throwPlayer();
  virtual void deflateBomb();
  virtual void restBomb();
  virtual void makeBomb();

  float mGrowStep = 0.006f;
  float mShrinkStep = 0.005f;
  std::int32_t mRestTimer = 0;
  // Not owned; null when none could be made or found (the cycle then runs without one).
  SandBomb* mBomb = nullptr;
  std::int32_t mBurstWait = 60;
  float mEffectScale = 1.0f;
  float mDeflate = 0.5f;
  float mThrowRadius = 1000.0f;
};

class SandCastle : public SandBombBase {
public:
  static constexpr float kExitGoneFrame = 240.0f;
  static constexpr float kHeightScale = 1.7f;
  static constexpr float kArrowX = 8400.0f, kArrowY = 300.0f, kArrowZ = 8150.0f;

  explicit SandCastle(const char* name) : SandBombBase(name) {}
  void initMapObj() override;
  // The bomb found by name instead of made; the exit found and dead until the burst.
  void afterLoad() override;
  // The model stays where it was while the castle sinks.
  void setModelBaseMtx() override;
  void startWait() override;
  void burst() override;
  void deflateBomb() override;
  bool shrinkStep() override;
  void makeBomb() override;
  // The demo camera's callback: on event 1 the arrow shows the way and the game camera faces it.
  static void demoCallback(void* context, std::int32_t phase);

  // Not owned; null when the stage has no such exit.
  MapObjBase* mExit = nullptr;
  std::uint8_t mDemoStarted = 0;
};
