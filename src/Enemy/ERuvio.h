// The player's copy as an enemy: an actor that owns a full player body (TRuvioCopy) and drives it
// with synthetic input instead of a pad. The same class is the dark copy that flees from the
// player along recorded routes between the nodes of its rail graph, the runner "vivad" whose runs
// scripts start, and (area 12) the extra players bound to pads 2 to 4.
//
// Factory keys "ERuvio" and "ERuvioManager"; the manager loads "/enemy/eruvio.prm". The copy reads
// its settings from the stage's "Setting.prm", its route links from "linkdata.bin" and one pad
// recording per route. With KVR_PORT_TRACE containing "enemy3" it logs every state change, the
// routes it takes and its water hits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Player/PadRecordPlayer.h"
#include "Player/Ruvio.h"
#include "System/ParamBlock.h"

class ERuvio;
class TSpcScript;
class TRailGraph;

// The copy's settings ("Setting.prm" of its recording folder).
class TRuvioCopyParams : public TParamBlock {
public:
  explicit TRuvioCopyParams(const char* path) : TParamBlock(path) {}
  TParamT<float> mSearchDist{this, "mSearchDist", 1000.0f};
  TParamT<float> mSearchHeight{this, "mSearchHeight", 300.0f};
  TParamT<std::int16_t> mWaterCtMax{this, "mWaterCtMax", 64};
  TParamT<std::uint8_t> mStopFlag{this, "mStopFlag", 1};
  TParamT<std::uint8_t> mStampFlag{this, "mStampFlag", 1};
  TParamT<std::uint8_t> mRandomFlag{this, "mRandomFlag", 1};
  TParamT<std::uint8_t> mCarryFlag{this, "mCarryFlag", 0};
  TParamT<std::uint8_t> mInvincibleFlag{this, "mInvincibleFlag", 0};
  TParamT<float> mRandomPow{this, "mRandomPow", 1.0f};
  TParamT<std::int16_t> mDownTime{this, "mDownTime", 1200};
  TParamT<std::uint8_t> mPolluteFlag{this, "mPolluteFlag", 0};
  TParamT<float> mPolluteSize{this, "mPolluteSize", 160.0f};
};

// The route links of a recording folder: three links per node, each naming a target node and the
// route (recording) that leads there. Routes are numbered over the whole file, first node first;
// a route's name is the two node letters ("AB").
struct TRuvioCopyLinks {
  static constexpr std::uint8_t kNoLink = 255;
  static constexpr std::int32_t kLinksPerNode = 3;
  struct Link {
    std::uint8_t mTarget = kNoLink;
    std::uint8_t mRoute = kNoLink;
  };
  using Node = std::array<Link, kLinksPerNode>;
  std::vector<Node> mNodes;
  std::vector<std::array<char, 3>> mRouteNames;
};

// Reads a links file of `size` bytes. A file whose node count does not fit its size, whose
// records end early, or whose links name a node at or past the count (or more routes than a byte
// numbers) is refused with one report naming `fileName`: false, `out` left empty.
bool parseRuvioCopyLinks(const std::uint8_t* data, std::uint32_t size, const char* fileName, TRuvioCopyLinks* out);

// One route's recording: the file (in the disc archive's memory, swapped in place by the player)
// and the player over it. Without a file it is absent and never played.
struct TRuvioCopyRecording {
  TPadRecordPlayer mPlayer;
  bool mPresent = false;
  // Binds the file at `path`; false (absent) when the disc has none or the player refuses it.
  bool load(const char* path);
  // From its first frame, playing (nothing when absent).
  void start();
  bool isPlaying() const { return mPresent && mPlayer.mState == TPadRecordPlayer::kPlaying; }
};

// The copy's body: the player class with the copy's input, states and per-frame order.
class TRuvioCopy : public TRuvio {
public:
  // The states of the copy (mCopyState).
  enum : std::int16_t {
    kStateIdle = 0, kStateNear = 1, kStateJump = 2, kStateAway = 3, kStateTurn = 4, kStateWander = 5,
    kStateAlongRail = 6, kStateHidden = 7, kStateReappear = 8, kStateGone = 9, kStateFlyOff = 10,
    kStateRunRoute = 11, kStateWaitAtNode = 12, kStateChooseRoute = 13, kStateFallDown = 14, kStateDown = 15,
    kStateRunAway = 16, kStateRunAreaRoute = 17, kStateCarry = 18, kStatePaintStamp = 19, kStateWaitAtH = 20,
    kStateRunHToI = 21, kStateAtGoal = 22, kStateGateDrawing = 23, kStateReachedGoal = 24, kStateRunnerRun = 25,
    kStateLookAtPlayer = 26, kStatePadDriven = 27,
  };
  // mCopyFlags bits.
  enum : std::uint16_t { kFlagReached = 0x1, kFlagShown = 0x2, kFlagCarriedPrincess = 0x20 };
  // Player numbers (the player's mCopyKind byte).
  enum : std::uint8_t { kShadowCopy = 1, kRunner = 2 };
  // Input buttons of the input record.
  static constexpr std::uint32_t kButtonA = 0x100, kButtonB = 0x200;
  static constexpr std::uint32_t kStatusDownPose = 0x133E, kStatusKnocked = 0x00810446, kStatusPickUp = 899;
  // Node flags of the owner's rail: a node to jump off toward the player, and the goal.
  static constexpr std::uint32_t kNodeJump = 0x2, kNodeGoal = 0x40;
  static constexpr std::int32_t kAltRecordings = 8;
  static constexpr std::int32_t kRunnerRuns = 3;

  explicit TRuvioCopy(ERuvio* owner);
  ~TRuvioCopy() override;

  // The player's initial values without head gear, water gun models or ride creature.
  void initValues() override;
  // The synthetic input of the current state (see the states above).
  void readController() override;
  // The copy's share of the player's control (no area lock, camera or creature steps).
  void control() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Run once by the owner's load: role, settings, links, recordings and the first state.
  void setup();
  // Reads the links file of folder `folder` (none: no routes).
  void loadLinks(std::int32_t folder);
  void loadRecordings(std::int32_t folder);

  // Messages through the owner.
  // Water (message 15) from `sender`.
  void onWaterHit(HitActor* sender);
  // Talk (message 0): true when taken.
  bool onTalk();
  void reachGoal();

  // The builtins' entry points.
  void startRunAway() { changeCopyState(kStateRunAway); }
  void startGateDrawing();
  void startDisappear(std::int16_t state);
  // The runner's run `run` from the node nearest to it; nothing for a run without a recording.
  void startDidivuvu(std::int32_t run);

  // One decision at a node: the route to take (index of the link) among the node's links, given the
  // unit vectors toward each link's target and toward the player; -1 when the node has no link.
  // With `random` the weights are (1 - c)^pow and `u` in [0, 1) picks; else the smallest c below 1.
  static std::int32_t chooseLink(const float* cosines, const bool* present, bool random, float power, float u);
  // The stick's value as the copy's input step shapes it: +-6 off values beyond +-8, 0 between.
  static float shapeStick(float v);

  void changeCopyState(std::int16_t state);
  bool hasBody() const;
  bool isRunner() const { return mRunnerModel; }
  TRailGraph* graph() const;
  std::int32_t nearestNode() const;
  void nodePoint(std::int32_t node, Vec* out) const;
  // The recording set of the current state (the alternate set after the area-1 warp).
  TRuvioCopyRecording* recording(std::int32_t route);

  std::uint16_t mCopyFlags = kFlagShown;
  std::int16_t mCopyState = kStateLookAtPlayer;
  std::int16_t mWaterCount = 64;
  std::int16_t mAngleToPlayer = 0;
  std::int16_t mTargetAngle = 0;
  float mDistToPlayer = 0.0f;
  ERuvio* mOwner;
  std::int32_t mStateTimer = 0;
  std::int32_t mRoute = 0;
  float mJiggleAmplitude = 2.5f;
  float mTouchRadius = 120.0f;
  std::int16_t mFogTimer = 0;
  std::int16_t mFogDuration = 120;
  std::int16_t mTalkCount = 3;
  float mMaxJumpSpeed = 15.0f;
  Vec mDownPos{0.0f, 0.0f, 0.0f};
  std::int16_t mWarpNode = 0;
  float mWarpSpeed = 10.0f;
  std::uint8_t mPadFolder = 0;
  // The runner has its own body model (its presence makes the copy the runner).
  bool mRunnerModel = false;
  Vec mEffectPos{0.0f, 0.0f, 0.0f};
  std::vector<TRuvioCopyRecording> mRecordings;
  std::array<TRuvioCopyRecording, kAltRecordings> mAltRecordings;
  TRuvioCopyRecording mHiRecording;
  // After the area-1 warp the routes come from mAltRecordings.
  bool mUseAltRecordings = false;
  TRuvioCopyLinks mLinks;
  std::unique_ptr<TRuvioCopyParams> mSettings;

private:
  void runState();
  void updateIdle();
  void playRecording();
  void endOfRoute();
  void chooseRoute();
  void afterRoute();
  void runAwayWarp();
  void pickUp();
  void nodeJumpCheck();
  void turnTowardPlayer();
  void standAt(const Vec& point);
  void stampGoopHere(float size);
  void setHitChecks(bool on);
  void trace(const char* event) const;
  std::uint32_t mPrevHeld = 0;
};

class ERuvioManager : public EnemyManager {
public:
  // 典型敵マネージャ
  static constexpr const char* kDefaultName = "\x93\x54\x8C\x5E\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83";
  static constexpr const char* kParamPath = "/enemy/eruvio.prm";
  explicit ERuvioManager(const char* name = kDefaultName);
  ~ERuvioManager() override;
  void load(ZSPInputStream& stream) override;
  TGenericEnemy* createEnemy() override;
};

class ERuvio : public TGenericEnemy {
public:
  // ルヴィオモドキ
  static constexpr const char* kDefaultName = "\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C";
  static constexpr const char* kRunnerName = "vivad";
  static constexpr std::uint32_t kActorKind = 0x8000002;
  // The gate's sender kind that sends the copy to its goal, and the actor kind that knocks it over.
  static constexpr std::uint32_t kGoalSenderKind = 0x40000246, kKnockerKind = 0x400000BC;

  explicit ERuvio(const char* name = kDefaultName);
  ~ERuvio() override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  // Never removes the copy (the generic enemy's messages 0 to 2 end here).
  void kill() override;
  // Knock-over and touch contacts of the running copy.
  void checkContacts();

  std::unique_ptr<TRuvioCopy> mCopy;
  std::uint32_t mStartMode = 0;
  std::uint32_t mStartRoute[3] = {};
};

// The copy of the last ERuvio loaded outside area 12 scenario 0; null when there is none.
extern TRuvioCopy* gpRuvioCopy;

// The seven builtins of the event scripts that address copies.
void bindERuvioNatives(TSpcScript& script);
