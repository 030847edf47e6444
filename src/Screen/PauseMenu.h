// The pause menu: the stage's and the scenario's names over a darkening mask, five plates that
// jump in one after another, and two or three items (continue, save, leave) whose choice the
// in-stage director polls as a result code.
#pragma once

#include <cstdint>

#include "Screen/ScreenCommon.h"
#include "StandIn/SceneObjects.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLRect.h"
#include "nimbus/gx/objects.h"

class TPlayerPad;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZTLFontBase;

class TPauseMenu : public TViewObj {
public:
  // Results the director reads.
  enum : std::int32_t { kBack = 0, kQuit = 1, kUndecided = 2, kLeaveArea = 5 };
  enum : std::int32_t { kOpening = 0, kMenu = 1, kSaving = 3, kClosing = 4, kClosed = 5 };
  static constexpr std::int32_t kPlates = 5;
  static constexpr std::int32_t kItems = 3;

  explicit TPauseMenu(const char* name);

  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // The screen's panes found and the names written, for the world's area.
  void bind(Z2DScreen* screen, ZTLFontBase* font);
  // What the completion takes from the laid-out panes (after bind).
  void takeHomes();
  void reset();
  std::int32_t getResult();
  void closeMenu();
  void setPad(TPlayerPad* pad) {
    mPad = pad;
    mCardSave.setPad(pad);
  }
  // The save screen the menu runs: the scene's, or the menu's own when the scene has none.
  TCardSave& cardSave() { return mSaveScreen != nullptr ? *mSaveScreen : mCardSave; }

  void animateOpen();
  void popPlate(std::int32_t plate, float x, float angle);
  void menuStep();
  void animateClose();

  TScreenWorld* mWorld;
  std::int32_t mState = kClosed;
  Z2DScreen* mScreen = nullptr;
  Z2DPaneNode* mMask = nullptr;
  Z2DPaneNode* mTitle = nullptr;
  Z2DPaneNode* mBreak = nullptr;
  Z2DPaneNode* mPlates[kPlates] = {};
  ZTLRect mPlateHomes[kPlates];
  float mPlateAngles[kPlates] = {};
  Z2DPicturePane* mItemPanes[kItems] = {};
  ZTLRect mItemHomes[kItems];
  Z2DTextBoxPane* mStageName = nullptr;
  Z2DTextBoxPane* mScenarioName = nullptr;
  std::uint8_t mSelected = 0;
  GXColor mHighlight = {255, 255, 255, 255};
  float mPulseTime = 0.0f;
  float mAnimTime = 0.0f;
  std::uint8_t mMaskAlpha = 255;
  float mMaskRate = 0.0f;
  std::int16_t mFirstItemAngle = 0;
  std::int16_t mSparkleFrame = 3;
  std::int16_t mSparkleWidthDivisor = 129;
  std::int32_t mItemCount = 3;
  std::uint8_t mCancelled = 0;
  std::uint8_t mDecided = 0;
  TPlayerPad* mPad = nullptr;
  TScreenSparkle mSparkle;
  TCardSave* mSaveScreen = nullptr;
  TCardSave mCardSave{"<TCardSave>", TCardSave::kInGame};
};
