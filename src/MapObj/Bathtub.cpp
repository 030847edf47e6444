// The final arena's tub: its rigid-body tilt, its grips and the calls between it and the fight.
#include "MapObj/Bathtub.h"
#include "MapObj/AnimsByName.h"
#include "MapObj/MapObjUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Camera/CameraQuake.h"
#include "Camera/PolarSubCamera.h"
#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Screen/KXConsole.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/BathtubFight.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "port/automation.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/route.h"

namespace {

// バスタブ, グラスク, バスタブキラーマネージャー.
constexpr char kTubName[] = "\x83\x6F\x83\x58\x83\x5E\x83\x75";
// findFight hashes these bytes and searches the name tree for them, so they have to match the
// placed object's name byte for byte. An edited string makes the boss count as absent.
constexpr char kBossName[] = "\x83\x4F\x83\x89\x83\x58\x83\x4E";
constexpr char kKillersName[] =
    "\x83\x6F\x83\x58\x83\x5E\x83\x75\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// 壊れかけのバスタブの取っ手, バスタブの足場の一部（弱点）, バスタブの足場の一部（壊れない）.
constexpr char kGripName[] =
    "\x89\xF3\x82\xEA\x82\xA9\x82\xAF\x82\xCC\x83\x6F\x83\x58\x83\x5E\x83\x75\x82\xCC"
    "\x8E\xE6\x82\xC1\x8E\xE8";
constexpr char kWeakName[] =
    "\x83\x6F\x83\x58\x83\x5E\x83\x75\x82\xCC\x91\xAB\x8F\xEA\x82\xCC\x88\xEA\x95\x94"
    "\x81\x69\x8E\xE3\x93\x5F\x81\x6A";
constexpr char kSolidName[] =
    "\x83\x6F\x83\x58\x83\x5E\x83\x75\x82\xCC\x91\xAB\x8F\xEA\x82\xCC\x88\xEA\x95\x94"
    "\x81\x69\x89\xF3\x82\xEA\x82\xC8\x82\xA2\x81\x6A";

// Slice i of the inner wall comes from file i mod 6.
constexpr const char* kInnerFiles[6] = {
    "/scene/mapObj/bath_col_inside3.col", "/scene/mapObj/bath_col_inside2.col", "/scene/mapObj/bath_col_inside1.col",
    "/scene/mapObj/bath_col_inside6.col", "/scene/mapObj/bath_col_inside5.col", "/scene/mapObj/bath_col_inside4.col",
};

// The tub's model joints, in the order of Bathtub::kJointRuvio...
constexpr const char* kTubJoints[Bathtub::kJointCount] = {"ruvio",  "star",   "submarin", "ahiru",  "Jr",    "grask",
                                                         "water1", "water2", "water3",   "water4", "water5"};
// The fountain of grip i rises at the tub's joint water4, water5, water1, water2, water3.
constexpr std::int32_t kGripFountainJoint[5] = {3, 4, 0, 1, 2};
// Effects: the steam over an upright tub, a cracking grip's fountain, a grip's break (two), and
// the big shine's two as the tub overturns. 446, 447, 296 and 297 live as long as asked for each
// frame.
constexpr std::int32_t kEffectSteam = 446, kEffectFountain = 447, kEffectBreakA = 246, kEffectBreakB = 247,
                       kEffectShineA = 296, kEffectShineB = 297;
constexpr std::uint8_t kEffectKept = 1;
constexpr std::uint32_t kSoundGripHit = 14369, kSoundGripBreak = 12301, kSoundStar = 33217;
constexpr char kShineFolder[] = "/scene/map/map/shine";
constexpr char kShineModel[] = "/scene/map/map/shine/shine_3bai.bmd";
constexpr char kEffectFolder[] = "/scene/map/map/stand_effect";
constexpr char kEffectModel[] = "/scene/map/map/stand_effect/stand_effect.bmd";
constexpr char kEffectAnims[] = "stand_effect";
// The effect's joint, texture-matrix and TEV-colour animations, at six times the frame's pace.
constexpr unsigned kEffectAnimKinds = (1u << kAnmBck) | (1u << kAnmBtk) | (1u << kAnmBrk);
// startBreak multiplies this by getSixtiethsPerFrame, so the effect's pace in real time does not
// depend on the frame rate.
constexpr float kEffectRate = 6.0f;
// The loader flags of the tub's own models (the shine, the grips' effect).
constexpr std::uint32_t kShineLoaderFlags = 0x10020000u;
constexpr float kShineScale = 3.0f;
// "grask_last2": the demo camera of the overturn; the stage's outcome after it.
constexpr char kOverturnCamera[] = "grask_last2";
constexpr std::uint8_t kOverturnOutcome = 14;
constexpr std::int16_t kHeldFacing = 0x7fff;

constexpr float kTubDegToRad = 0.017453292f;
constexpr std::uint32_t kMsgTrample = 0, kMsgHipDrop = 1, kMsgSuperHipDrop = 3, kMsgTake = 4;

bool bossTraceOn() {
  // The environment is read once, at the first call. Setting the variable later in the run has no
  // effect.
  static const bool on = std::getenv("KVR_PORT_BOSSTRACE") != nullptr;
  return on;
}

// The last result of traceGrips. It is refreshed in the control pass while the boss trace is on
// and otherwise keeps its previous contents.
TBathtubGripTrace gGripTrace;

// Unit length, or zero when the squared length is at most 2^-18.
Vec normalisedOrZero(const Vec& v) {
  const float l2 = vec3Dot(v, v);
  // Callers rely on the zero vector. In updateTilt the axis has length sin(tilt), so a tilt under
  // about 0.11 degrees (length 2^-9) gives no rebound instead of a direction made of rounding
  // noise.
  if (l2 <= kBathDegenerateLength2) return {0.0f, 0.0f, 0.0f};
  const float k = 1.0f / std::sqrt(l2);
  return {v.x * k, v.y * k, v.z * k};
}
// t times a yaw by `angle` radians (the grips and the inner wall's slices on the tub).
void mulYaw(const float (*t)[4], float angle, Mtx out) {
  // Column 0 becomes x cos - z sin and column 2 becomes x sin + z cos, so the local z axis swings
  // towards x as the angle grows. Each row is read in full before it is written, so `out` may be
  // the same matrix as `t`.
  const float c = std::cos(angle), s = std::sin(angle);
  for (int r = 0; r < 3; ++r) {
    const float x = t[r][0], y = t[r][1], z = t[r][2], w = t[r][3];
    out[r][0] = x * c - z * s;
    out[r][1] = y;
    out[r][2] = x * s + z * c;
    out[r][3] = w;
  }
}

// A per-frame body entered at a matrix for this frame (the grid empties its per-frame lists).
void placeBody(TDynamicCollisionBody* body, const float (*m)[4]) {
  body->enter();
  body->setMatrix(m);
  body->enterWhereItStands();
}

// Index of the named joint in the model of `model`, -1 without it.
std::int32_t jointIndex(const TAnmModel* model, const char* name) {
  const Z3DModelInstance* instance = model != nullptr ? model->mModel : nullptr;
  const Z3DModelResource* data = instance != nullptr ? instance->mModel : nullptr;
  // The joint matrices are tested here as well, so an index other than -1 can be used on
  // mJointMatrices without another check, as long as the model stays the same.
  if (data == nullptr || data->mJointNames == nullptr || instance->mJointMatrices == nullptr) return -1;
  const std::int32_t j = data->mJointNames->indexOf(name);
  return j >= 0 && j < data->mJointCount ? j : -1;
}

// Rounding can push the y of an up axis slightly past 1, where acos returns NaN. That NaN would
// spread through the angular velocity into the quaternion and stay there.
float clampUnit(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }

// v rotated about the unit axis n by `angle` radians.
Vec rotateAbout(const Vec& v, const Vec& n, float angle) {
  // Rodrigues' formula: v cos + (n x v) sin + n (n.v)(1 - cos). It holds only for a unit n. For
  // example, the y axis turned 90 degrees about x gives z.
  const float c = std::cos(angle), s = std::sin(angle);
  const Vec nxv = vec3Cross(n, v);
  const float nv = vec3Dot(n, v) * (1.0f - c);
  return {v.x * c + nxv.x * s + n.x * nv, v.y * c + nxv.y * s + n.y * nv, v.z * c + nxv.z * s + n.z * nv};
}

// The second column of the rotation matrix of q = (x, y, z, w), which is the tub's up axis in the
// world. A zero quaternion gives (0, 1, 0), the same as an upright tub.
Vec upOf(const float q[4]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
}

// A degenerate quaternion becomes all zeros rather than being divided by almost nothing.
// setModelBaseMtx and upOf both turn that into the upright pose, so the tub stays finite.
void normaliseQuat(float q[4]) {
  const float l2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (l2 <= kBathDegenerateLength2) {
    q[0] = q[1] = q[2] = q[3] = 0.0f;
    return;
  }
  const float k = 1.0f / std::sqrt(l2);
  for (int i = 0; i < 4; ++i) q[i] *= k;
}

// The shortest way round between two angles in degrees. Adding 540 keeps the fmod argument
// positive for angles within one turn of each other. For 170 and -170: 340 + 540 = 880, modulo 360
// is 160, less 180 is -20, so the distance is 20.
float angleDistance(float a, float b) {
  const float d = std::fabs(std::fmod(a - b + 540.0f, 360.0f) - 180.0f);
  return d > 360.0f ? 360.0f : d;
}

void showBalloon(std::int32_t id) {
  TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr && director->mConsole != nullptr) director->mConsole->startBalloonMessage(id, true);
}

void startSoundAt(std::uint32_t id, const Vec& at) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, &at, 4, nullptr, 0, 4);
}

// Decides by the owner of the triangle under the hero. The tub owns the inner wall's bodies while
// each grip part owns its own, so the tub, the grips and their parts all have to be compared. In
// the air, or on ground without an owner, the answer is no.
bool heroOnTub(const Bathtub& tub) {
  if (!isPlayerOnGround()) return false;
  const TCollisionTriangle* ground = getPlayerGroundPolygon();
  if (ground == nullptr || ground->mOwner == nullptr) return false;
  if (ground->mOwner == &tub) return true;
  for (const BathtubGrip* grip : tub.mGrips) {
    if (grip == nullptr) continue;
    if (ground->mOwner == grip) return true;
    for (const BathtubGripPart* part : grip->mParts)
      if (ground->mOwner == part) return true;
  }
  return false;
}

}  // namespace

// ---- Grip parts ---------------------------------------------------------------------------------

BathtubGripPart::BathtubGripPart(BathtubGrip* owner, std::int32_t index, bool weak)
    : TLiveActor(weak ? kWeakName : kSolidName), mOwner(owner), mIndex(index), mWeak(weak) {}

// Only a weak part lets a super hip drop through as such. On a solid part it is lowered to an
// ordinary hip drop, so the grip passes it to the tub's takeHit and does not break.
bool BathtubGripPart::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (!mWeak && message == kMsgSuperHipDrop) message = kMsgHipDrop;
  return mOwner->receiveMessage(sender, message);
}

// mIndex restarts at 0 for the weak parts, so weak part i shares the joint of solid part i and
// moves with it.
const float (*BathtubGripPart::getTakeMtx() const)[4] { return mOwner->partMtx(mIndex); }

BathtubGripPart::~BathtubGripPart() { delete mBody; }

// ---- Grips --------------------------------------------------------------------------------------

BathtubGrip::BathtubGrip(Bathtub* tub, float angle) : MapObjBase(kGripName), mTub(tub), mAngle(angle) {
  // The solid parts must fill the front of mParts: traceGrips finds the weak ones from kSolidParts
  // on. The parts get no collision body here; initModelAndParts adds it.
  for (std::int32_t i = 0; i < kSolidParts; ++i) mParts[i] = new BathtubGripPart(this, i, false);
  for (std::int32_t i = 0; i < kWeakParts; ++i) mParts[kSolidParts + i] = new BathtubGripPart(this, i, true);
  setModelBaseMtx();
}

BathtubGrip::~BathtubGrip() {
  delete mEffect;
  for (BathtubGripPart* part : mParts) delete part;
}

// The control pass is withheld from the base class because the tub steps its grips itself in
// Bathtub::executeState; passing it on would step them twice. The effect still gets every pass,
// after its base matrix has been brought up to the grip's.
void BathtubGrip::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags & ~kZSGPassControl, context);
  if (mEffectFinished != 0 || mEffect == nullptr || mEffect->mModel == nullptr) return;
  if ((passFlags & kZSGPassControl) != 0) {
    std::memcpy(mEffect->mModel->mBaseMatrix, mBaseMtx, sizeof(Mtx));
    // The end of the effect counts only once a break has begun. The flag then stops the effect
    // being performed until resetStanding clears it.
    if ((mHitCounter > 0 || mCracking != 0) && mEffect->willAnmEnd(kAnmBck, nullptr)) mEffectFinished = 1;
  }
  mEffect->perform(passFlags, &context);
}

void BathtubGrip::initModelAndParts() {
  // The grip draws on the tub's manager's files; the tub moves and draws it, so it joins no list.
  mManager = mTub->mManager;
  // The manager has to be set before this call, since the grip's model comes from the manager's
  // files. The joint lookups below in turn need the model this call creates.
  initMapObjWithName("stand_break");
  if (mEffect == nullptr && mTub->mEffectData != nullptr)
    mEffect = createAnmModel(kEffectModel, mTub->mEffectData, 0, kShineLoaderFlags);
  for (std::int32_t i = 0; i < kSolidParts; ++i) {
    char joint[8];
    std::snprintf(joint, sizeof joint, "c%d", static_cast<int>(i + 1));
    mJoints[i] = jointIndex(mAnmModel, joint);
  }
  // Solid part 0 loads stand_break_c1.col and weak part 0 loads stand_break_b1.col; partMtx(0)
  // places both on joint c1. Parts that already have a body are passed over, so a second call does
  // not leak them.
  for (BathtubGripPart* part : mParts) {
    if (part->mBody != nullptr) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/scene/mapObj/stand_break_%c%d.col", part->mWeak ? 'b' : 'c',
                  static_cast<int>(part->mIndex + 1));
    part->mBody = new (std::nothrow) TDynamicCollisionBody();
    if (part->mBody != nullptr) part->mBody->initFromFile(path, 0, part);
  }
  setModelBaseMtx();
  appear();
  startAnimHeld(0);
}

// Falls back to the grip's own base matrix when the model, the index or the joint is missing, so
// callers get a usable matrix and need no null test. The pointer refers to live storage that
// changes as the grip is posed.
const float (*BathtubGrip::partMtx(std::int32_t index) const)[4] {
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr || index < 0 || index >= kSolidParts || mJoints[index] < 0) return mBaseMtx;
  return model->mJointMatrices[mJoints[index]];
}

void BathtubGrip::removeBodies() {
  for (BathtubGripPart* part : mParts)
    if (part->mBody != nullptr) part->mBody->leave();
}

// The grip's matrix is the tub's times a yaw, so it has to be rebuilt after the tub's matrix has
// moved. The constructor calls this too, which needs the tub's matrix to be set before any grip is
// made.
void BathtubGrip::setModelBaseMtx() {
  mulYaw(mTub->getTakeMtx(), mAngle * kTubDegToRad, mBaseMtx);
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    std::memcpy(mAnmModel->mModel->mBaseMatrix, mBaseMtx, sizeof(Mtx));
    mAnmModel->mModel->mScale = mTub->mScale;
  }
}

bool BathtubGrip::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgTrample || message == kMsgHipDrop) return mTub->takeHit(message);
  if (message != kMsgSuperHipDrop) return false;
  if (bossTraceOn())
    port::automation::log(2, "[boss] bathtub grip %p got a super hip drop (cracking %d, standing %d)\n",
                          static_cast<void*>(this), mCracking, mStanding);
  // A grip that is counting down, cracking or gone ignores further super hip drops, so one grip
  // cannot be counted as broken twice.
  if (mCracking != 0 || mStanding == 0) return false;
  if (const Vec* hero = currentPlayerPosition()) mHitPoint = *hero;
  startSoundAt(kSoundGripHit, mHitPoint);
  // Counts the other grips already broken. With four gone this hit is on the last one, and the tub
  // overturns instead of starting an ordinary break.
  std::int32_t others = 0;
  for (const BathtubGrip* grip : mTub->mGrips)
    if (grip != nullptr && grip != this && grip->mStanding == 0) ++others;
  const BathtubParams& p = mTub->mParams;
  if (others >= 4) {
    mTub->overturn();
    return true;
  }
  // The tub and boss react before startBreak clears mStanding, so countBrokenGrips does not yet
  // include this grip during that call.
  mTub->reactToGripBreak();
  // The first two breaks share a count; breakCount3 and animSpeed4 never come up (a fifth overturns).
  static constexpr int kCount[4] = {0, 0, 1, 2};
  // With `others` at 0, 1, 2 and 3 the counts are breakCount0, 0, 1 and 2 and the speeds
  // animSpeed0 to 3. The third break, for example, has others = 2 and uses breakCount1 with
  // animSpeed2.
  const TParamT<std::int32_t>* counts[3] = {&p.breakCount0, &p.breakCount1, &p.breakCount2};
  const TParamT<float>* speeds[4] = {&p.animSpeed0, &p.animSpeed1, &p.animSpeed2, &p.animSpeed3};
  startBreak(others, counts[kCount[others]]->get(), speeds[others]->get());
  return true;
}

// Starts the countdown to the crack. mStanding drops at once, so the grip counts as broken while
// it still carries collision; mDead follows only when the break animation has ended. The animation
// index swaps the first two: broken 0, 1, 2, 3 gives 1, 0, 2, 3.
void BathtubGrip::startBreak(std::int32_t broken, std::int32_t count, float speed) {
  mBreakCount = count;
  mAnimSpeed = speed;
  mHitCounter = 1;
  mCracking = 0;
  mStanding = 0;
  mBreakAnim = static_cast<std::int16_t>(broken == 0 ? 1 : (broken == 1 ? 0 : broken));
  if (mEffect != nullptr) {
    startAnimsByName(mEffect, kEffectAnims, kEffectAnimKinds);
    for (std::int32_t kind : {kAnmBck, kAnmBtk, kAnmBrk})
      if (Z3DFramePlayer* frames = mEffect->getAnmFrameCtrl(kind)) frames->mRate = kEffectRate * getSixtiethsPerFrame();
  }
  if (mAnmModel != nullptr) startAnimHeld(static_cast<std::uint16_t>(mBreakAnim));
}

// Puts back every flag a break changes, including mEffectFinished, so that the effect can play
// again. It must come before startBreak on a killed grip, because startBreak leaves mDead set and
// executeState stops at a dead grip.
void BathtubGrip::resetStanding() {
  mStanding = 1;
  mCracking = 0;
  mDead = 0;
  mBreakAnim = 0;
  mAnimSpeed = 1.0f;
  mBreakCount = 100;
  mHitCounter = 0;
  mEffectFinished = 0;
  // A killed grip shown again (the overturn's last break).
  if (isDead()) makeObjAppeared();
  if (mAnmModel != nullptr) startAnimHeld(0);
}

// One step of the grip, called by the tub after it has moved. The grip passes through standing,
// counting (mHitCounter > 0), cracking and then dead or standing again. The bodies are placed anew
// in each active step, so they follow the tilt.
void BathtubGrip::executeState() {
  setModelBaseMtx();
  MapObjBase::executeState();
  if (mDead != 0) {
    removeBodies();
    return;
  }
  if (mActive != 0) {
    for (BathtubGripPart* part : mParts)
      if (part->mBody != nullptr) placeBody(part->mBody, partMtx(part->mIndex));
  } else {
    removeBodies();
  }
  Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  if (mCracking != 0) {
    // Without a model the break has no length: it ends at once.
    if (frames == nullptr || isAnimEnd()) {
      if (mTub->mParams.resetGrip.get() == 0) {
        kill();
      } else {
        resetStanding();
      }
      return;
    }
    // The animation stood still at rate 0 until now. The rate is written again in every cracking
    // step, so it follows a changing frame rate.
    frames->mRate = getSixtiethsPerFrame() * mAnimSpeed * 0.5f;
    const float(*weak)[4] = partMtx(0);
    // The grip's position is moved to its first part's joint, so the breaking sound comes from the
    // falling piece.
    mPosition = {weak[0][3], weak[1][3], weak[2][3]};
    startSoundAt(kSoundGripBreak, mPosition);
    if (gApplication.mRumble != nullptr) gApplication.mRumble->startAtPos(8, &mHitPoint);
    return;
  }
  if (frames != nullptr) frames->mRate = 0.0f;
  if (mHitCounter <= 0) {
    if (frames != nullptr) frames->mFrame = 0.0f;
    return;
  }
  // The crack pose while the count runs.
  if (frames != nullptr) frames->mFrame = 1.0f;
  // startBreak leaves the counter at 1, so the crack starts in step number mBreakCount. With a
  // count of 2, the first step makes it 2 and the second makes it 3, which exceeds 2.
  ++mHitCounter;
  if (mHitCounter > mBreakCount) {
    mCracking = 1;
    mHitCounter = 0;
    if (gParticleManager != nullptr) {
      gParticleManager->emitAndBindToMtx(kEffectBreakA, mBaseMtx, 0, this);
      gParticleManager->emitAndBindToMtx(kEffectBreakB, mBaseMtx, 0, this);
    }
  }
}

// Takes the grip out of play but leaves mStanding as it was. A grip killed by the overturn before
// it broke is therefore not counted by countBrokenGrips.
void BathtubGrip::kill() {
  mDead = 1;
  makeObjDead();
  removeBodies();
}

// ---- The tub ------------------------------------------------------------------------------------

Bathtub::Bathtub(const char* name) : MapObjBase(name) {
  // The first kGrips angles are the grips' (-144, -72, 0, 72, 144 degrees) and the rest are the
  // gaps midway between them (-180, -108, -36, 36, 108). nearestGripAngle searches the first half
  // and nearGapAngle the second.
  for (std::int32_t i = 0; i < kGrips; ++i) {
    mAngles[i] = (static_cast<float>(i) + 0.5f) * 72.0f - 180.0f;
    mAngles[kGrips + i] = static_cast<float>(i) * 72.0f - 180.0f;
  }
  // Has to run before any grip exists, since a grip's constructor reads this matrix.
  setModelBaseMtx();
}

Bathtub::~Bathtub() {
  delete mShine;
  for (BathtubGrip* grip : mGrips) delete grip;
  // After the grips: their effect models play from it.
  delete mEffectData;
  for (TDynamicCollisionBody* body : mInner) delete body;
}

// The order matters: the effect data must be loaded before the grips build their models from it,
// and the grips must exist before they are initialised. The null tests let a repeated load keep
// what it already has instead of leaking it.
void Bathtub::load(ZSPInputStream& stream) {
  mReactionTimer = 0;
  MapObjBase::load(stream);
  // Back to the placement, without the load's ground adjustment.
  mPosition = mInitialPos;
  if (!mParams.load()) {
    // No file: the defaults stay.
  }
  mParams.keepFiniteFloats(BathtubParams());
  for (std::int32_t i = 0; i < kSlices; ++i) {
    if (mInner[i] != nullptr) continue;
    mInner[i] = new (std::nothrow) TDynamicCollisionBody();
    if (mInner[i] != nullptr) mInner[i]->initFromFile(kInnerFiles[i % 6], 0, this);
  }
  if (mEffectData == nullptr) {
    mEffectData = new (std::nothrow) TAnmModelData();
    if (mEffectData != nullptr) mEffectData->load(kEffectFolder, nullptr);
  }
  makeGrips();
  for (BathtubGrip* grip : mGrips)
    if (grip != nullptr) grip->initModelAndParts();
  for (std::int32_t j = 0; j < kJointCount; ++j) mJoints[j] = jointIndex(mAnmModel, kTubJoints[j]);
  if (mShine == nullptr) {
    mShine = createAnmModelWithAnims(kShineFolder, kShineModel, 0, kShineLoaderFlags);
    mShineBody = jointIndex(mShine, "body");
  }
  setModelBaseMtx();
  traceMapObj("mapobj6", "bathtub-ready", *this);
}

// The frame is built from the current matrix, and only then is the water depth replaced, because
// updateTubFrame would overwrite it. The value lasts until the next updateTubFrame. mReady is what
// findReadyBathtub waits for.
void Bathtub::makeGrips() {
  mTubFrame = TubFrame();
  for (std::int32_t i = 0; i < kGrips; ++i) {
    if (mGrips[i] == nullptr) mGrips[i] = new (std::nothrow) BathtubGrip(this, mAngles[i]);
  }
  setModelBaseMtx();
  updateTubFrame();
  mTubFrame.waterDepth = 826.91205f;
  mReady = 1;
}

void Bathtub::afterLoad() {
  MapObjBase::afterLoad();
  registerParticleOnce("/scene/map/map/ms_lgk_yuge1.zpa", kEffectSteam);
  registerParticleOnce("/scene/map/map/ms_gk_funsui.zpa", kEffectFountain);
  registerParticleOnce("/scene/map/map/ms_gk_break_a.zpa", kEffectBreakA);
  registerParticleOnce("/scene/map/map/ms_gk_break_b.zpa", kEffectBreakB);
  findFight();
}

// Returns null without the model or the joint, unlike BathtubGrip::partMtx, so each caller has to
// test the result.
const float (*Bathtub::jointMtx(std::int32_t which) const)[4] {
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr || which < 0 || which >= kJointCount || mJoints[which] < 0) return nullptr;
  return model->mJointMatrices[mJoints[which]];
}

// A null argument is accepted. mFightBound is set even then, so perform does not repeat the search
// in each frame, and the report is printed once.
void Bathtub::bindFight(TBathtubBoss* boss, TBathtubKillers* killers) {
  mBoss = boss;
  mKillers = killers;
  mFightBound = true;
  if ((boss == nullptr || killers == nullptr) && !mFightMissingSaid) {
    mFightMissingSaid = true;
    OSPrintReport(
        "[port] bathtub: %s%s%s missing from the stage; the boss counts as not rocking the tub and out of "
        "its rocking nerve, and no bullet flies\n",
        boss == nullptr ? "the boss" : "", boss == nullptr && killers == nullptr ? " and " : "",
        killers == nullptr ? "the bullet manager" : "");
  }
}

// The search only settles whether each object is present in the stage; the objects found are not
// themselves used as the fight's interfaces.
void Bathtub::findFight() {
  TNameRef* boss = TNameRefFactory::searchRoot(TNameRef::hashName(kBossName), kBossName);
  TNameRef* killers = TNameRefFactory::searchRoot(TNameRef::hashName(kKillersName), kKillersName);
  bindFight(boss != nullptr ? &bathtubBossStandIn() : nullptr, killers != nullptr ? &bathtubKillersStandIn() : nullptr);
}

// Without a boss these two answer "not rocking" and "out of the nerve", so the water stays level
// and the attack queries are not blocked for ever.
bool Bathtub::bossRocking() const { return mBoss != nullptr && mBoss->isRockingBathtub(); }
bool Bathtub::bossOutOfNerve() const { return mBoss == nullptr || mBoss->isOutOfRockingNerve(); }

// A grip that could not be allocated is counted neither as broken nor as standing.
std::int32_t Bathtub::countBrokenGrips() const {
  std::int32_t n = 0;
  for (const BathtubGrip* grip : mGrips)
    if (grip != nullptr && grip->mStanding == 0) ++n;
  return n;
}

// The angle runs from +z towards +x, and the side at that angle sinks. At 90 degrees the cosine is
// 0 and only z falls, as under a weight on the +x side. The 16-bit cast wraps whole turns: 270
// degrees is 49152, which becomes -16384, the same direction.
void Bathtub::applyImpulse(float angleDeg, float strength) {
  if (mOverturned != 0) return;
  const auto a = static_cast<std::int16_t>(static_cast<std::int32_t>(angleDeg * 65536.0f / 360.0f));
  mAngVel.x += ZMathCosS16(a) * strength * 0.0001f;
  mAngVel.z -= ZMathSinS16(a) * strength * 0.0001f;
}

// Adds to the point's offset only the part of `vector` at right angles to it, then measures the
// sum in the tub's own x and z axes, so the angle follows the tilt. A zero vector gives the angle
// of the point itself. The result is in degrees, from -180 up to 180.
float Bathtub::angleAround(const Vec& point, const Vec& vector) const {
  const Vec t = {mTakeMtx[0][3], mTakeMtx[1][3], mTakeMtx[2][3]};
  const Vec r = vec3Sub(point, t);
  const Vec n = normalisedOrZero(r);
  const float nv = vec3Dot(n, vector);
  const Vec v = {r.x + vector.x - n.x * nv, r.y + vector.y - n.y * nv, r.z + vector.z - n.z * nv};
  const Vec c0 = {mTakeMtx[0][0], mTakeMtx[1][0], mTakeMtx[2][0]};
  const Vec c2 = {mTakeMtx[0][2], mTakeMtx[1][2], mTakeMtx[2][2]};
  return static_cast<float>(atan2S16(vec3Dot(v, c2), vec3Dot(v, c0))) * (360.0f / 65536.0f);
}

// At equal distance the lower index wins. An angle of -100 is 44 from grip 0 and 28 from grip 1,
// so the answer is -72.
float Bathtub::nearestGripAngle(const Vec& point, const Vec& vector) const {
  const float a = angleAround(point, vector);
  float best = mAngles[0], bestD = angleDistance(a, mAngles[0]);
  for (std::int32_t i = 1; i < kGrips; ++i) {
    const float d = angleDistance(a, mAngles[i]);
    if (d < bestD) best = mAngles[i], bestD = d;
  }
  return best;
}

// Writes `out` only on success, and the limit itself is outside. With a limit of 18, an angle of
// 170 is 10 away from the gap at -180 and passes, while -160 is 20 away and fails.
bool Bathtub::nearGapAngle(const Vec& point, const Vec& vector, float limit, float* out) const {
  const float a = angleAround(point, vector);
  float best = mAngles[kGrips], bestD = angleDistance(a, best);
  for (std::int32_t i = 1; i < kGrips; ++i) {
    const float d = angleDistance(a, mAngles[kGrips + i]);
    if (d < bestD) best = mAngles[kGrips + i], bestD = d;
  }
  if (bestD >= limit) return false;
  *out = best;
  return true;
}

// The hero has to be within 18 degrees of a gap and at least 4200 from the tub's axis, measured in
// its tilted plane. Up to 4700 that is enough. Farther out the tub must also be within about 8
// degrees of upright (cosine above 0.99), the hero in none of three states and not charging a
// trigger nozzle, and no bullet active.
bool Bathtub::isHeroInKillerRange() const {
  const Vec* hero = currentPlayerPosition();
  if (hero == nullptr) return false;
  float gap = 0.0f;
  if (!nearGapAngle(*hero, {0.0f, 0.0f, 0.0f}, 18.0f, &gap)) return false;
  const Vec r = vec3Sub(*hero, mTubFrame.position);
  const float hx = vec3Dot(r, mTubFrame.axisX), hz = vec3Dot(r, mTubFrame.axisZ);
  const float h = std::sqrt(hx * hx + hz * hz);
  if (h < 4200.0f) return false;
  if (h <= 4700.0f) return true;
  if (!(mTubFrame.axisY.y > 0.99f)) return false;
  const std::uint32_t status = getPlayerStatus();
  if (status == 0x88b || status == 0x88d || status == 0x8008a9) return false;
  // A charging trigger nozzle keeps the bullets off too.
  if (const TWaterGun* gun = getPlayerWaterGun()) {
    const auto* trigger = dynamic_cast<const TWaterNozzleTrigger*>(gun->getCurrentNozzle());
    if (trigger != nullptr && trigger->getKind() == TWaterNozzle::kTrigger && trigger->mCharge > 0.0f) return false;
  }
  return mKillers == nullptr || mKillers->countActive() == 0;
}

// Gives 0 for no attack, otherwise the broken grips held to 1 to 3, plus one. No broken grip gives
// 2 and four give 4.
std::int32_t Bathtub::getJrAttackLevel() const {
  if (mOverturned != 0 || !bossOutOfNerve() || mLaunchStopTimer >= 1) return 0;
  std::int32_t b = countBrokenGrips();
  if (b < 1) b = 1;
  if (b > 3) b = 3;
  return b + 1;
}

// With four grips broken the answer is 8 whatever the hero's place and the tilt timers. Below that
// those can refuse the attack, and 1, 2 or 3 broken grips give 4, 6 or 8.
std::int32_t Bathtub::getAttackChoice() const {
  if (mOverturned != 0 || !bossOutOfNerve() || mLaunchStopTimer >= 1) return 0;
  const std::int32_t b = countBrokenGrips();
  if (b >= 4) return 8;
  if (isHeroInKillerRange() || mReleaseTimer > 0 || mRecoverTimer > 0 || b == 0) return 0;
  return 2 * b + 2;
}

// Starts a release, during which updateTilt applies no restoring force and the hero weighs more,
// followed by a recovery. The timers change only if the new release is at least as long as what
// remains, but the hit counts as taken either way. Only a hip drop reaches the boss.
bool Bathtub::takeHit(std::uint32_t message) {
  if (mOverturned != 0) return false;
  const bool hip = message == kMsgHipDrop;
  const std::int32_t release = hip ? mParams.hipdropRelease.get() : mParams.trampleRelease.get();
  // A longer release (a grip break's) runs on.
  if (release >= mReleaseTimer) {
    mReleaseTimer = release;
    mRecoverTimer = mRecoverTotal = hip ? mParams.hipdropRecover.get() : mParams.trampleRecover.get();
    mReleaseTotal = mParams.hipdropRelease.get();
  }
  if (hip && mBoss != nullptr) mBoss->reactToBathtub(0);
  return true;
}

bool Bathtub::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgSuperHipDrop) {
    if (bossTraceOn()) {
      const Vec* hero = currentPlayerPosition();
      const Vec at = hero != nullptr ? *hero : Vec{0.0f, 0.0f, 0.0f};
      port::automation::log(2, "[boss] bathtub (not a grip) got a %s at %.0f %.0f %.0f\n", "super hip drop", at.x, at.y,
                            at.z);
    }
    // Only grips can break, so a super hip drop on the tub itself has the effect of an ordinary
    // one.
    message = kMsgHipDrop;
  }
  if (message == kMsgTrample || message == kMsgHipDrop) return takeHit(message);
  return false;
}

// Unlike takeHit, this replaces the release and recovery whatever was left of them. For 300 steps
// updateTubFrame also leans and shakes the water, and mLaunchStopTimer makes both attack queries
// return 0.
void Bathtub::reactToGripBreak() {
  if (mOverturned != 0) return;
  mReactionTimer = 300;
  mReleaseTimer = mParams.quakeRelease.get();
  mRecoverTimer = mRecoverTotal = mParams.quakeRecover.get();
  mReleaseTotal = mParams.hipdropRelease.get();
  mLaunchStopTimer = mParams.launchStopCount.get();
  if (gpQuakeSet != nullptr) {
    gpQuakeSet->start(37, 1.0f);
    gpQuakeSet->start(38, 1.0f);
  }
  if (gApplication.mRumble != nullptr) gApplication.mRumble->start(4, nullptr);
  launchPlayer({0.0f, 1.0f, 0.0f}, 10.0f);
  if (mBoss != nullptr) mBoss->reactToGripBreak();
  traceMapObj("mapobj6", "bathtub-grip-break", *this);
}

// Runs once; the guard makes later calls do nothing. Setting mOverturned hands the following steps
// to executeOverturned and makes setModelBaseMtx drop the tilt for an upright pose.
void Bathtub::overturn() {
  if (mOverturned != 0) return;
  RSBgm::stopSlots(7, 10);
  showBalloonOnce(port::game_behaviour() == port::kBehaviourJapan ? 0xE0000 + 35 : 35);
  mOverturnCountdown = 10;
  for (BathtubGrip* grip : mGrips)
    if (grip != nullptr) grip->kill();
  if (mGrips[2] != nullptr) {
    // Grip 2 shows its break once more.
    mGrips[2]->resetStanding();
    mGrips[2]->startBreak(0, 2, mParams.animSpeed1.get());
  }
  const std::uint32_t flagsBefore = mLiveFlag;
  mLiveFlag = (mLiveFlag | 0x8u) & ~0x100u;
  port::trace_family("mapobj6", "bathtub overturn flags %#x -> %#x", flagsBefore, mLiveFlag);
  startAnim(kAnimOverturn1);
  mOverturnSteps = 0;
  traceOverturnAnim();
  if (sendPlayerMessage(this, kMsgTake)) mHoldsHero = 1;
  if (gPlayerFacing != nullptr) *gPlayerFacing = kHeldFacing;
  if (TRuvDirector* director = TRuvDirector::current()) {
    director->requestDemoCamera(kOverturnCamera, &mPosition.x, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
    const std::uint16_t finished = director->finishStage(kOverturnOutcome);
    port::trace_family("mapobj6", "bathtub overturn: the director finishes the stage with %u", finished);
  }
  if (mBoss != nullptr) mBoss->startOverturnEnd();
  mOverturned = 1;
  mTubFrame.overturned = 1;
  traceMapObj("mapobj6", "bathtub-overturn", *this);
}

// The turning effect of a downward force at the hero's place: the change in angular velocity is
// along (r.z, 0, -r.x), so his side sinks, and it grows with the distance from the centre. With a
// weight of 1000 and 4000 units towards +x, z falls by 0.04. Height has no influence.
void Bathtub::applyHeroWeight(const Vec& point) {
  float weight = mParams.ruvioWeight.get();
  if (mReleaseTimer > 0) weight += mParams.ruvioDropWeight.get();
  if (weight <= 1e-10f) return;
  const Vec r = vec3Sub(point, mPosition);
  const float k = weight * 1e-8f;
  mAngVel.x += k * r.z;
  mAngVel.z -= k * r.x;
}

// While a release runs there is neither rebound nor damping, so the tub keeps the spin it has and
// the weight adds to it. Afterwards a spring proportional to the tilt turns it back upright.
void Bathtub::updateTilt() {
  if (mReleaseTimer > 0) {
    --mReleaseTimer;
  } else {
    float d = 1.0f;
    if (mRecoverTimer > 0) {
      --mRecoverTimer;
      // The spring returns gradually: with a total of 100 the first recovery step gives 0.01 and
      // the last gives 1. The total is set together with the timer, so it is not zero while the
      // timer is positive.
      d = 1.0f - static_cast<float>(mRecoverTimer) / static_cast<float>(mRecoverTotal);
    }
    const Vec u = upOf(mQuat);
    // This is world up crossed with the tub's up, the axis on which a turn by theta gives the
    // present tilt. The negative factor below therefore turns the tub back.
    const Vec a = normalisedOrZero({u.z, 0.0f, -u.x});
    const float theta = std::acos(clampUnit(u.y));
    const float damp = mParams.angleVelDamp.get();
    const float k = -theta * d * mParams.rebound.get();
    mAngVel = {damp * mAngVel.x + k * a.x, damp * mAngVel.y + k * a.y, damp * mAngVel.z + k * a.z};
  }
  integrateOrientation();
  const Vec u = upOf(mQuat);
  const float theta = std::acos(clampUnit(u.y));
  const float excess = theta - mParams.maxAngle.get() * kTubDegToRad;
  const Vec axis = {u.z, 0.0f, -u.x};
  // Enforces the largest tilt. With a limit of 10 degrees and a tilt of 12, the tub is turned back
  // by 2 about the same axis. The angular velocity is left alone, so the tub can press against the
  // limit until the spring and damping turn it round.
  if (excess > 0.0f && vec3Dot(axis, axis) > kBathDegenerateLength2) {
    const Vec a = normalisedOrZero(axis);
    // r = rotation by -excess about a, applied on the left.
    const float s = -std::sin(excess * 0.5f), c = std::cos(excess * 0.5f);
    const float rx = a.x * s, ry = a.y * s, rz = a.z * s, rw = c;
    const float x = mQuat[0], y = mQuat[1], z = mQuat[2], w = mQuat[3];
    mQuat[0] = rw * x + rx * w + ry * z - rz * y;
    mQuat[1] = rw * y - rx * z + ry * w + rz * x;
    mQuat[2] = rw * z + rx * y - ry * x + rz * w;
    mQuat[3] = rw * w - rx * x - ry * y - rz * z;
  }
  normaliseQuat(mQuat);
}

// One explicit step with the angular velocity in world axes and in radians per call; there is no
// time factor. The step lengthens the quaternion slightly, so it has to be normalised before it is
// used as a rotation.
void Bathtub::integrateOrientation() {
  const Vec& s = mAngVel;
  const float x = mQuat[0], y = mQuat[1], z = mQuat[2], w = mQuat[3];
  // q += 1/2 (0, s) q.
  mQuat[0] += 0.5f * (s.x * w + s.y * z - s.z * y);
  mQuat[1] += 0.5f * (s.y * w + s.z * x - s.x * z);
  mQuat[2] += 0.5f * (s.z * w + s.x * y - s.y * x);
  mQuat[3] += 0.5f * (-(s.x * x + s.y * y + s.z * z));
  normaliseQuat(mQuat);
}

void Bathtub::traceOverturnAnim() const {
  port::trace_family("mapobj6", "bathtub overturn animation %d", static_cast<int>(mOverturnSteps) + 1);
}

float Bathtub::tiltDegrees() const { return std::acos(clampUnit(upOf(mQuat).y)) / kTubDegToRad; }

// Whoever changes the quaternion, the position or mOverturned has to call this before the grips,
// the tub frame or the inner wall are updated, since all of them read mTakeMtx.
void Bathtub::setModelBaseMtx() {
  if (mOverturned != 0) {
    // Upright: yaw only, from the placement, and the place.
    makeRotTransMtx(mTakeMtx, mPosition.x, mPosition.y, mPosition.z, 0, degToAngle16(mRotation.y), 0);
  } else {
    // The usual matrix of a unit quaternion. An all-zero quaternion gives the identity.
    const float x = mQuat[0], y = mQuat[1], z = mQuat[2], w = mQuat[3];
    const float m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    const float pos[3] = {mPosition.x, mPosition.y, mPosition.z};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) mTakeMtx[r][c] = m[r][c];
      mTakeMtx[r][3] = pos[r];
    }
  }
  // The take matrix is the model's base matrix.
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    std::memcpy(mAnmModel->mModel->mBaseMatrix, mTakeMtx, sizeof(Mtx));
    mAnmModel->mModel->mScale = mScale;
  }
}

void Bathtub::updateTubFrame() {
  TubFrame& f = mTubFrame;
  f.position = {mTakeMtx[0][3], mTakeMtx[1][3], mTakeMtx[2][3]};
  f.axisX = {mTakeMtx[0][0], mTakeMtx[1][0], mTakeMtx[2][0]};
  f.axisY = {mTakeMtx[0][1], mTakeMtx[1][1], mTakeMtx[2][1]};
  f.axisZ = {mTakeMtx[0][2], mTakeMtx[1][2], mTakeMtx[2][2]};
  const float arg = 1.0f - f.axisY.y * f.axisY.y;
  // The sine of the tilt. The test keeps rounding from putting a negative number under the root
  // when the tub is upright.
  const float t = arg > 0.0f ? std::sqrt(arg) : 0.0f;
  const float mark = mParams.watermark.get();
  // The depth is the radius times the sine of the tilt, but not below the watermark. At 30 degrees
  // the sine is 0.5, so the depth is half the radius unless the watermark is higher.
  f.waterDepth = (t > mark ? t : mark) * f.radius;
  f.outerHeight = mParams.outerHeight.get();
  f.wave0 = f.wave1 = 0.0f;
  if (bossRocking() || mReactionTimer > 0) {
    // While the boss rocks the tub or a grip break still echoes, the water leans past the tub's
    // own axis by the largest tilt, in the direction the tub already leans. An upright tub has no
    // such direction, so its own axis is used.
    const Vec n = normalisedOrZero(vec3Cross({0.0f, 1.0f, 0.0f}, f.axisY));
    f.waterNormal = vec3Dot(n, n) > 0.0f ? rotateAbout(f.axisY, n, mParams.maxAngle.get() * kTubDegToRad) : f.axisY;
    f.shake = mParams.shake.get();
  } else {
    f.waterNormal = {0.0f, 1.0f, 0.0f};
    f.shake = 0.0f;
  }
  // The recovery timer stands still until the release is over, so this holds from the second half
  // of the release until the recovery ends. With a total of 60 it starts when the release timer
  // reaches 29.
  f.draining = (mReleaseTimer < mReleaseTotal / 2 && mRecoverTimer > 0) ? 1 : 0;
  f.overturned = mOverturned;
  mFountain = {f.position.x, f.position.y - f.waterDepth, f.position.z};
}

// Finds the 12-degree sector and the fifth of the tub that the point is in, by its angle from the
// tub's z axis towards x. It fails below a world height of 300 and on the axis, where there is no
// angle; the outputs are then untouched.
bool Bathtub::sectorOf(const Vec& point, std::int32_t* sector, std::int32_t* grip) const {
  const Vec r = vec3Sub(point, mTubFrame.position);
  const float ax = vec3Dot(r, mTubFrame.axisX), az = vec3Dot(r, mTubFrame.axisZ);
  if (point.y < 300.0f || ax * ax + az * az < 0.01f) return false;
  constexpr float kTwoPi = 6.2831855f;
  float angle = std::atan2(ax, az);
  // At 100 degrees the sector is 8.33 + 0.5 - 1 = 7.83, cut to 7, and the fifth is 1.39, cut to 1.
  // Grip 1 stands at -72, and half a turn further is 108, the middle of that fifth.
  if (angle < 0.0f) angle += kTwoPi;
  *sector = (static_cast<std::int32_t>(angle * 30.0f / kTwoPi + 0.5f - 1.0f) + 30) % 30;
  *grip = (static_cast<std::int32_t>(5.0f * angle / kTwoPi) + 10) % 5;
  return true;
}

bool Bathtub::showBalloonOnce(std::int32_t id) {
  // One bit per message remembers what was shown. 30 uses bit 0 and 45 uses bit 15 (47 modulo 32).
  // 0xE0000 is a multiple of 32, so a message and its Japanese counterpart share a bit. A new id
  // must not fall on a bit in use.
  const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(id + 2) % 32u);
  if ((mMessageFlags & bit) != 0) return false;
  mMessageFlags |= bit;
  mBalloonsShown[mBalloonCount++] = id;
  showBalloon(id);
  return true;
}

// Called in each control pass; showBalloonOnce suppresses the repeats. Once a grip is broken the
// time-based hints no longer come up. The later time limit is tested first, because the earlier
// one would match as well.
void Bathtub::updateBalloons(std::int32_t stageFrames) {
  const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
  const std::int32_t group = japanese ? 0xE0000 : 0;
  const std::int32_t b = countBrokenGrips();
  static constexpr std::int32_t kByBroken[6] = {0, 32, 33, 34, 45, 35};
  if (b > 0) {
    const std::int32_t index = b == 4 && japanese ? 48 : kByBroken[b];
    showBalloonOnce(group + index);
  } else if (stageFrames > 7199) {
    showBalloonOnce(group + 31);
  } else if (stageFrames > 3599) {
    showBalloonOnce(group + 30);
  }
}

void Bathtub::executeOverturned() {
  // The three overturn animations follow one another, and the step count stops at 2, so the last
  // one is not restarted.
  if (isAnimEnd() && mOverturnSteps < 2) {
    ++mOverturnSteps;
    startAnim(mOverturnSteps == 1 ? kAnimOverturn2 : kAnimOverturn3);
    traceOverturnAnim();
  }
  // The demo camera the director started for the overturn, once the camera runs it.
  if (gpCamera != nullptr && gpCamera->mDemoName != mTracedDemo) {
    mTracedDemo = gpCamera->mDemoName;
    if (mTracedDemo != nullptr) port::trace_family("mapobj6", "bathtub overturn camera demo %s", mTracedDemo);
  }
  const float(*star)[4] = jointMtx(kJointStar);
  // The shine's "body" joint; the star joint that carries it without the shine.
  const float(*body)[4] = mShine != nullptr && mShineBody >= 0 ? mShine->mModel->mJointMatrices[mShineBody] : star;
  if (gParticleManager != nullptr && body != nullptr) {
    for (std::int32_t id : {kEffectShineA, kEffectShineB}) {
      if (ZPAParticleEmitter* e = gParticleManager->emitAndBindToMtxPos(id, body, kEffectKept, this))
        e->mEmitterScale = {3.0f, 3.0f, 3.0f};
    }
  }
  if (star != nullptr) mStarPoint = {star[0][3], star[1][3], star[2][3]};
  startSoundAt(kSoundStar, mStarPoint);
  setModelBaseMtx();
  updateTubFrame();
  // With no hero the call takes every slice of the inner wall out and makes all grips inactive, so
  // their bodies are gone from the grips' next step on.
  updateInnerCollision(nullptr);
  // Sent again in each step, so a hero who refused to be taken when the tub overturned is still
  // caught later.
  if (sendPlayerMessage(this, kMsgTake)) mHoldsHero = 1;
  if (gPlayerFacing != nullptr) *gPlayerFacing = kHeldFacing;
  if (mOverturnCountdown > 0) --mOverturnCountdown;
}

// The order carries the frame's tilt through: weight, tilt, matrix, tub frame, inner wall, grips.
// The grips come last because they build their matrices from the tub's and use the active flag
// that updateInnerCollision has just set.
void Bathtub::executeState() {
  if (mOverturned != 0) {
    executeOverturned();
    for (BathtubGrip* grip : mGrips)
      if (grip != nullptr) grip->executeState();
    return;
  }
  if (mReactionTimer > 0) --mReactionTimer;
  if (mLaunchStopTimer > 0) --mLaunchStopTimer;
  const Vec* hero = currentPlayerPosition();
  // A release longer than a hip drop's, as a grip break can give, lets the hero's weight count
  // even while he is in the air, where reactToGripBreak has just thrown him. Otherwise he has to
  // stand on the tub and not be held by it.
  if (hero != nullptr && (mReleaseTimer > mParams.hipdropRelease.get() || (heroOnTub(*this) && mHoldsHero == 0)))
    applyHeroWeight(*hero);
  updateTilt();
  setModelBaseMtx();
  MapObjBase::executeState();
  updateTubFrame();
  if (gParticleManager != nullptr) {
    // Steam rises only while the water's normal is within about 5.7 degrees of the tub's axis
    // (cosine 0.995).
    if (vec3Dot(mTubFrame.waterNormal, mTubFrame.axisY) > 0.995f)
      gParticleManager->emitAndBindToPos(kEffectSteam, &mFountain, kEffectKept, this);
    for (std::int32_t i = 0; i < kGrips; ++i) {
      const float(*water)[4] = jointMtx(kJointWater1 + kGripFountainJoint[i]);
      if (mGrips[i] != nullptr && mGrips[i]->mCracking != 0 && water != nullptr)
        gParticleManager->emitAndBindToMtxPos(kEffectFountain, water, kEffectKept, this);
    }
  }
  updateInnerCollision(mHoldsHero == 0 ? hero : nullptr);
  for (BathtubGrip* grip : mGrips)
    if (grip != nullptr) grip->executeState();
}

// Keeps only the hero's slice and the next one in the collision, with wrap-around: sector 29 keeps
// slices 29 and 0. In the same way only the grip in his fifth is active, so the other grips have
// no bodies.
void Bathtub::updateInnerCollision(const Vec* hero) {
  std::int32_t sector = -1, active = -1;
  if (hero == nullptr || !sectorOf(*hero, &sector, &active)) sector = active = -1;
  for (std::int32_t k = 0; k < kSlices; ++k) {
    TDynamicCollisionBody* body = mInner[k];
    if (body == nullptr) continue;
    if (sector < 0 || (k != sector && k != (sector + 1) % kSlices)) {
      body->leave();
      continue;
    }
    // The tub's matrix times a yaw by (k + 1) x 12 degrees - 180.
    Mtx m;
    // The yaw has to agree with the numbering in sectorOf. For sector 7 the slices 7 and 8 are
    // placed at 96 - 180 = -84 and 108 - 180 = -72 degrees.
    mulYaw(mTakeMtx, static_cast<float>(k + 1) * 6.2831855f / static_cast<float>(kSlices) - 3.1415927f, m);
    placeBody(body, m);
  }
  for (std::int32_t i = 0; i < kGrips; ++i)
    if (mGrips[i] != nullptr) mGrips[i]->setActive(i == active);
}

const TBathtubGripTrace& bathtubGripTrace() { return gGripTrace; }

// Publishes one point for each standing grip and logs the heights every 120 frames, plus the full
// list when their number changes. The result is built in a local copy and stored whole at the end.
void Bathtub::traceGrips() {
  const std::uint32_t frame = port::automation::game().frame();
  TBathtubGripTrace t;
  t.frame = frame;
  for (const BathtubGrip* grip : mGrips) {
    if (grip == nullptr || grip->mStanding == 0) continue;
    // The weak points' average x and z and highest y, scaled about the tub by its scale.
    Vec sum = {0.0f, 0.0f, 0.0f};
    float top = -1e30f;
    for (std::int32_t i = 0; i < BathtubGrip::kWeakParts; ++i) {
      const float(*m)[4] = grip->mParts[BathtubGrip::kSolidParts + i]->getTakeMtx();
      sum.x += m[0][3], sum.z += m[2][3];
      top = m[1][3] > top ? m[1][3] : top;
    }
    const float n = static_cast<float>(BathtubGrip::kWeakParts);
    // The joint positions lack the model's scale here, so it is applied about the tub's position:
    // a tub at height 1000 with scale 2 and a point at 1100 gives 1200.
    t.points[t.count++] = {mPosition.x + (sum.x / n - mPosition.x) * mScale.x,
                           mPosition.y + (top - mPosition.y) * mScale.y,
                           mPosition.z + (sum.z / n - mPosition.z) * mScale.z};
  }
  gGripTrace = t;
  const Vec* hero = currentPlayerPosition();
  const Vec h = hero != nullptr ? *hero : Vec{0.0f, 0.0f, 0.0f};
  if (frame % 120 == 0 && t.count > 0) {
    float y[5] = {};
    for (std::int32_t i = 0; i < t.count; ++i) y[i] = t.points[i].y;
    port::automation::log(2, "[boss] f%u bathtub grips y: %.0f %.0f %.0f %.0f %.0f, ruvio %.0f %.0f %.0f\n", frame,
                          y[0], y[1], y[2], y[3], y[4], h.x, h.y, h.z);
  }
  if (t.count != mTracedCount) {
    mTracedCount = t.count;
    port::automation::log(2, "[boss] f%u bathtub: %d grips standing (tub at %.0f %.0f %.0f, scale %.3f %.3f %.3f)\n",
                          frame, t.count, mPosition.x, mPosition.y, mPosition.z, mScale.x, mScale.y, mScale.z);
    for (std::int32_t i = 0; i < t.count; ++i)
      port::automation::log(2, "[boss]   grip at %.0f %.0f %.0f\n", t.points[i].x, t.points[i].y, t.points[i].z);
  }
}

// The fight is looked up here if afterLoad has not bound it. The shine is placed after the base
// class has run and before its own passes, since its matrix comes from the tub's star joint.
void Bathtub::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    if (!mFightBound) findFight();
    if (bossTraceOn()) traceGrips();
    TRuvDirector* director = TRuvDirector::current();
    updateBalloons(director != nullptr ? static_cast<std::int32_t>(director->mTick) : 0);
    traceTilt();
  }
  MapObjBase::perform(passFlags, context);
  if (mShine != nullptr && mShine->mModel != nullptr) {
    const float(*star)[4] = jointMtx(kJointStar);
    if ((passFlags & kZSGPassControl) != 0 && star != nullptr) {
      std::memcpy(mShine->mModel->mBaseMatrix, star, sizeof(Mtx));
      mShine->mModel->mScale = {kShineScale, kShineScale, kShineScale};
    }
    if ((passFlags & kZSGPassEntry) != 0) {
      const float(*at)[4] = mShine->mModel->mBaseMatrix;
      mShine->updateLightType(mGroundPoly, {at[0][3], at[1][3], at[2][3]});
    }
    // The control pass is left out, so the shine does no step of its own and merely follows the
    // joint.
    mShine->perform(passFlags & (kZSGPassCalc | kZSGPassViewCalc | kZSGPassEntry), &context);
  }
  // The grips move in the tub's own step; here they are posed and drawn.
  for (BathtubGrip* grip : mGrips)
    if (grip != nullptr) grip->perform(passFlags, context);
}

void Bathtub::traceTilt() const {
  // Every frame: a window shot's frame finds the tilt it shows. The up axis gives its direction.
  const Vec u = upOf(mQuat);
  // Nine significant digits are enough to tell any two float values apart, so the logged tilt can
  // be compared exactly.
  port::trace_family("mapobj6", "bathtub tilt %.9g up %.9g %.9g %.9g broken %d overturned %d", tiltDegrees(), u.x, u.y,
                     u.z, countBrokenGrips(), mOverturned);
}

// Null both when the name is not found and when the object found is of another class.
Bathtub* findBathtub() {
  return dynamic_cast<Bathtub*>(TNameRefFactory::searchRoot(TNameRef::hashName(kTubName), kTubName));
}

// For callers that need the grips and the tub frame: a tub whose makeGrips has not run yet is
// treated as absent.
Bathtub* findReadyBathtub() {
  Bathtub* tub = findBathtub();
  return tub != nullptr && tub->mReady != 0 ? tub : nullptr;
}

// Returns null when memory runs out, without running the constructor. Otherwise the new tub
// belongs to the caller.
TNameRef* makeBathtub(const char* defaultName) { return new (std::nothrow) Bathtub(defaultName); }
