// The mud boat, the puncher and the bay's objects. The boat is a raft the player drives across the
// sea by spraying backwards while standing on it; it bobs on the sea wave and breaks on walls and
// shallows, coming back at its placement after a while. The puncher is an invisible launcher. The
// bay has a waterfall's splash and smoke, a cork that plugs the water cannon and lets the stage's
// shine out when the cannon is done, and invisible targets that start map events when sprayed.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class Cannon;
class TMareDentWallSequence;

class MuddyBoat : public MapObjBase {
public:
  enum : std::uint16_t { kAfloat = 1, kBreaking = 2, kGone = 3 };
  // A floor triangle whose attribute byte carries this bit runs the boat aground.
  static constexpr std::uint8_t kAgroundAttribute = 0x10;
  // A floor nearer than this below the boat's base runs it aground.
  static constexpr float kKeelDepth = 100.0f;
  static constexpr float kStreamScale = 0.0001f;
  static constexpr float kYawStop = 0.0001f;
  static constexpr std::uint8_t kWideArea = 52;

  explicit MuddyBoat(const char* name);
  void initMapObj() override;
  void executeState() override;
  void checkGroundCollision() override;
  // The wave bob: yaw only, on the sea's height, at its initial scale.
  void calcExtra() override;
  // Breaks: stopped, the break effect at mEffectPoint, the animations of entries 1 and 2, state 2.
  void kill() override;
  void setModelBaseMtx() override {}
  std::uint32_t getModelFlags() const override { return 0; }

  // One frame of spray from the nozzle whose sideways axis (its matrix's first column) is
  // `nozzleSide`, with the player at `player`: thrust along the heading, turn across it.
  void steer(const Vec& nozzleSide, const Vec& player);
  // The boat's heading in x and z, unit length (the third column of its model or angles).
  Vec heading() const;

  float mForwardThrust = 0.04f;
  float mReverseThrust = 0.01f;
  float mSpeed = 0.0f;
  float mSpeedDamping = 0.998f;
  float mTurnRate = 0.002f;
  float mYawSpeed = 0.0f;
  float mYawDamping = 0.997f;
  float mCentreRadius = 170.0f;
  float mFrontRadius = 100.0f;
  float mBackRadius = 150.0f;
  float mFrontDistance = 180.0f;
  float mBackDistance = 100.0f;
  std::int32_t mRespawnFrames = 600;
  Vec mEffectPoint = {0.0f, 0.0f, 0.0f};

private:
  void trace(const char* what) const;
};

class Puncher : public MapObjBase {
public:
  enum : std::uint16_t { kWaiting = 1, kPunching = 2 };
  static constexpr float kPushDistance = 100.0f;
  // The message the player gets before the launch.
  static constexpr std::uint32_t kMsgThrow = 7;

  explicit Puncher(const char* name);
  // The base record and the launch speed; then hidden, yet on the hit grid for the player.
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  void executeState() override;
  // Shown; the player moved 100 along the puncher's facing, sent message 7 and launched along it.
  void touchPlayer(HitActor* actor) override;

  float mLaunchSpeed = 0.0f;

private:
  const char* mFieldsRefused = nullptr;
};

class MareFall : public MapObjBase {
public:
  static constexpr std::int32_t kSplash = 329, kSmoke = 330;
  explicit MareFall(const char* name);
  void load(ZSPInputStream& stream) override;
  void calcExtra() override;
};

class MareCork : public MapObjBase {
public:
  static constexpr float kShineFrame = 250.0f;
  explicit MareCork(const char* name);
  // Finds the cannon ("砲台") and hands it the cork; the gush point stays at the origin.
  void afterLoad() override;
  auto getRootMtx() const -> const float (*)[4] override;
  void setModelBaseMtx() override;
  void control() override;
  void entryModel(TGfxContext& context) override;
  // The frame of the cork's joint animation; -1 without one.
  float animFrame() const;

  TNameRef* mCannon = nullptr;
  // Where the gush effects are bound: never moved from the world's origin.
  Vec mGushPoint = {0.0f, 0.0f, 0.0f};
  Vec mShinePoint = {0.0f, 0.0f, 0.0f};
  std::uint8_t mOpened = 0;
  bool mShineOut = false;
  // The cannon found by name when it is one (null for any other object of that name).
  Cannon* mCannonCalls = nullptr;
};

class MareEventPoint : public HitActor {
public:
  static constexpr std::uint32_t kEventPointKind = 0x40000236u;
  explicit MareEventPoint(const char* name);
  void load(ZSPInputStream& stream) override;
  // Water drops of a jet (not kind 1, with an emitter whose tremble is below 0.1) are taken; the
  // first that starts the linked event plays the hit effect and sound.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  // The map event this point starts; set by the event.
  TMareDentWallSequence* mEvent = nullptr;
  std::uint32_t mStarts = 0;
};
