// The squids: one walker class made under three factory keys ("Gesso" anchored on its perch,
// "LandGesso" a walker from the start, "SurfGesso" a walker that never notices the player and
// leaves a surfboard), their manager with its ring of five goop models, and the goop drop a squid
// spits at the player, which stamps goop where it lands.
//
// An anchored squid sits at its placed height, watches the player through a fan chosen by its
// placed yaw (kept as the model's yaw offset; the actor's own rotation starts at 0), spits, flips
// over to face him from above or below, and turns round when he slips behind it; a water hit
// knocks it off and it becomes a walker. With KVR_PORT_TRACE containing "enemy2" the family logs
// its nerve starts, spits, landings (with the stamp position) and flips.
#pragma once

#include <cstdint>
#include <memory>

#include "Enemy/MarchEnemy.h"
#include "Enemy/SharedParts.h"
#include "Enemy/ThrownObjBase.h"
#include "Player/Ruvio.h"

class GessoPolluteObj;
class TSharedModelData;
class Z3DNode;

class GessoParams : public TMarchEnemyParams {
public:
  explicit GessoParams(const char* path = "/enemy/gesso.prm");

  TParamT<float> mSLSearchLengthOnObj{this, "mSLSearchLengthOnObj", 500.0f};
  TParamT<float> mSLSearchAngleOnObj{this, "mSLSearchAngleOnObj", 180.0f};
  TParamT<float> mSLSearchAwareOnObj{this, "mSLSearchAwareOnObj", 500.0f};
  TParamT<float> mSLPollutionLength{this, "mSLPollutionLength", 200.0f};
  TParamT<std::int32_t> mSLPollutionInterval{this, "mSLPollutionInterval", 300};
  TParamT<float> mSLPolluteObjGravity{this, "mSLPolluteObjGravity", 0.01f};
  TParamT<float> mSLPolluteObjSpeed{this, "mSLPolluteObjSpeed", 5.0f};
  TParamT<float> mSLPolluteObjLinerSp{this, "mSLPolluteObjLinerSp", 5.0f};
  TParamT<float> mSLPolluteObjLinerG{this, "mSLPolluteObjLinerG", 0.01f};
  TParamT<float> mSLDropGravityY{this, "mSLDropGravityY", 0.1f};
  TParamT<float> mSLBodyAngMax{this, "mSLBodyAngMax", 40.0f};
  TParamT<float> mSLPolluteModelScale{this, "mSLPolluteModelScale", 2.0f};
  TParamT<float> mSLTurnLength{this, "mSLTurnLength", 300.0f};
  TParamT<float> mSLHitWaterSpXZ{this, "mSLHitWaterSpXZ", 12.0f};
  TParamT<float> mSLHitWaterSpY{this, "mSLHitWaterSpY", 5.0f};
};

// Water surfaces (kinds 256 to 261 and 16644): the squid, its drop and its death tell water by it.
bool isWaterTriangle(const TCollisionTriangle* triangle);

// Through the small-enemy base it answers the player's contacts with a push-back and links of its own.
class Gesso : public TMarchEnemy {
public:
  enum Mode : std::int32_t { kAnchored = 0, kWalker = 1, kTurningOver = 2, kDropping = 3, kFalling = 4 };
  enum Variant : std::uint8_t { kVariantAnchored = 0, kVariantLand = 1, kVariantSurf = 2 };
  // Animation indices of the manager's bck list.
  enum Anm : std::int32_t {
    kAnmTurnRound = 2, kAnmDeath = 3, kAnmFallLoop = 4, kAnmSpit = 5, kAnmHit = 6, kAnmLand = 7,
    kAnmParalysisEnd = 8, kAnmParalysisLoop = 9, kAnmParalysisStart = 10, kAnmPunch = 11, kAnmRun = 12,
    kAnmSearch = 13, kAnmHighLand = 14, kAnmSurfDeath = 15, kAnmTurnDown = 16, kAnmSpitDown = 17,
    kAnmHitDown = 18, kAnmTurnUp = 19, kAnmWaitDown = 20, kAnmWait = 21, kAnmGoopSpread = 22, kAnmCount = 23,
  };
  static constexpr std::uint32_t kActorKind = 0x10000007;
  static constexpr std::uint32_t kSurfBoardKind = 0x400000BC;
  static constexpr std::int32_t kMouthJoint = 13;
  static constexpr std::int32_t kBodyJoint = 12;
  static constexpr std::int32_t kThrowFrame = 50;

  explicit Gesso(const char* name = "\x83\x51\x83\x62\x83\x5C\x81\x5B");  // ゲッソー
  ~Gesso() override;

  // Overridden, in the table order.
  // The small-enemy record; then the facing, axis and model offset from the placed yaw, a reset,
  // and the actor's own rotation back to 0.
  void load(ZSPInputStream& stream) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  // Nerve pushes a nerve's own step asks for are made after the step (so the new nerve's first
  // frame is its step 0).
  void executeState() override;
  // Only an upright squid dies (with its drop).
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void dropRewards() override;
  void adjustMove() override;
  void hitByWater(HitActor* sender) override;
  void startWander() override;
  void startDefeat() override;
  void setWaitAnm() override;
  void touchRuvio() override;
  void appearFromParent(TLiveActor* parent) override;
  void emitDefeatEffect() override;
  void onFindRuvio() override;
  void walkByKind(std::int32_t kind, float factor) override;
  bool isChaseTargetFar() const override;
  // The player's push-out: only while paralysed (animation 9) and he is not more than 50 above.
  bool blocksPlayer() const override;
  // The hold links as a plain live actor's read (a link that is empty is the only way one names
  // the player): the answer of an actor that says nothing of itself.
  const HitActor* playerLink(bool holdsPlayer) const override;

  // Non-virtual steps of the nerves.
  void watchRuvio();
  void checkSpit();
  void aimPolluteObj();
  void throwPolluteObj();
  bool willLandInWater() const;
  // Degrees: the direction the anchored squid looks and spits along.
  float sightYaw() const;
  bool isWalker() const { return mMode == kWalker; }
  GessoParams* getGessoParams() const;
  std::int32_t curAnm() const { return mCurBckIndex; }
  // Plays animation `index` from frame 0 (its sound animation with it).
  void playAnm(std::int32_t index);
  // The wait animation at frame end x `index` / `count` (0 when count is 0).
  void playWaitInStep(std::uint32_t count);
  // A nerve push asked for inside a nerve step (see executeState).
  void deferPush(const TNerveBase* nerve);
  // One "enemy2" line: the event, the object name in hex, a position.
  void trace(const char* event, const Vec& at) const;
  // The joint-12 calculation callback: the body bend of the current squid.
  static void bendBodyJoint(Z3DNode* node, std::int32_t phase);
  static Gesso* current();
  static void setCurrent(Gesso* squid);

  std::int32_t mAttackTimer = 0;
  std::int32_t mSpitTimer = 0;
  std::int32_t mMode = kAnchored;
  std::uint8_t mUpright = 1;
  std::uint8_t mAxisAligned = 1;
  float mAnchorY = 0.0f;
  GessoPolluteObj* mPolluteObj = nullptr;
  std::uint8_t mVariant = kVariantAnchored;
  float mTurnAngle = 0.0f;
  std::int32_t mSearchTimer = 0;
  Vec mThrowVelocity = {0.0f, 0.0f, 0.0f};
  std::uint8_t mFacingPositive = 1;
  float mYawOffset = 0.0f;
  float mBodyAngle = 90.0f;
  float mHangOffset = 0.0f;
  std::uint8_t mStraightThrow = 0;
  std::uint8_t mFellHigh = 0;
  Vec mKnockVelocity = {0.0f, 0.0f, 0.0f};
  GessoParams* mParams = nullptr;

  // A water hit while paralysed: one more paralysis loop.
  bool mRepeatedHit = false;
  // The fall began as a walker's (knocked back) rather than an anchored squid's drop.
  bool mFallAsWalker = false;
  // Where the spit aims (the player with a random spread).
  Vec mAimTarget = {0.0f, 0.0f, 0.0f};
  static constexpr std::int32_t kMaxDeferred = 3;
  const TNerveBase* mDeferred[kMaxDeferred] = {};
  std::int32_t mDeferredCount = 0;
};

// "LandGesso": a walker on the rail graph from the start.
class LandGesso : public Gesso {
public:
  explicit LandGesso(const char* name = "\x95\xBD\x92\x6E\x83\x51\x83\x62\x83\x5C\x81\x5B");  // 平地ゲッソー
  void load(ZSPInputStream& stream) override;
};

// "SurfGesso": a walker that never sees the player, moves on while off screen and dies surfing.
class SurfGesso : public Gesso {
public:
  explicit SurfGesso(const char* name = "\x83\x54\x81\x5B\x83\x74\x83\x51\x83\x62\x83\x5C\x81\x5B");  // サーフゲッソー
  void load(ZSPInputStream& stream) override;
  // The calculation pass clears the clipped flag first, so its model is calculated and drawn
  // even when the manager's view test found it outside the view.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool findRuvio(float factor) override { return false; }
};

// The goop drop: held in the squid's mouth while it spits, then thrown; it hurts the player it
// touches, bounces to rest where it lands, stamps goop on its tenth landed frame and starts the
// manager's next goop model there, and goes after its twentieth.
class GessoPolluteObj : public TThrownObjBase {
public:
  static constexpr float kGrowTo = 1.4f;
  static constexpr std::uint32_t kActorKind = 0x10000006;
  static constexpr std::int32_t kStampFrame = 10;
  static constexpr std::int32_t kHideFrame = 20;
  static constexpr float kStampSize = 8.0f * 32.0f * 0.5f;

  explicit GessoPolluteObj(const char* name = "\x83\x51\x83\x62\x83\x5C\x81\x5B\x89\x98\x90\xF5\x95\xA8");  // ゲッソー汚染物

  void setModelBaseMtx() override;
  float getGravity() const override;
  void attachTo(TGenericEnemy* owner, const char* modelName) override;
  void hold() override;
  void onLanded() override;
  void checkTouch() override;
  void followOwner() override;

  // Appended.
  virtual void throwOut();

  Gesso* squid() const { return static_cast<Gesso*>(mOwner); }

  // The scene's enemy group holds the drop and frees it with the scene; otherwise its squid does.
  bool mInSceneGroup = false;
};

// A goop model: plays the spread animation from frame 0 when placed.
class GessoGoopModel : public TSharedParts {
public:
  using TSharedParts::TSharedParts;
  void onPlaced(const Mtx placement) override;
};

class GessoManager : public TMinorEnemyManager {
public:
  static constexpr std::int32_t kGoopModels = 5;

  explicit GessoManager(
      const char* name = "\x83\x51\x83\x62\x83\x5C\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // ゲッソーマネージャー
  ~GessoManager() override;

  // The manager's record, then its parameters from "/enemy/gesso.prm".
  void load(ZSPInputStream& stream) override;
  // "geso_model1.bmd", loader flags 0x10230000.
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  // The squids through the view test of the parameters; their drops (unless idle) the same way.
  void clipEnemies(const TGfxContext& context) override;
  // The squids, then their drops, then the goop models.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The goop models (createPolluteModels): none without a squid to bind them to.
  void initEnemyGroup() override;
  void createPolluteModels();
  // The next goop model of the ring at `point` (nothing without the models).
  void stampPolluteModel(const Vec& point, const Vec& scale);
  GessoParams* getGessoParams() const { return static_cast<GessoParams*>(mParams); }

  TSharedPartsGroup* mPolluteModels = nullptr;
  // Made once by the stage's heap and left to it, like every model data of a stage.
  TSharedModelData* mGoopModelData = nullptr;
  // The block load made (mParams points at it); the squids read it only while the manager lives.
  std::unique_ptr<GessoParams> mOwnParams;
  GessoGoopModel* mGoopParts[kGoopModels] = {};
};

// Script nerves of the anchored squid and the squid's own reactions.
struct GessoNerveWait : TNerveT<GessoNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveTurnOver : TNerveT<GessoNerveTurnOver> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveTurnAround : TNerveT<GessoNerveTurnAround> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveSpit : TNerveT<GessoNerveSpit> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNervePunch : TNerveT<GessoNervePunch> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveSearch : TNerveT<GessoNerveSearch> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveLand : TNerveT<GessoNerveLand> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveParalysed : TNerveT<GessoNerveParalysed> {
  bool execute(TSpineBase* spine) const override;
};
struct GessoNerveFall : TNerveT<GessoNerveFall> {
  bool execute(TSpineBase* spine) const override;
};
