/*
 * Runs rolling boulders that follow a rail, wear down under water hits, stamp goop where they land
 * and are used again after dying. The manager counts its own passes, takes a boulder whose dead
 * flag is set, and puts it back in play by resetting it or placing it on a rail node. In the roll
 * nerve the boulder steps from node to node through walkByKind, which also slows it near certain
 * objects and ends it on water. Each way of dying here goes through startDying and the dying
 * nerve, where the fatal flag chooses between the fatal course and the plain defeat. That nerve
 * finishes by setting the dead flag, which makes the boulder available to the manager again.
 */
#include "Enemy/Gorogoro.h"

#include <cmath>
#include <new>

#include "Enemy/AreaCylinder.h"
#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/events/MapEvent.h"
#include "Map/objects/Mirror.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ActorHelpers.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zsound/ZSISoundHandle.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"

namespace {

constexpr char kGorogoroParamsPath[] = "/enemy/gorogoro.prm";
constexpr char kGorogoroRail0[] = "gorogoro0";
constexpr char kGorogoroRail1[] = "gorogoro1";
constexpr char kGorogoroModel[] = "bosspaku_head.bmd";
constexpr std::uint32_t kGorogoroModelFlags = 0x10300000;
constexpr char kGorogoroSharedAnim[] = "bosspaku_head_move";
constexpr char kGorogoroGoopTexture[] = "/scene/map/pollution/H_ma_rak.bti";
constexpr char kGorogoroGoopDummy[] = "M_dummy";
// イベント（地形沈むvaru）
constexpr char kGorogoroEventName[] =
    "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x92\x6E\x8C\x60\x92\xBE\x82\xDE\x76\x61\x72\x75\x81\x6A";
// ゴロゴロ発生マネージャー
constexpr char kGorogoroAreaName[] =
    "\x83\x53\x83\x8D\x83\x53\x83\x8D\x94\xAD\x90\xB6\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// ゴロゴロモデル汚染
constexpr char kGorogoroRingName[] = "\x83\x53\x83\x8D\x83\x53\x83\x8D\x83\x82\x83\x66\x83\x8B\x89\x98\x90\xF5";
constexpr std::int32_t kGorogoroRumbleHard = 21;
constexpr std::int32_t kGorogoroRumbleRepeats = 10;
constexpr std::uint32_t kGorogoroNearGroundSound = 0x2054;
constexpr std::uint32_t kGorogoroBounceSound = 0x2844;
constexpr std::uint32_t kGorogoroDefeatSound = 0x2856;
constexpr std::uint32_t kGorogoroFatalSound = 0x2913;
constexpr std::int32_t kGorogoroDustParticle = 373;
constexpr std::int32_t kGorogoroWaterParticle = 374;
constexpr std::int32_t kGorogoroDefeatParticle = 191;
constexpr std::int32_t kGorogoroFatalParticle = 190;
constexpr std::uint8_t kGorogoroOwnedMode = 1;
constexpr float kGorogoroRollSpin = 0.4f;
constexpr float kGorogoroSlowGround = 0.2f;
constexpr float kGorogoroSlowRoof = 0.3f;
constexpr std::int32_t kGorogoroWallChecks = 4;
constexpr float kGorogoroDyingWalk = 0.5f;
constexpr float kGorogoroPi = 3.14159265f;
// Squared lengths at most this count as no direction at all (2^-18).
constexpr float kGorogoroTinySquare = 1.0f / 262144.0f;

// One entry for each animation index. The size comes from kAnmCount, so a new animation gets a
// null entry until one is written here.
const char* const kGorogoroSoundTable[Gorogoro::kAnmCount] = {nullptr, nullptr, nullptr};

// The cast is unchecked, so the nerves below may run only on a spine whose owner is a Gorogoro.
Gorogoro& gorogoroOf(TSpineBase* spine) { return *static_cast<Gorogoro*>(spine->getOwner()); }

const Z3DModelInstance* gorogoroModel(const Gorogoro& e) { return e.mAnmModel != nullptr ? e.mAnmModel->mModel : nullptr; }

// The matrix of joint `joint`, or null without a posed model that has it.
const float (*gorogoroJoint(const Gorogoro& e, std::int32_t joint))[4] {
  // Joint matrices exist only after the model instance is built, and only the upper bound is
  // tested here, so callers must pass a joint that is not negative.
  const Z3DModelInstance* model = gorogoroModel(e);
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr || joint >= model->mModel->mJointCount)
    return nullptr;
  return model->mJointMatrices[joint];
}

// A null matrix means no effect, so callers can pass the result of gorogoroJoint straight in
// without testing it. The emitter takes the boulder's scale, so a larger boulder raises larger
// particles.
void gorogoroEmitOn(const Gorogoro& e, std::int32_t id, const float (*mtx)[4]) {
  if (gParticleManager == nullptr || mtx == nullptr) return;
  if (ZPAParticleEmitter* p = gParticleManager->emitAndBindToMtx(id, mtx, kGorogoroOwnedMode, &e)) {
    p->mGlobalScale = e.mScale;
    p->mGlobalParticleScale[0] = e.mScale.x;
    p->mGlobalParticleScale[1] = e.mScale.y;
  }
}

void gorogoroSoundWithGround(const Gorogoro& e, std::uint32_t id) {
  // The low 15 bits of the ground triangle's flags go along as the sound's parameter, with 0 when
  // there is no ground. Flags of 0x8003, for example, give 3.
  const std::uint32_t value = e.mGroundPoly != nullptr ? (e.mGroundPoly->mFlags & 0x7FFFu) : 0u;
  startSoundWithParam(id, &e.mPosition, nullptr, static_cast<float>(value), 0, 0, nullptr, 0, kAllListeners);
}

bool gorogoroOnWater(const TCollisionTriangle* t) { return t != nullptr && TCollisionTriangle::isWaterKind(t->mKind); }

}  // namespace

// ---- the boulder --------------------------------------------------------------------------------

Gorogoro::Gorogoro(const char* name) : TRollingEnemy(name) { MTXMakeIdentity(mFatalMatrix); }

Gorogoro::~Gorogoro() = default;

// Null when the boulder belongs to a manager of another type, so every caller tests the result.
GorogoroManager* Gorogoro::getGorogoroManager() const { return dynamic_cast<GorogoroManager*>(getEnemyManager()); }

// Dying is told by the running nerve. kDyingFlag is separate: checkFallOut starts a death without
// setting it, and the nerve sets it at the end.
bool Gorogoro::isDying() const { return mSpine->getCurrentNerve() == GorogoroNerveDying::get(); }

// Drops whatever the boulder was doing and queues the default nerve behind the dying one. Zeroing
// mDyingOpened rearms the opening block of the dying nerve; without that a reused boulder would
// skip its effects and animation on its second death.
void Gorogoro::startDying() {
  mSpine->clearStack();
  mSpine->setNerve(GorogoroNerveDying::get());
  if (const TNerveBase* def = mSpine->getDefaultNerve()) mSpine->pushNerveAfter(def);
  mDyingOpened = 0;
}

void Gorogoro::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  // Clipped out of the view, a boulder inside a mirror's volume is still posed for its reflection.
  if ((mLiveFlag & (LIVE_CLIPPED | LIVE_DEAD | LIVE_HIDDEN)) != LIVE_CLIPPED || mAnmModel == nullptr) return;
  if (!isPointInMirrorCube(mPosition)) return;
  // The base matrix has to be set before calc, which builds the joint matrices from it. The view
  // step follows in its own pass.
  if ((passFlags & 0x2) != 0) {
    setModelBaseMtx();
    mAnmModel->calc();
  }
  if ((passFlags & 0x4) != 0) mAnmModel->viewCalc();
}

void Gorogoro::init(TActorManagerBase* manager) {
  TRollingEnemy::init(manager);
  mActorKind = kActorKind;
  // These fields are written after the base init so that the boulder's own values stand whatever
  // the base class put there.
  mBehaviourFlags = kBehaviourInit;
  mHitFlags &= ~kHitFlagsCleared;
  if (mSpine != nullptr) mSpine->initNerve(GorogoroNerveRoll::get());
  const GorogoroManager* own = getGorogoroManager();
  // The block belongs to the manager, which deletes it in its destructor. It can be null, so later
  // reads of mParams are guarded.
  mParams = own != nullptr ? own->getRollingParams() : nullptr;
  mColour.a = 255;
  installSpin();
  mModelMtxMode = 1;
}

void Gorogoro::createModel() {
  TMinorEnemy::createModel();
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr || model->mModel == nullptr) return;
  if (void* image = ZCOFileLoader::getResourceByPath(kGorogoroGoopTexture))
    replaceModelTexture(model->mModel, kGorogoroGoopDummy, static_cast<const ZTLImageHeader*>(image), true);
  // Each material is given the address of mColour, the colour whose alpha hitByWater lowers, so
  // this member must stay where it is while the model is in use.
  for (std::uint32_t m = 0; m < model->mModel->mMaterialCount; ++m) setMatKonstColorCB(model, m, 0, &mColour);
}

void Gorogoro::reset() {
  mModelMtxMode = 1;
  TRollingEnemy::reset();
  // Undoes what startFatalDamage and hitByWater left behind: the ignore-water flag, the matrix
  // mode and the faded alpha. A boulder is reused after death, so any new state changed while
  // dying needs its reset here.
  mLiveFlag &= ~LIVE_GROUND_IGNORE_WATER;
  mColour.a = 255;
  mTrailOffset = kTrailOffset;
  mBounceThreshold = kBounceThreshold;
}

void Gorogoro::setModelBaseMtx() {
  sCurrent = this;
  if (isDying()) {
    TGenericEnemy::setModelBaseMtx();
    // The fatal effect is bound to mFatalMatrix. Only x and z follow the boulder; the height stays
    // where startFatalDamage put it, so the effect does not sink or rise with the body.
    if ((mLiveFlag & regionalLiveFlag(kFatalDamageFlag)) != 0) {
      mFatalMatrix[0][3] = mPosition.x;
      mFatalMatrix[2][3] = mPosition.z;
    }
    return;
  }
  // A held boulder has its matrix from the holder, so the dust and the rolling pose below are
  // skipped.
  if (calcHeldMatrix()) return;
  if (mPosition.y < mGroundHeight + kNearGroundHeight) gorogoroEmitOn(*this, kGorogoroDustParticle, gorogoroJoint(*this, 0));
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr) return;
  // The lift shrinks and grows with mSpeedFactor: an offset of 150 at a factor of 0.5 raises the
  // model by 75. Without parameters 150 is used.
  const float lift = (mParams != nullptr ? mParams->mSLGroundOffsetY.get() : 150.0f) * mSpeedFactor;
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y + lift, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  model->mScale = mScale;
}

// Tests ground, then roof, then walls, and the first match slows the step; the factors are not
// combined. With a factor of 1.0 the step becomes 0.2 on slowing ground, 0.3 under a slowing roof
// and 0.2 against a wall. A slowed step returns early, so it leaves the turn speed, the roll angle
// and the water test below untouched. A clipped boulder skips these map queries and moves at the
// full factor.
void Gorogoro::walkByKind(std::int32_t kind, float factor) {
  if (mPosition.y > mGroundHeight) mLiveFlag |= LIVE_AIRBORNE;
  if ((mLiveFlag & LIVE_CLIPPED) == 0) {
    if (getGroundOwnerOfKind(mGroundPoly, kSlowingKind) != nullptr) {
      TRollingEnemy::walkByKind(kind, factor * kGorogoroSlowGround);
      return;
    }
    if (const TMap* map = TMap::current()) {
      const TCollisionTriangle* roof = nullptr;
      map->checkRoof(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &roof);
      if (getGroundOwnerOfKind(roof, kSlowingKind) != nullptr) {
        TRollingEnemy::walkByKind(kind, factor * kGorogoroSlowRoof);
        return;
      }
      // The wall query is made only when a wall owner is already recorded, which spares the search
      // on open ground.
      if (lastWallOwner() != nullptr) {
        const TCollisionTriangle* found[kGorogoroWallChecks] = {};
        TWallCheck check;
        check.mX = mPosition.x;
        check.mY = mPosition.y + mBodyHeight;
        check.mZ = mPosition.z;
        check.mRadius = mBodyScale * mWallRadius;
        // Must not exceed the size of found, since the check writes its results into that array.
        check.mMaxResults = kGorogoroWallChecks;
        // The probe only asks whether a wall is there; the base walk does the moving.
        check.mFlags = TWallCheck::kNoPush;
        check.mResults = found;
        if (map->checkWalls(check) && check.mResultCount > 0) {
          TRollingEnemy::walkByKind(kind, factor * kGorogoroSlowGround);
          return;
        }
      }
    }
  }
  if (mParams != nullptr) mTurnSpeed = mParams->mSLTurnSpeedLow.get();
  TRollingEnemy::walkByKind(kind, factor);
  // Uses the speed left by the base walk just above. A move speed of 5 adds 2 to the roll angle
  // per step.
  mRollAngle += mMoveSpeed * kGorogoroRollSpin;
  // The dying nerve calls this method too, so without the isDying test a boulder sinking in water
  // would ask for its death again at every step.
  if (!isDying() && (mLiveFlag & LIVE_DEAD) == 0 && mPosition.y < mGroundHeight + kWaterDeathHeight &&
      gorogoroOnWater(mGroundPoly)) {
    // The dying nerve looks at the fatal flag when it opens, so setting it here sends this death
    // down the fatal course instead of the plain defeat.
    mLiveFlag |= regionalLiveFlag(kFatalDamageFlag) | regionalLiveFlag(kNoRewardFlag);
    traceEvent("into-water", mPosition);
    kill();
  }
}

void Gorogoro::hitByWater(HitActor* sender) {
  TRollingEnemy::hitByWater(sender);
  // A block of no hit points would divide by zero: it counts as one.
  const std::int32_t most = mParams != nullptr && mParams->mSLHitPointMax.get() > 0 ? mParams->mSLHitPointMax.get() : 1;
  // Alpha is the share of hit points left, in integer arithmetic: 3 of 10 gives 765 / 10 = 76.
  // More points than the maximum would pass 255, hence the clamp before narrowing to a byte.
  const std::int32_t alpha = static_cast<std::int32_t>(mHitPoints) * 255 / most;
  mColour.a = static_cast<std::uint8_t>(alpha > 255 ? 255 : alpha);
  // Raised after the alpha is taken, so a boulder at 0 points is drawn with alpha 0 yet goes on
  // with 1 point.
  if (mHitPoints < 2) mHitPoints = 1;
  gorogoroEmitOn(*this, kGorogoroWaterParticle, gorogoroJoint(*this, 0));
  traceEvent("water-hit", mPosition);
}

void Gorogoro::kill() {
  mRollAngle = 0.0f;
  // A second kill during a death does not restart it; it only zeroes the roll angle and sets the
  // flag again.
  if (mSpine->getCurrentNerve() != TMinorEnemyNerveDie::get() && !isDying()) startDying();
  mLiveFlag |= kDyingFlag;
}

void Gorogoro::checkFallOut() {
  // Handles water that is not a deadly triangle, and only once the boulder has come down on it.
  // Airborne boulders are left to the height test in walkByKind.
  if (mGroundPoly == nullptr || !gorogoroOnWater(mGroundPoly) || isDeadlyTriangle(mGroundPoly)) return;
  if ((mLiveFlag & LIVE_AIRBORNE) != 0 || isDying()) return;
  startDying();
  mLiveFlag |= regionalLiveFlag(kFatalDamageFlag) | regionalLiveFlag(kNoRewardFlag);
  traceEvent("fell-out", mPosition);
}

const char* const* Gorogoro::getAnmSoundTable() const { return kGorogoroSoundTable; }

void Gorogoro::onLand() {
  // The stamp is placed even when the boulder is out of view, while the rumble needs it in view
  // and the player standing on the ground.
  if (GorogoroManager* own = getGorogoroManager(); own != nullptr && own->mStampRing != nullptr)
    own->mStampRing->place(mPosition, mScale);
  if ((mLiveFlag & LIVE_CLIPPED) == 0 && isPlayerOnGround() && gApplication.mRumble != nullptr)
    gApplication.mRumble->startLoopAtPos(kGorogoroRumbleHard, kGorogoroRumbleRepeats, &mPosition);
  traceEvent("land", mPosition);
}

bool Gorogoro::isRolling() const {
  // The fatal animation counts as rolling although the dying nerve is running, because that nerve
  // keeps the boulder moving.
  return mSpine->getCurrentNerve() == GorogoroNerveRoll::get() || mCurBckIndex == kAnmFatal;
}

void Gorogoro::onNearGround() { gorogoroSoundWithGround(*this, kGorogoroNearGroundSound); }

void Gorogoro::onBounce() { gorogoroSoundWithGround(*this, kGorogoroBounceSound); }

void Gorogoro::startDefeat() {
  gorogoroEmitOn(*this, kGorogoroDefeatParticle, gorogoroJoint(*this, 1));
  // The dying nerve waits for the end of this animation, so its length sets how long the defeat
  // lasts.
  changeBck(kAnmDefeat);
  startMapObjSoundAt(kGorogoroDefeatSound, mPosition);
  traceEvent("defeat", mPosition);
}

void Gorogoro::startFatalDamage() {
  changeBck(kAnmFatal);
  mModelMtxMode = 0;
  // Stays set until reset clears it.
  mLiveFlag |= LIVE_GROUND_IGNORE_WATER;
  if (const Z3DModelInstance* model = gorogoroModel(*this)) {
    // Starts from the last drawn pose so the effect keeps the boulder's orientation. Without a
    // model an upright matrix at its position serves instead.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) mFatalMatrix[r][c] = model->mBaseMatrix[r][c];
  } else {
    MTXMakeIdentity(mFatalMatrix);
    mFatalMatrix[0][3] = mPosition.x;
    mFatalMatrix[2][3] = mPosition.z;
  }
  // The ground height of this moment is stored once; setModelBaseMtx does not refresh it
  // afterwards.
  mFatalMatrix[1][3] = mGroundHeight;
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToMtx(kGorogoroFatalParticle, mFatalMatrix, 0, this);
  startMapObjSoundAt(kGorogoroFatalSound, mPosition);
  traceEvent("fatal", mPosition);
}

// Throws a boulder out of a point towards the player if he is within kAimRange, otherwise towards
// the nearest rail node, otherwise straight up. The reset comes first because everything set
// below, from tracer to velocity, would be lost to a later one.
void Gorogoro::generateRolling(const Vec& point, const Vec& rotation) {
  reset();
  TRailGraph* rail = mTracer->mGraph;
  std::int32_t n = -1;
  if (rail != nullptr && !rail->isNullRail()) n = rail->findNearestNode(point, 0);
  if (n >= 0) {
    mTracer->mCurrent = n;
    // For node 0 this gives -1, meaning no previous node.
    mTracer->mPrevious = n - 1;
  }
  const Vec* player = currentPlayerPosition();
  bool inRange = false;
  if (player != nullptr) {
    const float from[3] = {point.x, point.y, point.z};
    const float to[3] = {player->x, player->y, player->z};
    // A fan of 360 degrees makes this in effect a range test, so the given yaw does not limit the
    // aim.
    inRange = isInSightFan(from, rotation.y, to, kAimRange, 360.0f, 1.0f);
  }
  Vec target = point;
  if (inRange) {
    target = *player;
  } else if (n >= 0) {
    // A node index of 0 or more is found only through a rail that is not null, so the pointer
    // needs no second test here.
    rail->getNodePosition(n, &target);
  }
  Vec d = vec3Sub(target, point);
  mPosition = point;
  const float from[3] = {point.x, point.y, point.z};
  float v[3];
  // With no target, or one lying on the point itself, there is no direction to normalise. Start
  // and end are then the same point, so the throw has no horizontal distance to cover.
  if (vec3Dot(d, d) <= kGorogoroTinySquare) {
    calcJumpVelocity(from, from, kThrowUpSpeed, getGravity(), kMaxFallSpeed, v);
    mRotation.y = yawFromTo({0.0f, 0.0f, 0.0f}, d);
  } else {
    d = vec3NormalisedOrZero(d);
    // Spreads the heading around the target: a draw of 0 turns it by -kAimJitter degrees and a
    // draw of 0.5 leaves it alone. The last factor converts to radians.
    const float turn = (-kAimJitter + gameRandUnit() * 2.0f * kAimJitter) * (kGorogoroPi / 180.0f);
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    // Turns the direction about the vertical axis. A quarter turn takes (0, 0, 1) to (1, 0, 0).
    d = {d.x * c + d.z * s, d.y, -d.x * s + d.z * c};
    mRotation.y = yawFromTo({0.0f, 0.0f, 0.0f}, d);
    // The target gives only the heading. The distance is drawn anew up to kThrowReach, so the
    // boulder may land short of the target or beyond it.
    const float reach = gameRandUnit() * kThrowReach;
    const float to[3] = {point.x + reach * d.x, point.y + reach * d.y, point.z + reach * d.z};
    calcJumpVelocity(to, from, kThrowUpSpeed, getGravity(), kMaxFallSpeed, v);
  }
  mVelocity = {v[0], v[1], v[2]};
  if (inRange) {
    // The old walk target is pushed before it is overwritten. The new one is the player's position
    // at the throw, copied, so the boulder does not track him as he moves.
    mWaypoints.push(mWalkTargetActor, mWalkTargetPoint);
    mWalkTargetActor = nullptr;
    mWalkTargetPoint = *player;
  }
  mInJump = 1;
  traceEvent(inRange ? "thrown-at-player" : "thrown-at-rail", target);
}

// ---- the manager --------------------------------------------------------------------------------

GorogoroManager::GorogoroManager(const char* name) : TMinorEnemyManager(name) {}

GorogoroManager::~GorogoroManager() {
  delete mStampRing;
  delete mParams;
  // The base destructor runs after this one and must find no pointer to the deleted block.
  mParams = nullptr;
}

void GorogoroManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  // A block already present is kept, so loading twice does not leak or replace the one the
  // boulders point at.
  if (mParams == nullptr) mParams = new (std::nothrow) TRollingEnemyParams(kGorogoroParamsPath);
  static const char* const kAnims[] = {kGorogoroSharedAnim, nullptr};
  createSharedAnimSets(kAnims);
}

void GorogoroManager::afterLoad() {
  EnemyManager::afterLoad();
  // Both lookups may come back null, and generate reads that as a setting: no event means plain
  // single generations, no area means the player's place is not tested.
  mStageEvent = dynamic_cast<TMapEvent*>(TNameRefFactory::searchRoot(TNameRef::hashName(kGorogoroEventName), kGorogoroEventName));
  mGenerateArea = gConductor != nullptr ? TAreaCylinderGroup::find(*gConductor, kGorogoroAreaName) : nullptr;
}

// The cast is unchecked and relies on load having made the block as a TRollingEnemyParams.
TRollingEnemyParams* GorogoroManager::getRollingParams() const { return static_cast<TRollingEnemyParams*>(mParams); }

Gorogoro* GorogoroManager::boulderAt(std::int32_t i) const {
  return i >= 0 && static_cast<std::uint32_t>(i) < mCount ? dynamic_cast<Gorogoro*>(mActors[i]) : nullptr;
}

void GorogoroManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kGorogoroModel, kGorogoroModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* GorogoroManager::createEnemy() {
  return makeWhole<Gorogoro>();
}

void GorogoroManager::initEnemyGroup() {
  if (mStampRing == nullptr) mStampRing = new (std::nothrow) TPollutionStampRing(kGorogoroRingName, kStampCount, kStampAnimation);
  TRailGraph* rail0 = gConductor != nullptr ? gConductor->getGraphByName(kGorogoroRail0) : nullptr;
  TRailGraph* rail1 = gConductor != nullptr ? gConductor->getGraphByName(kGorogoroRail1) : nullptr;
  // A stage with one rail puts all boulders on it. With two, even indices take the first and odd
  // indices the second.
  if (rail1 == nullptr || rail1->isNullRail()) rail1 = rail0;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    Gorogoro* e = boulderAt(static_cast<std::int32_t>(i));
    if (e == nullptr) continue;
    TRailGraph* rail = (i & 1) == 0 ? rail0 : rail1;
    // The name has to match the graph really used: boulder 3 on a stage without a second rail is
    // checked under the first rail's name.
    const char* name = (i & 1) == 0 || rail == rail0 ? kGorogoroRail0 : kGorogoroRail1;
    // A boulder whose rail fails the check keeps its position and its tracer's present graph.
    if (!e->checkRail(rail, 0, name)) continue;
    rail->getNodePosition(0, &e->mPosition);
    e->mTracer->setGraph(rail);
  }
}

// Brings back at most one dead boulder per interval, or places two the first time when the stage
// has its event.
void GorogoroManager::generate() {
  const TRollingEnemyParams* params = getRollingParams();
  const std::int32_t interval = params != nullptr ? params->mSLGenerateInterval.get() : 300;
  // The count must pass the interval, so with 300 the 301st call goes on.
  if (++mGenerateCounter <= interval) return;
  // Zeroed before the tests below, so a player outside the area or a lack of dead boulders costs a
  // whole interval before the next try.
  mGenerateCounter = 0;
  if (mGenerateArea != nullptr) {
    const Vec* player = currentPlayerPosition();
    if (player == nullptr || !TAreaCylinder::isInside(mGenerateArea, *player)) return;
  }
  Gorogoro* chosen = nullptr;
  const std::uint32_t n = activeCount();
  for (std::uint32_t i = 0; i < n && chosen == nullptr; ++i) {
    Gorogoro* e = boulderAt(static_cast<std::int32_t>(i));
    if (e != nullptr && (e->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) chosen = e;
  }
  if (chosen == nullptr) return;
  if (mStageEvent == nullptr) {
    chosen->reset();
    chosen->traceEvent("generated", chosen->mPosition);
    return;
  }
  if (mStageEvent->isStepPending(1)) {
    // Keeps the timer full while the event step is pending: the next call raises it past the
    // interval and tries again at once.
    mGenerateCounter = interval;
    return;
  }
  if (mFirstGeneration == 0) {
    chosen->reset();
    chosen->traceEvent("generated", chosen->mPosition);
    return;
  }
  // Cleared before the placing, so the paired start is not tried again even when the second
  // boulder is missing.
  mFirstGeneration = 0;
  chosen->reset();
  // A short rail leaves the boulder where its reset put it (logged).
  chosen->placeAtNode(kFirstNodeA);
  chosen->traceEvent("generated", chosen->mPosition);
  Gorogoro* second = boulderAt(1);
  if (second == nullptr) {
    OSPrintReport("[enemy] %s: the first generation needs two boulders and has %u; one is placed\n", mName,
                  static_cast<unsigned>(mCount));
    return;
  }
  second->reset();
  second->placeAtNode(kFirstNodeB);
  second->traceEvent("generated", second->mPosition);
}

void GorogoroManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Generation comes before the base pass so a boulder brought back now takes part in it. The
  // stamp ring runs after, so stamps placed by landings in this pass are already in it.
  if ((passFlags & 1) != 0) generate();
  TMinorEnemyManager::perform(passFlags, context);
  if ((passFlags & 1) != 0 && mStampRing != nullptr) mStampRing->perform();
}

// ---- nerves -------------------------------------------------------------------------------------

bool GorogoroNerveRoll::execute(TSpineBase* spine) const {
  Gorogoro& e = gorogoroOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("roll");
    e.goToNextGraphNode();
    e.changeBck(Gorogoro::kAnmRoll);
  }
  if (e.hasReachedTarget()) {
    // A branch found at the node is taken with a jump. A negative result means there is none, and
    // the boulder rolls on to the next node.
    if (e.goToBranchGraphNode() >= 0) {
      e.jumpToNode();
    } else {
      e.goToNextGraphNode();
    }
  }
  // Kept last because this walk can kill the boulder and install the dying nerve from inside this
  // step.
  e.walkByKind(2, 1.0f);
  return false;
}

// Opens once, then waits for the animation and retires the boulder. A fatal death keeps moving at
// half the walking factor while it waits; a plain defeat stays put and leaves a goop stamp.
bool GorogoroNerveDying::execute(TSpineBase* spine) const {
  Gorogoro& e = gorogoroOf(spine);
  const std::int32_t step = spine->getStep();
  const bool fatal = (e.mLiveFlag & TGenericEnemy::regionalLiveFlag(TRollingEnemy::kFatalDamageFlag)) != 0;
  // Installed by a kill inside another nerve's step it first runs at step 1: the opening actions
  // run once either way.
  if (step <= 1 && e.mDyingOpened == 0) {
    e.mDyingOpened = 1;
    e.traceNerve("dying");
    e.mHitFlags |= HitActor::kHitNoCheck;
    if (gorogoroOnWater(e.mGroundPoly) && (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) e.splashIntoWater();
    if (fatal) {
      e.startFatalDamage();
    } else {
      if (GorogoroManager* own = e.getGorogoroManager(); own != nullptr && own->mStampRing != nullptr)
        own->mStampRing->place(e.mPosition, e.mScale);
      e.startDefeat();
      e.onDefeated();
    }
  }
  if (fatal) e.walkByKind(2, kGorogoroDyingWalk);
  // The step limit ends the death even if the animation never reports its end, so a boulder cannot
  // be stuck out of use.
  if (!e.isAnmEnd(kAnmBck) && step <= TMinorEnemy::kLongestDeath) return false;
  // Dead before the rewards: a boulder leaves its carried item and coins, never a random item.
  e.mHitFlags |= HitActor::kHitNoCheck;
  // LIVE_DEAD is what generate looks for. The fatal flag is cleared so the next death does not
  // inherit it, while the no-reward flag is left as it is when dropRewards is called.
  e.mLiveFlag = (e.mLiveFlag | TLiveActor::LIVE_DEAD | TRollingEnemy::kDyingFlag) &
                ~(TLiveActor::LIVE_HIDDEN | TGenericEnemy::regionalLiveFlag(TRollingEnemy::kFatalDamageFlag));
  e.mHolder = nullptr;
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  // Also discards the default nerve that startDying queued, so nothing resumes on the dead
  // boulder.
  spine->clearStack();
  e.dropRewards();
  e.traceNerve("removed");
  return true;
}
