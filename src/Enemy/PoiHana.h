// The throwing flowers: walkers that wander their rails, chase the player and throw him up and
// back when they touch him in the chase; they fall asleep after a while and wake by themselves,
// when sprayed or when touched. Spraying knocks them over; an upright trap launches them.
// Kinds: PoiHana (blue), PoiHanaRed (never sleeps, its touch also hurts), SleepPoiHana (asleep
// until woken). The manager loads "/enemy/poihana.prm". With KVR_PORT_TRACE containing "enemy6"
// the family logs its nerve starts and key events (sleep, wake, rumble, launch, trap).
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"
#include "nimbus/gx/objects.h"

class PoiHana;

class PoiHanaParams : public TMarchEnemyParams {
public:
  explicit PoiHanaParams(const char* path);

  TParamT<float> mSLThrowSpeed{this, "mSLThrowSpeed", 100.0f};
  TParamT<float> mSLBackThrowVal{this, "mSLBackThrowVal", 0.5f};
  TParamT<std::int32_t> mSLSleepFrame{this, "mSLSleepFrame", 1000};
  TParamT<std::int32_t> mSLWakeFrame{this, "mSLWakeFrame", 2000};
  TParamT<float> mSLTrapJumpMaxSpY{this, "mSLTrapJumpMaxSpY", 10.0f};
  TParamT<float> mSLTrapJumpMinSpY{this, "mSLTrapJumpMinSpY", 10.0f};
  TParamT<float> mSLTrapJumpMaxSpXZ{this, "mSLTrapJumpMaxSpXZ", 8.0f};
  TParamT<float> mSLTrapJumpMinSpXZ{this, "mSLTrapJumpMinSpXZ", 8.0f};
  TParamT<float> mSLTrapJumpGravity{this, "mSLTrapJumpGravity", 1.0f};
};

// The flower's hit body: every message it receives goes to its flower.
class PoiHanaCollision : public HitActor {
public:
  explicit PoiHanaCollision(PoiHana* owner,
                            const char* name = "\x83\x7C\x83\x43\x83\x6E\x83\x69\x83\x52\x83\x8A\x83\x57\x83\x87\x83\x93");  // ポイハナコリジョン
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  PoiHana* mOwner;
};

class PoiHana : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000015;
  static constexpr std::uint32_t kTrapKind = 0x400000cd;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  static constexpr std::uint32_t kHitFlagInit = 0x40000000;
  static constexpr std::int32_t kThrowRumbleFrame = 3;
  static constexpr std::int32_t kThrowLaunchAfter = 16;
  static constexpr std::int32_t kThrowRumble = 21;
  static constexpr std::int32_t kThrowRumbleRepeats = 15;
  enum : std::int32_t {
    kAnmDash = 0,
    kAnmDeath = 1,
    kAnmGetUp = 2,
    kAnmHumi = 3,
    kAnmDown = 4,
    kAnmSleep = 5,
    kAnmSleepStart = 6,
    kAnmFly = 7,
    kAnmThrow = 8,
    kAnmWait = 9,
    kAnmWaken = 10,
    kAnmWalk = 11,
    kAnmWaterHitSand = 12,
    kAnmWaterHit = 13,
    kAnmCount = 14,
  };

  explicit PoiHana(const char* name = "\x83\x7C\x83\x43\x83\x6E\x83\x69");  // ポイハナ
  ~PoiHana() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  void control() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void dropCarriedItem() override;
  void dropRandomItem() override {}
  void hitByWater(HitActor* sender) override;
  bool becomeBlock() override;
  void startWander() override { changeBck(kAnmWalk); }
  void startDefeat() override;
  void startFreeze() override { changeBck(kAnmWaterHitSand); }
  void setWaitAnm() override { changeBck(kAnmWait); }
  void startChase() override { changeBck(kAnmDash); }
  void touchRuvio() override;
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;
  bool ignoresRide() const override { return (mLiveFlag & LIVE_NO_GROUND_CHECK) != 0; }
  bool isCarriedLoad(const TNerveBase*) const override { return isPlayerOnGround(); }
  void walkByKind(std::int32_t kind, float factor) override;

  // False while sleeping or knocked over: the fruits ask it when they hit a flower.
  bool isActive() const;
  PoiHanaParams* getPoiParams() const { return mParams; }
  bool inNerve(const TNerveBase* nerve) const { return mSpine->getCurrentNerve() == nerve; }
  bool isPlaying(std::int32_t index) const { return mCurBckIndex == index; }
  bool onSand() const;
  static bool isPlayerOnGround();

  std::uint8_t mWakeRequest = 0;
  float mLastGroundHeight = 0.0f;
  PoiHanaParams* mParams = nullptr;
  std::uint8_t mWakesAlone = 1;
  std::int32_t mSleepTimer = 0;
  std::uint8_t mTrapHigher = 1;
  std::uint8_t mTrapUsed = 0;
  std::int32_t mThrowCounter = 0;
  Vec mTrapVelocity = {0.0f, 0.0f, 0.0f};
  PoiHanaCollision* mCollision = nullptr;
  GXColorS10 mBodyColour = {-191, 8, 303, 0};
  std::uint8_t mCanSleep = 1;
};

class PoiHanaRed : public PoiHana {
public:
  explicit PoiHanaRed(const char* name = "\x83\x7C\x83\x43\x83\x6E\x83\x69\x90\xD4");  // ポイハナ赤
  void init(TActorManagerBase* manager) override;
  void touchRuvio() override;
};

class SleepPoiHana : public PoiHana {
public:
  explicit SleepPoiHana(const char* name = "\x8B\x8F\x96\xB0\x82\xE8\x83\x7C\x83\x43\x83\x6E\x83\x69");  // 居眠りポイハナ
  void load(ZSPInputStream& stream) override;
};

class PoiHanaManager : public TMinorEnemyManager {
public:
  static constexpr std::uint8_t kMakingArea = 56;
  explicit PoiHanaManager(const char* name = "\x83\x7C\x83\x43\x83\x6E\x83\x69\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ポイハナマネージャー
  ~PoiHanaManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // A flower only in area 56; the stage's scene file places them elsewhere.
  TGenericEnemy* createEnemy() override;
  // Each flower's "_body" material reads its body colour.
  void initEnemyGroup() override;
  PoiHanaParams* getPoiParams() const { return static_cast<PoiHanaParams*>(mParams); }
};

struct PoiHanaNerveSleep : TNerveT<PoiHanaNerveSleep> {
  bool execute(TSpineBase* spine) const override;
};
struct PoiHanaNerveKnockedOver : TNerveT<PoiHanaNerveKnockedOver> {
  bool execute(TSpineBase* spine) const override;
};
struct PoiHanaNerveThrow : TNerveT<PoiHanaNerveThrow> {
  bool execute(TSpineBase* spine) const override;
};
struct PoiHanaNerveTrapJump : TNerveT<PoiHanaNerveTrapJump> {
  bool execute(TSpineBase* spine) const override;
};
