// The player body's animation blender: two channels of joint animations, the whole body from the
// root joint and the upper body from the chest, each posing its joint's subtree through a blend
// of two animations (A alone at weight 0), and the eye texture pattern on frame control 2.
#pragma once

#include <cstdint>

#include "Strategic/AnmChannelPlayer.h"
#include "Strategic/BlendMtxCalc.h"

class Z3DJoint;

// The body's animations by number and the two blend calculators of its channels.
class TRuvioAnimSet : public TAnmChannelSource {
public:
  TRuvioAnimSet() : mBlends{TBlendMtxCalc(0), TBlendMtxCalc(0)} {}
  // Calculators 0 and 1; null for any other number.
  Z3DJointMatrixCalc* getCalc(std::uint8_t number) override { return number < 2 ? &mBlends[number] : nullptr; }
  TBlendMtxCalc* blend(std::uint8_t number) { return number < 2 ? &mBlends[number] : nullptr; }
  Z3DAnimTransform* jointAnm(std::uint16_t n) const {
    return mJointAnms != nullptr && n < mJointAnmCount ? mJointAnms[n] : nullptr;
  }

  TBlendMtxCalc mBlends[2];
};

struct TRuvioAnimChannel {
  static constexpr std::uint16_t kNoJoint = 0xFFFF;
  std::uint16_t mJoint;       // kNoJoint: the body lacks the joint and the channel never poses
  std::uint8_t mKind;         // 2 for both channels of the body
  std::uint8_t mCalc;         // TAnmChannelPlayer::kNone: off, the joint takes its default transform
  std::uint16_t mAnm[2];      // A, B
  std::uint8_t mFrameCtrl;
  std::uint8_t mSpare;
};

class TRuvioAnimBlend : public TAnmChannelPlayer {
public:
  static constexpr std::uint16_t kChannelCount = 2;

  // The channels' records go to this blender; the base's own channel records stay empty (its
  // setChannelAnm is never used on the body). Eye entry 0 is (eye animation 0, frame control 2).
  void init(TRuvioAnimSet* set, Z3DModelInstance* model, Z3DFramePlayer* frameCtrls, std::uint16_t frameCtrlCount,
            const TRuvioAnimChannel (&channels)[kChannelCount]);

  // Slot 0 is A, 1 is B. A number already in the slot changes nothing; otherwise the channel's
  // frame control restarts over the animation's frames. Numbers past the animation list and
  // channels or slots that do not exist are ignored.
  void setAnimation(std::uint16_t channel, std::uint8_t slot, std::uint16_t number);
  // Advances each channel's frame control and installs its blend (or none) on its joint.
  void update();
  // Takes every channel's calculator off its joint again.
  void clearChannelCalcs();

  void beforeCalc() override {
    update();
    advancePatternFrame();
  }
  void afterCalc() override { clearChannelCalcs(); }
  void beforeEntry() override { attachPatternAnm(); }
  void afterEntry() override { detachPatternAnm(); }

  TRuvioAnimSet* mSet = nullptr;
  TAnmPatternEntry mEye = {kNone, 2};
  TRuvioAnimChannel mBodyChannels[kChannelCount] = {};

private:
  Z3DJoint* channelJoint(const TRuvioAnimChannel& channel) const;
};
