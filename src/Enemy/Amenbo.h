// The water strider: it lives on a stretch of water around its home, moving in strokes (a rowing
// animation that turns it to a new heading, then a long glide slowed by the water). It turns to a
// player it sees in the water and charges one who dives in within its territory. A strong water
// hit flips it for a while: flipped it does not attack and carries a collision body the player
// stands on. Stomps do nothing; kept out of the water for 600 frames it dies.
//
// Factory keys "Amenbo" and "AmenboManager" ("/enemy/amenbo.prm"). With KVR_PORT_TRACE containing
// "enemy8" it logs its nerve starts, its headings, flips and its death out of water.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/script/SpineBase.h"

class TMirrorModel;
class TSwitchableCollisionBody;

class AmenboParams : public TMinorEnemyParams {
public:
  AmenboParams();
  TParamT<float> mSpeed{this, "mSpeed", 10.0f};
  TParamT<float> mAttackSpeed{this, "mAttackSpeed", 15.0f};
  TParamT<float> mWaterFric{this, "mWaterFric", 0.995f};
  TParamT<float> mEpsilon{this, "mEpsilon", 1.0f};
  TParamT<std::int32_t> mIsNotSearchTimerMax{this, "mIsNotSearchTimerMax", 240};
  TParamT<float> mSearchRange{this, "mSearchRange", 1000.0f};
  TParamT<float> mSearchHeight{this, "mSearchHeight", 200.0f};
  TParamT<float> mTerritoryRange{this, "mTerritoryRange", 5000.0f};
  TParamT<std::int32_t> mHitWaterTimer{this, "mHitWaterTimer", 600};
  TParamT<std::int32_t> mPreAttackTimer{this, "mPreAttackTimer", 90};
};

class Amenbo : public TMinorEnemy {
public:
  static constexpr std::uint32_t kKind = 0x1000002D;
  static constexpr std::uint32_t kHitFlags = 0x98000000u;
  static constexpr float kHeadHeight = 50.0f;
  static constexpr float kMaxFall = -40.0f;
  static constexpr std::int32_t kFlipLock = 45;
  static constexpr std::int32_t kOutOfWaterLimit = 600;
  static constexpr std::uint16_t kStrongDropFlag = 0x40;
  static constexpr float kStrokeTurnFrames = 63.0f;
  static constexpr std::int32_t kEffectRipple = 398;
  static constexpr std::uint16_t kReflectionFlags = 24;
  static constexpr const char* kPlatformFile = "/scene/amenbo/col/amenbo.col";
  // By the animations' index in the manager's folder (alphabetical).
  enum : std::int32_t {
    kAnmHitEnd = 0,
    kAnmHitLoop = 1,
    kAnmHitStart = 2,
    kAnmRun = 3,
    kAnmWaitEnd = 4,
    kAnmWaitLoop = 5,
    kAnmWaitStart = 6
  };
  struct Foot {
    std::int32_t mJoint = -1;
    Vec mPosition = {0.0f, 0.0f, 0.0f};
  };

  explicit Amenbo(const char* name = "\x83\x41\x83\x81\x83\x93\x83\x7B\x82\xAD\x82\xF1");  // アメンボくん
  ~Amenbo() override;

  // While clipped inside a mirror volume the model is still posed, so that its double stays right.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void kill() override;
  bool becomeBlock() override;
  void setModelBaseMtx() override;
  void executeState() override;
  void checkGroundCollision() override;
  const char* const* getAnmSoundTable() const override;
  void reset() override {}
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void touchRuvio() override;
  void checkFallOut() override;
  bool canBePushed(const TLiveActor* other) const override { return other != this; }
  bool isCarriedLoad(const TNerveBase* nerve) const override;

  AmenboParams* getAmenboParams() const;
  // Flipped and not righting itself: no attack, a platform to stand on.
  bool isFlipped() const;
  bool canSeeRuvioInWater() const;
  void faceRuvio();
  void chooseHeading();
  void updateStroke();
  void cycleWaitAnm();
  void updatePlatform();
  void checkSplashAttack();
  // The platform switched off and the strider's attack and probes back.
  void platformOff();
  bool isCurBck(std::int32_t index) const;
  bool bckEnded() const;
  void setBck(std::int32_t index, float rate);
  float homeDistanceXZ() const;
  // The platform in use (a test may hand one of its own before init).
  TSwitchableCollisionBody* mPlatform = nullptr;

  Vec mHome = {0.0f, 0.0f, 0.0f};
  std::uint8_t mAttackMode = 0;
  std::int32_t mHitLock = 0;
  std::int32_t mSearchPause = 0;
  std::int32_t mOutOfWater = 0;
  Quaternion mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  Quaternion mTurnFrom = {0.0f, 0.0f, 0.0f, 1.0f};
  Quaternion mTurnTo = {0.0f, 0.0f, 0.0f, 1.0f};
  float mTurnProgress = 0.0f;
  bool mPlatformOn = false;
  // Its double in the mirrors; null without a model.
  TMirrorModel* mReflection = nullptr;
  Foot mFeet[4];
};

class AmenboManager : public TMinorEnemyManager {
public:
  explicit AmenboManager(const char* name = "\x83\x41\x83\x81\x83\x93\x83\x7B\x82\xAD\x82\xF1\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // アメンボくんマネージャー
  ~AmenboManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // The sizes the strider is made for, whatever the file holds.
  static void fixSizes(AmenboParams& params);
};

struct AmenboNerveGlide : TNerveT<AmenboNerveGlide> {
  bool execute(TSpineBase* spine) const override;
};
struct AmenboNerveTurn : TNerveT<AmenboNerveTurn> {
  bool execute(TSpineBase* spine) const override;
};
struct AmenboNerveStroke : TNerveT<AmenboNerveStroke> {
  bool execute(TSpineBase* spine) const override;
};
struct AmenboNervePreAttack : TNerveT<AmenboNervePreAttack> {
  bool execute(TSpineBase* spine) const override;
};
struct AmenboNerveFlipped : TNerveT<AmenboNerveFlipped> {
  bool execute(TSpineBase* spine) const override;
};
