/*
 * Runs a stationary seal that blocks the way with a collision body until a water drop reaches it
 * while the water manager reports juice. Setup places the model and the body, then starts the idle
 * nerve. From there idle and near hand over to each other by the player's distance, which perform
 * refreshes. A juice hit comes in through receiveMessage, which takes the body out of collision
 * and pushes the peel nerve; that nerve plays its animation to the end and kills the seal.
 */
#include "Enemy/OrangeSeal.h"

#include <cstring>
#include <new>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjUtil.h"
#include "Enemy/MinorEnemy.h"
#include "Player/ModelWater.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGViewObj.h"
#include "port/route.h"

namespace {

constexpr char kSealTrace[] = "enemy8";
constexpr char kSealModel[] = "gene_orange_model1.bmd";
constexpr std::uint32_t kSealMsgContact = 14;
constexpr std::uint32_t kSealMsgWater = 15;
constexpr float kSealSizeFactor = 100.0f;

OrangeSeal* sealOf(TSpineBase* spine) { return static_cast<OrangeSeal*>(spine->getOwner()); }

float sealDistSq(const OrangeSeal& s) { return s.mDistToRuvio * s.mDistToRuvio; }

}  // namespace

OrangeSeal::OrangeSeal(const char* name) : TGenericEnemy(name) { mLiveFlag |= LIVE_NO_GROUND_CHECK; }

OrangeSeal::~OrangeSeal() { delete mCollision; }

void OrangeSeal::trace(const char* event) const {
  // Tested first so that no hex name is built while this trace family is off.
  if (!port::trace_family_on(kSealTrace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kSealTrace, "%s %s at %.3f %.3f %.3f", event, hex, mPosition.x, mPosition.y, mPosition.z);
}

void OrangeSeal::traceNerve(const char* nerve) const {
  if (!port::trace_family_on(kSealTrace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kSealTrace, "nerve %s %s at %.3f %.3f %.3f", hex, nerve, mPosition.x, mPosition.y, mPosition.z);
}

// Null when the list could not be allocated or holds no body, so callers test the result.
TCollisionBody* OrangeSeal::body() const {
  return mCollision != nullptr && mCollision->mCount > 0 ? mCollision->mBodies[0] : nullptr;
}

void OrangeSeal::setBck(std::int32_t index) {
  if (mAnmModel != nullptr) mAnmModel->setBckByIndex(index);
}

bool OrangeSeal::isCurBck(std::int32_t index) const { return mAnmModel != nullptr && mAnmModel->isCurBckIndex(index); }

// A seal without a model counts as finished. Nerves that wait for an animation then move on
// instead of waiting forever; peel would kill the seal on its first step.
bool OrangeSeal::bckWillEnd() const { return mAnmModel == nullptr || mAnmModel->willAnmEnd(kAnmBck, nullptr); }

void OrangeSeal::init(TActorManagerBase* manager) {
  if (mModelKeeper == nullptr && manager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 2);
  TGenericEnemy::init(manager);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kSealModel, 0);
  if (mAnmModel != nullptr) mAnmModel->unlockMaterials();
  // Only the x scale counts, and it feeds all four hit sizes: a scale of 1.5 gives 150 for each.
  const float size = mScale.x * kSealSizeFactor;
  setupHit(kActorKind, 1, kHitFlags, size, size, size, size);
  mHitFlags &= ~kHitNoCheck;
  joinSceneEnemyGroup(this);
  // One wrap, not steps of a turn: a scene yaw far out of one turn (or infinite) never gets there.
  mRotation.y = wrapDegrees360(mRotation.y + 270.0f);
  if (mCollision == nullptr) {
    mCollision = new (std::nothrow) TCollisionBodyList(1, kCollisionFolder, this);
    if (mCollision != nullptr) mCollision->addFromFile(kCollisionFile, 2, nullptr);
  }
  // Must follow the yaw change above, because the body's matrix is built from the actor's rotation
  // and is set just this once here.
  if (TCollisionBody* b = body()) {
    Mtx m;
    makeActorSRTMtx(*this, m);
    MTXCopyMatrix(m, b->mMatrix);
    b->enter();
  }
  const TGenericEnemyParams* params = getParams();
  mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  mSpine->initNerve(OrangeSealNerveIdle::get());
}

void OrangeSeal::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  // The base matrix holds rotation and position only, so scale travels separately. The peel
  // effects bound to that matrix need mScale applied for the same reason.
  model->mScale = mScale;
}

// True means a water drop was taken, even if it did no more than splash; other messages and
// senders return false.
bool OrangeSeal::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kSealMsgWater || sender == nullptr || sender->mActorKind != kActorKindWaterDrop) return false;
  const Vec* dropAt = getDropPosition(sender);
  const Vec at = dropAt != nullptr ? *dropAt : sender->mPosition;
  if (gParticleManager != nullptr) gParticleManager->emit(kEffectSplash, &at, 0, this);
  startMapObjSoundAt(kSoundSplash, at);
  const TModelWaterManager* water = TModelWaterManager::current();
  if (water == nullptr || water->mJuice == 0) {
    trace("splash");
    return true;
  }
  startMapObjSoundAt(kSoundJuice, at);
  // Further drops can arrive while the seal is already peeling. Without this test each would leave
  // the collision again and push another peel nerve; they still add to mJuiceHits.
  if (mSpine->getLatestNerve() != OrangeSealNervePeel::get()) {
    if (TCollisionBody* b = body()) b->leave();
    mSpine->pushNerve(OrangeSealNervePeel::get());
    trace("juice");
  }
  ++mJuiceHits;
  return true;
}

void OrangeSeal::perform(std::uint32_t passFlags, TGfxContext& context) {
  const bool shown = (mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN)) == 0;
  if ((passFlags & 0x1u) != 0 && shown) {
    for (std::uint16_t i = 0; i < mHitCount; ++i) {
      HitActor* other = mHitList[i];
      if (other != nullptr && other->mActorKind == kActorKindPlayer) other->receiveMessage(this, kSealMsgContact);
    }
  }
  TGenericEnemy::perform(passFlags, context);
  if ((passFlags & 0x1u) != 0) {
    updateDistToRuvio();
    // Cleared on each such pass, so the count covers only the drops since the previous one.
    mJuiceHits = 0;
  }
  // The flags are read afresh instead of reusing shown, which was taken before the base call and
  // would miss a seal killed or hidden during it.
  if ((passFlags & 0x2u) != 0 && (mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN)) == 0 && mDistToRuvio < kFarDistance)
    startMapObjSoundAt(kSoundNear, mPosition);
}

SealManager::SealManager(const char* name) : EnemyManager(name) {}

void SealManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kSealModel, 0x11210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

// ---- nerves -------------------------------------------------------------------------------------

bool OrangeSealNerveIdle::execute(TSpineBase* spine) const {
  OrangeSeal* s = sealOf(spine);
  if (spine->getStep() == 0) {
    s->traceNerve("idle");
    // Coming from the near nerve, the stop animation is still playing; it is left alone here and
    // replaced below once it ends.
    if (!s->isCurBck(OrangeSeal::kAnmStop)) s->setBck(OrangeSeal::kAnmNone);
  }
  // Both sides are squared. Standing exactly at kNearDistance still counts as away.
  if (sealDistSq(*s) >= OrangeSeal::kNearDistance * OrangeSeal::kNearDistance) {
    if (s->isCurBck(OrangeSeal::kAnmStop) && s->bckWillEnd()) s->setBck(OrangeSeal::kAnmNone);
    return false;
  }
  spine->pushNerveAfter(OrangeSealNerveNear::get());
  return true;
}

bool OrangeSealNerveNear::execute(TSpineBase* spine) const {
  OrangeSeal* s = sealOf(spine);
  if (spine->getStep() == 0) {
    s->traceNerve("near");
    s->setBck(OrangeSeal::kAnmStart);
  }
  if (s->isCurBck(OrangeSeal::kAnmStart) && s->bckWillEnd()) s->setBck(OrangeSeal::kAnmLoop);
  // Leaving needs the player beyond kFarDistance and the current animation at its end, so neither
  // start nor loop is cut off midway by stop.
  if (!(sealDistSq(*s) > OrangeSeal::kFarDistance * OrangeSeal::kFarDistance) || !s->bckWillEnd()) return false;
  s->setBck(OrangeSeal::kAnmStop);
  spine->pushNerveAfter(OrangeSealNerveIdle::get());
  return true;
}

bool OrangeSealNervePeel::execute(TSpineBase* spine) const {
  OrangeSeal* s = sealOf(spine);
  if (spine->getStep() == 0) {
    s->traceNerve("peel");
    s->setBck(OrangeSeal::kAnmPeel);
    if (gParticleManager != nullptr && s->mAnmModel != nullptr && s->mAnmModel->mModel != nullptr) {
      const float(*base)[4] = s->mAnmModel->mModel->mBaseMatrix;
      scaledEmitter(gParticleManager->emitAndBindToMtxPos(OrangeSeal::kEffectPeelA, base, 0, &s->mPeelKeys[0]),
                       s->mScale);
      scaledEmitter(gParticleManager->emitAndBindToMtxPos(OrangeSeal::kEffectPeelB, base, 0, &s->mPeelKeys[1]),
                       s->mScale);
    }
  }
  // Outside the first-step block, so the sound is requested on every step of the peel, the last
  // included.
  startMapObjSoundAt(OrangeSeal::kSoundPeel, s->mPosition);
  if (!s->bckWillEnd()) return false;
  // Undoes the clearing done in init, taking the seal out of hit checks as it dies.
  s->mHitFlags |= HitActor::kHitNoCheck;
  s->kill();
  s->trace("peeled");
  spine->pushNerveAfter(OrangeSealNerveIdle::get());
  return true;
}
