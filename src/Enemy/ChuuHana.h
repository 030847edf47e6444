// The walking flowers of a floating platform: they wander three rails of their size class, push
// back against the player's water, charge him with the rest of their group, teeter at the edge
// and, bounced hard enough while teetering, flip off the platform and die. One that lands on
// anything but its platform dies at once.
//
// Factory key "ChuuHanaManager" only: the manager makes and places its flowers. With
// KVR_PORT_TRACE containing "enemy6" the family logs its nerve starts and key events.
#pragma once

#include <cstdint>
#include <memory>

#include "Enemy/MarchEnemy.h"
#include "Strategic/script/SpineBase.h"

class TMirrorModel;
class TRailGraph;

class ChuuHanaParams : public TMarchEnemyParams {
public:
  explicit ChuuHanaParams(const char* path);

  TParamT<float> mSLGetWaterPow{this, "mSLGetWaterPow", 1.0f};
  TParamT<float> mSLGetGroundPow{this, "mSLGetGroundPow", 1.0f};
  TParamT<std::int32_t> mSLKeepBalanceTime{this, "mSLKeepBalanceTime", 200};
  TParamT<std::int32_t> mSLCheckFrame{this, "mSLCheckFrame", 5};
  TParamT<float> mSLReverseHeightS{this, "mSLReverseHeightS", 15.0f};
  TParamT<float> mSLStretchHeightS{this, "mSLStretchHeightS", 10.0f};
  TParamT<float> mSLMediumStretchHeightS{this, "mSLMediumStretchHeightS", 7.0f};
  TParamT<float> mSLSmallStretchHeightS{this, "mSLSmallStretchHeightS", 3.0f};
  TParamT<float> mSLReverseHeightM{this, "mSLReverseHeightM", 15.0f};
  TParamT<float> mSLStretchHeightM{this, "mSLStretchHeightM", 10.0f};
  TParamT<float> mSLMediumStretchHeightM{this, "mSLMediumStretchHeightM", 7.0f};
  TParamT<float> mSLSmallStretchHeightM{this, "mSLSmallStretchHeightM", 3.0f};
  TParamT<float> mSLReverseHeightL{this, "mSLReverseHeightL", 15.0f};
  TParamT<float> mSLStretchHeightL{this, "mSLStretchHeightL", 10.0f};
  TParamT<float> mSLMediumStretchHeightL{this, "mSLMediumStretchHeightL", 7.0f};
  TParamT<float> mSLSmallStretchHeightL{this, "mSLSmallStretchHeightL", 3.0f};
  TParamT<float> mSLWalkGravity{this, "mSLWalkGravity", 4.0f};
  TParamT<float> mSLWaterHitGravity{this, "mSLWaterHitGravity", 0.2f};
  TParamT<float> mSLJumpGravity{this, "mSLJumpGravity", 0.2f};
  TParamT<float> mSLJumpSp{this, "mSLJumpSp", 12.0f};
  TParamT<float> mSLJumpHeight{this, "mSLJumpHeight", 300.0f};
  TParamT<float> mSLGetWaterPow2{this, "mSLGetWaterPow2", 1.0f};
  TParamT<float> mSLTacklePow{this, "mSLTacklePow", 100.0f};
  TParamT<float> mSLDashRate{this, "mSLDashRate", 2.0f};
  TParamT<std::int32_t> mSLAttackTimer{this, "mSLAttackTimer", 300};
  TParamT<std::int32_t> mSLHitWaterTimer{this, "mSLHitWaterTimer", 60};

  // The four bounce thresholds of a size class (0 small, 1 medium, 2 large).
  struct Thresholds {
    float reverse, stretch, medium, small;
  };
  Thresholds thresholdsOf(std::int32_t sizeClass) const;
};

class ChuuHana : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000016;
  static constexpr std::uint32_t kBehaviourInit = 0x11;
  static constexpr std::uint32_t kHitFlagCleared = 0x40000000;
  // Platform distance limits by size class, and what a check made while pushing adds.
  static constexpr float kDistanceLimit[3] = {650.0f, 900.0f, 1100.0f};
  static constexpr float kPushDistanceExtra = 250.0f;
  static constexpr float kGroundProbe = 200.0f;
  enum : std::int32_t {
    kAnmChanceEnd = 0,
    kAnmBalance = 1,
    kAnmChanceStart = 2,
    kAnmJump = 3,
    kAnmPush = 4,
    kAnmLie = 6,
    kAnmTeeterBounce = 7,
    kAnmStretchBig = 8,
    kAnmStretchMedium = 9,
    kAnmStretchSmall = 10,
    kAnmRecover = 11,
    kAnmWalk = 12,
    kAnmCount = 13,
  };

  explicit ChuuHana(const char* name = "\x83\x60\x83\x85\x83\x45\x83\x6E\x83\x69");  // チュウハナ
  ~ChuuHana() override;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void checkGroundCollision() override;
  void control() override;
  void kill() override;
  float getGravity() const override;
  const char* const* getAnmSoundTable() const override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startWander() override;
  void touchRuvio() override;
  void checkFallOut() override;
  void createModel() override;
  bool canBePushed(const TLiveActor* other) const override;
  void changeBck(std::int32_t index) override;
  bool findRuvio(float) override { return false; }

  // Far from the platform (limit of the class, +250 when `value` is 20): a random node target.
  bool checkPlatformDistance(std::int32_t value);
  void pickRandomNode();
  // 0 small (index 0), 1 medium (1-2), 2 large (3 and above).
  std::int32_t sizeClass() const;
  // One frame of the bounce measurement started by an attack (control calls it).
  void measureBounce();
  // The bounce just measured (bounceRate) decides a flip or a stretch.
  void judgeBounce();
  // The walk and charge nerves' periodic distance check and the fall below the platform.
  void distanceCheck();
  // The rail of its class (set at placement); null before.
  TRailGraph* rail() const { return mRail; }
  // Placed at a random node of `rail` with the group flag `flag`; false (left as it is, logged)
  // when the rail is missing or has no nodes.
  bool placeOnRail(TRailGraph* rail, const char* railName, std::uint8_t* flag);
  class ChuuHanaManager* getChuuManager() const;
  bool inNerve(const TNerveBase* nerve) const { return mSpine->getCurrentNerve() == nerve; }
  bool isTeetering() const;
  void setGroupFlag(std::uint8_t v) {
    if (mGroupFlag != nullptr) *mGroupFlag = v;
  }

  float mBlendWeight = 0.0f;
  float mMinY = 0.0f;
  float mMaxY = 0.0f;
  std::int32_t mMeasureFrames = 0;
  std::int32_t mNodeTimer = 400;
  float mBounceRate = 0.0f;
  std::uint8_t mFlipFlag = 0;
  std::uint8_t mHeadingForNode = 0;
  ChuuHanaParams* mParams = nullptr;
  Vec mLastVelocity = {0.0f, 0.0f, 0.0f};
  Vec mPlatformRef = {0.0f, 0.0f, 0.0f};
  float mJumpOffset = 0.0f;
  std::int32_t mPushCounter = 0;
  std::uint8_t* mGroupFlag = nullptr;
  TLiveActor* mPlatform = nullptr;
  TRailGraph* mRail = nullptr;
  // The lying animation's puff was made; the flip jump's launch was taken.
  std::uint8_t mLiePuffDone = 0;
  std::uint8_t mFlipLaunched = 0;
  // Its double in the mirror scene.
  std::unique_ptr<TMirrorModel> mMirror;
};

class ChuuHanaManager : public TMinorEnemyManager {
public:
  static constexpr std::uint32_t kStandKind = 0x400000cf;
  static constexpr std::int32_t kPlacements = 6;

  explicit ChuuHanaManager(const char* name = "\x83\x60\x83\x85\x83\x45\x83\x6E\x83\x69\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B");  // チュウハナマネージャー
  ~ChuuHanaManager() override;

  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Places the first six flowers on their rails; a flower whose rail is missing or empty stays
  // where it is (logged).
  void initEnemyGroup() override;

  // The balloon steps of perform, callable alone.
  void updateBalloons();
  ChuuHanaParams* getChuuParams() const { return static_cast<ChuuHanaParams*>(mParams); }
  // The rail name of a placement entry (0..5).
  static const char* railNameOf(std::int32_t entry);

  std::int32_t mStandCounter = 0;
  std::uint8_t mGroupFlags[3] = {0, 0, 0};
  std::int32_t mWaterHitCount = 0;
  std::int32_t mStretchCount = 0;
  std::int32_t mTeeterCount = 0;
  // The last balloon message started (-1: none), for the trace and tests.
  std::int32_t mLastBalloon = -1;
};

struct ChuuHanaNerveWalk : TNerveT<ChuuHanaNerveWalk> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveStretch : TNerveT<ChuuHanaNerveStretch> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveTeeter : TNerveT<ChuuHanaNerveTeeter> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNervePush : TNerveT<ChuuHanaNervePush> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveCharge : TNerveT<ChuuHanaNerveCharge> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveFlipJump : TNerveT<ChuuHanaNerveFlipJump> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveLie : TNerveT<ChuuHanaNerveLie> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveRecover : TNerveT<ChuuHanaNerveRecover> {
  bool execute(TSpineBase* spine) const override;
};
struct ChuuHanaNerveDead : TNerveT<ChuuHanaNerveDead> {
  bool execute(TSpineBase* spine) const override;
};
