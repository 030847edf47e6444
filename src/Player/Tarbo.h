// The player's ride creature: a plain record the player owns and drives every frame (movement,
// calc, viewCalc, draw). It hatches from an egg, waits in the world, is ridden, eats fruit with
// its tongue, flutters and vanishes when its life runs out. Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Strategic/ActorHelpers.h"
#include "Z3D/Z3DAnimation.h"
#include "port/console/mtx/mtx.h"

class TRuvio;
class TLiveActor;
class HitActor;
class TAnmModel;
class TAnmModelData;
class TActorAnmSound;
class TMirrorModel;
class TTarboTongue;
class TCollisionTriangle;
class Z3DAnimTransform;
struct Z3DModelInstance;
struct Z3DJointMatrixCalc;

class TTarbo {
public:
  enum : std::uint8_t {
    kStateAbsent = 0, kStateHatching = 2, kStateDrowning = 3, kStateVanishing = 4, kStateGone = 5, kStateWaiting = 6,
    kStateRidden = 8
  };
  enum : std::uint8_t { kFlutterReady = 0, kFlutterActive = 1, kFlutterSpent = 2 };
  // Body animations by folder index.
  enum : std::int32_t {
    kAnmBorn = 0, kAnmDamage = 1, kAnmEat = 3, kAnmEatEnd = 4, kAnmHipEnd = 6, kAnmHipLand = 7, kAnmHipStart = 8, kAnmHoldJump = 9,
    kAnmJump = 10, kAnmJumpEnd = 11, kAnmFall = 12, kAnmPivot = 13, kAnmRun = 15, kAnmSideR = 17, kAnmSlideEnd = 18,
    kAnmSlide = 19, kAnmWait = 22, kAnmWaitAlone = 23, kAnmWalk = 24, kAnmWaterDie = 25, kAnmCount = 26
  };
  // Body joints addressed by index in the model.
  enum : std::uint16_t { kJointEat = 18, kJointNeck = 21, kJointHandR = 32, kJointHandL = 37 };
  static constexpr std::uint16_t kNoJoint = 0xFFFF;
  static constexpr std::int32_t kLifeMax = 21300;

  explicit TTarbo(TRuvio* player);
  ~TTarbo();
  TTarbo(const TTarbo&) = delete;
  TTarbo& operator=(const TTarbo&) = delete;

  // From the player's value initialisation: models, animations, tongue. A missing body model
  // leaves the creature out (never made visible, never hatched).
  void init(TRuvio* player);
  // From the player's loadAfter: the tongue joins the scene, the mirror doubles, the neck callback.
  void initAfter();

  void setEgg(TLiveActor* egg) { mEgg = egg; }
  void appearFromEgg(const Vec& point, float angleDegrees, TLiveActor* egg);
  void eat(std::uint32_t kind);

  void mount();
  void dismount(bool knockedOff);
  // False when the creature is absent.
  bool vanish();
  bool vanishQuietly();

  // Plays body animation `index` unless it is already playing.
  void setAnimation(std::int32_t index);
  void flutter();
  void shootTongue();

  void movement();
  void calc();
  void viewCalc();
  void draw();

  Z3DFramePlayer* getAnimFrameCtrl() const;
  // The foot joint's matrix (null without the model or the joint).
  const Mtx* getFootMatrix(bool left) const;
  // The mouth joint's matrix, where the water gun sprays the juice from while ridden.
  const Mtx* getMouthMatrix() const;
  // The body animation now playing, -1 without one.
  std::int32_t currentAnimation() const;
  bool isLoaded() const { return mBody != nullptr; }

  // The ground below `position`: up to 5 asks through pass-through floors; the height, and the
  // triangle found last.
  float findGround(const Vec& position, const TCollisionTriangle** ground) const;
  // The ride animation picked from the player's status (calc in state 8 plays it).
  std::int32_t selectRideAnimation();
  // The body slot's manual blend weight and the frame rate (the player's pose sets them).
  void setBlend(float weight, float rate);
  // Whether the creature is drawn this frame (the blink rules).
  bool isShownThisFrame() const;

  std::uint8_t mState = kStateAbsent;
  std::int32_t mLifeMax = kLifeMax;
  std::int32_t mLife = 0;
  TRuvio* mPlayer = nullptr;
  Vec mStartPosition = {0.0f, 0.0f, 0.0f};
  Vec mPosition = {0.0f, 0.0f, 0.0f};
  float mVerticalSpeed = 0.0f;
  std::int16_t mFacing = 0;

  TAnmModelData* mAnmData = nullptr;
  TAnmModel* mBody = nullptr;
  TTarboTongue* mTongue = nullptr;
  std::uint16_t mJointTongue = kNoJoint;
  std::uint16_t mJointFootL = kNoJoint;
  std::uint16_t mJointFootR = kNoJoint;
  std::uint16_t mJointCenter = kNoJoint;
  Z3DModelInstance* mHandL = nullptr;
  Z3DModelInstance* mHandR = nullptr;

  // The eat overlay on joint 18.
  Z3DAnimTransform* mEatAnm = nullptr;
  Z3DAnimTransform* mEatEndAnm = nullptr;
  Z3DJointMatrixCalc* mEatCalc = nullptr;
  Z3DJointMatrixCalc* mEatEndCalc = nullptr;
  Z3DFramePlayer mEatFrame;
  // 0 idle, 1 eating, 2 closing.
  std::uint8_t mEatPhase = 0;

  float mColourRate = 0.01f;
  float mColour[3] = {64.0f, 161.0f, 36.0f};
  float mTongueReach = 160.0f;
  TGroundRider mGroundRider;
  float mBlendLow = 20.0f;
  float mBlendHigh = 30.0f;
  float mRateBase = 0.1f;
  float mRateFactor = 0.045f;
  float mBlendWeight = 0.0f;

  std::uint8_t mFlutterState = kFlutterReady;
  std::int16_t mFlutterTimer = 0;
  std::int16_t mFlutterLength = 120;
  float mFlutterTrigger = -5.0f;
  float mFlutterLift = 1.2f;

  std::uint8_t mJuiceType = 0;
  std::int32_t mJuice = 2000;
  std::int32_t mJuiceMax = 2000;

  std::uint8_t mTongueIdle = 0;
  std::int16_t mTongueWait = 0;
  std::int16_t mTongueTarget = 0;
  float mTurnRate = 0.1f;
  std::int16_t mWaitBase = 120;
  std::int16_t mWaitRange = 240;
  float mUnused4 = 4.0f;

  TLiveActor* mEgg = nullptr;
  std::int16_t mFacePattern = 4;
  std::uint16_t mJointMouth = kNoJoint;
  std::uint16_t mJointNeck2 = kNoJoint;
  Vec mMouthPosition = {0.0f, 0.0f, 0.0f};
  Vec mNeckPosition = {0.0f, 0.0f, 0.0f};
  Vec mCenterPosition = {0.0f, 0.0f, 0.0f};
  float mShadowRadius = 80.0f;

  std::unique_ptr<TActorAnmSound> mBodySound;
  std::unique_ptr<TActorAnmSound> mEatSound;
  // The .bas images by body animation (null: none).
  std::array<void*, kAnmCount> mSoundAnms{};
  std::array<std::uint32_t, kAnmCount> mSoundAnmSizes{};

  TMirrorModel* mBodyMirror = nullptr;
  std::array<TMirrorModel*, 2> mHandMirrors{};
  // Which of the indexed joints the model has (a model without one skips its step).
  bool mHasEatJoint = false;
  bool mHasNeckJoint = false;
  bool mHasHandJoints = false;

private:
  void playAnimation(std::int32_t index);
  void setFacePattern(std::int32_t animation);
  void startSoundAnimation(std::int32_t index);
  void runEatOverlay();
  void idleTongue();
  void newTongueWait();
  void rumbleOnEat();
  void trace(const char* what) const;
};
