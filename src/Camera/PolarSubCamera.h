// The game camera: one per stage, reached through gpCamera. It places an eye at a distance, pitch
// and yaw around a look point above the hero, with a behaviour chosen per place among 73 kinds.
#pragma once

#include <cstdint>
#include <memory>

#include "Camera/CameraKinds.h"
#include "Camera/CameraQuake.h"
#include "Camera/CoasterCamera.h"
#include "Zscene/ZSGCamera.h"

class TPlayerPad;
class TCameraMapTool;
class TCameraAnimPlayer;
class TTitleCamera;
class TLiveActor;
struct TCameraHero;

// The look point that the whole game reads; written by the camera each frame.
struct TCameraLookPoint {
  Vec mPoint{0.0f, 0.0f, 0.0f};
  float mMoveXZ = 0.0f;  // the hero's squared horizontal movement, at most 100
  float mMoveY = 0.0f;   // the squared vertical movement, at most 100
  std::uint32_t mStatus = 0;
  std::int32_t mStatusFrames = 0;
  float mSprayRatio = 0.0f;
};
extern TCameraLookPoint* gpCameraLookPoint;

// The eleven values the solver keeps across frames.
struct TCameraSolverValues {
  Vec mDesiredEye{0.0f, 0.0f, 0.0f};
  Vec mDesiredTarget{0.0f, 0.0f, 0.0f};
  Vec mBaseEye{0.0f, 0.0f, 0.0f};
  std::int16_t mPitch = 0;
  std::int16_t mYaw = 0;
  float mRatio = 0.0f;
  std::int16_t mSavedYaw = 0;
  float mSavedRatio = 0.0f;
};

// The kind blend: the blended eye around the blended target, the blended target around the hero.
struct TCameraInbet {
  std::int32_t mTotal = 1;
  std::int32_t mLeft = 0;
  float mEyeDist = 0.0f;
  std::int16_t mEyePitch = 0, mEyeYaw = 0;
  float mTargetDist = 0.0f;
  std::int16_t mTargetPitch = 0, mTargetYaw = 0;
  Vec mEye{0.0f, 0.0f, 0.0f};
  Vec mTarget{0.0f, 0.0f, 0.0f};
  Vec mHero{0.0f, 0.0f, 0.0f};
  float mExtraDist = 0.0f;
};

struct TCameraKindStack {
  static constexpr std::int32_t kCapacity = 4;
  std::int32_t mCount = 0;
  std::int32_t mEntries[kCapacity] = {};
  void push(std::int32_t kind);
  void pop();
  // The top, or the first entry when empty.
  std::int32_t top() const { return mEntries[mCount > 0 ? mCount - 1 : 0]; }
};

struct TCameraHold {
  std::int16_t mPitch = 0;
  float mDist = 0.0f;
  float mChasedRatio = 0.0f;
  float mRatio = 0.0f;
};

// Multi-target list of kind 2.
struct TCameraMultiTargets {
  struct Entry {
    const Vec* position;
    float a, b;
  };
  static constexpr std::uint8_t kMost = 4;
  bool add(const Vec* position, float a, float b);
  std::uint8_t mCapacity = 0;  // 0: no list on this stage
  std::uint8_t mCount = 0;
  Entry mEntries[kMost] = {};
};

// The demo state.
struct TCameraDemo {
  const float* mPoint = nullptr;
  float mAngle = 0.0f;
  const TCameraMapTool* mSecondCamera = nullptr;  // a gate demo's second record
  std::uint8_t mFlags = 0;  // 0x1: a demo through a stage camera record is active
  std::int32_t mTotal = 0;
  std::int32_t mLeft = 0;
};

class CPolarSubCamera : public TLookAtCamera {
public:
  enum : std::int32_t { kKindAnimation = kCameraKindAnimation };
  // State bits of mFlags.
  enum : std::uint16_t {
    kFlagHeightFollow = 0x1, kFlagHeightPan = 0x2, kFlagTurn = 0x4, kFlagTurnToLNormal = 0x8,
    kFlagEnterLNormal = 0x10, kFlagLocked = 0x20, kFlagHeld = 0x40, kFlagTowerStick = 0x80,
    kFlagBeyondDistance = 0x100, kFlagGateFovy = 0x200, kFlagFrozen = 0x400, kFlagFrozenNoZoom = 0x800,
    kFlagCoaster = 0x1000,
  };

  explicit CPolarSubCamera(const char* name);
  ~CPolarSubCamera() override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // ---- queries -------------------------------------------------------------------------------
  bool isTalkBlending() const;
  bool isInbetweenActive() const { return mInbet.mLeft > 0; }
  bool isLNormalBlending() const;
  bool isCameraAnimationQueued() const;
  bool isJetCoasterFlag() const { return mKind == kCamJetCoaster && (mCoaster.mFlags & 0x1) != 0; }
  std::int16_t getOffsetAngleX() const { return mParams.mSLOffsetAngleX; }
  std::int16_t getOffsetAngleY() const { return mParams.mSLOffsetAngleY; }
  std::uint16_t getRoll() const;
  std::int16_t getKindPitch() const { return mParams.pitch(mSolver.mRatio); }
  float getKindDistance() const { return mParams.distance(mSolver.mRatio); }
  Vec getLookPoint() const;
  void translateAll(const Vec& delta);

  // ---- kinds ---------------------------------------------------------------------------------
  std::int16_t getInbetFrames(std::int32_t kind) const;
  void changeKind(std::int32_t kind, std::int32_t frames);
  void changeKindForced(std::int32_t kind, std::int32_t frames);
  // A stage camera record takes over: its kind with its blend frames, or the frames given.
  void changeKindByMapCamera(const TCameraMapTool* record);
  void changeKindByMapCameraFrames(const TCameraMapTool* record, std::int32_t frames);
  // The record's eye, and its target: 1000 ahead along its angles for a fixed kind, else the
  // look point.
  void getMapCameraEyeAndTarget(const TCameraMapTool& record, Vec* eye, Vec* target) const;
  void resetToEyeAndTarget(const Vec& eye, const Vec& target);
  void resetToRatioAndYaw(float ratio, std::int16_t yaw);
  void setRatioFromOffsetAngle(std::int32_t kind);
  void restoreSavedRatio();
  void measureFromEyeAndTarget(const Vec& eye, const Vec& target);
  // The kind choice of a frame of play with the camera box's request (-1 for none).
  void chooseKind(std::int32_t request);
  // The speaker's actor kind and whether it counts as small.
  void startTalkCamera(std::uint32_t speakerKind, bool smallSpeaker);
  void endTalkCamera();
  void initTargetActors() {}

  // ---- demos ---------------------------------------------------------------------------------
  void startDemoCamera(const char* name, const float* point, std::int32_t frames, float angle, bool useFrames);
  // Returns the gate demo's second camera record (null when the stage has none).
  const TCameraMapTool* startGateDemoCamera(const TLiveActor* actor);
  void endDemoCamera();
  bool startCameraAnimation(const char* name, const float* point);
  void endCameraAnimation();
  // The ride demo's callback: when its record ends, the ride animation takes over at the director's
  // frame.
  static void rideDemoCallback(void* camera, std::int32_t phase);
  bool skipAnimation();
  std::int32_t getAnimationFramesLeft() const { return mDemo.mLeft; }
  std::int32_t getAnimationFramesTotal() const { return mDemo.mTotal; }

  // ---- multi-target --------------------------------------------------------------------------
  void makeMultiTargets(std::uint8_t capacity);
  bool addLookTarget(const Vec* position, float a, float b);
  bool removeLookTarget(const Vec* position);

  void setPad(TPlayerPad* pad) { mPad = pad; }

  // ---- per-frame parts (public for the simulator and the tests) -----------------------------
  void frameUpdate();
  void postProcess();
  void buildMatrices();
  // Whether the view is inside a house area (mInHouseCode); unless forced, an unmoved view keeps
  // the last answer.
  void probeHouse(bool forced);

  std::int32_t mKind = -1;
  std::int32_t mPrevKind = -1;
  std::int32_t mKindBeforeTalk = -1;
  std::int32_t mStartKind = -1;
  TCameraKindStack mKindStack;
  std::uint16_t mFlags = 0;
  TCameraParams mParams;
  TCameraInbet mInbet;
  const TCameraMapTool* mMapCamera = nullptr;
  const TCameraMapTool* mPrevMapCamera = nullptr;
  std::int32_t mEyeHold = 0;
  std::int32_t mTargetHold = 0;
  TCameraSolverValues mSolver;
  TCameraSolverValues mLastFrame;
  TCameraSolverValues mMapReturn;
  std::uint32_t mMapReturnFlags = 0;
  TPlayerPad* mPad = nullptr;
  Vec mFinalEye{0.0f, 0.0f, 0.0f}, mPrevFinalEye{0.0f, 0.0f, 0.0f}, mInterpEye{0.0f, 0.0f, 0.0f};
  Vec mFinalTarget{0.0f, 0.0f, 0.0f}, mPrevFinalTarget{0.0f, 0.0f, 0.0f}, mInterpTarget{0.0f, 0.0f, 0.0f};
  float mProjection[4][4] = {};
  float mPrevProjection[4][4] = {};
  // mView ([0]) and mPrevView ([1]), kept together for the display-frame interpolation.
  float mViews[2][3][4] = {};
  float mJumpOffsetY = 0.0f;
  float mFollowSpeed = 0.0f;
  std::int16_t mRoll = 0;
  std::int16_t mFinalPitch = 0, mFinalYaw = 0;
  Vec mViewDir{0.0f, 0.0f, 0.0f};
  float mRatioMin = 0.0f, mRatioMax = 1.0f;
  float mFinalRatio = 0.0f;
  std::int16_t mTurnYaw = 0, mTurnSpeed = 0;
  std::uint16_t mMonteHangTimer = 0, mLookDownTimer = 0;
  std::int16_t mDeathDelay = 0, mDeathZoomDelay = 0, mDeathZoomFrames = 0;
  std::uint16_t mManualLock = 0;
  std::int32_t mAutoChaseCounter = 0;
  float mAutoChaseFactor = 1.0f;
  std::int16_t mSlopePitch = 0, mAimYaw = 0;
  float mExtraHeight = 0.0f;
  float mLeadX = 0.0f, mLeadZ = 0.0f;
  TCameraHold mHold;
  std::unique_ptr<TCameraAnimPlayer> mAnimPlayer;  // null when the stage heap had no room
  std::unique_ptr<TTitleCamera> mTitleCamera;      // area 15 only (gpTitleCamera)
  TCameraDemo mDemo;
  TCameraMultiTargets mMultiTargets;
  TCoasterCameraState mCoaster;  // used on the roller-coaster stage (mFlags 0x1000)
  float mProbeDrop = 3.0f, mProbeAdvance = 2.0f;
  std::int16_t mInHouseCode = -1, mProbedCode = -1;
  std::uint8_t mInHouseFrames = 0;
  TCameraBossBlock mBossParams;
  TCameraNormalBlock mNormalParams;
  TCameraKindBlock mKindParams[kCameraKindCount];
  // The process-wide quake set and look point, made with the camera (gpQuakeSet,
  // gpCameraLookPoint); the camera holds everything it makes, so a stage whose heap runs out
  // refuses the camera as a whole.
  TCameraLookPoint mLookPoint;
  TCameraQuakeSet mQuakes;

  // The director's silhouette request (-1: none).
  std::int16_t mSilhouetteTarget = -1;
  // The last demo camera asked for by name (the director's log and its tests).
  const char* mDemoName = nullptr;

private:
  // The demo and camera-animation step at the end of a frame; `calc` for a frame that is drawn.
  void demoUpdate(bool calc);
  void gateDemoFovy();
  void changeKindImpl(std::int32_t kind, std::int32_t frames, bool force);
  void mapCameraHandover(std::int32_t kind);
  void resetHeightState();
  void startInbet(std::int32_t frames);
  void blendParams();
  void blendStep(const Vec& eye, const Vec& target, const Vec& hero);
  void stickSteps(float x, float y);
  void clampRatio();
  void normalSolve();
  void polarSolve();
  // The look point's lead ahead of the hero for that yaw, before any chasing.
  Vec leadAhead(std::int16_t yaw, std::int16_t facing) const;
  // mSlopePitch one step towards the pitch of the ground ahead (0 off a slope).
  void updateSlopePitch(bool spraying);
  void freezeSolve();
  void solveMultiTarget();
  void solveJetCoaster();
  // Swings the eye to the hero's side opposite the point, so the point is seen beyond the hero.
  void faceTowards(const Vec& point);
  void heightFollow(const Vec& baseEye, bool ratioChanged);
  bool wallCorrection(Vec* eye);
  void roofCorrection(Vec* eye);
  void groundCorrection(Vec* eye);
  void updateLookPoint();
  bool startButtonTurn(bool yButton);
  void enterLNormal();
  void leaveLNormal(bool atOnce);

  bool mFreeCameraActive = false;
  bool mSolvedPolar = false;
};

// Null until a stage's camera exists.
extern CPolarSubCamera* gpCamera;

// The stage camera record of that name (Shift-JIS), or null.
const TCameraMapTool* findMapCamera(const char* name);

// Helpers the kind choice and solver test on the hero.
bool isPlayerRocketStatus(std::uint32_t status);
bool isClimbStatus(std::uint32_t status);
