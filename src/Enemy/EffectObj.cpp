/*
 * Drives three families of effects. Fountains join the conductor themselves and emit on each draw
 * pass. Fires loaded from the scene join the list of the manager in gpEffectObjManager, which the
 * conductor holds and which passes perform() on to them, so that manager must exist before they
 * load. Effect actors wait dead in their enemy managers until startEffectAt() has the conductor
 * bring one out, and control() retires it when its joint animation ends. A TEffectEnemyKind table
 * gives each actor and its manager their files, animations and particles.
 */
#include "Enemy/EffectObj.h"

#include <new>

#include "Enemy/Conductor.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"

// A fire loaded while this is null joins no list, so no manager performs it.
EffectObjManager* gpEffectObjManager = nullptr;

namespace {


}  // namespace

// ---- Fountains ------------------------------------------------------------------------------------

TEffectFountain::~TEffectFountain() {
  // The conductor holds a plain pointer from afterLoad(), which must be withdrawn before the
  // object goes.
  if (gConductor != nullptr) gConductor->forget(this);
}

void TEffectFountain::afterLoad() {
  registerParticleOnDemand(mParticleFile, static_cast<std::uint32_t>(mParticle));
  if (gConductor != nullptr) gConductor->registerOtherObj(this);
}

void TEffectFountain::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 0x2) == 0) return;
  makeRotTransMtx(mMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  // The emitter is given the member matrix itself, so rebuilding it above on each pass carries a
  // moved or turned placement over to the emitter.
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToMtxPos(mParticle, mMatrix, 1, this);
  startMapObjSoundAt(kSound, mPosition);
}

// ---- Fires ----------------------------------------------------------------------------------------

EffectObjBase::~EffectObjBase() {
  if (gpEffectObjManager != nullptr) gpEffectObjManager->forget(this);
}

void EffectObjBase::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  setupHit();
  if (gpEffectObjManager != nullptr) {
    gpEffectObjManager->add(this);
    // Counts the fire even when add() could not make a node, whereas mListed counts only the nodes
    // made.
    ++gpEffectObjManager->mAllFires;
  }
}

void EffectObjBase::setupHit() {
  HitActor::setupHit(kKind, 5, 0x80000000u, 30.0f, 150.0f, 30.0f, 150.0f);
  // Comes after the base set-up because reset() clears kHitNoCheck, which lets the fresh fire be
  // hit.
  reset();
}

// Relights at full strength. kLit lasts until the next pass with bit 0x1, where perform() turns it
// into kBurning.
void EffectObjBase::reset() {
  mState = kLit;
  mTotal = mStrength = kStrength;
  mHitFlags &= ~kHitNoCheck;
  mFramesBurning = 0;
}

bool EffectObjBase::receiveMessage(HitActor*, std::uint32_t message) {
  if (message != kMsgWater) return false;
  douse();
  return true;
}

void EffectObjBase::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 0x1) == 0) return;
  if (mState == kLit) {
    mFramesBurning = 0;
    // burn() follows in the same call, so a newly lit fire shows flames at once and ends its first
    // pass with mFramesBurning at 1.
    mState = kBurning;
  }
  burn();
}

void EffectObjBase::burn() {
  if (mState == kBurning) {
    ++mFramesBurning;
    // The flames shrink with the strength left: at 50 of 200, f is 0.25 and each axis of the
    // placed scale is quartered.
    const float f = mStrength / mTotal;
    const Vec s = {mScale.x * f, mScale.y * f, mScale.z * f};
    emitWithScale(this, kFlameParticle, 3, mPosition, s);
    emitWithScale(this, kFlameParticleB, 1, mPosition, s);
    emitWithScale(this, kFlameParticleC, 1, mPosition, s);
    startMapObjSoundAt(kBurnSound, mPosition);
  }
  // kOut is seen for one burn() at most; the fire then rests in kIdle until reset().
  if (mState == kOut) mState = kIdle;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    if (mHitList[i]->mActorKind == kActorKindPlayer) sendPlayerMessage(this, kMsgBurn);
  }
}

// Each water message takes one point, and the fire goes out on the message that finds none left:
// from 200, the first 200 messages bring it to 0 and the 201st puts it out. Water in any state but
// kBurning changes nothing, though receiveMessage() still reports it as handled.
void EffectObjBase::douse() {
  if (mState != kBurning) return;
  if (mStrength > 0.0f) {
    mStrength -= 1.0f;
    return;
  }
  startMapObjSoundAt(kOutSound, mPosition);
  mState = kOut;
  mHitFlags |= kHitNoCheck;
  // Uses the full placed scale, since the flames' own scale has reached zero by now.
  emitBoundWithScale(this, kOutParticle, 0, &mPosition, mScale);
}

EffectObjManager::EffectObjManager(const char* name) : TViewObj(name) {
  if (gConductor != nullptr) gConductor->registerOtherObj(this);
  gpEffectObjManager = this;
  // These fires do not pass through load(), so they are not in the list and start in kIdle,
  // without flames until reset() lights them. A failed allocation leaves a null slot, which
  // perform() skips.
  for (EffectObjBase*& fire : mOwnFires) fire = new (std::nothrow) EffectObjBase("<EffectObjBase>");
}

EffectObjManager::~EffectObjManager() {
  for (Node* n = mFirst; n != nullptr;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  mFirst = mLast = nullptr;
  // Cleared before the own fires are deleted, so that their destructors do not call back into this
  // manager. A newer manager that has taken the pointer over keeps it.
  if (gpEffectObjManager == this) gpEffectObjManager = nullptr;
  // Its own fires are no one else's; they ask the current manager to forget them as they go.
  for (EffectObjBase*& fire : mOwnFires) {
    delete fire;
    fire = nullptr;
  }
  if (gConductor != nullptr) gConductor->forget(this);
}

// Appends at the tail, so fires perform in load order. The new node is linked from the last node,
// or from mFirst when the list is empty.
bool EffectObjManager::add(EffectObjBase* fire) {
  Node* node = new (std::nothrow) Node{nullptr, fire};
  if (node == nullptr) return false;
  (mLast != nullptr ? mLast->next : mFirst) = node;
  mLast = node;
  ++mListed;
  return true;
}

// Nulls the pointer but keeps the node, so a walk through the list in perform() still has its next
// link if a fire goes meanwhile. mListed therefore does not fall.
void EffectObjManager::forget(const EffectObjBase* fire) {
  for (Node* n = mFirst; n != nullptr; n = n->next) {
    if (n->fire == fire) n->fire = nullptr;
  }
  for (EffectObjBase*& own : mOwnFires) {
    if (own == fire) own = nullptr;
  }
}

void EffectObjManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Lets through passes with bit 0x1 or 0x8, while EffectObjBase::perform() itself acts only on
  // 0x1.
  if ((passFlags & 0x9) == 0) return;
  for (Node* n = mFirst; n != nullptr; n = n->next) {
    if (n->fire != nullptr) n->fire->perform(passFlags, context);
  }
  for (EffectObjBase* fire : mOwnFires) {
    if (fire != nullptr) fire->perform(passFlags, context);
  }
}

TNameRef* makeEffectObjManager(const char* defaultName) { return new (std::nothrow) EffectObjManager(defaultName); }
TNameRef* makeEffectFire(const char* defaultName) { return new (std::nothrow) EffectObjBase(defaultName); }
TNameRef* makeEffectRedazFunsui(const char* defaultName) { return new (std::nothrow) EffectRedazFunsui(defaultName); }
TNameRef* makeEffectRozereFunsui(const char* defaultName) { return new (std::nothrow) EffectRozereFunsui(defaultName); }

// ---- Effect actors --------------------------------------------------------------------------------

// エフェクト水柱, エフェクト爆発水柱, エフェクト砂柱, エフェクト爆発.
const TEffectEnemyKind EffectColumWater::kKind = {
    "/enemy/watercolum.prm",
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x90\x85\x92\x8C",
    {{"06_enem_tobikomi.bmd", 0x10220000, 0}, {nullptr, 0, 0}},
    "06_enem_tobikomi",
    true,
    {{137, "/scene/columWater/zpa/ms_enehamon_a.zpa"}, {138, "/scene/columWater/zpa/ms_enehamon_b.zpa"}},
    2};
// The three particle rows fill kMaxParticles; a fourth needs that limit raised, and particleCount
// must match the rows given.
const TEffectEnemyKind EffectBombColumWater::kKind = {
    "/enemy/bombwatercolum.prm",
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD\x90\x85\x92\x8C",
    {{"04_tobikomi.bmd", 0x10220000, 0}, {nullptr, 0, 0}},
    "04_tobikomi",
    true,
    {{47, "/scene/bombColumWater/zpa/ms_m_tobikomi_a.zpa"},
     {48, "/scene/bombColumWater/zpa/ms_m_tobikomi_b.zpa"},
     {468, "/scene/bombColumWater/zpa/ms_m_tobikomi_c.zpa"}},
    3};
// The two unfilled particle rows are zeroed, and a count of 1 keeps afterLoad() from registering
// them.
const TEffectEnemyKind EffectColumSand::kKind = {
    "/enemy/sandcolum.prm",
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x8D\xBB\x92\x8C",
    {{"08_sunabashira.bmd", 0x10240000, 0}, {nullptr, 0, 0}},
    "08_sunabashira",
    false,
    {{126, "/scene/columSand/zpa/ms_boha_crash_a.zpa"}},
    1};
const TEffectEnemyKind EffectExplosion::kKind = {
    "/enemy/explosion.prm",
    "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x94\x9A\x94\xAD",
    {{"10_bomb.bmd", 0x10240000, 0}, {nullptr, 0, 0}},
    "10_bomb",
    false,
    {{196, "/scene/explosion/zpa/ms_bomb_smoke.zpa"},
     {197, "/scene/explosion/zpa/ms_bomb_bomb.zpa"},
     {198, "/scene/explosion/zpa/ms_bomb_hahen.zpa"}},
    3};

// Without a model nothing is done. The rewind sets each player's frame to 0 explicitly, because a
// reused actor's joint animation stands at its end, where control() would retire it again at once.
void TEffectEnemy::setAnimations(bool rewind) {
  if (mAnmModel == nullptr) return;
  mAnmModel->setBck(mKind.animation);
  mAnmModel->setBrk(mKind.animation);
  mAnmModel->setBtk(mKind.animation);
  if (mKind.withBpk) mAnmModel->setBpk(mKind.animation);
  if (!rewind) return;
  for (const std::int32_t kind : {kAnmBck, kAnmBrk, kAnmBtk, kAnmBpk}) {
    if (kind == kAnmBpk && !mKind.withBpk) continue;
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kind)) frames->mFrame = 0.0f;
  }
}

// Parks the new actor dead, unhittable and at zero scale until startEffect() resets it and gives
// it a size.
void TEffectEnemy::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  mHitFlags |= kHitNoCheck;
  mRotation.y = 0.0f;
  mLiveFlag |= LIVE_DEAD;
  mScale = {0.0f, 0.0f, 0.0f};
  mRotation.x = 0.0f;
  // In this scope kKind is the actor kind number; the tables of the same name in the derived
  // classes do not reach here.
  mActorKind = kKind;
  setAnimations(false);
}

void TEffectEnemy::reset() {
  TGenericEnemy::reset();
  mRotation.y = gameRandUnit() * 360.0f;
  // The mask clears bits 0x01, 0x04, 0x08 and 0x10 and leaves 0x02 as it was.
  mLiveFlag = (mLiveFlag & ~0x1Du) | LIVE_NO_SHADOW | LIVE_NO_GROUND_CHECK;
  mHitFlags |= kHitNoCheck;
  setAnimations(true);
}

void TEffectEnemy::control() {
  // Only the joint animation decides the lifetime; a longer colour or texture animation is cut off
  // with it.
  if ((mLiveFlag & LIVE_DEAD) == 0 && isAnmEnd(kAnmBck)) mLiveFlag |= LIVE_DEAD | LIVE_CLIPPED;
}

// The matrix carries the position alone. The scale goes to the model separately, and mRotation
// plays no part.
void TEffectEnemy::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  MTXMakeIdentity(model->mBaseMatrix);
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y;
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = mScale;
}

void TEffectEnemy::emitAt(const std::int32_t* ids, std::uint32_t count, std::uint8_t mode, const Vec& point,
                          const Vec& scale) {
  for (std::uint32_t i = 0; i < count; ++i) emitWithScale(this, ids[i], mode, point, scale);
}

void EffectColumWater::startEffect(const Vec& point, const Vec& size) {
  reset();
  // Set after reset(), so nothing done there can overwrite it. The same scale serves model and
  // particles, while point places only the particles; the model stands at mPosition.
  mScale = {size.x * 1.3f, size.y * 1.3f, size.z * 1.3f};
  static constexpr std::int32_t kIds[] = {137, 138};
  emitAt(kIds, 2, 0, point, mScale);
  mHitFlags |= kHitNoCheck;
}

void EffectBombColumWater::startEffect(const Vec& point, const Vec& size) {
  reset();
  mScale = size;
  static constexpr std::int32_t kIds[] = {47, 48};
  static constexpr std::int32_t kScreenIds[] = {468};
  emitAt(kIds, 2, 0, point, mScale);
  emitAt(kScreenIds, 1, 2, point, mScale);
  mHitFlags |= kHitNoCheck;
}

void EffectColumSand::startEffect(const Vec& point, const Vec& size) {
  reset();
  mScale = size;
  static constexpr std::int32_t kIds[] = {126};
  // The model takes all three axes but the particles only x: a size of (1, 3, 1) gives a column
  // three times as tall with particles at (1, 1, 1).
  emitAt(kIds, 1, 0, point, {size.x, size.x, size.x});
  mHitFlags |= kHitNoCheck;
}

void EffectExplosion::startEffect(const Vec& point, const Vec& size) {
  reset();
  mScale = size;
  static constexpr std::int32_t kIds[] = {196, 197, 198, 162};
  emitAt(kIds, 4, 0, point, {size.x, size.x, size.x});
  mHitFlags |= kHitNoCheck;
}

TEffectEnemyManager::~TEffectEnemyManager() { delete mParams; }

void TEffectEnemyManager::load(ZSPInputStream& stream) {
  // Frees the earlier set first, so loading again does not leak it. The new set is in place before
  // the base load runs.
  delete mParams;
  mParams = new (std::nothrow) TGenericEnemyParams(mKind.paramFile);
  EnemyManager::load(stream);
}

void TEffectEnemyManager::afterLoad() {
  EnemyManager::afterLoad();
  for (std::uint32_t i = 0; i < mKind.particleCount; ++i)
    registerParticleOnDemand(mKind.particles[i].file, static_cast<std::uint32_t>(mKind.particles[i].id));
}

void TEffectEnemyManager::makeModelDataList() { initModelDataList(mKind.models); }

TEffectEnemy* startEffectAt(const char* managerName, const Vec& point, const Vec& size, std::int32_t mode) {
  if (gConductor == nullptr) return nullptr;
  // The cast gives null both when the conductor returns nothing and when the named manager's enemy
  // is not an effect actor, so callers must allow for null.
  auto* effect = dynamic_cast<TEffectEnemy*>(gConductor->makeOneEnemyAppear(point, managerName, mode));
  if (effect != nullptr) effect->startEffect(point, size);
  return effect;
}

// An object at scale (1, 1, 1) gets a column of 1.3 on each axis, as EffectColumWater enlarges the
// size it is given.
TEffectEnemy* startWaterColumn(const TSceneActor& object) {
  return startEffectAt(kEffectColumWaterManagerName, object.mPosition, object.mScale, 0);
}

// The name passed here is the manager's own, by which startEffectAt() picks it; its actors take
// theirs from the kind table.
TNameRef* makeEffectColumWaterManager(const char* defaultName) {
  return new (std::nothrow) EffectColumWaterManager(defaultName);
}
TNameRef* makeEffectBombColumWaterManager(const char* defaultName) {
  return new (std::nothrow) EffectBombColumWaterManager(defaultName);
}
TNameRef* makeEffectColumSandManager(const char* defaultName) {
  return new (std::nothrow) EffectColumSandManager(defaultName);
}
TNameRef* makeEffectExplosionManager(const char* defaultName) {
  return new (std::nothrow) EffectExplosionManager(defaultName);
}
