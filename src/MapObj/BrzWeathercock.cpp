#include "MapObj/BrzWeathercock.h"

#include <cmath>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"

namespace {

void rotationFromTables(Mtx out, char axis, float degrees) {
  const std::int16_t a = degToAngle16(degrees);
  MTXMakeRotationSinCos(out, axis, ZMathSinS16(a), ZMathCosS16(a));
}

}  // namespace

void BrzWeathercock::afterLoad() {
  HideObjBase::afterLoad();
  // A blue coin already collected has disarmed the base: it is not let out a second time.
  mReleaseArmed = mItem != nullptr && mArmed;
}

bool BrzWeathercock::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgArm && sender != nullptr && isCoinKind(*sender)) {
    mReleaseArmed = true;
    return true;
  }
  return MapObjBase::receiveMessage(sender, message);
}

void BrzWeathercock::initMapObj() {
  MapObjBase::initMapObj();
  if (mObjData == nullptr || mObjData->actorKind != kWeathercockKind) return;
  mSpinAxis = kAxisY;
  mSpinMax = 10.0f;
  mSpinGain = 0.5f;
  mSpinBrake = 0.01f;
}

bool BrzWeathercock::hitByWater(HitActor*) {
  if (std::fabs(mSpinSpeed) < mSpinMax) {
    mSpinSpeed += mSpinGain;
    return true;
  }
  if (!mReleaseArmed) return true;
  MapObjBase* item = itemToRelease();
  if (item == nullptr) return true;
  launchItemFrom(*this, *item, kReleaseHeight, mLaunchSpeed, mUpSpeed);
  adoptReleased(*item);
  mReleaseArmed = false;
  return true;
}

void BrzWeathercock::turnStep() {
  mSpinAngle = wrapDegrees360(mSpinAngle + mSpinSpeed);
  if ((mMapObjFlags & kFlagRestHalfTurns) == 0) {
    mSpinSpeed -= mSpinBrake;
    // It stops instead of turning back.
    if (std::fabs(mSpinBrake) > std::fabs(mSpinSpeed)) mSpinSpeed = 0.0f;
    return;
  }
  // Down to the brake it crawls on until it reaches a half turn, so it always rests at 0 or 180.
  // The crawl is never slower than the brake: the float remainder of the braking (1.5 less 149
  // brakes of 0.01 leaves about 1e-6) would not move the angle at all, and it would never rest.
  if (static_cast<std::int32_t>(mSpinAngle) % 180 == 0) {
    mSpinSpeed = 0.0f;
  } else if (std::fabs(mSpinSpeed) > std::fabs(mSpinBrake)) {
    mSpinSpeed -= mSpinBrake;
  } else {
    mSpinSpeed = std::copysign(std::fabs(mSpinBrake), mSpinSpeed);
  }
}

void BrzWeathercock::executeState() {
  MapObjBase::executeState();
  if (mSpinSpeed == 0.0f) return;
  turnStep();
  float* angle = mSpinAxis == kAxisX ? &mRotation.x : mSpinAxis == kAxisY ? &mRotation.y : &mRotation.z;
  const float initial = mSpinAxis == kAxisX ? mInitialRot.x : mSpinAxis == kAxisY ? mInitialRot.y : mInitialRot.z;
  *angle = wrapDegrees360(mSpinAngle + initial);
  setSpinMtx();
}

void BrzWeathercock::setModelBaseMtx() {
  setSpinMtx();
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) mAnmModel->mModel->mScale = mScale;
}

void BrzWeathercock::setSpinMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Mtx m;
  if (mSpinAxis == kAxisY) {
    rotationFromTables(m, 'y', mRotation.y);
  } else {
    const char axis = mSpinAxis == kAxisX ? 'x' : 'z';
    rotationFromTables(m, axis, mSpinAxis == kAxisX ? mRotation.x : mRotation.z);
    if (mRotation.y != 0.0f) {
      Mtx y, spin;
      MTXCopyMatrix(m, spin);
      rotationFromTables(y, 'y', mRotation.y);
      MTXMultiplyMatrix(y, spin, m);
    }
  }
  m[0][3] = mPosition.x;
  m[1][3] = mPosition.y - mYOffset;
  m[2][3] = mPosition.z;
  MTXCopyMatrix(m, mAnmModel->mModel->mBaseMatrix);
}

TNameRef* makeBrzWeathercock(const char* defaultName) { return new (std::nothrow) BrzWeathercock(defaultName); }
