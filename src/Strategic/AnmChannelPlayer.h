// The base of an animation blender driven by numbered animation lists: channels that put joint
// calculators on joints with their own frame controls, and texture-pattern entries whose first
// one is attached around the model's draw entry.
#pragma once

#include <cstdint>

class Z3DAnimTransform;
class Z3DAnimTexPattern;
class Z3DTexPatternLink;
struct Z3DFramePlayer;
struct Z3DJointMatrixCalc;
struct Z3DModelInstance;

// The animations a player draws from, by number, and the calculators its channels use.
class TAnmChannelSource {
public:
  virtual ~TAnmChannelSource() = default;
  // The calculator a channel record names by its calculator number; null for none.
  virtual Z3DJointMatrixCalc* getCalc(std::uint8_t number) = 0;

  Z3DAnimTransform** mJointAnms = nullptr;
  std::uint16_t mJointAnmCount = 0;
  Z3DAnimTexPattern** mPatternAnms = nullptr;
  // The animator records prepared for each pattern animation, by the same number.
  Z3DTexPatternLink** mPatternLinks = nullptr;
  std::uint16_t mPatternAnmCount = 0;
};

struct TAnmChannel {
  std::uint16_t mJoint;
  std::uint8_t mCalcKind;
  std::uint8_t mCalcNumber;  // 255: none
  std::uint8_t mAnm;
  std::uint8_t mFrameCtrl;
};

struct TAnmPatternEntry {
  std::uint8_t mAnm;  // 255: none
  std::uint8_t mFrameCtrl;
};

class TAnmChannelPlayer {
public:
  static constexpr std::uint8_t kNone = 255;
  enum : std::uint32_t { kPerformCalc = 0x2, kPerformView = 0x4, kPerformEntry = 0x200 };

  virtual ~TAnmChannelPlayer() = default;
  // Animation a in channel c, its frame control reset to run over the animation's frames.
  virtual void setChannelAnm(std::uint16_t channel, std::uint8_t anm);
  virtual void setPatternAnm(std::uint16_t entry, std::uint8_t anm);
  virtual void hook() {}
  virtual void beforeCalc() {}
  virtual void afterCalc() {}
  virtual void beforeEntry() {}
  virtual void afterEntry() {}

  void advancePatternFrame();
  void attachPatternAnm();
  void detachPatternAnm();
  void perform(std::uint32_t flags);

  TAnmChannelSource* mSource = nullptr;
  Z3DModelInstance* mModel = nullptr;
  Z3DFramePlayer* mFrameCtrls = nullptr;
  std::uint16_t mFrameCtrlCount = 0;
  std::uint16_t mChannelCount = 0;
  TAnmChannel* mChannels = nullptr;
  std::uint16_t mPatternCount = 0;
  TAnmPatternEntry* mPatterns = nullptr;

private:
  Z3DFramePlayer* frameCtrl(std::uint8_t index) const;
  Z3DAnimTexPattern* patternAnm(std::uint8_t anm) const;
};
