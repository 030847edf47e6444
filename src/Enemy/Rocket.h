// The rocket: it floats at its place until the player touches or sprays it while no other rocket
// rides his nozzle; then it locks onto the muzzle and rides there, and when he fires it flies off
// along the muzzle in a straight line and explodes with a burst of water on the first wall, floor
// or enemy it meets (or after its flight time). The manager puts every exploded rocket back at
// once (scene rockets at home, its own where they exploded), so the supply never ends; its own
// rockets start spread over the nodes of the stage's rail graph "main". While the boss trace is
// on, the manager publishes the waiting rockets for the bots once a frame (port::boss_rocket_trace).
//
// Factory keys "RocketManager" and "Rocket"; the manager loads "/enemy/rocket.prm" and the
// explosion's water "/enemy/rocketexpwater.prm". With KVR_PORT_TRACE containing "enemy7" it logs
// its nerve starts (`wait`, `held`, `fly`) and the events `lock-on`, `launch` (with the velocity),
// `wall`, `landed`, `hit-enemy`, `time-out`, `explode` and `reset`.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/script/SpineBase.h"

struct TWaterEmitParams;

class RocketParams : public TMinorEnemyParams {
public:
  explicit RocketParams(const char* path);

  TParamT<float> mSLReleaseSpeed{this, "mSLReleaseSpeed", 10.0f};
  TParamT<float> mSLFlyGravity{this, "mSLFlyGravity", 0.0f};
  TParamT<std::int32_t> mSLFlyLimitTime{this, "mSLFlyLimitTime", 300};
};

class RocketManager;

class Rocket : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000002B;
  // Joint animations.
  enum : std::int32_t { kAnmHeld = 0, kAnmFly = 1, kAnmCharge = 2, kAnmWait = 3 };
  static constexpr std::uint32_t kSoundCharge = 0x4807;
  static constexpr std::uint32_t kSoundFly = 0x0003;
  static constexpr std::uint32_t kSoundLockA = 0x180C;
  static constexpr std::uint32_t kSoundLockB = 0x0825;
  // The truncated trigger value above which a held rocket loses hit points.
  static constexpr std::int32_t kTriggerCharge = 20;
  // The fire action of the pad's action word.
  static constexpr std::uint32_t kFireAction = 0x400;

  explicit Rocket(const char* name = "\x83\x8D\x83\x50\x83\x62\x83\x67");  // ロケット
  ~Rocket() override;

  void load(ZSPInputStream& stream) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void touchRuvio() override;
  void createModel() override;
  // The flight hit on another actor; never pushed.
  bool canBePushed(const TLiveActor* other) const override;

  bool isFlying() const;
  bool isWaiting() const;
  bool isHeld() const;
  // A waiting rocket locks onto the nozzle when no other rides it.
  void tryAttach();
  void attach();
  void detach();
  // One frame on the nozzle: true when the player fired.
  bool checkLaunch();
  // The muzzle frame the rocket rides: muzzle 0 (its axes normalised when asked), or without a gun
  // model the player's placement turned so that its x axis is his facing. False without a player.
  bool muzzleFrame(Mtx out, bool normalise) const;
  // The launch: velocity along the muzzle's x axis, the yaw of its horizontal part.
  void launch();
  // The live actor's yaw (degrees, [0, 360)) of a launch velocity.
  static float launchYaw(float vx, float vz);
  // The kill of a flight hit on `other` (the push query is const).
  void hitInFlight(const TLiveActor& other);
  RocketManager* getRocketManager() const;

  Vec mHome = {0.0f, 0.0f, 0.0f};
  std::uint8_t mAttached = 0;
  std::uint8_t mHasHome = 0;
  RocketParams* mParams = nullptr;
};

class RocketManager : public TMinorEnemyManager {
public:
  explicit RocketManager(
      const char* name = "\x83\x8D\x83\x50\x83\x62\x83\x67\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ロケットマネージャー
  ~RocketManager() override;

  void load(ZSPInputStream& stream) override;
  // No goop stamp: rockets leave none.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // Rockets are never clipped.
  void clipEnemies(const TGfxContext&) override {}
  // The manager's own rockets onto random nodes of the rail graph "main"; without that graph (or
  // with the null rail or no nodes) they stay where they are.
  void initEnemyGroup() override;

  // The boss-trace sample of the waiting rockets.
  void publishTrace() const;
  // Every dead rocket back in play.
  void resetDead();

  std::uint8_t mGrabFree = 1;
  TWaterEmitParams* mExplosionWater = nullptr;
};

struct RocketNerveWait : TNerveT<RocketNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
struct RocketNerveHeld : TNerveT<RocketNerveHeld> {
  bool execute(TSpineBase* spine) const override;
};
struct RocketNerveFly : TNerveT<RocketNerveFly> {
  bool execute(TSpineBase* spine) const override;
};
