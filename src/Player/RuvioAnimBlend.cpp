// The player body's two-channel animation blender.
#include "Player/RuvioAnimBlend.h"

#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"

// Poses the body through two channels, each pairing a joint with a frame control and a blend of
// two animations. setAnimation chooses the animations, update advances the frame controls and
// hangs the blends on the joints, and clearChannelCalcs takes them off after the calculation. init
// must come first, since it supplies the set, model and frame controls the others use.
void TRuvioAnimBlend::init(TRuvioAnimSet* set, Z3DModelInstance* model, Z3DFramePlayer* frameCtrls,
                           std::uint16_t frameCtrlCount, const TRuvioAnimChannel (&channels)[kChannelCount]) {
  mSet = set;
  mSource = set;
  mModel = model;
  mFrameCtrls = frameCtrls;
  mFrameCtrlCount = frameCtrlCount;
  mChannelCount = 0;
  mChannels = nullptr;
  mPatternCount = 1;
  mEye = {0, 2};
  mPatterns = &mEye;
  for (std::uint16_t c = 0; c < kChannelCount; ++c) mBodyChannels[c] = channels[c];
}

Z3DJoint* TRuvioAnimBlend::channelJoint(const TRuvioAnimChannel& channel) const {
  if (mModel == nullptr || mModel->mModel == nullptr) return nullptr;
  const Z3DModelResource& model = *mModel->mModel;
  // kNoJoint fails the count test, so a channel without a joint gets null here.
  return channel.mJoint < model.mJointCount && model.mJoints != nullptr ? model.mJoints[channel.mJoint] : nullptr;
}

void TRuvioAnimBlend::setAnimation(std::uint16_t channel, std::uint8_t slot, std::uint16_t number) {
  if (channel >= kChannelCount || slot > 1 || mSet == nullptr || number >= mSet->mJointAnmCount) return;
  TRuvioAnimChannel& c = mBodyChannels[channel];
  if (c.mAnm[slot] == number) return;
  c.mAnm[slot] = number;
  if (c.mFrameCtrl >= mFrameCtrlCount) return;
  const Z3DAnimTransform* anm = mSet->jointAnm(number);
  // Both slots share this frame control, so changing one animation also restarts the other. A
  // missing animation resets it to 0 frames.
  mFrameCtrls[c.mFrameCtrl].reset(anm != nullptr ? anm->mFrameCount : 0);
}

void TRuvioAnimBlend::update() {
  if (mSet == nullptr) return;
  for (const TRuvioAnimChannel& c : mBodyChannels) {
    Z3DFramePlayer* ctrl = c.mFrameCtrl < mFrameCtrlCount ? &mFrameCtrls[c.mFrameCtrl] : nullptr;
    // Advanced before the joint is looked up, so time runs even for a channel that poses nothing.
    if (ctrl != nullptr) ctrl->advance();
    Z3DJoint* joint = channelJoint(c);
    if (joint == nullptr) continue;
    TBlendMtxCalc* blend = mSet->blend(c.mCalc);
    if (blend == nullptr || ctrl == nullptr) {
      // Without a blend or frame control the joint must not keep an earlier calculator.
      joint->mCalc = nullptr;
      continue;
    }
    Z3DAnimTransform* a = mSet->jointAnm(c.mAnm[0]);
    Z3DAnimTransform* b = mSet->jointAnm(c.mAnm[1]);
    // A and B get the same frame number and so run in step.
    if (a != nullptr) a->mFrame = ctrl->mFrame;
    if (b != nullptr) b->mFrame = ctrl->mFrame;
    blend->mTargetAnm = a;
    blend->mSourceAnm = b;
    joint->mCalc = blend;
  }
}

void TRuvioAnimBlend::clearChannelCalcs() {
  for (const TRuvioAnimChannel& c : mBodyChannels) {
    if (Z3DJoint* joint = channelJoint(c)) joint->mCalc = nullptr;
  }
}
