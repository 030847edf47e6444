// The walking wind-up bombs: one drops in, lands and walks at the player; after a fixed time its
// fuse lights and it explodes when the fuse animation ends. Water knocks a walking one over and
// puts it out until the same timer relights it. The player can carry and throw one; a thrown one
// explodes where it lands and, when he had picked it up, sends a coin toward him (20 a manager at
// most). The blast is a growing hit cylinder that hurts the player and sets off the bombs it
// touches. The cannon throws them too (held, then released while walking: it lands and walks).
//
// Factory keys "BombHeiManager" and "BombHei"; the manager loads "/enemy/bombhei.prm". With
// KVR_PORT_TRACE containing "enemy6" the family logs its nerve starts, fuses, throws, blasts and
// coins, one line each.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"

class TAnmModel;

// The two models of the bombs and the bullets, from the manager's list entries 0 and 1, into
// `models` (an entry stays null when its file is missing); the first becomes the drawn one. The
// live actor's init made a keeper of one model: a keeper of two takes its place.
// `manager`: the actor's own when null. An init calls it with its manager before the base init,
// whose keeper of one model a stage's solid heap could not take back when this one replaced it.
void createPairOfModels(TLiveActor& actor, std::uint32_t firstFlags, std::uint32_t secondFlags, TAnmModel* models[2],
                        TActorManagerBase* manager = nullptr);

class BombHeiParams : public TMarchEnemyParams {
public:
  explicit BombHeiParams(const char* path);

  TParamT<std::int32_t> mSLBombTime{this, "mSLBombTime", 1000};
  TParamT<float> mSLBombRange{this, "mSLBombRange", 300.0f};
  TParamT<float> mSLThrownVY{this, "mSLThrownVY", 50.0f};
  TParamT<float> mSLThrownRateXZ{this, "mSLThrownRateXZ", 0.5f};
  TParamT<float> mSLThrownGravityY{this, "mSLThrownGravityY", 1.5f};
  // Read, not used.
  TParamT<float> mSLShootVelocity{this, "mSLShootVelocity", 12.0f};
};

// The body scale at which a blast stops growing: range x body scale / attack radius. A radius of 0
// or below (from a zero attack radius or body scale in the file) counts as 1, so the target stays
// a finite number. Shared with the cannon's bullets.
float blastTargetScale(float range, float bodyScale, float attackRadius);

class BombHei : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000001E;
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  // The big ghost boss: a blast hits it, a thrown bomb explodes on it.
  static constexpr std::uint32_t kBossGhostKind = 0x8000013;
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  // Coins a manager's bombs give at most.
  static constexpr std::int32_t kMaxCoins = 20;
  // The growth of the blast each frame.
  static constexpr float kBlastGrowth = 1.2f;
  // Joint animation indices.
  enum : std::int32_t {
    kAnmDown = 0,
    kAnmFreeze = 1,
    kAnmFall = 2,
    kAnmLand = 3,
    kAnmWalk = 4,
    kAnmFuse = 5,
    kAnmStopDown = 6,
    kAnmCount = 7,
  };
  // Texture patterns of the fuse.
  static constexpr std::int32_t kFuseBurning = 0;
  static constexpr std::int32_t kFuseUnlit = 1;
  static constexpr std::uint32_t kSoundWalk = 0x2068;
  static constexpr std::uint32_t kSoundTick = 0x2859;
  static constexpr std::uint32_t kSoundLeaveBlock = 0x293D;
  static constexpr std::int32_t kFuseParticle = 383;
  static constexpr std::int32_t kLeaveBlockParticle = 205;

  explicit BombHei(const char* name = "\x83\x7B\x83\x80\x95\xBA");  // ボム兵
  ~BombHei() override;

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  // The generic one; a stage change makes it vanish; the explosion effect on the down animation.
  void setModelBaseMtx() override;
  // The walker's control, then the bomb timer.
  void control() override;
  // Every kind of kill ends in the explosion.
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  // The coin toward the player, only for a bomb he picked up, 20 a manager at most.
  void dropCarriedItem() override;
  void hitByWater(HitActor* sender) override;
  void leaveBlock() override;
  void onTaken(HitActor* holder) override;
  void onReleased() override;
  void startWander() override;
  void startDefeat() override;
  void startFreeze() override;
  // Only the blast hurts.
  void touchRuvio() override;
  // Water explodes it (without reward); leaving the map does nothing.
  void checkFallOut() override;
  void createModel() override;
  // False for every message; message 11 makes it vanish.
  bool isAttackable(std::uint32_t message) override;
  // Exploding bombs set it off; always true.
  bool canBePushed(const TLiveActor* other) const override;
  void emitDefeatEffect() override {}
  bool isCarriedLoad(const TNerveBase* nerve) const override;
  // The walking sound, then the walker's step.
  void walkByKind(std::int32_t kind, float factor) override;

  // Non-virtual operations.
  BombHeiParams* getBombParams() const { return mParams; }
  class BombHeiManager* getBombManager() const;
  bool isStopped() const { return mFamilyFlag1 != 0; }
  bool isExploding() const;
  bool isFalling() const;
  bool isThrown() const;
  bool isHeld() const;
  bool isBurning() const;
  // Interrupts the current nerve (pushed to resume) with `nerve`.
  void interrupt(const TNerveBase* nerve);
  // The stack cleared, the explode nerve current and the default nerve behind it.
  void startExplode();
  // The unlit fuse on the normal model, the fall animation.
  void setUnlitLook();
  // The fuse's tick sound (every 40th texture frame) and spark particle.
  void tickFuse();
  // The texture pattern of the fuse (kFuseBurning, kFuseUnlit), with its rate.
  void setFusePattern(std::int32_t pattern, float rate);
  // One "enemy6" event line.
  void trace(const char* event) const;

  BombHeiParams* mParams = nullptr;
  std::int32_t mBombTimer = 0;
  std::uint8_t mCarriable = 1;
  float mBlastTarget = 0.0f;
  std::uint8_t mTakenByRuvio = 0;
  // The normal model and the blown-up body (null when its file is missing); mAnmModel is the
  // drawn one.
  TAnmModel* mModels[2] = {nullptr, nullptr};
  std::uint8_t mDrawnModel = 0;
  // The drawn model: 0 the normal one, 1 the blown-up body (the normal one stays without it).
  void drawModel(std::uint8_t which);
  // The fuse's texture pattern and its rate (a stand-in for the texture animation's frame).
  std::int32_t mFusePattern = kFuseUnlit;
  float mFuseFrame = 0.0f;
  float mFuseRate = 0.0f;

private:
  // The push rules of canBePushed, which change the bomb (the base's query is const).
  void meet(TLiveActor* other);
};

class BombHeiManager : public TMinorEnemyManager {
public:
  explicit BombHeiManager(const char* name = "\x83\x7B\x83\x80\x95\xBA\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ボム兵マネージャー
  ~BombHeiManager() override;

  void load(ZSPInputStream& stream) override;
  // "nejibomb_model1.bmd" (0x10230000) and "downnejibomb_model1.bmd" (0x10210000).
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // The enemy manager's clip test under Japanese behaviour only: elsewhere no bomb is ever clipped
  // (and so never taken for reuse while alive).
  void clipEnemies(const TGfxContext& context) override;

  BombHeiParams* getBombParams() const;
  // One more coin given when fewer than kMaxCoins were; false (nothing counted) otherwise.
  bool takeCoin();

  // Coins given by its bombs; never reset.
  std::int32_t mCoinCount = 0;
};

// Falling and landing (default).
struct BombHeiNerveFall : TNerveT<BombHeiNerveFall> {
  bool execute(TSpineBase* spine) const override;
};
// Walking at the player.
struct BombHeiNerveWalk : TNerveT<BombHeiNerveWalk> {
  bool execute(TSpineBase* spine) const override;
};
// The fuse burning while it walks on.
struct BombHeiNerveFuse : TNerveT<BombHeiNerveFuse> {
  bool execute(TSpineBase* spine) const override;
};
// Knocked over and put out by water.
struct BombHeiNerveStopped : TNerveT<BombHeiNerveStopped> {
  bool execute(TSpineBase* spine) const override;
};
// Carried.
struct BombHeiNerveHeld : TNerveT<BombHeiNerveHeld> {
  bool execute(TSpineBase* spine) const override;
};
// Thrown by the player.
struct BombHeiNerveThrown : TNerveT<BombHeiNerveThrown> {
  bool execute(TSpineBase* spine) const override;
};
// The blast.
struct BombHeiNerveExplode : TNerveT<BombHeiNerveExplode> {
  bool execute(TSpineBase* spine) const override;
};
