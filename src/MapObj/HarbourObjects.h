// The harbour's machinery: the cranes that swing back and forth (one with a cargo hanging from its
// arm), the water mill the player turns by running in it, which lifts the submarine and pays a blue
// coin, the fruit launcher with its two switches, and the surfing squids' colours.
#pragma once

#include <cstdint>

#include "MapObj/Blocks.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"

class ZSISoundHandle;

// The back-and-forth of both cranes: forward, a pause at the upper limit, back, a pause at the lower
// limit. The phase is kept apart from mState: the base takes state 0 for dead and would stop the
// crane in its forward swing.
struct CraneSwing {
  enum : std::uint16_t { kForward = 0, kPauseLow = 1, kBack = 2, kPauseHigh = 3 };
  static constexpr std::int32_t kPauseFrames = 120;

  // One frame on `angle` (degrees) against the limits, the pauses in the object's timer; true when
  // the move sound plays: while turning short of a limit, and on the frame a pause ends.
  bool step(float& angle, std::int32_t& timer, float speed, float high, float low);

  std::uint16_t mPhase = kForward;
};

class CraneRotY : public MapObjBase {
public:
  static constexpr std::uint32_t kSoundNinety = 12340;
  static constexpr std::uint32_t kSoundOther = 12341;

  explicit CraneRotY(const char* name) : MapObjBase(name) {}
  // The swing's range in degrees (big-endian f32) after the object name.
  void loadExtra(ZSPInputStream& stream) override;
  void initMapObj() override;
  void executeState() override;
  // Posed by its position and y rotation alone.
  void setModelBaseMtx() override;

  float mStartAngle = 0.0f;
  float mLowOffset = 0.0f;
  float mRange = 0.0f;
  float mSpeed = 0.0f;
  std::uint32_t mMoveSe = kSoundOther;
  CraneSwing mSwing;
};

class CraneUpDown : public MapObjBase {
public:
  static constexpr float kSpeed = 0.1f;
  static constexpr float kLowAngle = -25.0f;
  static constexpr float kHighAngleFirst = 45.0f;
  static constexpr float kHighAngleOther = 30.0f;
  static constexpr std::uint32_t kSoundFirst = 12342;
  static constexpr std::uint32_t kSoundOther = 12343;
  static constexpr float kArm = 1500.0f;

  explicit CraneUpDown(const char* name) : MapObjBase(name) {}
  void initMapObj() override;
  void executeState() override;

  // Not owned: the run-time object on the arm; null when it could not be made.
  MapObjBase* mCargo = nullptr;
  std::uint32_t mMoveSe = kSoundOther;
  float mHighAngle = kHighAngleOther;
  float mLowAngle = kLowAngle;
  CraneSwing mSwing;

private:
  void placeCargo();
};

// The cargo on the up-down crane's arm: a tilting block the player can push, tilted in the model's
// second joint.
class CraneCargo : public LeanBlock {
public:
  explicit CraneCargo(const char* name) : LeanBlock(name) {}
  // This frame's pushes only, gathered by the base's touch dispatch; the tilt follows in calcExtra.
  void executeState() override;
  void calcExtra() override;
  // The tilt turns the second joint's placement.
  void captureBaseMtx() override;
};

class RedarWatermill : public MapObjBase {
public:
  enum : std::uint16_t { kStateResting = 1, kStateRising = 2, kStateSinkingPaid = 3, kStateSinking = 4, kStateFinal = 5 };
  static constexpr std::int32_t kBrakeDelay = 5;
  static constexpr float kBrake = 0.05f;
  static constexpr float kMaxSpeed = 3.0f;
  static constexpr float kMinSpeed = -1.0f;
  static constexpr float kTop = 750.0f;
  static constexpr float kBottom = -950.0f;
  static constexpr float kPaidRest = 0.0f;
  static constexpr std::int32_t kFinalFrames = 600;
  static constexpr std::uint32_t kMillSound = 12337, kSubmarineSound = 12336, kWaterSound = 12323;
  static constexpr std::uint32_t kRisenSound = 14386, kSunkSound = 14387;
  static constexpr float kCoinSpeed = 20.0f;
  static constexpr float kCoinUpSpeed = 20.0f;

  explicit RedarWatermill(const char* name) : MapObjBase(name) {}
  // The sounds still playing forget the handles they would clear here.
  ~RedarWatermill() override;
  void afterLoad() override;
  void touchPlayer(HitActor* actor) override;
  void executeState() override;
  // Posed by its position and z rotation alone.
  void setModelBaseMtx() override;

  float mSpeed = 0.0f;
  // Not owned; null when the stage has none (the mill then turns and lifts nothing).
  MapObjBase* mSubmarine = nullptr;
  std::int32_t mBrakeDelay = 0;
  std::uint8_t mRisen = 0;
  // Not owned; null when the stage has none (nothing is paid).
  MapObjBase* mBlueCoin = nullptr;
  ZSISoundHandle* mMillHandle = nullptr;
  ZSISoundHandle* mSubmarineHandle = nullptr;
  ZSISoundHandle* mWaterHandle = nullptr;

private:
  // The submarine comes to rest at `y` with its first body; the mill stops.
  void settleSubmarine(float y, std::uint32_t sound);
  void payCoin();
};

class RedarSwitchShine;

class RedarSwitch : public MapObjBase {
public:
  static constexpr std::uint32_t kMsgPress = 1;

  explicit RedarSwitch(const char* name) : MapObjBase(name) {}
  // Only a press (message 1) is taken: the switch goes down and its launcher fires.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // Down: the press animation, no hits, no collision.
  void pressDown();
  // Up again: the animation at its first frame, hits and collision back.
  void raise();

  // Not owned; null until a launcher claims the switch.
  RedarSwitchShine* mLauncher = nullptr;
};

class RedarSwitchShine : public MapObjBase {
public:
  static constexpr std::int32_t kEffect = 17;
  static constexpr std::uint32_t kFireSounds[2] = {14412, 14461};
  static constexpr std::uint32_t kShotSound = 18505;
  static constexpr std::int32_t kFruitFrames = 4800;
  static constexpr int kAttempts = 3;

  explicit RedarSwitchShine(const char* name) : MapObjBase(name) {}
  void afterLoad() override;
  // Called by the pressed switch: the effect and sounds, the other switch comes up, one fruit.
  void fire();
  // The fruit kind of a draw r in [0, 100).
  static std::uint32_t fruitKindOf(float r);

  RedarSwitch* mSwitchA = nullptr;
  RedarSwitch* mSwitchB = nullptr;
  std::int32_t mArmed = 1;

private:
  void shootFruit();
};

// The surfing squid the player rides: an item tinted by its name.
class SurfGesoRed : public Item {
public:
  static constexpr std::uint32_t kColourRegister = 2;

  explicit SurfGesoRed(const char* name) : Item(name) {}
  void initMapObj() override;

  // Red, green, blue, alpha.
  std::int16_t mColour[4] = {255, 255, 255, 255};
};
