// The island map opened from a stage: one marker per area, a free cursor moved with the stick,
// each area's statistics and detail window, the game's totals, the player's place on the town map
// and small animated drawings. Its files are the "guide" volume's ("guide_1.blo", "/guide/timg/",
// "/guide/guidemess.bmg") and the stage names of "/cmn2d/stagename.bmg".
#pragma once

#include <cstdint>

#include "Screen/PaneAnim.h"
#include "Zscene/ZSGViewObj.h"

class ScrnFader;
class TPlayerPad;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZCOArchive;
class ZTLTexture;

// What the guide reads of the in-stage director (its unit answers): whether it holds its stage
// archive, and its area (-1 without a director).
bool guideDirectorHasStageArchive();
std::int32_t guideDirectorArea();
// The player's place (x, z), false without a player.
bool guidePlayerPlace(float& x, float& z);

// The map shading's alpha for the game's shine total: a quarter less per 30 shines.
std::int32_t guideShadingAlpha(std::int32_t shines);

// Per-area statistics of the guide (areas 0 to 9).
struct TGuideAreaStats {
  std::int32_t scenarioShines = 0;  // 0 to 8
  std::int32_t extraShines = 0;     // 0 to 2
  std::int32_t coinRecord = 0;      // 0 to 999
  bool hundredCoinShine = false;
  std::int32_t blueCoins = 0;  // 0 to 50
  bool opened = false;
};

class Guide : public TViewObj {
public:
  static constexpr const char* kLayout = "guide_1.blo";
  static constexpr std::int32_t kAreas = 14;    // markers "00" to "12" and "20"
  static constexpr std::int32_t kWindows = 13;  // detail windows of areas 0 to 12
  static constexpr std::int32_t kStatAreas = 10;
  static constexpr std::uint32_t kNameBytes = 26, kTitleBytes = 30, kDescriptionBytes = 512;
  static constexpr std::uint32_t kConfirm = 0x20, kBack = 0x40, kCloseButton = 0x10, kPadOwned = 0x80;
  static constexpr std::int32_t kCursorMinX = 0, kCursorMaxX = 568, kCursorMinY = 56, kCursorMaxY = 360;
  enum : std::uint8_t {
    kBrowsing = 0, kDetailOpening = 1, kDetailShown = 2, kDetailClosing = 3, kClosing = 7, kClosed = 8,
    kOpening = 9, kFadingIn = 10, kFadingOut = 11,
  };

  explicit Guide(const char* name = "<Guide>");
  ~Guide() override;

  // The name; the screen from the "guide" volume; the statistics.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Binds the archive's layout, pictures and messages (a pane the layout lacks leaves its element
  // out). False, with a line naming the file, when the archive or its layout is missing: the guide
  // then closes as soon as it opens.
  bool build(ZCOArchive* archive);
  // The same over a layout already read (owned from here on; null: none).
  bool buildScreen(Z2DScreen* screen);

  void setPad(TPlayerPad* pad) { mPad = pad; }
  // Before each opening: statistics and the current area read again, the finished flag cleared.
  void prepare();
  void open();
  // The current area from the director's area; statistics, the area's panes and position marks.
  void reset(std::uint8_t directorArea);
  void countProgress();
  void showArea(std::int32_t area);
  void openDetail(std::int32_t area);
  void closeDetail(std::int32_t area);
  void showTownMap();
  // The area at the point (-1 for none): a marker whose rectangle strictly holds it, else a
  // highlight pane; an area below 10 only while it is opened (its highlight shown).
  std::int32_t hitTest(std::int32_t x, std::int32_t y) const;
  // One pass of the state machine.
  void step();

  // The place of the cursor "cu_a".
  std::int32_t cursorX() const;
  std::int32_t cursorY() const;
  Z2DPaneNode* marker(std::int32_t area) const { return area >= 0 && area < kAreas ? mMarkers[area] : nullptr; }

  std::uint8_t mState = kClosed;
  std::int32_t mFrame = 0;
  std::uint8_t mFinished = 0;
  std::uint8_t mLoaded = 0;
  std::int32_t mDelay = 0;
  std::int32_t mCurrentArea = -1;
  std::int32_t mDetailArea = -1;
  std::uint8_t mDirectorArea = 0;
  TGuideAreaStats mStats[kStatAreas];
  std::int32_t mHubBlueCoins = 0;
  std::int32_t mHubShines = 0;
  std::int32_t mOtherShines = 0;
  std::int32_t mTotalShines = 0;
  std::int32_t mPulse = 30;
  std::int32_t mPulseStep = 3;
  std::int32_t mShadeAlpha = 255;
  std::int32_t mBlinkStep = -4;
  std::uint8_t mCursorPicture = 0;
  std::uint8_t mDrawingPhase = 0;
  std::uint8_t mShadeOut = 0;

  Z2DScreen* mScreen = nullptr;
  TPlayerPad* mPad = nullptr;
  ScrnFader* mFader = nullptr;  // the application's root fader when null
  float mPlayerX = 0.0f, mPlayerZ = 0.0f;  // the player's place for the town map

  TAnimPane mCursor[2];  // "cu_a", "cu_b"
  Z2DPaneNode* mMarkers[kAreas] = {};
  Z2DPaneNode* mHighlights[kStatAreas] = {};  // "pn00" to "pn09"
  TAnimPane mWindows[kWindows];
  TAnimPane mContents[kWindows];
  Z2DTextBoxPane* mTitles[kWindows] = {};
  Z2DTextBoxPane* mDescriptions[kWindows] = {};
  Z2DTextBoxPane* mName = nullptr;  // "s_mn"
  TAnimPane mLowWindow, mLowLine, mShade;  // "lwin", "llin", "mark"
  TCurvePane mFish;  // "20"
  Z2DPaneNode* mTownMark = nullptr;  // "01mi"
  Z2DPaneNode* mTownMap = nullptr;   // "01_9"
  Z2DPaneNode* mClick = nullptr;     // "clic"
  const void* mDigits[10] = {};
  const void* mMessages = nullptr;
  const void* mStageNames = nullptr;
  ZTLTexture* mExtraTextures[6] = {};  // the cursor's and the five drawings' second pictures

private:
  Z2DPaneNode* pane(const char* id) const;
  Z2DPicturePane* picture(const char* id) const;
  ScrnFader* fader() const;
  void bind();
  void showOverview();
  void showDigit(const char* id, std::int32_t digit);
  void placeCursor(std::int32_t x, std::int32_t y);
  void browse();
  void blinkHighlight(std::int32_t area);
  void animateDrawings();
  void releaseDetail();
  void closeAtOnce();
  void restingShot();
  std::int32_t mRestFrames = 0;
};
