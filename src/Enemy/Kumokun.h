// The crawling spider: a small enemy that clings to a floor, wall or ceiling triangle, runs straight
// ahead over it, stops, waits and turns (toward the player when it sees him on its own surface,
// else at random), optionally kept inside the polygon of a closed rail. Contact hurts the player;
// water makes it flinch; a hit on a ceiling spider drops it, and the fall or a stomp on a floor
// defeats it. It keeps its orientation as a quaternion so that it can stand on any surface.
//
// Factory keys "KumokunManager" and "Kumokun"; the manager loads "/enemy/kumokun.prm". With
// KVR_PORT_TRACE containing "enemy8" it logs its nerve starts, turns, falls and landings.
#pragma once

#include <cstdint>
#include <memory>

#include "Enemy/MinorEnemy.h"
#include "Strategic/script/SpineBase.h"

class TCollisionTriangle;
class KumokunManager;

class KumokunParams : public TMinorEnemyParams {
public:
  explicit KumokunParams(const char* path);

  // Turn progress per frame (three times this in attack mode).
  TParamT<float> mTorqueY{this, "mTorqueY", 0.01f};
  TParamT<float> mMarchSpeed{this, "mMarchSpeed", 1.0f};
  TParamT<float> mAttackSpeed{this, "mAttackSpeed", 1.5f};
  TParamT<std::int32_t> mMarchTimer{this, "mMarchTimer", 600};
  TParamT<std::int32_t> mWaitTimer{this, "mWaitTimer", 180};
  TParamT<float> mSearchRange{this, "mSearchRange", 1000.0f};
  TParamT<float> mFlySpeed{this, "mFlySpeed", 30.0f};
};

class Kumokun : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000002C;
  // Head height: the probes' offset from the surface.
  static constexpr float kHeadHeight = 75.0f;
  static constexpr float kBodyRadius = 100.0f;
  static constexpr float kWallRadius = 100.0f;
  static constexpr float kShadowRadius = 80.0f;
  // A run ends after this many blocked frames in a row; a fall lands after this many in contact.
  static constexpr std::int32_t kBlockedLimit = 30;
  static constexpr std::int32_t kHitLockFrames = 30;
  static constexpr std::int32_t kLongestFlight = 1800;
  static constexpr std::int32_t kFlyParticle = 372;
  static constexpr std::int32_t kAnmQueueCapacity = 3;
  enum class Mode { kFloor, kWall, kCeiling };
  enum : std::int32_t { kFallDown = 0, kFallFlying = 1, kFallFrozen = 2 };

  // A boundary plane of the rail's area; the inside is where n . p - distance >= 0.
  struct AreaPlane {
    Vec mNormal;
    float mDistance;
  };

  explicit Kumokun(const char* name = "\x82\xAD\x82\xE0\x82\xAD\x82\xF1");  // くもくん
  ~Kumokun() override;

  // Overridden, in the table order.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void executeState() override;
  void checkGroundCollision() override;
  void control() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override {}
  // Into play at `point`: clinging at once to the surface there, without the hop's speed the
  // generic appearance gives, its nerves from the turn again.
  void generateAt(const Vec& point) override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void touchRuvio() override;
  bool canBePushed(const TLiveActor*) const override { return false; }
  bool isCarriedLoad(const TNerveBase* nerve) const override;

  KumokunParams* getKumoParams() const;
  // The mode of the surface's normal (wall without a surface).
  Mode mode() const;
  Vec surfaceNormal() const;
  bool isCrawling() const;
  bool isOnPlayerSurface() const;
  bool canSeePlayer() const;
  // The joint animation by name, its sound animation and its rate.
  void playAnm(const char* name);
  bool isCurAnm(const char* name) const;
  void queueAnm(const char* name);
  void clearAnmQueue() { mAnmQueueCount = 0; }

  void attachToSurface();
  // The rail's area round the start from the surface normal; false (no area) when it cannot be used.
  bool buildAreaPlanes();
  void startTurn();
  void turnTowardLocal(const Vec& local);
  // One frame of the turn; true on the frame the progress reached 1.
  bool updateTurn();
  void startFly();
  void checkFallCollision();
  bool checkLanded();
  // The shortest rotation from up onto the surface's normal.
  void alignToSurface();
  // Message 1 (the player coming down on it) defeats a floor spider and drops a ceiling one;
  // message 12 drops it when the player clings to another wall or ceiling than its own.
  bool onMessage1();
  bool onMessage12();
  void startFall();
  void trace(const char* event) const { traceEvent(event, mPosition); }

  // One probe of the crawl from base `from` with the frame's move; `blocked` set when it could not go.
  Vec probeFloor(const Vec& from, const Vec& move, const Vec& n, bool* blocked) const;
  Vec probeCeiling(const Vec& from, const Vec& move, const Vec& n, bool* blocked) const;
  Vec probeWall(const Vec& from, const Vec& move, const Vec& n, bool* blocked) const;

  std::int32_t mBlockedFrames = 0;
  const TCollisionTriangle* mSurface = nullptr;
  Quaternion mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  Quaternion mTurnFrom = {0.0f, 0.0f, 0.0f, 1.0f};
  Quaternion mTurnTo = {0.0f, 0.0f, 0.0f, 1.0f};
  float mTurnProgress = 0.0f;
  std::int32_t mHitLock = 0;
  std::uint8_t mAttackMode = 0;
  const char* mAnmQueue[kAnmQueueCapacity] = {};
  std::int32_t mAnmQueueCount = 0;
  // One plane per edge of the rail's loop; null without an area.
  std::unique_ptr<AreaPlane[]> mArea;
  std::int32_t mAreaCount = 0;
  std::int32_t mFallMode = kFallFrozen;
};

class KumokunManager : public TMinorEnemyManager {
public:
  static constexpr const char* kParamsPath = "/enemy/kumokun.prm";
  // The hit sizes every spider has, whatever the file gives.
  static constexpr std::int32_t kAttackRadius = 60;
  static constexpr std::int32_t kAttackHeight = 50;
  static constexpr std::int32_t kDamageRadius = 65;
  static constexpr std::int32_t kDamageHeight = 70;

  explicit KumokunManager(
      const char* name = "\x82\xAD\x82\xE0\x82\xAD\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // くもくんマネージャー
  ~KumokunManager() override;
  void load(ZSPInputStream& stream) override;
  // "kumo_model1.bmd" (0x10210000).
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // The four hit sizes over whatever the block read.
  static void fixHitSizes(KumokunParams& params);
};

struct KumokunNerveRunStart : TNerveT<KumokunNerveRunStart> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveRunLoop : TNerveT<KumokunNerveRunLoop> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveRunEnd : TNerveT<KumokunNerveRunEnd> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveWait : TNerveT<KumokunNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveTurn : TNerveT<KumokunNerveTurn> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveHit : TNerveT<KumokunNerveHit> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveHitEnd : TNerveT<KumokunNerveHitEnd> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveFall : TNerveT<KumokunNerveFall> {
  bool execute(TSpineBase* spine) const override;
};
struct KumokunNerveFly : TNerveT<KumokunNerveFly> {
  bool execute(TSpineBase* spine) const override;
};
