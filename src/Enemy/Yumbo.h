// The seed-spitting flower: a rooted enemy that dances while it watches for the player, opens into
// its flower once it sees him and spits seeds from a pool of 16 in random directions until he gets
// out of reach. Water stuns it while it watches or closes; only a stunned one can be stomped.
//
// Factory keys "Yumbo" and "YumboManager"; the manager loads "/enemy/Yumbo.prm". With
// KVR_PORT_TRACE containing "enemy8" it logs its nerve starts, shots and the seeds' ends.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/HitActor.h"
#include "Strategic/script/SpineBase.h"

class TAnmModel;
class Yumbo;
class Z3DMaterialTable;

class YumboParams : public TMinorEnemyParams {
public:
  explicit YumboParams(const char* path);

  TParamT<std::int32_t> mRecoverTimer{this, "mRecoverTimer", 600};
  TParamT<float> mShootSpeed{this, "mShootSpeed", 55.0f};
  // The upward tilt of a shot is mShootAngleX x 180 degrees.
  TParamT<float> mShootAngleX{this, "mShootAngleX", 0.2f};
  // Frames a seed lives; a sixteenth of it (integer) is the pause between shots.
  TParamT<std::int32_t> mSeedLife{this, "mSeedLife", 80};
  TParamT<float> mSeedAirFric{this, "mSeedAirFric", 0.94f};
  TParamT<float> mSeedGravityY{this, "mSeedGravityY", 0.9f};
};

// One seed of a flower's pool: it flies under gravity and air friction for its life and hurts the
// player it touches (message 14). Performed by its flower only; it joins the scene's enemy group
// so that the hit check finds it.
class YumboSeed : public HitActor {
public:
  static constexpr std::uint32_t kStateInactive = 0x01;
  static constexpr std::uint32_t kStateNotDrawn = 0x04;

  explicit YumboSeed(Yumbo* owner, const char* name = "\x83\x86\x83\x93\x83\x7B\x8E\xED");  // ユンボ種
  ~YumboSeed() override;
  // Ignores every message.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // Returns unless its flower performs it.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void performByOwner(std::uint32_t passFlags, TGfxContext& context);
  bool isActive() const { return (mState & kStateInactive) == 0; }
  // Out of flight: inactive and out of the hit check.
  void deactivate(const char* why);

  Yumbo* mOwner;
  TAnmModel* mModel = nullptr;
  std::uint32_t mState = kStateInactive;
  std::int32_t mLife = 0;
  Vec mVelocity = {0.0f, 0.0f, 0.0f};
  // The scene's group holds it (and outlives the flower): the flower leaves it there.
  bool mInSceneGroup = false;

private:
  bool mInOwnerPerform = false;
};

class YumboManager;

class Yumbo : public TMinorEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000002A;
  static constexpr std::int32_t kSeedCount = 16;
  static constexpr std::uint32_t kSoundOpen = 0x296C;
  static constexpr std::uint32_t kSoundStunned = 0x28A6;
  static constexpr std::int32_t kEffectStunned = 303;
  static constexpr std::int32_t kEffectDance = 395;
  static constexpr std::int32_t kEffectRiseA = 182;
  static constexpr std::int32_t kEffectRiseB = 183;
  // The opening animation's frame past which the rise effects fire.
  static constexpr float kRiseFrame = 34.0f;
  enum : std::int32_t { kAnmShoot = 0, kAnmDown = 3, kAnmDance = 2, kAnmOpen = 4, kAnmClose = 10, kAnmStunned = 11 };

  explicit Yumbo(const char* name = "\x83\x86\x83\x93\x83\x7B");  // ユンボ
  ~Yumbo() override;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void control() override;
  const char* const* getAnmSoundTable() const override;
  // Hit points and the generic values keep their constructor defaults.
  void reset() override {}
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void touchRuvio() override;
  bool isCarriedLoad(const TNerveBase* nerve) const override;

  bool isStunned() const;
  bool isBusy() const;
  void faceHero();
  // Launches the first seed of the pool that is not in flight; false when all 16 are.
  bool shootSeed();
  void showFlower();
  void showYumbo();
  YumboParams* getYumboParams() const;
  // The seeds in flight.
  std::int32_t seedsInFlight() const;

  YumboSeed* mSeeds[kSeedCount] = {};
  std::int32_t mCenterJoint = -1;
  std::uint8_t mRiseEffectsDone = 0;
};

class YumboManager : public TMinorEnemyManager {
public:
  static constexpr const char* kFlowerMaterials = "/scene/samboHead/flower_blue.bmt";

  explicit YumboManager(
      const char* name = "\x83\x86\x83\x93\x83\x7B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ユンボマネージャー
  ~YumboManager() override;
  void load(ZSPInputStream& stream) override;
  // "yumbo.bmd" and "flower.bmd" (0x10210000); the seeds' model joins the list on first use.
  void makeModelDataList() override;
  // The four hit sizes every Yumbo uses, whatever the file says.
  void overwriteHitParams();

  Z3DMaterialTable* mFlowerMaterials = nullptr;
};

struct YumboNerveWatch : TNerveT<YumboNerveWatch> {
  bool execute(TSpineBase* spine) const override;
};
struct YumboNerveOpen : TNerveT<YumboNerveOpen> {
  bool execute(TSpineBase* spine) const override;
};
struct YumboNerveShoot : TNerveT<YumboNerveShoot> {
  bool execute(TSpineBase* spine) const override;
};
struct YumboNerveClose : TNerveT<YumboNerveClose> {
  bool execute(TSpineBase* spine) const override;
};
struct YumboNerveStunned : TNerveT<YumboNerveStunned> {
  bool execute(TSpineBase* spine) const override;
};
