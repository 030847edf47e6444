// Fences the player climbs and punches: the plain fence that shakes, the revolving fence with the
// inner panel that flips when punched, the water fences that swing away when sprayed and come back,
// and the rail fence that slides along its rail when punched and drops off its dead end.
#pragma once

#include <cstdint>

#include "Enemy/RailGraph.h"
#include "MapObj/MapObjBase.h"

class HitForwarder;

// The shared part: whether the model is a bamboo one, and a collision body of a named file of the
// "mapObj" folder placed with the placement matrix (the player's fence climbing finds its triangles
// and punches their owner with message 3).
class FenceBase : public MapObjBase {
public:
  enum : std::uint32_t { kMsgHit = 3 };
  // Kind bits of the body: 0 fixed, 1 moving with the object.
  enum : std::uint32_t { kBodyFixed = 0, kBodyMoving = 1 };

  explicit FenceBase(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  // The base's, and a named body enters the map again (the record's own bodies are the base's).
  void makeObjAppeared() override;
  // Whether the x and z rotations are both within `limit` degrees (exclusive).
  bool isUprightWithin(float limit) const;

  std::uint8_t mBamboo = 0;

protected:
  // The named body as the object's only one, placed and entered; a file that cannot be had leaves
  // the fence without collision (the loader said why).
  void initNamedBody(const char* file, std::uint32_t kind);
};

class Fence : public FenceBase {
public:
  explicit Fence(const char* name) : FenceBase(name) {}
  void initCollision() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // The body file for the model and rotation.
  static const char* bodyFileFor(const char* model, float rotX, float rotZ);
};

class FenceInner;

class FenceRevolve : public FenceBase {
public:
  explicit FenceRevolve(const char* name) : FenceBase(name) {}
  void initCollision() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  // The inner panel, made with the collision; null when it could not be made (the frame still
  // stands and shakes alone).
  MapObjBase* mInner = nullptr;
};

class FenceInner : public FenceBase {
public:
  enum : std::uint16_t {
    kStateRestFront = 1, kStateRestBack = 2,
    kStateTurnUp = 3, kStateTurnHome = 4, kStateTurnDown = 5, kStateTurnHomeBack = 6,
  };
  static constexpr float kFlipStep = 4.0f;
  static constexpr std::uint32_t kSoundOneWay = 14372;
  static constexpr std::uint32_t kSoundOtherWay = 14373;

  explicit FenceInner(const char* name) : FenceBase(name) {}
  void initMapObj() override;
  void makeObjAppeared() override;
  void initCollision() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void updateBinder() override;
  // Upright: the turn about y alone (the panel's model and body); flat: the base's.
  void setModelBaseMtx() override;

  // The state a hit from the player's side gives an upright panel at rest (state 1 or 2), and the
  // sound that goes with it; `angle` is the player's heading around the panel plus the initial y
  // rotation, in degrees.
  static std::uint16_t uprightHitState(std::uint16_t state, float angle, std::uint32_t* sound);

  float mFlipAngle = 0.0f;
  std::uint8_t mVertical = 0;

private:
  void stepUpright();
  void stepFlat();
  void placeBody();
  void panelMtx(Mtx out) const;
};

// The two water-driven fences: a water hit swings the fence away by 90 degrees, it waits 600
// passes and swings back.
class FenceWater : public FenceBase {
public:
  enum : std::uint16_t { kStateRest = 1, kStateOpening = 2, kStateOut = 3, kStateClosing = 4 };
  static constexpr float kOpenSpeed = 2.1f;
  static constexpr float kCloseSpeed = 3.0f;
  static constexpr float kOutAngle = -90.0f;
  static constexpr std::int32_t kOutFrames = 600;
  static constexpr std::uint32_t kOpenSound = 14392;
  static constexpr std::uint32_t kCloseSound = 14393;
  static constexpr float kMessengerRadius = 100.0f;
  static constexpr float kMessengerHeight = 300.0f;

  explicit FenceWater(const char* name) : FenceBase(name) {}
  void initMapObj() override;
  bool hitByWater(HitActor* sender) override;
  void executeState() override;
  virtual void startSpin();
  virtual void stopSpin();
  // The pose of the spin angle and the messenger's place.
  virtual void placePose() = 0;

  float mSpinSpeed = 0.0f;
  float mSpinAngle = 0.0f;
  // Owned by the object group it is added to.
  HitForwarder* mMessenger = nullptr;
};

class FenceWaterH : public FenceWater {
public:
  explicit FenceWaterH(const char* name) : FenceWater(name) {}
  void startSpin() override;
  void stopSpin() override;
  void placePose() override;
  void setModelBaseMtx() override;
};

class FenceWaterV : public FenceWater {
public:
  static constexpr float kMessengerReach = 500.0f;
  explicit FenceWaterV(const char* name) : FenceWater(name) {}
  void placePose() override;
};

// A fence panel on a rail: punched, it slides from node to node; at a dead end (a node without
// links flagged kDeadEndFlag) it stops, waits, falls away and comes back where it started.
class RailFence : public MapObjBase {
public:
  enum : std::uint16_t { kStateRest = 1, kStateSliding = 2, kStateStopped = 3, kStateFalling = 4 };
  static constexpr std::uint32_t kDeadEndFlag = 0x100;
  static constexpr float kSpeed = 8.0f;
  static constexpr float kGravity = 0.3f;
  static constexpr float kMaxFallSpeed = -100.0f;
  static constexpr float kReachedSq = 50.0f;
  static constexpr float kFallDepth = 50000.0f;
  static constexpr std::int32_t kStopFrames = 240;
  static constexpr std::uint32_t kHitSound = 14436;
  static constexpr std::uint32_t kStopSound = 14435;
  static constexpr std::uint32_t kFallSound = 14369;
  static constexpr std::uint32_t kSlideSound = 12389;

  explicit RailFence(const char* name);
  // The base's record, then the rail's name; a usable rail puts the fence on its nearest node.
  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;

  TRailGraphTracer mRailTracer;
  float mSpeed = kSpeed;

private:
  void stepSliding();
  void stepFalling();
  void comeBack();
  bool onRail() const { return mRailTracer.mGraph != nullptr && mRailTracer.mCurrent >= 0; }
};
