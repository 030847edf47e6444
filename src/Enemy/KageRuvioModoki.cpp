/*
 * Plays an enemy that has a single nerve. On its first step the nerve fixes the player's place as
 * the target, then it walks with kind 3 each frame until findRuvio reports him. It then marks the
 * decoy dead and out of hit checks, asks the conductor for a Telesa at the same spot and puts that
 * ghost on the decoy's rail graph. The conductor, the particle manager and the model may be null,
 * and the nerve runs on without them.
 */
#include "Enemy/KageRuvioModoki.h"

#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Enemy/Telesa.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

constexpr std::int32_t kDecoyBurstParticle = 205;
constexpr float kDecoyBurstScale = 2.0f;

KageRuvioModoki& decoyOf(TSpineBase* spine) { return *static_cast<KageRuvioModoki*>(spine->getOwner()); }

}  // namespace

KageRuvioModokiManager::KageRuvioModokiManager(const char* name) : TMinorEnemyManager(name) {}

KageRuvioModokiManager::~KageRuvioModokiManager() = default;

void KageRuvioModokiManager::load(ZSPInputStream& stream) {
  // Made before the base load runs and only when there is none, so a repeated load keeps the first
  // block.
  if (mParams == nullptr) mParams = new (std::nothrow) TMarchEnemyParams(kParamPath);
  TMinorEnemyManager::load(stream);
}

void KageRuvioModokiManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"default.bmd", 0x11020000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* KageRuvioModokiManager::createEnemy() {
  return makeWhole<KageRuvioModoki>(KageRuvioModoki::kDefaultName);
}

KageRuvioModoki::KageRuvioModoki(const char* name) : TMarchEnemy(name) { mTraceFamily = Telesa::kTraceFamily; }

KageRuvioModoki::~KageRuvioModoki() = default;

void KageRuvioModoki::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  reset();
}

void KageRuvioModoki::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mSpine->initNerve(KageRuvioModokiNerveWatch::get());
  // The nerve is set before this return, so a decoy without a model still watches and can burst.
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  mAnmModel->updateStaticMaterials();
  mAnmModel->setLightSet(3);
  useSceneScreenTexture(mAnmModel->mModel->mModel, kScreenDummy, "the shadow decoys");
}

bool KageRuvioModokiNerveWatch::execute(TSpineBase* spine) const {
  KageRuvioModoki& e = decoyOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("watch");
    if (e.mAnmModel != nullptr) e.mAnmModel->setBck(KageRuvioModoki::kWaitAnm);
    // Where the player stood now, for good: it never follows him.
    const Vec* player = currentPlayerPosition();
    // Without a player the decoy's own place becomes the target.
    const Vec at = player != nullptr ? *player : e.mPosition;
    e.mWalkTargetActor = nullptr;
    e.mWalkTargetPoint = at;
    e.mPathNodeTargetActor = nullptr;
    e.mPathNodeTargetPoint = at;
    e.mWaypoints.mCount = 0;
  }
  // The dead test comes first: once the burst below has set the flag, a rerun of this nerve can't
  // burst or call up a second ghost.
  if ((e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0 || !e.findRuvio(1.0f)) {
    e.walkByKind(3, 1.0f);
    return false;
  }
  if (gParticleManager != nullptr) {
    if (ZPAParticleEmitter* burst = gParticleManager->emitAndBindToPos(kDecoyBurstParticle, &e.mPosition, 0, &e)) {
      burst->mGlobalScale = {kDecoyBurstScale, kDecoyBurstScale, kDecoyBurstScale};
      burst->mGlobalParticleScale[0] = burst->mGlobalParticleScale[1] = kDecoyBurstScale;
    }
  }
  // Set before the ghost is asked for, so the decoy is gone even when none is to be had.
  e.mLiveFlag |= TLiveActor::LIVE_DEAD;
  e.mHitFlags |= HitActor::kHitNoCheck;
  e.traceEvent("burst", e.mPosition);
  TGenericEnemy* ghost =
      gConductor != nullptr ? gConductor->makeOneEnemyAppear(e.mPosition, TelesaManager::kDefaultName, 1) : nullptr;
  if (ghost == nullptr) return true;
  ghost->reset();
  // Shown, as a placed ghost is after its load: reset hides it, and nothing would show it again
  // on the rail (it could be neither drawn nor stomped).
  ghost->mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
  // The ghost's node was one of its old rail's: it starts again from the decoy's rail's nearest.
  ghost->mTracer->setGraph(e.mTracer->mGraph);
  ghost->mTracer->mCurrent = -1;
  ghost->mTracer->mPrevious = -1;
  // With no graph to follow, the current node stays -1 and no next node is sought.
  if (e.mTracer->mGraph != nullptr) ghost->goToNextGraphNode();
  if (auto* telesa = dynamic_cast<TMinorEnemy*>(ghost)) telesa->traceEvent("from-decoy", telesa->mPosition);
  return true;
}

TNameRef* makeKageRuvioModokiManager(const char* defaultName) {
  return new (std::nothrow) KageRuvioModokiManager(defaultName);
}

TNameRef* makeKageRuvioModoki(const char* defaultName) {
  return makeWhole<KageRuvioModoki>(defaultName);
}
