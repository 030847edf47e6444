// The base of the ordinary small enemies: a random body size and turn speed, hit cylinders scaled
// with the body, contact and push-away inside its own movement frame, the standard reactions to
// water, stomps, attacks and carrying, one defeat sequence (goop stamp, coins, a random item,
// removal) and the juice-block encasing. Families specialise it through the hooks appended to the
// generic enemy's table (in their table order below); the walker base derives from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Player/Ruvio.h"
#include "Strategic/script/SpineBase.h"

class LinkedBlock;
class MapObjBase;
class TLiveActor;

// A {low, high} range a random draw picks from (low + r (high - low)).
struct TMinorEnemyRange {
  float mLow = 0.0f;
  float mHigh = 1.0f;
  float pick(float r) const { return mLow + r * (mHigh - mLow); }
};

// Every small-enemy family's parameter block extends this one. Each level adds its entries and
// reads the file again, so the last read sees all of them.
class TMinorEnemyParams : public TGenericEnemyParams {
public:
  // Derived blocks pass loadNow = false and load (and refresh the ranges) after their entries.
  explicit TMinorEnemyParams(const char* path, bool loadNow = true);
  // The two ranges from the four bounds; a family that changes the bounds calls it again.
  void refreshRanges();

  TParamT<float> mSLJumpForce{this, "mSLJumpForce", 10.0f};
  TParamT<float> mSLSearchLength{this, "mSLSearchLength", 800.0f};
  TParamT<float> mSLSearchHeight{this, "mSLSearchHeight", 600.0f};
  TParamT<float> mSLSearchAware{this, "mSLSearchAware", 400.0f};
  TParamT<float> mSLSearchAngle{this, "mSLSearchAngle", 90.0f};
  TParamT<float> mSLGiveUpLength{this, "mSLGiveUpLength", 2000.0f};
  TParamT<float> mSLGiveUpHeight{this, "mSLGiveUpHeight", 650.0f};
  TParamT<std::int32_t> mSLAttackWait{this, "mSLAttackWait", 120};
  TParamT<std::int32_t> mSLFreezeWait{this, "mSLFreezeWait", 300};
  TParamT<std::int32_t> mSLDamageRadius{this, "mSLDamageRadius", 80};
  TParamT<std::int32_t> mSLDamageHeight{this, "mSLDamageHeight", 60};
  TParamT<std::int32_t> mSLAttackRadius{this, "mSLAttackRadius", 80};
  TParamT<std::int32_t> mSLAttackHeight{this, "mSLAttackHeight", 60};
  TParamT<float> mSLTurnSpeedLow{this, "mSLTurnSpeedLow", 3.0f};
  TParamT<float> mSLTurnSpeedHigh{this, "mSLTurnSpeedHigh", 5.0f};
  TParamT<float> mSLBodyScaleLow{this, "mSLBodyScaleLow", 0.108f};
  TParamT<float> mSLBodyScaleHigh{this, "mSLBodyScaleHigh", 0.11f};
  TParamT<float> mSLGenItemRate{this, "mSLGenItemRate", 50.0f};
  TParamT<float> mSLGenEggRate{this, "mSLGenEggRate", 10.0f};
  TParamT<std::uint8_t> mSLPolluteRange{this, "mSLPolluteRange", 5};
  TParamT<std::int32_t> mSLWaitTime{this, "mSLWaitTime", 100};
  TParamT<std::int32_t> mSLPolluteRMin{this, "mSLPolluteRMin", 1};
  TParamT<std::int32_t> mSLPolluteRMax{this, "mSLPolluteRMax", 3};
  TParamT<std::int32_t> mSLPolluteCycle{this, "mSLPolluteCycle", 300};
  TParamT<std::uint8_t> mSLStampRange{this, "mSLStampRange", 5};
  TParamT<std::int32_t> mSLPolluteInterval{this, "mSLPolluteInterval", 60};
  TParamT<std::uint8_t> mSLGenerateOnlyDead{this, "mSLGenerateOnlyDead", 0};

  // Copies of the bounds the random draws use ({0, 1} until the load).
  TMinorEnemyRange mTurnSpeedRange;
  TMinorEnemyRange mBodyScaleRange;
};

// The manager every small-enemy family's manager derives from: it registers the defeat goop stamp.
class TMinorEnemyManager : public EnemyManager {
public:
  // Frames a dying enemy waits after its defeat animation has ended.
  static constexpr std::int32_t kLingerTime = 60;
  static constexpr const char* kStampTexture = "/common/timg/down_osen.bti";

  explicit TMinorEnemyManager(const char* name);
  ~TMinorEnemyManager() override;

  void load(ZSPInputStream& stream) override;
  // After loading: the defeat stamp texture, registered with the goop layer (one queue slot per enemy).
  void afterLoad() override;
  // One model, "default.bmd", loader flags 0x10220000, no animations; families give their own.
  void makeModelDataList() override;
  // The group set-up, then initEnemyGroup.
  void createEnemies(std::int32_t n) override;

  // Appended.
  virtual void initEnemyGroup() {}

  // Among the active enemies, the first clipped one other than `exceptIndex`; null when none.
  TGenericEnemy* findClippedEnemy(std::int32_t exceptIndex) const;
  // A small-enemy manager's block is always a small-enemy block (mParams holds one or null).
  TMinorEnemyParams* getMinorParams() const;

  // The goop layer's index of the defeat stamp (0 before loadAfter).
  std::int32_t mStampIndex = 0;
  std::int32_t mLingerTime = kLingerTime;
};

// An object name as hex bytes for the trace lines (names are Shift-JIS); cut to fit `capacity`.
void enemyNameHex(const char* name, char* out, std::size_t capacity);

// The current player's state flags; 0 without a player.
std::uint32_t currentPlayerStateFlags();

// The player's contacts ask a small enemy what it says of itself (its push-back, its hold links).
class TMinorEnemy : public TGenericEnemy, public TRuvio::TContactFacts {
public:
  // Carried item ids of the scene record.
  static constexpr std::int32_t kBlueCoinIdMax = 49;
  static constexpr std::int32_t kItemPlainCoin = 100;
  static constexpr std::int32_t kItemNone = 101;
  static constexpr std::int32_t kItemRedCoin = 200;
  // Frames during which a second water hit is ignored.
  static constexpr std::int32_t kWaterHitPause = 30;
  // The die nerve removes the enemy by this step at the latest.
  static constexpr std::int32_t kLongestDeath = 360;
  // The spin jump ends by this step at the latest.
  static constexpr std::int32_t kLongestSpinJump = 361;
  // Behaviour flags.
  static constexpr std::uint32_t kBehaveBackToRail = 0x02;
  static constexpr std::uint32_t kBehaveStampOnDamage = 0x20;
  // Juice block timing and motion.
  static constexpr std::int32_t kBlockRiseFrames = 80;
  static constexpr std::int32_t kBlockSettleFrames = 400;
  static constexpr std::int32_t kBlockTime = 2500;
  static constexpr std::int32_t kBlockBlinkFrames = 200;
  static constexpr float kBlockRiseHeight = 400.0f;
  static constexpr float kBlockSpin = 1080.0f;
  static constexpr float kBlockSpeed = 2.0f;

  explicit TMinorEnemy(const char* name);
  ~TMinorEnemy() override;

  // Overridden, in the table order.
  // The generic record, then the carried item id (s32), then reset.
  void load(ZSPInputStream& stream) override;
  // The carried item object for the id.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void control() override;
  void kill() override;
  void updateAnmSound() override;
  void reset() override;
  // The live actor's check, then a holder that is no live actor (the player) is forgotten once its
  // held link no longer names the enemy.
  TLiveActor* getHolder() override;
  // Held, the holder's carry matrix (calcHeldMatrix); else the generic enemy's.
  void setModelBaseMtx() override;
  // The holder while the player holds it (so his hold link is kept); the held actor otherwise.
  const HitActor* playerLink(bool holdsPlayer) const override;

  // Appended (the families' hooks), in order.
  virtual void dropRewards();
  virtual void dropCarriedItem();
  virtual void dropRandomItem();
  virtual bool canBeTaken(HitActor* sender, std::uint32_t message);
  virtual void adjustMove() {}
  virtual void startJump() {}
  virtual void hitByWater(HitActor* sender);
  virtual bool becomeBlock();
  virtual bool updateBlock();
  virtual std::int32_t getBlockTime() const { return kBlockTime; }
  virtual void growBlock();
  virtual void leaveBlock();
  virtual void onTaken(HitActor* holder) { (void)holder; }
  virtual void onReleased() {}
  virtual void startWalk() {}
  virtual void startWander() {}
  virtual void startDefeat() {}
  virtual void startFreeze() {}
  virtual void startFatalDamage() {}
  virtual void setWaitAnm() {}
  virtual void startChase() {}
  virtual void touchRuvio();
  virtual void checkFallOut();
  virtual void createModel();
  virtual void appearFromParent(TLiveActor* parent);
  virtual bool isAttackable(std::uint32_t message);
  virtual bool canBePushed(const TLiveActor* other) const;
  virtual bool ignoresRide() const { return false; }
  virtual void endSpinJump() {}
  virtual void attackRuvio();
  virtual void takeWaterDamage(HitActor* sender);
  virtual void changeBck(std::int32_t index);
  virtual void onDefeated() {}
  virtual void emitDefeatEffect();
  virtual bool isCarriedLoad(const TNerveBase* nerve) const { (void)nerve; return false; }
  virtual void splashIntoWater();
  virtual bool findRuvio(float factor);

  // Non-virtual operations the families call.
  // The generic record, then the carried item id; false (refused, dead) when the record is short.
  bool readCarriedItem(ZSPInputStream& stream);
  bool canSeeRuvio(float factor) const;
  bool isRuvioOutOfReach() const;
  void scaleHitSize();
  // The holder's carry matrix: a live holder's root matrix, the player's right hand (his placement
  // without a body); false when not held by a holder that holds it back.
  bool calcHeldMatrix();
  // Whoever holds the enemy: the live holder or the player; null when nobody does.
  HitActor* holderActor() const { return mHolder != nullptr ? static_cast<HitActor*>(mHolder) : mOtherHolder; }
  // Both holder links cleared.
  void forgetHolder() {
    mHolder = nullptr;
    mOtherHolder = nullptr;
  }
  void pushAwayFrom(const TLiveActor* other);
  bool stickToWall();

  // The enemy's block (getParams: the small-enemy manager's unless the family has its own); null
  // without one or under another kind of manager.
  TMinorEnemyParams* getMinorParams() const;
  TMinorEnemyManager* getMinorManager() const;
  // Whether the ground triangle is a water surface (kinds 256-261, 16644).
  bool isOnWater() const;
  // Hit cylinders = the four size parameters times `scale`; the bound radius recomputed.
  void setHitSizes(float scale);
  // Walk target and chase target := the player (his position copied), saved targets emptied.
  void targetRuvio();
  // Die becomes current at step 0 with `resume` behind it, the stack emptied first.
  void restartDie(const TNerveBase* resume);
  // The end of the die nerve: rewards, then dead and dying, the chain back to the default nerve.
  void remove();
  // Back in play: a block left from before is broken (unless another enemy has it now) and
  // forgotten, and its nerve gives way to the default one, so it neither kills nor holds the
  // enemy nor stands in for the next encasing.
  void forgetBlock();
  // The manager's defeat stamp at the position (nothing before it is registered).
  void stampGoop() const;
  // The end frame of the joint animation (0 without one).
  std::int32_t bckEndFrame() const;
  // The joint animation's frame; without one it counts as played through (the largest float).
  float bckFrameOrEnd() const;
  // The joint animation crosses `frame` in its next step; without one every mark counts as passed.
  bool bckPasses(float frame) const;
  // Turn speed and body scale drawn from the block's ranges (two draws; none without params).
  void drawBodyAndTurn();
  // Body and wall radius, height and shadow from the params.
  void applyBodyParams();
  // "enemy4" trace lines: a nerve's first frame (families call it from theirs too) and a drop.
  void traceNerve(const char* nerve) const;
  void traceDrop(const char* what, const TLiveActor& item) const;
  // "<event> <object name in hex> at <x> <y> <z>" in the enemy's trace family.
  void traceEvent(const char* event, const Vec& at) const;
  // The same line followed by " vel <vx> <vy> <vz>" (what was thrown or launched, and how).
  void traceEvent(const char* event, const Vec& at, const Vec& velocity) const;

  std::uint32_t mBehaviourFlags = 0;
  float mBaseBodyScale = 1.0f;
  float mSpeedFactor = 1.0f;
  std::int32_t mCurBckIndex = -1;
  std::int32_t mWaterHitTimer = 0;
  std::uint8_t mFamilyFlag1 = 0;
  std::uint8_t mFamilyFlag2 = 0;
  // The block it is encased in: a juice block, or a family's own (the ghosts' block).
  LinkedBlock* mBlock = nullptr;
  std::int32_t mCarriedItemId = -1;
  MapObjBase* mCarriedItem = nullptr;
  std::uint8_t mQuickDeath = 0;
  std::uint8_t mBlockColour = 0;
  float mBlockLiftScale = 1.0f;
  std::int32_t mCoinsToDrop = 0;
  float mCurBodyScale = 1.0f;
  // The trace family of the nerve, drop and event lines; a family with a family of its own sets it.
  const char* mTraceFamily = "enemy4";
  // A holder that is no live actor (the player), which mHolder cannot name; null otherwise.
  HitActor* mOtherHolder = nullptr;
};

// Stunned after a water hit (script id 0).
struct TMinorEnemyNerveFreeze : TNerveT<TMinorEnemyNerveFreeze> {
  bool execute(TSpineBase* spine) const override;
};
// One point of damage; defeat and removal at 0 (script id 1).
struct TMinorEnemyNerveDie : TNerveT<TMinorEnemyNerveDie> {
  bool execute(TSpineBase* spine) const override;
};
// A jump scaled with the body (script id 2).
struct TMinorEnemyNerveJump : TNerveT<TMinorEnemyNerveJump> {
  bool execute(TSpineBase* spine) const override;
};
// An unscaled jump while spinning (script id 3).
struct TMinorEnemyNerveSpinJump : TNerveT<TMinorEnemyNerveSpinJump> {
  bool execute(TSpineBase* spine) const override;
};
// A wait after an animation.
struct TMinorEnemyNerveWait : TNerveT<TMinorEnemyNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
// Encased in a juice block.
struct TMinorEnemyNerveBlock : TNerveT<TMinorEnemyNerveBlock> {
  bool execute(TSpineBase* spine) const override;
};
