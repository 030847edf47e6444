// The cannon with its gunner: in areas 5 and 9 an emplacement that turns to the player, throws a
// lifted enemy at him (a walking bomb, a Rode or a HamuKuri) when he is in the middle distance,
// fires volleys of three Killers when he is far (area 9: nothing of the kind, its barrels feed the
// spiked ball's rail) and ducks the gunner under a lid when he is near. Thrown or exploding bombs
// and chasing Killers that reach the gunner cost a hit point; the last one shows the cannon's end
// with a demo camera, sets a game flag and, in area 5, grows the gate effect where it stood. In
// every other area it is a broken prop.
//
// Factory keys "CannonManager" and "Cannon"; the manager loads "/enemy/cannon.prm". With
// KVR_PORT_TRACE containing "enemy6" it logs its nerve starts, each throw and shot (kind and
// position), each hit and the destruction.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/script/SpineBase.h"

class Cannon;

class CannonParams : public TMinorEnemyParams {
public:
  explicit CannonParams(const char* path);

  TParamT<float> mSLHideDist{this, "mSLHideDist", 300.0f};
  TParamT<float> mSLBombDist{this, "mSLBombDist", 2000.0f};
  TParamT<float> mSLKillerDist{this, "mSLKillerDist", 10000.0f};
  TParamT<std::int32_t> mSLBombInterval{this, "mSLBombInterval", 100};
  TParamT<std::int32_t> mSLKillerInterval{this, "mSLKillerInterval", 50};
  TParamT<std::int32_t> mSLShootInterval{this, "mSLShootInterval", 100};
  TParamT<float> mSLChorobeiAttackRadius{this, "mSLChorobeiAttackRadius", 100.0f};
  TParamT<float> mSLChorobeiAttackHeight{this, "mSLChorobeiAttackHeight", 100.0f};
  TParamT<float> mSLChorobeiDamageRadius{this, "mSLChorobeiDamageRadius", 100.0f};
  TParamT<float> mSLChorobeiDamageHeight{this, "mSLChorobeiDamageHeight", 100.0f};
  // Read, not used.
  TParamT<float> mSLKillerTransYOffset{this, "mSLKillerTransYOffset", -50.0f};
  TParamT<float> mSLBombHeiGenerateRate{this, "mSLBombHeiGenerateRate", 0.7f};
  TParamT<float> mSLThrowXZSpeed{this, "mSLThrowXZSpeed", 12.0f};
};

// The gunner standing in the cannon: it hurts the player on contact and takes the cannon's hits.
// Its animations run on a frame clock of fixed lengths until its part model is drawn here.
class CannonGunner : public HitActor {
public:
  static constexpr std::uint32_t kActorKind = 0x1000001D;
  static constexpr float kHeightOffset = 300.0f;
  // Animation indices of the family's table.
  enum : std::int32_t {
    kAnmAppear = 12,
    kAnmDamage = 13,
    kAnmDown = 14,
    kAnmHide = 15,
    kAnmThrow = 16,
    kAnmLift = 17,
    kAnmIdle = 18,
    kAnmLook = 19,
  };

  explicit CannonGunner(Cannon* cannon, const char* name = "\x83\x60\x83\x87\x83\x8D\x83\x78\x81\x5B");  // チョロベー
  bool receiveMessage(HitActor*, std::uint32_t) override { return false; }

  // The hit cylinders from the cannon's four gunner parameters.
  void setup(const CannonParams* params);
  void changeAnm(std::int32_t index);
  // One frame of the animation clock.
  void stepAnm();
  bool isAnmEnd() const { return mFrame + 1.0f + 0.1f >= anmLength(mAnm); }
  // The frame crosses `frame` in this step.
  bool passes(float frame) const { return mPrevFrame <= frame && mFrame > frame; }
  static float anmLength(std::int32_t index);

  Cannon* mCannon;
  float mHidden = 0.0f;
  std::int32_t mAnm = kAnmIdle;
  float mFrame = 0.0f;
  float mPrevFrame = -1.0f;
};

// One barrel of the three (its dome model and collision come with the barrel's part model).
struct CannonBarrel {
  std::uint8_t mInactive = 0;
  float mPitch = 0.0f;
  float mYaw = 0.0f;
  float mBobPhase = 0.0f;
  std::int32_t mAnm = -1;
};

class Cannon : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000001C;
  static constexpr std::uint32_t kCorkKind = 0x40000235;
  static constexpr std::uint32_t kDestroyedFlag = 0x5000C;
  static constexpr std::int32_t kBarrelCount = 3;
  // Joint animations of the cannon.
  enum : std::int32_t { kAnmHidden = 0, kAnmNormal = 3, kAnmCollapse = 4 };
  static constexpr std::uint32_t kSoundTurn = 0x20C8;
  static constexpr std::uint32_t kSoundCollapse = 0x38B3;
  static constexpr std::uint32_t kSoundBroken = 0x38B4;
  static constexpr std::uint32_t kSoundShot = 0x285D;
  static constexpr std::uint32_t kSoundShotFlight = 0x20A9;
  // The fixed aim of area 9.
  static constexpr Vec kArea9Target = {-565.0f, 8500.0f, 7675.0f};

  explicit Cannon(const char* name = "\x96\x43\x91\xE4");  // 砲台
  ~Cannon() override;

  void load(ZSPInputStream& stream) override;
  // In area 5 the gate effect is looked up and put away (a missing one is logged).
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // The carry matrix a loaded enemy follows: no rotation, at the gunner.
  auto getRootMtx() const -> const float (*)[4] override;
  void init(TActorManagerBase* manager) override;
  void control() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  bool canBePushed(const TLiveActor*) const override { return false; }
  bool ignoresRide() const override { return true; }

  // Its collapse animation has ended (a cork polls it).
  bool isDestroyAnmDone() const;
  bool isFull() const { return mFull != 0; }
  CannonParams* getCannonParams() const { return mParams; }

  // The steps the nerves share.
  void aim();
  void turnToTarget0();
  void loadEnemy();
  void throwEnemy();
  void aimBarrel();
  void fire();
  // Area 9: a spiked ball out of its manager onto the first node of its rail.
  void fireBall();
  Vec muzzlePoint() const;
  // One step of the throw sequence of the shot and follow-up nerves; true when it has ended.
  bool throwStep(std::int32_t step);
  void handleGunnerContacts();
  void interruptHit();
  void startDemoCamera();
  void trace(const char* event) const;
  void traceShot(const char* kind, const Vec& at) const;

  CannonParams* mParams = nullptr;
  TLiveActor* mLoaded = nullptr;
  CannonGunner* mGunner = nullptr;
  CannonBarrel mBarrels[kBarrelCount];
  std::int32_t mActiveBarrel = 1;
  float mLoadedScale = 1.0f;
  std::uint8_t mArea = 0;
  std::uint8_t mFull = 0;
  float mStartYaw = 0.0f;
  std::uint8_t mKillerMode = 1;
  float mFloorHeight = 0.0f;
  Vec mRailAimPoint = {0.0f, 0.0f, 0.0f};
  TLiveActor* mGateEffect = nullptr;
  std::uint8_t mThrowMode = 0;
  Vec mEffectPoint = {0.0f, 0.0f, 0.0f};
  float mLastYaw = 0.0f;
  // The squared distance to the player, refreshed every frame (the nerves compare squares).
  float mDist2 = 0.0f;
  // The last demo camera it started (null before).
  const char* mDemoCamera = nullptr;
  // Shots and throws since the load.
  std::int32_t mShots = 0;
  std::int32_t mThrows = 0;
  Mtx mCarryMtx = {};
};

class CannonManager : public TMinorEnemyManager {
public:
  explicit CannonManager(const char* name = "\x96\x43\x91\xE4\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // 砲台マネージャー
  void load(ZSPInputStream& stream) override;
  TGenericEnemy* createEnemy() override;
  // Cannons are never clipped.
  void clipEnemies(const TGfxContext&) override {}
};

struct CannonNerveWatch : TNerveT<CannonNerveWatch> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveShot : TNerveT<CannonNerveShot> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveFollowUpThrow : TNerveT<CannonNerveFollowUpThrow> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveHide : TNerveT<CannonNerveHide> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveUnhide : TNerveT<CannonNerveUnhide> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveHit : TNerveT<CannonNerveHit> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveDestroyed : TNerveT<CannonNerveDestroyed> {
  bool execute(TSpineBase* spine) const override;
};
struct CannonNerveBroken : TNerveT<CannonNerveBroken> {
  bool execute(TSpineBase* spine) const override;
};
