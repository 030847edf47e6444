// Joint blending: when an actor switches joint animation the new pose fades in over a few frames.
// TBlendMtxCalc poses each joint from two joint animations and a weight (scale and translation
// linear, rotation through quaternions along the shorter arc) in either of the library's scale
// styles 0 and 1; TAnmBlendHolder is what a joint slot keeps to drive it frame by frame.
#pragma once

#include <cstdint>

#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DTransform.h"

class Z3DAnimTransform;

class TBlendMtxCalc : public Z3DJointMatrixCalc {
public:
  // styleFlag 1: the library's scale style 0; 0: style 1.
  explicit TBlendMtxCalc(std::uint8_t styleFlag);

  void init(const Vec& scale, const Mtx base) override;
  // The per-joint step of the tree walk: picks the rest pose, one animation or the blend.
  void calcJoint(std::uint16_t joint) override;
  // A single transform through the style's own joint step.
  void calcStyle(std::uint16_t joint, const Z3DTransformInfo& transform) override;

  // Weight of the source animation: 1 is the source alone, 0 the target alone.
  float mWeight = 0.0f;
  Z3DAnimTransform* mTargetAnm = nullptr;  // fading in
  Z3DAnimTransform* mSourceAnm = nullptr;  // fading out, held at mSourceFrame
  std::uint8_t mStyleFlag;
  float mSourceFrame = 0.0f;

private:
  void calcBlended(std::uint16_t joint, const Z3DTransformInfo& target, const Z3DTransformInfo& source);
};

// Frames of a blend lasting n sixtieths of a second at the given sixtieths per frame, as a weight
// step: 1 for n <= 0; infinite (an immediate switch) when n rounds to no frame.
float TBlendStepFromDuration(std::int32_t n, float sixtiethsPerFrame);

// The blend a joint slot owns once it first blends. Timed: the weight falls by mStep each frame;
// otherwise the owner sets it.
struct TAnmBlendHolder {
  TAnmBlendHolder(bool timed, float step, std::uint8_t styleFlag)
      : mTimed(timed ? 1 : 0), mStep(step), mCalc(styleFlag) {}

  // A slot's first startBlend (n sixtieths at the game's frame rate) or enableManualBlend; null
  // when the heap fails.
  static TAnmBlendHolder* createTimed(std::int32_t n, std::int32_t calcMode);
  static TAnmBlendHolder* createManual(std::int32_t calcMode);

  // The style flag a slot's blend takes from the slot's calculation mode.
  static std::uint8_t styleFlagForMode(std::int32_t calcMode) { return calcMode == 0 ? 1 : 0; }

  // Hand-over when the slot selects another animation: before the selection, with the slot's
  // animation so far (null when its index is beyond the list) and its frame, when the slot had an
  // index at all; after it, the new animation (null for a negative index or one beyond the list).
  void takeSource(Z3DAnimTransform* current, float currentFrame);
  void takeTarget(Z3DAnimTransform* selected);
  // Once per frame while the slot blends: a timed weight falls by the step, holding the source at
  // its frame, and stops at 0.
  void step();

  std::uint8_t mTimed;
  float mStep;
  TBlendMtxCalc mCalc;
};
