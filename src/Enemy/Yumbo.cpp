/*
 * A flower enemy that shoots seeds, run by a chain of nerves: it watches and turns to the player,
 * opens on sight, shoots again and again until the player is out of range, then closes and watches
 * once more. Water stuns it unless it is opening, shooting or dying, and a stomp kills it while
 * stunned. Its seeds are a fixed pool made in init; shootSeed launches a free one and the flower's
 * own perform moves and draws it. The manager's load must come before init, which takes the flower
 * material table from it.
 */
#include "Enemy/Yumbo.h"

#include <cmath>
#include <new>

#include "Enemy/EnemyManager.h"
#include "Enemy/SamboFlower.h"
#include "Map/Map.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLNameTable.h"
#include "port/route.h"

namespace {

constexpr char kYumboParamsPath[] = "/enemy/Yumbo.prm";
constexpr char kYumboTrace[] = "enemy8";
constexpr char kYumboModel[] = "yumbo.bmd";
constexpr char kYumboFlowerModel[] = "flower.bmd";
constexpr char kYumboSeedModel[] = "samboSeed.bmd";
constexpr char kYumboDanceAnm[] = "sambohead_dance";
constexpr std::uint16_t kYumboKeeperCapacity = 18;
constexpr std::uint32_t kYumboLoaderFlags = 0x10210000;
constexpr std::uint32_t kYumboHitFlags = 0x80000000u;
constexpr std::uint32_t kYumboMsgContact = 14;
constexpr float kYumboSeedScale = 2.0f;
constexpr float kYumboSeedSize = 30.0f;
// Squared aim lengths at or below this count as no aim (the shot keeps no speed).
constexpr float kYumboNoAim = 1.0f / 262144.0f;

Yumbo* yumboOf(TSpineBase* spine) { return static_cast<Yumbo*>(spine->getOwner()); }

// The nerve that decides the flower's state: the current one, or the last one while none runs.
const TNerveBase* yumboNerve(const Yumbo& y) { return y.getSpine()->getLatestNerve(); }

// v turned by `angle` radians about the unit axis, as the unit quaternion of half that angle.
Vec yumboRotate(const Vec& axis, float angle, const Vec& v) {
  // A unit quaternion (w, u) turns v into v + 2w(u x v) + 2u x (u x v); t2 holds the doubled first
  // product so both terms share it. The axis must have length 1, or the result is also stretched.
  const float s = std::sin(angle * 0.5f);
  const float w = std::cos(angle * 0.5f);
  const Vec u = {axis.x * s, axis.y * s, axis.z * s};
  const Vec t = vec3Cross(u, v);
  const Vec t2 = {t.x * 2.0f, t.y * 2.0f, t.z * 2.0f};
  const Vec c = vec3Cross(u, t2);
  return {v.x + w * t2.x + c.x, v.y + w * t2.y + c.y, v.z + w * t2.z + c.z};
}

}  // namespace

// load runs in this body, once the members of this class exist, and refreshRanges comes after it
// so that it works from the loaded values.
YumboParams::YumboParams(const char* path) : TMinorEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- seeds --------------------------------------------------------------------------------------

YumboSeed::YumboSeed(Yumbo* owner, const char* name) : HitActor(name), mOwner(owner) {}

YumboSeed::~YumboSeed() = default;

bool YumboSeed::receiveMessage(HitActor*, std::uint32_t) { return false; }

// The seeds also sit in the scene's enemy group, which can call perform by itself. The flag is up
// just for the length of this call, so a seed advances through its owner and not a second time
// through the group.
void YumboSeed::performByOwner(std::uint32_t passFlags, TGfxContext& context) {
  mInOwnerPerform = true;
  perform(passFlags, context);
  mInOwnerPerform = false;
}

// Both marks go together: the state bit frees the seed for shootSeed, and kHitNoCheck takes it out
// of hit checking. shootSeed clears the same pair.
void YumboSeed::deactivate(const char* why) {
  mState |= kStateInactive;
  mHitFlags |= kHitNoCheck;
  if (mOwner != nullptr) mOwner->traceEvent(why, mPosition);
}

void YumboSeed::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (!mInOwnerPerform || mOwner == nullptr || !isActive()) return;
  if ((passFlags & 0x2u) != 0 && mModel != nullptr && mModel->mModel != nullptr) {
    Z3DModelInstance* model = mModel->mModel;
    MTXMakeTranslation(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z);
    model->mScale = mScale;
    mModel->calc();
  }
  // Gravity acts before the move and friction after it. With gravity 0.9 and friction 0.94, an
  // upward speed of 10 moves the seed 9.1 this pass and leaves 8.554 for the next.
  if ((passFlags & 0x1u) != 0) {
    const YumboParams* params = mOwner->getYumboParams();
    const float gravity = params != nullptr ? params->mSeedGravityY.get() : 0.9f;
    const float friction = params != nullptr ? params->mSeedAirFric.get() : 0.94f;
    mVelocity.y -= gravity;
    mPosition.x += mVelocity.x;
    mPosition.y += mVelocity.y;
    mPosition.z += mVelocity.z;
    mVelocity = {mVelocity.x * friction, mVelocity.y * friction, mVelocity.z * friction};
    // Deactivating ends the loop through isActive, so one seed sends the contact message at most
    // once per flight, even with several entries for the player in the list.
    for (std::uint16_t i = 0; i < mHitCount && isActive(); ++i) {
      const HitActor* other = mHitList[i];
      if (other == nullptr || other->mActorKind != kActorKindPlayer) continue;
      sendPlayerMessage(this, kYumboMsgContact);
      deactivate("seed-hit");
    }
    // The count drops before the test, so a life of 80 ends on the 80th movement pass. A seed that
    // has just hit the player is skipped here and is not traced as expired too.
    if (isActive() && --mLife <= 0) deactivate("seed-expired");
  }
  // Bit 0x2 is masked out because the matrix and calc work of that pass was already done above,
  // with the seed's own position and scale.
  if ((mState & kStateNotDrawn) == 0 && mModel != nullptr) mModel->perform(passFlags & ~0x2u, &context);
}

// ---- the flower ---------------------------------------------------------------------------------

Yumbo::Yumbo(const char* name) : TMinorEnemy(name) {
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mTraceFamily = kYumboTrace;
}

// A seed in the scene group may still be reached through it, so it is not deleted here; clearing
// its owner makes its perform return at once. A seed that never joined a group belongs to the
// flower alone and is deleted.
Yumbo::~Yumbo() {
  for (YumboSeed*& seed : mSeeds) {
    if (seed == nullptr) continue;
    if (seed->mInSceneGroup) {
      seed->mOwner = nullptr;
    } else {
      delete seed;
    }
    seed = nullptr;
  }
}

// The static cast relies on YumboManager::load having installed a YumboParams, which is why the
// manager's type is checked first. Under another manager the result is null, and callers use their
// own defaults, such as a shot speed of 55 or a seed life of 80.
YumboParams* Yumbo::getYumboParams() const {
  return dynamic_cast<YumboManager*>(getEnemyManager()) != nullptr ? static_cast<YumboParams*>(getParams()) : nullptr;
}

void Yumbo::init(TActorManagerBase* manager) {
  // The keeper holds the flower's two models and the seeds' sixteen.
  if (mModelKeeper == nullptr && manager != nullptr)
    mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, kYumboKeeperCapacity);
  TGenericEnemy::init(manager);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kYumboModel, 0);
  // The flower shown while it shoots is the orange flowers' model, with their material table.
  const auto* own = dynamic_cast<YumboManager*>(manager);
  createSamboFlowerModel(mModelKeeper, own != nullptr ? own->mFlowerMaterials : nullptr);
  mSpine->initNerve(YumboNerveWatch::get());
  TViewObjPtrListT* group = findSceneEnemyGroup();
  // The manager's list lacks the seeds' model: the keeper adds it the first time, loaded as the
  // flower's own models are.
  if (mModelKeeper != nullptr) mModelKeeper->mLoaderFlags = kYumboLoaderFlags;
  // Running init again reuses the seeds, their models and their group membership, and puts each
  // seed back to inactive. If no group is found, mInSceneGroup stays false and the destructor
  // deletes the seeds.
  for (YumboSeed*& seed : mSeeds) {
    if (seed == nullptr) seed = new (std::nothrow) YumboSeed(this);
    if (seed == nullptr) continue;
    if (seed->mModel == nullptr && mModelKeeper != nullptr) seed->mModel = mModelKeeper->create(kYumboSeedModel, 3);
    seed->mState = YumboSeed::kStateInactive;
    seed->setupHit(kActorKind, 1, kYumboHitFlags, kYumboSeedSize, kYumboSeedSize, 0.0f, 0.0f);
    seed->mHitFlags |= kHitNoCheck;
    if (group != nullptr && !seed->mInSceneGroup) {
      group->append(seed);
      seed->mInSceneGroup = true;
    }
  }
  setupHit(kActorKind, 1, kYumboHitFlags, 97.5f, 225.0f, 90.0f, 225.0f);
  mHitFlags &= ~kHitNoCheck;
  if (const TMap* map = TMap::current()) {
    const TCollisionTriangle* ground = nullptr;
    // The probe starts at the top of the body, mBodyHeight above the position. The height is taken
    // whatever the probe finds, but the polygon is replaced only when there is one.
    mGroundHeight = map->checkGround(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &ground);
    if (ground != nullptr) mGroundPoly = ground;
  }
  mShadowRadius = 75.0f;
  mScale = {1.5f, 1.5f, 1.5f};
  if (mAnmSound == nullptr) createAnmSound();
  // -1 means no such joint; control tests for it before using the index on the joint matrices.
  mCenterJoint = -1;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr && mAnmModel->mModel->mModel != nullptr) {
    const ZTLNameTable* names = mAnmModel->mModel->mModel->mJointNames;
    if (names != nullptr) mCenterJoint = names->indexOf("center");
  }
}

// The seeds get the same passes as the flower, after it. Nothing here tests whether the flower is
// dead, so seeds in the air go on flying while perform is still called.
void Yumbo::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  for (YumboSeed* seed : mSeeds) {
    if (seed != nullptr) seed->performByOwner(passFlags, context);
  }
}

void Yumbo::control() {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  // The nerve is read before TMinorEnemy::control runs, so the effects and the hit flag below
  // follow the state the flower had on entering this frame.
  const TNerveBase* nerve = yumboNerve(*this);
  if (nerve != TMinorEnemyNerveBlock::get() && gParticleManager != nullptr) {
    if (isStunned()) emitBoundWithScale(this, kEffectStunned, 1, &mPosition, mScale);
    if (mAnmModel != nullptr && mAnmModel->checkCurAnm(kYumboDanceAnm, kAnmBck) && mCenterJoint >= 0 &&
        mAnmModel->mModel != nullptr && mAnmModel->mModel->mJointMatrices != nullptr) {
      gParticleManager->emitAndBindToMtxPos(kEffectDance, mAnmModel->mModel->mJointMatrices[mCenterJoint], 1, this);
    }
  }
  if (isStunned() || nerve == TMinorEnemyNerveDie::get()) {
    mHitFlags |= kHitNoAttack;
  } else {
    mHitFlags &= ~kHitNoAttack;
  }
  updateDistToRuvio();
  TMinorEnemy::control();
}

// The null at index 9 holds a place and does not end the table: two more paths follow at 10 and
// 11, so removing it would shift them.
const char* const* Yumbo::getAnmSoundTable() const {
  static const char* const kTable[] = {
      "/scene/sambohead/bas/flower_shoot.bas",         "/scene/sambohead/bas/samboHead_crash.bas",
      "/scene/sambohead/bas/samboHead_dance.bas",      "/scene/sambohead/bas/samboHead_down.bas",
      "/scene/sambohead/bas/samboHead_Fhide.bas",      "/scene/sambohead/bas/samboHead_hit.bas",
      "/scene/sambohead/bas/samboHead_hit_end.bas",    "/scene/sambohead/bas/samboHead_jump_end.bas",
      "/scene/sambohead/bas/samboHead_jump_start.bas", nullptr,
      "/scene/sambohead/bas/samboHead_set.bas",        "/scene/sambohead/bas/samboHead_turn.bas",
  };
  return kTable;
}

// Messages 0 and 1 are settled here and the rest go to the base class. They are refused unless the
// flower is stunned; then the nerve stack is emptied first, so no waiting nerve is left under the
// dying one.
bool Yumbo::receiveMessage(HitActor* sender, std::uint32_t message) {
  if ((mLiveFlag & LIVE_DEAD) != 0) return false;
  if (message > 1) return TMinorEnemy::receiveMessage(sender, message);
  if (!isStunned()) return false;
  mSpine->clearStack();
  mSpine->setNerve(TMinorEnemyNerveDie::get());
  traceEvent("stomped", mPosition);
  return true;
}

// Further water during a stun is ignored, so it does not restart the recovery count. While
// watching or closing, the flower drops whatever nerves were stacked and is stunned at once.
void Yumbo::hitByWater(HitActor*) {
  if (isBusy()) return;
  mSpine->clearStack();
  mSpine->setNerve(YumboNerveStunned::get());
}

void Yumbo::startDefeat() { changeBck(kAnmDown); }

void Yumbo::touchRuvio() {
  if (!isStunned()) attackRuvio();
}

bool Yumbo::isCarriedLoad(const TNerveBase*) const { return isStunned(); }

bool Yumbo::isStunned() const { return yumboNerve(*this) == YumboNerveStunned::get(); }

// Closing is left out on purpose of the list's use in hitByWater: the flower can be stunned again
// as soon as the close nerve is the latest one.
bool Yumbo::isBusy() const {
  const TNerveBase* n = yumboNerve(*this);
  return n == YumboNerveStunned::get() || n == TMinorEnemyNerveDie::get() || n == YumboNerveOpen::get() ||
         n == YumboNerveShoot::get();
}

void Yumbo::faceHero() {
  const Vec* player = currentPlayerPosition();
  if (player == nullptr) return;
  mRotation.y = headingDeg(player->x - mPosition.x, player->z - mPosition.z, true);
}

std::int32_t Yumbo::seedsInFlight() const {
  std::int32_t n = 0;
  for (const YumboSeed* seed : mSeeds) n += seed != nullptr && seed->isActive() ? 1 : 0;
  return n;
}

// Launches the first inactive seed of the pool, or returns false and changes nothing when all are
// in flight. The shoot animation is left alone if it is already the current one, so repeated shots
// do not restart it.
bool Yumbo::shootSeed() {
  YumboSeed* seed = nullptr;
  for (YumboSeed* s : mSeeds) {
    if (s != nullptr && !s->isActive()) {
      seed = s;
      break;
    }
  }
  if (seed == nullptr) return false;
  if (mAnmModel == nullptr || !mAnmModel->isCurBckIndex(kAnmShoot)) changeBck(kAnmShoot);
  const Vec* player = currentPlayerPosition();
  const Vec target = player != nullptr ? *player : mPosition;
  Vec d = vec3Sub(target, mPosition);
  // The aim is raised by a random amount: a draw of 0 adds 100 units and a draw of 0.5 adds 200.
  // Without a player the target is the flower's own position, so this lift is the whole aim.
  d.y += (gameRandUnit() + 0.5f) * 200.0f;
  const YumboParams* params = getYumboParams();
  const float speed = params != nullptr ? params->mShootSpeed.get() : 55.0f;
  const float tilt = params != nullptr ? params->mShootAngleX.get() : 0.2f;
  const float lengthSq = vec3Dot(d, d);
  Vec v = {0.0f, 0.0f, 0.0f};
  float yaw = 90.0f;
  // The limit keeps the division away from a zero length. Below it v stays zero, and the turns
  // that follow leave it zero.
  if (lengthSq > kYumboNoAim) {
    const float k = speed / std::sqrt(lengthSq);
    v = {d.x * k, d.y * k, d.z * k};
    yaw = headingDeg(v.x, v.z, true);
  }
  const float phi = gameRandUnit() * kTwoPi;
  // The aim's heading is taken out, the shot is tilted about the x axis, and a random heading is
  // put in. The player's place therefore affects how steeply a seed leaves but not its compass
  // direction. A tilt of 0.2 is 0.2 x 180 = 36 degrees, and turning keeps the length, so the speed
  // is unchanged.
  v = yumboRotate({0.0f, 1.0f, 0.0f}, -degToRad(yaw), v);
  v = yumboRotate({1.0f, 0.0f, 0.0f}, -tilt * 3.1415927f, v);
  v = yumboRotate({0.0f, 1.0f, 0.0f}, phi, v);
  seed->mState &= ~YumboSeed::kStateInactive;
  seed->mPosition = mPosition;
  seed->mVelocity = v;
  seed->mLife = params != nullptr ? params->mSeedLife.get() : 80;
  seed->mScale = {kYumboSeedScale, kYumboSeedScale, kYumboSeedScale};
  seed->mHitFlags = (seed->mHitFlags & ~kHitNoCheck) | kHitNotTarget;
  // Contacts left from the seed's last flight are dropped, or the next movement pass could take
  // them for a new hit.
  seed->mHitCount = 0;
  traceEvent("shoot", mPosition, v);
  return true;
}

// The shown model changes by pointing mAnmModel at another of the keeper's models, and it stays
// until showYumbo is called by the close nerve. If the keeper has no such model, the current one
// remains.
void Yumbo::showFlower() {
  if (mModelKeeper == nullptr) return;
  if (TAnmModel* flower = mModelKeeper->find(kYumboFlowerModel)) mAnmModel = flower;
}

void Yumbo::showYumbo() {
  if (mModelKeeper == nullptr) return;
  if (TAnmModel* body = mModelKeeper->find(kYumboModel)) mAnmModel = body;
}

// ---- the manager --------------------------------------------------------------------------------

YumboManager::YumboManager(const char* name) : TMinorEnemyManager(name) {}

YumboManager::~YumboManager() {
  resetParams();
}

// These replace whatever the parameter file gave, so the call has to follow the base load. They
// match the sizes init passes to setupHit, with 97.5 cut to 97.
void YumboManager::overwriteHitParams() {
  auto* params = static_cast<TMinorEnemyParams*>(mParams);
  if (params == nullptr) return;
  params->mSLAttackRadius.set(97);
  params->mSLAttackHeight.set(225);
  params->mSLDamageRadius.set(90);
  params->mSLDamageHeight.set(225);
}

void YumboManager::load(ZSPInputStream& stream) {
  // The YumboParams go in before the base load, so that load already finds this class's parameters
  // in place.
  resetParams(new (std::nothrow) YumboParams(kYumboParamsPath));
  TMinorEnemyManager::load(stream);
  overwriteHitParams();
  if (mFlowerMaterials == nullptr) mFlowerMaterials = loadMaterialTable(kFlowerMaterials);
}

void YumboManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kYumboModel, kYumboLoaderFlags, 0}, {kYumboFlowerModel, kYumboLoaderFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

// ---- nerves -------------------------------------------------------------------------------------

namespace {

bool yumboHeroInSight(const Yumbo& y) {
  const TMinorEnemyParams* params = y.getMinorParams();
  const Vec* player = currentPlayerPosition();
  if (params == nullptr || player == nullptr) return false;
  // Height is tested by itself, then the sight test gets the player's point moved to the flower's
  // own height, so length and angle are judged on the flat.
  if (!(std::fabs(player->y - y.mPosition.y) < params->mSLSearchHeight.get())) return false;
  return y.isInSight({player->x, y.mPosition.y, player->z}, params->mSLSearchLength.get(), params->mSLSearchAngle.get(),
                     params->mSLSearchAware.get());
}

// With no player or no parameters this says gone while yumboHeroInSight says not seen, so either
// lack brings the flower back to watching. Distances are compared squared, which needs no root.
bool yumboHeroGone(const Yumbo& y) {
  const TMinorEnemyParams* params = y.getMinorParams();
  const Vec* player = currentPlayerPosition();
  if (params == nullptr || player == nullptr) return true;
  const float dx = player->x - y.mPosition.x;
  const float dz = player->z - y.mPosition.z;
  const float giveUp = params->mSLGiveUpLength.get();
  return std::fabs(player->y - y.mPosition.y) >= params->mSLGiveUpHeight.get() || dx * dx + dz * dz > giveUp * giveUp;
}

void yumboRiseEffects(Yumbo& y) {
  if (gParticleManager == nullptr) return;
  gParticleManager->emit(Yumbo::kEffectRiseA, &y.mPosition, 0, &y);
  gParticleManager->emit(Yumbo::kEffectRiseB, &y.mPosition, 0, &y);
}

}  // namespace

bool YumboNerveWatch::execute(TSpineBase* spine) const {
  Yumbo* y = yumboOf(spine);
  if (spine->getStep() == 0) {
    y->traceNerve("watch");
    y->changeBck(Yumbo::kAnmDance);
  }
  y->faceHero();
  if (!yumboHeroInSight(*y)) return false;
  // Nerves hand over in this way throughout: the next one is pushed and true ends the current one.
  spine->pushNerveAfter(YumboNerveOpen::get());
  return true;
}

bool YumboNerveOpen::execute(TSpineBase* spine) const {
  Yumbo* y = yumboOf(spine);
  if (spine->getStep() == 0) {
    y->traceNerve("open");
    y->changeBck(Yumbo::kAnmOpen);
    if (y->mAnmModel != nullptr) y->mAnmModel->setAnmRate(3.0f * getSixtiethsPerFrame(), kAnmBck);
    y->mRiseEffectsDone = 0;
    startMapObjSoundAt(Yumbo::kSoundOpen, y->mPosition);
  }
  // The flag is cleared on the first step and set here, so the effects come once per opening even
  // if the frame test holds on more than one pass.
  if (y->mRiseEffectsDone == 0 && y->bckPasses(Yumbo::kRiseFrame)) {
    yumboRiseEffects(*y);
    y->mRiseEffectsDone = 1;
  }
  if (!y->isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(YumboNerveShoot::get());
  return true;
}

bool YumboNerveShoot::execute(TSpineBase* spine) const {
  Yumbo* y = yumboOf(spine);
  if (spine->getStep() == 0) {
    y->traceNerve("shoot");
    // The model is swapped before the shot because shootSeed checks and changes the animation of
    // the current model.
    y->showFlower();
    y->shootSeed();
  }
  // This test follows the shot, so entering the nerve fires a seed even if the player has already
  // left.
  if (yumboHeroGone(*y)) {
    spine->pushNerveAfter(YumboNerveClose::get());
    return true;
  }
  const YumboParams* params = y->getYumboParams();
  // The pause spreads one seed life over the pool: 80 / 16 = 5, so the nerve ends at step 6. It
  // then pushes itself, and the new first step fires the next seed.
  const std::int32_t pause = (params != nullptr ? params->mSeedLife.get() : 80) / Yumbo::kSeedCount;
  if (spine->getStep() <= pause) return false;
  spine->pushNerveAfter(YumboNerveShoot::get());
  return true;
}

bool YumboNerveClose::execute(TSpineBase* spine) const {
  Yumbo* y = yumboOf(spine);
  if (spine->getStep() == 0) {
    y->traceNerve("close");
    // The body model has to be back before changeBck, so that the closing animation plays on it.
    y->showYumbo();
    y->changeBck(Yumbo::kAnmClose);
    yumboRiseEffects(*y);
  }
  y->faceHero();
  if (!y->isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(YumboNerveWatch::get());
  return true;
}

bool YumboNerveStunned::execute(TSpineBase* spine) const {
  Yumbo* y = yumboOf(spine);
  if (spine->getStep() == 0) {
    y->traceNerve("stunned");
    y->changeBck(Yumbo::kAnmStunned);
    startMapObjSoundAt(Yumbo::kSoundStunned, y->mPosition);
  }
  const YumboParams* params = y->getYumboParams();
  // With the default of 600 the flower wakes at step 601 and goes straight to watching, with no
  // closing animation.
  if (spine->getStep() <= (params != nullptr ? params->mRecoverTimer.get() : 600)) return false;
  spine->pushNerveAfter(YumboNerveWatch::get());
  return true;
}
