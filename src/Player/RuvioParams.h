// The player's parameter files: tunable numbers read over compiled-in defaults from "/Ruvio/".
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"

namespace ruvio {

// General values: health, running and dash speeds, turning speeds, radii and heights of the hit volumes, timers.
struct TRuvioParams : TParamBlock {
  // The path names the block's file and is also what the range checks log. Each value below is
  // handed the block, its name in the file and its default; the shared base code can reach the
  // values only through that link to the block. Besides mHPMax, checkValues tests this block only
  // for floats that are not finite.
  TRuvioParams() : TParamBlock("/Ruvio/Ruvio.prm") {}
  // A loaded value of 0 or less is put back to 8 by checkValues.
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
  // The swim block has a pair with the same names and defaults. The two are separate values from
  // separate files, so changing one leaves the other as it was.
  TParamT<std::int16_t> mPumpingRotSpMin{this, "mPumpingRotSpMin", 256};
  TParamT<std::int16_t> mPumpingRotSpMax{this, "mPumpingRotSpMax", 512};
  // Not the same value as mInvincibleTime in TDamageParams, which each damage source has for
  // itself and which starts at 300.
  TParamT<std::int16_t> mInvincibleTime{this, "mInvincibleTime", 20};
  TParamT<std::int16_t> mFootPrintTimerMax{this, "mFootPrintTimerMax", 520};
  TParamT<std::uint8_t> mWaterTriggerRate{this, "mWaterTriggerRate", 1};
  TParamT<std::uint8_t> mGraffitoNoDmgTime{this, "mGraffitoNoDmgTime", 10};
  // 255 is already the largest number this 8-bit type can hold, so a file can only lower it.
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
  // Compared with the ground normal's y: 0.34202015 is the cosine of 70 degrees, and a smaller y
  // means a steeper slope. isSlippery asks for it last, after the forced slip, so it decides
  // something only when it is larger than mForceSlipAngle.
  TParamT<float> mSlipStart{this, "mSlipStart", 0.34202015f};
  // Used by slipFriction in place of a slip set's friction, for status 0x800456 in phase 1 when
  // the player is no longer in water. The ground must give kSlipNormal and the player must not be
  // riding.
  TParamT<float> mWasOnWaterSlip{this, "mWasOnWaterSlip", 0.97f};
  // The same case as mWasOnWaterSlip but while in water, whatever the phase. Its default equals
  // the 0.9 default of mSlipFriction, so it makes no difference until a file changes one of them.
  TParamT<float> mInWaterSlip{this, "mInWaterSlip", 0.9f};
  TParamT<float> mDaduvedRotSp{this, "mDaduvedRotSp", 1.0f};
  TParamT<std::int16_t> mRecoverTimer{this, "mRecoverTimer", 240};
  TParamT<std::int16_t> mHotTimer{this, "mHotTimer", 1200};
  TParamT<float> mFeelDeep{this, "mFeelDeep", 500.0f};
  TParamT<float> mDamageFallHeight{this, "mDamageFallHeight", 1000.0f};
  // This is a cosine and not an angle: 0.5 stands for 60 degrees with a unit normal. Ground with a
  // smaller y slips whatever its kind, so raising the value makes gentler slopes slip. At 0.5, a
  // normal y of 0.45 is forced and 0.55 is not.
  TParamT<float> mForceSlipAngle{this, "mForceSlipAngle", 0.5f};
  // The surfing blocks have their own mClashSpeed, with a default of 40.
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

// Waist and head angles of the upper body, free and while aiming the water gun.
struct TBodyAngleParams : TParamBlock {
  // The path comes from the owner because two files share this layout, one for the free body and
  // one for aiming. Both start from the same defaults, so the two sets differ only through what
  // their files contain.
  explicit TBodyAngleParams(const char* path) : TParamBlock(path) {}
  TParamT<float> mHeadRot{this, "mHeadRot", 0.0f};
  TParamT<float> mWaistRoll{this, "mWaistRoll", 0.0f};
  TParamT<float> mWaistPitch{this, "mWaistPitch", 80.0f};
  // The roll limit starts at 0 while the pitch limit starts at 1000.
  TParamT<std::int16_t> mWaistRollMax{this, "mWaistRollMax", 0};
  TParamT<std::int16_t> mWaistPitchMax{this, "mWaistPitchMax", 1000};
  TParamT<float> mWaistAngleChangeRate{this, "mWaistAngleChangeRate", 0.07f};
};

// Hit cylinder of the punch against a fence and of the kick against a roof.
struct TAttackParams : TParamBlock {
  // Shared by the fence punch and the roof kick, which therefore have equal cylinders until their
  // files say otherwise.
  explicit TAttackParams(const char* path) : TParamBlock(path) {}
  TParamT<float> mRadius{this, "mRadius", 100.0f};
  TParamT<float> mHeight{this, "mHeight", 50.0f};
};

// Jumping: gravity, jump forces and their controls, second and third jump, thrown and trembling.
struct TJumpParams : TParamBlock {
  TJumpParams() : TParamBlock("/Ruvio/Jump.prm") {}
  // Swimming and diving have an mGravity of their own, with defaults of 0.1 and 0.5, so this one
  // belongs to the jump block alone.
  TParamT<float> mGravity{this, "mGravity", 0.8f};
  TParamT<float> mSpinJumpGravity{this, "mSpinJumpGravity", 0.6f};
  TParamT<float> mJumpingMax{this, "mJumpingMax", 80.0f};
  TParamT<float> mJumpSpeedBrake{this, "mJumpSpeedBrake", 0.999f};
  TParamT<float> mJumpAccelControl{this, "mJumpAccelControl", 0.5f};
  TParamT<float> mJumpSlideControl{this, "mJumpSlideControl", 0.5f};
  TParamT<float> mTurnJumpForce{this, "mTurnJumpForce", 62.0f};
  TParamT<float> mFenceSpeed{this, "mFenceSpeed", 2.0f};
  TParamT<float> mFireDownForce{this, "mFireDownForce", 80.0f};
  TParamT<float> mFireDownControl{this, "mFireDownControl", 1.0f};
  TParamT<float> mFireBackVelocity{this, "mFireBackVelocity", 1.0f};
  TParamT<float> mBroadJumpForce{this, "mBroadJumpForce", 80.0f};
  TParamT<float> mBroadJumpForceY{this, "mBroadJumpForceY", 30.0f};
  TParamT<float> mRotateJumpForceY{this, "mRotateJumpForceY", 62.0f};
  TParamT<float> mPopUpSpeedY{this, "mPopUpSpeedY", 5.0f};
  TParamT<float> mPopUpForceYMult{this, "mPopUpForceYMult", 10.0f};
  // The default is negative, unlike mBroadJumpForce, so the value itself carries the direction. A
  // file that drops the minus sign turns the push round.
  TParamT<float> mBackJumpForce{this, "mBackJumpForce", -16.0f};
  TParamT<float> mBackJumpForceY{this, "mBackJumpForceY", 62.0f};
  // Both pound speeds are negative. The super version is the stronger one because it is farther
  // below 0, so a plain "larger is faster" comparison would pick the wrong one.
  TParamT<float> mHipAttackSpeedY{this, "mHipAttackSpeedY", -50.0f};
  TParamT<float> mSuperHipAttackSpeedY{this, "mSuperHipAttackSpeedY", -80.0f};
  TParamT<std::int16_t> mJumpCatchRotXSp{this, "mJumpCatchRotXSp", 256};
  TParamT<std::int16_t> mJumpCatchRotXMax{this, "mJumpCatchRotXMax", 10922};
  TParamT<float> mRotBroadEnableV{this, "mRotBroadEnableV", 30.0f};
  TParamT<float> mRotBroadJumpForce{this, "mRotBroadJumpForce", 60.0f};
  TParamT<float> mRotBroadJumpForceY{this, "mRotBroadJumpForceY", 20.0f};
  TParamT<float> mTrampolineDec{this, "mTrampolineDec", 1.0f};
  TParamT<float> mSecJumpEnableSp{this, "mSecJumpEnableSp", 20.0f};
  TParamT<float> mSecJumpForce{this, "mSecJumpForce", 52.0f};
  // A multiplier of 0 takes its factor out entirely, whereas the matching value of the third jump
  // starts at 0.25.
  TParamT<float> mSecJumpSpeedMult{this, "mSecJumpSpeedMult", 0.0f};
  TParamT<float> mSecJumpXZMult{this, "mSecJumpXZMult", 0.8f};
  TParamT<float> mTriJumpEnableSp{this, "mTriJumpEnableSp", 20.0f};
  TParamT<float> mUltraJumpForce{this, "mUltraJumpForce", 70.0f};
  TParamT<float> mUltraJumpSpeedMult{this, "mUltraJumpSpeedMult", 0.25f};
  TParamT<float> mUltraJumpXZMult{this, "mUltraJumpXZMult", 0.8f};
  TParamT<float> mValleyDepth{this, "mValleyDepth", 500.0f};
  TParamT<float> mThrownAccel{this, "mThrownAccel", 0.5f};
  TParamT<float> mThrownSlide{this, "mThrownSlide", 0.5f};
  TParamT<float> mThrownBrake{this, "mThrownBrake", 0.98f};
  TParamT<float> mTremblePower{this, "mTremblePower", 5.0f};
  TParamT<float> mTrembleAccele{this, "mTrembleAccele", 2.0f};
  TParamT<float> mTrembleBrake{this, "mTrembleBrake", 0.99f};
  TParamT<std::int16_t> mTrembleTime{this, "mTrembleTime", 600};
  TParamT<std::int16_t> mClashAngle{this, "mClashAngle", 13653};
  TParamT<float> mJumpJumpCatchSp{this, "mJumpJumpCatchSp", 50.0f};
  TParamT<float> mGetOffTarboY{this, "mGetOffTarboY", 30.0f};
  TParamT<std::int16_t> mSuperHipAttackCt{this, "mSuperHipAttackCt", 50};
};

// Running and walking, wading.
struct TRunParams : TParamBlock {
  TRunParams() : TParamBlock("/Ruvio/Run.prm") {}
  TParamT<float> mMaxSpeed{this, "mMaxSpeed", 32.0f};
  TParamT<float> mVelMinusBrake{this, "mVelMinusBrake", 1.1f};
  TParamT<float> mAddBase{this, "mAddBase", 1.1f};
  // The default is 1/43 written as a float, so it is meant as a factor: multiplying by it equals
  // dividing by 43.
  TParamT<float> mAddVelDiv{this, "mAddVelDiv", 0.023255814f};
  TParamT<float> mDecStartNrmY{this, "mDecStartNrmY", 0.95f};
  TParamT<float> mDecBrake{this, "mDecBrake", 1.0f};
  TParamT<float> mSoft2Walk{this, "mSoft2Walk", 8.0f};
  TParamT<float> mWalk2Soft{this, "mWalk2Soft", 5.0f};
  TParamT<float> mSoftStepAnmMult{this, "mSoftStepAnmMult", 0.125f};
  TParamT<float> mRunAnmSpeedBase{this, "mRunAnmSpeedBase", 1.0f};
  TParamT<float> mRunAnmSpeedMult{this, "mRunAnmSpeedMult", 0.06f};
  TParamT<float> mMotBlendWalkSp{this, "mMotBlendWalkSp", 1.0f};
  TParamT<float> mMotBlendRunSp{this, "mMotBlendRunSp", 3.0f};
  TParamT<float> mSwimDepth{this, "mSwimDepth", 120.0f};
  TParamT<float> mInWaterBrake{this, "mInWaterBrake", 0.9f};
  TParamT<float> mInWaterAnmBrake{this, "mInWaterAnmBrake", 0.6f};
  TParamT<float> mPumpingSlideSp{this, "mPumpingSlideSp", 0.1f};
  TParamT<float> mPumpingSlideAnmSp{this, "mPumpingSlideAnmSp", 0.5f};
  TParamT<float> mDoJumpCatchSp{this, "mDoJumpCatchSp", 15.0f};
  TParamT<float> mTurnNeedSp{this, "mTurnNeedSp", 10.0f};
  TParamT<std::int16_t> mDashRotSp{this, "mDashRotSp", 100};
};

// Swimming, buoyancy, depth limits and the air supply.
struct TSwimParams : TParamBlock {
  TSwimParams() : TParamBlock("/Ruvio/Swim.prm") {}
  TParamT<float> mStartSp{this, "mStartSp", 1.0f};
  TParamT<float> mMoveSp{this, "mMoveSp", 0.8f};
  TParamT<float> mMoveBrake{this, "mMoveBrake", 1.0f};
  TParamT<std::int16_t> mSwimmingRotSpMin{this, "mSwimmingRotSpMin", 512};
  TParamT<std::int16_t> mSwimmingRotSpMax{this, "mSwimmingRotSpMax", 1024};
  // Has a namesake in TRuvioParams with the same default. Tune this one for the swim block only.
  TParamT<std::int16_t> mPumpingRotSpMin{this, "mPumpingRotSpMin", 256};
  TParamT<std::int16_t> mPumpingRotSpMax{this, "mPumpingRotSpMax", 512};
  TParamT<float> mGravity{this, "mGravity", 0.1f};
  TParamT<float> mWaitBouyancy{this, "mWaitBouyancy", 1.0f};
  TParamT<float> mMoveBouyancy{this, "mMoveBouyancy", 1.0f};
  TParamT<float> mUpDownBrake{this, "mUpDownBrake", 0.95f};
  TParamT<float> mCanJumpDepth{this, "mCanJumpDepth", 1.0f};
  TParamT<float> mEndDepth{this, "mEndDepth", 80.0f};
  TParamT<float> mFloatHeight{this, "mFloatHeight", 120.0f};
  TParamT<float> mStartVMult{this, "mStartVMult", 0.1f};
  TParamT<float> mStartVYMult{this, "mStartVYMult", 0.1f};
  TParamT<float> mRush{this, "mRush", 3.0f};
  TParamT<float> mAnmBrake{this, "mAnmBrake", 0.02f};
  TParamT<float> mPaddleSpeedUp{this, "mPaddleSpeedUp", 0.3f};
  TParamT<float> mPaddleJumpUp{this, "mPaddleJumpUp", 1.0f};
  TParamT<float> mFloatUp{this, "mFloatUp", 2.0f};
  TParamT<float> mWaterLevelCheckHeight{this, "mWaterLevelCheckHeight", 10.0f};
  TParamT<float> mPaddleDown{this, "mPaddleDown", 1.0f};
  TParamT<std::int16_t> mWaitSinkTime{this, "mWaitSinkTime", 50};
  TParamT<float> mCanBreathDepth{this, "mCanBreathDepth", 50.0f};
  TParamT<float> mWaitSinkSpeed{this, "mWaitSinkSpeed", 5.0f};
  // Over a span of 1.0, steps of this size last 1000 steps, while mAirInc at 0.03 covers the same
  // span in 34.
  TParamT<float> mAirDec{this, "mAirDec", 0.001f};
  // Starts equal to mAirDec, so the two rates part only when a file sets them differently.
  TParamT<float> mAirDecDive{this, "mAirDecDive", 0.001f};
  TParamT<float> mAirInc{this, "mAirInc", 0.03f};
};

// Hanging and moving along a ledge.
struct THangingParams : TParamBlock {
  THangingParams() : TParamBlock("/Ruvio/Hanging.prm") {}
  TParamT<float> mMoveSp{this, "mMoveSp", 0.1f};
  TParamT<float> mAnmRate{this, "mAnmRate", 0.5f};
  // By default this lies 400 below mLimitTime. checkValues does not compare the two, so a file can
  // put them in either order.
  TParamT<std::int16_t> mRapidTime{this, "mRapidTime", 2000};
  TParamT<std::int16_t> mLimitTime{this, "mLimitTime", 2400};
  TParamT<float> mAnmRapid{this, "mAnmRapid", 8.0f};
  TParamT<float> mDescentSp{this, "mDescentSp", 10.0f};
};

// Hanging from a roof.
struct THangRoofParams : TParamBlock {
  THangRoofParams() : TParamBlock("/Ruvio/HangRoof.prm") {}
  TParamT<float> mAnmMult{this, "mAnmMult", 0.3f};
};

// Hanging on a wire and jumping off it.
struct TWireParams : TParamBlock {
  TWireParams() : TParamBlock("/Ruvio/Wire.prm") {}
  // The sign matters here: this default is -8, and mRotSpeedTrgHover is the same amount the other
  // way. Keep the signs when changing the sizes.
  TParamT<std::int16_t> mRotSpeed{this, "mRotSpeed", -8};
  TParamT<std::int16_t> mRotSpeedTrgHover{this, "mRotSpeedTrgHover", 8};
  TParamT<std::int16_t> mRotSpeedTrgTurbo{this, "mRotSpeedTrgTurbo", 1000};
  TParamT<std::int16_t> mRotSpeedTrgRocket{this, "mRotSpeedTrgRocket", 1000};
  TParamT<std::int16_t> mRotSpeedMax{this, "mRotSpeedMax", 1400};
  TParamT<std::int16_t> mRotStop{this, "mRotStop", 100};
  TParamT<std::int16_t> mRotGravity{this, "mRotGravity", 20};
  TParamT<float> mRotBrake{this, "mRotBrake", 0.98f};
  TParamT<float> mJumpRate{this, "mJumpRate", 0.09f};
  TParamT<float> mSwingRate{this, "mSwingRate", 0.005f};
  TParamT<float> mWireJumpAccelControl{this, "mWireJumpAccelControl", 0.01f};
  TParamT<float> mWireJumpSlideControl{this, "mWireJumpSlideControl", 0.3f};
  TParamT<float> mWireJumpMult{this, "mWireJumpMult", 5.0f};
  TParamT<float> mWireJumpBase{this, "mWireJumpBase", 20.0f};
  TParamT<float> mWireSwingBrake{this, "mWireSwingBrake", 0.99f};
  TParamT<float> mWireSwingMax{this, "mWireSwingMax", 100.0f};
};

// Pulling a held part of a boss or enemy.
struct TPullParams : TParamBlock {
  // One layout for four files, held in mPull. The oil rates are separate values and start lower
  // than the plain ones, 0.1 against 0.3 and 0.01 against 0.05.
  explicit TPullParams(const char* path) : TParamBlock(path) {}
  TParamT<float> mPullRateV{this, "mPullRateV", 0.3f};
  TParamT<float> mPullRateH{this, "mPullRateH", 0.05f};
  TParamT<float> mOilPullRateV{this, "mOilPullRateV", 0.1f};
  TParamT<float> mOilPullRateH{this, "mOilPullRateH", 0.01f};
};

// Climbing a pole.
struct TBarParams : TParamBlock {
  TBarParams() : TParamBlock("/Ruvio/Bar.prm") {}
  TParamT<float> mClimbSp{this, "mClimbSp", 0.035f};
  TParamT<float> mRotateSp{this, "mRotateSp", 3.0f};
  // The default is exactly 1/256, which a float holds without rounding.
  TParamT<float> mClimbAnmRate{this, "mClimbAnmRate", 0.00390625f};
  TParamT<float> mCatchRadius{this, "mCatchRadius", 100.0f};
  TParamT<float> mCatchAngle{this, "mCatchAngle", 0.8f};
};

// Surfing, per colour (red, yellow, green) on water and on ground.
struct TSurfingParams : TParamBlock {
  // One layout for six files. All six start from the same numbers, so colour and surface make a
  // difference only through the files.
  explicit TSurfingParams(const char* path) : TParamBlock(path) {}
  // The minimum starts above the maximum, 2048 against 1024, so code that reads the pair cannot
  // take an ascending range for granted. A clamp that expects low before high would misbehave with
  // these two.
  TParamT<float> mRotMin{this, "mRotMin", 2048.0f};
  TParamT<float> mRotMax{this, "mRotMax", 1024.0f};
  TParamT<float> mPowMin{this, "mPowMin", 24.0f};
  TParamT<float> mPowMax{this, "mPowMax", 64.0f};
  TParamT<float> mAccel{this, "mAccel", 58.0f};
  // The names mWaistRoll and mWaistPitch also occur in TBodyAngleParams, with other defaults.
  // These belong to one surfing set.
  TParamT<float> mWaistRoll{this, "mWaistRoll", 0.25f};
  TParamT<float> mWaistPitch{this, "mWaistPitch", 170.0f};
  TParamT<std::int16_t> mWaistRollMax{this, "mWaistRollMax", 1024};
  TParamT<std::int16_t> mWaistPitchMax{this, "mWaistPitchMax", 5461};
  TParamT<float> mRoll{this, "mRoll", -0.45f};
  TParamT<float> mPitch{this, "mPitch", -170.0f};
  TParamT<std::int16_t> mRollMax{this, "mRollMax", 16384};
  TParamT<std::int16_t> mPitchMax{this, "mPitchMax", 5461};
  TParamT<float> mAngleChangeRate{this, "mAngleChangeRate", 0.01f};
  TParamT<float> mWaistAngleChangeRate{this, "mWaistAngleChangeRate", 0.01f};
  TParamT<float> mScaleMin{this, "mScaleMin", 0.5f};
  TParamT<float> mScaleMax{this, "mScaleMax", 1.0f};
  // The speeds 24 and 60 leave a width of 36 by default. checkValues tests only that both are
  // finite, not that they differ, so a division by the width cannot rely on it.
  TParamT<float> mScaleMinSpeed{this, "mScaleMinSpeed", 24.0f};
  TParamT<float> mScaleMaxSpeed{this, "mScaleMaxSpeed", 60.0f};
  TParamT<float> mJumpPow{this, "mJumpPow", 42.0f};
  TParamT<float> mJumpXZRatio{this, "mJumpXZRatio", 0.25f};
  TParamT<float> mClashSpeed{this, "mClashSpeed", 40.0f};
  // The jump block has an mClashAngle too, with a default of 13653.
  TParamT<std::int16_t> mClashAngle{this, "mClashAngle", 21845};
};

// Hovering.
struct THHoverParams : TParamBlock {
  THHoverParams() : TParamBlock("/Ruvio/HHover.prm") {}
  TParamT<std::int16_t> mRotSp{this, "mRotSp", 128};
  TParamT<float> mAccelRate{this, "mAccelRate", 0.03f};
  TParamT<float> mBrake{this, "mBrake", 0.95f};
};

// Diving.
struct TDivingParams : TParamBlock {
  TDivingParams() : TParamBlock("/Ruvio/Diving.prm") {}
  TParamT<std::int16_t> mRotSp{this, "mRotSp", 128};
  TParamT<float> mGravity{this, "mGravity", 0.5f};
  TParamT<float> mAccelControl{this, "mAccelControl", 0.02f};
  TParamT<float> mSeaBrake{this, "mSeaBrake", 0.999f};
  TParamT<float> mSeaBrakeY{this, "mSeaBrakeY", 0.98f};
};

// Riding the creature.
struct TTarboParams : TParamBlock {
  TTarboParams() : TParamBlock("/Ruvio/Tarbo.prm") {}
  TParamT<float> mRunTarboMult{this, "mRunTarboMult", 1.2f};
  // At 1.0 this leaves whatever it multiplies unchanged, while the running and turning factors
  // beside it start at 1.2 and 1.5.
  TParamT<float> mJumpTarboMult{this, "mJumpTarboMult", 1.0f};
  TParamT<float> mRotTarboMult{this, "mRotTarboMult", 1.5f};
  TParamT<float> mHeadFront{this, "mHeadFront", 80.0f};
  TParamT<float> mHeadRadius{this, "mHeadRadius", 50.0f};
  TParamT<float> mHoldOutAccCtrlF{this, "mHoldOutAccCtrlF", 0.01f};
  TParamT<float> mHoldOutAccCtrlB{this, "mHoldOutAccCtrlB", 0.023f};
  TParamT<float> mHoldOutSldCtrl{this, "mHoldOutSldCtrl", 0.3f};
  TParamT<float> mDecBrake{this, "mDecBrake", 1.0f};
};

// Effects of jumping into water and running through shallow water.
struct TWaterEffectParams : TParamBlock {
  TWaterEffectParams() : TParamBlock("/Ruvio/WaterEffect.prm") {}
  TParamT<float> mJumpIntoMdlEffectSpY{this, "mJumpIntoMdlEffectSpY", 10.0f};
  TParamT<float> mJumpIntoMinY{this, "mJumpIntoMinY", 20.0f};
  TParamT<float> mJumpIntoMaxY{this, "mJumpIntoMaxY", 50.0f};
  TParamT<float> mJumpIntoScaleMin{this, "mJumpIntoScaleMin", 0.75f};
  TParamT<float> mJumpIntoScaleWidth{this, "mJumpIntoScaleWidth", 1.0f};
  TParamT<float> mRunningRippleSpeed{this, "mRunningRippleSpeed", 30.0f};
  TParamT<float> mRunningRippleDepth{this, "mRunningRippleDepth", 30.0f};
};

// Shaping of the controller input.
struct TControllerParams : TParamBlock {
  TControllerParams() : TParamBlock("/Ruvio/Controller.prm") {}
  // The three trigger values must rise strictly, zero below middle below maximum. The defaults
  // give segments of 60 and 60. If a file makes two of them equal or swaps them, checkValues
  // restores all three, including those that were fine.
  TParamT<std::uint8_t> mAnalogLRToZeroVal{this, "mAnalogLRToZeroVal", 30};
  TParamT<std::uint8_t> mAnalogLRToMiddleVal{this, "mAnalogLRToMiddleVal", 90};
  TParamT<std::uint8_t> mAnalogLRToMaxVal{this, "mAnalogLRToMaxVal", 150};
  TParamT<float> mAnalogLRMiddleLevel{this, "mAnalogLRMiddleLevel", 0.1f};
  TParamT<float> mStartToWalkLevel{this, "mStartToWalkLevel", 15.0f};
  // Allowed from 1 to 59; anything else goes back to 24. A change to the size of the stick history
  // needs the limit in checkValues changed with it.
  TParamT<std::int16_t> mStickRotateTime{this, "mStickRotateTime", 24};
  // More than 64 goes back to 10, while 64 itself is kept.
  TParamT<std::int16_t> mLengthMultTimes{this, "mLengthMultTimes", 10};
  TParamT<float> mLengthMult{this, "mLengthMult", 0.935f};
  TParamT<float> mSquatRotMidAnalog{this, "mSquatRotMidAnalog", 0.7f};
  TParamT<float> mSquatRotMidValue{this, "mSquatRotMidValue", 0.05f};
};

// Goop: sinking, fire, dizziness, erasing footprints.
struct TGraffitoParams : TParamBlock {
  TGraffitoParams() : TParamBlock("/Ruvio/Graffito.prm") {}
  // This is a divisor, so 0 or less is replaced by 240. mSinkDmgTime has the same default but is
  // not part of that check.
  TParamT<std::int16_t> mSinkTime{this, "mSinkTime", 240};
  TParamT<std::int16_t> mSinkDmgTime{this, "mSinkDmgTime", 240};
  TParamT<float> mSinkHeight{this, "mSinkHeight", 150.0f};
  TParamT<float> mSinkMoveMin{this, "mSinkMoveMin", 0.3f};
  TParamT<float> mSinkMoveMax{this, "mSinkMoveMax", 0.5f};
  TParamT<float> mSinkRecover{this, "mSinkRecover", 0.05f};
  TParamT<float> mSinkJumpRateMin{this, "mSinkJumpRateMin", 0.1f};
  TParamT<float> mSinkJumpRateMax{this, "mSinkJumpRateMax", 0.3f};
  TParamT<float> mSinkPumpLimit{this, "mSinkPumpLimit", 0.25f};
  TParamT<float> mSinkDmgDepth{this, "mSinkDmgDepth", 0.25f};
  TParamT<float> mFireHeight{this, "mFireHeight", 1000.0f};
  TParamT<std::int16_t> mDizzySlipCtMax{this, "mDizzySlipCtMax", 1000};
  TParamT<std::int16_t> mDizzyWalkCtMax{this, "mDizzyWalkCtMax", 1000};
  // 32767 is the top of the signed 16-bit range, so a file cannot raise it.
  TParamT<std::int16_t> mDizzyAngleY{this, "mDizzyAngleY", 32767};
  TParamT<float> mDizzyAngleRate{this, "mDizzyAngleRate", 400.0f};
  TParamT<float> mDizzyPowerRate{this, "mDizzyPowerRate", 120.0f};
  TParamT<float> mDizzyPower{this, "mDizzyPower", 20.0f};
  TParamT<std::int16_t> mFireInvincibleTime{this, "mFireInvincibleTime", 150};
  TParamT<std::int16_t> mFootEraseTimes{this, "mFootEraseTimes", 4};
  TParamT<float> mFootEraseSize{this, "mFootEraseSize", 400.0f};
  TParamT<float> mFootEraseFront{this, "mFootEraseFront", 200.0f};
};

// Dirtiness of the body and polluting footprints.
struct TDirtyParams : TParamBlock {
  TDirtyParams() : TParamBlock("/Ruvio/Dirty.prm") {}
  TParamT<float> mIncRunning{this, "mIncRunning", 0.1f};
  TParamT<float> mIncCatching{this, "mIncCatching", 0.3f};
  TParamT<float> mIncSlipping{this, "mIncSlipping", 0.2f};
  TParamT<float> mDecSwimming{this, "mDecSwimming", 0.5f};
  TParamT<float> mDecWaterHit{this, "mDecWaterHit", 0.2f};
  TParamT<float> mDecRotJump{this, "mDecRotJump", 0.1f};
  TParamT<float> mBrakeStartValSlip{this, "mBrakeStartValSlip", 0.99f};
  TParamT<float> mBrakeStartValRun{this, "mBrakeStartValRun", 0.98f};
  TParamT<std::int16_t> mDirtyTimeSlip{this, "mDirtyTimeSlip", 600};
  TParamT<std::int16_t> mDirtyTimeRun{this, "mDirtyTimeRun", 600};
  TParamT<float> mPolSizeSlip{this, "mPolSizeSlip", 200.0f};
  TParamT<float> mPolSizeRun{this, "mPolSizeRun", 80.0f};
  TParamT<float> mPolSizeFootPrint{this, "mPolSizeFootPrint", 200.0f};
  TParamT<float> mPolSizeJump{this, "mPolSizeJump", 200.0f};
  // Despite the name this is compared with the ground normal's y, so it is a cosine: 0.99 is about
  // 8 degrees. isForcedSlip uses it for goop of kind 2 while the player is on the goop. A value
  // nearer to 1 makes even flatter goop slippery.
  TParamT<float> mSlopeAngle{this, "mSlopeAngle", 0.99f};
  TParamT<float> mDirtyMax{this, "mDirtyMax", 200.0f};
  TParamT<float> mSlipAnmSpeed{this, "mSlipAnmSpeed", 3.0f};
  TParamT<float> mSlipRunSp{this, "mSlipRunSp", 0.01f};
  TParamT<float> mSlipCatchSp{this, "mSlipCatchSp", 0.01f};
  TParamT<std::int16_t> mSlipRotate{this, "mSlipRotate", 256};
  TParamT<std::int16_t> mSlipCatchRotate{this, "mSlipCatchRotate", 256};
  TParamT<float> mBrakeSlipNoPollute{this, "mBrakeSlipNoPollute", 0.98f};
  TParamT<std::int16_t> mFogTimeYellow{this, "mFogTimeYellow", 240};
  TParamT<std::int16_t> mFogTimeRed{this, "mFogTimeRed", 600};
};

// Rumble lengths of landing, trampling, ground pound and walls.
struct TRuvioMotorParams : TParamBlock {
  TRuvioMotorParams() : TParamBlock("/Ruvio/RuvioMotor.prm") {}
  TParamT<std::int16_t> mMotorReturn{this, "mMotorReturn", 25};
  TParamT<std::int16_t> mMotorTrample{this, "mMotorTrample", 8};
  TParamT<std::int16_t> mMotorHipDrop{this, "mMotorHipDrop", 15};
  TParamT<std::int16_t> mMotorWall{this, "mMotorWall", 6};
};

// Particles of melting, waves, bubbles and rail-cart sparks.
struct TRuvioParticleParams : TParamBlock {
  TRuvioParticleParams() : TParamBlock("/Ruvio/RuvioParticle.prm") {}
  TParamT<float> mMeltInWaterMax{this, "mMeltInWaterMax", 0.5f};
  TParamT<float> mWaveEmitSpeed{this, "mWaveEmitSpeed", 5.0f};
  TParamT<std::int16_t> mWaveAlphaDec{this, "mWaveAlphaDec", 5};
  TParamT<float> mBubbleDepth{this, "mBubbleDepth", 10.0f};
  TParamT<float> mBodyBubbleSpMin{this, "mBodyBubbleSpMin", 0.0f};
  TParamT<float> mBodyBubbleSpMax{this, "mBodyBubbleSpMax", 40.0f};
  TParamT<float> mBodyBubbleEmitMin{this, "mBodyBubbleEmitMin", 0.0f};
  TParamT<float> mBodyBubbleEmitMax{this, "mBodyBubbleEmitMax", 0.5f};
  TParamT<float> mBubbleToRipple{this, "mBubbleToRipple", 0.3f};
  TParamT<float> mDaduvedWind{this, "mDaduvedWind", 0.001f};
  TParamT<float> mDaduvedSpark{this, "mDaduvedSpark", 0.001f};
};

// The blur and iris blend of dashing.
struct TRuvioEffectParams : TParamBlock {
  TRuvioEffectParams() : TParamBlock("/Ruvio/RuvioEffect.prm") {}
  // An amount that grows by 1/30 a step goes from 0 to 1 in 30 steps. mDashDec is half of that, so
  // the way back takes 60.
  TParamT<float> mDashInc{this, "mDashInc", 0.033333335f};
  TParamT<float> mDashDec{this, "mDashDec", 0.016666668f};
  // The type holds 0 to 255, so 180 is about 71 percent of the largest value.
  TParamT<std::uint8_t> mDashMaxBlendInBlur{this, "mDashMaxBlendInBlur", 180};
  TParamT<std::uint8_t> mDashMaxBlendInIris{this, "mDashMaxBlendInIris", 180};
  TParamT<float> mDashBlendScale{this, "mDashBlendScale", 0.2f};
};

// Slipping and sliding, per kind of ground (the slip rules below pick one).
struct TSlipParams : TParamBlock {
  // One layout for the eight files in mSlip. All eight have the same defaults, so until files are
  // loaded it makes no difference which block a rule picks: the friction is 0.9 for each of them.
  explicit TSlipParams(const char* path) : TParamBlock(path) {}
  // Read through slipFriction, which can also answer with one of the two water values in
  // TRuvioParams instead.
  TParamT<float> mSlipFriction{this, "mSlipFriction", 0.9f};
  // The four acceleration values are picked by slopeAccelBlock. That rule gives ground of kind 2
  // the kSlip45 set at any slope, unless the slip is forced.
  TParamT<float> mSlopeAcceleUp{this, "mSlopeAcceleUp", 0.0f};
  TParamT<float> mSlopeAcceleDown{this, "mSlopeAcceleDown", 0.0f};
  TParamT<float> mSlideAcceleUp{this, "mSlideAcceleUp", 0.0f};
  TParamT<float> mSlideAcceleDown{this, "mSlideAcceleDown", 0.0f};
  // Picked by slideStopNormalBlock, while mSlideStopCatch goes by missJumpBlock. On plain ground
  // the first rule lands in kSlipWaterSlope and the second in kSlipNormal, so the two stop speeds
  // can come from different files.
  TParamT<float> mSlideStopNormal{this, "mSlideStopNormal", 15.0f};
  TParamT<float> mSlideStopCatch{this, "mSlideStopCatch", 15.0f};
  // Picked by jumpEnableBlock, which may answer -1. That must be tested before it is used as an
  // index into mSlip.
  TParamT<std::uint8_t> mJumpEnable{this, "mJumpEnable", 1};
  // Picked by missJumpBlock, which gives a valid index for any ground.
  TParamT<std::uint8_t> mMissJump{this, "mMissJump", 1};
  TParamT<std::int16_t> mSlideAngleYSp{this, "mSlideAngleYSp", 512};
  // Picked by stickSlideMultBlock, so the values in the two water files are not reached through
  // that rule.
  TParamT<float> mStickSlideMult{this, "mStickSlideMult", 0.05f};
};

// Upper body: pumping timing and head angles.
struct TUpperBodyParams : TParamBlock {
  TUpperBodyParams() : TParamBlock("/Ruvio/UpperBody.prm") {}
  TParamT<std::int16_t> mPumpWaitTime{this, "mPumpWaitTime", 10};
  // Multiplied by the pad's right trigger level in updateUpperBody to get the pump animation's
  // rate, so with the level at 0 the rate is 0 too.
  TParamT<float> mPumpAnmSpeed{this, "mPumpAnmSpeed", 0.01f};
  // Hovering and facing a wall use the same negative angle, and mFeelDeepHeadAngle is its exact
  // opposite.
  TParamT<std::int16_t> mHoverHeadAngle{this, "mHoverHeadAngle", -8192};
  TParamT<std::int16_t> mFeelDeepHeadAngle{this, "mFeelDeepHeadAngle", 8192};
  TParamT<std::int16_t> mFrontWallHeadAngle{this, "mFrontWallHeadAngle", -8192};
};

// Damage taken, per source: health lost, knock-down type, water spilled, rumble, minimum knock-back speed, dirt, invincibility frames.
struct TDamageParams : TParamBlock {
  // Serves both the damage of actors and goop in mDamage and the map files in mDmgMapCode. The
  // defaults are the same for each source: 1 health, down type 1 and no water spilled.
  explicit TDamageParams(const char* path) : TParamBlock(path) {}
  TParamT<std::uint8_t> mDamage{this, "mDamage", 1};
  TParamT<std::uint8_t> mDownType{this, "mDownType", 1};
  TParamT<std::uint8_t> mWaterEmit{this, "mWaterEmit", 0};
  // Only 8 bits wide, so 255 is the limit, whereas the rumble lengths in TRuvioMotorParams have 16
  // bits.
  TParamT<std::uint8_t> mMotor{this, "mMotor", 25};
  TParamT<float> mMinSpeed{this, "mMinSpeed", 16.0f};
  TParamT<float> mDirty{this, "mDirty", 0.0f};
  TParamT<std::int16_t> mInvincibleTime{this, "mInvincibleTime", 300};
};

// The warp-in demo.
struct TAutoDemoParams : TParamBlock {
  TAutoDemoParams() : TParamBlock("/Ruvio/AutoDemo.prm") {}
  TParamT<std::int16_t> mWarpInBallsDispTime{this, "mWarpInBallsDispTime", 6};
  TParamT<std::int16_t> mWarpInBallsTime{this, "mWarpInBallsTime", 70};
  TParamT<std::int16_t> mWarpInCapturedTime{this, "mWarpInCapturedTime", 120};
  TParamT<float> mWarpInTremble{this, "mWarpInTremble", 15.0f};
  TParamT<float> mWarpInVecBase{this, "mWarpInVecBase", 0.3f};
  TParamT<float> mWarpTransTremble{this, "mWarpTransTremble", 50.0f};
  TParamT<std::int16_t> mReadRotSp{this, "mReadRotSp", 1024};
};

// Voices.
struct TSoundParams : TParamBlock {
  TSoundParams() : TParamBlock("/Ruvio/Sound.prm") {}
  TParamT<float> mStartFallVoiceSpeed{this, "mStartFallVoiceSpeed", 60.0f};
};

// The strip along which the player walks on the title and file-select screen.
struct TOptionParams : TParamBlock {
  TOptionParams() : TParamBlock("/Ruvio/Option.prm") {}
  TParamT<float> mZ{this, "mZ", -1000.0f};
  // The strip runs from 846 to 2000 by default, a width of 1154. checkValues does not test that
  // the minimum stays below the maximum.
  TParamT<float> mXMin{this, "mXMin", 846.0f};
  TParamT<float> mXMax{this, "mXMax", 2000.0f};
};

// Where the slip rules look: the ground triangle's kind and normal y, the goop under the player.
struct TSlipGround {
  // As constructed this is flat ground of kind 0 without goop. With the default parameters
  // isSlippery is then false, jumpEnableBlock gives -1 and missJumpBlock gives kSlipNormal. The
  // kind keeps its high bits; the rules mask them off where they do not matter.
  std::uint16_t kind = 0;
  // 1 is level ground and smaller values are steeper, so each steepness test asks whether ny is
  // below a limit.
  float ny = 1.0f;
  // Counts only together with onGoop: kind 2 with onGoop false forces nothing.
  std::int32_t goopKind = 0;
  bool onGoop = false;
};

// Every block of the player, in load order.
struct TPlayerParams {
  // Must equal the number of blocks the constructor lists. A new block therefore needs three
  // changes: the member, its place in the constructor and this number. A longer mDamage or mSlip
  // changes the sum as well, since the constructor walks those arrays whole.
  static constexpr std::int32_t kBlockCount = 73;

  TRuvioParams mRuvio;
  TBodyAngleParams mBodyAngleFree{"/Ruvio/BodyAngleFree.prm"};
  TBodyAngleParams mBodyAngleWaterGun{"/Ruvio/BodyAngleWaterGun.prm"};
  TAttackParams mAttackFencePunch{"/Ruvio/AttackFencePunch.prm"};
  TAttackParams mAttackKickRoof{"/Ruvio/AttackKickRoof.prm"};
  TJumpParams mJump;
  TRunParams mRun;
  TSwimParams mSwim;
  THangingParams mHanging;
  THangRoofParams mHangRoof;
  TWireParams mWire;
  // The array is used whole by the constructor, so its four blocks are loaded one after the other
  // in this order.
  TPullParams mPull[4] = {TPullParams("/Ruvio/PullParamBGBeak.prm"), TPullParams("/Ruvio/PullParamBGTentacle.prm"),
                          TPullParams("/Ruvio/PullParamBGFireWanWanBossTail.prm"),
                          TPullParams("/Ruvio/PullParamFireWanWanTail.prm")};
  TBarParams mBar;
  // Water and ground alternate and the colours go in pairs, so the index is colour times 2, plus 1
  // for ground. Yellow is colour 1, which makes yellow ground 1 * 2 + 1 = 3.
  TSurfingParams mSurfing[6] = {TSurfingParams("/Ruvio/SurfingWaterRed.prm"),    TSurfingParams("/Ruvio/SurfingGroundRed.prm"),
                                TSurfingParams("/Ruvio/SurfingWaterYellow.prm"), TSurfingParams("/Ruvio/SurfingGroundYellow.prm"),
                                TSurfingParams("/Ruvio/SurfingWaterGreen.prm"),  TSurfingParams("/Ruvio/SurfingGroundGreen.prm")};
  THHoverParams mHHover;
  TDivingParams mDiving;
  // These are the numbers for riding; the creature itself is a separate object that the player
  // holds under the same name.
  TTarboParams mTarbo;
  TWaterEffectParams mWaterEffect;
  TControllerParams mController;
  TGraffitoParams mGraffito;
  TDirtyParams mDirty;
  TRuvioMotorParams mMotor;
  TRuvioParticleParams mParticle;
  TRuvioEffectParams mEffect;
  enum : std::int32_t {
    // These numbers are indexes into mSlip, so their order must match the files listed below:
    // kSlip45 is 4 and finds SlipParam45.prm. A new kind goes before kSlipCount and needs its file
    // at the same place in the list.
    kSlipNormal, kSlipOil, kSlipAll, kSlipAllSlider, kSlip45, kSlipWaterSlope, kSlipWaterGround, kSlipTarbo, kSlipCount
  };
  TSlipParams mSlip[kSlipCount] = {
      TSlipParams("/Ruvio/SlipParamNormal.prm"),     TSlipParams("/Ruvio/SlipParamOil.prm"),
      TSlipParams("/Ruvio/SlipParamAll.prm"),        TSlipParams("/Ruvio/SlipParamAll_Slider.prm"),
      TSlipParams("/Ruvio/SlipParam45.prm"),         TSlipParams("/Ruvio/SlipParamWaterSlope.prm"),
      TSlipParams("/Ruvio/SlipParamWaterGround.prm"), TSlipParams("/Ruvio/SlipParamTarbo.prm")};
  // The player reads this block directly when it works out the pump rate.
  TUpperBodyParams mUpperBody;
  // The damage of actors and goop; the map's files 0 to 9 follow.
  enum : std::int32_t {
    // These are indexes into mDamage and must keep the order of its file list. The 19 names before
    // kDmgCount match its 19 entries. Inserting a name in the middle without moving the files
    // would shift each later source onto its neighbour's values.
    kDmgEnemyCommon, kDmgHamukuri, kDmgNamekuri, kDmgHinokuri, kDmgFire, kDmgBGTentacle, kDmgBossEel,
    kDmgHanachanBoss, kDmgPoihana, kDmgKiller, kDmgLampTrapIron, kDmgLampTrapSpike, kDmgEnemyRuvio,
    kDmgCannotBreath, kDmgGraffitoFire, kDmgGraffitoPoison, kDmgGraffitoElec, kDmgGraffitoLava,
    kDmgGraffitoWaterSurface, kDmgCount
  };
  TDamageParams mDamage[kDmgCount] = {
      TDamageParams("/Ruvio/DmgEnemyCommon.prm"),   TDamageParams("/Ruvio/DmgHamukuri.prm"),
      TDamageParams("/Ruvio/DmgNamekuri.prm"),      TDamageParams("/Ruvio/DmgHinokuri.prm"),
      TDamageParams("/Ruvio/DmgFire.prm"),          TDamageParams("/Ruvio/DmgBGTentacle.prm"),
      TDamageParams("/Ruvio/DmgBossEel.prm"),       TDamageParams("/Ruvio/DmgHanachanBoss.prm"),
      TDamageParams("/Ruvio/DmgPoihana.prm"),       TDamageParams("/Ruvio/DmgKiller.prm"),
      TDamageParams("/Ruvio/DmgLampTrapIron.prm"),  TDamageParams("/Ruvio/DmgLampTrapSpike.prm"),
      TDamageParams("/Ruvio/DmgEnemyRuvio.prm"),    TDamageParams("/Ruvio/DmgCannotBreath.prm"),
      TDamageParams("/Ruvio/DmgGraffitoFire.prm"),  TDamageParams("/Ruvio/DmgGraffitoPoison.prm"),
      TDamageParams("/Ruvio/DmgGraffitoElec.prm"),  TDamageParams("/Ruvio/DmgGraffitoLava.prm"),
      TDamageParams("/Ruvio/DmgGraffitoWaterSurface.prm")};
  // The map-damage files 0 to 9.
  TDamageParams mDmgMapCode[10] = {
      TDamageParams("/Ruvio/DmgMapCode0.prm"), TDamageParams("/Ruvio/DmgMapCode1.prm"),
      TDamageParams("/Ruvio/DmgMapCode2.prm"), TDamageParams("/Ruvio/DmgMapCode3.prm"),
      TDamageParams("/Ruvio/DmgMapCode4.prm"), TDamageParams("/Ruvio/DmgMapCode5.prm"),
      TDamageParams("/Ruvio/DmgMapCode6.prm"), TDamageParams("/Ruvio/DmgMapCode7.prm"),
      TDamageParams("/Ruvio/DmgMapCode8.prm"), TDamageParams("/Ruvio/DmgMapCode9.prm")};
  TAutoDemoParams mAutoDemo;
  TSoundParams mSound;
  // Last in load order, at index 72 of mBlocks.
  TOptionParams mOption;

  // Sets up mBlocks but reads no files, so a new object holds the compiled-in defaults until
  // loadAll is called. checkValues relies on this for its reference copy.
  TPlayerParams();
  // Copying is ruled out because mBlocks points at the object's own members: a copied array would
  // still point into the source, and loading the copy would change the wrong object.
  TPlayerParams(const TPlayerParams&) = delete;
  TPlayerParams& operator=(const TPlayerParams&) = delete;
  // Every block, in load order.
  TParamBlock* mBlocks[kBlockCount];

  // The slip queries of the ground; each block's number is one of kSlip*.
  bool isSlippery(const TSlipGround& g) const;
  // -1: jumping is allowed whatever the blocks say.
  std::int32_t jumpEnableBlock(const TSlipGround& g) const;
  // The basis for two further rules, slopeAccelBlock and stickSlideMultBlock, and for
  // slipFriction, so a change here reaches all of them.
  std::int32_t missJumpBlock(const TSlipGround& g) const;  // also mSlideStopCatch
  std::int32_t slideStopNormalBlock(const TSlipGround& g) const;
  // Also mSlideAcceleUp/Down and mSlideAngleYSp: steep ground's set for every kind-2 slope.
  std::int32_t slopeAccelBlock(const TSlipGround& g) const;
  // Never a water set.
  std::int32_t stickSlideMultBlock(const TSlipGround& g) const;
  // The status decides a few cases: the oil slip's own set, the ride creature's, the water slip's
  // values (phase 1: just left the water; in water wins).
  float slipFriction(const TSlipGround& g, std::uint32_t status, std::uint16_t phase, bool riding, bool inWater) const;
  // A damaging triangle's value picks its file; values outside 0 to 9 pick file 0.
  const TDamageParams& mapDamage(std::int32_t value) const { return mDmgMapCode[value >= 0 && value <= 9 ? value : 0]; }

  // Loads every block, then puts back the default of each value that would index, size or divide
  // out of range, logging the file and the name. Returns the number of values put back.
  std::int32_t loadAll();
  // The range checks alone, for blocks filled by other means.
  std::int32_t checkValues();
};

}  // namespace ruvio
