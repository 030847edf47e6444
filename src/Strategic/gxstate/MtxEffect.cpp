/*
 * Drives single joints with simulated motion, through a callback that runs during the model's
 * joint calculation. TMtxEffectTable::init makes the effects and hangs each on its joint as user
 * data; effectCallback then hands the current matrix to apply, which advances the state and
 * rewrites the matrix in place if the effect is active. Both kinds of effect start from a pending
 * reset, in which they take their state from the joint and leave the matrix alone. A state that
 * turns non-finite asks for that reset again, so one bad frame does not persist.
 */
#include "Strategic/gxstate/MtxEffect.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zcore/ZCOHeap.h"

namespace {

Vec column(const Mtx m, int c) { return Vec{m[0][c], m[1][c], m[2][c]}; }
void setColumn(Mtx m, int c, const Vec& v) {
  m[0][c] = v.x;
  m[1][c] = v.y;
  m[2][c] = v.z;
}
Vec translation(const Mtx m) { return column(m, 3); }
Vec unit(const Vec& v) {
  Vec out;
  VECMakeUnit(&v, &out);
  return out;
}
bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool finite(const Mtx m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(m[r][c])) return false;
    }
  }
  return true;
}
float length(const Vec& v) {
  const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

// The callback of every type: the library's current joint matrix, written back into the
// instance's joint matrix too. Another instance over the same model data (a mirror copy) shares
// the joints but not the effect: its calculation is left alone.
void effectCallback(Z3DNode* node, std::int32_t phase) {
  // Only phase 0 is handled, so the effect advances at one point of the joint's calculation and
  // not again in its other phases.
  if (phase != 0 || node == nullptr || node->mUserData == nullptr) return;
  auto* effect = static_cast<TMtxEffectBase*>(node->mUserData);
  if (gZ3DSys.mCurrentModel != effect->mModel) return;
  effect->apply(gZ3DCalcState.mMatrix);
  Z3DModelInstance* model = effect->mModel;
  // An inactive effect has left the matrix unchanged, so there is nothing to copy back. The joint
  // index is checked against the model because the table's data supplies it.
  if ((effect->mFlags & TMtxEffectBase::kActive) != 0 && model != nullptr && model->mJointMatrices != nullptr &&
      model->mModel != nullptr && effect->mJoint < model->mModel->mJointCount) {
    MTXCopyMatrix(gZ3DCalcState.mMatrix, model->mJointMatrices[effect->mJoint]);
  }
}

}  // namespace

// A trace of zero or more gives w first: the identity has trace 3, so s = 2 and w = 1. Otherwise
// the largest diagonal element picks the component to solve first, which keeps the divisor away
// from zero. A half turn about x has the diagonal (1, -1, -1): i = 0, s = 2, x = 1 and w = 0.
Quaternion mtxToQuat(const Mtx m) {
  Quaternion q{0, 0, 0, 1};
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace >= 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    q.w = s / 2.0f;
    q.x = (m[2][1] - m[1][2]) / (2.0f * s);
    q.y = (m[0][2] - m[2][0]) / (2.0f * s);
    q.z = (m[1][0] - m[0][1]) / (2.0f * s);
    return q;
  }
  int i = m[2][2] > std::fmax(m[0][0], m[1][1]) ? 2 : (m[0][0] > m[1][1] ? 0 : 1);
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  float s = m[i][i] - m[j][j] - m[k][k] + 1.0f;
  if (s > 0.0f) s = std::sqrt(s);
  float v[3];
  v[i] = s / 2.0f;
  v[j] = (m[i][j] + m[j][i]) / (2.0f * s);
  v[k] = (m[i][k] + m[k][i]) / (2.0f * s);
  q.x = v[0];
  q.y = v[1];
  q.z = v[2];
  q.w = (m[k][j] - m[j][k]) / (2.0f * s);
  return q;
}

void TMtxSwingEffect::loadParams() {
  mParams.load();
  mParams.keepFiniteFloats(TParams(mPath));
}

Vec TMtxSwingEffect::appliedOffset() const {
  if (!isActive()) return Vec{0, 0, 0};
  return Vec{mPosition.x - mJointPos.x, mPosition.y - mJointPos.y, mPosition.z - mJointPos.z};
}

// Position and rotation each follow the joint as a damped spring. With acceleration 0.5 and brake
// 0.5, a joint that jumps from 0 to 10 gives velocity 2.5 and position 2.5 on the first call, then
// 3.125 and 5.625 on the second.
void TMtxSwingEffect::apply(Mtx j) {
  const Vec t = translation(j);
  mJointPos = t;
  if ((mFlags & kResetPending) != 0) {
    mFlags &= static_cast<std::uint16_t>(~kResetPending);
    mVelocity = Vec{0, 0, 0};
    mRotVelocity = Quaternion{0, 0, 0, 0};
    mPosition = t;
    mRotation = mtxToQuat(j);
    return;
  }
  const float accel = mParams.mPosAccel.get(), brake = mParams.mPosBrake.get(), limit = mParams.mPosLimit.get();
  // The loop walks x, y and z through these pointers, so it relies on Vec holding them as three
  // consecutive floats.
  float* vel = &mVelocity.x;
  float* pos = &mPosition.x;
  const float* target = &t.x;
  for (int c = 0; c < 3; ++c) {
    vel[c] = (vel[c] + (target[c] - pos[c]) * accel) * brake;
    pos[c] += vel[c];
    // The position stays within limit of the joint on each axis, and a limit of 0 pins it there;
    // the velocity is not clamped. fmax and fmin drop a NaN operand, so a bad position can look
    // finite here, which is why the velocity is tested further down.
    pos[c] = std::fmin(std::fmax(pos[c], target[c] - limit), target[c] + limit);
  }

  // The joint's scale is taken out before the conversion, as mtxToQuat expects a pure rotation,
  // and multiplied back into the result. A column of zero length is kept as it is to avoid
  // dividing by zero.
  const float scale[3] = {length(column(j, 0)), length(column(j, 1)), length(column(j, 2))};
  Mtx r;
  for (int c = 0; c < 3; ++c) {
    const Vec col = column(j, c);
    const float s = scale[c];
    setColumn(r, c, s > 0.0f ? Vec{col.x / s, col.y / s, col.z / s} : col);
  }
  setColumn(r, 3, Vec{0, 0, 0});
  Quaternion qt = mtxToQuat(r);
  Quaternion& q = mRotation;
  // q and -q are the same rotation. Flipping the target when the dot product is negative makes the
  // spring take the short way round.
  if (q.x * qt.x + q.y * qt.y + q.z * qt.z + q.w * qt.w < 0.0f) qt = Quaternion{-qt.x, -qt.y, -qt.z, -qt.w};
  const float qa = mParams.mQuatAccel.get(), qb = mParams.mQuatBrake.get();
  Quaternion& rv = mRotVelocity;
  rv.x = (rv.x + (qt.x - q.x) * qa) * qb;
  rv.y = (rv.y + (qt.y - q.y) * qa) * qb;
  rv.z = (rv.z + (qt.z - q.z) * qa) * qb;
  rv.w = (rv.w + (qt.w - q.w) * qa) * qb;
  q.x += rv.x;
  q.y += rv.y;
  q.z += rv.z;
  q.w += rv.w;

  Mtx out;
  MTXMakeFromQuaternion(out, &q);
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) out[row][c] *= scale[c];
  }
  setColumn(out, 3, mPosition);
  // Setting the position to the joint's makes appliedOffset report zero until the reset has run.
  if (!finite(mVelocity) || !finite(mRotVelocity) || !finite(out)) {
    mFlags |= kResetPending;
    mPosition = t;
    return;
  }
  // The state has already advanced by now, so an effect that is switched on joins a motion in
  // progress and does not start from rest.
  if ((mFlags & kActive) == 0) return;
  MTXCopyMatrix(out, j);
}

void TMtxVibrationEffect::loadParams() {
  mParams.load();
  mParams.keepFiniteFloats(TParams(mPath));
}

// The tip moves freely first and is then pulled back to distance mL from the joint. With the
// default parameters and the tip hanging at (0, -50, 0) below a joint at the origin, the velocity
// becomes -2.8 and the tip drops to -52.8 before it is put back at -50.
void TMtxVibrationEffect::apply(Mtx j) {
  const Vec t = translation(j);
  const float len = mParams.mL.get();
  if ((mFlags & kResetPending) != 0) {
    mFlags &= static_cast<std::uint16_t>(~kResetPending);
    mVelocity = Vec{0, 0, 0};
    mTip = Vec{t.x, t.y - len, t.z};
    return;
  }
  const TParamVec acc = mParams.mAcc.get();
  const float brake = mParams.mBrake.get();
  mVelocity = Vec{(mVelocity.x + acc.x) * brake, (mVelocity.y + acc.y) * brake, (mVelocity.z + acc.z) * brake};
  mTip = Vec{mTip.x + mVelocity.x, mTip.y + mVelocity.y, mTip.z + mVelocity.z};
  const Vec d = unit(Vec{mTip.x - t.x, mTip.y - t.y, mTip.z - t.z});
  const Vec target{t.x + d.x * len, t.y + d.y * len, t.z + d.z * len};
  // The correction is added to the velocity, which removes the part that would stretch the
  // pendulum. In the hanging case -2.8 + 2.8 leaves 0, so it stays at rest.
  mVelocity = Vec{mVelocity.x + target.x - mTip.x, mVelocity.y + target.y - mTip.y, mVelocity.z + target.z - mTip.z};
  mTip = target;
  // Column 2 is kept as the hinge axis. Column 0 becomes the part of the hanging direction
  // perpendicular to it, and column 1 is perpendicular to both. A pendulum parallel to column 2
  // gives a zero cross product and so no direction to use.
  const Vec c = column(j, 2);
  const Vec a2 = unit(vec3Cross(c, d));
  const Vec a1 = unit(vec3Cross(a2, c));
  if (!finite(mTip) || !finite(mVelocity) || !finite(a1) || !finite(a2)) {
    mFlags |= kResetPending;
    return;
  }
  if ((mFlags & kActive) == 0) return;
  // Negating both columns is a half turn about column 2, so the handedness of the axes does not
  // change.
  const float sign = mNegate ? -1.0f : 1.0f;
  setColumn(j, 0, Vec{a1.x * sign, a1.y * sign, a1.z * sign});
  setColumn(j, 1, Vec{a2.x * sign, a2.y * sign, a2.z * sign});
}

TMtxEffectTable::~TMtxEffectTable() {
  if (mEffects == nullptr) return;
  // The model's joints must not call back into effects that are gone.
  const Z3DModelResource* resource = mModel != nullptr ? mModel->mModel : nullptr;
  for (std::uint16_t i = 0; resource != nullptr && resource->mJoints != nullptr && i < mCount; ++i) {
    if (mEffects[i] == nullptr || mJoints == nullptr || mJoints[i] >= resource->mJointCount) continue;
    // The joint may have been bound to another effect since, so it is cleared only while it still
    // points at this one.
    if (Z3DJoint* joint = resource->mJoints[mJoints[i]]; joint != nullptr && joint->mUserData == mEffects[i]) {
      joint->mCallback = nullptr;
      joint->mUserData = nullptr;
    }
  }
  // A stage's solid heap cannot free; it goes as a whole.
  for (std::uint16_t i = 0; i < mCount; ++i) {
    if (!ZCOHeap::inSolidHeap(mEffects[i])) delete mEffects[i];
  }
  if (!ZCOHeap::inSolidHeap(mEffects)) delete[] mEffects;
}

// mCount, mTypes and mJoints must be filled in beforehand. The array starts out zeroed, so an
// entry whose type is unknown or whose allocation failed stays null, and the other methods skip
// it.
void TMtxEffectTable::init(Z3DModelInstance* model, const char* folder) {
  mModel = model;
  mEffects = new (std::nothrow) TMtxEffectBase*[mCount]();
  if (mEffects == nullptr || mTypes == nullptr || mJoints == nullptr) return;
  for (std::uint16_t i = 0; i < mCount; ++i) {
    TMtxEffectBase* effect = nullptr;
    switch (mTypes[i]) {
      case 0: effect = new (std::nothrow) TMtxSwingEffect(); break;
      case 1: effect = new (std::nothrow) TMtxVibrationEffect(false); break;
      case 2: effect = new (std::nothrow) TMtxVibrationEffect(true); break;
      default: break;
    }
    if (effect == nullptr) continue;
    effect->mModel = model;
    effect->mJoint = mJoints[i];
    // For folder "a" and joint 5 the path is "/a/MtxEffect5.prm". Entries naming the same joint
    // share one parameter file.
    std::snprintf(effect->mPath, sizeof effect->mPath, "/%s/MtxEffect%d.prm", folder != nullptr ? folder : "",
                  static_cast<int>(mJoints[i]));
    effect->loadParams();
    mEffects[i] = effect;
  }
  rebindJoints();
  for (std::uint16_t i = 0; i < mCount; ++i) {
    if (mEffects[i] != nullptr) mEffects[i]->mFlags |= TMtxEffectBase::kResetPending;
  }
}

// An effect whose joint index is out of range gets no callback here. If two entries name the same
// joint, the later one wins, as a joint holds a single callback.
void TMtxEffectTable::rebindJoints() {
  if (mEffects == nullptr || mModel == nullptr || mModel->mModel == nullptr) return;
  const Z3DModelResource& resource = *mModel->mModel;
  for (std::uint16_t i = 0; i < mCount; ++i) {
    if (mEffects[i] == nullptr) continue;
    const std::uint16_t joint = mJoints[i];
    if (joint >= resource.mJointCount || resource.mJoints == nullptr || resource.mJoints[joint] == nullptr) continue;
    resource.mJoints[joint]->mCallback = &effectCallback;
    resource.mJoints[joint]->mUserData = mEffects[i];
  }
}

void TMtxEffectTable::setActive(bool on) {
  for (std::uint16_t i = 0; i < mCount; ++i) setActive(i, on);
}

// An entry without an effect is ignored. Switching changes only the flag and leaves the simulated
// state as it is.
void TMtxEffectTable::setActive(std::uint16_t i, bool on) {
  if (TMtxEffectBase* e = effect(i)) e->setActive(on);
}
