// The amusement park's rides and gadgets: the Ferris wheel and its gondolas (running wild in one
// scenario until the creature blocking it is knocked into the water), the swinging pirate ship,
// the carousel with its poles, eggs and creature-only exit, the cup of clam shells that open under
// water over coins, the roller coaster car, the balloons, the door that places a gate, the water
// refill object and a named placeholder.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjExit.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/ParkDeviceRules.h"
#include "Zscene/ZSGNameRef.h"

class DamageObj;
class TDynamicCollisionBody;
class ZSISoundHandle;

class FerrisWheel : public MapObjBase {
public:
  enum : std::uint16_t { kStateTurning = 1, kStateSlowing = 2 };
  static constexpr std::uint32_t kFastSound = 12421;
  static constexpr float kFastSpeed = 10.0f, kSlowDown = 0.015f;
  static constexpr std::int32_t kMaxGondolas = 32;

  explicit FerrisWheel(const char* name) : MapObjBase(name) {}
  ~FerrisWheel() override;
  void initMapObj() override;
  void executeState() override;
  // The demo camera's callback (the knock-off's camera): phase 0 starts the slowing.
  static void demoCallback(void* context, std::int32_t phase);

  float normalSpeed() const;

  std::int32_t mGondolaCount = 0;
  MapObjBase** mGondolas = nullptr;
  float mSpeed = 0.0f;
  ZSISoundHandle* mFastSound = nullptr;
};

class Viking : public MapObjBase {
public:
  enum : std::uint16_t { kStateForward = 1, kStateBack = 2, kStateLoopBack = 3, kStateLoopForward = 4 };
  static constexpr std::uint32_t kSwingSound = 14496;

  explicit Viking(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void placeAfterLoad() override;
  void executeState() override;
  virtual void startSwing();
  // One frame of the swing's speed, angle and state.
  void swing();

  float mRadius = 1400.0f;
  float mAccel = 0.001f;
  float mStartSpeed = 0.3f;
  float mSpeed = 0.0f;
  float mAngle = 0.0f;
  float mLoopExitSpeed = 0.3f;
  float mGrowth = 1.001f;
  float mDamping = 0.999f;

private:
  void sound();
};

// The carousel's exit, for riders of the creature only.
class MapObjChangeStageMerrygoround : public MapObjChangeStage {
public:
  static constexpr std::uint32_t kEnterSound = 18496, kRefuseSound = 18494;
  static constexpr std::int32_t kWait = 600;
  static constexpr std::uint8_t kRiderColour = 1;

  explicit MapObjChangeStageMerrygoround(const char* name) : MapObjChangeStage(name) {}
  void touchPlayer(HitActor* actor) override;
  void calcExtra() override;

  bool mEntered = false;
};

class Merrygoround : public MapObjBase {
public:
  static constexpr std::int32_t kEggs = 2, kPoles = 9;
  static constexpr std::uint16_t kDestination = 41;
  static constexpr float kBelowJoint = 600.0f;

  explicit Merrygoround(const char* name) : MapObjBase(name) {}
  ~Merrygoround() override;
  void initMapObj() override;
  void executeState() override;

  MapObjBase* mEggs[kEggs] = {};
  std::uint16_t mEggJoints[kEggs] = {kNone, kNone};
  MapObjBase* mPoles[kPoles] = {};
  // The poles' bodies (the carousel's triangles), on the poles' joints.
  TDynamicCollisionBody* mPoleCollisions[kPoles] = {};
  std::uint16_t mPoleJoints[kPoles] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
  MapObjChangeStageMerrygoround* mExit = nullptr;
  std::uint16_t mWarpJoint = kNone;
};

class ShellCup;

class ShellCupShell : public HitActor {
public:
  enum : std::uint32_t { kClosed = 0, kOpening = 1, kOpen = 2, kSnapping = 3 };
  static constexpr std::uint32_t kKind = 0x4000013A;
  static constexpr std::uint32_t kWaterSound = 26626, kSnapSound = 14495;
  static constexpr std::uint32_t kEmptySound = 18493, kBlueCoinSound = 18495, kCoinSound = 18451;
  static constexpr std::uint32_t kBlueCoinKind = 0x20000010;
  static constexpr std::int32_t kWaterEffect = 231;
  static constexpr std::int32_t kOpenFrames = 360;

  explicit ShellCupShell(const char* name);
  ~ShellCupShell() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // One frame of the shell (its timer, angle and state), then its place beside the cup.
  void update();
  // The sound of a shell opening over its coin.
  std::uint32_t openSound() const;

  std::uint32_t mShellState = kClosed;
  float mAngle = 0.0f;
  float mCloseSpeed = 8.0f;
  const float (*mJointMtx)[4] = nullptr;
  std::int32_t mOpenTimer = 0;
  MapObjBase* mCoin = nullptr;
  // Owned by the shell (made by the cup's initialisation); the body's triangles are the cup's.
  TDynamicCollisionBody* mCollision = nullptr;
  DamageObj* mDamage = nullptr;
  ShellCup* mCup = nullptr;
};

class ShellCup : public MapObjBase {
public:
  static constexpr std::int32_t kShells = 6;
  static constexpr std::int32_t kBlueCoinNumber = 2;

  explicit ShellCup(const char* name);
  ~ShellCup() override;
  void placeAfterLoad() override;
  void initMapObj() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void executeState() override;

  // Held by the object group once they join it (it goes with the stage); until then the cup's.
  ShellCupShell* mShells[kShells] = {};
  bool mShellsInGroup = false;
  // The ring the shells sit in, at the cup's model matrix.
  TDynamicCollisionBody* mRink = nullptr;
  MapObjBase* mBlueCoin = nullptr;
  MapObjBase* mCoinA = nullptr;
  MapObjBase* mCoinB = nullptr;
};

class AmiKing : public MapObjBase {
public:
  static constexpr std::uint32_t kFenceKind = 0x4000006A;
  static constexpr std::uint32_t kSplashSound = 10529, kFlySound = 8480, kBubbleSound = 8527;
  static constexpr std::int32_t kParticle = 388, kBubble = 292, kSplash = 202;
  static constexpr std::uint32_t kMsgPlayer = 9;

  explicit AmiKing(const char* name) : MapObjBase(name) {}
  void placeAfterLoad() override;
  void initMapObj() override;
  void control() override;
  void calcExtra() override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  void touchPlayer(HitActor* actor) override;
  // The sleeping creature's ground is a turning fence panel in states 3 to 6.
  bool isKnockedOff() const;
  // Sleeping, flying or landing in water.
  void knockOff();

  bool mFlying = false;
  Vec mBubblePos = {0.0f, 0.0f, 0.0f};

private:
  void bubbles();
};

class RedazCoaster : public MapObjBase {
public:
  static constexpr std::uint32_t kRunSound = 12378;

  explicit RedazCoaster(const char* name) : MapObjBase(name) {}
  ~RedazCoaster() override;
  void initMapObj() override;
  void executeState() override;
  // The car sits on the rail's joint 0 (the angles play no part while there is a rail).
  void setModelBaseMtx() override;

  TAnmModel* mRail = nullptr;
  Vec mPrevPos = {0.0f, 0.0f, 0.0f};
};

class BalloonGraskJr : public MapObjGeneral {
public:
  static constexpr std::uint32_t kPopSound = 10424;
  static constexpr std::uint32_t kBalloonFlag = 0x60001;

  explicit BalloonGraskJr(const char* name) : MapObjGeneral(name) {}
  void load(ZSPInputStream& stream) override;
  void touchActor(HitActor* actor) override;
  void kill() override;

  Vec mCenter = {0.0f, 0.0f, 0.0f};
};

class RedazDoor : public MapObjBase {
public:
  explicit RedazDoor(const char* name) : MapObjBase(name) {}
  // Places the door's gate.
  void placeAfterLoad() override;

  MapObjBase* mGate = nullptr;
};

class WaterRecoverObj : public MapObjBase {
public:
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  static constexpr std::int32_t kWait = 600;

  explicit WaterRecoverObj(const char* name) : MapObjBase(name) {}
  void touchPlayer(HitActor* actor) override;
};

// A named placeholder: found by name, it takes no part in any pass.
class GateShadow : public TNameRef {
public:
  explicit GateShadow(const char* name) : TNameRef(name) {}
};
