// Animations: passive tables in a converted animation file that their owner samples at a frame.
#pragma once

#include <cstdint>

#include "Z3D/Z3DTransform.h"

class Z3DAnimation {
public:
  // Kinds: 0 joint transform, 1 material colour, 2 texture pattern, 3 cluster, 4 texture SRT,
  // 5 TEV registers, 6 visibility, 7 vertex colour.
  explicit Z3DAnimation(std::uint32_t kind) : mKind(kind) {}
  virtual ~Z3DAnimation() = default;

  std::uint8_t mLoopMode = 0;  // from the file; informative only
  std::int16_t mFrameCount = 0;
  float mFrame = 0.0f;  // set by the owner
  std::uint32_t mKind;
};

// The joint-transform animations, keyed and full-frame.
class Z3DAnimTransform : public Z3DAnimation {
public:
  Z3DAnimTransform() : Z3DAnimation(0) {}
  // Joint `joint`'s transform at the current frame; the joint must be below the joint count.
  virtual void getTransform(std::uint16_t joint, Z3DTransformInfo& out) const = 0;
  std::uint16_t mJointCount = 0;
};

class Z3DMaterial;

// The animations that drive one material: colour, texture-number, texture-matrix, TEV-register
// and constant-colour slots, applied by calc.
class Z3DMaterialAnimator {
public:
  virtual ~Z3DMaterialAnimator() = default;
  virtual void calc(Z3DMaterial* material) const;
};
