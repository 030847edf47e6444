// The flying ghosts: five kinds on the walker base that float at a height above a base level, bob,
// fade in and out of sight, recoil and show themselves when sprayed, hurt the player on contact and
// die from stomps and attacks; one manager for all five, which drops a large water bottle on every
// fifth kill. Other objects take a ghost from the manager and start it (appearFromParent,
// appearFromObject); the shadow decoy turns into one.
#pragma once

#include "Enemy/SceneScreenTexture.h"

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "nimbus/gx/objects.h"

class TMirrorActor;
class TSharedModelData;
class Z3DModelResource;

class TelesaParams : public TMarchEnemyParams {
public:
  static constexpr const char* kPath = "/enemy/telesa.prm";
  explicit TelesaParams(const char* path = kPath);
  // The walker's ranges and the three flight ranges from their bounds.
  void refreshRanges();

  TParamT<std::int32_t> mSLFadeInTime{this, "mSLFadeInTime", 60};
  TParamT<std::int32_t> mSLAppearTime{this, "mSLAppearTime", 60};
  TParamT<std::int32_t> mSLFadeOutTime{this, "mSLFadeOutTime", 60};
  TParamT<float> mSLFlyHeightMax{this, "mSLFlyHeightMax", 200.0f};
  TParamT<float> mSLFlyHeightMin{this, "mSLFlyHeightMin", 100.0f};
  TParamT<float> mSLFlyAmplitudeMax{this, "mSLFlyAmplitudeMax", 100.0f};
  TParamT<float> mSLFlyAmplitudeMin{this, "mSLFlyAmplitudeMin", 100.0f};
  TParamT<float> mSLFlyFrequencyMax{this, "mSLFlyFrequencyMax", 200.0f};
  TParamT<float> mSLFlyFrequencyMin{this, "mSLFlyFrequencyMin", 100.0f};
  TParamT<float> mSLTelesaGravityY{this, "mSLTelesaGravityY", 0.1f};
  TParamT<std::int32_t> mSLGenAttackerTime{this, "mSLGenAttackerTime", 500};
  TParamT<float> mSLTelesaAttackGravityY{this, "mSLTelesaAttackGravityY", 0.01f};
  TParamT<float> mSLTelesaPowerByWater{this, "mSLTelesaPowerByWater", 40.0f};
  TParamT<std::int32_t> mSLLoopAppearTime{this, "mSLLoopAppearTime", 100};
  TParamT<std::int32_t> mSLLoopHideTime{this, "mSLLoopHideTime", 100};

  // {0, 1} each until the load.
  TMinorEnemyRange mFlyHeightRange;
  TMinorEnemyRange mAmplitudeRange;
  TMinorEnemyRange mFrequencyRange;
};

class Telesa;

class TelesaManager : public TMinorEnemyManager {
public:
  // テレサマネージャー
  static constexpr const char* kDefaultName = "\x83\x65\x83\x8C\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
  static constexpr const char* kDefaultDisguise = "/scene/telesa/modoki.bmd";
  static constexpr std::uint32_t kKillAllSound = 0x2943;
  static constexpr std::uint32_t kBottleKind = 0x20000002;
  static constexpr float kBottleLift = 20.0f;
  // Kills counted before the one that drops the bottle.
  static constexpr std::uint8_t kKillsBeforeBottle = 4;

  explicit TelesaManager(const char* name = kDefaultName);
  ~TelesaManager() override;
  // The ghosts' block, the default disguise model, then the small-enemy manager's load.
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // Every ghost's materials take its fade alpha (and the body its colour) from then on.
  void initEnemyGroup() override;
  // As every live manager, but a ghost that may turn into a block is left as it was.
  void freezeActorsOutsideArea() override;

  // Every ghost not dead is killed; one sound at the first ghost when any was.
  void killAll();
  // An ordinary ghost's death: the fifth in a row drops the large bottle above it.
  void countKill(const Telesa& ghost);
  TelesaParams* getTelesaParams() const;

  std::uint8_t mKillCount = 0;
  TSharedModelData* mDefaultDisguise = nullptr;
};

class Telesa : public TMarchEnemy {
public:
  // テレサ
  static constexpr const char* kDefaultName = "\x83\x65\x83\x8C\x83\x54";
  static constexpr std::uint32_t kActorKind = 0x1000000C;
  enum : std::uint32_t { kFadeNormal = 0, kFadeLoop = 1, kFadeAlways = 2 };
  enum : std::uint32_t { kHidden = 0, kFadingIn = 1, kFadingOut = 2, kVisible = 3 };
  // Behaviour flag: sprayed water makes a block of it.
  static constexpr std::uint32_t kBehaveBlock = 0x40;
  static constexpr std::uint32_t kBehaveRoam = 0x1;
  // Hit-flag categories (upper half): colliding with enemies while recoiling, and the ghost's own.
  static constexpr std::uint32_t kHitRecoilCategory = 0x10000000;
  static constexpr std::uint32_t kHitGhostCategory = 0x08000000;
  static constexpr float kAttackerHeight = 500.0f;
  static constexpr float kBodyHeight = 100.0f;
  static constexpr float kSpawnedBodyHeight = 250.0f;
  static constexpr std::uint32_t kAppearSound = 0x28D8;
  // The trace family of the ghosts, their decoy and the fat ghost.
  static constexpr const char* kTraceFamily = "enemy5";

  explicit Telesa(const char* name = kDefaultName);
  ~Telesa() override;

  // Overridden, in the table order.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  void control() override;
  void entryModel(TGfxContext& context) override;
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  bool isNearCurPathNode() const override;
  void adjustMove() override { updateFlight(); }
  void hitByWater(HitActor* sender) override;
  bool becomeBlock() override;
  std::int32_t getBlockTime() const override { return 3000; }
  void growBlock() override;
  void leaveBlock() override;
  void startWander() override;
  void setWaitAnm() override { changeBck(6); }
  void touchRuvio() override;
  void checkFallOut() override {}
  void createModel() override;
  void appearFromParent(TLiveActor* parent) override;
  bool canBePushed(const TLiveActor* other) const override;
  bool ignoresRide() const override { return true; }
  void takeWaterDamage(HitActor*) override {}
  bool findRuvio(float) override { return false; }
  void walkByKind(std::int32_t kind, float factor) override;

  // The slot machine's start: the caller has placed it.
  void appearFromObject(TLiveActor* object);
  // One frame of the fade (run by control after the walker's).
  void updateFade();
  // The bob and tilt of the moving nerves.
  void updateFlight();
  // Fly height, amplitude and frequency drawn in that order; rise and phase 0.
  void randomFlight();
  // The recoil's and the death's sinking of the flight.
  void flyingDecay();
  // A fade that is hidden or on its way out turns round to fading in (from the frame it was at).
  void startShowing();
  bool isAttacker() const { return mQuickDeath != 0; }
  bool isRecoiling() const;
  // The model's textures "H_ma_rak_dummy" draw the screen texture (kept as they are without one).
  void useScreenTexture();

  TelesaParams* mParams = nullptr;
  float mRise = 0.0f;
  float mFlyHeight = 0.0f;
  float mBobOffset = 50.0f;
  float mAmplitude = 50.0f;
  float mPhase = 0.0f;
  float mFrequency = 0.0f;
  float mBaseHeight = 0.0f;
  float mBaseRate = 0.0f;
  std::uint32_t mFadeMode = kFadeNormal;
  std::int32_t mFadeCount = 0;
  TMirrorActor* mDisguise = nullptr;
  std::uint8_t mRecoiling = 0;
  GXColor mFadeColour = {0, 0, 0, 0};
  GXColorS10 mBodyColour = {350, 350, 350, 255};
  std::int32_t mFadeFrame = 0;
  std::uint32_t mFadeState = kHidden;
  std::int32_t mDisguiseKind = 0;
  // Its frozen bit while the manager's area test runs (the block kind keeps it).
  bool mFrozenBeforeAreaTest = false;

protected:
  // The end of every kind's load: reset again, the base level here, the fade, shown.
  void finishLoad(std::uint32_t fadeMode, std::uint32_t fadeState);
};

class SeeTelesa : public Telesa {
public:
  // 可視テレサ
  static constexpr const char* kDefaultName = "\x89\xC2\x8E\x8B\x83\x65\x83\x8C\x83\x54";
  explicit SeeTelesa(const char* name = kDefaultName) : Telesa(name) {}
  void load(ZSPInputStream& stream) override;
};

class LoopTelesa : public Telesa {
public:
  // ループテレサ
  static constexpr const char* kDefaultName = "\x83\x8B\x81\x5B\x83\x76\x83\x65\x83\x8C\x83\x54";
  explicit LoopTelesa(const char* name = kDefaultName) : Telesa(name) {}
  void load(ZSPInputStream& stream) override;
};

class BoxTelesa : public Telesa {
public:
  // 箱テレサ
  static constexpr const char* kDefaultName = "\x94\xA0\x83\x65\x83\x8C\x83\x54";
  explicit BoxTelesa(const char* name = kDefaultName) : Telesa(name) {}
  void load(ZSPInputStream& stream) override;
  void reset() override;
  bool canBeTaken(HitActor*, std::uint32_t) override { return false; }
  // Attacks only shake it.
  bool isAttackable(std::uint32_t message) override;
};

class RuvioModokiTelesa : public Telesa {
public:
  // ルヴィオモドキテレサ
  static constexpr const char* kDefaultName =
      "\x83\x8B\x83\x94\x83\x42\x83\x49\x83\x82\x83\x68\x83\x4C\x83\x65\x83\x8C\x83\x54";
  explicit RuvioModokiTelesa(const char* name = kDefaultName) : Telesa(name) {}
  // The small enemy's record, then the disguise number (big-endian u32).
  void load(ZSPInputStream& stream) override;
  void init(TActorManagerBase* manager) override;
  // The model file of a disguise number; null for the manager's default.
  static const char* disguiseModelPath(std::int32_t number);
  // The model data the disguise was made on (the manager's default, or its own file's).
  TSharedModelData* mDisguiseData = nullptr;
};

struct TelesaNerveDisguise : TNerveT<TelesaNerveDisguise> {
  bool execute(TSpineBase* spine) const override;
};
struct TelesaNerveDie : TNerveT<TelesaNerveDie> {
  bool execute(TSpineBase* spine) const override;
};
struct TelesaNerveRecoil : TNerveT<TelesaNerveRecoil> {
  bool execute(TSpineBase* spine) const override;
};
struct TelesaNerveRoam : TNerveT<TelesaNerveRoam> {
  bool execute(TSpineBase* spine) const override;
};
struct TelesaNerveBoxShake : TNerveT<TelesaNerveBoxShake> {
  bool execute(TSpineBase* spine) const override;
};

