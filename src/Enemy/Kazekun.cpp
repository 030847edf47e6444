/*
 * Runs a flying enemy as a ring of nerves: Hide, Appear, Wait, Pose, Attack, Vanish, Gone and back
 * to Hide, each queuing the next and returning true. Wait goes straight to Vanish when the player
 * is too far above or below home, and water cuts into Wait, Pose or Attack with Hit, which leads
 * to Vanish. Circling writes mFrameMove itself, while the loops and the dash set mVelocity, which
 * checkGroundCollision adds to the move. They share mOrientation, which must stay a unit
 * quaternion because setModelBaseMtx builds the model's matrix from it.
 */
#include "Enemy/Kazekun.h"

#include <cmath>
#include <new>

#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

constexpr char kKazekunParamsPath[] = "/enemy/kazekun.prm";
constexpr char kKazekunModel[] = "kazekun.bmd";
constexpr std::uint32_t kKazekunModelLoadFlags = 0x10210000;
constexpr float kKazekunPi = 3.14159265f;
// Squared lengths at or below this count as zero.
constexpr float kKazekunTiny = 3.8146973e-6f;

// Rows follow the kAnm values, so the null at index 2 leaves kAnmHit without a sound animation.
constexpr const char* kKazekunSounds[] = {
    "/scene/Kazekun/bas/kazekun_appear.bas", "/scene/Kazekun/bas/kazekun_attack.bas", nullptr,
    "/scene/Kazekun/bas/kazekun_vanish.bas", "/scene/Kazekun/bas/kazekun_wait.bas"};

Kazekun& kazekunOf(TSpineBase* spine) { return *static_cast<Kazekun*>(spine->getOwner()); }

// The orientation's local z and x axes in world space.
Vec kazeLocalZ(const Quaternion& q) {
  return {2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x),
          q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z};
}
Vec kazeLocalX(const Quaternion& q) {
  return {q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z, 2.0f * (q.x * q.y + q.w * q.z),
          2.0f * (q.x * q.z - q.w * q.y)};
}

// The unit quaternion facing `dir` with the world's up, and the frame it came from.
Quaternion kazeFacing(const Vec& dir, Mtx frame) {
  calcRotMtxFromDir(frame, dir, {0.0f, 1.0f, 0.0f});
  Quaternion q;
  mtxToQuat(frame, &q);
  return q;
}

// A turn by 2 * half (radians) about the frame's Y axis.
Quaternion kazeTurnAboutY(const Mtx frame, float sinHalf, float cosHalf) {
  // The second column of the frame is its Y axis; the sine and cosine are of half the turn, so a
  // half of 45 degrees turns by 90.
  return {sinHalf * frame[0][1], sinHalf * frame[1][1], sinHalf * frame[2][1], cosHalf};
}

// Its sound animation stopped; one whose sound object did not fit the heap has none to stop.
void kazeStopAnmSound(Kazekun& e) {
  if (e.mAnmSound != nullptr) e.setAnmSound(nullptr);
}

}  // namespace

KazekunParams::KazekunParams(const char* path) : TMinorEnemyParams(path, false) {
  // Loaded here and not in the base constructor: that one ends before this class's fields are
  // constructed, so it could not fill them.
  load();
  refreshRanges();
}

// ---- the wind spirit ----------------------------------------------------------------------------

Kazekun::Kazekun(const char* name) : TMinorEnemy(name) {
  mTraceFamily = "enemy7";
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
}

Kazekun::~Kazekun() = default;

KazekunParams* Kazekun::getKazekunParams() const {
  // The manager's type vouches for the static_cast, as KazekunManager::load makes the block a
  // KazekunParams. With another manager, or no block, the result is null, so callers test it.
  return dynamic_cast<KazekunManager*>(getEnemyManager()) != nullptr ? static_cast<KazekunParams*>(getParams())
                                                                      : nullptr;
}

void Kazekun::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  mSpine->initNerve(KazekunNerveHide::get());
  mBodyHeight = 40.0f;
  mShadowRadius = 50.0f;
  mBodyRadius = 50.0f;
  const float s = mBodyScale;
  setupHit(kActorKind, 1, 0x80000000u, 50.0f * s, 40.0f * s, 50.0f * s, 40.0f * s);
  mHitFlags |= kHitNoCheck;
  registerParticleOnce("/scene/kazekun/zpa/ms_kaze_appear.zpa", kEffectAppear);
  registerParticleOnce("/scene/kazekun/zpa/ms_kaze_wind.zpa", kEffectWind);
  registerParticleOnce("/scene/kazekun/zpa/ms_kaze_blur.zpa", kEffectBlur);
  if (mAnmSound == nullptr) createAnmSound();
  // Taken before reset, which copies mHome into the position; the other way round the spirit would
  // jump to the origin.
  mHome = mPosition;
  reset();
}

void Kazekun::reset() {
  mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  mPosition = mHome;
  mLiveFlag |= LIVE_HIDDEN | LIVE_NO_SHADOW;
  kazeStopAnmSound(*this);
}

const char* const* Kazekun::getAnmSoundTable() const { return kKazekunSounds; }

void Kazekun::checkGroundCollision() {
  mFrameMove.x += mVelocity.x;
  mFrameMove.y += mVelocity.y;
  mFrameMove.z += mVelocity.z;
}

bool Kazekun::canBePushed(const TLiveActor*) const { return false; }

namespace {

bool kazeNerveIn(const TNerveBase* n, bool withHit) {
  // Appear and Vanish are left out, so water and touch do nothing while it shows or fades. Hit
  // counts only for the wind effects, so water can't restart a hit that is still playing.
  return n == KazekunNerveWait::get() || n == KazekunNervePose::get() || n == KazekunNerveAttack::get() ||
         (withHit && n == KazekunNerveHit::get());
}

}  // namespace

bool Kazekun::isActive() const { return kazeNerveIn(mSpine->getLatestNerve(), false); }
bool Kazekun::isWindy() const { return kazeNerveIn(mSpine->getLatestNerve(), true); }

void Kazekun::hitByWater(HitActor*) {
  if (!isActive()) return;
  // Emptied first, so that no nerve queued earlier comes back after the hit.
  mSpine->clearStack();
  mSpine->setNerve(KazekunNerveHit::get());
}

void Kazekun::startDefeat() {
  if (mAnmModel == nullptr) return;
  if (Z3DFramePlayer* player = mAnmModel->getAnmFrameCtrl(kAnmBck)) player->reset(1);
}

void Kazekun::touchRuvio() {
  if (isActive()) sendPlayerMessage(this, kMsgContact);
}

void Kazekun::setModelBaseMtx() {
  if (holderActor() != nullptr) {
    TGenericEnemy::setModelBaseMtx();
    return;
  }
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  const Quaternion& q = mOrientation;
  Mtx& m = mAnmModel->mModel->mBaseMatrix;
  // This form of the matrix holds only for a unit quaternion; another length would scale or skew
  // the model.
  m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
  m[0][1] = 2.0f * (q.x * q.y - q.w * q.z);
  m[0][2] = 2.0f * (q.x * q.z + q.w * q.y);
  m[1][0] = 2.0f * (q.x * q.y + q.w * q.z);
  m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  m[1][2] = 2.0f * (q.y * q.z - q.w * q.x);
  m[2][0] = 2.0f * (q.x * q.z - q.w * q.y);
  m[2][1] = 2.0f * (q.y * q.z + q.w * q.x);
  m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  m[0][3] = mPosition.x;
  m[1][3] = mPosition.y;
  m[2][3] = mPosition.z;
  if (isWindy() && gParticleManager != nullptr) {
    gParticleManager->emitAndBindToMtxPos(kEffectWind, m, 1, this);
    gParticleManager->emitAndBindToMtxPos(kEffectBlur, m, 1, this);
  }
}

void Kazekun::moveAround() {
  const KazekunParams* p = getKazekunParams();
  const Vec* hero = currentPlayerPosition();
  if (p == nullptr || hero == nullptr) return;
  const Vec d = {hero->x - mPosition.x, 0.0f, hero->z - mPosition.z};
  const float h = vec3Length(d);
  const float e = hero->y + p->mTurnOffsetY.get() - mPosition.y;
  // Climb rate from -1 to 1, full at 400 units off the wanted height. With the default offset of
  // 200 and the player level with the spirit, e is 200 and v is 0.5; k is then 30 * 1.5 = 45 and
  // the climb 22.5 a frame.
  const float v = e < -400.0f ? -1.0f : std::fmin(e, 400.0f) * 0.0025f;
  const float ratio = h / p->mAroundDist.get();
  // Half the angle turned away from the player. At mAroundDist the ratio is 1, so the turn is 90
  // degrees and it flies around him; at twice that or more it is 0 and it flies straight in; at
  // half, 135 degrees takes it outward again.
  const float theta = ratio < 0.0f ? kKazekunPi / 2.0f : (2.0f - std::fmin(ratio, 2.0f)) * (kKazekunPi / 4.0f);
  Mtx frame;
  const Quaternion q = kazeFacing(d, frame);
  mOrientation = quatMul(q, kazeTurnAboutY(frame, std::sin(theta), std::cos(theta)));
  const Vec f = kazeLocalZ(mOrientation);
  const float k = p->mAroundSpeed.get() * (1.0f + std::fabs(v));
  mFrameMove = {f.x * k, v * k, f.z * k};
}

void Kazekun::pose(bool first) {
  const KazekunParams* p = getKazekunParams();
  if (p == nullptr) return;
  if (first) {
    const Vec* hero = currentPlayerPosition();
    const Vec d = hero != nullptr ? Vec{hero->x - mPosition.x, 0.0f, hero->z - mPosition.z} : Vec{0.0f, 0.0f, 0.0f};
    Mtx frame;
    const Quaternion q = kazeFacing(d, frame);
    mOrientation = quatMul(q, kazeTurnAboutY(frame, 0.70710677f, 0.70710677f));
    const Vec f = kazeLocalZ(mOrientation);
    const float speed = p->mPoseSpeed.get();
    mVelocity = {f.x * speed, f.y * speed, f.z * speed};
  }
  // The nose rises: a turn about the local -x axis.
  const float speed = vec3Length(mVelocity);
  // At the default rate of 0.04 half is about 0.063 radians, so each call turns 7.2 degrees and 50
  // calls make a loop.
  const float half = p->mPoseOmegaRate.get() * kKazekunPi * 0.5f;
  const Vec x = kazeLocalX(mOrientation);
  const float s = std::sin(half);
  const Quaternion r = {-x.x * s, -x.y * s, -x.z * s, std::cos(half)};
  // The axis is in world space, so the turn is multiplied from the left; from the right it would
  // count as a local axis.
  mOrientation = quatMul(r, mOrientation);
  const Vec f = kazeLocalZ(mOrientation);
  // The velocity turns with the nose and keeps the length measured before the turn, so the path
  // bends into a circle.
  mVelocity = {f.x * speed, f.y * speed, f.z * speed};
}

void Kazekun::attackStep(bool first) {
  const KazekunParams* p = getKazekunParams();
  if (p == nullptr) return;
  if (first) {
    const Vec target = getWalkTargetPos();
    const Vec d = {target.x - mPosition.x, target.y - mPosition.y, target.z - mPosition.z};
    const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
    // Already at the target: a zero velocity avoids dividing by zero, and the Attack nerve then
    // ends in the same frame.
    if (sq <= kKazekunTiny) {
      mVelocity = {0.0f, 0.0f, 0.0f};
    } else {
      const float k = p->mAttackSpeed.get() / std::sqrt(sq);
      mVelocity = {d.x * k, d.y * k, d.z * k};
    }
  }
  Mtx frame;
  const Quaternion q = kazeFacing(mVelocity, frame);
  // Only the look turns here, a tenth of the way each call; the velocity keeps its line.
  quatSlerp(&mOrientation, q, 0.1f);
  Quaternion& o = mOrientation;
  // Brought back to unit length for setModelBaseMtx. A vanishing one becomes zero, which gives an
  // unrotated matrix there.
  const float sq = o.x * o.x + o.y * o.y + o.z * o.z + o.w * o.w;
  if (sq <= kKazekunTiny) {
    o = {0.0f, 0.0f, 0.0f, 0.0f};
  } else {
    const float k = 1.0f / std::sqrt(sq);
    o = {o.x * k, o.y * k, o.z * k, o.w * k};
  }
}

// ---- nerves -------------------------------------------------------------------------------------

bool KazekunNerveHide::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  if (spine->getStep() == 0) {
    e.trace("hide");
    // Back at home before the distance is measured, so the reach counts from there and not from
    // where it vanished.
    e.reset();
  }
  e.updateDistToRuvio();
  const KazekunParams* p = e.getKazekunParams();
  const Vec* hero = currentPlayerPosition();
  if (p == nullptr || hero == nullptr) return false;
  const float dx = hero->x - e.mPosition.x, dy = hero->y - e.mPosition.y, dz = hero->z - e.mPosition.z;
  const float reach = p->mAppearDist.get();
  if (dx * dx + dy * dy + dz * dz > reach * reach) return false;
  spine->pushNerveAfter(KazekunNerveAppear::get());
  return true;
}

bool KazekunNerveAppear::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  if (spine->getStep() == 0) {
    e.trace("appear");
    e.mLiveFlag &= ~(TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_NO_SHADOW);
    if (gParticleManager != nullptr) gParticleManager->emit(Kazekun::kEffectAppear, &e.mPosition, 0, &e);
    e.changeBck(Kazekun::kAnmAppear);
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(KazekunNerveWait::get());
  return true;
}

bool KazekunNerveWait::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  if (spine->getStep() == 0) {
    e.trace("circle");
    e.changeBck(Kazekun::kAnmWait);
    // From here on it can be hit; Appear still runs with the check off.
    e.mHitFlags &= ~HitActor::kHitNoCheck;
  }
  e.moveAround();
  const KazekunParams* p = e.getKazekunParams();
  const Vec* hero = currentPlayerPosition();
  if (p == nullptr || hero == nullptr) return false;
  // Measured from home, not from its present height: with home at 100 and the default limit of
  // 500, a player at 650 makes it vanish.
  const float rise = hero->y - e.mHome.y;
  if (rise < -p->mLostOffsetYDown.get() || rise > p->mLostOffsetYUp.get()) {
    spine->pushNerveAfter(KazekunNerveVanish::get());
    return true;
  }
  if (spine->getStep() <= p->mAroundTime.get()) return false;
  spine->pushNerveAfter(KazekunNervePose::get());
  return true;
}

bool KazekunNervePose::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  const KazekunParams* p = e.getKazekunParams();
  if (p == nullptr) return false;
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.trace("pose");
    e.pose(true);
    startMapObjSoundAt(Kazekun::kSoundPose, e.mPosition);
    kazeStopAnmSound(e);
  }
  const float poseTime = static_cast<float>(p->mPoseTime.get());
  // With the defaults, 120 * 0.1 = 12, so from step 13 the target is renewed each frame up to the
  // last. The dash therefore goes for the player's place at the end of the loops.
  if (static_cast<float>(step) > poseTime * p->mDicideTiming.get()) {
    if (const Vec* hero = currentPlayerPosition()) {
      e.mWalkTargetActor = nullptr;
      e.mWalkTargetPoint = *hero;
    }
  }
  e.pose(false);
  if (step <= p->mPoseTime.get()) return false;
  spine->pushNerveAfter(KazekunNerveAttack::get());
  return true;
}

bool KazekunNerveAttack::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  const KazekunParams* p = e.getKazekunParams();
  if (p == nullptr) return false;
  if (spine->getStep() == 0) {
    e.trace("dash");
    e.changeBck(Kazekun::kAnmAttack);
    e.attackStep(true);
  }
  e.attackStep(false);
  const float fric = p->mAirFric.get();
  e.mVelocity = {e.mVelocity.x * fric, e.mVelocity.y * fric, e.mVelocity.z * fric};
  const Vec& v = e.mVelocity;
  // Ends below a speed of 1. From 30 at a friction of 0.97 that takes 112 frames; a friction of 1
  // would never get there.
  if (v.x * v.x + v.y * v.y + v.z * v.z >= 1.0f) return false;
  spine->pushNerveAfter(KazekunNerveVanish::get());
  e.mHiddenTime = p->mResetTime.get();
  return true;
}

bool KazekunNerveVanish::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  if (spine->getStep() == 0) {
    e.trace("vanish");
    e.changeBck(Kazekun::kAnmVanish);
    if (gParticleManager != nullptr) gParticleManager->emit(Kazekun::kEffectAppear, &e.mPosition, 0, &e);
    e.mVelocity = {0.0f, 0.0f, 0.0f};
    e.mHitFlags |= HitActor::kHitNoCheck;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(KazekunNerveGone::get());
  return true;
}

bool KazekunNerveGone::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  if (spine->getStep() == 0) {
    e.trace("gone");
    e.mLiveFlag |= TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_NO_SHADOW;
    kazeStopAnmSound(e);
  }
  if (spine->getStep() <= e.mHiddenTime) return false;
  spine->pushNerveAfter(KazekunNerveHide::get());
  return true;
}

bool KazekunNerveHit::execute(TSpineBase* spine) const {
  Kazekun& e = kazekunOf(spine);
  if (spine->getStep() == 0) {
    e.trace("hit");
    e.changeBck(Kazekun::kAnmHit);
    startMapObjSoundAt(Kazekun::kSoundHit, e.mPosition);
  }
  if (!e.isAnmEnd(kAnmBck)) {
    // Held at zero each frame, so a loop or dash under way stops where the water met it.
    e.mVelocity = {0.0f, 0.0f, 0.0f};
    return false;
  }
  spine->pushNerveAfter(KazekunNerveVanish::get());
  const KazekunParams* p = e.getKazekunParams();
  // Read by Gone after Vanish: 1500 by default, against 300 after a dash.
  e.mHiddenTime = p != nullptr ? p->mResetTimeHitting.get() : 0;
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

KazekunManager::KazekunManager(const char* name) : TMinorEnemyManager(name) {}
KazekunManager::~KazekunManager() { resetParams(); }

void KazekunManager::fixHitSizes(KazekunParams& params) {
  params.mSLAttackRadius.set(50);
  params.mSLAttackHeight.set(40);
  params.mSLDamageRadius.set(50);
  params.mSLDamageHeight.set(40);
}

void KazekunManager::load(ZSPInputStream& stream) {
  if (mParams == nullptr) {
    auto* params = new (std::nothrow) KazekunParams(kKazekunParamsPath);
    // Comes after the constructor, which has already loaded the file, so these sizes win over it.
    if (params != nullptr) fixHitSizes(*params);
    mParams = params;
  }
  TMinorEnemyManager::load(stream);
  mLingerTime = 0;
}

void KazekunManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kKazekunModel, kKazekunModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* KazekunManager::createEnemy() { return makeWhole<Kazekun>(); }
