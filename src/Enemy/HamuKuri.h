// The common chestnut walker and the base of the whole chestnut family (winged, stacked, burning
// and mud kinds). On the walker base it adds: water hits that flip it on its back or blow it away,
// kicks by the player, crashes into walls that kill it, a chase of the balls lying in the stage,
// the trample bonus (a 1-up for trampling enough struggling chestnuts at once), the crash-chain
// bonus, and the hooks by which the mud kinds carry the player's stolen cap.
//
// Factory keys "HamuKuri" and "HamuKuriManager"; the manager loads "/enemy/hamukuri.prm".
// With KVR_PORT_TRACE containing "enemy2" the family logs its nerve starts, flips, crashes, the
// bonus items and the cap's theft and return, one line each.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"
#include "nimbus/gx/objects.h"

class MapObjBase;
class TLiveActor;

class HamuKuriParams : public TMarchEnemyParams {
public:
  // Derived blocks (winged, stacked, burning) pass loadNow = false and load after their keys.
  explicit HamuKuriParams(const char* path, bool loadNow = true);

  TParamT<float> mSLWaterCoeff{this, "mSLWaterCoeff", 6.0f};
  TParamT<float> mSLWaterAttackCoeff{this, "mSLWaterAttackCoeff", 12.0f};
  TParamT<float> mSLFirstVelocityY{this, "mSLFirstVelocityY", 5.0f};
  TParamT<float> mSLVelocityRate{this, "mSLVelocityRate", 0.8f};
  TParamT<std::int32_t> mSLBoundNum{this, "mSLBoundNum", 3};
  TParamT<std::int32_t> mSLSearchActorTimer{this, "mSLSearchActorTimer", 500};
  TParamT<float> mSLCanSearchDist{this, "mSLCanSearchDist", 800.0f};
  TParamT<std::int32_t> mSLJitabataTimer{this, "mSLJitabataTimer", 200};
  TParamT<float> mSLFirstKickVelocityY{this, "mSLFirstKickVelocityY", 2.0f};
  TParamT<std::int32_t> mSLFlyTimer{this, "mSLFlyTimer", 500};
  TParamT<std::int32_t> mSLTrampleBonusNum{this, "mSLTrampleBonusNum", 3};
  TParamT<std::int32_t> mSLCrashBonusNum{this, "mSLCrashBonusNum", 3};
  TParamT<std::int32_t> mSLSerialCrashFrame{this, "mSLSerialCrashFrame", 15};
  TParamT<std::int32_t> mSLKyoroTimer{this, "mSLKyoroTimer", 500};
};

class HamuKuri : public TMarchEnemy {
public:
  // Actor kinds of the family (a blown one knocks the others over).
  static constexpr std::uint32_t kActorKind = 0x10000002;
  static constexpr std::uint32_t kHaneKind = 0x1000000F;
  static constexpr std::uint32_t kFireKind = 0x10000011;
  static constexpr std::uint32_t kDoroKind = 0x10000013;
  // A blown chestnut tramples what it rolls into of this kind.
  static constexpr std::uint32_t kTrampledKind = 0x8000013;
  // Fruits (their kinds run from low to high) that flip a chestnut when they land hard on it.
  static constexpr std::uint32_t kFruitKindLow = 0x40000390;
  static constexpr std::uint32_t kFruitKindHigh = 0x40000394;
  // Items of the bonuses and the cap.
  static constexpr std::uint32_t kOneUpItem = 0x20000005;
  static constexpr std::uint32_t kCrashBonusItem = 0x20000003;
  static constexpr std::uint32_t kCapItem = 0x2000003C;
  // Set at init; left to the hit layer.
  static constexpr std::uint32_t kHitFlagInit = 0x40000000;
  // Small-enemy behaviour flags set at init.
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  // Animation indices of the manager's list.
  enum : std::int32_t {
    kAnmCrash = 1,
    kAnmDown = 2,
    kAnmJitabata = 3,
    kAnmKyoro = 4,
    kAnmLand = 5,
    kAnmReturn = 6,
    kAnmRoll = 7,
    kAnmRun = 8,
    kAnmSet = 9,
    kAnmTurnDown = 10,
    kAnmTurnEnd = 11,
    kAnmTurnStart = 12,
    kAnmWait = 13,
    kAnmWalk = 14,
    kAnmCount = 15,
  };
  // The ball chase: near the target point it aims at the ball, which it jumps at when near too.
  static constexpr float kBallNear = 200.0f;
  static constexpr std::int32_t kBallNoProgressFrames = 100;
  static constexpr float kBallHeightGap = 100.0f;
  // A flipped chestnut is kicked when the player touches it from less than this above.
  static constexpr float kKickHeight = 10.0f;
  // A fall from higher than this above the ground ends in the landing nerve.
  static constexpr float kHighFall = 250.0f;
  // Gravity while hidden (a cap carrier's jump) and in a tilted launch's walk start.
  static constexpr float kLowGravity = 0.15f;

  // Messages the family sends to what it takes, carries and lets go of.
  static constexpr std::uint32_t kMsgTake = 4;
  static constexpr std::uint32_t kMsgRelease = 6;
  static bool isAirborne(const TLiveActor& e) { return (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; }

  explicit HamuKuri(const char* name = "\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // ハムクリ
  ~HamuKuri() override;

  // Overridden, in the table order.
  // The ground point below the chestnut, which a held object follows; turns the held object's
  // hit checks off.
  auto getTakeMtx() const -> const float (*)[4] override;
  void init(TActorManagerBase* manager) override;
  // A kicked chestnut slides on the ground; otherwise the live actor's check.
  void checkGroundCollision() override;
  void control() override;
  // Message 13 takes it out of play without its death: a cap it carries comes back all the same.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  // The landing nerve after a high fall.
  void adjustMove() override;
  void hitByWater(HitActor* sender) override;
  void startWalk() override;
  void startWander() override;
  // Releases a carried cap; the death animation (none for a launched one).
  void startDefeat() override;
  void setWaitAnm() override;
  void startChase() override;
  // A flipped chestnut is kicked; otherwise the walker's touch.
  void touchRuvio() override;
  void createModel() override;
  void appearFromParent(TLiveActor* parent) override;
  // The trample of a struggling chestnut (and its bonus); message 11 hides it.
  bool isAttackable(std::uint32_t message) override;
  // The crash chain, the fruit flip and the ball touch on top of the small-enemy rule.
  bool canBePushed(const TLiveActor* other) const override;
  void endSpinJump() override;
  // A carrier gives the cap back first; the crash effect after a crash.
  void emitDefeatEffect() override;
  bool findRuvio(float factor) override;
  void onFindRuvio() override;
  void walkByKind(std::int32_t kind, float factor) override;
  bool isChaseTargetFar() const override;

  // Appended, in order.
  virtual void playRollAnm();
  // The crash's start: the cap released, the kick ended, the crash animation, the chain window.
  virtual void startCrash();
  virtual bool isOnGround() const;
  // Starts carrying the player's cap (the mud kinds add the carrier role and the moustache).
  virtual void takeCap();

  // Non-virtual operations the kinds call.
  HamuKuriParams* getHamuParams() const { return mParams; }
  class HamuKuriManager* getHamuManager() const;
  // Knocked away from `source`: by water, or a kick (slower, and it slides).
  void knockBack(const Vec& source, bool byWater);
  // A flipped chestnut touched by the player from less than kKickHeight above is kicked away from
  // him (with the pad's rumble); true when it was.
  bool kickIfTrampledFlat();
  // A held cap is let go: placed on the ground below, shown, hit-tested and made dead until the
  // death effect shows it again.
  void releaseCap();
  // The cap item made to appear on the ground below the point 200 above, the effect bound to it,
  // and the carrier role given up.
  void returnCap();
  // The stage's goop look on the model's dummy texture; false (the model's own texture kept) without
  // the stage's image.
  static bool wearGoopTexture(struct Z3DModelInstance* model);
  // The current nerve is one of these.
  bool isFlipped() const;
  bool isBlown() const;
  bool isCrashing() const;
  bool isDying() const;
  bool isChasing() const;
  bool isWandering() const;
  // The current joint animation index is `index`.
  bool isPlaying(std::int32_t index) const { return mCurBckIndex == index; }
  // A wall within the body's reach ahead; the chestnut turns to face it.
  bool checkWallAhead();
  // One "enemy2" event line for this chestnut (the event, its name, a position).
  void trace(const char* event, const Vec& at) const;

  float mGiveUpLength = 0.0f;
  std::uint8_t mCarriesCap = 0;
  std::int32_t mSearchTimer = 0;
  std::uint8_t mBallDone = 0;
  // Set by the launcher for a tilted (arc) launch: low gravity during the walk start.
  std::uint8_t mArcLaunch = 0;
  std::uint8_t mLost = 0;
  std::uint8_t mChained = 0;
  std::uint8_t mKicked = 0;
  std::int32_t mKyoroTimer = 0;
  std::uint8_t mCarryJoint = 3;
  mutable Mtx mCarryMtx = {};
  std::int32_t mBounceCount = 0;
  Vec mBlownVelocity = {0.0f, 0.0f, 0.0f};
  std::uint8_t mFellHigh = 0;
  HamuKuriParams* mParams = nullptr;
  // The ball chased (or the cap carrier followed by a mud chestnut).
  TLiveActor* mTarget = nullptr;
  // The push rules of canBePushed, which change the chestnut (the base's query is const).
  bool meet(TLiveActor* other);
  // isChaseTargetFar's answer, which resets the give-up length and the lost mark.
  bool endsChase();

  // Konst colour of the body-top material; alpha 128 when the goop texture was applied.
  GXColor mBodyColour = {0, 0, 0, 0};
  // A position an effect follows (the returned cap; the winged mud kind's carry joint).
  Vec mEffectPos = {0.0f, 0.0f, 0.0f};
};

class HamuKuriManager : public TMinorEnemyManager {
public:
  // Map objects of this kind are balls: "football", "baloonball", "coconut_ball".
  static constexpr std::uint32_t kBallKind = 0x40000064;
  static constexpr std::int32_t kMaxBalls = 64;

  // The ball search of every chestnut manager; a boss stacked-chestnut manager switches it off
  // when it is made, and nothing switches it on again.
  static bool sBallSearchOn;
  static void switchBallSearchOff() { sBallSearchOn = false; }

  explicit HamuKuriManager(const char* name = "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ハムクリマネージャー
  ~HamuKuriManager() override;

  void load(ZSPInputStream& stream) override;
  // The small-enemy stamp, a 1-up mushroom for the trample bonus, the stage's balls.
  void afterLoad() override;
  // The chestnut animations ("/scene/hamukurianm"), "default.bmd" with 0x10220000.
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // The ball search (calculation pass), the crash chain (movement pass), then the manager's.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  // Appended: this manager's params; the kinds give their file (and block).
  virtual HamuKuriParams* makeParams();

  // The family's model list: `model` with `loadFlags` and the chestnut animations (the kinds
  // call it with their own model and flags).
  void makeChestnutModelList(const char* model, std::uint32_t loadFlags);

  // Steps done by perform, callable alone. The ball search does nothing without balls or while
  // the switch is off.
  void searchBalls();
  void updateCrashChain();
  // Opens the crash window when none is open.
  void openCrashWindow();
  // Every other chestnut in the struggling animation is killed; the count includes `trampled`.
  std::int32_t trampleStruggling(HamuKuri* trampled);
  HamuKuri* chestnutAt(std::uint32_t i) const;
  HamuKuriParams* getHamuParams() const;

  std::uint32_t mBallKind = kBallKind;
  MapObjBase* mBalls[kMaxBalls] = {};
  std::int32_t mBallCount = 0;
  std::int32_t mChainTimer = 0;
  HamuKuri* mCapCarrier = nullptr;
};

// Runs at a ball, jumps at it, gives up when stuck or when the ball is too far below or above.
struct HamuKuriNerveGoToBall : TNerveT<HamuKuriNerveGoToBall> {
  bool execute(TSpineBase* spine) const override;
};
// Rolling after a water hit or a kick: bounces, then wanders; a wall ahead is a crash.
struct HamuKuriNerveBlown : TNerveT<HamuKuriNerveBlown> {
  bool execute(TSpineBase* spine) const override;
};
// Crashed into a wall: dies with coins only.
struct HamuKuriNerveCrash : TNerveT<HamuKuriNerveCrash> {
  bool execute(TSpineBase* spine) const override;
};
// Landing after a high fall.
struct HamuKuriNerveLand : TNerveT<HamuKuriNerveLand> {
  bool execute(TSpineBase* spine) const override;
};
// On its back, struggling, then turning back over.
struct HamuKuriNerveFlipped : TNerveT<HamuKuriNerveFlipped> {
  bool execute(TSpineBase* spine) const override;
};
