// The dropping bird: it flies a rail of the stage, banking through its turns, and lets balls of
// goop fall on the player below. Sprayed it is pushed down and spills coins (after ten, the 1-up
// it carries); it either recovers in the air or, pushed onto the ground, is defeated and stains
// the spot. A stomp defeats it at once.
//
// Factory keys "Kukku" and "KukkuManager" ("/enemy/kukku.prm"). With KVR_PORT_TRACE containing
// "enemy8" it logs its nerve starts, its droppings, their landings and its spills.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"

class Kukku;
class MapObjBase;
class TAnmModel;

class KukkuParams : public TMinorEnemyParams {
public:
  KukkuParams();
  TParamT<float> mMarchSpeed{this, "mMarchSpeed", 3.0f};
  TParamT<float> mTurnSpeed{this, "mTurnSpeed", 0.2f};
  TParamT<float> mWaterPowerY{this, "mWaterPowerY", 12.0f};
  TParamT<float> mShootSpeed{this, "mShootSpeed", 1.0f};
  TParamT<std::int32_t> mShootInterval{this, "mShootInterval", 60};
  TParamT<float> mSearchRange{this, "mSearchRange", 800.0f};
  TParamT<std::int32_t> mHabatakiTimer{this, "mHabatakiTimer", 45};
  TParamT<float> mAirFric{this, "mAirFric", 0.97f};
  TParamT<float> mUpperVelocityY{this, "mUpperVelocityY", 0.0f};
  TParamT<float> mDropSpeed{this, "mDropSpeed", 5.0f};
  TParamT<float> mDropAngleX{this, "mDropAngleX", -0.25f};
};

// One dropping: falls under drag, hurts the player it meets and stains where it lands.
class KukkuBall : public HitActor {
public:
  enum : std::uint32_t { kInactive = 0x1, kHidden = 0x4 };
  static constexpr std::uint16_t kStampKind = 1;
  static constexpr float kStampSize = 500.0f;
  static constexpr float kSize = 30.0f;

  explicit KukkuBall(TAnmModel* model, const char* name = "\x83\x4E\x83\x62\x83\x4E\x8B\xCA");  // クック玉
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void setUp();
  void launch(const Vec& at, const Vec& velocity);
  bool isFree() const { return (mState & kInactive) != 0 && mReserved == 0; }
  // Drag and fall; a landing stains the spot it left and ends the ball.
  void move();
  // Out of flight: no more hits.
  void deactivate();

  TAnmModel* mModel;
  std::uint32_t mState = kInactive;
  Vec mVelocity = {0.0f, 0.0f, 0.0f};
  std::uint32_t mReserved = 0;
  // For the trace lines.
  const Kukku* mOwner = nullptr;
};

class Kukku : public TMinorEnemy {
public:
  static constexpr std::uint32_t kKind = 0x1000002E;
  static constexpr std::uint32_t kHitFlags = 0x80000000u;
  static constexpr std::int32_t kBallCount = 3;
  static constexpr std::int32_t kCoinsBeforeMushroom = 10;
  static constexpr float kShadow = 75.0f;
  static constexpr float kDefeatStampSize = 1000.0f;
  static constexpr std::uint32_t kSoundShoot = 0x28F3;
  static constexpr std::int32_t kEffectSweat = 396;
  static constexpr std::int32_t kEffectFeathers = 397;
  static constexpr std::int32_t kEffectLandA = 161;
  static constexpr std::int32_t kEffectLandB = 162;
  // By the animations' index in the manager's folder.
  enum : std::int32_t { kAnmBack = 0, kAnmDown = 1, kAnmWait = 5 };

  explicit Kukku(const char* name = "\x83\x4E\x83\x62\x83\x4E");  // クック
  ~Kukku() override;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void emitDefeatEffect() override;

  KukkuParams* getKukkuParams() const;
  void createBalls();
  // Turn toward the walk target; level while pushed by water.
  void steer();
  // Velocity along the nose.
  void flyAlongNose();
  void tryShoot();
  void dropCoins();
  // Whether the player is within the search range in x and z.
  bool ruvioInRange() const;
  // The current animation is `index` (no model: none is).
  bool isCurBck(std::int32_t index) const;

  KukkuBall* mBalls[kBallCount] = {};
  MapObjBase* mHeldItem = nullptr;
  std::int32_t mCenterJoint = -1;
  std::int32_t mShotTimer = 0;
  std::int32_t mCoinsDropped = 0;
  // Owner keys of the bound effects.
  std::uint8_t mEffectKeys[2] = {};
};

class KukkuManager : public TMinorEnemyManager {
public:
  explicit KukkuManager(
      const char* name = "\x83\x4E\x83\x62\x83\x4E\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // クックマネージャー
  ~KukkuManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // The sizes the bird is made for, whatever the file holds.
  static void fixSizes(KukkuParams& params);
};

struct KukkuNerveFly : TNerveT<KukkuNerveFly> {
  bool execute(TSpineBase* spine) const override;
};
struct KukkuNerveWaterHit : TNerveT<KukkuNerveWaterHit> {
  bool execute(TSpineBase* spine) const override;
};
struct KukkuNerveRecover : TNerveT<KukkuNerveRecover> {
  bool execute(TSpineBase* spine) const override;
};
