// Animation channel player base.
#include "Strategic/AnmChannelPlayer.h"

#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"

// Numbers come from the owner's animation tables; one that names nothing leaves the channel's
// frame control alone instead of reading past the lists.
Z3DFramePlayer* TAnmChannelPlayer::frameCtrl(std::uint8_t index) const {
  return mFrameCtrls != nullptr && index < mFrameCtrlCount ? &mFrameCtrls[index] : nullptr;
}

// Null stands for no pattern, be it a missing source, kNone or a number past the list. A non-null
// result therefore also proves that mSource is set and anm is in range.
Z3DAnimTexPattern* TAnmChannelPlayer::patternAnm(std::uint8_t anm) const {
  if (mSource == nullptr || anm == kNone || anm >= mSource->mPatternAnmCount) return nullptr;
  return mSource->mPatternAnms[anm];
}

// The number is stored even if it names no animation. With 10 joint animations, 12 goes into mAnm
// while the frame control keeps its old end and frame.
void TAnmChannelPlayer::setChannelAnm(std::uint16_t channel, std::uint8_t anm) {
  if (channel >= mChannelCount) return;
  TAnmChannel& c = mChannels[channel];
  c.mAnm = anm;
  Z3DFramePlayer* ctrl = frameCtrl(c.mFrameCtrl);
  if (ctrl == nullptr || mSource == nullptr || anm >= mSource->mJointAnmCount) return;
  ctrl->mEnd = mSource->mJointAnms[anm]->mFrameCount;
  ctrl->mFrame = 0.0f;
}

void TAnmChannelPlayer::setPatternAnm(std::uint16_t entry, std::uint8_t anm) {
  if (entry >= mPatternCount) return;
  TAnmPatternEntry& e = mPatterns[entry];
  e.mAnm = anm;
  Z3DFramePlayer* ctrl = frameCtrl(e.mFrameCtrl);
  Z3DAnimTexPattern* pattern = patternAnm(anm);
  if (ctrl == nullptr || pattern == nullptr) return;
  ctrl->mEnd = pattern->mFrameCount;
  ctrl->mFrame = 0.0f;
}

// Only entry 0 is advanced, attached and detached here; other entries just hold what setPatternAnm
// gave them.
void TAnmChannelPlayer::advancePatternFrame() {
  if (mPatternCount == 0) return;
  if (Z3DFramePlayer* ctrl = frameCtrl(mPatterns[0].mFrameCtrl)) ctrl->advance();
}

void TAnmChannelPlayer::attachPatternAnm() {
  if (mPatternCount == 0 || mModel == nullptr) return;
  const TAnmPatternEntry& e = mPatterns[0];
  Z3DAnimTexPattern* pattern = patternAnm(e.mAnm);
  if (pattern == nullptr) return;
  // The pattern object belongs to the source and has its own frame, so this player's frame is
  // copied in just before attaching.
  if (const Z3DFramePlayer* ctrl = frameCtrl(e.mFrameCtrl)) pattern->mFrame = ctrl->mFrame;
  Z3DTexPatternLink* links = mSource->mPatternLinks != nullptr ? mSource->mPatternLinks[e.mAnm] : nullptr;
  mModel->mModel->attachTexPatternAnim(pattern, links);
}

// Looks the pattern up again by entry 0's current number, so that number must not change between
// attach and detach.
void TAnmChannelPlayer::detachPatternAnm() {
  if (mPatternCount == 0 || mModel == nullptr) return;
  Z3DAnimTexPattern* pattern = patternAnm(mPatterns[0].mAnm);
  if (pattern != nullptr) mModel->mModel->detachTexPatternAnim(pattern);
}

// One call may carry several flags; joints are then calculated before the view, and the view
// before submission.
void TAnmChannelPlayer::perform(std::uint32_t flags) {
  if (mModel == nullptr) return;
  if ((flags & kPerformCalc) != 0) {
    beforeCalc();
    mModel->calcJointsAlt();
    afterCalc();
  }
  if ((flags & kPerformView) != 0) mModel->calcView();
  if ((flags & kPerformEntry) != 0) {
    beforeEntry();
    mModel->submit();
    afterEntry();
  }
}
