// The biting plants: a Pakkun rooted in one spot spits its seed at the player, straight when he
// is near and seen, in an arc after a seed bounced off a wall; one that cannot reach him spits
// the seed toward him, dives and grows again where it came to rest. It starts the stage as a
// dormant seed that drops when he comes near. The stay kind lies hidden in goop, rises when he is
// near, spits three goop-leaving seeds at once, is only knocked back into hiding by attacks and
// bursts when it has swallowed enough water. Factory keys "PakkunManager", "Pakkun", "StayPakkun".
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Enemy/ThrownObjBase.h"
#include "Strategic/script/SpineBase.h"

struct TWaterEmitParams;
class Pakkun;

class PakkunParams : public TMinorEnemyParams {
public:
  explicit PakkunParams(const char* path);
  TParamT<std::int32_t> mSLReadyTime{this, "mSLReadyTime", 100};
  TParamT<float> mSLShootRange{this, "mSLShootRange", 1000.0f};
  TParamT<float> mSLSeedGravityS{this, "mSLSeedGravityS", 0.01f};
  TParamT<float> mSLSeedSpeedS{this, "mSLSeedSpeedS", 5.0f};
  TParamT<float> mSLSeedGravityC{this, "mSLSeedGravityC", 0.01f};
  TParamT<float> mSLSeedSpeedC{this, "mSLSeedSpeedC", 10.0f};
  TParamT<float> mSLRuvioCircle{this, "mSLRuvioCircle", 400.0f};
  TParamT<float> mSLLimitMove{this, "mSLLimitMove", 1000.0f};
  TParamT<float> mSLMoveDist{this, "mSLMoveDist", 1200.0f};
  TParamT<std::int32_t> mSLGenerateSeedTime{this, "mSLGenerateSeedTime", 300};
  TParamT<float> mSLGenerateSeedDist{this, "mSLGenerateSeedDist", 300.0f};
  TParamT<std::int32_t> mSLDamageHideTime{this, "mSLDamageHideTime", 300};
};

// What a Pakkun spits. States: 0 inactive (neither moved nor drawn), 1 held in the mouth,
// 2 dropped, 3 flying straight, 4 flying in an arc.
class PakkunSeed : public TThrownObjBase {
public:
  enum : std::int32_t { kDropped = 2, kStraight = 3, kArc = 4 };
  // パックン種
  static constexpr const char* kName = "\x83\x70\x83\x62\x83\x4E\x83\x93\x8E\xED";

  explicit PakkunSeed(const char* name = kName);
  ~PakkunSeed() override;

  // The scene's object group performs every seed, the main seed's Pakkun performs it too: the main
  // seed moves only when its Pakkun performs it, so it moves once a frame (and not at all while
  // its Pakkun is frozen or beyond the manager's active count).
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void setModelBaseMtx() override;
  void control() override;
  float getGravity() const override;

  void attachTo(TGenericEnemy* owner, const char* modelName) override;
  void hold() override;
  void onLanded() override;
  void followOwner() override;
  void performIdle() override;
  void land(float height) override;
  void onWallHit(const TCollisionTriangle* wall) override;
  void checkFallOut() override;
  virtual void launch();

  // The owner's perform runs the seed with this set.
  void performByOwner(std::uint32_t passFlags, TGfxContext& context);

  Pakkun* mParentPakkun = nullptr;
  float mSpin = 0.0f;
  // Only the owner moves it (the main seed).
  bool mOwnerPerforms = false;
  // It joined the scene's object group, whose scene owns it from then on (the Pakkun does not
  // delete it).
  bool mInSceneGroup = false;

private:
  bool mInOwnerPerform = false;
};

class Pakkun : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000004;
  // パックン
  static constexpr const char* kDefaultName = "\x83\x70\x83\x62\x83\x4E\x83\x93";
  // Drops at most this far above the ground change nothing.
  static constexpr float kLowDropHeight = 50.0f;
  static constexpr std::uint8_t kWaterCost = 4;
  static constexpr std::uint8_t kWaterCostAbove = 5;
  enum Anm : std::int32_t {
    kAnmCrushToHide = 0, kAnmFrozen = 1, kAnmDown = 2, kAnmHide = 3, kAnmSwallow = 4, kAnmSwallowEnd = 5,
    kAnmRecoil = 6, kAnmSet = 7, kAnmShoot = 8, kAnmWait = 9
  };

  explicit Pakkun(const char* name = kDefaultName);
  ~Pakkun() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void kill() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;

  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void startFreeze() override;
  void setWaitAnm() override;
  void createModel() override;
  bool canBePushed(const TLiveActor*) const override { return false; }
  bool ignoresRide() const override { return true; }
  void takeWaterDamage(HitActor*) override {}
  virtual void prepareSeed();
  virtual void shootSeed();

  // 1 for a Pakkun, 3 for the stay kind.
  float sightFactor() const { return mIsStay != 0 ? 3.0f : 1.0f; }
  // The arc shot at `point`: targets, the jump velocity, the main seed's velocity and pitch.
  void aimArc(const Vec& point);
  // The chase target's position (its actor's if set).
  Vec chaseTargetPos() const;
  // To the seed's x and z at its ground height.
  void moveToSeed();

  PakkunSeed* mSeed = nullptr;
  std::uint8_t mSeedMode = 0;
  std::uint8_t mIsStay = 0;
  PakkunSeed* mExtraSeeds[2] = {nullptr, nullptr};
  PakkunParams* mPakkunParams = nullptr;
  Vec mSpoutPos = {0.0f, 0.0f, 0.0f};
  std::uint8_t mBounced = 0;
  std::uint8_t mReady = 1;
  std::uint8_t mKonstColour[4] = {255, 255, 255, 0};
  float mSwellScale = 1.0f;
  std::uint8_t mDamageHide = 0;

protected:
  // A seed made and attached to this Pakkun; null when the heap is full.
  PakkunSeed* makeSeed();
};

class StayPakkun : public Pakkun {
public:
  // 固定パックン
  static constexpr const char* kDefaultName = "\x8C\xC5\x92\xE8\x83\x70\x83\x62\x83\x4E\x83\x93";
  static constexpr float kSpreadDegrees = 10.0f;

  explicit StayPakkun(const char* name = kDefaultName);
  ~StayPakkun() override;

  void load(ZSPInputStream& stream) override;
  void init(TActorManagerBase* manager) override;
  void kill() override;
  void reset() override;
  TGenericEnemyParams* getParams() const override;
  void dropRewards() override;
  void adjustMove() override;
  void startDefeat() override;
  bool isAttackable(std::uint32_t message) override;
  void emitDefeatEffect() override {}
  void prepareSeed() override;
  void shootSeed() override;

  // The swell blend from the hit points: konstColour a = hp × 255 / max (max at least 1) and the
  // swell 1 + (255 − a) × 2 / 255.
  void updateBlend();
};

class PakkunManager : public TMinorEnemyManager {
public:
  // パックンマネージャー
  static constexpr const char* kDefaultName =
      "\x83\x70\x83\x62\x83\x4E\x83\x93\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  static constexpr const char* kParamPath = "/enemy/pakkun.prm";
  static constexpr const char* kStayParamPath = "/enemy/staypakkun.prm";
  static constexpr const char* kWaterPath = "/enemy/pakkunwater.prm";
  static constexpr const char* kHidePath = "/enemy/pakkunhide.prm";

  explicit PakkunManager(const char* name = kDefaultName);
  ~PakkunManager() override;

  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  void clipEnemies(const TGfxContext& context) override;

  // The blocks (before load: made from no file, the defaults).
  void loadBlocks();

  PakkunParams* mStayParams = nullptr;
  TWaterEmitParams* mWaterEmit = nullptr;
  TWaterEmitParams* mHideEmit = nullptr;
};

// The Pakkun and the seed whose joint callbacks run now.
extern Pakkun* gCurrentPakkun;
extern PakkunSeed* gCurrentPakkunSeed;

struct PakkunNerveSeed : TNerveT<PakkunNerveSeed> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveAppear : TNerveT<PakkunNerveAppear> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveWait : TNerveT<PakkunNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveShoot : TNerveT<PakkunNerveShoot> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveDive : TNerveT<PakkunNerveDive> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveWaterHit : TNerveT<PakkunNerveWaterHit> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveSubmerged : TNerveT<PakkunNerveSubmerged> {
  bool execute(TSpineBase* spine) const override;
};
struct PakkunNerveResurface : TNerveT<PakkunNerveResurface> {
  bool execute(TSpineBase* spine) const override;
};
