// The spiked ball: rolls along the stage's "igaiga" rail, jumps its junctions, bounces after falls,
// lays a goop trail and slowly shrinks to half its size. Spraying makes it grow (when its block
// allows growth); held at full growth for a while it bursts into a shower of water. It dies at the
// rail's end (a node flagged 0x40). The cannon shoots them out of their manager (Igaiga::shoot).
//
// Factory key "IgaigaManager"; the manager loads "/enemy/igaiga.prm" and "/enemy/igaigawater.prm"
// and makes its balls itself.
#pragma once

#include <cstdint>

#include "Enemy/RollingEnemy.h"
#include "Strategic/script/SpineBase.h"

struct TWaterEmitParams;

class Igaiga : public TRollingEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000017;
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  static constexpr std::uint32_t kHitFlagsCleared = 0x18000000;
  static constexpr std::uint32_t kHitFlagsSet = 0x40000000;
  // The rail's end.
  static constexpr std::uint32_t kEndNodeFlag = 0x40;
  static constexpr float kEndNodeHeight = 50.0f;
  static constexpr float kSizeStep = 0.0002f;
  static constexpr float kSizeMin = 0.5f;
  static constexpr std::int32_t kBurstFrames = 20;
  static constexpr float kTrailOffset = -30.0f;
  static constexpr float kBounceThreshold = 2.0f;
  static constexpr float kHardLandingSpeed = 5.0f;
  static constexpr float kItemRate = 0.2f;
  static constexpr std::uint32_t kItemKind = 0x20000002;
  enum : std::int32_t {
    kAnmDown = 0,
    kAnmDownByStomp = 1,
    kAnmLand = 2,
    kAnmRoll = 3,
    kAnmShoot = 4,
    kAnmBurst = 5,
    kAnmWaterHit = 6,
    kAnmCount = 7,
  };

  explicit Igaiga(const char* name = "\x83\x43\x83\x4B\x83\x43\x83\x4B");  // イガイガ
  ~Igaiga() override;

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  void kill() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startWander() override;
  void startDefeat() override;
  void startFatalDamage() override;
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  void walkByKind(std::int32_t kind, float factor) override;
  bool hasReachedTarget() const override;
  void onLand() override;
  bool isRolling() const override;
  void onNearGround() override;
  void onBounce() override;

  // Launched out of the cannon with `velocity` (the shot nerve at once; walking suspended).
  void shoot(const Vec& velocity);
  // One frame of the nerves' rolling step.
  void rollStep();
  class IgaigaManager* getIgaigaManager() const;
  // The tracer's current node carries the end flag.
  bool isAtRailEnd() const;

  std::uint8_t mDefeatAnmSelect = 1;
  Vec mEffectPos = {0.0f, 0.0f, 0.0f};
  float mSizeFactor = 1.0f;
  Vec mShotVelocity = {0.0f, 0.0f, 0.0f};
  float mGrowth = 1.0f;
  std::int32_t mFullGrowthFrames = 0;
};

class IgaigaManager : public TMinorEnemyManager {
public:
  static constexpr std::int32_t kStampCount = 5;
  static constexpr std::int32_t kStampAnimation = 7;

  explicit IgaigaManager(const char* name = "\x83\x43\x83\x4B\x83\x43\x83\x4B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // イガイガマネージャー
  ~IgaigaManager() override;

  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void initEnemyGroup() override;

  TRollingEnemyParams* getRollingParams() const;

  TWaterEmitParams* mWaterParams = nullptr;
  TPollutionStampRing* mStampRing = nullptr;
};

struct IgaigaNerveRoll : TNerveT<IgaigaNerveRoll> {
  bool execute(TSpineBase* spine) const override;
};
struct IgaigaNerveWaterHit : TNerveT<IgaigaNerveWaterHit> {
  bool execute(TSpineBase* spine) const override;
};
struct IgaigaNerveShot : TNerveT<IgaigaNerveShot> {
  bool execute(TSpineBase* spine) const override;
};
