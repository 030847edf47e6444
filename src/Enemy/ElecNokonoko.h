// The electric shell walker: a walker carrying a charged shell. While it holds the shell any touch
// shocks the player, a stomp included; on sighting him it turns, chases and, once he is within
// range, throws the shell, which slides out weaving, shocks him on contact, bounces off walls and
// other actors and slides back into its hands. Only while the shell is away can it be stomped;
// sprayed water stuns it, and its returning shell then electrocutes it (four coins). A walker that
// loses its shell grows a new one. Factory keys "ElecNokonokoManager", "ElecNokonoko".
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"
#include "Enemy/ThrownObjBase.h"
#include "Strategic/script/SpineBase.h"

class ElecNokonoko;
class Z3DMaterialTable;

class ElecNokonokoParams : public TMarchEnemyParams {
public:
  static constexpr const char* kPath = "/enemy/elecNokonoko.prm";
  explicit ElecNokonokoParams(const char* path = kPath);
  TParamT<std::int32_t> mSLReadyTime{this, "mSLReadyTime", 300};
  TParamT<float> mSLCarapaceGravity{this, "mSLCarapaceGravity", 0.01f};
  TParamT<float> mSLCarapaceSpeed{this, "mSLCarapaceSpeed", 5.0f};
  TParamT<float> mSLCarapaceTurnSpeed{this, "mSLCarapaceTurnSpeed", 2.0f};
  TParamT<float> mSLCarapaceSpinSpeed{this, "mSLCarapaceSpinSpeed", 2.0f};
  TParamT<float> mSLCarapaceShootRange{this, "mSLCarapaceShootRange", 500.0f};
  TParamT<float> mSLCarapaceFlyDist{this, "mSLCarapaceFlyDist", 100.0f};
};

// The shell. States: 0 in the owner's hands (not drawn), 1 held for the throw, 2 thrown.
class NokonokoShell : public TThrownObjBase {
public:
  static constexpr std::uint32_t kActorKind = 0x1000000B;
  // ノコノコ甲羅
  static constexpr const char* kName = "\x83\x6D\x83\x52\x83\x6D\x83\x52\x8D\x62\x97\x85";
  enum : std::int32_t { kThrown = 2 };
  // Draws of the game's random generator a water drop touching the shell uses up.
  static constexpr int kDropDraws = 15;
  static constexpr std::int32_t kHomeFrames = 64;
  static constexpr std::int32_t kWallGuardFrames = 5;

  explicit NokonokoShell(const char* name = kName);
  ~NokonokoShell() override;

  // Both the scene's enemy group and the walkers' manager perform the shell; it moves only when
  // the manager does, so once a frame.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  float getHeadingOffset() const override { return mWeavePhase != 0 ? 0.0f : 180.0f; }
  float getGravity() const override;

  void attachTo(TGenericEnemy* owner, const char* modelName) override;
  void hold() override;
  void onLanded() override {}
  void checkTouch() override;
  void land(float height) override;
  void onWallHit(const TCollisionTriangle* wall) override;
  void postMove() override;
  void grow() override {}
  virtual void launch();

  void performByOwner(std::uint32_t passFlags, TGfxContext& context);
  const ElecNokonokoParams* params() const;
  // The "enemy5" lines of the shell, in the small enemies' forms (it is not one of them).
  void traceNerve(const char* nerve) const;
  void traceEvent(const char* event) const;
  // spin += the spin speed, less 360 above 360.
  void addSpin();

  ElecNokonoko* mOwnerWalker = nullptr;
  HitActor* mLastBounced = nullptr;
  std::uint8_t mWeavePhase = 1;
  std::uint8_t mStraight = 0;
  std::uint8_t mBouncing = 0;
  float mWeaveCycle = 0.0f;
  float mWeaveAmplitude = 0.0f;
  std::int32_t mWallGuard = 0;
  std::uint8_t mReturning = 0;
  float mSpin = 0.0f;
  Vec mHomeStep = {0.0f, 0.0f, 0.0f};
  // It joined the scene's enemy group, whose scene owns it from then on (the walker does not
  // delete it).
  bool mInSceneGroup = false;

private:
  bool mInOwnerPerform = false;
};

class ElecNokonoko : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x1000000A;
  // 電気ノコノコ
  static constexpr const char* kDefaultName = "\x93\x64\x8B\x43\x83\x6D\x83\x52\x83\x6D\x83\x52";
  enum Anm : std::int32_t {
    kAnmCatch = 0, kAnmDown = 1, kAnmElecDown = 2, kAnmHit = 3, kAnmStruggleEnd = 5, kAnmStruggle = 6,
    kAnmStruggleStart = 7, kAnmWaitShell = 8, kAnmReady = 9, kAnmRun = 10, kAnmRunStart = 11, kAnmThrow = 12,
    kAnmSupply = 13, kAnmTurnEnd = 14, kAnmTurn = 15, kAnmTurnStart = 16, kAnmWait = 17
  };

  explicit ElecNokonoko(const char* name = kDefaultName);
  ~ElecNokonoko() override;

  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  const char* const* getAnmSoundTable() const override;

  void dropRewards() override;
  void hitByWater(HitActor* sender) override;
  void startWander() override;
  void startDefeat() override;
  void startFatalDamage() override;
  void setWaitAnm() override;
  void startChase() override;
  void touchRuvio() override;
  void createModel() override;
  void attackRuvio() override;
  void onFindRuvio() override;
  bool isChaseTargetFar() const override;


  NokonokoShell* mShell = nullptr;
  ElecNokonokoParams* mElecParams = nullptr;
  std::int32_t mShellOut = 0;
  Vec mSparkPos = {0.0f, 0.0f, 0.0f};
};

class ElecNokonokoManager : public TMinorEnemyManager {
public:
  // 電気ノコノコマネージャー
  static constexpr const char* kDefaultName =
      "\x93\x64\x8B\x43\x83\x6D\x83\x52\x83\x6D\x83\x52\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

  explicit ElecNokonokoManager(const char* name = kDefaultName);
  ~ElecNokonokoManager() override;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  void clipEnemies(const TGfxContext& context) override;
  void initEnemyGroup() override {}

  // The block (before load: made from no file, the defaults).
  void loadBlock();

  static constexpr const char* kMaterialTablePath = "/scene/dennoko/dennoko_model1.bmt";
  // The walkers' and shells' materials; null without the file (they keep their own).
  Z3DMaterialTable* mMaterialTable = nullptr;
};

struct ElecNokonokoNerveTurn : TNerveT<ElecNokonokoNerveTurn> {
  bool execute(TSpineBase* spine) const override;
};
struct ElecNokonokoNerveThrow : TNerveT<ElecNokonokoNerveThrow> {
  bool execute(TSpineBase* spine) const override;
};
struct ElecNokonokoNerveWaitShell : TNerveT<ElecNokonokoNerveWaitShell> {
  bool execute(TSpineBase* spine) const override;
};
struct ElecNokonokoNerveWaterHit : TNerveT<ElecNokonokoNerveWaterHit> {
  bool execute(TSpineBase* spine) const override;
};
struct ElecNokonokoNerveSupply : TNerveT<ElecNokonokoNerveSupply> {
  bool execute(TSpineBase* spine) const override;
};
struct ElecNokonokoNerveHit : TNerveT<ElecNokonokoNerveHit> {
  bool execute(TSpineBase* spine) const override;
};
struct NokonokoShellNerveSlide : TNerveT<NokonokoShellNerveSlide> {
  bool execute(TSpineBase* spine) const override;
};
struct NokonokoShellNervePause : TNerveT<NokonokoShellNervePause> {
  bool execute(TSpineBase* spine) const override;
};
struct NokonokoShellNerveReturn : TNerveT<NokonokoShellNerveReturn> {
  bool execute(TSpineBase* spine) const override;
};
