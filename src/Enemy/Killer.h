// The cannon's bullets: a Killer flies straight for 200 frames (through walls and ground, carried
// a little along with the player's own movement), then falls and explodes on landing or against a
// wall. One that sees the player turns into a chaser: a search, then it steers after him, tinted
// and pulsing, sinking faster the longer the chase lasts, and explodes on touching anything. One
// in twenty is golden (never chases, drops 8 coins instead of 2); the cannon makes one shot in
// five a homing one that re-aims at the player. Water makes a flying Killer explode.
//
// Factory keys "KillerManager" and "Killer"; the manager loads "/enemy/killer.prm". With
// KVR_PORT_TRACE containing "enemy6" the family logs its nerve starts, chases, landings and
// blasts, one line each.
#pragma once

#include <cstdint>
#include <memory>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"
#include "nimbus/gx/objects.h"

class Z3DSkinDeformer;

class KillerParams : public TMarchEnemyParams {
public:
  explicit KillerParams(const char* path);

  TParamT<float> mSLNormalFlyGravityY{this, "mSLNormalFlyGravityY", 0.2f};
  // Read, not used.
  TParamT<float> mSLNormalFlySpeed{this, "mSLNormalFlySpeed", 10.0f};
  TParamT<float> mSLChaseFlyGravityY{this, "mSLChaseFlyGravityY", 0.1f};
  TParamT<float> mSLChaseDist{this, "mSLChaseDist", 2000.0f};
  TParamT<float> mSLForceGravityY{this, "mSLForceGravityY", 0.1f};
  TParamT<float> mSLWaterAddGravityY{this, "mSLWaterAddGravityY", 1.0f};
  TParamT<std::int32_t> mSLChaseTimer{this, "mSLChaseTimer", 1000};
  TParamT<float> mSLBombRange{this, "mSLBombRange", 300.0f};
};

class Killer : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000001F;
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  static constexpr std::uint32_t kHitFlagInit = 0x40000000;
  // Map objects: a Killer kills them when it meets or lands on them.
  static constexpr std::uint32_t kMapObjKind = 0x4000000A;
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  // Frames of the straight flight (through walls and ground, no gravity).
  static constexpr std::int32_t kStraightFrames = 200;
  // Frames of flight before it may start chasing.
  static constexpr std::int32_t kChaseDelay = 100;
  static constexpr std::int32_t kGoldenCoins = 8;
  static constexpr std::int32_t kPlainCoins = 2;
  static constexpr float kGoldenChance = 0.05f;
  static constexpr float kBlastGrowth = 1.3f;
  static constexpr float kPitchMin = -25.0f;
  static constexpr float kPitchMax = 90.0f;
  // Drift lost to any attack but message 11.
  static constexpr float kAttackDrop = 12.0f;
  enum : std::int32_t { kAnmDown = 0, kAnmChase = 1, kAnmFly = 2, kAnmSearch = 3, kAnmCount = 4 };
  enum : std::int32_t { kChaseDive0 = 0, kChaseTurn = 1, kChaseDive = 2 };
  static constexpr std::uint32_t kSoundFly = 0x20A9;
  static constexpr std::uint32_t kSoundLeaveBlock = 0x293D;
  static constexpr std::int32_t kTrailParticle = 372;
  static constexpr std::int32_t kLeaveBlockParticle = 205;

  explicit Killer(const char* name = "\x83\x4C\x83\x89\x81\x5B");  // キラー
  ~Killer() override;

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  // The colours by animation, the pitch clamped, then the generic one.
  void setModelBaseMtx() override;
  // The flight step while chasing or straight, else the live actor's; landing and walls explode it.
  void checkGroundCollision() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  // Its coins: 8 golden, else 2, in a ring.
  void dropCarriedItem() override;
  void hitByWater(HitActor* sender) override;
  void leaveBlock() override;
  void startDefeat() override;
  // Only while higher than the player.
  void touchRuvio() override;
  void checkFallOut() override {}
  void createModel() override;
  // Always false; message 11 makes it vanish, others drop it.
  bool isAttackable(std::uint32_t message) override;
  // Map objects it meets are killed; a chasing one explodes. Always true.
  bool canBePushed(const TLiveActor* other) const override;
  void emitDefeatEffect() override {}
  // The height and sight test alone.
  bool findRuvio(float factor) override;

  // Appended, in order.
  virtual void chaseStep();
  virtual void startSearch();
  virtual void startFly();

  // The cannon calls it right after setting the homing flag: a golden Killer loses it, a homing
  // one is tinted.
  void applyLaunchColour();
  // Chasing with the chase animation: the cannon counts it as a hit.
  bool isChaseHit() const;

  KillerParams* getKillerParams() const { return mParams; }
  bool isFlying() const;
  bool isChasing() const;
  bool isExploding() const;
  // The stack cleared where `restart`, else the current nerve pushed; the explode nerve current.
  void startExplode();
  // The chase mode set-up: re-aim, then the mode from the height of the player.
  void setUpChaseMode();
  // One step of the straight or chasing flight.
  void flightStep();
  // The pitch of a direction, degrees, as calcRotationFromDir turns +z onto it (down is positive).
  static float pitchOf(const Vec& dir);
  // One "enemy6" event line.
  void trace(const char* event) const;

  float mDrift = 0.0f;
  std::int32_t mChaseMode = kChaseTurn;
  KillerParams* mParams = nullptr;
  std::int32_t mFlightFrames = 0;
  std::uint8_t mHoming = 0;
  std::uint8_t mGolden = 0;
  Vec mLaunchVelocity = {0.0f, 0.0f, 0.0f};
  Mtx mTrailMtx = {};
  // Colour registers bound to "_nosemat1", "_eyesmat1", "_body1" of the normal model and "_body1"
  // of the fallen one (each draw they override the material's colour).
  GXColorS10 mNoseColour = {0, 0, 0, 0};
  GXColorS10 mEyesColour = {0, 0, 0, 0};
  GXColorS10 mBodyColour = {0, 0, 0, 0};
  GXColorS10 mFallenBodyColour = {0, 0, 0, 0};
  float mBlastTarget = 0.0f;
  // The normal and the fallen model (null when its file is missing); mAnmModel is the drawn one.
  TAnmModel* mModels[2] = {nullptr, nullptr};
  std::uint8_t mDrawnModel = 0;
  // The drawn model: 0 the normal one, 1 the fallen one (the normal one stays without it).
  void drawModel(std::uint8_t which);
  // The deformer given to a drawn model that had none (the model does not own it).
  std::unique_ptr<Z3DSkinDeformer> mSkinDeformer;
  // The ground height (+1) the last flight step found.
  float mFlightGround = 0.0f;

private:
  void meet(TLiveActor* other);
};

class KillerManager : public TMinorEnemyManager {
public:
  explicit KillerManager(const char* name = "\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // キラーマネージャー
  ~KillerManager() override;

  void load(ZSPInputStream& stream) override;
  // "killer_model1.bmd" and "downkiller_model1.bmd", both 0x10220000.
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;

  KillerParams* getKillerParams() const;
};

// Flying (default).
struct KillerNerveFly : TNerveT<KillerNerveFly> {
  bool execute(TSpineBase* spine) const override;
};
// Chasing the player.
struct KillerNerveChase : TNerveT<KillerNerveChase> {
  bool execute(TSpineBase* spine) const override;
};
// The blast.
struct KillerNerveExplode : TNerveT<KillerNerveExplode> {
  bool execute(TSpineBase* spine) const override;
};
