// Joint blending between two joint animations.
#include "Strategic/BlendMtxCalc.h"

#include <cmath>
#include <new>

#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"

namespace {

// Scales the three axis columns and leaves the translation column alone, the same as multiplying
// by a scale matrix on the right: the scale acts in the joint's own space and does not move its
// origin.
void ScaleColumns(Mtx m, float x, float y, float z) {
  for (int r = 0; r < 3; ++r) {
    m[r][0] *= x;
    m[r][1] *= y;
    m[r][2] *= z;
  }
}

float Mix(float target, float source, float w) { return (1.0f - w) * target + w * source; }

// An animation made for fewer joints than the model has leaves the others in their rest pose, as
// the unblended calculator does.
void PoseOf(const Z3DAnimTransform& anim, std::uint16_t joint, const Z3DTransformInfo& rest, Z3DTransformInfo& out) {
  if (joint < anim.mJointCount) {
    anim.getTransform(joint, out);
  } else {
    out = rest;
  }
}

}  // namespace

TBlendMtxCalc::TBlendMtxCalc(std::uint8_t styleFlag)
    : Z3DJointMatrixCalc(styleFlag == 1 ? 0u : 1u, nullptr), mStyleFlag(styleFlag) {}

void TBlendMtxCalc::init(const Vec& scale, const Mtx base) {
  // The walk's starting scale goes to a different place in each style. With flag 0 it stays in
  // mScale alone and the matrix remains unscaled; with flag 1 it is also multiplied into the
  // matrix, which the joints below inherit.
  gZ3DCalcState.mScale = scale;
  MTXCopyMatrix(base, gZ3DCalcState.mMatrix);
  if (mStyleFlag == 1) {
    gZ3DCalcState.mParentScale = {1.0f, 1.0f, 1.0f};
    ScaleColumns(gZ3DCalcState.mMatrix, scale.x, scale.y, scale.z);
  }
}

void TBlendMtxCalc::calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) {
  if (mStyleFlag == 1) {
    calcStyle0(joint, transform);
  } else {
    calcStyle1(joint, transform);
  }
}

// Needs gZ3DSys.mCurrentModel set to the model being walked. The end weights 0 and 1 pose one
// animation through calcStyle, so quaternions are used only for a real mix.
void TBlendMtxCalc::calcJoint(std::uint16_t joint) {
  gZ3DSys.mCurrentMatrixCalc = this;
  const Z3DTransformInfo& rest = gZ3DSys.mCurrentModel->mModel->mJoints[joint]->mTransform;
  const float w = mWeight;
  Z3DTransformInfo a, b;
  if (mTargetAnm != nullptr && mSourceAnm != nullptr) {
    if (w == 0.0f) {
      PoseOf(*mTargetAnm, joint, rest, a);
      calcStyle(joint, a);
    } else if (w == 1.0f) {
      PoseOf(*mSourceAnm, joint, rest, b);
      calcStyle(joint, b);
    } else {
      PoseOf(*mTargetAnm, joint, rest, a);
      PoseOf(*mSourceAnm, joint, rest, b);
      calcBlended(joint, a, b);
    }
  } else if (mTargetAnm != nullptr) {
    // A target alone at weight 1 is a fade from nothing: the rest pose until the weight falls.
    if (w == 1.0f) {
      calcStyle(joint, rest);
    } else {
      // A lone animation is not mixed with the rest pose: at weight 0.5 the joint already shows
      // the full target pose.
      PoseOf(*mTargetAnm, joint, rest, a);
      calcStyle(joint, a);
    }
  } else if (mSourceAnm != nullptr) {
    // Mirror of the target-only case: a lone source shows its full pose until the weight reaches
    // 0, then the joint drops to rest.
    if (w == 0.0f) {
      calcStyle(joint, rest);
    } else {
      PoseOf(*mSourceAnm, joint, rest, b);
      calcStyle(joint, b);
    }
  } else {
    calcStyle(joint, rest);
  }
}

void TBlendMtxCalc::calcBlended(std::uint16_t joint, const Z3DTransformInfo& a, const Z3DTransformInfo& b) {
  Z3DModelInstance& model = *gZ3DSys.mCurrentModel;
  const float w = mWeight;
  const Vec s = {Mix(a.mScale[0], b.mScale[0], w), Mix(a.mScale[1], b.mScale[1], w),
                 Mix(a.mScale[2], b.mScale[2], w)};
  Vec& running = gZ3DCalcState.mScale;
  // Copied before the shared scale is overwritten through the reference, because the translation
  // below needs the scale without this joint's own part.
  const Vec parent = running;
  running = {parent.x * s.x, parent.y * s.y, parent.z * s.z};
  const bool uniform = running.x == 1.0f && running.y == 1.0f && running.z == 1.0f;
  // The flag describes the scale accumulated down the walk, not this joint's own, and is 1 only
  // when all three axes are exactly 1.
  model.mJointScaleFlags[joint] = uniform ? 1 : 0;

  ZMathQuat qa, qb, q;
  ZMathEulerToQuat(a.mRotation[0], a.mRotation[1], a.mRotation[2], &qa);
  ZMathEulerToQuat(b.mRotation[0], b.mRotation[1], b.mRotation[2], &qb);
  ZMathQuatLerp(&qa, &qb, w, &q);
  const Quaternion rq = {q.x, q.y, q.z, q.w};
  Mtx m;
  MTXMakeFromQuaternion(m, &rq);

  Vec t = {Mix(a.mTranslation[0], b.mTranslation[0], w), Mix(a.mTranslation[1], b.mTranslation[1], w),
           Mix(a.mTranslation[2], b.mTranslation[2], w)};
  // The matrix carries no scale when the flag is 0, so the parent's scale must be applied to the
  // offset by hand: an offset of 5 under a parent scale of 2 becomes 10. With flag 1 the matrix
  // already does this.
  if (mStyleFlag == 0) t = {t.x * parent.x, t.y * parent.y, t.z * parent.z};
  m[0][3] = t.x;
  m[1][3] = t.y;
  m[2][3] = t.z;

  if (mStyleFlag == 1) {
    if (!uniform) ScaleColumns(m, s.x, s.y, s.z);
    MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
    MTXCopyMatrix(gZ3DCalcState.mMatrix, model.mJointMatrices[joint]);
  } else {
    // Style 1 keeps the walk's matrix free of scale; only the joint's own matrix carries it.
    MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
    MTXCopyMatrix(gZ3DCalcState.mMatrix, model.mJointMatrices[joint]);
    // Uses the accumulated scale, since nothing above put any into the matrix: parent 2 and own 3
    // give columns scaled by 6.
    if (!uniform) ScaleColumns(model.mJointMatrices[joint], running.x, running.y, running.z);
  }
}

float TBlendStepFromDuration(std::int32_t n, float sixtiethsPerFrame) {
  if (n <= 0) return 1.0f;
  // The reciprocal first: 18 sixtieths at 2.4 per frame must give exactly 7.5 frames.
  const float frames = (1.0f / sixtiethsPerFrame) * static_cast<float>(n);
  // Rounds halves away from zero, so 7.5 frames become 8 and the step is 0.125.
  const float rounded = std::trunc(frames + (frames < 0.0f ? -0.5f : 0.5f));
  return 1.0f / rounded;
}

// The step is fixed from the frame rate at the time of the call; a later rate change does not
// alter it. The weight starts at 0, so no fade runs until takeTarget raises it.
TAnmBlendHolder* TAnmBlendHolder::createTimed(std::int32_t n, std::int32_t calcMode) {
  return new (std::nothrow) TAnmBlendHolder(true, TBlendStepFromDuration(n, getSixtiethsPerFrame()),
                                            styleFlagForMode(calcMode));
}

TAnmBlendHolder* TAnmBlendHolder::createManual(std::int32_t calcMode) {
  return new (std::nothrow) TAnmBlendHolder(false, 0.0f, styleFlagForMode(calcMode));
}

void TAnmBlendHolder::takeSource(Z3DAnimTransform* current, float currentFrame) {
  mCalc.mSourceAnm = current;
  mCalc.mSourceFrame = currentFrame;
}

void TAnmBlendHolder::takeTarget(Z3DAnimTransform* selected) {
  mCalc.mTargetAnm = selected;
  // Each new selection restarts a timed fade at the full source, even when the last fade had not
  // finished. A manual weight is left as its owner set it.
  if (mTimed != 0) mCalc.mWeight = 1.0f;
}

// With a step of 0.125 the weight goes 1, 0.875, 0.75 and so on, and the eighth call ends the fade
// at 0. An infinite step ends it on the first call.
void TAnmBlendHolder::step() {
  if (mTimed == 0) return;
  const float w = mCalc.mWeight - mStep;
  // A weight of no number would never fall: the fade ends there.
  if (!(w > 0.0f)) {
    mCalc.mWeight = 0.0f;
    return;
  }
  // The frame is stored in the animation object itself, so it is written back on each step of the
  // fade in case something else has moved it.
  if (mCalc.mSourceAnm != nullptr) mCalc.mSourceAnm->mFrame = mCalc.mSourceFrame;
  mCalc.mWeight = w;
}
