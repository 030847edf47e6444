/*
 * Spins a board by adding a loaded rate to an angle in each executeState. boardMatrix turns that
 * angle into a pose that both the model and the collision body take, so the drawn and the solid
 * board stay together; the model carries its scale separately, while updateBinder multiplies it
 * into the body's matrix.
 */
#include "MapObj/RotatingBoard.h"

#include <cmath>
#include <new>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"

namespace {

// The game's 16-bit angle of `degrees` as the sine table takes it; 0 for an angle out of range.
std::int16_t tableAngle(float degrees) {
  // A full turn is 65536 units, so 90 degrees gives 16384 and 270 wraps to -16384. The negated
  // test below also sends a non-number to 0.
  const float a = degrees * 182.04445f;
  if (!(a > -2147483648.0f && a < 2147483648.0f)) return 0;
  return static_cast<std::int16_t>(static_cast<std::int32_t>(a));
}

}  // namespace

RollBlock::RollBlock(const char* name) : MapObjBase(name) {}

void RollBlock::loadExtra(ZSPInputStream& stream) {
  mFieldsRefused = nullptr;
  (void)readRollSpeed(stream, &mSpeed, &mFieldsRefused);
}

void RollBlock::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (!mRecordRefused && mFieldsRefused != nullptr) refuseMapObjRecord(*this, mFieldsRefused);
}

const float (*RollBlock::getTakeMtx() const)[4] { return TLiveActor::getRootMtx(); }

void RollBlock::executeState() {
  MapObjBase::executeState();
  float a = std::fmod(mRollAngle + mSpeed, 360.0f);
  // fmod keeps the sign, so 10 - 30 gives -20 and then 340 here. A tiny negative can round up to
  // exactly 360 in this addition, which the next test brings back to 0.
  if (a < 0.0f) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  mRollAngle = a;
}

void RollBlock::boardMatrix(Mtx out) const {
  Mtx placed;
  makeRotTransMtx(placed, mPosition.x, mPosition.y - mYOffset, mPosition.z, degToAngle16(mInitialRot.x),
                  degToAngle16(mInitialRot.y), degToAngle16(mInitialRot.z));
  const std::int16_t roll = tableAngle(mRollAngle);
  const float s = ZMathSinS16(roll), c = ZMathCosS16(roll);
  const Mtx turn = {{c, -s, 0.0f, 0.0f}, {s, c, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  // The turn goes on the right, so it acts about the board's own z axis before the placement.
  MTXMultiplyMatrix(placed, turn, out);
}

void RollBlock::setModelBaseMtx() {
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr) return;
  boardMatrix(model->mBaseMatrix);
  model->mScale = mScale;
}

void RollBlock::updateBinder() {
  if (mCollision == nullptr || mCollision->mActive == nullptr) return;
  Mtx m;
  boardMatrix(m);
  const float scale[3] = {mScale.x, mScale.y, mScale.z};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) m[r][col] *= scale[col];
  TCollisionBody* body = mCollision->mActive;
  body->mFlags &= static_cast<std::uint16_t>(~(0x8000u | 0x4000u));
  body->setMatrix(m);
}

TNameRef* makeRollBlock(const char* name) { return new (std::nothrow) RollBlock(name); }
