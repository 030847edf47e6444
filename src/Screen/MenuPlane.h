// The view objects of the stage-select test menu: a list of text boxes with a highlighted entry
// moved by the pad, a pane whose alpha pulses, and a screen drawn in the draw pass.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"

class TPlayerPad;
class Z2DPaneNode;
class Z2DScreen;
class Z2DTextBoxPane;

class TMenuPlane : public TViewObj {
public:
  enum : std::uint32_t { kDecided = 1, kCancelled = 2, kStopped = 4 };
  static constexpr std::int32_t kMaxItems = 256;

  // The entries are the text boxes among the pane's children, but one of id 'rset'; the first
  // starts highlighted.
  TMenuPlane(TPlayerPad* pad, Z2DPaneNode* pane, std::uint32_t decideMask, std::uint32_t cancelMask);
  ~TMenuPlane() override;

  // Movement pass only: decide, cancel, or move the highlight (up and down wrap; left and right
  // switch between the two columns of `mColumnStep` entries).
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TPlayerPad* mPad;
  Z2DPaneNode* mPane;
  std::uint32_t mState = 0;
  GXColor mSelectTopColor = {255, 60, 0, 255};
  GXColor mSelectBottomColor = {255, 255, 0, 255};
  GXColor mNormalColor = {255, 255, 255, 255};
  std::int32_t mItemCount = 0;
  std::int32_t mCurrent = 0;
  Z2DTextBoxPane** mItems = nullptr;
  std::uint32_t mDecideMask;
  std::uint32_t mCancelMask;
  std::uint8_t mColumnStep = 0;

private:
  void paint(std::int32_t index, const GXColor& top, const GXColor& bottom);
};

class TFlashPane : public TViewObj {
public:
  TFlashPane(Z2DPaneNode* pane, std::int32_t value, std::int32_t step)
      : TViewObj("<TFlashPane>"), mPane(pane), mValue(value), mStep(step) {}
  // Movement pass: the alpha runs between 0 and 255 in steps of 4, turning at either end.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Z2DPaneNode* mPane;
  std::int32_t mValue;
  std::int32_t mStep;
};

class TMenuBase : public TViewObj {
public:
  explicit TMenuBase(Z2DScreen* screen) : TViewObj("<TMenuBase>"), mScreen(screen) {}
  // Draw pass: the screen over the pass's viewport, under the projection already set; the pass's
  // scissor is put back afterwards.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Z2DScreen* mScreen;
};
