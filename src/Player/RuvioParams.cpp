// Loading the player's parameter files and keeping the values that index, size or divide in range.
#include "Player/RuvioParams.h"
#include "Player/WaterGunParams.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace ruvio {
namespace {

// Returns true so that callers can add it to their count as 1. The log gives the file as well as
// the name because names such as mGravity occur in several blocks. Callers spell out T, since a
// plain 24 would be deduced as int and clash with a 16-bit parameter.
template <class T>
bool keepDefault(const TParamBlock& block, TParamT<T>& value, const T& fallback) {
  std::fprintf(stderr, "[player] %s: %s out of range, default kept\n", block.mPath, value.mName);
  value.set(fallback);
  return true;
}

}  // namespace

// Fills mBlocks in load order. The groups add up to 11 + 4 + 1 + 6 + 10 + 8 + 1 + 19 + 10 + 3 =
// 73, which must equal kBlockCount: one block more would write past the array, one less would
// leave a slot unset.
TPlayerParams::TPlayerParams() {
  TParamBlock** at = mBlocks;
  for (TParamBlock* b : std::initializer_list<TParamBlock*>{&mRuvio, &mBodyAngleFree, &mBodyAngleWaterGun,
                                                            &mAttackFencePunch, &mAttackKickRoof, &mJump, &mRun,
                                                            &mSwim, &mHanging, &mHangRoof, &mWire}) {
    *at++ = b;
  }
  for (TPullParams& b : mPull) *at++ = &b;
  *at++ = &mBar;
  for (TSurfingParams& b : mSurfing) *at++ = &b;
  for (TParamBlock* b : std::initializer_list<TParamBlock*>{&mHHover, &mDiving, &mTarbo, &mWaterEffect, &mController,
                                                            &mGraffito, &mDirty, &mMotor, &mParticle, &mEffect}) {
    *at++ = b;
  }
  for (TSlipParams& b : mSlip) *at++ = &b;
  *at++ = &mUpperBody;
  for (TDamageParams& b : mDamage) *at++ = &b;
  for (TDamageParams& b : mDmgMapCode) *at++ = &b;
  *at++ = &mAutoDemo;
  *at++ = &mSound;
  *at++ = &mOption;
}

std::int32_t TPlayerParams::loadAll() {
  // Everything is loaded before anything is checked, because the checks look at the final values.
  for (TParamBlock* b : mBlocks) b->load();
  return checkValues();
}

std::int32_t TPlayerParams::checkValues() {
  std::int32_t kept = 0;
  // The stick history holds 60 angles and the step that drops the oldest reads one past the count.
  TControllerParams& c = mController;
  // So 59 is the largest count allowed, and 0 or 60 goes back to 24.
  if (c.mStickRotateTime.get() < 1 || c.mStickRotateTime.get() > 59) {
    kept += keepDefault<std::int16_t>(c, c.mStickRotateTime, 24);
  }
  // The trigger curve divides by the widths of its two rising segments.
  if (!(c.mAnalogLRToZeroVal.get() < c.mAnalogLRToMiddleVal.get() &&
        c.mAnalogLRToMiddleVal.get() < c.mAnalogLRToMaxVal.get())) {
    // All three go back together, since restoring one could leave the order broken: with 100, 90
    // and 150 in the file, resetting only the middle to 90 would change nothing.
    keepDefault<std::uint8_t>(c, c.mAnalogLRToZeroVal, 30);
    keepDefault<std::uint8_t>(c, c.mAnalogLRToMiddleVal, 90);
    keepDefault<std::uint8_t>(c, c.mAnalogLRToMaxVal, 150);
    kept += 3;
  }
  if (c.mLengthMultTimes.get() > 64) kept += keepDefault<std::int16_t>(c, c.mLengthMultTimes, 10);
  // The sink amount is divided by the sink time.
  if (mGraffito.mSinkTime.get() <= 0) kept += keepDefault<std::int16_t>(mGraffito, mGraffito.mSinkTime, 240);
  if (mRuvio.mHPMax.get() <= 0) kept += keepDefault<std::int16_t>(mRuvio, mRuvio.mHPMax, 8);
  // In static storage, never in a stage's heap (the blocks allocate nothing).
  static const TPlayerParams defaults;
  // The defaults object is never loaded, and both objects fill mBlocks in the same order, so index
  // i names the same block in each.
  for (std::size_t i = 0; i < kBlockCount; ++i) kept += mBlocks[i]->keepFiniteFloats(*defaults.mBlocks[i]);
  return kept;
}

std::int32_t TWaterGunParamSet::loadAll() {
  for (TWaterNozzleParams& b : mNozzle) b.load();
  mGun.load();
  return checkValues();
}

std::int32_t TWaterGunParamSet::checkValues() {
  std::int32_t kept = 0;
  for (TWaterNozzleParams& b : mNozzle) {
    // The temporary gets the same path but is not loaded, so it supplies the compiled-in values.
    kept += b.keepFiniteFloats(TWaterNozzleParams(b.mPath));
    // The trigger nozzles' charge is divided by its limit.
    if (!(b.mInsidePressureMax.get() > 0.0f)) kept += keepDefault<float>(b, b.mInsidePressureMax, 4500.0f);
    // The drop type picks one of the drop-type files.
    if (b.mType.get() < 0 || b.mType.get() >= kDropTypes) kept += keepDefault<std::int16_t>(b, b.mType, 0);
    // The tank's size divides the water amount into the tank's fill.
    if (b.mAmountMax.get() <= 0) kept += keepDefault<std::int32_t>(b, b.mAmountMax, 2100);
  }
  kept += mGun.keepFiniteFloats(TWaterGunParams());
  return kept;
}

namespace {

// This is the cosine of 30 degrees, so with a unit normal the test ny < kSteep45 picks slopes
// steeper than 30 degrees.
constexpr float kSteep45 = 0.8660254f;

// These are exact matches without a mask, so 0x400C is not a slider.
bool isSlider(std::uint16_t kind) { return kind == 0x000C || kind == 0x800C || kind == 0xA00C; }

}  // namespace

// Forced slip: kind 1, steep goop of kind 2, or steeper than the force-slip limit.
static bool isForcedSlip(const TPlayerParams& p, const TSlipGround& g) {
  // The mask drops the two top bits: 0x8001 and 0x4001 count as kind 1 too.
  if ((g.kind & 0x3FFF) == 1) return true;
  // With the default limit 0.99, goop of kind 2 forces a slip at ny 0.98 but not at 0.995.
  if (g.goopKind == 2 && g.onGoop && g.ny < p.mDirty.mSlopeAngle.get()) return true;
  return g.ny < p.mRuvio.mForceSlipAngle.get();
}

bool TPlayerParams::isSlippery(const TSlipGround& g) const {
  if (isForcedSlip(*this, g) || isSlider(g.kind)) return true;
  // Kind 3 escapes the plain steepness test below, but not the forced slip tested above.
  if ((g.kind & 0x7FFF) == 3) return false;
  if ((g.kind & 0x7FFF) == 2 && g.ny < kSteep45) return true;
  return g.ny < mRuvio.mSlipStart.get();
}

std::int32_t TPlayerParams::jumpEnableBlock(const TSlipGround& g) const {
  if (isForcedSlip(*this, g)) return kSlipAll;
  if (isSlider(g.kind)) return kSlipAllSlider;
  // Here kind 2 gets its set at any slope, unlike in missJumpBlock.
  if ((g.kind & 0x7FFF) == 2) return kSlip45;
  if ((g.kind & 0x3FFF) == 4) return g.ny > 0.99f ? kSlipWaterGround : kSlipWaterSlope;
  return -1;
}

std::int32_t TPlayerParams::missJumpBlock(const TSlipGround& g) const {
  if (isForcedSlip(*this, g)) return kSlipAll;
  if (isSlider(g.kind)) return kSlipAllSlider;
  if ((g.kind & 0x7FFF) == 2 && g.ny < kSteep45) return kSlip45;
  if ((g.kind & 0x3FFF) == 4) return g.ny > 0.99f ? kSlipWaterGround : kSlipWaterSlope;
  return kSlipNormal;
}

std::int32_t TPlayerParams::slideStopNormalBlock(const TSlipGround& g) const {
  if (isForcedSlip(*this, g)) return kSlipAll;
  if (isSlider(g.kind)) return kSlipAllSlider;
  if ((g.kind & 0x7FFF) == 2 && g.ny < kSteep45) return kSlip45;
  if ((g.kind & 0x3FFF) == 4 && g.ny > 0.99f) return kSlipWaterGround;
  // Ground that matches no rule ends in the water-slope set here, while missJumpBlock ends in
  // kSlipNormal.
  return kSlipWaterSlope;
}

std::int32_t TPlayerParams::slopeAccelBlock(const TSlipGround& g) const {
  const std::int32_t block = missJumpBlock(g);
  // At ny 0.9 ground of kind 2 is too flat for missJumpBlock and comes back as kSlipNormal; this
  // turns it into kSlip45. Forced slips and sliders keep their own sets.
  if (block != kSlipAll && block != kSlipAllSlider && (g.kind & 0x7FFF) == 2) return kSlip45;
  return block;
}

std::int32_t TPlayerParams::stickSlideMultBlock(const TSlipGround& g) const {
  const std::int32_t block = slopeAccelBlock(g);
  return block == kSlipWaterGround || block == kSlipWaterSlope ? kSlipNormal : block;
}

float TPlayerParams::slipFriction(const TSlipGround& g, std::uint32_t status, std::uint16_t phase, bool riding,
                                  bool inWater) const {
  // The oil status is tested first, so it overrides even a forced slip.
  if (status == 0x84045D) return mSlip[kSlipOil].mSlipFriction.get();
  const std::int32_t block = missJumpBlock(g);
  // Special ground beats riding: the creature's own set counts only where the ground gives
  // kSlipNormal.
  if (block != kSlipNormal) return mSlip[block].mSlipFriction.get();
  if (riding) return mSlip[kSlipTarbo].mSlipFriction.get();
  if (status == 0x800456) {
    if (inWater) return mRuvio.mInWaterSlip.get();
    if (phase == 1) return mRuvio.mWasOnWaterSlip.get();
  }
  return mSlip[kSlipNormal].mSlipFriction.get();
}

}  // namespace ruvio
