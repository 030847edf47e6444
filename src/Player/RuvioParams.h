// The player's parameter files: tunable numbers read over compiled-in defaults from "/Ruvio/".
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"

namespace ruvio {

struct TRuvioParams : TParamBlock {
  TRuvioParams() : TParamBlock("/Ruvio/Ruvio.prm") {}
  TParamT<std::int16_t> mHPMax{this, "mHPMax", 8};
  TParamT<float> mRunningMax{this, "mRunningMax", 45.0f};
  TParamT<float> mDashMax{this, "mDashMax", 60.0f};
  TParamT<float> mDashAcc{this, "mDashAcc", 0.5f};
  TParamT<float> mDashBrake{this, "mDashBrake", 0.8f};
  TParamT<std::int16_t> mDashStartTime{this, "mDashStartTime", 120};
  TParamT<std::int16_t> mWaitingRotSp{this, "mWaitingRotSp", 256};
  TParamT<std::int16_t> mRunningRotSpMin{this, "mRunningRotSpMin", 512};
  TParamT<std::int16_t> mRunningRotSpMax{this, "mRunningRotSpMax", 1024};
  TParamT<std::int16_t> mRocketRotSp{this, "mRocketRotSp", 256};
  TParamT<std::int16_t> mPumpingRotSpMin{this, "mPumpingRotSpMin", 256};
  TParamT<std::int16_t> mPumpingRotSpMax{this, "mPumpingRotSpMax", 512};
  TParamT<std::int16_t> mInvincibleTime{this, "mInvincibleTime", 20};
  TParamT<std::int16_t> mFootPrintTimerMax{this, "mFootPrintTimerMax", 520};
  TParamT<std::uint8_t> mWaterTriggerRate{this, "mWaterTriggerRate", 1};
  TParamT<std::uint8_t> mGraffitoNoDmgTime{this, "mGraffitoNoDmgTime", 10};
  TParamT<std::uint8_t> mRestMax{this, "mRestMax", 255};
  TParamT<float> mShadowSize{this, "mShadowSize", 200.0f};
  TParamT<float> mShadowErase{this, "mShadowErase", 0.2f};
  TParamT<float> mHoldRadius{this, "mHoldRadius", 100.0f};
  TParamT<float> mDamageRadius{this, "mDamageRadius", 42.0f};
  TParamT<float> mDamageHeight{this, "mDamageHeight", 110.0f};
  TParamT<float> mAttackHeight{this, "mAttackHeight", 50.0f};
  TParamT<float> mTrampleRadius{this, "mTrampleRadius", 100.0f};
  TParamT<float> mPushupRadius{this, "mPushupRadius", 100.0f};
  TParamT<float> mPushupHeight{this, "mPushupHeight", 200.0f};
  TParamT<float> mHipdropRadius{this, "mHipdropRadius", 250.0f};
  TParamT<float> mQuakeRadius{this, "mQuakeRadius", 500.0f};
  TParamT<float> mQuakeHeight{this, "mQuakeHeight", 500.0f};
  TParamT<float> mTramplePowStep1{this, "mTramplePowStep1", 30.0f};
  TParamT<float> mTramplePowStep2{this, "mTramplePowStep2", 40.0f};
  TParamT<float> mTramplePowStep3{this, "mTramplePowStep3", 50.0f};
  TParamT<float> mJumpWallHeight{this, "mJumpWallHeight", 1000.0f};
  TParamT<float> mThrowPower{this, "mThrowPower", 2.0f};
  TParamT<float> mSlipStart{this, "mSlipStart", 0.34202015f};
  TParamT<float> mWasOnWaterSlip{this, "mWasOnWaterSlip", 0.97f};
  TParamT<float> mInWaterSlip{this, "mInWaterSlip", 0.9f};
  TParamT<float> mDaduvedRotSp{this, "mDaduvedRotSp", 1.0f};
  TParamT<std::int16_t> mRecoverTimer{this, "mRecoverTimer", 240};
  TParamT<std::int16_t> mHotTimer{this, "mHotTimer", 1200};
  TParamT<float> mFeelDeep{this, "mFeelDeep", 500.0f};
  TParamT<float> mDamageFallHeight{this, "mDamageFallHeight", 1000.0f};
  TParamT<float> mForceSlipAngle{this, "mForceSlipAngle", 0.5f};
  TParamT<float> mClashSpeed{this, "mClashSpeed", 50.0f};
  TParamT<float> mHangWallMovableAngle{this, "mHangWallMovableAngle", 0.3f};
  TParamT<float> mColMvMax{this, "mColMvMax", 10.0f};
  TParamT<std::int16_t> mNoFreezeTime{this, "mNoFreezeTime", 120};
  TParamT<std::int16_t> mKickFreezeTime{this, "mKickFreezeTime", 5};
  TParamT<std::int16_t> mSurfStartFreezeTime{this, "mSurfStartFreezeTime", 120};
  TParamT<float> mSleepingCheckDist{this, "mSleepingCheckDist", 50.0f};
  TParamT<float> mSleepingCheckHeight{this, "mSleepingCheckHeight", 30.0f};
  TParamT<std::int16_t> mIllegalPlaneCtInc{this, "mIllegalPlaneCtInc", 4};
  TParamT<std::int16_t> mIllegalPlaneTime{this, "mIllegalPlaneTime", 480};
};

struct TControllerParams : TParamBlock {
  TControllerParams() : TParamBlock("/Ruvio/Controller.prm") {}
  TParamT<std::uint8_t> mAnalogLRToZeroVal{this, "mAnalogLRToZeroVal", 30};
  TParamT<std::uint8_t> mAnalogLRToMiddleVal{this, "mAnalogLRToMiddleVal", 90};
  TParamT<std::uint8_t> mAnalogLRToMaxVal{this, "mAnalogLRToMaxVal", 150};
  TParamT<float> mAnalogLRMiddleLevel{this, "mAnalogLRMiddleLevel", 0.1f};
  TParamT<std::int16_t> mStickRotateTime{this, "mStickRotateTime", 24};
  TParamT<std::int16_t> mLengthMultTimes{this, "mLengthMultTimes", 10};
  TParamT<float> mLengthMult{this, "mLengthMult", 0.935f};
};

// The sinking part of the goop file; the rest of its values belong to the goop contact.
struct TGraffitoParams : TParamBlock {
  TGraffitoParams() : TParamBlock("/Ruvio/Graffito.prm") {}
  TParamT<std::int16_t> mSinkTime{this, "mSinkTime", 240};
  TParamT<float> mSinkMoveMin{this, "mSinkMoveMin", 0.3f};
  TParamT<float> mSinkMoveMax{this, "mSinkMoveMax", 0.5f};
};

// The values of the jump file that the collision steps read.
struct TJumpParams : TParamBlock {
  TJumpParams() : TParamBlock("/Ruvio/Jump.prm") {}
  TParamT<float> mGravity{this, "mGravity", 0.8f};
  TParamT<float> mSpinJumpGravity{this, "mSpinJumpGravity", 0.6f};
  TParamT<float> mJumpingMax{this, "mJumpingMax", 80.0f};
  TParamT<std::int16_t> mClashAngle{this, "mClashAngle", 13653};
};

struct TDivingParams : TParamBlock {
  TDivingParams() : TParamBlock("/Ruvio/Diving.prm") {}
  TParamT<float> mGravity{this, "mGravity", 0.5f};
};

struct THangingParams : TParamBlock {
  THangingParams() : TParamBlock("/Ruvio/Hanging.prm") {}
  TParamT<float> mDescentSp{this, "mDescentSp", 10.0f};
};

// The slope limit of the dirtiness file that makes goop of kind 2 force a slip.
struct TDirtyParams : TParamBlock {
  TDirtyParams() : TParamBlock("/Ruvio/Dirty.prm") {}
  TParamT<float> mSlopeAngle{this, "mSlopeAngle", 0.99f};
};

// Slipping and sliding: one layout for every kind of ground.
struct TSlipParams : TParamBlock {
  explicit TSlipParams(const char* path) : TParamBlock(path) {}
  TParamT<float> mSlipFriction{this, "mSlipFriction", 0.9f};
  TParamT<float> mSlopeAcceleUp{this, "mSlopeAcceleUp", 0.0f};
  TParamT<float> mSlopeAcceleDown{this, "mSlopeAcceleDown", 0.0f};
  TParamT<float> mSlideAcceleUp{this, "mSlideAcceleUp", 0.0f};
  TParamT<float> mSlideAcceleDown{this, "mSlideAcceleDown", 0.0f};
  TParamT<float> mSlideStopNormal{this, "mSlideStopNormal", 15.0f};
  TParamT<float> mSlideStopCatch{this, "mSlideStopCatch", 15.0f};
  TParamT<std::uint8_t> mJumpEnable{this, "mJumpEnable", 1};
  TParamT<std::uint8_t> mMissJump{this, "mMissJump", 1};
  TParamT<std::int16_t> mSlideAngleYSp{this, "mSlideAngleYSp", 512};
  TParamT<float> mStickSlideMult{this, "mStickSlideMult", 0.05f};
};

// Damage taken from one source: one layout for every source.
struct TDamageParams : TParamBlock {
  explicit TDamageParams(const char* path) : TParamBlock(path) {}
  TParamT<std::uint8_t> mDamage{this, "mDamage", 1};
  TParamT<std::uint8_t> mDownType{this, "mDownType", 1};
  TParamT<std::uint8_t> mWaterEmit{this, "mWaterEmit", 0};
  TParamT<std::uint8_t> mMotor{this, "mMotor", 25};
  TParamT<float> mMinSpeed{this, "mMinSpeed", 16.0f};
  TParamT<float> mDirty{this, "mDirty", 0.0f};
  TParamT<std::int16_t> mInvincibleTime{this, "mInvincibleTime", 300};
};

// Where the slip rules look: the ground triangle's kind and normal y, the goop under the player.
struct TSlipGround {
  std::uint16_t kind = 0;
  float ny = 1.0f;
  std::int32_t goopKind = 0;
  bool onGoop = false;
};

// Every block of the player, in load order.
struct TPlayerParams {
  TRuvioParams mRuvio;
  TJumpParams mJump;
  TDivingParams mDiving;
  THangingParams mHanging;
  TControllerParams mController;
  TGraffitoParams mGraffito;
  TDirtyParams mDirty;
  enum : std::int32_t {
    kSlipNormal, kSlipOil, kSlipAll, kSlipAllSlider, kSlip45, kSlipWaterSlope, kSlipWaterGround, kSlipTarbo, kSlipCount
  };
  TSlipParams mSlip[kSlipCount] = {
      TSlipParams("/Ruvio/SlipParamNormal.prm"),     TSlipParams("/Ruvio/SlipParamOil.prm"),
      TSlipParams("/Ruvio/SlipParamAll.prm"),        TSlipParams("/Ruvio/SlipParamAll_Slider.prm"),
      TSlipParams("/Ruvio/SlipParam45.prm"),         TSlipParams("/Ruvio/SlipParamWaterSlope.prm"),
      TSlipParams("/Ruvio/SlipParamWaterGround.prm"), TSlipParams("/Ruvio/SlipParamTarbo.prm")};
  // The map-damage files 0 to 9.
  TDamageParams mDmgMapCode[10] = {
      TDamageParams("/Ruvio/DmgMapCode0.prm"), TDamageParams("/Ruvio/DmgMapCode1.prm"),
      TDamageParams("/Ruvio/DmgMapCode2.prm"), TDamageParams("/Ruvio/DmgMapCode3.prm"),
      TDamageParams("/Ruvio/DmgMapCode4.prm"), TDamageParams("/Ruvio/DmgMapCode5.prm"),
      TDamageParams("/Ruvio/DmgMapCode6.prm"), TDamageParams("/Ruvio/DmgMapCode7.prm"),
      TDamageParams("/Ruvio/DmgMapCode8.prm"), TDamageParams("/Ruvio/DmgMapCode9.prm")};

  // The slip queries of the ground; each block's number is one of kSlip*.
  bool isSlippery(const TSlipGround& g) const;
  // -1: jumping is allowed whatever the blocks say.
  std::int32_t jumpEnableBlock(const TSlipGround& g) const;
  std::int32_t missJumpBlock(const TSlipGround& g) const;  // also mSlideStopCatch
  std::int32_t slideStopNormalBlock(const TSlipGround& g) const;
  // A damaging triangle's value picks its file; values outside 0 to 9 pick file 0.
  const TDamageParams& mapDamage(std::int32_t value) const { return mDmgMapCode[value >= 0 && value <= 9 ? value : 0]; }

  // Loads every block, then puts back the default of each value that would index, size or divide
  // out of range, logging the file and the name. Returns the number of values put back.
  std::int32_t loadAll();
  // The range checks alone, for blocks filled by other means.
  std::int32_t checkValues();
};

}  // namespace ruvio
