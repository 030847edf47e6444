// The nozzle pump: a hopping walker that leaps at the player and clamps onto his water nozzle.
// While it hangs there he pumps water into it with the trigger; let go after filling it past a
// limit and it is shot off along the nozzle, lands and bursts in a fountain. Only one at a time may
// hold the nozzle (the manager's token). Placed ones hover at their spot and come back at once
// after a defeat; the cannon throws others at the player.
//
// Factory keys "RodeManager" and "Rode"; the manager loads "/enemy/rode.prm". With KVR_PORT_TRACE
// containing "enemy6" it logs its nerve starts, pumps, launches and bursts.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"

class RodeParams : public TMarchEnemyParams {
public:
  explicit RodeParams(const char* path);

  TParamT<float> mSLMoveDist{this, "mSLMoveDist", 100.0f};
  TParamT<float> mSLMoveGravity{this, "mSLMoveGravity", 0.1f};
  TParamT<float> mSLMoveJumpSp{this, "mSLMoveJumpSp", 10.0f};
  TParamT<float> mSLAttackDist{this, "mSLAttackDist", 100.0f};
  TParamT<float> mSLAttackGravity{this, "mSLAttackGravity", 0.1f};
  TParamT<float> mSLAttackJumpSp{this, "mSLAttackJumpSp", 10.0f};
  TParamT<float> mSLReleaseSpeed{this, "mSLReleaseSpeed", 10.0f};
  TParamT<float> mSLFlyGravity{this, "mSLFlyGravity", 0.0f};
  TParamT<std::int32_t> mSLFlyLimitTime{this, "mSLFlyLimitTime", 300};
  TParamT<std::int32_t> mSLExplosionEmitTime{this, "mSLExplosionEmitTime", 60};
  TParamT<float> mSLWaterScaleMax{this, "mSLWaterScaleMax", 2.0f};
  TParamT<float> mSLThrownGravity{this, "mSLThrownGravity", 0.5f};
  TParamT<float> mSLPumpRate{this, "mSLPumpRate", 0.0001f};
  TParamT<float> mSLLevelLimit{this, "mSLLevelLimit", 1.2f};
  TParamT<float> mSLScaleRate{this, "mSLScaleRate", 0.99f};
};

class RodeManager;
class Rode;
class TAnmModel;
struct TWaterEmitParams;

// The pump's own hit body at its mouth: it joins the scene's enemy group out of the hit checks and
// takes part only while the pump hangs on the nozzle or flies; what it meets, the pump reacts to.
class RodeCollision : public HitActor {
public:
  static constexpr std::uint32_t kFlags = 0x98000000u;
  static constexpr float kSize = 80.0f;
  explicit RodeCollision(Rode* owner,
                         const char* name = "\x83\x7C\x83\x7C\x83\x52\x83\x8A\x83\x57\x83\x87\x83\x93");  // ポポコリジョン
  // Nothing while the owner flies (it is the shot itself); otherwise the owner's answer.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  Rode* mOwner;
};

class Rode : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000000D;
  static constexpr std::uint32_t kSoundPump = 0x20C2;
  static constexpr std::uint32_t kSoundLaunch = 0x28CD;
  static constexpr std::uint32_t kSoundTake = 0x2861;
  static constexpr std::uint32_t kSoundBurst = 0x297F;
  // Pump levels: above it pumps, below it may launch; exactly at it neither.
  static constexpr std::int32_t kPumpLevel = 20;
  // The pad's newly pressed action that lets go of the pump.
  static constexpr std::uint32_t kReleaseAction = 0x400;
  // Frames a thrown one flies before it may wander.
  static constexpr std::int32_t kThrownFrames = 30;
  enum : std::int32_t { kAnmChase = 0, kAnmFly = 2, kAnmHold = 3, kAnmHoldDry = 4, kAnmJump = 5, kAnmWait = 6 };
  // What one pump step ended in.
  enum class PumpResult { kHold, kLaunch, kKilled };

  explicit Rode(const char* name = "\x83\x7C\x83\x7C");  // ポポ
  ~Rode() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void touchRuvio() override;
  void checkFallOut() override;
  void createModel() override;
  bool isAttackable(std::uint32_t message) override;
  bool canBePushed(const TLiveActor* other) const override;
  bool findRuvio(float factor) override;
  void onFindRuvio() override;
  void walkByKind(std::int32_t kind, float factor) override;

  // Frames in a nerve before the pump may notice the player.
  static constexpr std::int32_t kSearchAfter = 100;
  // Flight ends in a burst this close above the ground, or this slow across.
  static constexpr float kFlyLowest = 30.0f;
  static constexpr float kFlySlowest = 1.0f;
  // The least largest swelling (the block's value divides).
  static constexpr float kLeastWaterScaleMax = 0.1f;
  // The hop's scatter either way across (times ten in the approach).
  static constexpr float kHopScatter = 20.0f;

  // The cannon's throw: Thrown as first and default nerve.
  void setThrown();
  // One frame of pumping while it holds the nozzle.
  PumpResult pumpStep();
  // The manager's token: true when this Rode took it (it was free).
  bool takeToken();
  void giveTokenBack();
  bool tokenFree() const;
  RodeManager* getRodeManager() const;
  RodeParams* getRodeParams() const { return mParams; }
  // The block's largest swelling, at least kLeastWaterScaleMax.
  float waterScaleMax() const;
  void trace(const char* event) const { traceEvent(event, mPosition); }
  bool inNerve(const TNerveBase* nerve) const { return mSpine != nullptr && mSpine->getCurrentNerve() == nerve; }
  // Burst now, the current nerve resuming after it (nothing when already bursting).
  void burstNow();
  // "rodeH.bmd" while it holds the nozzle, "rodeL.bmd" otherwise.
  void useHoldModel(bool hold);
  // One frame of the burst's fountain (nothing without the water manager or the block).
  void sprayBurstWater(std::int32_t step);

  RodeParams* mParams = nullptr;
  float mWaterScale = 1.0f;
  float mSwellEndFrame = 30.0f;
  std::uint8_t mPlacedInScene = 0;
  Vec mHome = {0.0f, 0.0f, 0.0f};
  std::uint8_t mHoldsNozzle = 0;
  float mSpinAngle = 0.0f;
  std::uint8_t mPumping = 0;
  // The swell animation's frame (the body's shape), from the pump.
  float mSwellFrame = 0.0f;
  // Burst sounds started (0x297F), for the regional rule.
  std::int32_t mBurstSounds = 0;
  Vec mBurstPos = {0.0f, 0.0f, 0.0f};
  // The mouth spray while pumping: its matrix and scales.
  Mtx mSprayMtx = {};
  Vec mSprayScale = {1.0f, 1.0f, 1.0f};
  RodeCollision* mCollision = nullptr;
  TAnmModel* mModelLow = nullptr;
  TAnmModel* mModelHold = nullptr;

private:
  // `manager`: the pump's own when null.
  void makeModels(TActorManagerBase* manager);
};

class RodeManager : public TMinorEnemyManager {
public:
  explicit RodeManager(const char* name = "\x83\x7C\x83\x7C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ポポマネージャー
  void load(ZSPInputStream& stream) override;
  // "rodeH.bmd" and "rodeL.bmd" (0x10020000).
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // Dead placed Rodes come back at once (movement pass), then the manager's perform.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  RodeParams* getRodeParams() const;
  ~RodeManager() override;

  // A Rode may take the nozzle.
  std::uint8_t mToken = 1;
  // The mouth spray's and the burst's water ("/enemy/popowater.prm", "/enemy/popoexpwater.prm").
  TWaterEmitParams* mWaterEmit = nullptr;
  TWaterEmitParams* mBurstEmit = nullptr;
};

struct RodeNerveHang : TNerveT<RodeNerveHang> {
  bool execute(TSpineBase* spine) const override;
};
struct RodeNerveApproach : TNerveT<RodeNerveApproach> {
  bool execute(TSpineBase* spine) const override;
};
struct RodeNervePump : TNerveT<RodeNervePump> {
  bool execute(TSpineBase* spine) const override;
};
struct RodeNerveFly : TNerveT<RodeNerveFly> {
  bool execute(TSpineBase* spine) const override;
};
struct RodeNerveBurst : TNerveT<RodeNerveBurst> {
  bool execute(TSpineBase* spine) const override;
};
struct RodeNerveThrown : TNerveT<RodeNerveThrown> {
  bool execute(TSpineBase* spine) const override;
};
