// The burrowing walker: dormant in the ground until water stirs it awake, it wanders the rails,
// runs at the player, leaps, hangs spinning in the air and slams down. Only while it is stuck in
// sand after a slam can it be stomped; then a flower grows where it fell, which on blooming pays
// five coins once and advances the stage's sunflower event.
//
// Factory keys "TamaNoko" and "TamaNokoManager"; the manager loads "/enemy/tamanoko.prm". With
// KVR_PORT_TRACE containing "enemy6" it logs its nerve starts, leaps, hovers, slams, sinks,
// resurfacing, blooms and coins, one line each.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/script/SpineBase.h"

class TActorAnmSound;
class TSharedModelData;
class TamaNoko;

class TamaNokoParams : public TMarchEnemyParams {
public:
  explicit TamaNokoParams(const char* path);

  TParamT<std::int32_t> mSLPickUpTime{this, "mSLPickUpTime", 60};
  TParamT<float> mSLJumpAttackDist{this, "mSLJumpAttackDist", 200.0f};
  TParamT<float> mSLThrownVY{this, "mSLThrownVY", 50.0f};
  TParamT<float> mSLThrownRateXZ{this, "mSLThrownRateXZ", 0.5f};
  TParamT<float> mSLThrownGravityY{this, "mSLThrownGravityY", 1.5f};
  TParamT<float> mSLJumpAttackSp{this, "mSLJumpAttackSp", 10.0f};
  TParamT<float> mSLAttackGravityY{this, "mSLAttackGravityY", 0.2f};
  TParamT<std::int32_t> mSLSinkTime{this, "mSLSinkTime", 500};
  TParamT<std::int32_t> mSLWakeUpTimer{this, "mSLWakeUpTimer", 100};
};

// The flower that grows where a TamaNoko was defeated; performed by its (dead) enemy once bloomed.
class TamaNokoFlower : public TMirrorActor {
public:
  static constexpr std::int32_t kCoinCount = 5;
  static constexpr float kCoinReach = 350.0f;
  static constexpr float kCoinSpeedXZ = 4.0f;
  static constexpr float kCoinSpeedY = 20.0f;

  TamaNokoFlower(TamaNoko* owner, TSharedModelData* shared);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The bloom: animation 0 and its sound animation.
  void bloom();
  // The five coins (kind 0x2000000E) around the enemy; a coin the pool cannot give is skipped.
  void dropCoins();

  TamaNoko* mOwner;
  std::uint8_t mCoinsDropped = 0;
  const char* mSoundName = nullptr;
  std::uint8_t mBloomed = 0;
  std::uint8_t mBloomEnded = 0;
};

class TamaNoko : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000018;
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  static constexpr std::uint16_t kSandKind = 1793;
  static constexpr float kShadowRadius = 280.0f;
  static constexpr float kNearNode = 200.0f;
  // The slam: hover frames, spin frames (a full turn), the fall speed after the hover.
  static constexpr std::int32_t kHoverFrames = 40;
  static constexpr std::int32_t kSpinFrames = 20;
  static constexpr float kSpinStep = 18.0f;
  static constexpr float kSlamSpeed = -30.0f;
  // The frame of the attack animation at which the leap starts, and the lift it starts with.
  static constexpr float kLeapFrame = 63.0f;
  static constexpr float kLeapLift = 30.0f;
  // Animation indices.
  enum : std::int32_t {
    kAnmBloom = 0,
    kAnmAppear = 1,
    kAnmAttack = 2,
    kAnmDown = 3,
    kAnmLand = 4,
    kAnmStruggle = 5,
    kAnmMudLand = 6,
    kAnmReturn = 7,
    kAnmPrepare = 8,
    kAnmRun = 9,
    kAnmRunStart = 10,
    kAnmSleep = 11,
    kAnmWake3 = 12,
    kAnmWake2 = 13,
    kAnmWake1 = 14,
    kAnmWaterHit = 15,
    kAnmWaterHitLoop = 16,
    kAnmCount = 17,
  };

  explicit TamaNoko(const char* name = "\x83\x5E\x83\x7D\x83\x6D\x83\x52");  // タマノコ
  ~TamaNoko() override;

  // Overridden, in the table order.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  void requestShadow() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  bool isNearCurPathNode() const override;
  void hitByWater(HitActor* sender) override;
  bool becomeBlock() override { return false; }
  void startWander() override { changeBck(kAnmRunStart); }
  void startDefeat() override { changeBck(kAnmDown); }
  void touchRuvio() override;
  void checkFallOut() override {}
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;
  void emitDefeatEffect() override;
  bool isCarriedLoad(const TNerveBase* nerve) const override;
  void onFindRuvio() override;
  void walkByKind(std::int32_t kind, float factor) override;

  TamaNokoParams* getTamaParams() const { return mParams; }
  bool isDormant() const;
  bool isOnSand() const;
  // Interrupted by `nerve`: the current nerve resumes from step 0 when it ends.
  void interrupt(const TNerveBase* nerve);
  // The slam's landing: particles, quake and rumble (a water landing splashes instead).
  void landingImpact();
  // The sink time scaled by the manager's living share: trunc(sink time x alive / count).
  std::int32_t sinkSteps() const;
  bool isPlaying(std::int32_t index) const { return mCurBckIndex == index; }
  void trace(const char* event) const { traceEvent(event, mPosition); }

  std::uint8_t mSlamming = 0;
  std::uint8_t mSinking = 0;
  TamaNokoParams* mParams = nullptr;
  TamaNokoFlower* mFlower = nullptr;
  Vec mLeapVelocity = {0.0f, 0.0f, 0.0f};
  Vec mSplashPoint = {0.0f, 0.0f, 0.0f};
  std::uint8_t mLostPlayer = 0;
  std::uint8_t mFirstWake = 1;
  std::int32_t mHoverCount = 0;
};

class TamaNokoManager : public TMinorEnemyManager {
public:
  explicit TamaNokoManager(
      const char* name = "\x83\x5E\x83\x7D\x83\x6D\x83\x52\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // タマノコマネージャー
  ~TamaNokoManager() override;

  void load(ZSPInputStream& stream) override;
  // The small-enemy stamp, then the glitter particles (once a run).
  void afterLoad() override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // A flower for every enemy, on one shared flower model.
  void initEnemyGroup() override;

  TamaNokoParams* getTamaParams() const;
};

struct TamaNokoNerveDormant : TNerveT<TamaNokoNerveDormant> {
  bool execute(TSpineBase* spine) const override;
};
struct TamaNokoNerveStir : TNerveT<TamaNokoNerveStir> {
  bool execute(TSpineBase* spine) const override;
};
struct TamaNokoNerveWakeUp : TNerveT<TamaNokoNerveWakeUp> {
  bool execute(TSpineBase* spine) const override;
};
struct TamaNokoNerveAttack : TNerveT<TamaNokoNerveAttack> {
  bool execute(TSpineBase* spine) const override;
};
struct TamaNokoNerveLand : TNerveT<TamaNokoNerveLand> {
  bool execute(TSpineBase* spine) const override;
};
struct TamaNokoNerveSink : TNerveT<TamaNokoNerveSink> {
  bool execute(TSpineBase* spine) const override;
};
