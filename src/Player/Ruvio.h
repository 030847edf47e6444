// The player character: its status machine, per-frame order, input and start placement.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Player/RuvioParams.h"
#include "Player/WaterGun.h"
#include "Strategic/gxstate/MtxEffect.h"
#include "Strategic/gxstate/VertexJiggle.h"
#include "Strategic/HitActor.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/FrameMeter.h"
#include "port/console/mtx/mtx.h"

class TPlayerPad;
class TCollisionTriangle;
class TRuvioHeadGear;
class TTarbo;
struct Z3DFramePlayer;
namespace ruvio {
struct TRuvioModelSet;
struct TRuvioAnimRow;
// Frees a model set where its type is known (RuvioModelOps.cpp), so the player's own files need not
// know it.
struct TRuvioModelSetDeleter {
  void operator()(TRuvioModelSet* set) const;
};
}  // namespace ruvio

// The input record, rebuilt from the pad every frame.
struct TRuvioInput {
  std::int16_t mStickX = 0, mStickY = 0;
  std::uint32_t mHeld = 0;
  std::uint32_t mPressed = 0;
  std::uint8_t mRightRaw = 0, mLeftRaw = 0;
  float mShapedX = 0.0f, mShapedY = 0.0f;
  float mLength = 0.0f;
  float mRightLevel = 0.0f, mLeftLevel = 0.0f;
};

class TRuvio : public HitActor, public TDrawSyncHandler {
public:
  // Status codes and flag bits that other code names.
  enum : std::uint32_t {
    kStatusWait = 0x0C400201,
    kStatusShine = 0x1302,
    kStatusPlaced = 0x133F,
    kStatusTalk = 0x10001308,
    kStatusDying = 0x20467,
    kStatusDive = 0x891,
    kStatusCarried = 0x10020370,
    kStatusSlipRequest = 0x50,
    kStatusWalk = 0x04000440,
    kStatusAirborne = 0x800,
    kStatusBusy = 0x1000,
    kStatusInWater = 0x2000,
    kStatusFall = 0x88C,
    kStatusFallPlain = 0x88D,
    kStatusJump = 0x02000880,
    kStatusPunch = 0x384,
    kStatusCartRide = 0x800447,
    kStatusDiveStart = 0x80088A,
    kStatusBellySlide = 0x840452,
    kStatusShock = 0x20338,
    kStatusDropFall = 0x208B6,
  };
  enum : std::uint32_t {
    kFlagHeadCovered = 0x1, kFlagDead = 0x400, kFlagPauseAirborne = 0x1000, kFlagHelmet = 0x1000, kFlagLockedStart = 0x2000,
    kFlagDashReady = 0x4000, kFlagBackpack = 0x8000
  };
  // Input flags.
  enum : std::uint32_t {
    kInStick = 0x1, kInJump = 0x2, kInHigh = 0x4, kInSlip = 0x8, kInIdle = 0x20, kInJumpHeld = 0x80,
    kInSprayPressed = 0x100, kInSprayHeld = 0x200, kInAction = 0x2000, kInActionHeld = 0x4000, kInActionAir = 0x8000,
  };
  static constexpr std::int32_t kHistorySize = 60;
  // Handler calls of one frame's status loop before the loop ends regardless.
  static constexpr std::int32_t kMaxLoopPasses = 11;

  TRuvio();
  ~TRuvio() override;
  TRuvio(const TRuvio&) = delete;
  TRuvio& operator=(const TRuvio&) = delete;

  void load(ZSPInputStream& stream) override;
  // After the whole scene is loaded: the body's doubles join the mirror scene, its lists lock.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  virtual bool moveRequest(const Vec& position);

  virtual void initValues();
  // What initValues sets first on every body: health, dirt, input, stick history and the kept
  // positions (the model and what it carries follow).
  void resetBodyState();
  virtual void readController();
  virtual void control();

  bool changeStatus(std::uint32_t code, std::uint32_t argument, bool force);
  bool cannotBeInterrupted() const;
  void runStatusLoop();
  std::uint32_t getStatus() const { return mStatus; }
  bool isCurrentPlayer() const;
  // True while the ride creature is ridden (its state 8).
  virtual bool isRidingTarbo() const;
  void setPad(TPlayerPad* pad) { mPad = pad; }

  // Input (once per frame).
  void updateInput();
  void updateStickHistory();
  void clearStickHistory();
  bool trySpinJump();
  bool checkSpin(std::int32_t* kind) const;
  float triggerLevel(std::uint8_t raw) const;

  // Moving and placing.
  void warpTo(const Vec& point, float yawDegrees);
  // Facing away from the direction's horizontal part, with speeds along it; the new facing.
  std::int16_t setVelocityFromDirection(const Vec& direction, float factor);
  // The position alone moves (nothing remembered follows): in water only, or always.
  void pushIfInWater(const Vec& delta);
  void addPosition(const Vec& delta);
  bool canStartTalk(const HitActor* actor) const;
  // Copies what the camera reads of the player into its record.
  void fillCameraHero() const;

  // Collision steps against the stage's map (results: 0 no ground / in the air, 1 moved / landed,
  // 2 blocked, 3 edge grabbed, 4 roof grabbed).
  enum : std::int32_t { kStepNoGround = 0, kStepMoved = 1, kStepBlocked = 2, kStepEdge = 3, kStepRoof = 4 };
  bool checkGroundAt(float x, float y, float z, float* height, const TCollisionTriangle** out) const;
  const TCollisionTriangle* checkWallAt(Vec* point, float height, float radius) const;
  std::int32_t moveOnGround();
  std::int32_t standOnGround();
  std::int32_t moveInAir(std::uint32_t grabs);
  void applyGravity();
  void setForwardSpeed(float speed);


  // The group handlers: nonzero asks for another pass in the same frame.
  virtual std::int32_t runGroup(std::uint32_t group);
  // The stage queries the status rules depend on; the director's by default.
  virtual bool isLockedArea() const;
  virtual std::int32_t eventMode() const;
  // The jump start for a group-2 code: take-off speeds, voice, goop and riding modifiers; returns
  // the code to store (springy ground turns a jump into the bounce jump). Stores no status.
  virtual std::uint32_t startJump(std::uint32_t code, std::uint32_t argument);
  virtual void startVoice(std::uint32_t id);
  virtual void stopVoice();
  // A status change made without changeStatus: the old status becomes the previous one, phase,
  // counter and argument are cleared.
  void setStatusDirect(std::uint32_t code);

  // ---- Jump start and status-entry helpers (RuvioJump.cpp) ----
  bool checkCommonTransitions();
  std::int32_t jumpFromGround();
  std::int32_t changeStatusUnlessMissJump(std::uint32_t code, std::uint32_t argument);
  void slipOff();
  bool releaseAndChangeStatus(std::uint32_t code, std::uint32_t argument);
  void checkBounceGround();
  void releaseAtThrowFrame();
  void addForwardSpeed(float v);
  void setVerticalFromForward(float a, float b);
  float getGroundValueSpeed() const;
  float getAirAccelControl() const;
  float getAirSlideControl() const;
  bool isSprayHeld() const;
  bool isFacingWall() const;
  bool isForcedSlipGround() const;
  bool isFacingDownhill(bool useMovement) const;
  bool isStatusOutside140And14B() const;
  void setHoldHitVolume();
  float getRoofHeight(const Vec& point, float y, const TCollisionTriangle** out) const;
  float getGroundHeightAhead(std::int16_t angle, float distance) const;
  void getRiddenActorMatrix(Mtx out) const;
  // The slip rules' view of the ground under the player.
  ruvio::TSlipGround slipGround() const;
  // The rope statuses' swing value, read by the rope jump.
  std::int16_t mRopeSwing = 0;
  // A status whose actor is gone falls instead of reading it (logged once per player).
  bool fallForLostActor(const char* what);
  bool mLostActorLogged = false;
  // The slip request's slope rule: sliding down facing away from the slope or toward it.
  std::uint32_t slipStatusBySlope() const;
  // A walk that starts slower than the stick (at most 8) starts at that speed.
  void raiseWalkSpeed();
  // The matrix riders of the actor follow: its own, else from its placement.
  static void actorRideMatrix(const TLiveActor& actor, Mtx out);
  // The ground triangle's owner; null for the map's own ground, and for an actor that is gone
  // (its triangles lose their owner as it goes).
  TLiveActor* groundOwner() const;
  // The players the actors' gone hook looks after (the constructor and destructor call this).
  void watchGoneActors(bool on);
  // A stage's heap goes without running destructors: its players must not stay looked after.
  static void forgetWatchedPlayers();
  // Logged once per player: a status found its actor gone.
  void noteLostActor(const char* what);
  // Set as an actor the player held, hung on, rode or stood on goes.
  bool mActorWent = false;
  // The ride creature, made by initValues (null before, or when its model is not on the disc it
  // stays made but left out).
  std::unique_ptr<TTarbo> mTarbo;

  // ---- Ground-moving group (RuvioGround.cpp) ----
  std::int32_t runGroundMoveGroup();
  bool isWading() const;
  void updateRunSpeed();
  void applySlope();
  void selectRunAnimation();
  void bounceOffWall(bool reverse);
  bool grabEdgeWhenWalkingOff();
  float mWalkRunBlend = 0.0f;
  // The per-code steps of the group.
  std::int32_t runState();
  std::int32_t skidStopState();
  std::int32_t slowStopState();
  std::int32_t skidTurnState();
  std::int32_t turnEndState();
  std::int32_t spinState();
  std::int32_t rollState();
  std::int32_t knockDownSlide();
  std::int32_t fallenState();
  std::int32_t cartRideState();
  std::int32_t runLandingRow();
  std::int32_t landingMove(std::int32_t animation);
  std::int32_t stopDecision();
  void wallBump();
  bool tryThrowOrPutDown();
  bool isTurnHeld(bool needSpeed) const;
  // The spin spray test: a full turn of the stick while the water gun sprays.
  bool isSpraySpin() const;
  // The body as the ground states see it (the model's by default), so a test can stand in for it.
  virtual float playAnimation(std::int32_t row, float rate) { return setAnimation(row, rate); }
  virtual std::uint16_t playingAnimation() const { return currentAnimRow(); }
  virtual float playingAnimFrame() const { return getAnimFrame(0); }
  virtual bool playingAnimAtEnd() const;
  // Whether the player's voice still plays.
  virtual bool isVoicePlaying() const;

  // ---- Wait group (RuvioWait.cpp) ----
  std::int32_t runWaitGroup();
  enum : std::uint32_t {
    kStatusFallAsleep = 0x0C400202, kStatusAsleep = 0x0C000203, kStatusWaking = 0x0C000204,
    kStatusSprayStance = 0x0C008220, kStatusLeaveStance = 0x0C008222, kStatusHardLandingRest = 0x0800023B,
  };
  // Wait phase bits: the idle after spraying has played, the idle was interrupted (emotes, copies).
  enum : std::uint16_t { kWaitIdlePlayed = 1, kWaitInterrupted = 2 };
  // The standing player's reaction to input; 1 when the status changed.
  std::int32_t checkWaitInput();
  // Stands, plays the animation and changes to `next` at its end.
  std::int32_t waitForAnimationEnd(std::int32_t animation, std::uint32_t next);
  // Marks the standing wait as interrupted; nothing in any other status.
  void interruptWait();
  // Stands the player for a talk: 0 (nothing changes) over ground that is no ground.
  std::int32_t startTalking();
  void clearSleepEffect();
  bool hasRoomToPutDown() const;
  bool isGoodSleepSpot() const;
  // The per-code steps of the group.
  std::int32_t waitState();
  std::int32_t fallAsleepState();
  std::int32_t sleepState();
  std::int32_t wakeState();
  std::int32_t sprayStanceState();
  std::int32_t leaveStanceState();
  std::int32_t recoveryState();
  std::int32_t groundPoundLandingState();
  std::int32_t airThrowLandingState();
  // Whether the settings or multiplayer menu holds the game (no falling asleep then).
  virtual bool isMenuOpen() const;
  // The body animation stopped or wrapped this frame.
  virtual bool playingAnimWrapped() const { return isAnimationStopped(); }

  // ---- Sliding statuses of the ground-moving group (RuvioSlide.cpp) ----
  // The step of a sliding code (slips, slides, goop slips, the surf ride); -1 for another code.
  std::int32_t runSlideStatus();
  // One row per sliding code: its step, the status it stops in and falls into, its animation.
  struct TSlideRow {
    std::uint32_t status;
    std::int32_t (TRuvio::*step)(const TSlideRow&);
    std::uint32_t stop, fall;
    std::int32_t animation;
  };
  // The slide physics: the slope's pull plus push p, friction f; s is the velocity's length
  // (negative sliding backwards), the velocity itself never longer than 100.
  void slideStep(float push, float friction);
  // The stick steers the slide; 1 when it stopped below the stop speed (never on kind-1 or slider
  // ground).
  std::int32_t steeredSlideStep(float stopSpeed);
  // Jump, dive, the ground step and what a wall does to a slide; 1 when the status changed.
  std::int32_t continueSlide(std::uint32_t stopStatus, std::uint32_t fallStatus, std::int32_t animation);
  bool isSlideJumpEnabled() const;
  // The surf ride's set: the ride's colour (out of range: red) over water or ground.
  const ruvio::TSurfingParams& surfParams(bool water) const;
  void updateSurfSpeed();
  // The goop timer's frame; true when it ran out (timer and goop brake then 0).
  bool countDownGoop();
  void stampGoop(float size);
  // The body's frame kept at or below `frame` (the slides that must not reach the get-up part).
  virtual void holdAnimFrameAtMost(float frame);
  std::int32_t slipState(const TSlideRow& row);
  std::int32_t bellySlideState(const TSlideRow& row);
  std::int32_t backSlideState(const TSlideRow& row);
  std::int32_t squatSlideState(const TSlideRow& row);
  std::int32_t diveSlideState(const TSlideRow& row);
  std::int32_t goopWalkSlipState(const TSlideRow& row);
  std::int32_t goopBellySlideState(const TSlideRow& row);
  std::int32_t goopBackSlideState(const TSlideRow& row);
  std::int32_t surfRideState(const TSlideRow& row);
  // The surf ride's colour: 0 red, 1 yellow, 2 green (set as the ride starts).
  std::uint8_t mSurfColor = 0;

  // ---- Swim group (RuvioSwim.cpp) ----
  std::int32_t runSwimGroup();
  // One frame of swimming movement; 1 when it changed the status.
  std::int32_t swimStep();
  // On a jump press: out of the water, or a stroke when too deep or swimming on; 1 on a change.
  std::int32_t tryJumpOutOfWater();
  // The feet below the float line (surface - mFloatHeight), where a jump can leave the water.
  float depthBelowFloatLine() const;
  // Whether the body's animation crosses `frame` in its next step.
  virtual bool playingAnimPasses(float frame) const;
  // The dive-down's sink frames left.
  std::int16_t mSwimSinkTimer = 0;

  // ---- Events and holding groups, stage start and warps (RuvioEvent.cpp) ----
  std::int32_t runEventGroup();
  std::int32_t runHoldGroup();
  // The stage start, by the director's start kind. Placing: warped to the point (none: where it
  // stands) and the ground probed. The cart stage and the locked areas have their own start first.
  void placeAt(const float* point, float yawDegrees);
  // Kind 0 (and the application's own starts): placed, shown and waiting, in any status.
  bool setStartPosition(const float* point, float yawDegrees);
  // Kind 1: placed and arriving, only for a player still waiting to be placed.
  bool enterStage(const float* point, float yawDegrees);
  // Kind 2: the same with an arrival variant (facing kept or turned round) and an effect choice.
  bool enterStageWithEffect(const float* point, float yawDegrees, bool keepFacing, std::uint8_t effect);
  // Kind 4: riding the rail cart.
  bool startCartRide();
  // The cart stage, or a locked area's start in the dive with the helmet; false elsewhere.
  bool checkSpecialStart();
  // No speed, feet on the ground height, the model upright along the facing.
  void stopOnGround();
  // Speed x, animation b, one airborne step; on landing status a is forced (true).
  bool fallAndLand(std::uint32_t landing, std::int32_t animation, float speed);
  // A status whose carrier or held actor went falls (0x208B6) instead of reading it.
  bool fallForGoneActor(const char* what);
  // The director's part in the start, the warp and the talk, through the director by default.
  virtual bool isCartStage() const;
  virtual TLiveActor* talkPartner() const;
  virtual void setTalkState(std::uint8_t state);
  virtual void requestAreaChange(std::uint16_t area, TLiveActor* through);
  virtual void requestEventDemo(TLiveActor* actor);
  virtual bool plazaExitsClosed() const;
  // The warp's direction (warp point to the warp actor's joint) and the warp vector's scale.
  Vec mWarpDirection{0.0f, 0.0f, 0.0f};
  float mWarpVecScale = 0.0f;

  // ---- Special group: wires, poles, gratings, ledges, fences, being carried (RuvioSpecial.cpp) ----
  std::int32_t runSpecialGroup();
  // The wire the player hangs on: its ends (swapped as the player turns round on it), the position
  // along it (0 at the first end) and the swing, a spring that the jump off the wire reads.
  struct TWireRecord {
    Vec mStart{0.0f, 0.0f, 0.0f}, mEnd{0.0f, 0.0f, 0.0f};
    float mPosition = 0.0f;
    float mSwingSpeed = 0.0f, mPrevSwingSpeed = 0.0f, mSwingAngle = 0.0f;
  };
  TWireRecord mWire;
  // The spin around the wire (its angle is mAngleX) and the height on a pole above its base.
  std::int16_t mSpinSpeed = 0;
  float mPoleHeight = 0.0f;
  // The countdown of the spray state mSprayState.
  std::int16_t mSprayCountdown = 0;
  // Takes hold of a wire actor (kind 0x40000098) whose ends are given; false when the player
  // cannot take it now. The map's wire grip asks through message 4.
  bool catchWire(TLiveActor* wire, const Vec& start, const Vec& end);
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void updateWireSwing();
  // The hanging point under the wire and the wire's direction.
  void wirePosition(Vec* point, std::int16_t* angle) const;
  // A walk of `step` units along the wire, kept 100 from its ends; false when it was clamped.
  bool moveAlongWire(float step);
  void swapWireEnds();
  // Lets go of the wire into the fall (holding or riding) or the hang by the hands.
  std::int32_t leaveWire();
  // The grating probe at `point` (0 hang there, 1 blocked, 2 no grating, 3 a fence wall ahead).
  std::int32_t probeRoofHang(Vec* point);
  std::int32_t moveUnderRoof();
  void dropFromLedge(std::uint32_t status);
  // The holder or held actor when it is still there; null (and logged) when it went or died.
  TLiveActor* liveLink(TLiveActor* actor) const;
  // The fall of a status whose wire, pole, carrier or held actor is gone.
  std::int32_t fallForGoneLink(const char* what);
  // The pull rates of the held actor's kind; null for a kind without a pull file (no pull).
  const ruvio::TPullParams* pullParamsFor(std::uint32_t kind) const;
  // The body as the wire turns see it: a row played backwards from its end, and its stop.
  virtual float playAnimationReversed(std::int32_t row, float rate) { return setAnimationReversed(row, rate); }
  virtual bool playingAnimStopped() const { return isAnimationStopped(); }
  // The in-stage director's current area (the pole limits depend on it); -1 without a stage.
  virtual std::int32_t currentAreaNumber() const;
  // The per-code steps (results as the group handler's).
  std::int32_t wireStandState();
  std::int32_t wireSideState();
  std::int32_t wireTurnState();
  std::int32_t wireTurnBackState();
  std::int32_t wireDropState();
  std::int32_t wireClimbState();
  std::int32_t wireHangState();
  std::int32_t wireSpinState();
  std::int32_t poleCatchState();
  std::int32_t poleHoldState();
  std::int32_t poleClimbState();
  std::int32_t gratingCatchState();
  std::int32_t gratingHangState();
  std::int32_t gratingMoveState();
  std::int32_t gratingKickState();
  std::int32_t gratingRollState();
  std::int32_t ledgeHangState();
  std::int32_t ledgeStepState();
  std::int32_t pullState();
  std::int32_t carriedState();
  // The hands' walk under the wire by the stick (+3 toward the first side, -3 the other); the
  // window that matched: 0 none, 1 walked, 2 walked but clamped.
  std::int32_t wireStickWalk(std::int16_t a, float* stepOut);
  // The jump off the wire once the swing allows it (0x351 from the side); 1 when it jumped.
  std::int32_t wireJumpOff(bool fromSide);
  // Message 8 to the wire or pole held on to, and the link forgotten.
  void releaseHolder();
  std::int16_t nozzleSpinSpeed() const;
  std::int32_t fenceCatchState();
  std::int32_t fenceClimbState();
  std::int32_t fencePunchState();
  // The fence wall `ahead` units in front within `radius` (kind 266 or any other wall); null: none.
  const TCollisionTriangle* fenceWallAhead(float ahead, float radius) const;
  // A half turn, no speed, and the status: the fence is gone from in front of the player.
  std::int32_t turnOffFence(std::uint32_t status);
  // The wall jump off a fence: the sound, the rumble and the wall kick.
  std::int32_t jumpOffFence();
  // The punch's animation frame of the last step, so the hit lands once as it passes frame 5.
  float mPunchFrame = 0.0f;
  // Whether the upper body aims the water gun while the legs walk (the spray state mSprayState:
  // 0 free, 1 waiting for the trigger, 2 holding for a door, 3 and 5 locked, 4 flinching).
  void updateSprayWhileMoving();
  // The state machine's test; when it fails the state locks (5) with its countdown 0.
  bool canSprayWhileMoving();
  // The upper body's flinch still plays (its frame control has not reached its end).
  virtual bool isUpperBodyFlinching() const;
  // The camera in its normal kind (7).
  virtual bool isCameraNormal() const;

  // ---- Airborne group (RuvioAir.cpp) and its special flights (RuvioAirSpecial.cpp) ----
  std::int32_t runAirGroup();
  // The current airborne status's step; runAirGroup adds the pass a status change asks for.
  std::int32_t runAirStatus();
  void airControl();
  void simpleAirControl();
  bool airActions();
  std::int32_t airStep(std::uint32_t landing, std::int32_t animation, std::uint32_t flags);
  bool fallDamageApplies() const;
  // The codes of the special flights; -1 for a code that is not one of them.
  std::int32_t runAirSpecial();
  float mHoverHeight = 0.0f;
  // The body's spring jiggle after a hard landing (or a shock); bound to the body's positions when
  // the body is built, updated by the body's buffer pass. Unbound, starting it does nothing.
  TVertexJiggle mBodyJiggle;
  // The special flights' steps (result as the group handler's) and what they share.
  std::int32_t diveState();
  std::int32_t groundPoundState();
  std::int32_t nozzleFlightState();
  std::int32_t underwaterDiveState();
  std::int32_t airThrowState();
  std::int32_t knockBackState();
  std::int32_t rollJumpState();
  std::int32_t burntFeetJumpState();
  std::int32_t thrownState();
  std::int32_t surfJumpState();
  // The pad's ground-pound button pressed this frame (the action button alone dives).
  bool groundPoundPressed() const;
  // The pound lands on the pound targets touching the player (their x and z).
  void pullToPoundTargets();
  // The stick aims the water gun's hover jets: ahead or behind it pushes s, sideways it turns.
  void steerHoverJets(float accel, std::int16_t rotSp);
  // A bounce on landing while fewer than two were made; else the landing status. True on a change.
  bool bounceOrLand(std::uint32_t landing, std::uint32_t voice);


  // ---- Environment checks around the status loop (RuvioEnv.cpp) ----
  enum : std::uint32_t {
    kFlagMusicGround = 0x2, kFlagArea1 = 0x20, kFlagEventBusy = 0x8, kFlagSprayedGround = 0x10,
    kFlagSuckedWater = 0x80, kFlagSlipNext = 0x800, kFlagInPool = 0x10000, kFlagInWater = 0x20000,
    kFlagWaterAny = 0x30000, kFlagSpecialGround = 0x40000,
  };
  static constexpr std::int32_t kWetDropFrames = 120;
  static bool isDamagingKind(std::uint16_t kind) {
    return kind == 11 || kind == 0x101 || kind == 0x103 || kind == 0x800B;
  }
  static bool isRealGround(const TCollisionTriangle* t);
  // Map probes with map damage and the slippery bits (after the stick history).
  void probeMap();
  void updateRiddenActor();
  void updateLocalPosition();
  void checkArea();
  void makeGroundPlaneMatrix(const Vec& point);
  void checkWaterSurface();
  void checkSpecialGround();
  void updateFallHeight();
  void updateTimers();
  void shedWetDrops();
  void getOffTarbo(bool forced);
  void pushTarboFromWalls();
  void updateWaterGun();
  void rememberSafePosition();
  bool isOnGround() const { return mPosition.y <= mGroundHeight + 4.0f; }
  bool isInWater() const { return (mFlags & kFlagWaterAny) != 0; }
  bool isUnderBreathDepth() const;
  // The head's height for breathing: the body's head joint once the body is attached.
  virtual float headJointHeight() const;
  // What the head wears (the head gear lands with the body): no gear, so no hot ground.
  virtual bool hasHeadGear() const { return false; }
  virtual bool isCapWorn() const { return true; }
  virtual bool isHelmetShown() const { return false; }
  // The in-stage director's frame counter; 0 without a stage.
  virtual std::uint32_t directorFrame() const;
  // Sounds at the player, through the sound gate, or without a position.
  bool startSound(std::uint32_t id);
  void startSoundUnplaced(std::uint32_t id);
  float mRiddenYaw = 0.0f;
  Vec mLocalPosition{0.0f, 0.0f, 0.0f};
  Vec mPrevLocalPosition{0.0f, 0.0f, 0.0f};
  std::uint32_t mPrevFlags = 0;
  std::uint16_t mIllegalPlaneCounter = 0;
  std::uint16_t mHotCounter = 0;
  std::int16_t mHotLimit = 0;
  std::int16_t mWetDropTimer = 0;
  float mWaterHeight = 0.0f;
  const TCollisionTriangle* mWaterPoly = nullptr;
  float mFallHeight = 0.0f;
  float mDropAhead = 0.0f;
  float mAir = 0.0f, mAirMax = 0.0f;
  std::int16_t mSafeAngles[3] = {};
  Mtx mModelBaseMtx = {};
  Mtx mGroundPlaneMtx = {};
  Mtx mWaterSurfaceMtx = {};
  Vec mWaterPoint{0.0f, 0.0f, 0.0f};
  // The attacker of damage that no actor deals; only its horizontal position is set.
  HitActor mEnvDamageSource{"HitActor"};
  float mDamageFlashLength = 50.0f;

  // ---- Goop under the feet and dirtiness (RuvioGoop.cpp) ----
  enum : std::int32_t { kGoopNone = 10 };
  enum : std::uint32_t { kFlagOnGoop = 0x40 };
  void checkGoop();
  void burnInGoop();
  void slipInGoop();
  void shockInGoop();
  void updateDirtiness();
  void clampDirtiness();
  void checkGoopSinking();
  // 0 made by the factory, 1 and 2 the shadow enemy's copies, 3 to 5 players 2 to 4.
  std::uint8_t mCopyKind = 0;
  std::int32_t mGoopKind = kGoopNone;
  std::int16_t mFootprintCounter = 0;
  std::int16_t mFogCounter = 0;
  float mSinkSpeed = 0.0f;
  float mSunkDepth = 0.0f;
  float mSlipBrake = 1.0f;
  std::int16_t mDirtTimer = 0;
  float mDirtiness = 0.0f;

  // ---- Damage and health (RuvioDamage.cpp) ----
  enum : std::uint32_t {
    kStatusDrowned = 0x224E0, kStatusDrownedFloat = 0x224E1, kStatusBurntDown = 0x21313, kStatusDownOnLand = 0x1000192A,
  };
  void receiveDamage(HitActor* attacker, std::uint8_t damage, std::uint8_t downType, std::uint8_t waterEmit,
                     float minSpeed, std::uint8_t motor, float dirty, std::int16_t invincibleTime);
  void loseHealth(std::int32_t n);
  void kill();
  void addHealth(std::int32_t n);
  void damageFromFront(std::uint8_t damage, std::uint8_t downType, std::uint8_t waterEmit, std::uint8_t motor);
  void damageWithParams(const ruvio::TDamageParams& file);
  void removeNozzleItem();
  void releaseHeldActor();
  // The knock-back status; 0 for type 3 (no knock-back).
  static std::uint32_t knockBackStatus(bool airborne, bool behind, std::uint8_t downType);
  // The heading from the player to the actor.
  std::int16_t angleToActor(const HitActor& actor) const;
  Vec mHitEffectPoint{0.0f, 0.0f, 0.0f};
  std::int32_t mNozzleItemTimer = -1;
  void* mNozzleItem = nullptr;

  // ---- The body, its animation rows and the head gear (RuvioModel.cpp, RuvioHeadGear.cpp) ----
  // Builds the body, hands and animations; parts the files lack are skipped and logged.
  virtual void initModel();
  // The doubles of the body, its hands and the caps in the mirror scene, unless suppressed.
  void createMirrorModels();
  // The body's own hands back, its material lists recorded once and locked but the eyes', and the
  // live dirt and fog kept on them.
  void lockBodyMaterials();
  // 6 as made, 0 once the initial values are set: no doubles before.
  std::uint8_t mMirrorSuppress = 6;
  // The row's animations on the body at `speed` (1 its own rate; negative runs it backwards); a
  // row outside 0 to 335 or without a joint animation is ignored. The body's frame.
  float setAnimation(std::int32_t row, float speed);
  // The same from the end backwards, only for a row other than the current one.
  float setAnimationReversed(std::int32_t row, float speed);
  // Hand set 1 or 2 shows that set's models over the body's own hands; any other acts as 0.
  void setHandModels(std::int32_t set);
  void playUpperBodyDgrun();
  void updateUpperBody();
  Z3DFramePlayer* getAnimFrameCtrl();
  float getAnimFrame(std::int32_t i) const;
  float getUpperBodyFrame() const { return getAnimFrame(1); }
  bool isAnimationAtEnd() const;
  bool isAnimationStopped() const;
  std::int32_t getStepNumber() const;
  static bool rowHasUpperBody(const ruvio::TRuvioAnimRow& row);
  std::uint16_t currentAnimRow() const;
  // The body's passes: pose (0x2), view (0x4), entry into the player's buffers (0x200), the
  // buffer switches (0x10000000, 0x08000000) and their drawing (0x40000000, 0x20000000).
  // The shock look (0x01000000), the head marker (0x02000000, 0x800000) and the silhouette
  // (0x80000000) too.
  void performModel(std::uint32_t passFlags, TGfxContext& context);
  void performModel(std::uint32_t passFlags) {
    TGfxContext context;
    performModel(passFlags, context);
  }
  void putOnDiverHelmet();
  void putOnSunglasses();
  void takeOffSunglasses();
  bool hasCapOn() const;
  bool isDiverHelmetShown() const;
  std::unique_ptr<ruvio::TRuvioModelSet, ruvio::TRuvioModelSetDeleter> mModelSet;
  std::unique_ptr<TRuvioHeadGear> mHeadGear;

  // ---- Pose and drawing (RuvioPose.cpp) ----
  // Copied each frame from the finished joints (updateJointPositions); the effects, sounds and
  // players 2 to 4 read them.
  Vec mJoint1Pos{0.0f, 0.0f, 0.0f};
  Vec mHeadPos{0.0f, 0.0f, 0.0f};
  Vec mCenterPos{0.0f, 0.0f, 0.0f};
  Vec mHandRPos{0.0f, 0.0f, 0.0f};
  // The "jnt_head" matrix, written by the control.
  Mtx mHeadMtx = {};
  // The 16-bit heading of the wall triangle's normal (mWallPoly); with no wall, the facing.
  std::int16_t getWallHeading() const;
  // The same heading for any wall triangle (a probe's result before it becomes mWallPoly).
  static std::int16_t getWallHeading(const TCollisionTriangle& wall);
  // The calc pass of the body and its parts: callbacks, base matrix, waist, animation, then the
  // hands and head gear on the finished joints. `passFlags` go to the body's channel player.
  void calcAnim(std::uint32_t passFlags, TGfxContext& context);
  void setJointCallbacks(const TGfxContext& context);
  void viewCalcModels(const TGfxContext& context);
  void entryModels(const TGfxContext& context);
  void applyDirtiness();
  void applyFog(const TGfxContext& context);
  // The electric-shock look in status 0x20338 (drawn over the player's own buffers).
  virtual void checkSpecialState(const TGfxContext& context);
  void drawShockLook();
  // Projects the head point into mScreenPoint and sets GX up for the unit shape drawn there.
  void setupHeadPointDraw(const Mtx view);
  // The head point's shape drawn into the destination alpha only, with that alpha.
  void drawHeadMarker(const TGfxContext& context, std::uint8_t alpha);
  // The parts of the body that something nearer hides, tinted with the stage's silhouette colour
  // by its fade: the hidden body writes the fade into the destination alpha, then the head
  // point's shape blends the colour in by that alpha (and leaves 0 behind).
  void drawSilhouette(const TGfxContext& context);
  // The frame's colour read at a point of the 640 x 448 frame (ARGB), the graphics layer's once the
  // program installs it; none reads 0 (covered).
  using TColorPeek = void (*)(std::uint16_t x, std::uint16_t y, std::uint32_t* argb);
  static std::atomic<TColorPeek> sColorPeek;
  // Draw-sync token 124, on the thread that delivers tokens: reads the frame's alpha at the head
  // point the marker pass last projected and leaves the answer for the game thread.
  void onToken(std::uint16_t token) override;
  void checkScreenVisibility();
  // Game thread: the last answer becomes state flag 0x1 (covered: the frame's alpha there is not
  // the marker's 16); none changes nothing, and with display flag 0x400 clear answers are dropped.
  void takeScreenVisibility();
  void updateJointPositions();
  void updateWaistAngles();
  void calcBaseMatrix(Mtx out);
  // The height of the water surface under (x, z) as asked from y: y itself off water.
  float waveSurfaceHeight(float x, float y, float z) const;
  // The body's matrix effects (chest and upper-arm swing), made with the body; null without it.
  void initPoseEffects();
  void setBodyEffectsActive(bool on);
  // Which matrix effects a calc pass has on: the body's swing, the water gun's first effect (set
  // only while the gun is worn) and the head gear's. The director's first 1200 frames and spray
  // states 0 and 1 keep the body and the head gear still; rows allow the body (flag 0x2) and the
  // gun (flag 0x4) in spray state 5 only.
  struct TMatrixEffectSwitch {
    bool body, gun, headGear;
  };
  static TMatrixEffectSwitch matrixEffectSwitch(std::uint32_t directorFrame, std::int32_t sprayState,
                                                std::uint8_t rowFlags);
  void switchMatrixEffects(std::uint8_t rowFlags);
  virtual const float (*getRootMtx() const)[4];
  const float (*getModelBaseMatrix() const)[4];
  const float (*getJointMatrices() const)[4];
  const float (*getCenterMatrix() const)[4];
  // Smoothed waist angles in 16-bit angle units.
  float mWaistPitchAngle = 0.0f, mWaistRollAngle = 0.0f;
  std::int16_t mChestPitch = 0;
  float mSurfLeanRoll = 0.0f, mSurfLeanPitch = 0.0f;
  Vec mPrevCartPos{0.0f, 0.0f, 0.0f};
  // Screen x, y and depth of the head point.
  Vec mScreenPoint{0.0f, 0.0f, 0.0f};
  // Handed to the token's thread: the head point's pixel (x << 16 | y), kHeadOffScreen outside
  // the frame; and back: the last answer, kHeadNoAnswer once taken.
  static constexpr std::uint32_t kHeadOffScreen = 0xFFFFFFFFu;
  enum : std::uint32_t {
    kHeadNoAnswer = 0, kHeadAnswerCovered = 0x100, kHeadAnswered = 0x10000, kHeadAnswerOffScreen = 0x20000
  };
  std::atomic<std::uint32_t> mHeadPixel{kHeadOffScreen};
  // kHeadAnswered with the alpha read (and kHeadAnswerCovered when it is not 16), or
  // kHeadAnswerOffScreen.
  std::atomic<std::uint32_t> mHeadAnswer{kHeadNoAnswer};
  std::uint8_t mShockFlag = 0;
  // Inverts the destination.
  std::uint8_t mShockLogicOp = 10;
  std::unique_ptr<TMtxEffectTable> mBodyEffects;
  std::uint16_t mBodyEffectJoints[3] = {};

  // ---- Effects (RuvioEffect.cpp) ----
  // Filled by the effects and the wait states (a footstep's point, the sleep bubble's point).
  Vec mFootPoint{0.0f, 0.0f, 0.0f};
  Vec mSleepPoint{0.0f, 0.0f, 0.0f};
  // The effect routines the states ask for. Each picks its effect ids and how they bind; with no
  // particle manager nothing is made, and an id outside the table or without a resource makes
  // nothing and is logged once. Persistent ones are keyed by the player and asked for every frame.
  void registerGoopEffects();
  void emitWaveRing();
  void updateWaveRing();
  void emitAtPlayer(std::int32_t id);
  void emitAt(std::int32_t id, const Vec& point);
  void emitTurned(std::int32_t id, std::int16_t angle);
  void emitFootDust(std::int16_t angle);
  void emitHeadDrip(std::int16_t angle);
  void emitSprayWalk();
  void emitHitEffect();
  void emitWaterRefill();
  void emitCoinSparkle(const Vec& point);
  void emitJumpDust();
  void emitSmallJumpDust();
  void emitWaterEntry();
  void emitAirBubble(std::int32_t i);
  void emitBodyBubbles();
  void emitSwimBubbles();
  void emitRunSpray();
  void emitWireSpin();
  void emitPoleSlide();
  void emitPoleSlideBig();
  void emitSlide();
  void emitWaterSlide();
  void emitArrivalSparkles();
  void emitArrivalRing();
  void emitWarpEffect(std::int32_t kind, float angleDegrees);
  void emitLandingSplash();
  void emitBigLandingSplash();
  void emitDirtDrops();
  void emitSquishSplash();
  void emitTarboStep(std::int32_t id1, std::int32_t id2);
  void emitTarboFootSplash() { emitTarboStep(80, 0); }
  void emitTarboFootSmoke() { emitTarboStep(59, 58); }
  void emitGoopDrip();
  void emitWaterGunBurst();
  void emitElectricShock();
  void emitShockedBody();
  void emitKickSpark();
  void emitSleepEffect();
  void emitCartWind();
  void emitWallKick();
  void emitDive();
  bool isSplashPlaying() const;
  // The effect object: made and initialised with the player (initValues), its passes run with the
  // player's, after the body's (the wave ring is asked for in the movement pass).
  void initEffects();
  void performEffects(std::uint32_t passFlags);
  // The wave ring's alpha, faded by mWaveAlphaDec a frame once set to 255.
  std::uint8_t mWaveAlpha = 0;
  // Pushes the arrival sparkles (a direction, and its strength per status frame).
  struct TWindRecord {
    Vec mDirection{0.0f, 0.0f, 0.0f};
    float mStrength = 0.0f;
  } mWind;
  // Targets that bound emitters read after the routine returns: the yaw matrix (yaw and position)
  // of the water slide, the cart's matrix and its last position for the cart wind.
  Mtx mYawMtx = {};
  Mtx mCartMtx = {};
  Vec mCartPrevPos{0.0f, 0.0f, 0.0f};
  // Frees the effect object where its type is known (RuvioEffect.cpp).
  struct TEffectDeleter {
    void operator()(class TRuvioEffect* effect) const;
  };
  std::unique_ptr<TRuvioEffect, TEffectDeleter> mEffect;

  // ---- Sounds and voices (RuvioSound.cpp) ----
  // The voice set: 1 while riding the creature (no voices), 2 and 6 the shadow enemy's two copies,
  // 0 the player's own. The factory's player has copy kind 0 where the sound data says identity 6.
  virtual std::uint8_t getSoundKind() const;
  bool startVoiceIfIdle(std::uint32_t id);
  // Sound ids through the gate at a point, and the value-dependent start (a speed, an angle).
  bool startSoundAt(std::uint32_t id, const Vec* at);
  void startSoundWithValue(std::uint32_t id, const Vec* at, float value);
  // Plays `id` at the wire's second end 20 frames from now, with the swing angle of that frame.
  void scheduleWireSound(std::uint32_t id);
  // The slide sound of a wall's surface at the forward speed.
  void startSlideSound(const TCollisionTriangle* wall);
  void stopAnmSounds();
  void playCartSound();
  // The surface, water, goop, backpack, identity and health word the sound animation's keys read.
  std::uint32_t makeGroundSoundCode() const;
  void updateGroundSound();
  // The per-frame sounds and voices that belong to status changes.
  void updateSounds();
  struct TSoundMemory {
    enum : std::uint8_t { kShockArmed = 0x4, kKnockArmed = 0x8, kSpinArmed = 0x10, kTalkArmed = 0x40, kCapWasOn = 0x80 };
    enum : std::uint8_t { kSurfSplashArmed = 0x1, kNotSurfing = 0x2 };
    std::uint32_t mPrevStatus = 0;
    std::uint32_t mPrevEndStatus = 0;
    std::uint8_t mFlags = 0xFF;
    std::uint8_t mSurfFlags = 0xFF;
    std::uint32_t mPrevInput[2] = {};
    std::uint32_t mTouchedKind = 0;
    std::uint8_t mGateClosed = 0;
    std::uint32_t mHighFall = 0;
    std::uint8_t mRideLanding = 0;
    std::int16_t mSpin = 0;
    std::uint8_t mLandingVoice = 0;
    std::int16_t mFall = 0;
    std::uint8_t mTouch = 0, mTouchTimer = 0;
    std::uint8_t mPrevPump = 1, mHoldVoice = 0, mSurfTimer = 0;
  };
  TSoundMemory mSoundMemory;
  // Wire sounds waiting for their second end; a full table drops the newest.
  struct TLaterSound {
    std::uint32_t mId = 0;
    std::int16_t mCountdown = 0;
  };
  static constexpr std::int32_t kLaterSounds = 8;
  TLaterSound mLaterSounds[kLaterSounds] = {};
  // Rebuilt every frame by updateGroundSound (low byte: the ground's sound byte).
  std::uint32_t mGroundSoundCode = 0;

  // ---- Contact with actors (RuvioContact.cpp, the message answer in RuvioContactMsg.cpp) ----
  // What an actor whose class the player does not know says about itself to the contacts. Actors
  // that do not derive from it give the answers below (nothing is appearing, stomped, blocking).
  class TContactFacts {
  public:
    virtual ~TContactFacts() = default;
    // Items: the appearing flag and the frames since the item appeared.
    virtual bool isAppearing() const { return false; }
    virtual std::int32_t appearedFrames() const { return 0x7FFFFFFF; }
    // NPCs: whether a stomp from above may land.
    virtual bool canBeStomped() const { return false; }
    // Enemies: the push-back query, and whether the enemy has talk data.
    virtual bool blocksPlayer() const { return false; }
    virtual bool hasTalkData() const { return false; }
    // Map objects: the first field after the map-object base (non-zero: no talk).
    virtual std::int32_t firstOwnField() const { return 0; }
    // Poles and trees: the radius the player is pushed out by at a height.
    virtual float radiusAt(float y) const { return -1.0f; }
    // The actor's own link to the player: its held actor (when it holds the player) or its
    // holder (when the player holds it); null when it names no one.
    virtual const HitActor* playerLink(bool holdsPlayer) const { return nullptr; }
  };
  // The ride creature as the mount check sees it (false without one).
  struct TRideSpot {
    Vec position{0.0f, 0.0f, 0.0f};
    std::int16_t angle = 0;
    std::int32_t state = 0;
  };
  virtual bool rideCreatureSpot(TRideSpot* spot) const;
  // Tells the creature it is ridden (the contact's mount).
  virtual void mountCreature();
  // The talk partner the director reads (the director's record by default).
  virtual void setTalkPartner(TLiveActor* actor);
  virtual void checkActorContacts();
  void validateHoldLinks();
  void touchActor(HitActor& actor);
  std::int32_t stompActor(HitActor& actor);
  void touchNpc(HitActor& npc);
  void tryCatchBar(HitActor& actor);
  void touchTalkingEnemy(HitActor& enemy);
  void touchRefillObject(HitActor& actor);
  bool checkTalkStart(const HitActor& actor) const;
  // The push-out from the cylinder of `radius` + `extra` round `centre` (plus the wall radius).
  void pushOutOfCylinder(const Vec& centre, float radius, float extra);
  bool equipNozzleItem(HitActor& item, std::int32_t nozzle);
  void startSurfing(const HitActor& creature);
  void collectCounterItem();
  void collectNumberedItem();
  void collectHealItem();
  void setHitEffectPoint(const Vec& point);
  // The item-taken effect and the burn follow-up of the message answer.
  void takeItemEffect();
  void burnFollowUp();
  // Whether the actor's own link names the player (`holdsPlayer`: as holding it). Live actors'
  // links name only live actors, so one that is not a TContactFacts is judged by whether it names
  // another actor instead.
  bool linkNamesPlayer(const TLiveActor& actor, bool holdsPlayer) const;
  // The answers by actor category; each false when it did not answer.
  bool answerItem(HitActor& item, std::uint32_t message, bool* result);
  bool answerMapObject(HitActor& sender, std::uint32_t message, bool* result);
  bool answerEnemy(HitActor& sender, std::uint32_t message, bool* result);
  bool answerOther(HitActor& sender, std::uint32_t message);
  // Kind 0x2000000E taken in this life.
  std::int32_t mCountedItems = 0;
  // The surf creature's model as the surf ride shows it (set when a surf creature is touched).
  std::uint8_t mSurfModel = 0xFF;

  // The actor that holds the player (or that it hangs on) and the actor it carries: the same
  // links as the live actors', checked against theirs.
  TLiveActor* mHolder = nullptr;
  TLiveActor* mHeldObj = nullptr;
  ruvio::TPlayerParams mParams;
  std::uint32_t mInputFlags = 0;
  std::uint32_t mJumpFlags = 0;
  std::uint32_t mStatus = kStatusPlaced;
  std::uint32_t mPrevStatus = kStatusPlaced;
  std::uint16_t mStatusPhase = 0;
  std::uint16_t mStatusTimer = 0;
  std::uint32_t mStatusArg = 0;
  float mStickMagnitude = 0.0f;
  std::int16_t mStickDirection = 0;
  std::int16_t mAngleX = 0, mFacing = 0, mAngleZ = 0;
  std::int16_t mModelYaw = 0;
  std::int16_t mPrevFacing = 0;
  std::int16_t mMoveDirection = 0;
  Vec mVelocity{0.0f, 0.0f, 0.0f};
  float mForwardSpeed = 0.0f;
  std::int16_t mSlopeDirection = 0;
  std::int16_t mAreaCode = 0;
  float mGroundHeight = -32767.0f;
  // Never null: the map's no-ground triangle when there is none.
  const TCollisionTriangle* mGroundPoly;
  float mRoofHeight = 9999999.0f;
  const TCollisionTriangle* mRoofPoly = nullptr;
  const TCollisionTriangle* mWallPoly = nullptr;
  float mWallRadius = 50.0f;
  float mJumpStartY = 0.0f;
  float mLandingSpeed = 0.0f;
  const TLiveActor* mRiddenActor = nullptr;
  TRuvioInput mInput;
  float mTriggerLevels[2] = {};
  std::uint32_t mDisplayFlags = 0x412;
  // State flags (dead, backpack worn, dash ready, ...).
  std::uint32_t mFlags = 0;
  std::int32_t mHealth = 8;
  std::int16_t mFreezeTimer = 0;
  std::int16_t mNoFreezeTimer = 0;
  std::int16_t mDamageFlash = 0;
  float mSinkAmount = 0.0f;
  float mDashSpeed = 0.0f;
  std::int16_t mDashTimer = 0;
  std::int32_t mSprayState = 0;
  std::int16_t mCartYaw = 0;
  Vec mPrevPosition{0.0f, 0.0f, 0.0f};
  Vec mSafePosition{0.0f, 0.0f, 0.0f};
  float mLastGroundY = 0.0f;
  std::uint32_t mInitialWater = 0;
  TWaterGun mWaterGun{this};
  TPlayerPad* mPad = nullptr;
  std::int16_t mStickHistory[kHistorySize] = {};
  std::uint8_t mStickHistoryCount = 0;
  std::int16_t mHistoryFacing = 0;
  // Handler calls of the last status loop.
  std::int32_t mLoopPasses = 0;
};

// A rumble of the player's own (nothing for players other than the current one).
void startPlayerRumble(const TRuvio* player, std::int32_t type, std::int32_t frames);

// The program hands the player the graphics layer's colour read of the frame.
void installHeadMarkerPeek(TRuvio::TColorPeek peek);

// The current player, and its cached copy; null without a stage player.
extern TRuvio* gPlayerCurrent;
extern TRuvio* gPlayer;
