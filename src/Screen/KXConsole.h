// The in-stage head-up display: coin, shine, blue-coin and lives counters, the life meter, the
// water gauge, the timer, the red-coin and balloon counters, the information ticker and the
// balloon-help window, all panes of one layout ("standard_1.blo" of the "game_6" archive).
#pragma once

#include <cstdint>

#include "Screen/BmgTable.h"
#include "Screen/PaneAnim.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/objects.h"
#include "port/build_info.h"

class HitActor;
class Z2DPaneNode;
class Z2DPicturePane;
class Z2DScreen;
class Z2DTextBoxPane;
class ZTLFontBase;

// What the HUD reads of the rest of the game once per movement pass. The game fills it from the
// director, the player, the camera and the backpack (hudReadWorld); tests fill it themselves.
struct THudWorld {
  bool cameraAnimating = false;       // an animation queued or running, or camera kind 73
  std::uint32_t playerFlags = 0;      // 0x400 hides the HUD, 0x8000 the backpack is carried
  std::uint32_t playerStatus = 0;     // 0x0C400201: the standing wait
  std::int32_t health = 8;
  float air = 8.0f;
  bool submerged = false;             // in water, the head below the breathing depth
  std::uint8_t directorState = 4;     // 4 play, 5 paused
  bool lockedArea = false;            // a stage where the player's movement is locked
  std::uint8_t eventMode = 0;         // 0 no talk or demo camera
  std::uint32_t directorFlags = 0;    // 0x8000 keeps the full counters
  std::uint8_t area = 1, scenario = 0;
  std::uint32_t water = 0, waterCapacity = 0;
  std::int32_t nozzleKind = 0;
  // The current nozzle when it is a trigger nozzle: its charge and the charge's maximum.
  bool triggerNozzle = false;
  float triggerCharge = 0.0f, triggerMax = 0.0f;
  // Riding the companion (ride kind 8): its juice, its tank and its colour index (0-3).
  bool riding = false;
  std::uint32_t juice = 0, juiceCapacity = 0;
  std::int32_t juiceColour = 0;
  std::int64_t nowTicks = 0;          // OS ticks, for the timer
  std::uint8_t behaviour = 1;         // the regional behaviour switch (0 Japan)
  bool usBuild = false;               // the program is the US build
};

// What the ride creature gives the HUD from the player's ride record: its state (8 while ridden),
// its juice and the juice's capacity, and the colour index of the juice.
struct THudRide {
  std::uint8_t state = 0;
  std::int32_t juice = 0, capacity = 0;
  std::int32_t colour = 0;
};
// The ride's part of the world: riding only in state 8; a negative juice or capacity reads as 0, a
// colour index outside 0-3 as 0 (plain water); not riding leaves the juice at 0.
void hudTakeRide(THudWorld& world, const THudRide& ride);
class TRuvio;
// The player's ride record, read where the creature keeps it: the one place the HUD reads it.
THudRide hudRideOf(const TRuvio& player);

// Where the HUD's sounds and sparkle bursts go; the game's defaults gate and start the sound and
// create the burst in the screen-effect emitter system.
struct THudOutputs {
  void (*sound)(std::uint32_t id) = nullptr;
  void (*burst)(std::int32_t resource, float x, float y) = nullptr;
  // The timer's alarm with the time left in milliseconds.
  void (*alarm)(std::int32_t milliseconds) = nullptr;
};
extern THudOutputs gHudOutputs;
void hudReadWorld(THudWorld& world);
// The pane's centre in screen coordinates (the layout's, its parents' offsets added).
void hudPaneCentre(const Z2DPaneNode* pane, float& x, float& y);
// The coin count switch's "COUNT@+N": COUNT 0 to 999 and N in decimal, nothing else; false
// (the outputs untouched) for any other text.
bool hudCoinsSwitch(const char* text, std::int32_t& count, std::uint32_t& passes);

// A picture that blends from its second texture to its first at a rate per frame, and moves on
// curves as a TCurvePane.
class TCrossFadePane : public TCurvePane {
public:
  void startFade(float rate);
  // The curve and the blend; true when both have ended.
  bool update();
  // The blend alone; true when it has ended.
  bool stepFade();
  // The blend at its end at once: the first texture alone.
  void endFade();
  float mFade = 1.0f, mFadeRate = 0.0f;

private:
  void applyFade();
};

class ConsoleStr;

class TKXConsole2 : public TViewObj {
public:
  static constexpr std::int32_t kMaxHelpActors = 32;
  static constexpr std::uint32_t kWaitStatus = 0x0C400201;
  // Sounds.
  enum : std::uint32_t {
    kSoundSlideIn = 18457, kSoundSlideOut = 18458, kSoundSegmentUp = 18433, kSoundHealthDown = 18467,
    kSoundAirDown = 18444, kSoundTicker = 18450, kSoundBalloonBase = 0x88B0
  };

  explicit TKXConsole2(const char* name = "<TKXConsole2>");
  ~TKXConsole2() override;

  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Load without a scene stream: the screen from the "game_6" archive, then every element bound.
  void loadScreen();
  // The scene's console-text object, once the scene is loaded.
  void findTextDisplay();
  // Takes a screen (owned from now on) and binds every pane the HUD moves; a pane the layout lacks,
  // or has as another kind, leaves its element out (reported once per pane).
  void bindScreen(Z2DScreen* screen);
  // The initial display from the game flags and the player (loadAfter without the object look-ups).
  void initDisplay();
  // One pass over `world`: the movement of bit 1 (every logic step) and, with bit 2 (once a drawn
  // frame, in its last step), the balloon window, the counters' counting and the juice panes.
  void step(const THudWorld& world, std::uint32_t passFlags = kZSGPassControl | kZSGPassCalc);
  void draw(TGfxContext& context);

  // ---- Operations of the director, scripts, actors and other screens ----
  void registerHelpActor(HitActor* actor);
  bool startBalloonMessage(std::int32_t index, bool autoClose);
  bool closeBalloonMessage(std::int32_t index, bool force);
  // The message on screen, as the talk window closes it when a talk begins.
  bool closeBalloonMessage(bool force) { return closeBalloonMessage(mBalloonCurrent, force); }
  // The ticker slides away (a talk, the pause menu) and, without `next`, comes back to go on
  // scrolling; with `next` it starts the next information message.
  void hideTicker();
  void showTicker(bool next);
  // The pause menu opening and closing.
  void prepareForPause();
  void restorePanels();
  void maniCoinFallDown();
  void compactCounters();
  void stowCounters();
  void showLivesPanel(bool plusOne);
  void hideLivesPanel();
  void appearTimer(bool countDown, std::int32_t seconds);
  void startTimer(std::int32_t seconds);
  void stopTimer() { mTimerRunning = 0; }
  std::uint32_t getTime() const { return mTimerShown; }
  void removeTimer();
  void showRedCoinPanel();
  void startJetBalloonCounter(std::int32_t kind, std::int32_t goal);
  void prepareGameOver() {}
  void startGameOver() { mGameOver = true; }
  // The ticker's list for area 1 (message indices, -1 ended), or null.
  const std::int32_t* chooseInfoList();
  // With `usTail` the lists of c = 0 end as those of c = 1 (the US build, but for the European
  // behaviour).
  static void chooseScenarioInfoList(std::int32_t* out, std::int32_t c, std::int32_t e, std::int32_t f, bool usTail = false);
  // Water gauge rules: the icon slot (0-3: "nz01"-"nz04") of a nozzle kind (kind 3 and unknown
  // kinds keep `current`); the top of the tank's fill picture for a water ratio; the level of a
  // trigger nozzle's charge between the tank's top and bottom; the charge pulse's colour word
  // 0xRRGGBBAA at pulse frame n (0-24); the badge's alpha at blink frame f.
  static std::int32_t nozzleSlot(std::int32_t kind, std::int32_t current);
  static std::int32_t tankFillTop(std::int32_t tankTop, float ratio);
  static std::int32_t chargeLevel(std::int32_t top, std::int32_t bottom, float charge, float max);
  static std::uint32_t chargePulse(std::int32_t n);
  static std::uint8_t badgeAlpha(std::uint16_t frame) { return frame < 70 ? 0 : 255; }
  // The ticker line: slides in with `text` (at most 1023 bytes) for one pass.
  void showTickerText(const char* text);
  static void slideAndMove(TAnimPane& pane, std::int32_t frames, float targetX, float targetY, float startX, float startY);

  // ---- State ----
  // The build's region: its message files, balloon numbers, typewriter and ticker lists.
  port::Region mRegion;
  struct Element {
    TAnimPane group;
    TCurvePane back, icon, sign;
    TCrossFadePane digits[4];
    std::uint8_t onScreen = 0, running = 0;
    std::uint16_t frame = 0;
  };
  struct Sparkle {
    ZPAEmitterHandle handle;
    bool running = false;
  };

  Z2DScreen* mScreen = nullptr;
  const THudWorld* mWorld = nullptr;
  THudWorld mLastWorld;
  void* mDigitImages[10] = {};
  std::uint32_t mDigitSizes[10] = {};
  Element mCoin, mShine, mBlue, mLives, mRed, mBalloonCounter, mTimer, mWater, mTicker;
  TCurvePane mLivesText;
  // Life meter.
  TCurvePane mMeter, mMeterBack, mMeterLabel, mMeterCentre;
  Z2DPicturePane* mSegments[9][2] = {};
  ZTLRect mSegmentRest[9];
  std::int32_t mMeterState = 0;
  std::uint16_t mMeterFrame = 0;
  std::uint8_t mSegmentsShown = 0, mSegmentsBefore = 0;
  std::uint16_t mPulse = 0;
  // Frames in a row under water, held at 240; above 239 the meter turns to the air.
  std::uint16_t mUnderWater = 0;
  std::uint8_t mMeterAlpha = 255;
  bool mMeterAir = false;
  // HUD state.
  std::uint8_t mHidden = 0, mStarting = 0, mStartFrame = 0;
  std::int32_t mShowCalls = 0;
  std::int32_t mIdle = -400;
  std::uint32_t mBalloonAskedAt = 0;  // the program frame of the switch's request
  std::uint32_t mSwitchPlayPasses = 0;  // movement passes in play, for the switch's "+N"
  std::int32_t mBalloonLogged = 0;      // the balloon state the switch last logged
  bool mCoinsAsked = false;             // the coin count's switch has set it
  std::uint8_t mSoundIn = 0, mSoundOut = 0;
  std::uint8_t mCompacting = 0, mDropping = 0, mStowing = 0;
  std::uint16_t mDropFrame = 0;
  std::int32_t mCoinShift = 0;
  std::int32_t mCoinsShown = 0, mCoinsTarget = 0;
  std::int32_t mShinesShown = 0, mShinesTarget = 0, mShineDigitsShown = 0;
  std::uint8_t mShineCounting = 0;
  std::uint16_t mShineFrame = 0;
  std::int32_t mBlueShown = 0, mBlueTarget = 0;
  std::int32_t mBlueChange = 0;
  std::uint8_t mLivesShown = 0;
  std::uint8_t mLivesPlusOne = 0;
  std::uint16_t mLivesTimer = 0;
  std::int32_t mRedShown = 0;
  std::int32_t mJetKind = -1, mJetShown = 0;
  std::uint8_t mJetGoal = 0;
  // The balloon counter's two icons: "b_ic" (kind 0) and "moic" (kind 1).
  Z2DPaneNode* mJetIcons[2] = {};
  // Water gauge.
  std::uint32_t mWaterBefore = 0;
  std::uint32_t mNozzleShown = 0;
  Z2DPicturePane* mNozzle[4] = {};
  Z2DPicturePane* mBadge[4] = {};
  std::int32_t mNozzleSlot = 0;
  std::uint16_t mBadgeBlink = 0;
  // The icon's wobble: on, and its mode (0 a balloon open, 1 a trigger nozzle charging, 2 the last
  // move); the full-charge pulse frame; the charge was full while firing.
  bool mWobbleOn = false;
  std::int32_t mWobbleMode = 0;
  std::uint8_t mChargePulse = 0;
  bool mChargeFull = false;
  float mWaterRatio = 0.0f;
  // The layer pictures' heights kept at loadAfter ("w_t3", "w_t2").
  std::int32_t mLayerHeights[2] = {};
  // The juice gauge: the mark lit for the level, the fill's mask offset, the colour lit.
  Z2DPicturePane* mJuiceLit = nullptr;
  float mJuiceOffset = 0.0f;
  GXColor mJuiceColour = {0, 0, 0, 0};
  // Timer.
  std::uint8_t mTimerUp = 0, mTimerRunning = 0, mTimerMinutes = 1;
  std::uint32_t mTimerStart = 0, mTimerShown = 0, mTimerAlarm = 0;
  std::int64_t mTimerStartTick = 0;  // OS ticks, recorded by the builtins that start the timer
  std::int32_t mTimerTraced = -1;  // the timer's state last printed by the HUD trace (-1: none yet)
  GXColor mTimerNormal = {255, 255, 255, 255}, mTimerWarning = {255, 0, 0, 255};
  Z2DPicturePane* mTimerDigits[10] = {};  // t_n1 .. t_n9, t_n0
  Z2DPaneNode* mTimerSeparators[3] = {};
  Z2DPaneNode* mTimerLayouts[2] = {};
  bool mTimerAway = false, mRedAway = false, mJetAway = false;
  // Balloon help.
  std::int32_t mBalloonState = 0;
  std::int16_t mBalloonPriority = 0;
  std::int32_t mBalloonQueued = -1, mBalloonCurrent = -1, mBalloonFrames = 0;
  std::uint8_t mBalloonAutoClose = 0;
  ZTLRect mBalloonFull;
  std::int16_t mBalloonGrowth = 30;
  std::int16_t mBalloonBase = 100;
  float mBalloonPerByte = 0.7f;
  Z2DPaneNode* mBalloonWindow = nullptr;
  Z2DTextBoxPane* mBalloonText[2] = {};
  std::int32_t mBalloonContentHeight = 0;
  std::uint32_t mBalloonWritten = 0;
  const char* mBalloonRead = nullptr;
  const char* mBalloonEnd = nullptr;
  TBmgTable mBalloons;
  // Ticker.
  TBmgTable mInfo;
  const std::int32_t* mInfoList = nullptr;
  std::int32_t mInfoBuilt[8] = {};
  bool mPrincessFlag = false;  // the princess object exists and its flag is set
  std::uint8_t mInfoIndex = 0;
  std::int32_t mInfoFrames = 0;
  std::int16_t mInfoIntervals[2] = {60, 5};
  std::uint8_t mInfoFirst = 1;
  std::uint8_t mTickerState = 0;  // 0 down, 1 rising, 2 scrolling, 3 falling
  bool mTickerResumes = false;    // slid away while scrolling: showTicker(false) brings it back
  std::uint8_t mTickerPass = 0;
  std::uint8_t mTickerPasses = 2;  // an information message passes twice, a text once
  static constexpr float kTickerWidthScale = 1.0666667f;
  ZTLRect mTickerRect;  // the scroll clip
  float mTickerX = 0.0f, mTickerSpeed = 0.7f;
  // Where each pass of the line starts, and its top.
  float mTickerStartX = 0.0f;
  std::int32_t mTickerY = 0;
  std::int32_t mTickerWidth = 0;
  bool mTickerTraced = false;  // the HUD trace has shown this line's scrolling
  Z2DTextBoxPane* mTickerText[2] = {};
  // Help actors.
  std::int32_t mHelpCount = 0;
  HitActor** mHelpActors = nullptr;
  // Sparkles of resource 507 behind the coin, blue-coin and shine icons.
  Sparkle mSparkles[3];
  std::uint32_t mBursts = 0;  // sparkle bursts of resource 508 started
  // Where the HUD placement moved the root's children this draw.
  std::int32_t mWaterShift = 0, mTickerShift = 0;
  ZTLFontBase* mFont = nullptr;
  // The scene's console-text object (the big stage texts), found once the scene is loaded; the
  // director reaches it through the HUD.
  ConsoleStr* mTextDisplay = nullptr;
  // Set by the director when it launches the clear demo.
  std::uint8_t mClearDemo = 0;
  bool mGameOver = false;
  static TKXConsole2* sInstance;
  // The digit last put into the digit pane of that id (-1: none).
  std::int32_t digitShown(std::uint32_t id) const;

private:
  void hideHud();
  void showHud();
  // The timer, red-coin and balloon-counter groups that hideHud or the pause stowed, back.
  void restoreEventPanels();
  void showCoinPanel();
  void showTimerPanel();
  void stowEventPanels();
  void stepMovement(const THudWorld& world);
  void stepStart();
  void stepMeter();
  void stepPulse();
  void stepCoins();
  void stepIdle();
  void stepLives();
  void stepCounters();
  void stepTimer();
  void stepRed();
  void stepJet();
  void stepJetCount();
  void showJetCount(bool fade);
  void stepTicker();
  void stepBalloon();
  void stepWater();
  void stepNozzle();
  void showWaterGauge(bool withIcon);
  void hideWaterGauge();
  void useNozzleSlot(std::int32_t slot);
  void stepWobble();
  void drawWaterTank(const TGfxContext& context);
  void drawWaterFill(const TGfxContext& context);
  void stepJuice();
  void drawJuiceFill();
  void scissorLayout(const TGfxContext& context, const ZTLRect& layout, std::int32_t shift);
  void startTickerLine(const char* text, std::uint8_t passes);
  void stepSequences();
  void setMeterColours(bool air);
  void setMeterSegments(std::int32_t value);
  void meterLeave();
  void showDigits(Element& e, std::int32_t value, bool threeAboveNinetyNine);
  void setDigit(Z2DPaneNode* pane, std::int32_t digit);
  void burstAt(const Z2DPaneNode* pane);
  void sound(std::uint32_t id);
  void sparkleStart(std::int32_t which, float scale);
  void sparkleStop(std::int32_t which);
  void sparkleFollow(std::int32_t which, const Z2DPaneNode* pane);
  void balloonType();
  void applyHudEdges(bool apply);
  void takeTextBuffer(Z2DTextBoxPane* box, std::int32_t slot);
  void releaseScreen();
  char mTextBuffers[4][1025] = {};
  Z2DTextBoxPane* mTextOwners[4] = {};
  char* mTextOriginals[4] = {};
  std::int32_t mEdgeShift[48] = {};
  Z2DPaneNode* mEdgeChild[48] = {};
  std::int32_t mEdgeCount = 0;
  struct DigitShown {
    const Z2DPaneNode* pane = nullptr;
    std::int8_t digit = -1;
  };
  DigitShown mDigitsShown[40];
};
