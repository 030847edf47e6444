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

// Every block of the player, in load order.
struct TPlayerParams {
  TRuvioParams mRuvio;
  TJumpParams mJump;
  TDivingParams mDiving;
  THangingParams mHanging;
  TControllerParams mController;
  TGraffitoParams mGraffito;

  // Loads every block, then puts back the default of each value that would index, size or divide
  // out of range, logging the file and the name. Returns the number of values put back.
  std::int32_t loadAll();
  // The range checks alone, for blocks filled by other means.
  std::int32_t checkValues();
};

}  // namespace ruvio
