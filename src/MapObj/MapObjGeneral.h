// The map object that moves by itself: it falls and bounces, glances off walls, is picked up,
// carried, put down and thrown by the player, breaks, sinks into goop and rises when the goop is
// cleaned, blinks out when its lifetime ends, and comes back at its initial placement.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class TCollisionTriangle;
struct TWallCheck;

class MapObjGeneral : public MapObjBase {
public:
  enum : std::uint16_t {
    kStateResting = 1, kStateAppearing = 2, kStateBreaking = 3, kStateTouched = 4, kStateWaterHit = 5,
    kStateHeld = 6, kStateSinking = 7, kStateHidden = 8, kStateRising = 9, kStateRespawnWait = 10,
  };
  // Fixed entries of the animation list and of the sound list.
  enum : std::uint16_t { kAnimNormal = 0, kAnimAppear = 1, kAnimBreak = 2, kAnimWaterHit = 3, kAnimTouched = 4,
                         kAnimThrown = 5, kAnimRise = 6 };
  enum : std::uint16_t { kSoundAppear = 1, kSoundBreak = 2, kSoundBounce = 4, kSoundThrown = 5, kSoundSink = 6,
                         kSoundRise = 8, kSoundRising = 9 };
  enum : std::uint32_t {
    kFlagWalls = 0x10000, kFlagRoof = 0x20000, kFlagRespawn = 0x80000, kFlagTakeable = 0x100000,
    kFlagBreakOnHit = 0x200000, kFlagBreakOnWater = 0x400000, kFlagGrow = 0x800000, kFlagSinkInGoop = 0x1000000,
  };
  enum : std::uint32_t { kMsgTake = 4, kMsgPutDown = 6, kMsgThrow = 7, kMsgBreak = 11 };
  static constexpr std::int32_t kLifetime = 960;
  static constexpr std::int32_t kBlinkStart = 360;
  static constexpr std::int32_t kBlinkPeriod = 10;
  static constexpr std::int32_t kRespawnWait = 360;
  static constexpr float kGrowStep = 0.01f;
  static constexpr float kThrowSpeedShare = 0.5f;

  explicit MapObjGeneral(const char* name);

  void placeAfterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  TLiveActor* getHolder() override;
  void setModelBaseMtx() override;
  void executeState() override;
  void checkGroundCollision() override;
  void kill() override;
  void makeObjDead() override;
  void appear() override;
  void initMapObj() override;
  void touchPlayer(HitActor* actor) override;
  bool hitByWater(HitActor* sender) override;

  virtual std::int32_t getLifetime() const { return kLifetime; }
  virtual std::int32_t getBlinkStart() const { return kBlinkStart; }
  virtual bool isOnGoop(const Vec& point) const;
  void performState();
  virtual void stepAppearing();
  virtual void stepResting();
  virtual void stepBreaking();
  virtual void stepSinking();
  virtual void stepHeld();
  virtual void stepHiddenInGoop();
  virtual void stepRising();
  virtual void checkRespawn();
  virtual void stepTouched();
  virtual void stepWaterHit();
  virtual void takeObj(HitActor* taker);
  virtual void putDown();
  virtual void throwObj();
  virtual void startSink();
  virtual void riseFromGoop();
  virtual void startRespawnWait(std::int32_t frames);
  virtual void hideInGoop();
  virtual void respawnHere();
  virtual void touchedByItself() { startAnim(kAnimTouched); }
  virtual void updateSpeed();
  virtual void checkGround(Vec* point);
  virtual void landOn(Vec* point);
  virtual void checkWalls(Vec* point);
  // The wall check from `lift` above the point, the walls hit passed to hitWall.
  void checkWallsAt(Vec* point, float lift);
  virtual void hitWall(Vec* point, const TWallCheck& check);
  virtual void checkRoof(Vec* point);
  virtual void hitRoof(Vec* point) { point->y = mRoofHeight; }

  // The actor carrying the object (the player is not a live actor, so the live actor's holder
  // link cannot name it); null when nobody does.
  HitActor* holderActor() const { return mHolderActor; }
  // Whether the blinking of a limited life hides the object on this pass.
  bool isBlinkedOut() const;
  float physical(std::uint32_t index) const;

  const TCollisionTriangle* mWallTriangle = nullptr;
  const TCollisionTriangle* mRoofTriangle = nullptr;
  float mRoofHeight = 0.0f;
  float mSavedY = 0.0f;

protected:
  bool hasPhysical() const;
  void releaseHolder();
  HitActor* mHolderActor = nullptr;
};
