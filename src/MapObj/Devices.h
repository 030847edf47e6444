// Four small devices of the later stages: the balance scale whose plate and pot hang on ropes it
// draws itself, the rubber cord the player hangs on, the sprout tree that grows while sprayed and
// the bell that hangs from a wire and follows it as the wire bends.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "MapObj/ParkDeviceRules.h"

class CogwheelPan;
class ZTLTexture;

class Cogwheel : public MapObjBase {
public:
  static constexpr std::uint32_t kCreakSound = 12384;
  static constexpr float kPanApart = 800.0f;
  static constexpr float kStopFloor = 3.0f;  // a reflected speed below this stops the beam
  // The rope's half widths about its anchor and where it starts above each pan's model base.
  static constexpr float kRopeHalfX = 10.0f, kRopeHalfZ = 7.0f;
  static constexpr float kPlateRopeStart = 600.0f, kPotRopeStart = 1200.0f;

  explicit Cogwheel(const char* name) : MapObjBase(name) {}
  ~Cogwheel() override;
  // The pans made and hung at their anchors; the constants of the balance's name.
  void initMapObj() override;
  // Beam travel, weights, the stops, the pans' heights and the creak.
  void executeState() override;
  // The beam tilted by its travel (mBeamMtx), which the model takes as its base matrix.
  void calcExtra() override;
  void setModelBaseMtx() override;
  // Keeps the draw pass's view for the ropes.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void drawExtra() override;

  // -speed x bounce, 0 when that is below kStopFloor; true when the beam still moves.
  bool reflectBeam();
  // The anchor height, the rope's start height above the pan and the u of each corner.
  void drawRope(const CogwheelPan& pan, const Vec& anchor, float start, const float (&u)[4]) const;

  float mBeamSpeed = 0.0f;
  float mBeamOffset = 0.0f;
  float mWeightGain = 0.008f;
  float mDamping = 0.98f;
  float mBounce = 0.8f;
  float mTravel = 3950.0f;
  CogwheelPan* mPlate = nullptr;
  Vec mPlateAnchor = {0.0f, 0.0f, 0.0f};
  float mLowStop = 1000.0f;
  CogwheelPan* mPot = nullptr;
  Vec mPotAnchor = {0.0f, 0.0f, 0.0f};
  float mHighMargin = 1900.0f;
  Mtx mBeamMtx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  Mtx mDrawView = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  // Made from the manager's rope image at the first draw; null without one.
  ZTLTexture* mRope = nullptr;
};

class CogwheelPan : public MapObjBase {
public:
  static constexpr std::uint32_t kDrainSound = 12385;
  static constexpr std::uint32_t kMsgStomp = 1;
  static constexpr float kDrainStep = 0.01f;
  static constexpr float kAboveHero = 150.0f;

  explicit CogwheelPan(const char* name) : MapObjBase(name) {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void touchPlayer(HitActor* actor) override;
  bool hitByWater(HitActor* sender) override;
  float weight() const { return mBaseWeight + mWater + mLoad; }
  float modelBase() const { return mPosition.y - mYOffset; }

  float mBaseWeight = 0.0f;
  float mStandWeight = 0.0f;
  float mWater = 0.0f;
  float mWaterCapacity = 0.0f;
  float mLoad = 0.0f;
  float mLiftFactor = 0.01f;
  float mStompSpeed = 5.0f;
  bool mIsPlate = false;
  Cogwheel* mBalance = nullptr;
};

class MapObjElasticCode : public MapObjBase {
public:
  static constexpr float kTopAbove = 1000.0f;
  static constexpr float kLineWidth = 24.0f;

  explicit MapObjElasticCode(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void executeState() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void drawExtra() override;

  float mRiderWeight = 2.0f;
  float mStiffness = 0.0005f;
  float mDamping = 0.997f;
  Mtx mDrawView = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
};

class MapObjGrowTree : public MapObjBase {
public:
  enum : std::uint16_t { kStateSmall = 1, kStateGrown = 2 };
  static constexpr float kRestEndFrame = 90.0f, kFullFrame = 175.0f, kGrowFrames = 85.0f;
  // Without an animation the frames run to this end (the shrink's sound stops there too).
  static constexpr float kDefaultEndFrame = 240.0f;
  static constexpr std::uint32_t kGrowSounds[4] = {10394, 10395, 10396, 10397};
  static constexpr float kGrowSoundFrames[4] = {3.0f, 67.0f, 103.0f, 137.0f};
  static constexpr std::uint32_t kShrinkSound = 8390;

  explicit MapObjGrowTree(const char* name) : MapObjBase(name) {}
  void placeAfterLoad() override;
  void initMapObj() override;
  void executeState() override;
  bool hitByWater(HitActor* sender) override;

  // The hit height at animation frame f.
  float heightAt(float f) const;
  float frame() const { return mFrame; }
  float endFrame() const;

  float mFullHeight = 1000.0f;
  float mGrowStep = 0.5f;
  float mShrinkStep = 0.1f;
  std::int32_t mHoldFrames = 360;
  float mRestHeight = 0.0f;
  // The joint animation's frame, stepped by hand (the model's frame player follows it).
  float mFrame = 0.0f;

private:
  void setFrame(float f);
  void applyHeight();
  void moveHeld(float dy);
};

class WireBell : public MapObjBase {
public:
  explicit WireBell(const char* name) : MapObjBase(name) {}
  ~WireBell() override;
  void placeAfterLoad() override;
  void executeState() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void drawExtra() override;

  std::int32_t mWireIndex = -1;
  float mHangLength = 200.0f;
  float mRopeHalfX = 10.0f;
  float mRopeHalfZ = 5.0f;
  float mRopeTexScale = 0.01f;
  Vec mWirePoint = {0.0f, 0.0f, 0.0f};
  Mtx mDrawView = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  ZTLTexture* mRope = nullptr;
};
