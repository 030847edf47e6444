/*
 * Drives a water creature through a loop of nerves: glide until the water has slowed it, choose a
 * heading, row while the body turns, then glide again, with a pause before a charge. The nerves
 * set animations and velocity; checkGroundCollision turns velocity into the frame's move and keeps
 * the body on the surface. mAttackMode carries the decision to charge from the heading choice
 * through stroke, pause and glide. A strong water drop replaces the loop with the flipped nerve,
 * and executeState then swaps platform, hit flags and damage sizes to match before the nerves run.
 */
#include "Enemy/Amenbo.h"

#include <cmath>
#include <new>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/objects/Mirror.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioModel.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLNameTable.h"
#include "port/game_rand.h"

namespace {
namespace amenbo_local {

constexpr char kAmenboTrace[] = "enemy8";
constexpr char kAmenboModel[] = "amenbo_model1.bmd";
// The order matches mFeet: init looks up name i for foot i.
constexpr const char* kAmenboFeet[4] = {"effrleg1", "effrarm1", "efflleg1", "efflarm1"};
// Live-flag bit (European numbering) that withholds the rewards.
constexpr std::uint32_t kAmenboNoRewardEurope = 0x40000;
constexpr std::uint32_t kAmenboPlayerInWater = 0x10000 | 0x20000;
constexpr float kAmenboFlatDamageRadius = 100.0f;
constexpr float kAmenboFlatDamageHeight = 150.0f;
constexpr float kAmenboFlipDamageRadius = 215.0f;
constexpr float kAmenboFlipDamageHeight = 120.0f;
constexpr float kAmenboRippleScale = 3.0f;
// 2^-18: a quaternion shorter than this has no direction.
constexpr float kAmenboNoLengthSq = 0.000003814697265625f;
constexpr float kAmenboHalfPi = 1.5707964f;
constexpr char kAmenboMirrorName[] = "\x83\x41\x83\x81\x83\x93\x83\x7B\x82\xAD\x82\xF1in\x8B\xBE";  // アメンボくんin鏡

Amenbo& striderOf(TSpineBase* spine) { return *static_cast<Amenbo*>(spine->getOwner()); }

// Ends the running nerve with a successor: the next nerve is queued first, and the true returned
// by execute tells the spine that the current one is done.
bool amenboNext(TSpineBase* spine, const TNerveBase* next) {
  spine->pushNerveAfter(next);
  return true;
}

// The rotation about y turning +z onto the horizontal direction d (shortest arc); identity for none.
Quaternion amenboYawTo(float dx, float dz) {
  const float length = std::sqrt(dx * dx + dz * dz);
  // Written as a negated comparison so that a NaN length also yields the identity instead of
  // spreading through the division.
  if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
  const float x = dx / length, z = dz / length;
  const float w = 1.0f + z;
  // Facing exactly -z leaves w near 0 and the shortest arc without an axis, so a half turn about y
  // is returned outright. For a plain case, d = (1, 0) gives x = 1, w = 1 and the result (0,
  // 0.707, 0, 0.707), a quarter turn.
  if (w <= kAmenboNoLengthSq) return {0.0f, 1.0f, 0.0f, 0.0f};
  // cross(+z, d) = (0, x, 0) scaled with (1 + z), normalised.
  const float inv = 1.0f / std::sqrt(x * x + w * w);
  return {0.0f, x * inv, 0.0f, w * inv};
}

// Scales q to unit length in place. A quaternion too short to have a direction becomes all zeros
// rather than being divided by almost nothing.
void amenboNormalise(Quaternion& q) {
  const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (lengthSq <= kAmenboNoLengthSq) {
    q = {0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  const float inv = 1.0f / std::sqrt(lengthSq);
  q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

}  // namespace amenbo_local
}  // namespace

AmenboParams::AmenboParams() : TMinorEnemyParams("/enemy/amenbo.prm", false) {
  // Loading waits for this constructor body because the fields this class adds are constructed
  // after the base class; a load made by the base constructor would run before they exist.
  load();
  refreshRanges();
}

Amenbo::Amenbo(const char* name) : TMinorEnemy(name) {
  mLiveFlag |= 0x8;
  mTraceFamily = amenbo_local::kAmenboTrace;
}

// The platform's triangles belong to the map's grid, which may be gone already: nothing is taken
// out of it here.
Amenbo::~Amenbo() {
  ruvio::dropMirror(mReflection);
  delete mPlatform;
}

AmenboParams* Amenbo::getAmenboParams() const {
  // The static cast relies on AmenboManager::load, which fills mParams with an AmenboParams. Under
  // another manager, or when that allocation failed, the result is null, and the callers here test
  // for it.
  const auto* striders = dynamic_cast<const AmenboManager*>(getEnemyManager());
  return striders != nullptr ? static_cast<AmenboParams*>(striders->mParams) : nullptr;
}

void Amenbo::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(amenbo_local::kAmenboModel, 0);
  // Every strider comes from the scene and is in play from the start, at its own size.
  mLiveFlag &= ~LIVE_DEAD;
  mBodyScale = mBaseBodyScale = mCurBodyScale = 1.0f;
  mBodyHeight = kHeadHeight;
  mSpine->initNerve(AmenboNerveGlide::get());
  const TMinorEnemyParams* params = getMinorParams();
  setupHit(kKind, 2, kHitFlags, 60.0f, 120.0f, 100.0f, 150.0f);
  if (params != nullptr) {
    // The sizes read here have already been through fixSizes, so they repeat the numbers handed to
    // setupHit; the wall radius becomes 150 whatever the file holds.
    setHitSizes(1.0f);
    mWallRadius = params->mSLWallRadius.get();
    mHitPoints = params->mSLHitPointMax.get();
  }
  mHitFlags &= ~kHitNoCheck;
  // A platform handed over before init is kept. A failed allocation is tolerated as well: the code
  // that moves the platform tests the pointer.
  if (mPlatform == nullptr) {
    mPlatform = new (std::nothrow) TSwitchableCollisionBody();
    if (mPlatform != nullptr) mPlatform->initFromFile(kPlatformFile, TCollisionBody::kLoadTranslateOnly, nullptr);
  }
  mPlatformOn = false;
  if (mReflection == nullptr && mAnmModel != nullptr)
    mReflection = ruvio::makeMirror(mAnmModel->mModel, amenbo_local::kAmenboMirrorName, kReflectionFlags);
  registerParticleOnce("/scene/amenbo/zpa/ms_ame_hamon.zpa", kEffectRipple);
  if (mAnmSound == nullptr) createAnmSound();
  // The start position is the centre of the territory: distances from home are measured from here,
  // so the position must be final before init runs.
  mHome = mPosition;
  mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  mAttackMode = 0;
  mHitLock = mSearchPause = mOutOfWater = 0;
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  for (std::int32_t i = 0; i < 4; ++i) {
    // A foot stays at -1 when the model, its name table or the joint is absent, or when the index
    // is out of range; setModelBaseMtx then skips that foot's ripple.
    mFeet[i].mJoint = -1;
    if (model == nullptr || model->mModel == nullptr || model->mModel->mJointNames == nullptr) continue;
    const std::int32_t joint = model->mModel->mJointNames->indexOf(amenbo_local::kAmenboFeet[i]);
    if (joint >= 0 && joint < model->mModel->mJointCount) mFeet[i].mJoint = joint;
  }
}

void Amenbo::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  // Goes on only for a clipped strider inside a mirror volume. The base matrix is written ahead of
  // calc so that the pose is built at this frame's position.
  if ((mLiveFlag & LIVE_CLIPPED) == 0 || mAnmModel == nullptr || !isPointInMirrorCube(mPosition)) return;
  if ((passFlags & kZSGPassCalc) != 0) {
    setModelBaseMtx();
    mAnmModel->calc();
  }
  if ((passFlags & kZSGPassViewCalc) != 0) mAnmModel->viewCalc();
}

void Amenbo::kill() {
  if (mReflection != nullptr) mReflection->mFlags |= TMirrorModel::kNeverShown;
  TMinorEnemy::kill();
}

bool Amenbo::becomeBlock() {
  // The double is hidden only when the base class reports that the strider really was encased; a
  // refused attempt leaves the reflection as it was.
  const bool encased = TMinorEnemy::becomeBlock();
  if (encased && mReflection != nullptr) mReflection->mFlags |= TMirrorModel::kNeverShown;
  return encased;
}

bool Amenbo::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Messages 0 and 1 are refused before the base class sees them, and a dead strider answers
  // nothing at all.
  if (message == 0 || message == 1 || (mLiveFlag & LIVE_DEAD) != 0) return false;
  return TMinorEnemy::receiveMessage(sender, message);
}

bool Amenbo::isCurBck(std::int32_t index) const {
  return mAnmModel != nullptr ? mAnmModel->isCurBckIndex(index) : mCurBckIndex == index;
}

bool Amenbo::bckEnded() const { return isAnmEnd(kAnmBck); }

void Amenbo::setBck(std::int32_t index, float rate) {
  changeBck(index);
  // The rate goes on after the change so that it applies to the animation just chosen.
  if (mAnmModel != nullptr) mAnmModel->setAnmRate(rate, kAnmBck);
}

// True from the moment the flipped nerve is set until the righting animation starts. The nerve
// itself runs on through that animation, so the platform is already gone while the strider turns
// back over.
bool Amenbo::isFlipped() const {
  return mSpine->getLatestNerve() == AmenboNerveFlipped::get() && !isCurBck(kAnmHitEnd);
}

bool Amenbo::isCarriedLoad(const TNerveBase*) const { return isFlipped(); }

void Amenbo::touchRuvio() {
  if (!isFlipped()) attackRuvio();
}

float Amenbo::homeDistanceXZ() const {
  const float dx = mPosition.x - mHome.x, dz = mPosition.z - mHome.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The player counts as in the water through either state bit or by standing on a water triangle.
// Height and horizontal distance are tested apart: with the default 200 and 1000, a player 150
// higher and 900 away is seen, one 250 higher is not, however near.
bool Amenbo::canSeeRuvioInWater() const {
  const AmenboParams* p = getAmenboParams();
  const Vec* player = currentPlayerPosition();
  if (p == nullptr || player == nullptr) return false;
  const TCollisionTriangle* ground = getPlayerGroundPolygon();
  const bool inWater = (currentPlayerStateFlags() & amenbo_local::kAmenboPlayerInWater) != 0 ||
                       (ground != nullptr && TCollisionTriangle::isWaterKind(ground->mKind));
  if (!inWater || !(std::fabs(player->y - mPosition.y) < p->mSearchHeight.get())) return false;
  const float dx = player->x - mPosition.x, dz = player->z - mPosition.z;
  return std::sqrt(dx * dx + dz * dz) < p->mSearchRange.get();
}

// Prepares a charge: it stores the turn from the present orientation to the player and sets
// mAttackMode, which the later nerves read. It also starts the pause that keeps checkSplashAttack
// from choosing again, 240 frames by default.
void Amenbo::faceRuvio() {
  const Vec* player = currentPlayerPosition();
  const AmenboParams* p = getAmenboParams();
  mTurnTo = player != nullptr ? amenbo_local::amenboYawTo(player->x - mPosition.x, player->z - mPosition.z)
                              : Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  mTurnFrom = mOrientation;
  mTurnProgress = 0.0f;
  mAttackMode = 1;
  mSearchPause = p != nullptr ? p->mIsNotSearchTimerMax.get() : 0;
  traceEvent("face-player", mPosition);
}

// Picks the next turn in order of priority: back home when outside the territory, then a visible
// player, then at random. mAttackMode is cleared first, so only the faceRuvio branch leaves it
// set.
void Amenbo::chooseHeading() {
  mAttackMode = 0;
  const AmenboParams* p = getAmenboParams();
  const float territory = p != nullptr ? p->mTerritoryRange.get() : 0.0f;
  if (homeDistanceXZ() > territory) {
    mTurnTo = amenbo_local::amenboYawTo(mHome.x - mPosition.x, mHome.z - mPosition.z);
    mTurnFrom = mOrientation;
    traceEvent("turn-home", mPosition);
  } else if (canSeeRuvioInWater()) {
    faceRuvio();
  } else {
    const float r = static_cast<float>(port::game_rand());
    // h is half the turn angle, as a quaternion needs. r = 0 gives h = 135 degrees, a turn of 270;
    // r = 16384 gives a turn of 180; r close to 32768 gives one close to 90. A random heading thus
    // turns the strider by at least a quarter.
    const float h = (1.5f - r / 32768.0f) * amenbo_local::kAmenboHalfPi;
    mTurnFrom = mOrientation;
    mTurnTo = quatMul(mOrientation, {0.0f, std::sin(h), 0.0f, std::cos(h)});
    traceEvent("turn-random", mPosition);
  }
  mTurnProgress = 0.0f;
}

void Amenbo::updateStroke() {
  mVelocity = {mVelocity.x * 0.9f, mVelocity.y * 0.9f, mVelocity.z * 0.9f};
  // The turn follows the animation and not a timer, so a faster stroke turns faster: frame 21 of
  // 63 gives a third of the turn. It is complete at the frame on which the stroke nerve ends.
  mTurnProgress = std::fmin(1.0f, bckFrameOrEnd() / kStrokeTurnFrames);
  Quaternion q = mTurnFrom;
  quatSlerp(&q, mTurnTo, mTurnProgress);
  amenbo_local::amenboNormalise(q);
  mOrientation = q;
}

void Amenbo::cycleWaitAnm() {
  // Nothing changes until the present animation has ended, so a glide first lets the tail of the
  // rowing animation play out. After that it runs start, loop, end and then start again.
  if (!bckEnded()) return;
  std::int32_t next = kAnmWaitStart;
  if (isCurBck(kAnmWaitStart)) {
    next = kAnmWaitLoop;
  } else if (isCurBck(kAnmWaitLoop)) {
    next = kAnmWaitEnd;
  }
  setBck(next, getSixtiethsPerFrame());
}

void Amenbo::platformOff() {
  if (mPlatform != nullptr) mPlatform->leave();
  mPlatformOn = false;
}

// Runs ahead of the nerves each frame. While the strider is flipped the platform is taken out and
// entered again at the current position; once it is no longer flipped, the undo part runs a single
// time, guarded by mPlatformOn.
void Amenbo::updatePlatform() {
  if (!isFlipped()) {
    if (!mPlatformOn) return;
    platformOff();
    mHitFlags &= ~kHitNoAttack;
    // These sizes equal the damage radius 100 and height 150 set by fixSizes. Change both
    // together, or the strider comes out of its first flip with another size than it had before.
    mDamageRadius = amenbo_local::kAmenboFlatDamageRadius;
    mDamageHeight = amenbo_local::kAmenboFlatDamageHeight;
    calcBoundRadius();
    mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    return;
  }
  if (mPlatformOn) platformOff();
  if (mPlatform != nullptr) mPlatform->enterAt({mPosition.x, mPosition.y, mPosition.z});
  mPlatformOn = true;
  mHitFlags |= kHitNoAttack;
  mDamageRadius = amenbo_local::kAmenboFlipDamageRadius;
  mDamageHeight = amenbo_local::kAmenboFlipDamageHeight;
  calcBoundRadius();
  // With the ground check off, checkGroundCollision returns at once, so mOutOfWater stands still
  // for as long as the strider is flipped.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
}

void Amenbo::checkSplashAttack() {
  const AmenboParams* p = getAmenboParams();
  // The territory test uses the strider's own distance from home, not the player's.
  if (p == nullptr || homeDistanceXZ() > p->mTerritoryRange.get() || mSearchPause > 0) return;
  const TNerveBase* n = mSpine->getLatestNerve();
  if (n == AmenboNerveFlipped::get() || n == TMinorEnemyNerveBlock::get()) return;
  if (mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get()) return;
  faceRuvio();
  // Pending nerves are dropped before the stroke is set, so nothing queued by the interrupted
  // nerve can follow it. The heading was already stored by faceRuvio, which is why the turn nerve
  // is skipped.
  mSpine->clearStack();
  mSpine->setNerve(AmenboNerveStroke::get());
  mVelocity = {0.0f, 0.0f, 0.0f};
  traceEvent("splash-attack", mPosition);
}

void Amenbo::executeState() {
  if (mHitLock > 0) --mHitLock;
  if (mSearchPause > 0) --mSearchPause;
  updatePlatform();
  if (isPlayerSplashPlaying()) checkSplashAttack();
  TLiveActor::executeState();
}

// Works on a trial point kHeadHeight above mPosition and writes the result back as mFrameMove,
// velocity included. With water at height 0, g becomes 1, the trial point rests at 1 and
// mPosition.y at -49; setModelBaseMtx adds the 50 again and draws the model at 1.
void Amenbo::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  Vec t = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y + kHeadHeight,
           mPosition.z + mFrameMove.z + mVelocity.z};
  // Gravity is taken off after the trial point was computed, so it acts from the next frame on;
  // the fall speed is held at kMaxFall.
  mVelocity.y = std::fmax(kMaxFall, mVelocity.y - getGravity());
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float g = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) g = map->checkGround(t.x, t.y + kHeadHeight, t.z, &ground);
  g += 1.0f;
  mGroundHeight = g;
  mGroundPoly = ground;
  if (t.y <= g + 0.05f) {
    if (ground != nullptr && (ground->mFlags & TCollisionTriangle::kFlagNoGround) != 0) kill();
    mLiveFlag &= ~LIVE_AIRBORNE;
    if (ground != nullptr && TCollisionTriangle::isWaterKind(ground->mKind)) {
      mVelocity.y = 0.0f;
      mOutOfWater = 0;
    } else {
      // On dry ground the strider stops dead and the counter for checkFallOut runs. Only water
      // resets that counter; being airborne neither raises nor clears it.
      mVelocity = {0.0f, 0.0f, 0.0f};
      ++mOutOfWater;
    }
    t.y = g;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  if (map != nullptr) map->resolveWall(&t.x, t.y + kHeadHeight, &t.z, mWallRadius);
  mFrameMove = {t.x - mPosition.x, t.y - kHeadHeight - mPosition.y, t.z - mPosition.z};
}

void Amenbo::checkFallOut() {
  if (mOutOfWater < kOutOfWaterLimit || mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get()) return;
  // The flag that withholds the rewards has to be in place before kill runs.
  mLiveFlag |= TGenericEnemy::regionalLiveFlag(amenbo_local::kAmenboNoRewardEurope);
  traceEvent("dried-out", mPosition);
  kill();
}

void Amenbo::hitByWater(HitActor* sender) {
  if (mHitLock > 0) return;
  const std::int32_t drop = getDropIndex(sender);
  const TModelWaterManager* water = TModelWaterManager::current();
  // A weak drop leaves before mHitLock is set, so it cannot shield the strider from a strong one
  // that follows. After a strong one, further hits are ignored for 45 frames.
  if (drop < 0 || water == nullptr || (water->mFlags[drop] & kStrongDropFlag) == 0) return;
  if (mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get()) return;
  mHitLock = kFlipLock;
  mSpine->clearStack();
  mSpine->setNerve(AmenboNerveFlipped::get());
  traceEvent("flip", mPosition);
}

// Freezes the pose for the defeat: the range is cut to the first frame and the rate is zero.
void Amenbo::startDefeat() {
  Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  if (frames == nullptr) return;
  frames->mStart = 0;
  frames->mEnd = 1;
  frames->mFrame = 0.0f;
  frames->mRate = 0.0f;
}

void Amenbo::setModelBaseMtx() {
  if (holderActor() != nullptr) {
    TMinorEnemy::setModelBaseMtx();
    return;
  }
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr) return;
  // The quaternion fills the whole matrix, translation column included, so the position is written
  // afterwards.
  MTXMakeFromQuaternion(model->mBaseMatrix, &mOrientation);
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y + kHeadHeight;
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = mScale;
  if (model->mJointMatrices == nullptr || model->mModel == nullptr) return;
  for (Foot& foot : mFeet) {
    if (foot.mJoint < 0 || foot.mJoint >= model->mModel->mJointCount) continue;
    // The emitter is bound to the address of mPosition, so the point must live in the Foot and not
    // in a local. The foot's own address is the key that keeps the four ripples apart.
    foot.mPosition = mtxTranslation(model->mJointMatrices[foot.mJoint]);
    if (gParticleManager == nullptr) continue;
    if (ZPAParticleEmitter* e = gParticleManager->emitAndBindToPos(kEffectRipple, &foot.mPosition, 1, &foot)) {
      e->mGlobalScale = {amenbo_local::kAmenboRippleScale, amenbo_local::kAmenboRippleScale,
                         amenbo_local::kAmenboRippleScale};
      e->mGlobalParticleScale[0] = e->mGlobalParticleScale[1] = amenbo_local::kAmenboRippleScale;
    }
  }
}

const char* const* Amenbo::getAnmSoundTable() const {
  // Indexed by the kAnm values: entry 1 belongs to the hit loop, entry 3 to the run.
  static const char* const kTable[] = {nullptr, "/scene/amenbo/bas/amenbo_hit1_loop.bas", nullptr,
                                       "/scene/amenbo/bas/amenbo_run1.bas", nullptr, nullptr, nullptr};
  return kTable;
}

// ---- nerves -------------------------------------------------------------------------------------

bool AmenboNerveGlide::execute(TSpineBase* spine) const {
  Amenbo& a = amenbo_local::striderOf(spine);
  const AmenboParams* p = a.getAmenboParams();
  if (p == nullptr) return false;
  if (spine->getStep() == 0) {
    a.traceNerve(a.mAttackMode != 0 ? "glide-attack" : "glide");
    const float speed = a.mAttackMode != 0 ? p->mAttackSpeed.get() : p->mSpeed.get();
    const Vec ahead = quatRotate(a.mOrientation, {0.0f, 0.0f, 1.0f});
    a.mVelocity = {ahead.x * speed, ahead.y * speed, ahead.z * speed};
  }
  const float fric = p->mWaterFric.get();
  a.mVelocity = {a.mVelocity.x * fric, a.mVelocity.y * fric, a.mVelocity.z * fric};
  a.cycleWaitAnm();
  const float eps = p->mEpsilon.get();
  // Only horizontal speed counts. With the default speed 10, friction 0.995 and epsilon 1, an
  // undisturbed glide lasts about 460 steps, and a charge at 15 about 541.
  if (!(eps * eps > a.mVelocity.x * a.mVelocity.x + a.mVelocity.z * a.mVelocity.z)) return false;
  a.mVelocity = {0.0f, 0.0f, 0.0f};
  return amenbo_local::amenboNext(spine, AmenboNerveTurn::get());
}

bool AmenboNerveTurn::execute(TSpineBase* spine) const {
  Amenbo& a = amenbo_local::striderOf(spine);
  a.traceNerve("turn");
  // Lasts one step: the heading must be stored before the stroke starts, as updateStroke only
  // blends between the two stored orientations.
  a.chooseHeading();
  return amenbo_local::amenboNext(spine, AmenboNerveStroke::get());
}

bool AmenboNerveStroke::execute(TSpineBase* spine) const {
  Amenbo& a = amenbo_local::striderOf(spine);
  if (spine->getStep() == 0) {
    a.traceNerve(a.mAttackMode != 0 ? "stroke-attack" : "stroke");
    a.setBck(Amenbo::kAnmRun, getSixtiethsPerFrame() * (a.mAttackMode != 0 ? 3.0f : 1.0f));
  }
  a.updateStroke();
  if (!a.bckPasses(Amenbo::kStrokeTurnFrames)) return false;
  return amenbo_local::amenboNext(spine, a.mAttackMode != 0 ? static_cast<const TNerveBase*>(AmenboNervePreAttack::get()) : AmenboNerveGlide::get());
}

bool AmenboNervePreAttack::execute(TSpineBase* spine) const {
  Amenbo& a = amenbo_local::striderOf(spine);
  if (spine->getStep() == 0) {
    a.traceNerve("pre-attack");
    a.setBck(Amenbo::kAnmHitLoop, getSixtiethsPerFrame() * 2.0f);
  }
  const AmenboParams* p = a.getAmenboParams();
  if (!(spine->getStep() > (p != nullptr ? p->mPreAttackTimer.get() : 0))) return false;
  a.setBck(Amenbo::kAnmRun, getSixtiethsPerFrame() * (a.mAttackMode != 0 ? 3.0f : 1.0f));
  // The turn is already done, so the rowing animation resumes at frame 63 and only its tail plays
  // into the glide.
  if (a.mAnmModel != nullptr)
    if (Z3DFramePlayer* frames = a.mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mFrame = Amenbo::kStrokeTurnFrames;
  return amenbo_local::amenboNext(spine, AmenboNerveGlide::get());
}

bool AmenboNerveFlipped::execute(TSpineBase* spine) const {
  Amenbo& a = amenbo_local::striderOf(spine);
  const float rate = getSixtiethsPerFrame();
  a.mVelocity = {0.0f, 0.0f, 0.0f};
  if (spine->getStep() == 0) {
    a.traceNerve("flipped");
    // A strider caught in the loop or while righting itself goes straight to the loop; otherwise
    // the start animation leads into it.
    if (a.isCurBck(Amenbo::kAnmHitEnd) || a.isCurBck(Amenbo::kAnmHitLoop)) {
      a.setBck(Amenbo::kAnmHitLoop, rate);
    } else if (!a.isCurBck(Amenbo::kAnmHitStart)) {
      a.setBck(Amenbo::kAnmHitStart, rate);
    }
    return false;
  }
  if (!a.bckEnded()) return false;
  if (a.isCurBck(Amenbo::kAnmHitStart)) {
    a.setBck(Amenbo::kAnmHitLoop, rate);
  } else if (a.isCurBck(Amenbo::kAnmHitLoop)) {
    const AmenboParams* p = a.getAmenboParams();
    // The timer is looked at only when a loop ends, so the strider stays down until the first loop
    // end after mHitWaterTimer steps.
    if (spine->getStep() > (p != nullptr ? p->mHitWaterTimer.get() : 0)) {
      a.setBck(Amenbo::kAnmHitEnd, rate);
      a.traceEvent("right-itself", a.mPosition);
    } else {
      a.setBck(Amenbo::kAnmHitLoop, rate);
    }
  } else if (a.isCurBck(Amenbo::kAnmHitEnd)) {
    return amenbo_local::amenboNext(spine, AmenboNerveTurn::get());
  }
  return false;
}

// ---- manager ------------------------------------------------------------------------------------

AmenboManager::AmenboManager(const char* name) : TMinorEnemyManager(name) {}

AmenboManager::~AmenboManager() { delete mParams; }

void AmenboManager::fixSizes(AmenboParams& params) {
  params.mSLAttackRadius.set(60);
  params.mSLAttackHeight.set(120);
  params.mSLDamageRadius.set(100);
  params.mSLDamageHeight.set(150);
  params.mSLWallRadius.set(150.0f);
}

void AmenboManager::load(ZSPInputStream& stream) {
  delete mParams;
  auto* params = new (std::nothrow) AmenboParams();
  // Must follow the constructor, which has already read the file: the fixed sizes are meant to win
  // over it.
  if (params != nullptr) fixSizes(*params);
  mParams = params;
  TMinorEnemyManager::load(stream);
}

void AmenboManager::makeModelDataList() {
  static const ModelRow kModels[] = {{amenbo_local::kAmenboModel, 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}
