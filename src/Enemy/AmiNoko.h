// The fence crawler: a shelled walker that crawls the rail of a climbable fence on either face,
// on walls, floors and ceilings alike, turning its body onto the surface it clings to. Touching it
// from its own side of the fence shocks the player; water stuns it; a punch, or a hit from the
// far side of the fence, knocks it off, and it flies off straight and is defeated.
//
// Factory keys "AmiNoko" and "AmiNokoManager"; the manager loads "/enemy/amiNoko.prm". Its body
// turns toward the surface and the walk target at a limited rate each frame (in the Japanese
// behaviour while posing, elsewhere once a frame); how it steps differs by regional behaviour too.
// With KVR_PORT_TRACE containing "enemy7" it logs its nerves and its shocks, knock-offs and
// defeats.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"

class AmiNoko;
class TCollisionTriangle;

class AmiNokoParams : public TMarchEnemyParams {
public:
  explicit AmiNokoParams(const char* path = "/enemy/amiNoko.prm");
  // Read, not used.
  TParamT<float> mSLElecRange{this, "mSLElecRange", 200.0f};
  // The largest change per frame of each component of the up and forward axes.
  TParamT<float> mSLMtxRotSpeed{this, "mSLMtxRotSpeed", 0.05f};
};

// The shocking cylinder 100 out along the body's up axis; the crawler drives it each frame.
class AmiNokoHit : public HitActor {
public:
  static constexpr std::uint32_t kActorKind = 0x10000021;
  static constexpr float kOut = 100.0f;

  AmiNokoHit(const char* name, AmiNoko* owner);
  // Its place, and the player in its hit list touching the owner (movement passes).
  void update(std::uint32_t passFlags);
  // Everything goes to the owner.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  AmiNoko* mOwner;
};

class AmiNoko : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000021;
  static constexpr std::uint32_t kBehaviour = 0x11;
  enum Face : std::int32_t { kFaceFloor = 0, kFaceCeiling = 1, kFaceWall = 2 };
  // Animation indices.
  enum : std::int32_t {
    kAnmFlight = 0,
    kAnmFlightStart = 1,
    kAnmHit = 2,
    kAnmWalkEnd1 = 3,
    kAnmWalkLoop1 = 4,
    kAnmWalkStart1 = 5,
    kAnmWalkEnd2 = 6,
    kAnmWalkLoop2 = 7,
    kAnmWalkStart2 = 8,
    kAnmTurnEnd1 = 9,
    kAnmTurnLoop1 = 10,
    kAnmTurnStart1 = 11,
    kAnmTurnEnd2 = 12,
    kAnmTurnLoop2 = 13,
    kAnmTurnStart2 = 14,
    kAnmRest = 15,
    kAnmCount = 16,
  };
  static constexpr float kWalkSpeed = 3.0f;
  static constexpr float kNearTarget = 1.5f;
  static constexpr float kFacingTarget = 0.8f;
  static constexpr float kReversal = -0.1f;
  static constexpr float kBodyDrop = 30.0f;
  static constexpr float kFlightSpeed = 20.0f;
  static constexpr float kFlightLift = 10.0f;
  static constexpr std::int32_t kFlightWallFrom = 31;
  static constexpr float kFlightGiveUp = 10000.0f;

  explicit AmiNoko(const char* name = "\x83\x41\x83\x7E\x83\x6D\x83\x52");  // アミノコ
  ~AmiNoko() override;

  // Overridden, in the table order.
  // The generic record and the carried item id, without the small enemy's reset.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startWander() override;
  void touchRuvio() override;
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor*) const override { return false; }

  // The up and forward axes one rate-limited step toward the surface it clings to and the walk
  // target; a reversal is taken as a quarter turn first.
  void updateOrientation();
  // The body matrix: columns side, up, forward, placed 30 below the position along up.
  void calcBodyMatrix(Mtx out) const;
  // This frame's displacement toward the walk target at speed s (the regional rule).
  void moveStep(float speed);
  // Whether the player stands on the other face of the fence (no shock through it).
  bool isPlayerBehindFence() const;

  std::int32_t walkStartAnm() const { return mAnmSet != 0 ? kAnmWalkStart1 : kAnmWalkStart2; }
  std::int32_t walkLoopAnm() const { return mAnmSet != 0 ? kAnmWalkLoop1 : kAnmWalkLoop2; }
  std::int32_t walkEndAnm() const { return mAnmSet != 0 ? kAnmWalkEnd1 : kAnmWalkEnd2; }
  std::int32_t turnStartAnm() const { return mAnmSet != 0 ? kAnmTurnStart1 : kAnmTurnStart2; }
  std::int32_t turnLoopAnm() const { return mAnmSet != 0 ? kAnmTurnLoop1 : kAnmTurnLoop2; }
  std::int32_t turnEndAnm() const { return mAnmSet != 0 ? kAnmTurnEnd1 : kAnmTurnEnd2; }
  const AmiNokoParams* getAmiParams() const;
  void trace(const char* event) const { traceEvent(event, mPosition); }

  const TCollisionTriangle* mFence = nullptr;
  std::int32_t mFace = kFaceFloor;
  Vec mUp = {0.0f, 1.0f, 0.0f};
  Vec mForward = {0.0f, 0.0f, 1.0f};
  Vec mGoodUp = {0.0f, 1.0f, 0.0f};
  Vec mGoodForward = {0.0f, 0.0f, 1.0f};
  Mtx mBodyMtx = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Vec mJointPos = {0.0f, 0.0f, 0.0f};
  // 1: set "1", 0: set "2".
  std::uint8_t mAnmSet = 1;
  // Frames in the flight animation.
  std::int32_t mFlightFrames = 0;
  AmiNokoHit* mHit = nullptr;
  // Owner keys of its three shell sparks (one emitter each).
  std::uint8_t mParticleKeys[3] = {};
  std::uint8_t mHitListed = 0;

private:
  void listHit();
};

class AmiNokoManager : public TMinorEnemyManager {
public:
  explicit AmiNokoManager(const char* name = "\x83\x41\x83\x7E\x83\x6D\x83\x52\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83"
                                             "\x83\x81\x5B");  // アミノコマネージャー
  ~AmiNokoManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // The crawlers come from the scene file.
  TGenericEnemy* createEnemy() override { return nullptr; }
};

struct AmiNokoNerveWalk : TNerveT<AmiNokoNerveWalk> {
  bool execute(TSpineBase* spine) const override;
};
struct AmiNokoNerveTurn : TNerveT<AmiNokoNerveTurn> {
  bool execute(TSpineBase* spine) const override;
};
// Knocked off the fence: it flies off straight until it meets a wall, lands or is far away.
struct AmiNokoNerveFall : TNerveT<AmiNokoNerveFall> {
  bool execute(TSpineBase* spine) const override;
};
struct AmiNokoNerveShocked : TNerveT<AmiNokoNerveShocked> {
  bool execute(TSpineBase* spine) const override;
};
