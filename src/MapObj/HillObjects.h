// The turning and swinging machinery of the windmill hill: the giant windmill whose blades are
// platforms, the small windmills water drives, the water wheels (one turning by itself, one that
// water turns together with a bridge, one that lifts itself and rings bells), the bells, the boss
// plant's root, the floating leaf boats and the two-lamp seesaws.
#pragma once

#include <cstdint>

#include "MapObj/BrzWeathercock.h"
#include "MapObj/HideObjBase.h"
#include "MapObj/MapObjBase.h"

class HitForwarder;
class TVertexJiggle;
class ZSISoundHandle;

class BigWindmill : public MapObjBase {
public:
  static constexpr float kTurnPerPass = 0.05f;
  static constexpr float kBladeReach = 2380.0f;
  static constexpr float kBladeBack = 150.0f;
  static constexpr std::uint32_t kTurnSound = 12359;

  explicit BigWindmill(const char* name) : MapObjBase(name) {}
  // The record, then the four blades ("bigWindmillBlock"), made and shown.
  void load(ZSPInputStream& stream) override;
  void executeState() override;
  // The blade i (0 to 3) at rotation.z + 90 × i round the hub.
  void placeBlades();

  MapObjBase* mBlades[4] = {};
  ZSISoundHandle* mLoopSound = nullptr;
};

class MapObjRootPakkun : public MapObjBase {
public:
  static constexpr float kPlayerReachZ = 10000.0f;
  static constexpr std::int32_t kRestartPasses = 360;

  explicit MapObjRootPakkun(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  // The model is entered, then the jiggle steps while the player is near along z; it restarts
  // softly every 360 passes.
  void entryModel(TGfxContext& context) override;

  // Owned by the stage's heap; null without a model.
  TVertexJiggle* mJiggle = nullptr;
};

class MiniWindmill : public HideObjBase {
public:
  static constexpr float kBladeHeight = 6400.0f;
  static constexpr float kBladeReach = 200.0f;
  static constexpr float kBladeRadius = 300.0f;
  static constexpr float kBladeHitHeight = 500.0f;
  static constexpr float kGainPerHit = 0.01f;
  static constexpr float kBrakePerPass = 0.01f;
  static constexpr float kMaxSpeed = 10.0f;
  static constexpr float kReleaseAbove = 550.0f;
  static constexpr float kHearDistanceSq = 3.6e7f;
  static constexpr std::uint32_t kTurnSound = 12357;

  explicit MiniWindmill(const char* name);
  // The base's, then the blades' own hit cylinder high above the base.
  void initMapObj() override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;
  void calcExtra() override;
  // The model's calculation, then the blades turned on top of it.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  float mAngle = 0.0f;
  float mSpeed = 0.0f;
  float mMinSpeed = 1.0f;
  HitForwarder* mMessenger = nullptr;
  ZSISoundHandle* mLoopSound = nullptr;

private:
  void turnBlades();
};

class BiaWatermill : public MapObjBase {
public:
  static constexpr float kBigRadius = 1200.0f;
  static constexpr std::uint32_t kTurnSound = 12355;

  explicit BiaWatermill(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void executeState() override;
  bool hitByWater(HitActor*) override { return false; }

  float mSpeed = 0.3f;
  ZSISoundHandle* mLoopSound = nullptr;
};

class BiaWatermillVertical : public MapObjBase {
public:
  static constexpr float kRadius = 1000.0f;
  static constexpr float kMaxSpeed = 3.0f;
  static constexpr float kGainAtRim = 0.15f;
  static constexpr float kSettlePerPass = 0.005f;
  static constexpr float kBridgeShare = 0.03f;
  static constexpr std::uint32_t kTurnSound = 12352, kBridgeSound = 12354;

  explicit BiaWatermillVertical(const char* name) : MapObjBase(name) {}
  void loadExtra(ZSPInputStream& stream) override;
  void load(ZSPInputStream& stream) override;
  // The bridge it turns, by its own name; a missing bridge is said once and left out.
  void afterLoad() override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;
  // The body follows the model only while water or an actor touches the wheel.
  void updateBinder() override;

  float mSpeed = 0.0f;
  float mTargetSpeed = 0.0f;
  MapObjBase* mBridge = nullptr;
  std::uint8_t mWaterHit = 0;
  ZSISoundHandle* mLoopSound = nullptr;
  ZSISoundHandle* mBridgeSound = nullptr;

private:
  const char* mFieldsRefused = nullptr;
};

class BiaBell : public MapObjBase {
public:
  static constexpr std::uint16_t kTouchAnim = 4;
  static constexpr std::uint32_t kRingSound = 35256;

  explicit BiaBell(const char* name) : MapObjBase(name) {}
  // The ring animation and sound by the bell's place among the three.
  void initMapObj() override;
  // Any actor's touch swings the bell.
  void touchActor(HitActor* actor) override;
  // The bell water wheel's ring: its own animation, the sound only for the one bell that has it.
  void ringByWheel();

  std::uint16_t mRingAnim = 3;
  std::uint8_t mRingSound = 0;

private:
  // Only a bell at rest or at the end of its swing starts again.
  bool readyToRing() const;
  void startRing(std::uint16_t anim);
};

class BellWatermill : public BrzWeathercock {
public:
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  static constexpr std::int32_t kCoinCount = 5;
  static constexpr std::uint32_t kTurnSound = 12356;

  explicit BellWatermill(const char* name) : BrzWeathercock(name) {}
  // The water-turned object's, then the wheel's own constants and the three bells.
  void afterLoad() override;
  bool hitByWater(HitActor* sender) override;
  // The spin, its decay, the lift with its bounce, the bells and the coins at the top.
  void executeState() override;
  void setModelBaseMtx() override;

  float mSpinLimit = 4.0f;
  float mLift = 0.0f;
  float mLiftMax = 1000.0f;
  float mLiftSpeed = 0.0f;
  float mLiftStop = 1.0f;
  float mLiftPerHit = 0.15f;
  float mLiftGravity = 0.1f;
  float mLiftBounce = 0.5f;
  std::uint8_t mHitThisPass = 0;
  BiaBell* mBells[3] = {};
  std::uint8_t mCoinsPending = 0;
  ZSISoundHandle* mLoopSound = nullptr;

private:
  void stepLift();
  void payCoins();
  void setWheelMtx();
};

class LeafBoat : public MapObjBase {
public:
  static constexpr float kDeckDepth = 100.0f;
  static constexpr float kKeelClearance = 50.0f;
  static constexpr float kStreamScale = 0.0001f;
  static constexpr float kRippleSpeed = 0.1f;
  static constexpr std::int32_t kRippleEffect = 488, kWakeEffect = 263;

  explicit LeafBoat(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  // Actors other than the player bounce off along the line between them.
  void touchActor(HitActor* actor) override;
  void executeState() override;
  // The next place against the ground and the walls: the frame's movement.
  void checkGroundCollision() override;
  void calcExtra() override;

  float mBounceOther = 0.0f;
  float mBounceEnemy = 0.0f;
  float mWallBounce = 0.0f;
  float mSprayPush = 0.03f;
  float mDrag = 0.0f;
  float mFloatGain = 1.2f;
  float mSinkPerPass = 0.03f;
  float mHipDropSink = 2.0f;
  float mBuoyancy = 0.005f;
  float mVerticalDrag = 0.98f;
  std::int32_t mRippleCount = 0;
  ZSISoundHandle* mLoopSound = nullptr;
};

class LeafBoatRotten : public LeafBoat {
public:
  enum : std::uint16_t { kStateFloating = 1, kStateRotting = 2, kStateFading = 3 };
  static constexpr float kFadePerPass = 0.5f;
  static constexpr float kSolidAlpha = 100.0f;
  static constexpr std::uint32_t kColourRegister = 1;

  explicit LeafBoatRotten(const char* name) : LeafBoat(name) {}
  void loadExtra(ZSPInputStream& stream) override;
  void load(ZSPInputStream& stream) override;
  void executeState() override;

  std::int32_t mRotTime = 0;
  float mAlpha = 255.0f;
  std::uint16_t mColour[4] = {255, 255, 255, 255};

private:
  void applyColour();
  bool mCollisionGone = false;
  const char* mFieldsRefused = nullptr;
};

// What both lamps of a seesaw share.
class LampSeesawBase : public MapObjBase {
public:
  explicit LampSeesawBase(const char* name) : MapObjBase(name) {}
  void loadExtra(ZSPInputStream& stream) override;
  void load(ZSPInputStream& stream) override;
  virtual void push(float amount) = 0;

  LampSeesawBase* mPartner = nullptr;
  float mLowestY = 0.0f;
  float mPushStrength = 0.01f;

private:
  float mDepth = 0.0f;
  const char* mFieldsRefused = nullptr;
};

class LampSeesaw : public LampSeesawBase {
public:
  explicit LampSeesaw(const char* name) : LampSeesawBase(name) {}
  void push(float) override {}
  // The player on it pushes the main lamp up.
  void touchActor(HitActor* actor) override;
};

class LampSeesawMain : public LampSeesawBase {
public:
  enum : std::uint16_t { kStateRest = 1, kStateMoving = 2, kStateSettling = 3 };
  // The partner's name: this prefix, then bytes 17 to 20 of the main lamp's own name.
  static constexpr std::size_t kPartnerSuffixAt = 16, kPartnerSuffixBytes = 4;

  explicit LampSeesawMain(const char* name) : LampSeesawBase(name) {}
  // The partner by name; a name too short to give it, or no such object, leaves it out (said).
  void afterLoad() override;
  void push(float amount) override;
  void touchActor(HitActor* actor) override;
  void executeState() override;

  float mSpeed = 0.0f;
  float mDamping = 0.998f;
  float mBounce = 0.8f;
  float mStopSpeed = 0.5f;

private:
  // One move by the speed within both lamps' limits; at a limit the speed bounces back instead.
  float moveWithin(float v, bool stopWhenSlow);
};
