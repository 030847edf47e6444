// The joint calculator that keeps a walking model's feet on the ground: after a foot joint is
// posed from its animation, a foot that went below the ground (plus a standing height) is put on
// it by bending the leg in the hip's x-y plane (two bones, hip and knee), and the foot is turned
// to lie against the ground's slope. Two legs, each given as hip, knee and foot joint indices.
//
// It works on the model being calculated (gZ3DSys.mCurrentModel), so like every joint calculator
// it runs on the game's main thread, one model at a time.
#pragma once

#include <cstdint>

#include "Z3D/Z3DJointCalc.h"

class TFootIKMtxCalc : public Z3DJointMatrixCalc {
public:
  TFootIKMtxCalc(std::int16_t hip0, std::int16_t knee0, std::int16_t foot0, std::int16_t hip1, std::int16_t knee1,
                 std::int16_t foot1, float footOffset);

  // The joint posed as the plain calculator does, then the leg step when it is a foot.
  void calcJoint(std::uint16_t joint) override;
  // The style step of the model being calculated (style 0 for a style-0 model, else style 1), so
  // that it matches the start its own calculator gave the walk.
  void calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) override;

  // The leg step for a joint just posed: solves the leg whose foot it is; nothing for others.
  void solveFeetAt(std::uint16_t joint);
  // Puts the foot on the ground at `offset` above it when the animation left it at or below that
  // height; a foot above it keeps the animated leg. Joints outside the current model do nothing.
  void solveLeg(std::int16_t hip, std::int16_t knee, std::int16_t foot, float offset);

  std::int16_t mHip0, mKnee0, mFoot0;
  std::int16_t mHip1, mKnee1, mFoot1;
  float mFootOffset;
};

// The angle (degrees) whose sine is s, taken through the 16-bit arctangent of (sqrt(1 - s^2), s);
// s is held to -1 ... 1 first, so no argument gives a non-number.
float legIKArcSineDeg(float s);
