/*
 * Runs a plant enemy that spits a seed and, in its moving kind, comes up again where that seed
 * lands. Nerves on the plant's spine decide what it does; they pass the shot to the seed through
 * mVelocity and mSeedMode, and the seed answers through its state, where kIdle means the plant may
 * go on, and through mBounced. The stay kind keeps its place instead, fires three seeds at once,
 * swells with the water it swallows and hides underground between fights. The model's joint
 * callbacks receive no actor, so both classes put themselves into a global just before their
 * matrices are calculated. The manager owns the parameter blocks and decides which plants and
 * seeds are clipped.
 */
#include "Enemy/Pakkun.h"

#include <cmath>
#include <limits>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLTexture.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"
#include "MapObj/MapObjNames.h"
#include "Zscene/ZSGNameRef.h"
#include "System/NameRefGen.h"
#include "port/game_rand.h"

// The joint callbacks read the actor from these two pointers. setModelBaseMtx sets them ahead of
// the model calculation, and the destructors clear them if they still point at the dying object,
// so a callback finds null instead of freed memory.
Pakkun* gCurrentPakkun = nullptr;
PakkunSeed* gCurrentPakkunSeed = nullptr;

namespace {

constexpr const char* kPakkunTrace = "enemy5";
constexpr float kPakkunPi = 3.14159265f;
constexpr std::uint32_t kPakkunSeedKind = 0x10000006;
constexpr std::uint32_t kPakkunLargeBottleKind = 0x20000002;
constexpr std::uint32_t kPakkunNoRewardEurope = 0x40000;
constexpr std::uint32_t kPakkunReusableFlag = 0x800;
constexpr std::uint32_t kPakkunSeedSound = 0x2169;
constexpr std::uint32_t kPakkunSeedLandSound = 0x287E;
constexpr std::uint32_t kPakkunBurstSound = 0x287F;
constexpr float kPakkunHeldSeedScale = 0.5f;
constexpr float kPakkunFlyingSeedScale = 0.1f;
constexpr float kPakkunHeldSeedLift = 80.0f;
constexpr float kPakkunSeedJointDrop = 50.0f;
constexpr float kPakkunSeedSunkDepth = 70.0f;
// Ground kinds of water a seed does not bounce on.
bool isPakkunWaterGround(const TCollisionTriangle* t) { return t != nullptr && TCollisionTriangle::isWaterKind(t->mKind); }

// The index of the model joint "null_seed", found by the first Pakkun (-1: none).
std::int32_t sPakkunSeedJoint = -1;

constexpr const char* kPakkunGoopTexturePath = "/scene/map/pollution/H_ma_rak.bti";
constexpr const char* kPakkunGoopTextureDummy = "H_ma_rak_dummy";

// The body shows the goop behind it: the model's placeholder texture takes the goop image when the
// image loads and is a whole image; otherwise the model keeps its own.
void pakkunUseGoopTexture(Z3DModelResource* model) {
  if (model == nullptr) return;
  void* image = ZCOFileLoader::getResourceByPath(kPakkunGoopTexturePath);
  if (image == nullptr) return;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  ZTLTexture check;
  if (!check.setImage(image, size == 0xFFFFFFFFu ? 0 : size)) {
    OSPrintReport("[enemy] %s is not a whole texture image; the plants keep their own texture\n", kPakkunGoopTexturePath);
    return;
  }
  replaceModelTexture(model, kPakkunGoopTextureDummy, check.mHeader);
}

// The joint's matrix of the actor's model and the library's running matrix, both times `m`.
void pakkunMultiplyJoint(const TLiveActor* actor, Z3DNode* node, const Mtx m) {
  // The joint matrix places this joint's own shape, while the running matrix is what the joints
  // below inherit. Both need the factor here, or the children would come apart from their parent.
  // The index is checked against the joint count before the matrix array is touched.
  const std::uint16_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  Z3DModelInstance* model = actor->mAnmModel != nullptr ? actor->mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr && joint < model->mModel->mJointCount)
    MTXMultiplyMatrix(model->mJointMatrices[joint], m, model->mJointMatrices[joint]);
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
}

// Joint 1: the head swells with the water it holds (wider than long while above 1); the running
// matrix takes the plain swell, so the parts below it grow alike.
void pakkunSwellCallback(Z3DNode* node, std::int32_t pass) {
  const Pakkun* p = gCurrentPakkun;
  if (pass != 0 || p == nullptr || node == nullptr) return;
  const std::int32_t max = p->mPakkunParams != nullptr ? p->mPakkunParams->mSLHitPointMax.get() : 1;
  // At full hit points updateBlend yields a scale of exactly 1, so there is nothing to multiply.
  if (p->mHitPoints == max) return;
  const float s = p->mSwellScale;
  // The two matrices get different factors. With a swell of 2 the head's own matrix is scaled by
  // (2, 3, 3) and the running matrix by (2, 2, 2). At 1 or below both scales are uniform.
  const float t = s > 1.0f ? 1.5f * s : s;
  const std::uint16_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  Z3DModelInstance* model = p->mAnmModel != nullptr ? p->mAnmModel->mModel : nullptr;
  Mtx m;
  MTXMakeScale(m, s, t, t);
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr && joint < model->mModel->mJointCount)
    MTXMultiplyMatrix(model->mJointMatrices[joint], m, model->mJointMatrices[joint]);
  MTXMakeScale(m, s, s, s);
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, m, gZ3DCalcState.mMatrix);
}

// Joint 2: the parts below it keep their size.
void pakkunUnswellCallback(Z3DNode* node, std::int32_t pass) {
  const Pakkun* p = gCurrentPakkun;
  // The negated comparison also turns away a zero or NaN scale before the division. A swell of 2
  // gives 0.5 here, which cancels the (2, 2, 2) that the callback of joint 1 left in the running
  // matrix; both callbacks have to use the same mSwellScale for that.
  if (pass != 0 || p == nullptr || node == nullptr || !(p->mSwellScale > 0.0f)) return;
  const float u = 1.0f / p->mSwellScale;
  Mtx m;
  MTXMakeScale(m, u, u, u);
  pakkunMultiplyJoint(p, node, m);
}

// Joint 0 of the seed: it spins in flight until its plant is ready again.
void pakkunSeedSpinCallback(Z3DNode* node, std::int32_t pass) {
  const PakkunSeed* seed = gCurrentPakkunSeed;
  if (pass != 0 || seed == nullptr || node == nullptr || seed->mGroundFrozen) return;
  if (seed->mParentPakkun != nullptr && seed->mParentPakkun->mReady != 0) return;
  Mtx m;
  makeRotMtxDeg(m, 0.0f, 0.0f, seed->mSpin);
  pakkunMultiplyJoint(seed, node, m);
}

Pakkun& pakkunOfSpine(TSpineBase* spine) { return *static_cast<Pakkun*>(spine->getOwner()); }

// A target actor wins over the stored point. Code that wants the plant to aim at a fixed point
// therefore has to clear mPathNodeTargetActor as well as set mPathNodeTargetPoint.
Vec pakkunPosOf(const HitActor* actor, const Vec& point) { return actor != nullptr ? actor->mPosition : point; }

float pakkunDist(const Vec& a, const Vec& b) {
  const Vec d = vec3Sub(a, b);
  return std::sqrt(vec3Dot(d, d));
}

float pakkunGroundBelow(const Vec& p, const TCollisionTriangle** t) {
  const TMap* map = TMap::current();
  *t = getNoGroundTriangle();
  // The probe starts 100 above the point, so a position lying on the ground or slightly under it
  // still finds that ground. With no map the result is kNoGroundHeight and the triangle stays the
  // no-ground one.
  return map != nullptr ? map->checkGround(p.x, p.y + 100.0f, p.z, t) : TMapCollisionGrid::kNoGroundHeight;
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

PakkunParams::PakkunParams(const char* path) : TMinorEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- seed ---------------------------------------------------------------------------------------

PakkunSeed::PakkunSeed(const char* name) : TThrownObjBase(name) {}

PakkunSeed::~PakkunSeed() {
  if (gCurrentPakkunSeed == this) gCurrentPakkunSeed = nullptr;
}

void PakkunSeed::attachTo(TGenericEnemy* owner, const char* modelName) {
  // Null when the owner is not a Pakkun; the seed's methods test for that and then do without the
  // plant's parameters and events.
  mParentPakkun = dynamic_cast<Pakkun*>(owner);
  mOwner = owner;
  // The model pointer is cleared together with the keeper it came from. If the new keeper cannot
  // be allocated, mAnmModel stays null rather than pointing into the deleted one.
  delete mModelKeeper;
  mAnmModel = nullptr;
  mModelKeeper = new (std::nothrow) TAnmModelKeeper(owner != nullptr ? owner->mManager : nullptr, 1);
  if (mModelKeeper != nullptr) {
    // The seed's model joins the manager's list with loader flags of its own.
    mModelKeeper->mLoaderFlags = 0x10220000;
    mAnmModel = mModelKeeper->create(modelName, 3);
  }
  auto* group = dynamic_cast<TViewObjPtrListT*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(mapobj_names::kObjectGroup), mapobj_names::kObjectGroup));
  if (group != nullptr) {
    group->append(this);
    // Records that the scene group now holds a pointer to this seed. The plant's destructor reads
    // it and deletes just the seeds that are not in the group.
    mInSceneGroup = true;
  }
  setupHit(kPakkunSeedKind, 1, 0x80000000u, 20.0f, 20.0f, 20.0f, 20.0f);
  calcBoundRadius();
  mState = kIdle;
  mGroundPoly = getNoGroundTriangle();
  if (mAnmModel != nullptr) mAnmModel->setJointCallback(0, &pakkunSeedSpinCallback);
}

// The flag marks a call that comes from the plant. The main seed has mOwnerPerforms set and also
// sits in the scene group, so without the test in perform it would be stepped twice per pass. The
// extra seeds leave mOwnerPerforms alone and are run by the group.
void PakkunSeed::performByOwner(std::uint32_t passFlags, TGfxContext& context) {
  mInOwnerPerform = true;
  perform(passFlags, context);
  mInOwnerPerform = false;
}

void PakkunSeed::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mOwnerPerforms && !mInOwnerPerform) return;
  TThrownObjBase::perform(passFlags, context);
}

void PakkunSeed::hold() {
  mState = kHeld;
  // Forgets a wall bounce of the previous shot, so the flag describes the shot that is about to
  // leave. The wait nerve has already read it by the time the seed is held again.
  if (mParentPakkun != nullptr) mParentPakkun->mBounced = 0;
  mScale = {kPakkunHeldSeedScale, kPakkunHeldSeedScale, kPakkunHeldSeedScale};
}

void PakkunSeed::followOwner() {
  TThrownObjBase::followOwner();
  if (mOwner == nullptr) return;
  const Z3DModelInstance* model = mOwner->mAnmModel != nullptr ? mOwner->mAnmModel->mModel : nullptr;
  const bool joint = sPakkunSeedJoint >= 0 && model != nullptr && model->mJointMatrices != nullptr &&
                     model->mModel != nullptr && sPakkunSeedJoint < model->mModel->mJointCount;
  // While the plant is clipped its perform advances the animation frames but does not recalculate
  // the joints, so the joint matrix would be stale. The seed then sits at a fixed height above the
  // plant's position, as it also does when the model has no such joint.
  if ((mOwner->mLiveFlag & LIVE_CLIPPED) != 0 || !joint) {
    mPosition = {mOwner->mPosition.x, mOwner->mPosition.y + kPakkunHeldSeedLift, mOwner->mPosition.z};
    return;
  }
  const Vec at = mtxTranslation(model->mJointMatrices[sPakkunSeedJoint]);
  mPosition = {at.x, at.y - kPakkunSeedJointDrop, at.z};
}

// The velocity is already in place: the wait nerve or aimArc wrote it before the shooting
// animation began, and hold leaves it as it is. Clearing kHitNoCheck is needed because onLanded
// sets that flag when the previous flight ends.
void PakkunSeed::launch() {
  mState = mParentPakkun != nullptr && mParentPakkun->mSeedMode == 1 ? kArc : kStraight;
  mScale = {kPakkunFlyingSeedScale, kPakkunFlyingSeedScale, kPakkunFlyingSeedScale};
  mGroundFrozen = false;
  mHitFlags &= ~kHitNoCheck;
  if (mParentPakkun != nullptr) mParentPakkun->traceEvent(mState == kArc ? "spit-arc" : "spit-straight", mPosition);
}

// An arc has to fly with the same gravity that aimArc gave to calcJumpVelocity, mSLSeedGravityC,
// or the seed would miss the chosen point. Other states use the straight shot's value, and without
// parameters the member mGravity counts.
float PakkunSeed::getGravity() const {
  const PakkunParams* p = mParentPakkun != nullptr ? mParentPakkun->mPakkunParams : nullptr;
  if (p == nullptr) return mGravity;
  return mState == kArc ? p->mSLSeedGravityC.get() : p->mSLSeedGravityS.get();
}

void PakkunSeed::control() {
  TThrownObjBase::control();
  mSpin += 5.0f;
  // In flight the spin wraps into 0 to 360; fmod keeps the sign of its argument, hence the
  // correction for negative values. The pitch follows the velocity as long as the seed is more
  // than 20 above the ground, so it does not jerk on touching down.
  if (!mGroundFrozen) {
    mSpin = std::fmod(mSpin, 360.0f);
    if (mSpin < 0.0f) mSpin += 360.0f;
    if (mPosition.y > mGroundHeight + 20.0f) {
      float rot[3];
      const float dir[3] = {mVelocity.x, mVelocity.y, mVelocity.z};
      calcRotationFromDir(rot, dir);
      mRotation.x = rot[0];
    }
  } else {
    // On the ground the spin is clamped instead of wrapped: from 340 it goes on by 5 per call,
    // reaches 360 after four and stays there. The pitch fades by a fifth per call, for example 30,
    // 24, 19.2.
    mSpin = std::fmin(std::fmax(mSpin, 0.0f), 360.0f);
    mRotation.x *= 0.8f;
  }
}

void PakkunSeed::setModelBaseMtx() {
  startMapObjSoundAt(kPakkunSeedSound, mPosition);
  TThrownObjBase::setModelBaseMtx();
  // Set here so that the spin callback works on this seed during the calculation that follows.
  gCurrentPakkunSeed = this;
}

void PakkunSeed::land(float height) {
  const bool water = isPakkunWaterGround(mGroundPoly);
  // A landing at a vertical speed of 1 or more is turned into a bounce and does not reach the base
  // class. A straight seed keeps a tenth of its fall speed, so -5 becomes 0.5, while an arc seed
  // keeps four tenths, so -10 becomes 4. On water the seed settles at once, whatever its speed.
  if (std::fabs(mVelocity.y) >= 1.0f && !water) {
    if (mState == kStraight) {
      mVelocity = {mVelocity.x * 0.8f, std::fabs(mVelocity.y) * 0.1f, mVelocity.z * 0.8f};
    } else {
      mVelocity = {mVelocity.x * 0.4f, std::fabs(mVelocity.y) * 0.4f, mVelocity.z * 0.4f};
    }
    return;
  }
  TThrownObjBase::land(height);
}

void PakkunSeed::onLanded() {
  Pakkun* owner = mParentPakkun;
  const PakkunParams* p = owner != nullptr ? owner->mPakkunParams : nullptr;
  // A stay plant's seed is finished as soon as it lands and leaves a goop stamp, provided the
  // manager has a nonzero stamp index. A stamp range of 5 with a speed factor of 1 gives a size of
  // 160.
  if (owner != nullptr && owner->mIsStay != 0) {
    mState = kIdle;
    mCounter = 0;
    mHitFlags |= kHitNoCheck;
    const TMinorEnemyManager* manager = owner->getMinorManager();
    TPollution* goop = TPollution::current();
    if (goop != nullptr && manager != nullptr && manager->mStampIndex != 0 && p != nullptr) {
      const float size = static_cast<float>(p->mSLStampRange.get()) * 32.0f * owner->mSpeedFactor;
      goop->stamp(static_cast<std::uint16_t>(manager->mStampIndex), mPosition.x, mPosition.y, mPosition.z, size);
    }
    startMapObjSoundAt(kPakkunSeedLandSound, mPosition);
  } else {
    // A moving plant's seed lies for a while first, because turning idle is the signal on which
    // the seed and dive nerves bring the plant up here. The counter has to exceed
    // mSLGenerateSeedTime unless mReady is set, which ends the wait on the first call, as it does
    // for the first seed after a reset.
    ++mCounter;
    const std::int32_t lie = p != nullptr ? p->mSLGenerateSeedTime.get() : 0;
    if (mCounter > lie || (owner != nullptr && owner->mReady != 0)) {
      mState = kIdle;
      mCounter = 0;
      mHitFlags |= kHitNoCheck;
    }
  }
  // A seed more than 70 under the ground height is stopped and skips the splash, sound and dust
  // below.
  if (mPosition.y < mGroundHeight - kPakkunSeedSunkDepth) {
    mVelocity.y = 0.0f;
    mHitFlags |= kHitNoCheck;
    return;
  }
  if (isPakkunWaterGround(mGroundPoly)) {
    startWaterColumn(*this);
  } else {
    startMapObjSoundAt(kPakkunSeedLandSound, mPosition);
    // The extra seeds use the main seed as their effect key too, so the seeds of one plant share
    // it.
    const void* key = owner != nullptr ? static_cast<const void*>(owner->mSeed) : this;
    emitWithScale(key, 318, 1, mPosition, {1.0f, 1.0f, 1.0f});
    emitWithScale(key, 319, 1, mPosition, {1.0f, 1.0f, 1.0f});
  }
}

void PakkunSeed::onWallHit(const TCollisionTriangle* wall) {
  if (wall == nullptr) return;
  const Vec n = {wall->mNormal.x, wall->mNormal.y, wall->mNormal.z};
  // A factor of -1 would only cancel the speed into the wall; -1.5 sends half of it back. Flying
  // at x = 10 into a wall with normal x = -1, the dot product is -10, c is 15 and the new x speed
  // is -5.
  const float c = -1.5f * vec3Dot(n, mVelocity);
  mVelocity.x += n.x * c;
  mVelocity.z += n.z * c;
  if (mState == kStraight) {
    // A straight seed drops after the hit instead of being reflected upwards.
    mVelocity.y = -5.0f;
  } else {
    mVelocity.y += n.y * c;
  }
  if (mParentPakkun != nullptr) {
    // Tells the wait nerve that the straight line to the player is blocked, so a moving plant
    // tries an arc next.
    mParentPakkun->mBounced = 1;
    mParentPakkun->traceEvent("seed-bounce", mPosition);
  }
}

void PakkunSeed::checkFallOut() {
  const TMap* map = TMap::current();
  const std::uint16_t kind = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  const bool water = kind == 260 || kind == 261 || kind == 16644;
  const bool inside = map == nullptr || map->isInsideBounds(mPosition.x, mPosition.z);
  if (!water && !isDeadlyTriangle(mGroundPoly) && inside) return;
  kill();
  Pakkun* owner = mParentPakkun;
  // A hidden moving plant is waiting to come up where its seed lands. With the seed lost there is
  // no such place, so the plant goes with it. A stay plant, or one still in view, lives on.
  // Without a map the position counts as inside the bounds.
  if (owner != nullptr && owner->mIsStay == 0 && (owner->mLiveFlag & LIVE_HIDDEN) != 0) {
    owner->kill();
    owner->mLiveFlag |= regionalLiveFlag(kPakkunNoRewardEurope);
    owner->traceEvent("lost-seed", mPosition);
  }
}

void PakkunSeed::performIdle() {
  // This is what makes a moving plant visible again: the seed and dive nerves hide it, and the
  // appear nerve does not clear the flag itself. Stay plants are left hidden, since their
  // resurface nerve does that.
  if (mParentPakkun != nullptr && mParentPakkun->mIsStay == 0) mParentPakkun->mLiveFlag &= ~LIVE_HIDDEN;
}

// ---- Pakkun -------------------------------------------------------------------------------------

Pakkun::Pakkun(const char* name) : TMinorEnemy(name) { mTraceFamily = kPakkunTrace; }

Pakkun::~Pakkun() {
  if (gCurrentPakkun == this) gCurrentPakkun = nullptr;
  // A seed in the scene group must not be deleted here, or the group would keep a pointer to freed
  // memory. The plant just lets go of it.
  auto drop = [](PakkunSeed*& seed) {
    if (seed != nullptr && !seed->mInSceneGroup) delete seed;
    seed = nullptr;
  };
  drop(mSeed);
  for (PakkunSeed*& s : mExtraSeeds) drop(s);
}

PakkunSeed* Pakkun::makeSeed() {
  auto* seed = makeWhole<PakkunSeed>();
  if (seed == nullptr) return nullptr;
  seed->attachTo(this, "seed.bmd");
  seed->mGrowToScale = mBodyScale;
  return seed;
}

void Pakkun::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  if (mRecordRefused) return;
  reset();
  targetRuvio();
}

void Pakkun::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x11;
  // Both blocks of a Pakkun manager are Pakkun blocks; under another manager there is none.
  mPakkunParams = dynamic_cast<PakkunManager*>(getEnemyManager()) != nullptr ? static_cast<PakkunParams*>(getParams()) : nullptr;
  mSpine->clearStack();
  mSpine->initNerve(PakkunNerveSeed::get());
  targetRuvio();
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  // The first plant looks up the joint index for the others, which share it through
  // sPakkunSeedJoint.
  if (mManagerIndex == 0 && model != nullptr && model->mModel != nullptr) {
    if (model->mModel->mJointNames != nullptr) sPakkunSeedJoint = model->mModel->mJointNames->indexOf("null_seed");
    // The model data is the manager's: one replacement serves every Pakkun.
    pakkunUseGoopTexture(model->mModel);
  }
  if (mSeed == nullptr) {
    mSeed = makeSeed();
    // Set for the main seed alone, which makes the plant's perform its single driver.
    if (mSeed != nullptr) mSeed->mOwnerPerforms = true;
  }
  if (model != nullptr && model->mModel != nullptr) {
    auto* colour = reinterpret_cast<const GXColor*>(mKonstColour);
    for (std::uint16_t m = 0; m < model->mModel->mMaterialCount; ++m)
      setMatKonstColorCB(mAnmModel->mModel, m, 0, colour);
    // The callbacks go on joints 1 and 2, so the model must have at least three joints. They are
    // installed as a pair because the second undoes the first for the parts below.
    if (model->mModel->mJointCount > 2) {
      mAnmModel->setJointCallback(1, &pakkunSwellCallback);
      mAnmModel->setJointCallback(2, &pakkunUnswellCallback);
    }
  }
}

void Pakkun::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create("pakun.bmd", 3);
}

void Pakkun::reset() {
  gCurrentPakkun = this;
  TMinorEnemy::reset();
  // Being ready lets the first attack start without waiting out mSLReadyTime. The wait nerve
  // clears it when it attacks, and resurfacing sets it again.
  mReady = 1;
  mKonstColour[3] = 0;
  mSwellScale = 1.0f;
}

void Pakkun::setModelBaseMtx() {
  gCurrentPakkun = this;
  TGenericEnemy::setModelBaseMtx();
}

void Pakkun::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & LIVE_FROZEN) != 0) return;
  // The seed is stepped before the dead test, so it still gets its passes when the plant is dead;
  // the frozen flag stops both.
  if (mSeed != nullptr) mSeed->performByOwner(passFlags, context);
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  if ((passFlags & 0x1) != 0) {
    if (mIsStay != 0) mLiveFlag &= ~LIVE_CLIPPED;
    const TMap* map = TMap::current();
    if (map != nullptr && !map->isInsideBounds(mPosition.x, mPosition.z)) kill();
    control();
  }
  if (mAnmModel == nullptr) return;
  if ((mLiveFlag & LIVE_CLIPPED) != 0) {
    // Frames keep running out of view because the nerves wait for animations to end; without this
    // a clipped plant would hang in its current nerve.
    if ((passFlags & 0x2) != 0) mAnmModel->updateFrames();
    return;
  }
  if ((passFlags & 0x2) != 0) {
    // Has to come before updateAndCalc, since it makes this plant the one that the swell callbacks
    // read.
    setModelBaseMtx();
    updateAnmSound();
    mAnmModel->updateAndCalc();
  }
  if ((mLiveFlag & LIVE_HIDDEN) != 0) return;
  if ((passFlags & 0x4) != 0) mAnmModel->viewCalc();
  if ((passFlags & 0x200) != 0) entryModel(context);
}

void Pakkun::kill() {
  TMinorEnemy::kill();
  if (mSeed != nullptr) mSeed->kill();
}

const char* const* Pakkun::getAnmSoundTable() const {
  static const char* const kTable[] = {
      "/scene/pakkun/bas/pakun_crush_to_hide.bas", "/scene/pakkun/bas/pakun_damage.bas",
      "/scene/pakkun/bas/pakun_down.bas",          "/scene/pakkun/bas/pakun_hide.bas",
      nullptr,                                     nullptr,
      nullptr,                                     "/scene/pakkun/bas/pakun_set.bas",
      "/scene/pakkun/bas/pakun_shoot.bas",         nullptr,
  };
  return kTable;
}

void Pakkun::startDefeat() {
  if ((mLiveFlag & LIVE_HIDDEN) == 0) changeBck(kAnmDown);
  traceEvent("death", mPosition);
}
void Pakkun::startFreeze() { changeBck(kAnmFrozen); }
void Pakkun::setWaitAnm() { changeBck(kAnmWait); }

void Pakkun::prepareSeed() {
  if (mSeed == nullptr) return;
  mSeed->hold();
  mSeed->followOwner();
}

void Pakkun::shootSeed() {
  if (mSeed != nullptr) mSeed->launch();
}

void Pakkun::hitByWater(HitActor* sender) {
  mWaterHitTimer = 0;
  const Vec* dropAt = getDropPosition(sender);
  const float y = dropAt != nullptr ? dropAt->y : (sender != nullptr ? sender->mPosition.y : mPosition.y);
  // A drop at or below kLowDropHeight over the ground resets the timer but has no other effect.
  // The height is taken from the drop itself if it is known, then from the sender, then from the
  // plant.
  if (!(y > mGroundHeight + kLowDropHeight)) return;
  // Asks the water-hit nerve for another round of swallowing. The nerve is not pushed again while
  // it is already running, so this flag is how further drops lengthen it.
  mFamilyFlag2 = 1;
  if (mHitPoints > kWaterCostAbove) mHitPoints = static_cast<std::uint8_t>(mHitPoints - kWaterCost);
  const TNerveBase* current = mSpine->getCurrentNerve();
  if (current != PakkunNerveWaterHit::get() && current != PakkunNerveResurface::get() &&
      current != PakkunNerveSubmerged::get()) {
    mSpine->pushNerve(PakkunNerveWaterHit::get());
  }
  if (mSeed != nullptr && mSeed->mState == TThrownObjBase::kIdle) mSeed->kill();
}

Vec Pakkun::chaseTargetPos() const { return pakkunPosOf(mPathNodeTargetActor, mPathNodeTargetPoint); }

void Pakkun::moveToSeed() {
  if (mSeed == nullptr) return;
  const TCollisionTriangle* t = nullptr;
  // The plant takes the seed's x and z but the height of the ground under it, so a seed that lies
  // sunken or raised does not pull the plant off the ground.
  const float y = pakkunGroundBelow(mSeed->mPosition, &t);
  mPosition = {mSeed->mPosition.x, y, mSeed->mPosition.z};
}

// Turns the plant toward a fixed point and gives the seed the velocity that should carry it there.
// The target actor is cleared because chaseTargetPos would otherwise prefer it; the shoot nerve
// calls targetRuvio afterwards to take up the chase again. Mode 1 makes launch choose the arc and
// with it the matching gravity.
void Pakkun::aimArc(const Vec& point) {
  setWalkTarget(point);
  mPathNodeTargetActor = nullptr;
  mPathNodeTargetPoint = point;
  mWaypoints.mCount = 0;
  const float target[3] = {point.x, point.y, point.z};
  const float start[3] = {mPosition.x, mPosition.y, mPosition.z};
  const float up = mPakkunParams != nullptr ? mPakkunParams->mSLSeedSpeedC.get() : 10.0f;
  const float gravity = mPakkunParams != nullptr ? mPakkunParams->mSLSeedGravityC.get() : 0.01f;
  float v[3];
  calcJumpVelocity(target, start, up, gravity, kMaxFallSpeed, v);
  mSeedMode = 1;
  if (mSeed != nullptr) {
    mSeed->mVelocity = {v[0], v[1], v[2]};
    mSeed->mRotation.x = 30.0f;
    mSeed->mRotation.y = 0.0f;
  }
}

// ---- StayPakkun ---------------------------------------------------------------------------------

StayPakkun::StayPakkun(const char* name) : Pakkun(name) {}

StayPakkun::~StayPakkun() = default;

void StayPakkun::load(ZSPInputStream& stream) {
  Pakkun::load(stream);
  mIsStay = 1;
}

void StayPakkun::init(TActorManagerBase* manager) {
  mIsStay = 1;
  Pakkun::init(manager);
  for (PakkunSeed*& s : mExtraSeeds)
    if (s == nullptr) s = makeSeed();
  // Replaces the seed nerve that Pakkun::init has just installed, so this call must follow it: a
  // stay plant starts underground instead of waiting as a held seed.
  mSpine->initNerve(PakkunNerveSubmerged::get());
}

// Pakkun::init fetches its block through this virtual call, which is how a stay plant ends up with
// the manager's stay block.
TGenericEnemyParams* StayPakkun::getParams() const {
  const auto* manager = dynamic_cast<const PakkunManager*>(getEnemyManager());
  return manager != nullptr ? manager->mStayParams : nullptr;
}

void StayPakkun::reset() {
  Pakkun::reset();
  mKonstColour[3] = 255;
  mLiveFlag |= LIVE_HIDDEN;
  mLiveFlag &= ~kPakkunReusableFlag;
}

void StayPakkun::kill() {
  Pakkun::kill();
  for (PakkunSeed* s : mExtraSeeds)
    if (s != nullptr) s->kill();
}

void StayPakkun::updateBlend() {
  // A block whose maximum is 0 would divide by zero: it counts as 1.
  std::int32_t max = mPakkunParams != nullptr ? mPakkunParams->mSLHitPointMax.get() : 1;
  if (max < 1) max = 1;
  // With 50 of 100 points the blend is 127 and the swell about 2.0. Full points give 255 and 1.0,
  // no points give 0 and 3.0, so the plant grows as its points fall.
  const std::int32_t blend = static_cast<std::int32_t>(mHitPoints) * 255 / max;
  mKonstColour[3] = static_cast<std::uint8_t>(blend);
  mSwellScale = static_cast<float>(255 - blend) * 2.0f / 255.0f + 1.0f;
}

void StayPakkun::adjustMove() {
  // Swallowing costs one point per call, so the length of the swallowing matters as well as the
  // number of drops. From 4 points it goes to 3, 2 and 1, and at 1 the plant bursts. The count is
  // then held at 1, so it does not reach 0.
  if (mCurBckIndex == kAnmSwallow && mHitPoints > 0) --mHitPoints;
  updateBlend();
  if (mHitPoints < 2) {
    startMapObjSoundAt(kPakkunBurstSound, mPosition);
    mHitPoints = 1;
    traceEvent("burst", mPosition);
    kill();
  }
}

void StayPakkun::startDefeat() {
  changeBck(kAnmDown);
  traceEvent("death", mPosition);
}

// Message 11 removes the plant at once and is the one case that returns true. Other attacks return
// false: they drive the plant underground rather than defeat it, and do nothing while it is
// already submerged or coming up.
bool StayPakkun::isAttackable(std::uint32_t message) {
  if (message == 11) {
    mLiveFlag |= LIVE_DEAD | regionalLiveFlag(kPakkunNoRewardEurope);
    traceEvent("vanish", mPosition);
    return true;
  }
  const TNerveBase* current = mSpine->getCurrentNerve();
  if (current != PakkunNerveResurface::get() && current != PakkunNerveSubmerged::get()) {
    mSpine->setNerve(PakkunNerveSubmerged::get());
    // Keeps the plant down until the submerged nerve has run longer than mSLDamageHideTime.
    mDamageHide = 1;
    const TCollisionTriangle* t = nullptr;
    const float ground = pakkunGroundBelow(mPosition, &t);
    if (TPollution* goop = TPollution::current()) {
      // A range of 5 clears the goop within 160. The plant comes up again only where there is
      // goop, so this can keep it down for longer than the timer does.
      const float range = mPakkunParams != nullptr ? static_cast<float>(mPakkunParams->mSLPolluteRange.get()) : 5.0f;
      goop->clean(mPosition.x, ground, mPosition.z, range * 32.0f);
    }
    if (mSeed != nullptr && mSeed->mState == TThrownObjBase::kIdle) mSeed->kill();
    // The submerged nerve leaves this animation alone on its first step; with another one playing
    // it would switch to the plain hiding animation.
    changeBck(kAnmCrushToHide);
    traceEvent("knocked-back", mPosition);
  }
  return false;
}

void StayPakkun::dropRewards() {
  mSpoutPos = {mPosition.x, mPosition.y + 100.0f, mPosition.z};
  const auto* manager = dynamic_cast<const PakkunManager*>(getEnemyManager());
  if (manager != nullptr && manager->mWaterEmit != nullptr && TModelWaterManager::current() != nullptr) {
    manager->mWaterEmit->mPos.set(TParamVec{mSpoutPos.x, mSpoutPos.y, mSpoutPos.z});
    TModelWaterManager::current()->emitWater(*manager->mWaterEmit);
  }
  const TWaterGun* gun = getPlayerWaterGun();
  // True when the tank is less than a quarter full: 2000 of 10000 gives 8000 and a bottle, while
  // 2500 gives 10000 and the coins. With no water gun the coins are dropped as well.
  if (gun != nullptr && 4 * gun->mWater < gun->tankSize()) {
    if (gpItemManager != nullptr) {
      if (Item* bottle = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, kPakkunLargeBottleKind, true)) {
        traceDrop("bottle", *bottle);
        traceEvent("bottle", mPosition);
      }
    }
  } else {
    mCoinsToDrop = 3;
    dropCarriedItem();
  }
  emitWithScale(this, 161, 0, mSpoutPos, {1.5f, 1.5f, 1.5f});
  emitWithScale(this, 162, 0, mSpoutPos, {1.5f, 1.5f, 1.5f});
}

void StayPakkun::prepareSeed() {
  Pakkun::prepareSeed();
  if (mSeed == nullptr) return;
  const float turns[2] = {-kSpreadDegrees, kSpreadDegrees};
  for (int i = 0; i < 2; ++i) {
    PakkunSeed* s = mExtraSeeds[i];
    if (s == nullptr) continue;
    s->hold();
    s->followOwner();
    // The extra seeds take the main seed's velocity turned about the vertical axis, so they fan
    // out at equal speed and fall. A turn by angle a sends (0, y, 1) to (sin a, y, cos a). The
    // main velocity must be final before this runs.
    const Vec v = mSeed->mVelocity;
    const float c = std::cos(turns[i] * kPakkunPi / 180.0f);
    const float sn = std::sin(turns[i] * kPakkunPi / 180.0f);
    s->mVelocity = {v.x * c + v.z * sn, v.y, -v.x * sn + v.z * c};
  }
}

void StayPakkun::shootSeed() {
  Pakkun::shootSeed();
  for (PakkunSeed* s : mExtraSeeds)
    if (s != nullptr) s->launch();
}

// ---- manager ------------------------------------------------------------------------------------

PakkunManager::PakkunManager(const char* name) : TMinorEnemyManager(name) {
  mLingerTime = 0;
  // Starts with no current actors, so a callback cannot reach plants left from an earlier manager.
  gCurrentPakkun = nullptr;
  gCurrentPakkunSeed = nullptr;
}

PakkunManager::~PakkunManager() {
  delete mStayParams;
  delete mWaterEmit;
  delete mHideEmit;
  delete mParams;
  mParams = nullptr;
}

// The null tests let this run more than once without replacing blocks that plants already point
// to. Plants fetch their block in init, so the blocks should be loaded before that; a plant that
// found none falls back on the constants in the code.
void PakkunManager::loadBlocks() {
  if (mParams == nullptr) mParams = new (std::nothrow) PakkunParams(kParamPath);
  if (mStayParams == nullptr) mStayParams = new (std::nothrow) PakkunParams(kStayParamPath);
  if (mWaterEmit == nullptr) mWaterEmit = new (std::nothrow) TWaterEmitParams(kWaterPath);
  if (mHideEmit == nullptr) mHideEmit = new (std::nothrow) TWaterEmitParams(kHidePath);
}

void PakkunManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  loadBlocks();
}

void PakkunManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"pakun.bmd", 0x10300000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* PakkunManager::createEnemy() {
  return makeWhole<Pakkun>(Pakkun::kDefaultName);
}

void PakkunManager::clipEnemies(const TGfxContext& context) {
  const float far = mParams != nullptr ? mParams->mSLFarClip.get() : (gConductor != nullptr ? gConductor->mParams.mEnemyFarClip.get() : 5000.0f);
  const float radius = mParams != nullptr ? mParams->mSLClipRadius.get() : 300.0f;
  const Vec* player = currentPlayerPosition();
  auto clip = [&](TLiveActor& a) {
    if (isSphereInViewFrustum(context, a.mPosition, radius)) {
      a.mLiveFlag &= ~TLiveActor::LIVE_CLIPPED;
    } else {
      a.mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    }
  };
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* p = dynamic_cast<Pakkun*>(mActors[i]);
    if (p == nullptr) continue;
    if (p->mIsStay != 0 && player != nullptr) {
      const Vec d = vec3Sub(p->mPosition, *player);
      // A stay plant nearer than the far distance skips the view test, along with its seeds. The
      // squares are compared to spare the root: at 3000 with a far distance of 5000, 9 million is
      // below 25 million.
      if (vec3Dot(d, d) < far * far) continue;
    }
    clip(*p);
    // A seed in use is tested by its own position, as it may be in view when its plant is not.
    if (p->mSeed != nullptr && p->mSeed->mState != TThrownObjBase::kIdle) clip(*p->mSeed);
    for (PakkunSeed* s : p->mExtraSeeds)
      if (s != nullptr && s->mState != TThrownObjBase::kIdle) clip(*s);
  }
}

// ---- nerves -------------------------------------------------------------------------------------

bool PakkunNerveSeed::execute(TSpineBase* spine) const {
  // The opening nerve: the plant is hidden and cannot be hit while its seed hangs waiting. Once
  // the player is near, the seed drops, and when it has come to rest the plant moves there and
  // appears. With no seed, or while something holds the plant, it stays in this nerve.
  Pakkun& e = pakkunOfSpine(spine);
  PakkunSeed* seed = e.mSeed;
  if (spine->getStep() == 0) {
    e.traceNerve("seed");
    e.mHitFlags |= HitActor::kHitNoCheck;
    e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
    if (seed != nullptr) seed->hold();
  }
  if (seed == nullptr || e.mHolder != nullptr) return false;
  if (seed->mState == TThrownObjBase::kHeld) {
    // Calls the base version on purpose, because the seed's own override would place it by the
    // plant's joint or lift.
    seed->TThrownObjBase::followOwner();
    const float s = seed->mGrowToScale;
    seed->mScale = {s, s, s};
    // The distance is checked on one step in five.
    if (spine->getStep() % 5 == 0) {
      const Vec* player = currentPlayerPosition();
      const float near = e.mPakkunParams != nullptr ? e.mPakkunParams->mSLGenerateSeedDist.get() : 300.0f;
      if (player != nullptr && pakkunDist(*player, e.mPosition) < near) {
        seed->mState = PakkunSeed::kDropped;
        seed->mGroundFrozen = false;
        e.traceEvent("seed-drop", seed->mPosition);
      }
    }
  }
  if (seed->mState != TThrownObjBase::kIdle) return false;
  e.moveToSeed();
  spine->pushNerveAfter(PakkunNerveAppear::get());
  e.changeBck(Pakkun::kAnmSet);
  return true;
}

bool PakkunNerveAppear::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("appear");
    e.changeBck(Pakkun::kAnmSet);
    e.mHitFlags &= ~HitActor::kHitNoCheck;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(PakkunNerveWait::get());
  return true;
}

bool PakkunNerveWait::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  const PakkunParams* p = e.mPakkunParams;
  if (spine->getStep() == 0) {
    e.traceNerve("wait");
    e.setWaitAnm();
  }
  const std::int32_t step = spine->getStep();
  const std::int32_t readyTime = p != nullptr ? p->mSLReadyTime.get() : 100;
  const std::int32_t waitTime = p != nullptr ? p->mSLWaitTime.get() : 100;
  const Vec* player = currentPlayerPosition();
  const bool seedIdle = e.mSeed == nullptr || e.mSeed->mState == TThrownObjBase::kIdle;
  // Nothing is decided before the animation has ended and the seed is idle, since the seed serves
  // both the attack and the journey.
  if (p != nullptr && player != nullptr && seedIdle && e.isAnmEnd(kAnmBck) &&
      (step >= readyTime || step >= waitTime || e.mReady != 0)) {
    const float d = pakkunDist(e.chaseTargetPos(), e.mPosition);
    const float m = e.sightFactor();
    // A stay plant ignores the shooting range but still has to see the player within the height,
    // length and angle limits.
    const bool inRange = e.mIsStay != 0 || d < p->mSLShootRange.get() * m;
    if (inRange && std::fabs(player->y - e.mPosition.y) < p->mSLSearchHeight.get() * m &&
        e.isInSight(*player, p->mSLSearchLength.get() * m, p->mSLSearchAngle.get() * m, p->mSLSearchAware.get() * m)) {
      // Pushed in reverse: the plant shoots first and then waits again. The travel branch below
      // does the same with shooting and diving.
      spine->pushNerveAfter(PakkunNerveWait::get());
      spine->pushNerveAfter(PakkunNerveShoot::get());
      e.mReady = 0;
      if (e.mBounced == 0 || e.mIsStay != 0) {
        // The point to face lies on the line through the player but 200 times as far away, so an
        // offset of 10 becomes 2000 and the plant keeps turning toward that direction.
        const Vec face = {e.mPosition.x + 200.0f * (player->x - e.mPosition.x), e.mPosition.y,
                          e.mPosition.z + 200.0f * (player->z - e.mPosition.z)};
        e.setWalkTarget(face);
        e.mPathNodeTargetActor = nullptr;
        e.mPathNodeTargetPoint = face;
        e.mWaypoints.mCount = 0;
        e.mSeedMode = 0;
        Vec v = vec3Sub(*player, e.mPosition);
        // If the player stands exactly on the plant there is no direction to normalise, so the x
        // axis is used.
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) v.x += 1.0f;
        v = vec3NormalisedOrZero(v);
        // The direction is normalised with its height included and the height is then replaced by
        // -5. An offset of (3, 4, 0) gives 0.6 of the seed speed along x, so a player above or
        // below slows the shot.
        if (e.mSeed != nullptr) e.mSeed->mVelocity = {v.x * p->mSLSeedSpeedS.get(), -5.0f, v.z * p->mSLSeedSpeedS.get()};
      } else {
        e.mBounced = 0;
        e.aimArc(e.chaseTargetPos());
      }
      return true;
    }
    // With no attack possible by mSLWaitTime, a moving plant spits its seed away in order to
    // follow it. Near its target it picks a point on a circle around it; farther off it goes
    // mSLMoveDist toward the player.
    if (e.mIsStay == 0 && step >= waitTime) {
      spine->pushNerveAfter(PakkunNerveDive::get());
      spine->pushNerveAfter(PakkunNerveShoot::get());
      const Vec target = e.chaseTargetPos();
      Vec dest;
      if (pakkunDist(target, e.mPosition) <= p->mSLLimitMove.get()) {
        const float a16 = gameRandUnit() * 36000.0f;
        // A full turn is 65536 units, so 16384 becomes a quarter turn.
        const float rad = a16 * (2.0f * kPakkunPi / 65536.0f);
        const float r = p->mSLRuvioCircle.get();
        dest = {target.x + std::cos(rad) * r, target.y, target.z + std::sin(rad) * r};
      } else {
        const Vec flat = vec3NormalisedOrZero({player->x - e.mPosition.x, 0.0f, player->z - e.mPosition.z});
        const float far = p->mSLMoveDist.get();
        dest = {e.mPosition.x + flat.x * far, e.mPosition.y, e.mPosition.z + flat.z * far};
      }
      e.aimArc(dest);
      e.traceEvent("travel", e.mPosition);
      return true;
    }
  }
  e.walkToTarget(0.0f, e.mTurnSpeed, 0.0f);
  if (e.mIsStay != 0 && p != nullptr && !e.findRuvio(1.0f) &&
      pakkunDist(e.chaseTargetPos(), e.mPosition) > p->mSLGiveUpLength.get()) {
    spine->pushNerveAfter(PakkunNerveSubmerged::get());
    return true;
  }
  return false;
}

bool PakkunNerveShoot::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("shoot");
    e.changeBck(Pakkun::kAnmShoot);
  }
  // The seed is put at the mouth at frame 60 and let go at frame 70. Preparing must come first,
  // because launch replaces the held state and scale and the extra seeds get their velocities
  // there.
  if (e.bckPasses(60.0f)) e.prepareSeed();
  if (e.bckPasses(70.0f)) e.shootSeed();
  e.walkToTarget(0.0f, e.mTurnSpeed, 0.0f);
  if (!e.isAnmEnd(kAnmBck)) return false;
  // The wait nerve swapped the chase target for a fixed point; this restores it before the next
  // decision.
  e.targetRuvio();
  return true;
}

bool PakkunNerveDive::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("dive");
    e.changeBck(Pakkun::kAnmHide);
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  e.mHitFlags |= HitActor::kHitNoCheck;
  e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
  // The plant stays hidden here until the seed it spat has come to rest, and then comes up at that
  // spot.
  if (e.mSeed != nullptr && e.mSeed->mState != TThrownObjBase::kIdle) return false;
  e.moveToSeed();
  spine->pushNerveAfter(PakkunNerveAppear::get());
  e.changeBck(Pakkun::kAnmSet);
  return true;
}

bool PakkunNerveWaterHit::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("water-hit");
    e.changeBck(Pakkun::kAnmRecoil);
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  // One drop runs through recoil, swallow and swallow-end. A drop that arrives during swallow or
  // swallow-end sets the flag again and restarts swallow when that animation ends. The recoil
  // itself is left through the flag.
  const std::int32_t anm = e.mCurBckIndex;
  if (e.mFamilyFlag2 != 0) {
    e.mFamilyFlag2 = 0;
    e.changeBck(Pakkun::kAnmSwallow);
    return false;
  }
  if (anm == Pakkun::kAnmRecoil) return false;
  if (anm == Pakkun::kAnmSwallow) {
    e.changeBck(Pakkun::kAnmSwallowEnd);
    return false;
  }
  return anm == Pakkun::kAnmSwallowEnd;
}

bool PakkunNerveSubmerged::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  const PakkunParams* p = e.mPakkunParams;
  if (spine->getStep() == 0) {
    e.traceNerve("submerged");
    e.mHitFlags |= HitActor::kHitNoCheck;
    if (e.mCurBckIndex != Pakkun::kAnmCrushToHide) e.changeBck(Pakkun::kAnmHide);
    if (e.mSeed != nullptr) e.mSeed->kill();
  } else if (p != nullptr && spine->getStep() > p->mSLDamageHideTime.get()) {
    e.mDamageHide = 0;
  }
  // Coming up needs the hiding animation finished, the damage delay over, goop at the plant's
  // position and a successful findRuvio. The points are refilled first, so the plant returns at
  // its normal size.
  if (e.isAnmEnd(kAnmBck)) {
    e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
    const TPollution* goop = TPollution::current();
    if (e.mDamageHide == 0 && goop != nullptr && goop->isPolluted(e.mPosition.x, e.mPosition.y, e.mPosition.z) &&
        e.findRuvio(0.9f)) {
      e.mHitPoints = p != nullptr ? p->mSLHitPointMax.get() : 1;
      spine->pushNerveAfter(PakkunNerveResurface::get());
      return true;
    }
  }
  const float frame = e.bckFrameOrEnd();
  if (frame >= 47.0f && frame <= 80.0f && (e.mLiveFlag & (TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_CLIPPED)) == 0) {
    const TPollution* goop = TPollution::current();
    if (goop != nullptr && goop->isPolluted(e.mPosition.x, e.mPosition.y, e.mPosition.z)) {
      emitWithScale(&e, 301, 1, e.mPosition, {1.0f, 1.0f, 1.0f});
    } else {
      emitWithScale(&e, 318, 1, e.mPosition, {1.0f, 1.0f, 1.0f});
      emitWithScale(&e, 319, 1, e.mPosition, {1.0f, 1.0f, 1.0f});
    }
  }
  // Underground it turns three times as fast as usual, so it tends to face its target by the time
  // it rises.
  e.walkToTarget(0.0f, 3.0f * e.mTurnSpeed, 0.0f);
  return false;
}

bool PakkunNerveResurface::execute(TSpineBase* spine) const {
  Pakkun& e = pakkunOfSpine(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("resurface");
    e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    e.changeBck(Pakkun::kAnmSet);
    e.mHitFlags &= ~HitActor::kHitNoCheck;
    // Lets the wait nerve attack without the ready delay, as after a reset.
    e.mReady = 1;
    if (e.mSeed != nullptr) e.mSeed->kill();
  }
  const float frame = e.bckFrameOrEnd();
  if (frame >= 0.0f && frame <= 25.0f && (e.mLiveFlag & TLiveActor::LIVE_CLIPPED) == 0) {
    const TPollution* goop = TPollution::current();
    if (goop != nullptr && goop->isPolluted(e.mPosition.x, e.mPosition.y, e.mPosition.z))
      emitWithScale(&e, 301, 1, e.mPosition, {1.5f, 1.5f, 1.5f});
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(PakkunNerveWait::get());
  return true;
}

// The nothrow form hands back null when the allocation fails.
TNameRef* makePakkunManager(const char* defaultName) { return new (std::nothrow) PakkunManager(defaultName); }

TNameRef* makePakkun(const char* defaultName) {
  return makeWhole<Pakkun>(defaultName);
}

TNameRef* makeStayPakkun(const char* defaultName) {
  return makeWhole<StayPakkun>(defaultName);
}
