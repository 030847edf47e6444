// HinoKuri2: the big walker of three levels (0, 1, 2) that walks the rail "hinokuri", jumps
// between its junction nodes, from time to time opens (its head can then be hurt at level 1) or
// stamps the ground, and loses a level each time it is beaten down. At level 2 it wears a mask
// that cracks under hits and flies off in two halves on the third. Its body takes no hits itself:
// four hit parts (head, body, two feet) follow its joints and forward what hits them. Its feet
// keep to the ground through the leg calculator, which also cross-fades some animation changes.
//
// Factory keys "HinoKuri2Manager" and "HinoKuri2"; the manager loads "/enemy/hinokuri2.prm". With
// KVR_PORT_TRACE containing "enemy3" it logs each nerve's start, each hit it takes, the mask
// coming off and the level changes.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/LegIK.h"
#include "Player/ModelWater.h"
#include "Strategic/BlendMtxCalc.h"
#include "Strategic/script/SpineBase.h"

class HinoKuri2;
class Z3DAnimTransform;

class HinoKuri2Params : public TGenericEnemyParams {
public:
  static constexpr const char* kPath = "/enemy/hinokuri2.prm";
  explicit HinoKuri2Params(const char* path = kPath);

  TParamT<float> mSLMarchSpeedLv0{this, "mSLMarchSpeedLv0", 6.0f};
  TParamT<float> mSLMarchSpeedLv1{this, "mSLMarchSpeedLv1", 4.0f};
  TParamT<float> mSLMarchSpeedLv2{this, "mSLMarchSpeedLv2", 4.0f};
  TParamT<float> mSLTurnSpeedLv0{this, "mSLTurnSpeedLv0", 1.5f};
  TParamT<float> mSLTurnSpeedLv1{this, "mSLTurnSpeedLv1", 1.5f};
  TParamT<float> mSLTurnSpeedLv2{this, "mSLTurnSpeedLv2", 1.5f};
  TParamT<float> mSLBodyScale{this, "mSLBodyScale", 1.9f};
  TParamT<float> mSLWalkShake{this, "mSLWalkShake", 4000.0f};
  TParamT<float> mSLJumpShake{this, "mSLJumpShake", 4000.0f};
  TParamT<float> mSLGravityY{this, "mSLGravityY", 0.4f};
  TParamT<std::int32_t> mSLPrePolWait{this, "mSLPrePolWait", 2};
  TParamT<std::int32_t> mSLPolWaitCount{this, "mSLPolWaitCount", 2};
  TParamT<std::int32_t> mSLPolIntervalMin{this, "mSLPolIntervalMin", 2000};
  TParamT<std::int32_t> mSLPolIntervalMax{this, "mSLPolIntervalMax", 3000};
  TParamT<float> mSLDamageHeadScale{this, "mSLDamageHeadScale", 1.3f};
  TParamT<std::int32_t> mSLDamageTimer{this, "mSLDamageTimer", 1800};
  TParamT<float> mSLHeadHitR{this, "mSLHeadHitR", 50.0f};
  TParamT<float> mSLHeadHitH{this, "mSLHeadHitH", 20.0f};
  TParamT<float> mSLBodyHitR{this, "mSLBodyHitR", 175.0f};
  TParamT<float> mSLBodyHitH{this, "mSLBodyHitH", 180.0f};
  TParamT<float> mSLBodyHitR0{this, "mSLBodyHitR0", 100.0f};
  TParamT<float> mSLBodyHitH0{this, "mSLBodyHitH0", 200.0f};
  TParamT<float> mSLBankProp{this, "mSLBankProp", 0.5f};
  TParamT<float> mSLBankLimit{this, "mSLBankLimit", 10.0f};
  // Read; no behaviour uses it.
  TParamT<float> mSLJumpQuakeLen{this, "mSLJumpQuakeLen", 2000.0f};
  TParamT<float> mSLStampProb{this, "mSLStampProb", 0.5f};
  TParamT<std::int32_t> mSLStampCount{this, "mSLStampCount", 10};
  TParamT<float> mSLStampQuakeLen{this, "mSLStampQuakeLen", 2000.0f};
  TParamT<float> mSLWaterEmitPos{this, "mSLWaterEmitPos", 1000.0f};
  TParamT<std::uint8_t> mSLHitPointMaxLv0{this, "mSLHitPointMaxLv0", 1};
  TParamT<std::uint8_t> mSLHitPointMaxLv1{this, "mSLHitPointMaxLv1", 150};
  TParamT<std::uint8_t> mSLHitPointMaxLv2{this, "mSLHitPointMaxLv2", 100};
  TParamT<std::int32_t> mSLFreezeTimerLv0{this, "mSLFreezeTimerLv0", 1800};
  TParamT<std::int32_t> mSLInvincibleTimer{this, "mSLInvincibleTimer", 300};
  TParamT<float> mSLWalkSpeedRateLv0{this, "mSLWalkSpeedRateLv0", 1.2f};
};

// One of the four parts that follow a joint of the body and forward its hits (the feet forward
// none: they hurt what they touch while the owner attacks).
class HinoKuri2HitPart : public HitActor {
public:
  HinoKuri2HitPart(HinoKuri2* owner, std::int32_t joint);
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  bool isFoot() const;

  HinoKuri2* mOwner;
  std::int32_t mJoint;
};

// The level-2 mask (a plain record): worn on the head, cracking with its hits; flying off in two
// halves; gone.
struct HinoKuri2Mask {
  enum : std::uint32_t { kGone = 0, kWorn = 1, kFlying = 2 };
  // Frames the halves fly before the mask is gone; from frame 61 they blink.
  static constexpr std::int32_t kFlightFrames = 240;
  static constexpr std::int32_t kBlinkFrom = 61;

  void perform(std::uint32_t passFlags, TGfxContext& context);
  // Starts the halves off the head: right (0, 0, -5), left (0, 0, 5), offsets zero.
  void flyOff();
  // Whether the halves' draw pass is skipped this frame (blinking).
  bool halvesBlinkedOut() const { return mFrames >= kBlinkFrom && mFrames % 6 >= 3; }

  HinoKuri2* mOwner = nullptr;
  std::uint32_t mState = kWorn;
  std::int32_t mFrames = 0;
  std::int32_t mHits = 0;
  TAnmModel* mModel = nullptr;
  TAnmModel* mLeft = nullptr;
  TAnmModel* mRight = nullptr;
  Vec mRightOffset = {0.0f, 0.0f, 0.0f};
  Vec mRightVelocity = {0.0f, 0.0f, 0.0f};
  Vec mLeftOffset = {0.0f, 0.0f, 0.0f};
  Vec mLeftVelocity = {0.0f, 0.0f, 0.0f};
  Mtx mHeadMtx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  // The halves' matrices of the last flying frame (their models' base matrices when they have
  // models).
  Mtx mLeftMtx = {};
  Mtx mRightMtx = {};
};

// The leg calculator of the body with a cross-fade between two body animations (20 frames) and the
// level-2 head and body joints held at unit scale.
class HinoKuri2MtxCalc : public TFootIKMtxCalc {
public:
  static constexpr float kFadeStep = 0.05f;
  HinoKuri2MtxCalc();
  void calcJoint(std::uint16_t joint) override;
  // A new body animation: `crossFade` keeps the one playing as the previous (held at its frame)
  // and restarts the weight at 1.
  void select(Z3DAnimTransform* anim, bool crossFade);

  // The owner whose level decides the unit-scale joints (the current HinoKuri2 when null).
  const HinoKuri2* mOwner = nullptr;
  Z3DAnimTransform* mPrevAnm = nullptr;
  float mPrevFrame = 0.0f;
  // 1: all previous, 0: all new.
  float mWeight = 0.0f;

private:
  TBlendMtxCalc mBlend{1};
};

class HinoKuri2 : public TGenericEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x8000001;
  static constexpr std::uint32_t kWaterKind = 0x1000001;
  static constexpr std::uint32_t kStrongKind = 0x4000005A;
  static constexpr std::uint32_t kPlayerKind = 0x80000001u;
  // Joints of the parts and of the head.
  enum : std::int32_t { kJointHead = 25, kJointBody = 19, kJointFootL = 9, kJointFootR = 16, kJointNeck = 23 };
  enum : std::int32_t { kPartHead, kPartBody, kPartFoot9, kPartFoot16, kPartCount };
  // Body animation indices.
  enum : std::int32_t {
    kAnmAppear = 0, kAnmClose = 1, kAnmCOpen = 2, kAnmCOpenWait = 3, kAnmCToWait = 4, kAnmDamage = 5,
    kAnmDive = 6, kAnmDown = 7, kAnmJumpLoop = 8, kAnmJumpStart = 9, kAnmShrink = 10, kAnmJidanda = 11,
    kAnmJump = 12, kAnmDefeat = 13, kAnmLanding = 14, kAnmOpen = 16, kAnmOpenHold = 17, kAnmReturn = 18,
    kAnmSquat = 19, kAnmSquatDown = 20, kAnmTurn = 21, kAnmReady = 22, kAnmWalk = 24,
    kAnmWalkToWaitL = 26, kAnmWalkToWaitR = 27, kAnmCount = 28
  };

  // ヒノクリ２
  static constexpr const char* kDefaultName = "\x83\x71\x83\x6D\x83\x4E\x83\x8A\x82\x51";

  explicit HinoKuri2(const char* name = kDefaultName);
  ~HinoKuri2() override;
  bool isWhole() const;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void control() override;
  void kill() override;
  void reset() override;

  HinoKuri2Params* getHinoParams() const;
  void setLevel(std::int32_t level);
  void setAnimation(std::int32_t anm);
  // The body animation will end on its next step and is `anm`.
  bool anmEnds(std::int32_t anm) const;
  bool willAnmEnd() const;
  float bckFrame() const;
  bool bckPasses(float frame) const;
  std::uint8_t levelHitPoints() const;
  float levelWalkSpeed() const;
  float levelTurnSpeed() const;
  // min + (max - min) * rand() / 32768, truncated.
  std::int32_t randomReadyTime() const;
  // Previous node forgotten, the next node as the walk target.
  void restartRail();
  void emitWaterGush();
  // Camera quake n of strength 0.8 when the player is within `radius`.
  void quakeWithin(std::int32_t n, float radius) const;
  bool playerWithin(float radius) const;
  void setHitChecks(bool body, bool parts);
  // "enemy3" lines: "<event> <name in hex> at <x> <y> <z> level <n> hp <n>" and, on a nerve's
  // first frame, "nerve <name in hex> <nerve> at ...".
  void traceLine(const char* what) const;
  void traceNerve(const char* nerve) const;

  // The HinoKuri2 whose perform runs (the calculator and the head callback read it).
  static HinoKuri2* sCurrent;

  std::int32_t mCurAnim = -1;
  std::int32_t mLoopCount = 0;
  std::int32_t mReadyTimer = 0;
  std::int32_t mHitCooldown = 0;
  HinoKuri2HitPart* mHitParts[kPartCount] = {};
  std::int32_t mLastHitJoint = 0;
  std::int32_t mVulnerable = 0;
  std::int32_t mAttacking = 0;
  std::int32_t mHitCount = 0;
  std::int32_t mMaskHits = 0;
  float mHeadScale = 1.0f;
  float mHeadLean = 0.0f;
  TWaterEmitParams* mWaterParams = nullptr;
  HinoKuri2MtxCalc mLegCalc;
  HinoKuri2Mask mMask;
  std::int32_t mLevel = 0;
  // The yaw of the last control step (the head lean follows its change).
  float mLastYaw = 0.0f;
  // Enemies made to appear by the 600-frame call (tools and tests read it).
  std::int32_t mCalls = 0;
  // The parts stand in the scene's enemy group, which performs them for the stage's life.
  bool mPartsJoined = false;
};

class HinoKuri2Manager : public EnemyManager {
public:
  // ヒノクリ２マネージャ
  static constexpr const char* kDefaultName =
      "\x83\x71\x83\x6D\x83\x4E\x83\x8A\x82\x51\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83";
  explicit HinoKuri2Manager(const char* name = kDefaultName);
  ~HinoKuri2Manager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  TGenericEnemy* createEnemy() override;
};

#define HINOKURI2_NERVE(Name)                        \
  struct Name : TNerveT<Name> {                      \
    bool execute(TSpineBase* spine) const override; \
  }
HINOKURI2_NERVE(HinoKuri2NerveAppear);
HINOKURI2_NERVE(HinoKuri2NerveWalk);
HINOKURI2_NERVE(HinoKuri2NerveTurn);
HINOKURI2_NERVE(HinoKuri2NerveJumpStart);
HINOKURI2_NERVE(HinoKuri2NerveJump);
HINOKURI2_NERVE(HinoKuri2NerveLand);
HINOKURI2_NERVE(HinoKuri2NerveReady);
HINOKURI2_NERVE(HinoKuri2NerveOpen);
HINOKURI2_NERVE(HinoKuri2NerveStamp);
HINOKURI2_NERVE(HinoKuri2NerveDamage);
HINOKURI2_NERVE(HinoKuri2NerveSquat);
HINOKURI2_NERVE(HinoKuri2NerveShrink);
HINOKURI2_NERVE(HinoKuri2NerveDefeat);
HINOKURI2_NERVE(HinoKuri2NerveFreeze);
#undef HINOKURI2_NERVE
