// The jumping fish: a launch pad throws one out of the water on a high arc; back in the water it
// sinks, swims back to its pad and is thrown again; on solid ground it bounces a few times, flops
// and dies. Sprayed water knocks it away. The placed kind swims along its rail at the water line,
// and the burning kind trails fire while it flies (water puts it out).
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"

class TobiPukuLaunchPad;

// "/enemy/tobipuku.prm" (both fish managers read it).
class TobiPukuParams : public TMarchEnemyParams {
public:
  TobiPukuParams();
  TParamT<std::int32_t> mSLBoundNum{this, "mSLBoundNum", 3};
  TParamT<float> mSLBoundVal{this, "mSLBoundVal", 0.8f};
  TParamT<std::int32_t> mSLLifeTimer{this, "mSLLifeTimer", 200};
  TParamT<float> mSLFlyGravityY{this, "mSLFlyGravityY", 0.2f};
  TParamT<float> mSLPowerFromWater{this, "mSLPowerFromWater", 1.0f};
};

class TobiPuku : public TMarchEnemy {
public:
  static constexpr std::uint32_t kKind = 0x10000012;
  // Animation indices.
  enum : std::int32_t {
    kAnmBite = 0,
    kAnmDeath = 1,
    kAnmDownAir = 2,
    kAnmDownLand = 3,
    kAnmFall = 4,
    kAnmLand = 5,
    kAnmFly = 6,
    kAnmReload = 7,
    kAnmFlop = 8,
    kAnmSwim = 9,
  };
  // Depth below the water line at which a sinking fish turns back to its pad.
  static constexpr float kSinkDepth = 600.0f;

  explicit TobiPuku(const char* name = "\x82\xC6\x82\xD1\x83\x76\x83\x4E");  // とびプク
  ~TobiPuku() override;

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  // Fish drop nothing (only the defeat effect plays).
  void dropCarriedItem() override {}
  void hitByWater(HitActor* sender) override;
  // Wider than other enemies' blocks (up to 3 across), as high (0.6).
  void growBlock() override;
  // Out of the block the fish lives on where the block was.
  void leaveBlock() override;
  void startDefeat() override { changeBck(kAnmDeath); }
  void touchRuvio() override;
  // Water is its home.
  void checkFallOut() override {}
  void appearFromParent(TLiveActor* parent) override;
  bool ignoresRide() const override { return (mLiveFlag & LIVE_AIRBORNE) != 0; }
  void splashIntoWater() override;
  void walkByKind(std::int32_t kind, float factor) override;

  // Appended, in order: animation tests and setters, the swim effect, the target test, the
  // knock-away by water.
  virtual bool isFlopAnm() const { return mCurBckIndex == kAnmFlop; }
  virtual bool isFlyAnm() const { return mCurBckIndex == kAnmFly; }
  virtual bool isDeathAnm() const { return mCurBckIndex == kAnmDeath; }
  virtual bool isReloadAnm() const { return mCurBckIndex == kAnmReload; }
  virtual bool isBiteAnm() const { return mCurBckIndex == kAnmBite; }
  virtual bool isLandAnm() const { return mCurBckIndex == kAnmLand; }
  virtual void setFlyAnm() { changeBck(kAnmFly); }
  virtual void restartReloadAnm() {
    if (mCurBckIndex == kAnmReload) changeBck(kAnmReload);
  }
  virtual void setSwimAnm() { changeBck(kAnmSwim); }
  virtual void setBiteAnm() { changeBck(kAnmBite); }
  virtual void setFlopAnm() { changeBck(kAnmFlop); }
  virtual void setFallAnm() { changeBck(kAnmFall); }
  virtual void setDownAirAnm() { changeBck(kAnmDownAir); }
  virtual void setDownLandAnm() { changeBck(kAnmDownLand); }
  virtual void setLandAnm() { changeBck(kAnmLand); }
  virtual void emitSwimEffect();
  // The chase target lies within 200 horizontally.
  virtual bool isTargetReached() const;
  virtual void knockAway();

  // The manager's block; null before init or under another manager.
  TobiPukuParams* getTobiParams() const { return mParams; }
  // While airborne: off a wall, or no further up under an actor's ceiling.
  void bounceOffWalls();

  std::uint8_t mFlying = 0;
  std::int32_t mBounceCount = 0;
  TobiPukuParams* mParams = nullptr;
  Vec mSparkPos = {0.0f, 0.0f, 0.0f};
  std::uint8_t mDownFlag = 1;
  std::uint8_t mBouncing = 0;
  float mLaunchHeight = 0.0f;
  float mPitch = 0.0f;
  Vec mHome = {0.0f, 0.0f, 0.0f};
  // Added to the landing point over the landing frames; kept zero (the fish stays where it lands).
  Vec mSlide = {0.0f, 0.0f, 0.0f};
  Vec mLaunchVelocity = {0.0f, 0.0f, 0.0f};
  TobiPukuLaunchPad* mLauncher = nullptr;
  float mSwimHeight = 0.0f;
  float mSinkSpeed = 0.0f;
  float mPitchStep = 0.0f;
  float mBend = 0.0f;
  float mReloadStep = 0.0f;

  // The fish whose model is being prepared (the body-bend joint callback reads it).
  static TobiPuku* sCurrent;
};

// A fish placed in the scene that swims along its rail at the water line.
class PukuPuku : public TobiPuku {
public:
  // Its record is the small enemy's, whose load ends in reset (so it swims from the start).
  explicit PukuPuku(const char* name = "\x83\x76\x83\x4E\x83\x76\x83\x4E");  // プクプク
  void init(TActorManagerBase* manager) override;
  void reset() override;
};

// The burning fish: fire while it flies, put out by water.
class MoePuku : public TobiPuku {
public:
  explicit MoePuku(const char* name = "\x83\x82\x83\x47\x83\x76\x83\x4E");  // モエプク
  void setModelBaseMtx() override;
  const char* const* getAnmSoundTable() const override;
  void splashIntoWater() override;
  void emitSwimEffect() override {}
  void knockAway() override;
  // Its fire burns while it flies.
  bool isBurning() const;
};

class TobiPukuManager : public TMinorEnemyManager {
public:
  explicit TobiPukuManager(
      const char* name = "\x82\xC6\x82\xD1\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // とびプクマネージャー
  ~TobiPukuManager() override;
  // The fish block, then the small-enemy manager's load.
  void load(ZSPInputStream& stream) override;
  TGenericEnemy* createEnemy() override;
};

class MoePukuManager : public TobiPukuManager {
public:
  explicit MoePukuManager(
      const char* name = "\x83\x82\x83\x47\x83\x76\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // モエプクマネージャー
  TGenericEnemy* createEnemy() override;
};

struct TobiPukuNerveRise : TNerveT<TobiPukuNerveRise> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveFly : TNerveT<TobiPukuNerveFly> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveLand : TNerveT<TobiPukuNerveLand> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveBounce : TNerveT<TobiPukuNerveBounce> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveFlop : TNerveT<TobiPukuNerveFlop> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveSwimBack : TNerveT<TobiPukuNerveSwimBack> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveReload : TNerveT<TobiPukuNerveReload> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveHitRuvio : TNerveT<TobiPukuNerveHitRuvio> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveBlown : TNerveT<TobiPukuNerveBlown> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveFallDie : TNerveT<TobiPukuNerveFallDie> {
  bool execute(TSpineBase* spine) const override;
};
struct TobiPukuNerveDie : TNerveT<TobiPukuNerveDie> {
  bool execute(TSpineBase* spine) const override;
};
struct PukuPukuNerveSwim : TNerveT<PukuPukuNerveSwim> {
  bool execute(TSpineBase* spine) const override;
};
