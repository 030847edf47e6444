/*
 * Runs a text-box list, a pulsing pane and a screen as view objects, the first two in the control
 * pass and the last in the draw pass. The list gathers its entries once, at construction, and then
 * turns newly started pad actions into state bits or a highlight move. The highlight exists only
 * as text-box colours, so each move repaints two entries. Nothing here clears the state bits once
 * they are set.
 */
#include "Screen/MenuPlane.h"

#include "System/PlayerPad.h"
#include "Z2D/Z2DDrawContext.h"
#include "Z2D/Z2DScreen.h"
#include "Z2D/Z2DTextBoxPane.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"

namespace {

bool isEntry(const Z2DPaneNode* child) {
  return child->mKind == Z2DPaneNode::kKindTextBox && child->mId != Z2DFourCC("rset");
}

}  // namespace

TMenuPlane::TMenuPlane(TPlayerPad* pad, Z2DPaneNode* pane, std::uint32_t decideMask, std::uint32_t cancelMask)
    : TViewObj("<TMenuPlane>"), mPad(pad), mPane(pane), mDecideMask(decideMask), mCancelMask(cancelMask) {
  // Entries are counted first so that the array can be allocated at its exact size; the second
  // walk stops at that count.
  std::int32_t found = 0;
  std::int32_t extra = 0;
  for (Z2DPaneNode* c = pane != nullptr ? pane->firstChild() : nullptr; c != nullptr; c = c->nextSibling()) {
    if (!isEntry(c)) continue;
    if (found < kMaxItems) ++found;
    else ++extra;
  }
  if (extra > 0) OSPrintReport("[screen] menu list: %d text boxes past the first %d are not entries\n", extra, kMaxItems);
  mItems = new Z2DTextBoxPane*[found > 0 ? found : 1];
  if (mItems == nullptr) {
    OSPrintReport("[screen] menu list: no memory for %d entries; the list takes no input\n", found);
    mState = kStopped;
    return;
  }
  for (Z2DPaneNode* c = pane != nullptr ? pane->firstChild() : nullptr; c != nullptr && mItemCount < found;
       c = c->nextSibling()) {
    if (isEntry(c)) mItems[mItemCount++] = static_cast<Z2DTextBoxPane*>(c);
  }
  if (mItemCount > 0) {
    // The plain colour is read before entry 0 is painted; afterwards it would be the highlight
    // colour, and entries left behind would stay highlighted.
    mNormalColor = mItems[0]->mCharColor;
    paint(0, mSelectTopColor, mSelectBottomColor);
  }
}

TMenuPlane::~TMenuPlane() { delete[] mItems; }

void TMenuPlane::paint(std::int32_t index, const GXColor& top, const GXColor& bottom) {
  mItems[index]->mCharColor = top;
  mItems[index]->mGradColor = bottom;
}

void TMenuPlane::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) == 0 || (mState & kStopped) != 0) return;
  const std::uint32_t p = mPad->mActionsStarted;
  // Decide wins over cancel, and both win over a move started in the same pass.
  if ((p & mDecideMask) != 0) {
    mState |= kDecided;
    return;
  }
  if ((p & mCancelMask) != 0) {
    mState |= kCancelled;
    return;
  }
  // 0x1E joins the direction bits tested below: 0x02, 0x04 and 0x18.
  if ((p & 0x1E) == 0 || mItemCount < 2) return;
  paint(mCurrent, mNormalColor, mNormalColor);
  if ((p & 0x18) != 0) {
    // With a step of 5 and 10 entries, 7 goes to 2 and 2 goes to 7. A step of 0 leaves the entry
    // where it is.
    if (mCurrent >= mColumnStep) mCurrent -= mColumnStep;
    else if (mCurrent + mColumnStep < mItemCount) mCurrent += mColumnStep;
  }
  if ((p & 0x02) != 0) mCurrent = mCurrent == 0 ? mItemCount - 1 : mCurrent - 1;
  else if ((p & 0x04) != 0) mCurrent = mCurrent == mItemCount - 1 ? 0 : mCurrent + 1;
  paint(mCurrent, mSelectTopColor, mSelectBottomColor);
}

void TFlashPane::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & kZSGPassControl) == 0) return;
  // Rising, 252 becomes 256 and is held at 255; falling, 3 becomes -1 and is held at 0. The value
  // therefore fits the 8-bit alpha below.
  mValue += mStep;
  if (mStep < 0 && mValue <= 0) {
    mValue = 0;
    mStep = 4;
  } else if (mStep >= 0 && mValue > 254) {
    mValue = 255;
    mStep = -4;
  }
  if (mPane != nullptr) mPane->mAlpha = static_cast<std::uint8_t>(mValue);
}

void TMenuBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) == 0 || mScreen == nullptr) return;
  Z2DOrthoContext ortho(context.viewportRect);
  ortho.prepareGX();
  mScreen->drawScreen(0, 0, &ortho);
  const ZTLRect& s = context.scissorRect;
  GXSetScissorRect(static_cast<std::uint32_t>(s.x1), static_cast<std::uint32_t>(s.y1),
                   static_cast<std::uint32_t>(s.x2 - s.x1), static_cast<std::uint32_t>(s.y2 - s.y1));
}
