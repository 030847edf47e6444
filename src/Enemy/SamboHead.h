// The loose flower head: it hides under a flower it borrows from the flower manager, pops up
// (throwing out leaves) when it sees the player within mSLAppearDist, then hops after him in short
// jumps, leaning along its flight. Water knocks it away from the player; a knocked-back head that
// hits a wall crashes and is defeated, scattering three coins in a 120-degree fan.
//
// Factory keys "SamboHeadManager" and "SamboHead"; the manager loads "/enemy/sambohead.prm". With
// KVR_PORT_TRACE containing "enemy7" it logs its nerve starts and key events (hop, knock-back,
// crash, the coins of the fan).
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"

class SamboFlower;
class SamboHead;
class Z3DNode;

class SamboHeadParams : public TMarchEnemyParams {
public:
  explicit SamboHeadParams(const char* path);

  TParamT<float> mSLAppearDist{this, "mSLAppearDist", 800.0f};
  TParamT<float> mSLHideDist{this, "mSLHideDist", 1000.0f};
  TParamT<float> mSLMoveDist{this, "mSLMoveDist", 100.0f};
  TParamT<float> mSLMoveGravity{this, "mSLMoveGravity", 0.1f};
  TParamT<float> mSLJumpSp{this, "mSLJumpSp", 10.0f};
  TParamT<std::int32_t> mSLJumpPrepareTime{this, "mSLJumpPrepareTime", 20};
  TParamT<float> mSLHitJumpSpXZ{this, "mSLHitJumpSpXZ", 12.0f};
  TParamT<float> mSLHitJumpSpY{this, "mSLHitJumpSpY", 10.0f};
  TParamT<float> mSLHitJumpGravity{this, "mSLHitJumpGravity", 1.0f};
  TParamT<float> mSLHitJumpSpRateXZ{this, "mSLHitJumpSpRateXZ", 0.3f};
  TParamT<float> mSLHitJumpSpRateY{this, "mSLHitJumpSpRateY", 0.3f};
  TParamT<float> mSLJumpAngY{this, "mSLJumpAngY", 30.0f};
};

class SamboHead : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000001B;
  static constexpr std::uint32_t kBehaviour = 0x11;
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  static constexpr std::uint32_t kCrashSound = 0x295F;
  static constexpr std::int32_t kLeavesAt = 20;
  static constexpr std::int32_t kFanCoins = 3;
  static constexpr float kFanReach = 100.0f;
  static constexpr float kFanStep = 60.0f;
  static constexpr float kFanSpeedXZ = 4.0f;
  static constexpr float kFanSpeedY = 8.0f;
  // A hop leans with its flight only this far above the ground.
  static constexpr float kLeanHeight = 30.0f;
  static constexpr float kLeanDecay = 0.8f;
  static constexpr float kSettleDecay = 0.99f;
  static constexpr float kLeanStep = 3.0f;
  static constexpr std::int32_t kLeanBackFrames = 100;
  static constexpr float kAirTurnLimit = 5.0f;
  static constexpr float kWallRadius = 25.0f;
  static constexpr float kWallRadiusFactor = 1.1f;
  // The area colour table's entry of the crash's dust.
  static constexpr std::uint8_t kCrashColourEntry = 6;
  enum : std::int32_t {
    kAnmShoot = 0,
    kAnmCrash = 1,
    kAnmDance = 2,
    kAnmDown = 3,
    kAnmHide = 4,
    kAnmHit = 5,
    kAnmHitEnd = 6,
    kAnmJumpEnd = 7,
    kAnmJumpStart = 8,
    kAnmUnused = 9,
    kAnmSet = 10,
    kAnmTurn = 11,
    kAnmIdle = 12,
    kAnmCount = 13,
  };

  explicit SamboHead(const char* name = "\x83\x54\x83\x93\x83\x7B\x83\x77\x83\x62\x83\x68");  // サンボヘッド
  ~SamboHead() override;

  void load(ZSPInputStream& stream) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void dropCarriedItem() override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override { changeBck(kAnmDown); }
  void touchRuvio() override;
  void createModel() override;
  void emitDefeatEffect() override;

  // A flower from the flower manager under it (once), rejoining the hit checks on the ground.
  void placeFlower();
  // The lean's rotation axis in world space: up x velocity (x 0.001 when the velocity is vertical).
  Vec leanAxis() const;
  bool inNerve(const TNerveBase* nerve) const { return mSpine->getCurrentNerve() == nerve; }
  // Whether the lean applies to the model (Move, HitJump, Settle).
  bool leaning() const;
  SamboHeadParams* getHeadParams() const { return mParams; }
  void trace(const char* event) const { traceEvent(event, mPosition); }

  SamboHeadParams* mParams = nullptr;
  SamboFlower* mFlower = nullptr;
  std::int32_t mHopCounter = 0;
  Vec mRememberedVelocity = {0.0f, 0.0f, 0.0f};
  // Degrees.
  float mLean = 0.0f;

  // The head whose model is being set up (read by the joint callback).
  static SamboHead* sCurrent;
  // The lean applied to joint 0 while the shared model is calculated.
  static void leanJointCallback(Z3DNode* node, std::int32_t timing);
};

class SamboHeadManager : public TMinorEnemyManager {
public:
  static constexpr std::uint32_t kModelFlags = 0x10220000;

  explicit SamboHeadManager(
      const char* name = "\x83\x54\x83\x93\x83\x7B\x83\x77\x83\x62\x83\x68\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // サンボヘッドマネージャー
  ~SamboHeadManager() override;
  void load(ZSPInputStream& stream) override;
  // "samboHead.bmd".
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  SamboHeadParams* getHeadParams() const { return static_cast<SamboHeadParams*>(mParams); }
};

struct SamboHeadNerveHide : TNerveT<SamboHeadNerveHide> {
  bool execute(TSpineBase* spine) const override;
};
struct SamboHeadNerveAppear : TNerveT<SamboHeadNerveAppear> {
  bool execute(TSpineBase* spine) const override;
};
struct SamboHeadNerveMove : TNerveT<SamboHeadNerveMove> {
  bool execute(TSpineBase* spine) const override;
};
struct SamboHeadNerveHitJump : TNerveT<SamboHeadNerveHitJump> {
  bool execute(TSpineBase* spine) const override;
};
struct SamboHeadNerveSettle : TNerveT<SamboHeadNerveSettle> {
  bool execute(TSpineBase* spine) const override;
};
struct SamboHeadNerveCrash : TNerveT<SamboHeadNerveCrash> {
  bool execute(TSpineBase* spine) const override;
};
