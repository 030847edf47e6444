/*
 * Moves a crawler over walls, floors and ceilings towards graph targets. updateOrientation picks
 * the nearest surface as mFence and eases mUp and mForward to it; calcBodyMatrix draws from these
 * axes, which also place the separate hit cylinder and decide from which side the player is
 * shocked or can knock the crawler off. Walk and turn nerves hand over to each other, the shocked
 * nerve interrupts them, and the fall nerve launches the body along its up axis and ends in
 * defeat. The regional behaviour decides where in the frame orientation is refreshed and how steps
 * are measured.
 */
#include "Enemy/AmiNoko.h"

#include <cmath>
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/region.h"

namespace {

constexpr char kAmiNokoTraceFamily[] = "enemy7";
constexpr char kAmiNokoModel[] = "aminoko_model1.bmd";
constexpr std::uint32_t kAmiNokoModelLoadFlags = 0x10220000;
constexpr char kAmiNokoHitName[] = "\x83\x41\x83\x7E\x83\x6D\x83\x52\x93\x96\x82\xE8\x94\xBB\x92\xE8";  // アミノコ当り判定
constexpr char kAmiNokoEnemyGroup[] = "\x93\x47\x83\x4F\x83\x8B\x81\x5B\x83\x76";  // 敵グループ
constexpr std::uint32_t kAmiNokoHitFlags = 0x80000000;
constexpr float kAmiNokoHitRadius = 120.0f;
constexpr float kAmiNokoHitHeight = 240.0f;
constexpr std::uint32_t kAmiNokoPlayerKind = 0x80000001;
constexpr std::uint32_t kAmiNokoMsgStompDown = 1;
constexpr std::uint32_t kAmiNokoMsgShock = 9;
constexpr std::uint32_t kAmiNokoMsgHide = 11;
constexpr std::uint32_t kAmiNokoMsgPunch = 12;
constexpr std::uint32_t kAmiNokoSound = 0x20F1;
constexpr std::int32_t kAmiNokoShockParticle = 202;
constexpr std::int32_t kAmiNokoFlightParticle = 372;
constexpr std::int32_t kAmiNokoWallParticleA = 226;
constexpr std::int32_t kAmiNokoWallParticleB = 227;
// The colour table's entry of the current area.
constexpr std::uint8_t kAmiNokoAreaColourEntry = 6;
constexpr std::uint8_t kAmiNokoAreaSetTwo = 8;
constexpr std::int32_t kAmiNokoMaxWalls = 4;
constexpr float kAmiNokoWallProbe = 10.0f;
constexpr float kAmiNokoLandGap = 0.05f;
constexpr float kAmiNokoNotBelowShock = 5.0f;
constexpr float kAmiNokoQuarterTurn = 1.5707964f;
constexpr std::int32_t kAmiNokoSparkParticle = 384;
constexpr std::int32_t kAmiNokoSparkJointA = 11;
constexpr std::int32_t kAmiNokoSparkJointB = 10;
constexpr std::int32_t kAmiNokoSparkJointC = 9;
constexpr std::int32_t kAmiNokoHeadParticles[] = {386, 385, 387};
constexpr std::int32_t kAmiNokoShockGlowA = 381;
constexpr std::int32_t kAmiNokoShockGlowB = 382;
constexpr std::int32_t kAmiNokoShockJoint = 6;
constexpr std::int32_t kAmiNokoShockGlowFrames = 45;
// The Japanese behaviour's step moves only in the loop animations.
constexpr std::int32_t kAmiNokoLoopAnms[] = {AmiNoko::kAnmWalkLoop1, AmiNoko::kAnmWalkLoop2, AmiNoko::kAnmTurnLoop1,
                                             AmiNoko::kAnmTurnLoop2};

// Indexed by the animation number, so a row must move together with its kAnm value; null means no
// sound file.
const char* const kAmiNokoSoundTable[AmiNoko::kAnmCount] = {
    nullptr,
    "/scene/amiNoko/bas/aminoko_flying1_start.bas",
    "/scene/amiNoko/bas/aminoko_hit1.bas",
    nullptr,
    "/scene/amiNoko/bas/aminoko_run1_loop.bas",
    nullptr,
    nullptr,
    "/scene/amiNoko/bas/aminoko_run2_loop.bas",
    nullptr,
    nullptr,
    "/scene/amiNoko/bas/aminoko_turn1_loop.bas",
    nullptr,
    nullptr,
    "/scene/amiNoko/bas/aminoko_turn2_loop.bas",
    nullptr,
    nullptr,
};

AmiNoko& amiOf(TSpineBase* spine) { return *static_cast<AmiNoko*>(spine->getOwner()); }

bool amiJapan() { return port::game_behaviour() == port::kBehaviourJapan; }

Vec amiSub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float amiDot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec amiCross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
bool amiIsZero(const Vec& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// Unit length; a zero vector stays zero.
Vec amiUnit(const Vec& v) {
  const float l = std::sqrt(amiDot(v, v));
  return l > 0.0f ? Vec{v.x / l, v.y / l, v.z / l} : v;
}
Vec amiNormal(const TCollisionTriangle& t) { return {t.mNormal.x, t.mNormal.y, t.mNormal.z}; }
// The signed distance from the triangle's plane when the normal has unit length: positive on the
// side the normal points to, negative behind it.
float amiPlaneValue(const TCollisionTriangle& t, const Vec& p) { return amiDot(amiNormal(t), p) + t.mD; }

// Each component toward the target by at most `rate`.
Vec amiApproach(const Vec& from, const Vec& to, float rate) {
  // With rate 0.05, going from 0 to 1 gives 0.05, while 0.98 to 1 lands exactly on 1, so a
  // component never overshoots. The result is generally not of unit length, and the callers
  // normalise it.
  auto step = [rate](float a, float b) {
    const float d = b - a;
    return d > rate ? a + rate : (d < -rate ? a - rate : b);
  };
  return {step(from.x, to.x), step(from.y, to.y), step(from.z, to.z)};
}

// A probe that finds nothing may leave the shared no-ground triangle instead of null; both mean
// that there is no surface.
bool amiIsNoGround(const TCollisionTriangle* t) { return t == nullptr || t == getNoGroundTriangle(); }

using AmiMtxRows = const float (*)[4];

// Joint n's matrix of the drawn model; null when it has no such joint.
AmiMtxRows amiJointMtx(const TAnmModel* model, std::int32_t joint) {
  // The joint is checked against the model's own count, so the fixed joint numbers above simply
  // yield no effect on a model with fewer joints.
  if (joint < 0 || model == nullptr || model->mModel == nullptr || model->mModel->mModel == nullptr) return nullptr;
  const Z3DModelInstance* instance = model->mModel;
  if (joint >= instance->mModel->mJointCount || instance->mJointMatrices == nullptr) return nullptr;
  return instance->mJointMatrices[joint];
}

void amiScale(ZPAParticleEmitter* emitter, const Vec& scale) {
  if (emitter == nullptr) return;
  emitter->mGlobalScale = scale;
  emitter->mGlobalParticleScale[0] = scale.x;
  emitter->mGlobalParticleScale[1] = scale.y;
}

// The sparks along its shell and the glow at its head, following the joints.
void amiBodyParticles(AmiNoko& e) {
  if (gParticleManager == nullptr) return;
  const std::int32_t sparkJoints[] = {kAmiNokoSparkJointA, kAmiNokoSparkJointB, kAmiNokoSparkJointC};
  for (int i = 0; i < 3; ++i) {
    // The three sparks share one effect number, so each gets its own key from mParticleKeys; with
    // a common key they could not be told apart.
    if (AmiMtxRows m = amiJointMtx(e.mAnmModel, sparkJoints[i]))
      gParticleManager->emitAndBindToMtx(kAmiNokoSparkParticle, m, 1, &e.mParticleKeys[i]);
  }
  if (AmiMtxRows head = amiJointMtx(e.mAnmModel, kAmiNokoSparkJointA)) {
    for (std::int32_t id : kAmiNokoHeadParticles) gParticleManager->emitAndBindToMtx(id, head, 1, &e);
  }
  // The extra glow belongs to the first 45 steps of the shocked nerve only.
  if (e.mSpine->getCurrentNerve() != AmiNokoNerveShocked::get() || e.mSpine->getStep() >= kAmiNokoShockGlowFrames)
    return;
  if (AmiMtxRows body = amiJointMtx(e.mAnmModel, 0))
    amiScale(gParticleManager->emitAndBindToMtx(kAmiNokoShockGlowA, body, 1, &e), {2.0f, 2.0f, 2.0f});
  // The emitter is bound to the address of mJointPos, which is why the joint position is kept in
  // the crawler and not in a local.
  if (e.getJointPos(kAmiNokoShockJoint, &e.mJointPos) >= 0)
    amiScale(gParticleManager->emitAndBindToPos(kAmiNokoShockGlowB, &e.mJointPos, 1, &e), {2.0f, 2.0f, 2.0f});
}

}  // namespace

AmiNokoParams::AmiNokoParams(const char* path) : TMarchEnemyParams(path, false) {
  // Loaded here because the fields of this class do not exist yet while the base constructor runs.
  load();
  refreshRanges();
}

// ---- the shocking cylinder ----------------------------------------------------------------------

AmiNokoHit::AmiNokoHit(const char* name, AmiNoko* owner) : HitActor(name), mOwner(owner) {
  setupHit(kActorKind, 1, kAmiNokoHitFlags, kAmiNokoHitRadius, kAmiNokoHitHeight, kAmiNokoHitRadius,
           kAmiNokoHitHeight);
  calcBoundRadius();
}

// Places the cylinder kOut away from the surface along the owner's up axis, then passes contacts
// with the player to the owner. It does its work in one pass only, the one with bit 0x1.
void AmiNokoHit::update(std::uint32_t passFlags) {
  if ((passFlags & 0x1) == 0 || mOwner == nullptr) return;
  const Vec& up = mOwner->mUp;
  if (!amiIsZero(up)) {
    mPosition = {mOwner->mPosition.x + up.x * kOut, mOwner->mPosition.y + up.y * kOut,
                 mOwner->mPosition.z + up.z * kOut};
  }
  // Lowers the position by half the height, 120 for a height of 240, so that the cylinder is
  // centred on the point and not standing on it.
  mPosition.y -= mAttackHeight * 0.5f;
  // A dead owner's cylinder still follows it but no longer shocks.
  if ((mOwner->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) return;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    if (mHitList[i] != nullptr && mHitList[i]->mActorKind == kAmiNokoPlayerKind) mOwner->touchRuvio();
  }
}

bool AmiNokoHit::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Messages to the cylinder are answered by the crawler. Once the crawler is destroyed mOwner is
  // null and the answer is false.
  return mOwner != nullptr && mOwner->receiveMessage(sender, message);
}

// ---- the crawler --------------------------------------------------------------------------------

AmiNoko::AmiNoko(const char* name) : TMarchEnemy(name) { mTraceFamily = kAmiNokoTraceFamily; }

AmiNoko::~AmiNoko() {
  if (mHit == nullptr) return;
  // A listed cylinder belongs to its group from then on: it is only cut loose.
  mHit->mOwner = nullptr;
  if (mHitListed == 0) delete mHit;
}

const AmiNokoParams* AmiNoko::getAmiParams() const {
  // Only the crawler's own manager holds its block.
  const auto* manager = dynamic_cast<const AmiNokoManager*>(getEnemyManager());
  // The cast relies on AmiNokoManager::load creating the block with this type. Callers get null
  // under another manager or after a failed allocation, and fall back to defaults.
  return manager != nullptr ? static_cast<const AmiNokoParams*>(manager->mParams) : nullptr;
}

void AmiNoko::load(ZSPInputStream& stream) {
  readCarriedItem(stream);
}

void AmiNoko::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  // Kind and behaviour flags are written after the base init so that the crawler's own values are
  // the ones that stay.
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviour;
  if (mSpine != nullptr) mSpine->initNerve(AmiNokoNerveWalk::get());
  reset();
  startWander();
  // A crawler on a wall or ceiling must not be pulled to the floor. The flight branch of
  // checkGroundCollision does not test this flag, so a crawler knocked off can still land.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  restartGraph();
  if (gApplication.mCurArea == kAmiNokoAreaSetTwo) mAnmSet = 0;
  if (!amiJapan()) mRideMode = 0;
  if (mHit == nullptr) mHit = new (std::nothrow) AmiNokoHit(kAmiNokoHitName, this);
  listHit();
}

void AmiNoko::listHit() {
  // mHitListed is set only once the group was found and has taken the cylinder. Until then the
  // crawler owns it and the destructor deletes it; a later call may try again.
  if (mHit == nullptr || mHitListed != 0) return;
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(
          TNameRefFactory::searchRoot(TNameRef::hashName(kAmiNokoEnemyGroup), kAmiNokoEnemyGroup))) {
    group->append(mHit);
    mHitListed = 1;
  }
}

void AmiNoko::reset() { TMarchEnemy::reset(); }

void AmiNoko::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kAmiNokoModel, 0);
}

const char* const* AmiNoko::getAnmSoundTable() const { return kAmiNokoSoundTable; }

void AmiNoko::startWander() { changeBck(walkStartAnm()); }

float AmiNoko::getGravity() const {
  // No gravity during the fall nerve: the launch velocity stays constant, and the flight is a
  // straight line until it meets something or gets too far away.
  return mSpine != nullptr && mSpine->getCurrentNerve() == AmiNokoNerveFall::get() ? 0.0f : mGravity;
}

void AmiNoko::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Outside the Japanese behaviour the axes are refreshed in the pass with bit 0x2, ahead of the
  // base class. The Japanese behaviour does it in setModelBaseMtx instead.
  if (!amiJapan() && (passFlags & 0x2) != 0) updateOrientation();
  TMarchEnemy::perform(passFlags, context);
  // Comes last so that the cylinder takes the position and axes the base class leaves behind.
  if (mHit != nullptr) mHit->update(passFlags);
}

// Works in two stages. It first probes wall, floor and ceiling and keeps the nearest as mFence and
// mFace; when no probe finds one, the previous surface stays. Then it eases mUp towards the
// surface normal and mForward towards the walk target.
void AmiNoko::updateOrientation() {
  const Vec target = getWalkTargetPos();
  Vec dir = amiSub(target, mPosition);
  // At the target itself there is no direction, so +x stands in for it and the later steps never
  // work on a zero vector.
  dir = amiIsZero(dir) ? Vec{1.0f, 0.0f, 0.0f} : amiUnit(dir);

  const TCollisionTriangle* best = nullptr;
  std::int32_t bestFace = mFace;
  float bestDist = 0.0f;
  if (const TMap* map = TMap::current()) {
    const TCollisionTriangle* walls[kAmiNokoMaxWalls] = {};
    TWallCheck check;
    check.mX = mPosition.x, check.mY = mPosition.y, check.mZ = mPosition.z;
    check.mRadius = kAmiNokoWallProbe;
    check.mMaxResults = kAmiNokoMaxWalls;
    // The wall check is a question only: it must not push the crawler off the wall it crawls on.
    check.mFlags = TWallCheck::kNoPush;
    check.mResults = walls;
    if (map->checkWalls(check) && check.mResultCount > 0 && walls[0] != nullptr) {
      best = walls[0];
      bestFace = kFaceWall;
      bestDist = std::fabs(amiPlaneValue(*best, mPosition));
    }
    const TCollisionTriangle* ground = getNoGroundTriangle();
    // The probe starts at the top of the scaled body, so a floor slightly above mPosition is still
    // found.
    map->checkGround(mPosition.x, mPosition.y + mBodyHeight * mBodyScale, mPosition.z, &ground);
    mGroundPoly = ground;
    if (!amiIsNoGround(ground)) {
      const float v = amiPlaneValue(*ground, mPosition);
      // Floor and ceiling count only when the crawler is on their front side. The comparison is
      // strict, so the earlier candidate wins a tie. With the wall at 4, the floor at 2 and the
      // ceiling at 3, the floor is taken; a ceiling at 1 would win.
      if (v >= 0.0f && (best == nullptr || v < bestDist)) {
        best = ground;
        bestFace = kFaceFloor;
        bestDist = v;
      }
    }
    const TCollisionTriangle* roof = nullptr;
    map->checkRoofAt({mPosition.x, mPosition.y, mPosition.z}, &roof);
    const float roofValue = amiIsNoGround(roof) ? -1.0f : amiPlaneValue(*roof, mPosition);
    if (!amiIsNoGround(roof) && roofValue >= 0.0f && (best == nullptr || roofValue < bestDist)) {
      mFence = roof;
      mFace = kFaceCeiling;
    } else if (best != nullptr) {
      mFence = best;
      mFace = bestFace;
    }
  }

  const AmiNokoParams* params = getAmiParams();
  const float rate = params != nullptr ? params->mSLMtxRotSpeed.get() : 0.05f;
  const Vec t = mFence != nullptr ? amiNormal(*mFence) : Vec{0.0f, 1.0f, 0.0f};
  // Opposite normals are taken over at once because easing would never get there: from (0, 1, 0)
  // towards (0, -1, 0) at 0.05 a step gives (0, 0.95, 0), which normalises back to (0, 1, 0).
  if (amiDot(t, mUp) <= -1.0f) {
    mUp = t;
  } else {
    mUp = amiUnit(amiApproach(mUp, t, rate));
  }
  if (amiDot(mForward, dir) < kReversal) {
    // Reversing on the spot would flip the body through itself: a quarter turn about the surface first.
    Mtx turn;
    MTXMakeRotationAboutAxis(turn, &t, kAmiNokoQuarterTurn);
    Vec turned;
    MTXTransformVector(turn, &dir, &turned);
    dir = turned;
  }
  mForward = amiUnit(amiApproach(mForward, dir, rate));
  const Vec side = amiCross(mUp, mForward);
  if (!amiIsZero(side)) {
    // Up and forward span a plane here, so this pair is remembered; calcBodyMatrix uses it when a
    // later pair is parallel.
    mGoodUp = mUp;
    mGoodForward = mForward;
    // side x up is the part of mForward that lies in the surface. With up (0, 1, 0) and forward
    // (0.6, 0.8, 0), side is (0, 0, -0.6) and the result (0.6, 0, 0), normalised to (1, 0, 0).
    const Vec flat = amiCross(side, mUp);
    // Kept of unit length: the body matrix takes it as an axis.
    if (!amiIsZero(flat)) mForward = amiUnit(flat);
  }
}

// Columns are side, up and forward, with the origin kBodyDrop below mPosition along the up axis.
// When up and forward are parallel, the side comes from the last good pair, and failing that from
// +x, so the column is never zero.
void AmiNoko::calcBodyMatrix(Mtx out) const {
  Vec side = amiUnit(amiCross(mUp, mForward));
  if (amiIsZero(side)) side = amiUnit(amiCross(mGoodUp, mGoodForward));
  if (amiIsZero(side)) side = {1.0f, 0.0f, 0.0f};
  const Vec axes[3] = {side, mUp, mForward};
  for (int c = 0; c < 3; ++c) {
    out[0][c] = axes[c].x;
    out[1][c] = axes[c].y;
    out[2][c] = axes[c].z;
  }
  out[0][3] = mPosition.x - kBodyDrop * mUp.x;
  out[1][3] = mPosition.y - kBodyDrop * mUp.y;
  out[2][3] = mPosition.z - kBodyDrop * mUp.z;
}

void AmiNoko::setModelBaseMtx() {
  startMapObjSoundAt(kAmiNokoSound, mPosition);
  amiBodyParticles(*this);
  // Both tests on the flight animation keep the launch pose: in the air the rotation in mBodyMtx
  // is left alone and only the translation follows the position.
  if (amiJapan() && mCurBckIndex != kAnmFlight) updateOrientation();
  if (mCurBckIndex != kAnmFlight) {
    calcBodyMatrix(mBodyMtx);
  } else {
    mBodyMtx[0][3] = mPosition.x;
    mBodyMtx[1][3] = mPosition.y;
    mBodyMtx[2][3] = mPosition.z;
  }
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  MTXCopyMatrix(mBodyMtx, model->mBaseMatrix);
  model->mScale = mScale;
}

void AmiNoko::moveStep(float speed) {
  const Vec target = getWalkTargetPos();
  Vec d = amiSub(target, mPosition);
  if (!amiJapan()) {
    const float dist = std::sqrt(amiDot(d, d));
    if (!(dist > 0.0f)) return;
    // The step is capped by the distance left: 3 units away at speed 5 moves 3 and lands on the
    // target. The Japanese branch below takes the full speed whatever the distance.
    const float m = dist < speed ? dist : speed;
    mFrameMove = {d.x / dist * m, d.y / dist * m, d.z / dist * m};
    return;
  }
  bool looping = false;
  for (std::int32_t anm : kAmiNokoLoopAnms) looping = looping || anm == mCurBckIndex;
  // Outside the loop animations this returns without touching mFrameMove.
  if (!looping) return;
  // A target straight above or below gets a small sideways part, so (0, 10, 0) becomes (1, 10, 0);
  // at the target itself it also keeps the direction from being zero.
  if (d.x == 0.0f && d.z == 0.0f) d.x += 1.0f;
  d = amiUnit(d);
  mFrameMove = {d.x * speed, d.y * speed, d.z * speed};
}

void AmiNoko::checkGroundCollision() {
  // Only the flight is handled here. Its landing clears LIVE_AIRBORNE, which the fall nerve reads
  // as the end of the flight.
  if (mCurBckIndex != kAnmFlight) {
    TMarchEnemy::checkGroundCollision();
    return;
  }
  Vec p = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y,
           mPosition.z + mFrameMove.z + mVelocity.z};
  mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (const TMap* map = TMap::current()) {
    // The probe starts mBodyHeight above the moved point so that a floor passed within this frame
    // is still found below it.
    h = (mLiveFlag & LIVE_GROUND_IGNORE_WATER) != 0 ? map->checkGroundIgnoreWater(p.x, p.y + mBodyHeight, p.z, &ground)
                                                    : map->checkGround(p.x, p.y + mBodyHeight, p.z, &ground);
  }
  mGroundPoly = ground;
  mGroundHeight = h + 1.0f;
  if (p.y <= mGroundHeight + kAmiNokoLandGap) {
    if (isDeadlyTriangle(ground)) kill();
    mVelocity = {0.0f, 0.0f, 0.0f};
    mLiveFlag &= ~LIVE_AIRBORNE;
    // The body rests one unit above the triangle; being within 0.05 of that height already counts
    // as landed.
    p.y = mGroundHeight;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  mFrameMove = amiSub(p, mPosition);
}

// True when the surface lies between player and crawler, which spares the player the shock. Each
// face has its own test, and an unknown face counts as not behind.
bool AmiNoko::isPlayerBehindFence() const {
  const Vec* player = currentPlayerPosition();
  if (player == nullptr || mFence == nullptr) return false;
  switch (mFace) {
    case kFaceWall: {
      const TCollisionTriangle* wall = getPlayerWallPolygon();
      // Two walls whose normals point against each other are the two sides of one fence: (1, 0, 0)
      // and (-1, 0, 0) give -1.
      return wall != nullptr && amiDot(amiNormal(*wall), amiNormal(*mFence)) < 0.0f;
    }
    case kFaceCeiling:
      // A crawler hanging at 300 under a grate does not shock a player standing on it at 310,
      // since -10 is below 5. A player on the ground at 100 gives 200 and is shocked.
      return isPlayerOnGround() && mPosition.y - player->y < kAmiNokoNotBelowShock;
    case kFaceFloor:
      return getPlayerRoofPolygon() != nullptr && mPosition.y > player->y;
    default:
      return false;
  }
}

void AmiNoko::touchRuvio() {
  if (mSpine->getCurrentNerve() == TMinorEnemyNerveBlock::get() || mFence == nullptr) return;
  if (isPlayerBehindFence()) return;
  // The crawler changes state only when the player accepts the message. The shocked nerve is not
  // pushed a second time while it is current, so repeated contacts do not pile up.
  if (!sendPlayerMessage(this, kAmiNokoMsgShock)) return;
  trace("shock");
  if (mSpine->getCurrentNerve() != AmiNokoNerveShocked::get()) mSpine->pushNerve(AmiNokoNerveShocked::get());
}

bool AmiNoko::isAttackable(std::uint32_t message) {
  bool knockOff = message == kAmiNokoMsgStompDown;
  if (message == kAmiNokoMsgPunch) {
    const Vec* player = currentPlayerPosition();
    // A punch works from behind the surface. With up (1, 0, 0) and the crawler at x = 0, a player
    // at x = -50 gives 50 and knocks it off, one at x = 50 gives -50 and does not. On a level
    // floor or ceiling up has no horizontal part, so the sum is 0 and the punch has no effect.
    if (player != nullptr) knockOff = (mPosition.x - player->x) * mUp.x + (mPosition.z - player->z) * mUp.z > 0.0f;
  }
  if (knockOff && mSpine->getCurrentNerve() != AmiNokoNerveFall::get()) {
    trace("knocked-off");
    mSpine->pushNerve(AmiNokoNerveFall::get());
  }
  // Stomps and punches act through the fall nerve above and still answer false; only the hide
  // message is reported as a hit.
  return message == kAmiNokoMsgHide;
}

void AmiNoko::hitByWater(HitActor*) {
  if (mSpine->getCurrentNerve() != AmiNokoNerveShocked::get()) mSpine->pushNerve(AmiNokoNerveShocked::get());
  mWaterHitTimer = 0;
}

// ---- nerves -------------------------------------------------------------------------------------

bool AmiNokoNerveWalk::execute(TSpineBase* spine) const {
  AmiNoko& e = amiOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("walk");
    e.changeBck(e.walkStartAnm());
  }
  // Read once, before the animation changes. A walk that starts near its target can therefore go
  // from the start animation through the loop to the end animation in a single step.
  const bool ended = e.isAnmEnd(0);
  if (e.mCurBckIndex == e.walkStartAnm() && ended) e.changeBck(e.walkLoopAnm());
  const Vec target = e.getWalkTargetPos();
  const Vec d = amiSub(target, e.mPosition);
  if (std::sqrt(amiDot(d, d)) < AmiNoko::kNearTarget && ended) {
    if (e.mCurBckIndex == e.walkLoopAnm()) {
      e.changeBck(e.walkEndAnm());
    } else if (e.mCurBckIndex == e.walkEndAnm()) {
      // The next node is chosen before the turn nerve starts, because that nerve turns towards the
      // new target.
      e.goToRandomNextGraphNode();
      spine->pushNerveAfter(AmiNokoNerveTurn::get());
      return true;
    }
  }
  e.moveStep(AmiNoko::kWalkSpeed);
  return false;
}

bool AmiNokoNerveTurn::execute(TSpineBase* spine) const {
  AmiNoko& e = amiOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("turn");
    e.changeBck(e.turnStartAnm());
  }
  const bool ended = e.isAnmEnd(0);
  if (e.mCurBckIndex == e.turnStartAnm() && ended) e.changeBck(e.turnLoopAnm());
  const Vec dir = amiUnit(amiSub(e.getWalkTargetPos(), e.mPosition));
  // This nerve only waits: updateOrientation does the turning of mForward. Once it faces the
  // target, the end and rest animations must each finish before the walk begins.
  if (amiDot(e.mForward, dir) > AmiNoko::kFacingTarget && ended) {
    if (e.mCurBckIndex == e.turnLoopAnm()) {
      e.changeBck(e.turnEndAnm());
    } else if (e.mCurBckIndex == e.turnEndAnm()) {
      e.changeBck(AmiNoko::kAnmRest);
    } else if (e.mCurBckIndex == AmiNoko::kAnmRest) {
      spine->pushNerveAfter(AmiNokoNerveWalk::get());
      return true;
    }
  }
  e.moveStep(0.0f);
  return false;
}

bool AmiNokoNerveFall::execute(TSpineBase* spine) const {
  AmiNoko& e = amiOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("fall");
    e.changeBck(AmiNoko::kAnmFlightStart);
    e.mHitFlags |= HitActor::kHitNoCheck;
    // Outside the Japanese behaviour the cylinder is switched off along with the body, so a
    // crawler in flight does not shock.
    if (!amiJapan() && e.mHit != nullptr) e.mHit->mHitFlags |= HitActor::kHitNoCheck;
  }
  if (e.mCurBckIndex == AmiNoko::kAnmFlightStart && e.isAnmEnd(0)) {
    // Column 1 of the body matrix is the up axis, so the crawler leaves at a right angle to its
    // surface, with kFlightLift added upwards.
    e.mVelocity = {AmiNoko::kFlightSpeed * e.mBodyMtx[0][1], AmiNoko::kFlightSpeed * e.mBodyMtx[1][1] + AmiNoko::kFlightLift,
                   AmiNoko::kFlightSpeed * e.mBodyMtx[2][1]};
    // Set at launch, since the nerve takes a cleared flag for a landing and would end the flight
    // at once.
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.changeBck(AmiNoko::kAnmFlight);
    e.mFlightFrames = 0;
    e.traceEvent("fly", e.mPosition, e.mVelocity);
    return false;
  }
  if (gParticleManager != nullptr && e.mAnmModel != nullptr && e.mAnmModel->mModel != nullptr)
    gParticleManager->emitAndBindToMtx(kAmiNokoFlightParticle, e.mAnmModel->mModel->mBaseMatrix, 1, &e);
  if (e.mCurBckIndex != AmiNoko::kAnmFlight) return false;
  ++e.mFlightFrames;
  bool over = false;
  // The wall test waits some frames so that the surface the crawler has just left does not end the
  // flight.
  if (e.mFlightFrames >= AmiNoko::kFlightWallFrom) {
    if (const TMap* map = TMap::current()) {
      float x = e.mPosition.x, z = e.mPosition.z;
      // The probe works on copies, and the position changes only when a wall was met.
      if (map->resolveWall(&x, e.mPosition.y, &z, 3.0f * e.mBodyRadius)) {
        e.mPosition.x = x;
        e.mPosition.z = z;
        emitWithScale(&e, kAmiNokoWallParticleA, 0, e.mPosition, e.mScale);
        if (gParticleManager != nullptr) {
          if (ZPAParticleEmitter* ring = gParticleManager->emit(kAmiNokoWallParticleB, &e.mPosition, 0, &e))
            setEmitterColorByArea(ring, kAmiNokoAreaColourEntry);
        }
        e.trace("wall");
        over = true;
      }
    }
  }
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    e.trace("landed");
    over = true;
  }
  const Vec* player = currentPlayerPosition();
  if (player != nullptr) {
    const Vec d = amiSub(e.mPosition, *player);
    // Ends a flight that meets neither wall nor ground; squares are compared, so no root is
    // needed. Without a player this test is skipped.
    if (amiDot(d, d) > AmiNoko::kFlightGiveUp * AmiNoko::kFlightGiveUp) {
      e.trace("far");
      over = true;
    }
  }
  // Wall, landing and distance can all come true in one step; they only raise the flag, so the
  // defeat below runs once.
  if (!over) return false;
  e.mHitFlags |= HitActor::kHitNoCheck;
  e.mLiveFlag |= TLiveActor::LIVE_DEAD | 0x8u;
  e.mLiveFlag &= ~(TLiveActor::LIVE_HIDDEN | TGenericEnemy::regionalLiveFlag(0x20000));
  if (e.mHolder != nullptr || e.mOtherHolder != nullptr) e.forgetHolder();
  e.stopAnmSound();
  // The die nerve takes the whole stack: this nerve is not done, it is replaced.
  e.restartDie(nullptr);
  e.dropRewards();
  e.trace("defeat");
  return false;
}

bool AmiNokoNerveShocked::execute(TSpineBase* spine) const {
  AmiNoko& e = amiOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("shocked");
    e.changeBck(AmiNoko::kAnmHit);
    if (gParticleManager != nullptr) {
      if (AmiMtxRows body = amiJointMtx(e.mAnmModel, 0))
        amiScale(gParticleManager->emitAndBindToMtx(kAmiNokoShockParticle, body, 0, &e), {2.0f, 2.0f, 2.0f});
    }
  }
  const bool ended = e.isAnmEnd(0);
  if (e.mCurBckIndex == AmiNoko::kAnmHit && ended) {
    e.changeBck(AmiNoko::kAnmRest);
    return false;
  }
  const TMinorEnemyParams* params = e.getMinorParams();
  const std::int32_t wait = params != nullptr ? params->mSLFreezeWait.get() : 300;
  // The wait counts from the start of the nerve, hit animation included, and the rest animation
  // must have ended too. True hands control back without naming a successor.
  return e.mCurBckIndex == AmiNoko::kAnmRest && ended && spine->getStep() > wait;
}

// ---- the manager --------------------------------------------------------------------------------

AmiNokoManager::AmiNokoManager(const char* name) : TMinorEnemyManager(name) {}

AmiNokoManager::~AmiNokoManager() = default;

void AmiNokoManager::load(ZSPInputStream& stream) {
  // The block is created only when there is none yet, and before the base load, so that the base
  // class finds it in place.
  if (mParams == nullptr) mParams = new (std::nothrow) AmiNokoParams();
  TMinorEnemyManager::load(stream);
}

void AmiNokoManager::makeModelDataList() {
  // The null row ends the list.
  static const ModelRow kModels[] = {{kAmiNokoModel, kAmiNokoModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}
