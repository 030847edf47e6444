// The water gun's parameter files: one per nozzle and one for the backpack, read over
// compiled-in defaults from "/Ruvio/WaterGun/" and "/Ruvio/".
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"

namespace ruvio {

// One nozzle: its drops, tank, recoil, elevation and charge.
struct TWaterNozzleParams : TParamBlock {
  explicit TWaterNozzleParams(const char* path) : TParamBlock(path) {}
  TParamT<std::uint8_t> mRocketType{this, "mRocketType", 0};
  TParamT<float> mNum{this, "mNum", 1.0f};
  TParamT<std::int16_t> mAttack{this, "mAttack", 1};
  TParamT<float> mDirTremble{this, "mDirTremble", 0.01f};
  TParamT<float> mEmitPow{this, "mEmitPow", 40.0f};
  TParamT<float> mEmitCtrl{this, "mEmitCtrl", 1.0f};
  TParamT<float> mPowTremble{this, "mPowTremble", 1.0f};
  TParamT<float> mSize{this, "mSize", 40.0f};
  TParamT<float> mSizeTremble{this, "mSizeTremble", 16.0f};
  TParamT<std::int32_t> mAmountMax{this, "mAmountMax", 2100};
  TParamT<float> mReactionPow{this, "mReactionPow", 0.0f};
  TParamT<float> mReactionY{this, "mReactionY", 0.0f};
  TParamT<std::int16_t> mDecRate{this, "mDecRate", 0};
  TParamT<std::int16_t> mTriggerRate{this, "mTriggerRate", 256};
  TParamT<std::int32_t> mDamageLoss{this, "mDamageLoss", 250};
  TParamT<float> mSuckRate{this, "mSuckRate", 0.1f};
  TParamT<float> mHitRadius{this, "mHitRadius", 50.0f};
  TParamT<float> mHitHeight{this, "mHitHeight", 80.0f};
  TParamT<std::int16_t> mLAngleBase{this, "mLAngleBase", 4096};
  TParamT<std::int16_t> mLAngleNormal{this, "mLAngleNormal", 12000};
  TParamT<std::int16_t> mLAngleSquat{this, "mLAngleSquat", 12000};
  TParamT<std::int16_t> mLAngleMin{this, "mLAngleMin", -8192};
  TParamT<std::int16_t> mLAngleMax{this, "mLAngleMax", 8192};
  TParamT<float> mLAngleChase{this, "mLAngleChase", 0.1f};
  TParamT<float> mSizeMinPressure{this, "mSizeMinPressure", 0.0f};
  TParamT<float> mSizeMaxPressure{this, "mSizeMaxPressure", 1.0f};
  TParamT<float> mNumMin{this, "mNumMin", 1.0f};
  TParamT<std::int16_t> mAttackMin{this, "mAttackMin", 1};
  TParamT<float> mDirTrembleMin{this, "mDirTrembleMin", 0.01f};
  TParamT<float> mEmitPowMin{this, "mEmitPowMin", 40.0f};
  TParamT<float> mSizeMin{this, "mSizeMin", 40.0f};
  TParamT<float> mMotorPowMin{this, "mMotorPowMin", 5.0f};
  TParamT<float> mMotorPowMax{this, "mMotorPowMax", 25.0f};
  TParamT<float> mReactionPowMin{this, "mReactionPowMin", 0.0f};
  TParamT<float> mInsidePressureDec{this, "mInsidePressureDec", 100.0f};
  TParamT<float> mInsidePressureMax{this, "mInsidePressureMax", 4500.0f};
  TParamT<std::int16_t> mTriggerTime{this, "mTriggerTime", 1};
  TParamT<std::int16_t> mType{this, "mType", 0};
  TParamT<std::int16_t> mSideAngleMaxSide{this, "mSideAngleMaxSide", 16384};
  TParamT<std::int16_t> mSideAngleMaxFront{this, "mSideAngleMaxFront", 16384};
  TParamT<std::int16_t> mSideAngleMaxBack{this, "mSideAngleMaxBack", 8192};
  TParamT<float> mRButtonMult{this, "mRButtonMult", 10000.0f};
  TParamT<float> mEmitPowScale{this, "mEmitPowScale", 10.0f};
};

// The backpack as a whole: hover height, the turbo propeller, nozzle swaps.
struct TWaterGunParams : TParamBlock {
  TWaterGunParams() : TParamBlock("/Ruvio/WaterGun.prm") {}
  TParamT<float> mRocketHeight{this, "mRocketHeight", 1500.0f};
  TParamT<float> mHoverHeight{this, "mHoverHeight", 160.0f};
  TParamT<float> mLAngleNormal{this, "mLAngleNormal", 60.0f};
  TParamT<float> mNozzleAngleYSpeed{this, "mNozzleAngleYSpeed", 1.0f};
  TParamT<float> mNozzleAngleYBrake{this, "mNozzleAngleYBrake", 0.995f};
  TParamT<std::int16_t> mNozzleAngleYSpeedMax{this, "mNozzleAngleYSpeedMax", 8192};
  TParamT<std::int16_t> mHoverRotMax{this, "mHoverRotMax", 8192};
  TParamT<float> mHoverSmooth{this, "mHoverSmooth", 0.05f};
  TParamT<float> mChangeSpeed{this, "mChangeSpeed", 0.1f};
};

// Every block of the water gun, in load order. The burst file is read twice, once for each
// spraying nozzle's burst part.
struct TWaterGunParamSet {
  enum : std::int32_t { kSpray, kSprayBurst, kRocket, kPlain, kTarboMouth, kTarboBurst, kHover, kTurbo, kNozzleBlocks };
  // Drop types are files 0 to 16.
  static constexpr std::int16_t kDropTypes = 17;

  TWaterNozzleParams mNozzle[kNozzleBlocks] = {
      TWaterNozzleParams("/Ruvio/WaterGun/NozzleDeform.prm"),   TWaterNozzleParams("/Ruvio/WaterGun/NozzleDeformBomb.prm"),
      TWaterNozzleParams("/Ruvio/WaterGun/NozzleTrgRocket.prm"), TWaterNozzleParams("/Ruvio/WaterGun/NozzleDiving.prm"),
      TWaterNozzleParams("/Ruvio/WaterGun/NozzleTarboMouth.prm"),
      TWaterNozzleParams("/Ruvio/WaterGun/NozzleDeformBomb.prm"),
      TWaterNozzleParams("/Ruvio/WaterGun/NozzleTrgHover.prm"), TWaterNozzleParams("/Ruvio/WaterGun/NozzleTrgTurbo.prm")};
  TWaterGunParams mGun;

  // Loads every block, then puts back the defaults of values that would index or size out of
  // range, logging the file and the name. Returns the number of values put back.
  std::int32_t loadAll();
  std::int32_t checkValues();
};

}  // namespace ruvio
