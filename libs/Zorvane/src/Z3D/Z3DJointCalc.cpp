// Joint-matrix calculators, the tree walks and what a joint does in them.
#include "Z3D/Z3DJointCalc.h"

#include <cstring>
#include <new>

#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"

// Poses a model instance by walking its joint tree, and enters the joints' materials into the draw
// buffers. init() seeds this state from the base matrix; at each joint the active calculator
// fetches the local transform, multiplies it onto the state and stores the result in the instance.
// walkCalc() enters a joint's materials right after its matrix, while walkEntry() only enters them
// and so needs matrices calculated earlier. Everything goes through gZ3DSys.mCurrentModel, which
// must be set before a walk.
Z3DCalcState gZ3DCalcState = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 1, 1}, {1, 1, 1}};

namespace {

bool IsOne(const float s[3]) { return s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f; }
bool IsOne(const Vec& s) { return s.x == 1.0f && s.y == 1.0f && s.z == 1.0f; }

// Equals multiplying by a scale matrix on the right: the translation column stays as it is.
void ScaleColumns(Mtx m, float x, float y, float z) {
  for (int r = 0; r < 3; ++r) {
    m[r][0] *= x;
    m[r][1] *= y;
    m[r][2] *= z;
  }
}

// The joint's output slots of the current instance.
Z3DModelInstance& Current() { return *gZ3DSys.mCurrentModel; }

}  // namespace

// The upper bound matters where pointers have 64 bits: addresses above 0xFFFFFFFF are valid.
bool Z3DAnimatorValid(const void* animator) {
  const auto v = reinterpret_cast<std::uintptr_t>(animator);
  return v != 0 && !(v >= 0xC0000000u && v <= 0xFFFFFFFFu);
}

Z3DJointMatrixCalc* Z3DJointMatrixCalc::create(std::uint32_t style, Z3DAnimTransform* anim) {
  switch (style) {
    case 0: return new (std::nothrow) Z3DJointCalcStyle0(anim);
    case 1: return new (std::nothrow) Z3DJointCalcStyle1(anim);
    case 2: return new (std::nothrow) Z3DJointCalcStyle2(anim);
    default: return nullptr;
  }
}

// The scale goes into the matrix as well as into mScale, from which style 0 only derives its scale
// flag.
void Z3DJointMatrixCalc::init(const Vec& scale, const Mtx base) {
  gZ3DCalcState.mScale = scale;
  gZ3DCalcState.mParentScale = {1.0f, 1.0f, 1.0f};
  MTXCopyMatrix(base, gZ3DCalcState.mMatrix);
  ScaleColumns(gZ3DCalcState.mMatrix, scale.x, scale.y, scale.z);
}

// The scale stays out of the matrix here; calcStyle1() applies it from mScale to translations and
// to the stored matrices.
void Z3DJointCalcStyle1::init(const Vec& scale, const Mtx base) {
  gZ3DCalcState.mScale = scale;
  MTXCopyMatrix(base, gZ3DCalcState.mMatrix);
}

void Z3DJointMatrixCalc::getTransform(std::uint16_t joint, Z3DTransformInfo& out) {
  // An animation made for fewer joints than the model has leaves the others in their own pose.
  if (mAnim != nullptr && joint < mAnim->mJointCount) {
    mAnim->getTransform(joint, out);
    return;
  }
  out = Current().mModel->mJoints[joint]->mTransform;
}

void Z3DJointMatrixCalc::calcJoint(std::uint16_t joint) {
  // Joints below that have no calculator of their own take this one from here.
  gZ3DSys.mCurrentMatrixCalc = this;
  Z3DTransformInfo t;
  getTransform(joint, t);
  calcStyle(joint, t);
}

void Z3DJointCalcStyle0::calcStyle(std::uint16_t joint, const Z3DTransformInfo& t) { calcStyle0(joint, t); }

void Z3DJointCalcStyle1::calcStyle(std::uint16_t joint, const Z3DTransformInfo& t) { calcStyle1(joint, t); }

void Z3DJointMatrixCalc::calcStyle0(std::uint16_t joint, const Z3DTransformInfo& t) {
  Z3DModelInstance& model = Current();
  Vec& acc = gZ3DCalcState.mScale;
  acc.x *= t.mScale[0];
  acc.y *= t.mScale[1];
  acc.z *= t.mScale[2];
  Mtx m;
  t.toRotTransMatrix(m);
  if (IsOne(acc)) {
    model.mJointScaleFlags[joint] = 1;
  } else {
    model.mJointScaleFlags[joint] = 0;
    ScaleColumns(m, t.mScale[0], t.mScale[1], t.mScale[2]);
  }
  // The joint's matrix stands on the right, so a point passes through the joint's transform first
  // and the parent's after it. The product is also what the children start from.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
  MTXCopyMatrix(gZ3DCalcState.mMatrix, model.mJointMatrices[joint]);
}

void Z3DJointMatrixCalc::calcStyle1(std::uint16_t joint, const Z3DTransformInfo& t) {
  Z3DModelInstance& model = Current();
  Vec& acc = gZ3DCalcState.mScale;
  Mtx m;
  // The translation takes the scale accumulated above this joint, so this must come before the
  // joint's own scale is multiplied in: a parent scale of 2 turns a translation of 3 into 6.
  Z3DMakeRotTransMatrix(static_cast<std::uint16_t>(t.mRotation[0]), static_cast<std::uint16_t>(t.mRotation[1]),
                        static_cast<std::uint16_t>(t.mRotation[2]), t.mTranslation[0] * acc.x,
                        t.mTranslation[1] * acc.y, t.mTranslation[2] * acc.z, m);
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
  acc.x *= t.mScale[0];
  acc.y *= t.mScale[1];
  acc.z *= t.mScale[2];
  MTXCopyMatrix(gZ3DCalcState.mMatrix, model.mJointMatrices[joint]);
  if (IsOne(acc)) {
    model.mJointScaleFlags[joint] = 1;
  } else {
    model.mJointScaleFlags[joint] = 0;
    // Only the stored copy is scaled. The state's matrix stays unscaled, and the children get the
    // scale through mScale: 2 above and 3 here scale this joint's columns by 6.
    ScaleColumns(model.mJointMatrices[joint], acc.x, acc.y, acc.z);
  }
}

void Z3DJointCalcStyle2::calcStyle(std::uint16_t joint, const Z3DTransformInfo& t) {
  Z3DModelInstance& model = Current();
  Mtx m;
  t.toRotTransMatrix(m);
  if (IsOne(t.mScale)) {
    model.mJointScaleFlags[joint] = 1;
  } else {
    model.mJointScaleFlags[joint] = 0;
    ScaleColumns(m, t.mScale[0], t.mScale[1], t.mScale[2]);
  }
  if (model.mModel->mJoints[joint]->mScaleCompensate == 1) {
    const Vec& p = gZ3DCalcState.mParentScale;
    const float parent[3] = {p.x, p.y, p.z};
    for (int r = 0; r < 3; ++r) {
      // Dividing row r by the parent's scale cancels the scale that the state's matrix carries:
      // with a parent scale of 2, an entry of 1 becomes 0.5 and the product brings it back to 1.
      // Column 3 is left out, so the joint's position still follows the parent's scale.
      for (int c = 0; c < 3; ++c) m[r][c] /= parent[r];
    }
  }
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
  MTXCopyMatrix(gZ3DCalcState.mMatrix, model.mJointMatrices[joint]);
  // Set after the division above, which needs the parent's value. It holds this joint's own scale,
  // not an accumulated one.
  gZ3DCalcState.mParentScale = {t.mScale[0], t.mScale[1], t.mScale[2]};
}

// Siblings are walked in a loop, children by recursion: the depth is bounded by the tree's depth,
// which the loader keeps below kZ3DMaxJointDepth.
void Z3DJointMatrixCalc::walkCalc(Z3DNode* node) {
  for (; node != nullptr; node = node->mNext) {
    // Taken before the joint changes the state, so that the next sibling starts from the parent's
    // state again.
    const Z3DCalcState saved = gZ3DCalcState;
    node->calcIn();
    // Runs between the joint's matrix and its children: a change made here to gZ3DCalcState
    // reaches the children, while one made to the stored joint matrix alone does not.
    if (node->mCallback != nullptr) node->mCallback(node, 0);
    walkCalc(node->mChild);
    // Restored before calcOut() and the second callback, which therefore see the parent's state.
    gZ3DCalcState = saved;
    node->calcOut();
    if (node->mCallback != nullptr) node->mCallback(node, 1);
  }
}

void Z3DJointMatrixCalc::walkCalcSecondary(Z3DNode* node) {
  for (; node != nullptr; node = node->mNext) {
    const Z3DCalcState saved = gZ3DCalcState;
    node->calcMatrixIn();
    if (node->mCallback != nullptr) node->mCallback(node, 0);
    walkCalcSecondary(node->mChild);
    gZ3DCalcState = saved;
    node->calcMatrixOut();
    if (node->mCallback != nullptr) node->mCallback(node, 1);
  }
}

void Z3DJointMatrixCalc::walkEntry(Z3DNode* node) {
  for (; node != nullptr; node = node->mNext) {
    node->entryIn();
    walkEntry(node->mChild);
  }
}

// ---- Joints ------------------------------------------------------------------------------------

void Z3DNode::addChild(Z3DNode* child) {
  // Following the links themselves makes the first child no special case. The child's own mNext is
  // kept, so a chain of siblings can be attached at once.
  Z3DNode** at = &mChild;
  while (*at != nullptr) at = &(*at)->mNext;
  *at = child;
}

void Z3DJoint::addMaterial(Z3DMaterial* material) {
  // Added at the front: the material added last is entered first.
  material->mNext = mMaterials;
  mMaterials = material;
}

void Z3DJoint::calcMatrixIn() {
  Z3DJointMatrixCalc* calc = gZ3DSys.mCurrentMatrixCalc;
  if (mCalc != nullptr) {
    // calcJoint() is about to make the joint's own calculator current, so the one in use is kept
    // for calcMatrixOut().
    mSavedCalc = calc;
    calc = mCalc;
  }
  if (calc != nullptr) calc->calcJoint(mIndex);
}

void Z3DJoint::calcMatrixOut() {
  if (mSavedCalc != nullptr) {
    gZ3DSys.mCurrentMatrixCalc = mSavedCalc;
    mSavedCalc = nullptr;
  }
}

void Z3DJoint::calcIn() {
  // The matrix must come first: the materials' texture matrices are calculated from it.
  calcMatrixIn();
  enterMaterials(false);
}

void Z3DJoint::calcOut() { calcMatrixOut(); }

void Z3DJoint::entryIn() { enterMaterials(true); }

void Z3DJoint::enterMaterials(bool fromSubmit) {
  Z3DModelInstance& model = Current();
  Mtx& matrix = model.mJointMatrices[mIndex];
  // Set before the loop, so that the buffers hold this joint's matrix while its packets are
  // entered.
  if (gZ3DSys.mOpaqueBuffer != nullptr) gZ3DSys.mOpaqueBuffer->mReference = &matrix;
  if (gZ3DSys.mTranslucentBuffer != nullptr) gZ3DSys.mTranslucentBuffer->mReference = &matrix;
  for (Z3DMaterial* m = mMaterials; m != nullptr; m = m->mNext) {
    Z3DShape* shape = m->mShape;
    if (shape == nullptr || shape->hidden()) continue;
    Z3DMaterialPacket& packet = model.mMaterialPackets[m->mIndex];
    Z3DShapePacket& shapePacket = model.mShapePackets[shape->mIndex];
    Z3DMaterialAnimator* animator = Z3DAnimatorValid(m->mAnimator) ? m->mAnimator : nullptr;
    // A flagged packet under submit keeps what it has: no animation, no texture matrices.
    if (!fromSubmit || (packet.mFlags & 1) == 0) {
      // The animator works on the material before its texture matrices are calculated from it.
      if (animator != nullptr) animator->calc(m);
      m->calcTexMatrices(matrix);
      m->updateShapeTexMtxIds();
    }
    packet.mAnimator = animator;
    packet.mFirstShape = &shapePacket;
    // Either of the two low bits selects the opaque buffer: mode 1 goes there, mode 4 to the
    // translucent one.
    Z3DPacketBuffer* buffer = (m->mDrawMode & 3) != 0 ? gZ3DSys.mOpaqueBuffer : gZ3DSys.mTranslucentBuffer;
    if (buffer != nullptr && packet.entry(buffer)) {
      // The display list is recorded only when entry() accepts the packet, and the packet is made
      // current before the recording starts.
      gZ3DSys.mCurrentMaterialPacket = &packet;
      m->recordDisplayList();
    }
  }
}
