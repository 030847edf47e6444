// The shared base of the rolling enemies (the spiked ball and the boulder): a walker that travels
// its rail graph node by node, jumps across junction nodes in an arc, bounces back up after a fall,
// spins its body joint while rolling, grows when sprayed, lays a goop trail near the ground and
// dies when it stays stuck. No factory key makes it; only its families are made.
//
// With KVR_PORT_TRACE containing "enemy6" the families log nerve starts, bounces, jumps, stuck
// deaths, refused rails and their other key events, one line each.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"

class TRailGraph;
class Z3DNode;

class TRollingEnemyParams : public TMarchEnemyParams {
public:
  explicit TRollingEnemyParams(const char* path, bool loadNow = true);

  TParamT<std::int32_t> mSLGenerateInterval{this, "mSLGenerateInterval", 300};
  TParamT<float> mSLExpandRate{this, "mSLExpandRate", 1.0f};
  TParamT<float> mSLExpandMax{this, "mSLExpandMax", 1.5f};
  TParamT<float> mSLBoundVYMax{this, "mSLBoundVYMax", 15.0f};
  TParamT<float> mSLGroundOffsetY{this, "mSLGroundOffsetY", 150.0f};
};

// A ring of goop-print models a manager places where its enemies land or fall: each placement
// takes the next slot (the oldest print goes).
class TPollutionStampRing {
public:
  static constexpr std::int32_t kMaxStamps = 8;
  struct Stamp {
    Vec mPosition = {0.0f, 0.0f, 0.0f};
    Vec mScale = {1.0f, 1.0f, 1.0f};
    // Frames since placed (the print's animation frame); -1 while the slot was never used.
    std::int32_t mFrame = -1;
  };

  // `count` is clamped to [1, kMaxStamps].
  TPollutionStampRing(const char* name, std::int32_t count, std::int32_t animation);
  void place(const Vec& position, const Vec& scale);
  // Advances the placed prints' animation frame.
  void perform();

  const char* mName;
  std::int32_t mCount;
  std::int32_t mAnimation;
  std::int32_t mNext = 0;
  std::int32_t mPlaced = 0;
  Stamp mStamps[kMaxStamps];
};

class TRollingEnemy : public TMarchEnemy {
public:
  // The trace family of the rolling families.
  static constexpr const char* kTraceFamily = "enemy6";
  // Live-flag bits by European number.
  static constexpr std::uint32_t kFatalDamageFlag = 0x20000;
  static constexpr std::uint32_t kNoRewardFlag = 0x40000;
  static constexpr std::uint32_t kDyingFlag = 0x8;
  // A stuck enemy dies when its frames without progress reach this.
  static constexpr std::int32_t kStuckFrames = 301;
  // Heights above the ground: the fall that is measured, the near-ground hook, the goop trail.
  static constexpr float kFallMeasureHeight = 20.0f;
  static constexpr float kFallHeightPerSpeed = 80.0f;
  static constexpr float kNearGroundHeight = 30.0f;
  static constexpr float kTrailHeight = 50.0f;
  static constexpr float kReachDistance = 200.0f;
  static constexpr float kJumpLift = 30.0f;
  static constexpr float kBounceLift = 5.0f;
  static constexpr std::uint32_t kPushKillerKind = 0x4000022b;
  static constexpr std::uint32_t kMsgContact = 14;
  // The goop kind of the trail.
  static constexpr std::uint16_t kTrailGoopKind = 1;

  // The one whose model is being calculated; the body-joint callback spins its joint.
  static TRollingEnemy* sCurrent;

  explicit TRollingEnemy(const char* name);
  ~TRollingEnemy() override;

  // Overridden, in the table order.
  void reset() override;
  void adjustMove() override;
  void hitByWater(HitActor* sender) override;
  void touchRuvio() override;
  bool canBePushed(const TLiveActor* other) const override;
  void emitDefeatEffect() override {}
  void walkByKind(std::int32_t kind, float factor) override;

  // Appended, in order.
  virtual void jumpToNode();
  virtual bool hasReachedTarget() const;
  virtual void onLand() {}
  virtual bool isRolling() const { return false; }
  virtual void onNearGround() {}
  virtual void onBounce() {}

  TRollingEnemyParams* getRollingParams() const { return mParams; }
  // The rail is usable when it exists, is not the null rail and has more than `lastNode` nodes;
  // otherwise one "rail refused" line is logged (once per enemy) and false returned.
  bool checkRail(const TRailGraph* rail, std::int32_t lastNode, const char* railName);
  // The bounce speed measured at `height` above the ground: height / 80, wrapped into
  // [0, wrap) (0 when wrap <= 0).
  static float measureFall(float height, float wrap);
  // Joint callback: the joint's matrix spun about its x axis by sCurrent's rollAngle while it rolls.
  static void spinJoint(Z3DNode* node, std::int32_t phase);
  // The body-joint callback on joint 1 of the model.
  void installSpin();
  // Position at node i of the rail, the tracer on i (previous i - 1), facing node i + 1 and aiming
  // at it. False (nothing changed) when the rail lacks node i + 1.
  bool placeAtNode(std::int32_t i);
  // The owner of the last wall the walker's ground step met (null without one or without an owner).
  TLiveActor* lastWallOwner() const;
  // The yaw (degrees) from a to b, atan2 of dx and dz; 90 or 270 when dz is 0.
  static float yawFromTo(const Vec& a, const Vec& b);

  float mRollAngle = 0.0f;
  float mBounceSpeed = 0.0f;
  TRollingEnemyParams* mParams = nullptr;
  std::uint8_t mInJump = 0;
  float mTrailOffset = 0.0f;
  float mBounceThreshold = 1.0f;
  // A refused rail was logged.
  std::uint8_t mRailRefused = 0;
};
