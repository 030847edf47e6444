// The small squid: a walker that hops from rail node to rail node. Water or an attack knocks it
// over and stuns it; stunned, the player can pick it up and throw it; on water it floats as a small
// square platform he can stand on until it recovers and hops on. Only a stomp while it hops (or a
// quick death) defeats it, and squids placed by the scene come back at home some time later.
// Factory keys "MameGessoManager" and "MameGesso"; the manager reads "/enemy/MameGesso.prm".
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Map/CollisionBody.h"
#include "Strategic/script/SpineBase.h"

class MameGessoParams : public TMarchEnemyParams {
public:
  static constexpr const char* kPath = "/enemy/MameGesso.prm";
  explicit MameGessoParams(const char* path = kPath);

  // Gravity while floating as a platform.
  TParamT<float> mSLJumpWanderGravityY{this, "mSLJumpWanderGravityY", 0.5f};
  TParamT<float> mSLJumpWanderSpeed{this, "mSLJumpWanderSpeed", 15.0f};
  TParamT<std::int32_t> mSLPickUpTime{this, "mSLPickUpTime", 100};
  TParamT<float> mSLThrownGravityY{this, "mSLThrownGravityY", 0.5f};
  TParamT<float> mSLThrownVY{this, "mSLThrownVY", 50.0f};
  TParamT<float> mSLThrownRateXZ{this, "mSLThrownRateXZ", 0.5f};
  TParamT<std::int32_t> mSLGenerateInterval{this, "mSLGenerateInterval", 300};
  TParamT<std::int32_t> mSLWaitTimeOnGround{this, "mSLWaitTimeOnGround", 50};
  TParamT<std::int32_t> mSLWaitTimeInWater{this, "mSLWaitTimeInWater", 200};
  TParamT<std::int32_t> mSLObjectRecoverTime{this, "mSLObjectRecoverTime", 1000};
  // Read with the file; the squid does not use it.
  TParamT<float> mSLObjectScale{this, "mSLObjectScale", 2.0f};
  TParamT<float> mSLCollisionScale{this, "mSLCollisionScale", 1.0f};
  TParamT<float> mSLReturnJumpDist{this, "mSLReturnJumpDist", 200.0f};
  TParamT<float> mSLReturnJumpSp{this, "mSLReturnJumpSp", 10.0f};
};

class MameGesso : public TMarchEnemy {
public:
  // まめゲッソー
  static constexpr const char* kDefaultName = "\x82\xDC\x82\xDF\x83\x51\x83\x62\x83\x5C\x81\x5B";
  static constexpr std::uint32_t kActorKind = 0x10000008;
  // The platform's top above the model's joint 1, and how far the floating model sinks.
  static constexpr float kPlatformTop = 90.0f;
  static constexpr float kFloatOffset = 80.0f;
  static constexpr float kMaxSink = -20.0f;
  // The stunned squid's body is this many times larger to a swimming player.
  static constexpr float kSwimmerHitScale = 2.5f;
  enum : std::int32_t {
    kAnmThrownLand = 1,
    kAnmFloatStart = 2,
    kAnmRecoverHit = 3,
    kAnmStompHit = 4,
    kAnmGetUp = 5,
    kAnmLand = 8,
    kAnmLandWater = 9,
    kAnmFall = 10,
    kAnmHop = 11,
    kAnmHopWater = 12,
    kAnmKnocked = 13,
    kAnmWait = 14,
    kAnmStunned = 15,
    kAnmFloat = 16,
    kAnmWaitWater = 17,
    kAnmFloatEnd = 18,
  };

  explicit MameGesso(const char* name = kDefaultName);
  ~MameGesso() override;

  // Overridden, in the table order.
  // The generic record only (no carried item); a placed squid is in play at once and respawns.
  void load(ZSPInputStream& stream) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  bool canBeTaken(HitActor* sender, std::uint32_t message) override;
  void hitByWater(HitActor* sender) override;
  bool becomeBlock() override { return false; }
  void onTaken(HitActor* holder) override;
  void onReleased() override;
  void startDefeat() override { mFamilyFlag1 = 1; }
  void startFreeze() override;
  void setWaitAnm() override;
  void touchRuvio() override;
  // It never drowns.
  void checkFallOut() override {}
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;
  bool ignoresRide() const override { return true; }
  bool isCarriedLoad(const TNerveBase* nerve) const override;
  // The player's talk start is his lift here: a stunned squid that nobody holds waits to be picked
  // up (his touch of this kind lifts only what says it has talk data).
  bool hasTalkData() const override;

  bool isStunned() const { return mFamilyFlag1 != 0; }
  bool inNerve(const TNerveBase* nerve) const { return mSpine->getCurrentNerve() == nerve; }
  // The platform's two triangles at the model's joint 1 (entered into this frame's collision).
  void placePlatform();
  // The four corners the last placement used.
  const Vec* platformCorners() const { return mCorners; }
  const TCollisionBody& platformBody() const { return mPlatform; }

  MameGessoParams* mParamsCache = nullptr;
  TDynamicCollisionBody mPlatform;
  Vec mCorners[4] = {};
  std::int32_t mRespawnCounter = 0;
  std::uint8_t mNotAStomp = 0;
  std::uint8_t mScenePlaced = 0;
  Vec mHome = {0.0f, 0.0f, 0.0f};
  float mSink = 0.0f;
  float mBaseHeight = 0.0f;
  float mFloatOffset = 0.0f;
  std::uint8_t mFollowRail = 1;
};

class MameGessoManager : public TMinorEnemyManager {
public:
  // まめゲッソーマネージャー
  static constexpr const char* kDefaultName =
      "\x82\xDC\x82\xDF\x83\x51\x83\x62\x83\x5C\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

  explicit MameGessoManager(const char* name = kDefaultName);
  ~MameGessoManager() override;

  // The small-enemy manager's load, then the parameter block.
  void load(ZSPInputStream& stream) override;
  // No goop stamp: the manager's own after-load only.
  void afterLoad() override;
  // Movement pass: the placed squids that are dead count toward their respawn first.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  TGenericEnemy* createEnemy() override;
  void initEnemyGroup() override {}

  MameGessoParams* getMameGessoParams() const { return static_cast<MameGessoParams*>(mParams); }
};

struct MameGessoNerveHop : TNerveT<MameGessoNerveHop> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNerveKnocked : TNerveT<MameGessoNerveKnocked> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNerveStunned : TNerveT<MameGessoNerveStunned> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNerveHit : TNerveT<MameGessoNerveHit> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNerveHeld : TNerveT<MameGessoNerveHeld> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNerveThrown : TNerveT<MameGessoNerveThrown> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNervePlatform : TNerveT<MameGessoNervePlatform> {
  bool execute(TSpineBase* spine) const override;
};
struct MameGessoNerveRest : TNerveT<MameGessoNerveRest> {
  bool execute(TSpineBase* spine) const override;
};
