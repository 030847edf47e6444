// Joint-matrix calculators: they pose a model's joints every frame by walking its joint tree from
// the instance's base matrix, each joint's local transform coming from a joint animation or from
// the joint's default transform. Three scale styles differ in how a parent's scale reaches its
// children. Also the envelope matrices of skinned vertices.
//
// The calculation state is process-wide, like the draw state: one model is calculated at a time,
// on the game's main thread.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTransform.h"
#include "port/console/mtx/mtx.h"

class Z3DNode;
class Z3DAnimTransform;

// The current matrix, the accumulated scale and the parent scale of the walk; the walks save and
// restore them around each joint's children.
struct Z3DCalcState {
  Mtx mMatrix;
  Vec mScale;
  Vec mParentScale;
};
extern Z3DCalcState gZ3DCalcState;

struct Z3DJointMatrixCalc {
  Z3DJointMatrixCalc(std::uint32_t style, Z3DAnimTransform* anim) : mStyle(style), mAnim(anim) {}

  // A calculator of scale style 0, 1 or 2 driven by a joint animation (null: the joints' default
  // transforms); null for any other style or when the heap fails.
  static Z3DJointMatrixCalc* create(std::uint32_t style, Z3DAnimTransform* anim);

  // Prepares the calculation state for one model from the instance's scale and base matrix.
  virtual void init(const Vec& scale, const Mtx base);
  virtual void walkCalc(Z3DNode* node);
  // Matrices only.
  virtual void walkCalcSecondary(Z3DNode* node);
  // Material entry only; no state saved, no callbacks.
  virtual void walkEntry(Z3DNode* node);
  // The style's computation of joint j's matrix from its local transform.
  virtual void calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) = 0;
  // Makes this calculator current and computes joint j from its transform.
  virtual void calcJoint(std::uint16_t joint);
  // The local transform of joint j: the animation's at its current frame, else the joint's own.
  // Derived calculators (animation blends) override it.
  virtual void getTransform(std::uint16_t joint, Z3DTransformInfo& out);
  virtual ~Z3DJointMatrixCalc() = default;

  // The joint steps of styles 0 and 1 on the calculation state, for calculators that choose
  // their transform themselves (animation blends).
  static void calcStyle0(std::uint16_t joint, const Z3DTransformInfo& transform);
  static void calcStyle1(std::uint16_t joint, const Z3DTransformInfo& transform);

  std::uint32_t mStyle;
  Z3DAnimTransform* mAnim;
  Z3DAnimTransform* mAnim2 = nullptr;  // for derived blends
  float mWeights[2] = {1.0f, 1.0f};
};

// The three styles. Style 0 passes scale down through the matrices; style 1 keeps it out of them
// and scales translations instead; style 2 lets a child cancel its parent's scale.
struct Z3DJointCalcStyle0 : Z3DJointMatrixCalc {
  explicit Z3DJointCalcStyle0(Z3DAnimTransform* anim) : Z3DJointMatrixCalc(0, anim) {}
  void calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) override;
};

struct Z3DJointCalcStyle1 : Z3DJointMatrixCalc {
  explicit Z3DJointCalcStyle1(Z3DAnimTransform* anim) : Z3DJointMatrixCalc(1, anim) {}
  void init(const Vec& scale, const Mtx base) override;
  void calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) override;
};

struct Z3DJointCalcStyle2 : Z3DJointMatrixCalc {
  explicit Z3DJointCalcStyle2(Z3DAnimTransform* anim) : Z3DJointMatrixCalc(2, anim) {}
  void calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) override;
};

// A non-null animator pointer that is not one of the reserved marker values 0xC0000000 to
// 0xFFFFFFFF.
bool Z3DAnimatorValid(const void* animator);
