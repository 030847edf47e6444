// The scenario select's 2D menu: the area's name, one icon per offered scenario, the cursor with
// its number and name, the arrows and the coin record. It decides which scenarios are offered,
// moves the cursor with the pad, turns the shine carousel and reports the choice.
#pragma once

#include <cstdint>

#include "Screen/PaneAnim.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"

class SelectShineManger;
class TPlayerPad;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZCOArchive;
class ZPAEmitterSystem;

// What the menu asks of the screen that owns it.
class TSelectHost {
public:
  virtual ~TSelectHost() = default;
  // The menu's viewport below the shines' in place of the one above them.
  virtual void showMenuBehindShines() = 0;
  // The menu's particle system, or null.
  virtual ZPAEmitterSystem* menuParticles() = 0;
  // The shine carousel's particle system (its bank holds the shines' resources), or null.
  virtual ZPAEmitterSystem* shineParticles() { return nullptr; }
};

// Scenario states.
enum : std::uint8_t { kScenarioNotOffered = 0, kScenarioOffered = 2, kScenarioCollected = 3 };
inline constexpr std::uint8_t kNoScenario = 255;
inline constexpr int kSelectScenarios = 8;

// The letter of an area's banner panes (the Shine numbers are the stage tables', System/AreaHelpers.h).
char selectBannerLetter(std::uint8_t area);
// The Japanese build's stage-name message of an area (0 to 10; 0 for any other).
std::uint32_t selectStageNameMessage(std::uint8_t area);
// `name` cut to at most `maxBytes` bytes into `out` of `capacity` bytes: a two-byte character is
// kept whole or left out, a lead byte followed by 0 ends the text, `out` always terminated.
// Returns the bytes written.
std::uint32_t cutSelectStageName(char* out, std::uint32_t capacity, const char* name, std::uint32_t maxBytes);
inline constexpr std::uint32_t kSelectStageNameBytes = 17;

struct TSelectOffer {
  std::uint8_t states[kSelectScenarios];
  std::uint8_t count;
  std::uint8_t cursor;
};
// Every scenario up to the one after the last collected shine is offered (bit i of `collected`:
// scenario i's shine), the cursor on the newest.
TSelectOffer selectOffer(std::uint8_t group, std::uint32_t collected);
// The nearest scenario left or right of the cursor that is offered; kNoScenario for none.
std::uint8_t selectPreviousOffered(const std::uint8_t states[kSelectScenarios], std::uint8_t cursor);
std::uint8_t selectNextOffered(const std::uint8_t states[kSelectScenarios], std::uint8_t cursor);

// The coin record's digits: hundreds (-1 hidden), tens, units, and whether the shine mark shows.
struct TCoinRecordDigits {
  std::int32_t hundreds, tens, units;
  bool mark;
};
TCoinRecordDigits coinRecordDigits(std::int32_t record, bool hundredCoinShine);

class TSelectMenu : public TViewObj {
public:
  static constexpr const char* kLayout = "scenario_select_1.blo";
  static constexpr std::uint32_t kTextBytes = 128;
  static constexpr std::uint32_t kConfirm = 0x20, kLeft = 0x08, kRight = 0x10;
  static constexpr std::uint32_t kSoundDecide = 18517, kSoundMove = 18518;
  static constexpr std::uint32_t kSelectMusic = 0x80010024;

  struct TIconLook {
    GXColor corners[4];
    std::uint8_t alpha;
  };

  TSelectMenu();
  ~TSelectMenu() override;

  void setPad(TPlayerPad* pad) { mPad = pad; }
  // Areas without a choice report scenario 255 at once; otherwise the layout of the archive is
  // bound (a pane it lacks leaves that element out) and the offered scenarios decided.
  void setup(std::uint8_t area, ZCOArchive* archive, SelectShineManger* shines, TSelectHost* host);
  // The same over a layout already read (owned from here on; null: none).
  void setupScreen(std::uint8_t area, Z2DScreen* screen, SelectShineManger* shines, TSelectHost* host);
  // The menu's layout from the archive, or null (a report line says why).
  static Z2DScreen* readLayout(ZCOArchive* archive);
  void placeShines();
  void startIntro();
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // One movement pass with the menu bits newly set this frame.
  void step(std::uint32_t pressed);

  std::uint8_t previousOffered() const { return selectPreviousOffered(mStates, mCursor); }
  std::uint8_t nextOffered() const { return selectNextOffered(mStates, mCursor); }
  std::int32_t cursorShineNumber() const;
  Z2DPicturePane* icon(std::int32_t scenario) const {
    return scenario >= 0 && scenario < kSelectScenarios ? mIcons[scenario] : nullptr;
  }

  std::uint8_t mState = 0;
  std::int32_t mIntroFrames = 0;
  Z2DScreen* mScreen = nullptr;
  TAnimPane mMask1, mMask2, mBanner, mPanel, mPanelIn;
  TCurvePane mNameA, mNameB;
  Z2DPicturePane* mNumber[2] = {};    // "s_2a", "s_2b"
  Z2DPicturePane* mNumberIn[2] = {};  // "0_2a", "0_2b"
  Z2DTextBoxPane* mName = nullptr;    // "sttx"
  Z2DTextBoxPane* mNameIn = nullptr;  // "0ttx"
  Z2DPaneNode* mMap = nullptr;
  Z2DPaneNode* mIconGroup = nullptr;  // "i_0"
  Z2DPaneNode* mCoinGroup = nullptr;  // "sc_0"
  const void* mNumberImages[kSelectScenarios] = {};
  const void* mCoinImages[10] = {};
  const void* mCollectedMark = nullptr;
  const void* mEmptyMark = nullptr;
  Z2DPaneNode* mArrows[2] = {};  // left, right
  std::int32_t mArrowX[2] = {};
  std::int32_t mBlink = 0;
  std::int32_t mBlinkStep = 1;
  Z2DPicturePane* mIcons[kSelectScenarios] = {};
  TIconLook mCursorLook = {};
  TIconLook mOtherLook = {};
  std::int32_t mPulseStep = 6;
  std::uint8_t mStates[kSelectScenarios] = {};
  std::uint8_t mCursor = 0;
  std::uint8_t mOffered = 0;
  std::uint8_t mSelected = 0;
  std::uint8_t mArea = 0;
  float mFrameScale;
  const void* mStageNames = nullptr;
  const void* mScenarioNames = nullptr;
  SelectShineManger* mShines = nullptr;
  TSelectHost* mHost = nullptr;
  TPlayerPad* mPad = nullptr;
  std::int32_t mLeaveFrames = 0;
  static constexpr std::int32_t kLeaveFrames = 10;

private:
  std::int32_t frames(float sixtieths) const;
  void bind();
  void showCoinRecord();
  void showIcons();
  void showCursor(Z2DPicturePane* const number[2], Z2DTextBoxPane* name, std::uint8_t scenario);
  void look(Z2DPicturePane* pane, const TIconLook& look) const;
  void showArrows();
  void move(std::uint8_t to, bool left);
  void blinkArrows();
  void leave();
  void draw(TGfxContext& context);
};
