// The final arena's floating tub: a small rigid body that the hero's weight, his hip drops and the
// boss tilt, five breakable grips on its rim, and the record the bath water reads each frame.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "System/ParamBlock.h"
#include "port/console/mtx/mtx.h"

// Squared lengths at or below this count as no direction in the tub and its water (2^-18).
inline constexpr float kBathDegenerateLength2 = 1.0f / 262144.0f;

class TAnmModel;
class TAnmModelData;
class TBathtubBoss;
class TDynamicCollisionBody;
class TBathtubKillers;
class Bathtub;
class BathtubGrip;

struct BathtubParams : TParamBlock {
  BathtubParams() : TParamBlock("/MapObj/bathtub.prm") {}
  TParamT<std::uint8_t> resetGrip{this, "resetGrip", 0};
  TParamT<std::int32_t> trampleRelease{this, "trampleRelease", 10};
  TParamT<std::int32_t> trampleRecover{this, "trampleRecover", 10};
  TParamT<std::int32_t> quakeRelease{this, "quakeRelease", 500};
  TParamT<std::int32_t> quakeRecover{this, "quakeRecover", 500};
  TParamT<std::int32_t> hipdropRelease{this, "hipdropRelease", 35};
  TParamT<std::int32_t> hipdropRecover{this, "hipdropRecover", 35};
  TParamT<std::int32_t> breakCount0{this, "breakCount0", 750};
  TParamT<std::int32_t> breakCount1{this, "breakCount1", 710};
  TParamT<std::int32_t> breakCount2{this, "breakCount2", 685};
  TParamT<std::int32_t> breakCount3{this, "breakCount3", 655};
  TParamT<std::int32_t> launchStopCount{this, "launchStopCount", 1000};
  TParamT<float> animSpeed0{this, "animSpeed0", 0.15f};
  TParamT<float> animSpeed1{this, "animSpeed1", 0.15f};
  TParamT<float> animSpeed2{this, "animSpeed2", 0.15f};
  TParamT<float> animSpeed3{this, "animSpeed3", 0.15f};
  TParamT<float> animSpeed4{this, "animSpeed4", 0.22f};
  TParamT<float> shake{this, "shake", 0.0f};
  TParamT<float> watermark{this, "watermark", 0.3f};
  TParamT<float> maxAngle{this, "maxAngle", 35.0f};
  TParamT<float> angleVelDamp{this, "angleVelDamp", 0.93f};
  TParamT<float> rebound{this, "rebound", 0.0005f};
  TParamT<float> shakeDamp{this, "shakeDamp", 0.93f};
  TParamT<float> ruvioWeight{this, "ruvioWeight", 0.01f};
  TParamT<float> ruvioDropWeight{this, "ruvioDropWeight", 5.0f};
  TParamT<float> outerHeight{this, "outerHeight", 20.0f};
};

// What the bath water reads of the tub each frame, as one record.
struct TubFrame {
  Vec position{0.0f, 0.0f, 0.0f};
  Vec waterNormal{0.0f, 1.0f, 0.0f};
  Vec axisX{1.0f, 0.0f, 0.0f};
  Vec axisY{0.0f, 1.0f, 0.0f};
  Vec axisZ{0.0f, 0.0f, 1.0f};
  float radius = 3000.0f;
  float outerRadius = 3600.0f;
  float waterDepth = 826.91205f;  // 3000 x sin 16 degrees
  float outerHeight = 100.0f;
  float reserved[3] = {0.0f, 0.0f, 0.0f};
  float wave0 = 0.0f;
  float shake = 0.0f;
  float wave1 = 0.0f;
  std::uint8_t draining = 0;
  std::uint8_t overturned = 0;
};

// One of the grip's collision parts: the weak points pass messages on unchanged, the solid parts
// turn a super hip drop (3) into a hip drop (1), so only a weak point cracks a grip.
class BathtubGripPart : public TLiveActor {
public:
  BathtubGripPart(BathtubGrip* owner, std::int32_t index, bool weak);
  ~BathtubGripPart() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  auto getTakeMtx() const -> const float (*)[4] override;

  BathtubGrip* mOwner;
  std::int32_t mIndex;
  bool mWeak;
  // Its collision ("stand_break_c<n>" or "stand_break_b<n>"), owned by the part; null without the
  // file.
  TDynamicCollisionBody* mBody = nullptr;
};

class BathtubGrip : public MapObjBase {
public:
  static constexpr std::int32_t kSolidParts = 17;
  static constexpr std::int32_t kWeakParts = 5;

  BathtubGrip(Bathtub* tub, float angle);
  ~BathtubGrip() override;
  // The tub steps the grip in its own step: the movement pass here only places the effect model.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  auto getTakeMtx() const -> const float (*)[4] override { return mBaseMtx; }
  void setModelBaseMtx() override;
  void executeState() override;
  void kill() override;
  void startBreak(std::int32_t broken, std::int32_t count, float speed);
  // Standing again: not cracking, the first animation at frame 0, break count 100.
  void resetStanding();
  // The grip's sector is the hero's (only then its parts' collision is placed).
  void setActive(bool active) { mActive = active ? 1 : 0; }
  // The model "stand_break" through the tub's manager and the parts' collision files.
  void initModelAndParts();
  // Joint c(index + 1) of the model; the grip's own matrix without a model.
  const float (*partMtx(std::int32_t index) const)[4];
  void removeBodies();

  Bathtub* mTub;
  float mAngle;
  Mtx mBaseMtx{};
  BathtubGripPart* mParts[kSolidParts + kWeakParts] = {};
  std::uint8_t mCracking = 0;
  std::uint8_t mStanding = 1;
  std::uint8_t mDead = 0;
  std::uint8_t mActive = 0;
  std::uint8_t mEffectFinished = 0;
  std::int16_t mBreakAnim = 0;
  float mAnimSpeed = 1.0f;
  std::int32_t mHitCounter = 0;
  std::int32_t mBreakCount = 100;
  Vec mHitPoint{0.0f, 0.0f, 0.0f};
  // Joints "c1" to "c17" of the model, -1 when missing.
  std::int32_t mJoints[kSolidParts] = {};
  // The effect that plays with a break ("stand_effect", on the tub's shared data); null without.
  TAnmModel* mEffect = nullptr;
};

class Bathtub : public MapObjBase {
public:
  static constexpr std::int32_t kGrips = 5;
  static constexpr std::int32_t kSlices = 30;
  static constexpr float kRadius = 3000.0f;
  // The model's joints the tub looks up, in this order.
  enum : std::int32_t {
    kJointRuvio, kJointStar, kJointSubmarine, kJointDuck, kJointJr, kJointBoss, kJointWater1, kJointCount = kJointWater1 + 5
  };
  // The overturn's animations by their entries in the object data.
  enum : std::uint16_t { kAnimOverturn1 = 1, kAnimOverturn2 = 2, kAnimOverturn3 = 3 };

  explicit Bathtub(const char* name);
  ~Bathtub() override;
  void load(ZSPInputStream& stream) override;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  auto getTakeMtx() const -> const float (*)[4] override { return mTakeMtx; }
  void setModelBaseMtx() override;
  void executeState() override;

  // The grips and the tub's frame without the model and files of a stage (load does this too).
  void makeGrips();
  // The fight's objects; null ones count as a boss that is not rocking and out of its nerve, and
  // as no bullets (said once).
  void bindFight(TBathtubBoss* boss, TBathtubKillers* killers);

  std::int32_t countBrokenGrips() const;
  void applyImpulse(float angleDeg, float strength);
  float angleAround(const Vec& point, const Vec& vector) const;
  float nearestGripAngle(const Vec& point, const Vec& vector) const;
  bool nearGapAngle(const Vec& point, const Vec& vector, float limit, float* out) const;
  bool isHeroInKillerRange() const;
  bool isLaunchAllowed() const { return mLaunchStopTimer <= 0; }
  std::int32_t getJrAttackLevel() const;
  std::int32_t getAttackChoice() const;
  void overturn();
  void reactToGripBreak();
  // Trample (0) and hip drop (1) timers; false when overturned.
  bool takeHit(std::uint32_t message);

  void applyHeroWeight(const Vec& point);
  void updateTilt();
  void integrateOrientation();
  void updateTubFrame();
  // The balloon messages for the broken grips and the stage's time, each shown once.
  void updateBalloons(std::int32_t stageFrames);
  bool showBalloonOnce(std::int32_t id);
  // Tilt from upright in degrees.
  float tiltDegrees() const;
  // The overturned tub's step: the next animation of the chain when one ends.
  void executeOverturned();
  // World matrix of a joint of the tub's model (kJointRuvio ...), null without the model or joint.
  const float (*jointMtx(std::int32_t which) const)[4];
  const float (*getSubmarineMtx() const)[4] { return jointMtx(kJointSubmarine); }
  const float (*getDuckMtx() const)[4] { return jointMtx(kJointDuck); }
  const float (*getJrMtx() const)[4] { return jointMtx(kJointJr); }
  // The inner-wall sector (0..29) and the active grip of a hero at `point`; false when the hero
  // is below the wall or on the axis.
  bool sectorOf(const Vec& point, std::int32_t* sector, std::int32_t* grip) const;
  // The two inner-wall slices beside the hero in the grid, the rest out; the hero's grip active.
  void updateInnerCollision(const Vec* hero);

  BathtubParams mParams;
  BathtubGrip* mGrips[kGrips] = {};
  float mAngles[2 * kGrips];
  TubFrame mTubFrame;
  float mQuat[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  Vec mAngVel{0.0f, 0.0f, 0.0f};
  std::int32_t mReactionTimer = 0;
  std::int32_t mLaunchStopTimer = 0;
  std::int32_t mReleaseTimer = 0;
  std::int32_t mReleaseTotal = 1;
  std::int32_t mRecoverTimer = 0;
  std::int32_t mRecoverTotal = 1;
  Vec mFountain{0.0f, 0.0f, 0.0f};
  Vec mStarPoint{0.0f, 0.0f, 0.0f};
  // The grips' effect model's animations ("stand_effect" folder), shared; null without the folder.
  TAnmModelData* mEffectData = nullptr;
  // The big shine riding the "star" joint, drawn three times its size; null without its file.
  TAnmModel* mShine = nullptr;
  std::int32_t mShineBody = -1;
  std::int32_t mJoints[kJointCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::int32_t mOverturnCountdown = 0;
  // Animations of the overturn's chain that ended (0 to 2).
  std::int32_t mOverturnSteps = 0;
  // The camera's demo last traced after the overturn.
  const char* mTracedDemo = nullptr;
  std::uint8_t mOverturned = 0;
  std::uint8_t mReady = 0;
  std::uint8_t mHoldsHero = 0;
  std::uint32_t mMessageFlags = 0;
  // The balloons shown, in order: at most one per message flag. A fixed array, as the stage's heap
  // current while the tub plays could not take back a growing one's old storage.
  std::int32_t mBalloonsShown[32] = {};
  std::int32_t mBalloonCount = 0;
  Mtx mTakeMtx{};
  // Slice i covers 12 degrees of the inner wall; null until load.
  TDynamicCollisionBody* mInner[kSlices] = {};
  TBathtubBoss* mBoss = nullptr;
  TBathtubKillers* mKillers = nullptr;
  bool mFightBound = false;
  bool mFightMissingSaid = false;
  std::int32_t mTracedCount = -1;

private:
  bool bossRocking() const;
  bool bossOutOfNerve() const;
  void findFight();
  void traceGrips();
  void traceTilt() const;
  // The overturn's animation started (1, 2 or 3).
  void traceOverturnAnim() const;
};

// The standing grips' places of the last movement pass with KVR_PORT_BOSSTRACE set, for the
// automation's boss bot (which ignores data 10 or more frames old). Game thread only.
struct TBathtubGripTrace {
  std::uint32_t frame = 0;
  std::int32_t count = 0;
  Vec points[5] = {};
};
const TBathtubGripTrace& bathtubGripTrace();

// The scene's tub by its name, null without one; the ready one only once its load is done.
Bathtub* findBathtub();
Bathtub* findReadyBathtub();
TNameRef* makeBathtub(const char* defaultName);
