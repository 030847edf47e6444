/*
 * Runs a ghost that stays in one waiting nerve until something else, such as its defeat, takes
 * over, together with the manager that sets its sizes and clips it. Init looks up two joints by
 * name once the model exists. Each update of the model matrix then reads those joints to place a
 * glow at the hand and a drool effect, unless the ghost is held or dying. A joint that was not
 * found just leaves its part out.
 */
#include "Enemy/DebuTelesa.h"

#include <new>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Enemy/Telesa.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"

namespace {

constexpr std::uint32_t kDebuHitFlags = 0x80000000;
constexpr float kDebuHitSize = 10.0f;
constexpr float kDebuHandScale = 1.5f;
constexpr float kDebuDroolScale = 2.3f;
constexpr std::uint32_t kDebuMsgAttack = 11;

constexpr const char* kDebuSoundTable[] = {"/scene/DebuTelesa/bas/debuTelesa_wait.bas"};

// Gives -1 when the model, its name table or the name is missing. debuJointMtx takes a negative
// index as no joint, so callers need no check of their own.
std::int32_t debuJointIndex(const TAnmModel* model, const char* name) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mModel == nullptr) return -1;
  const ZTLNameTable* names = model->mModel->mModel->mJointNames;
  return names != nullptr ? names->indexOf(name) : -1;
}

// Joint n's matrix of the drawn model; null when it has no such joint.
const float (*debuJointMtx(const TAnmModel* model, std::int32_t joint))[4] {
  if (joint < 0 || model == nullptr || model->mModel == nullptr || model->mModel->mModel == nullptr) return nullptr;
  const Z3DModelInstance* instance = model->mModel;
  if (joint >= instance->mModel->mJointCount || instance->mJointMatrices == nullptr) return nullptr;
  // Points into the model instance's own matrices, so it follows the current pose and is valid
  // only as long as they are.
  return instance->mJointMatrices[joint];
}

}  // namespace

// ---- manager -------------------------------------------------------------------------------------

DebuTelesaManager::DebuTelesaManager(const char* name) : TMinorEnemyManager(name) {}

DebuTelesaManager::~DebuTelesaManager() = default;

void DebuTelesaManager::fixParams(TMinorEnemyParams& params) {
  params.mSLAttackRadius.set(kAttackRadius);
  params.mSLAttackHeight.set(kAttackHeight);
  params.mSLDamageRadius.set(kDamageRadius);
  params.mSLDamageHeight.set(kDamageHeight);
  // Equal ends leave no spread, so every ghost has scale 1.
  params.mBodyScaleRange = {1.0f, 1.0f};
}

void DebuTelesaManager::load(ZSPInputStream& stream) {
  if (mParams == nullptr) mParams = new (std::nothrow) TMinorEnemyParams(kParamPath);
  // Overwrites the block's values before the parent's load runs, so that load already works with
  // the fixed sizes.
  if (TMinorEnemyParams* params = getMinorParams()) fixParams(*params);
  TMinorEnemyManager::load(stream);
  // Removed as soon as its defeat animation ends.
  mLingerTime = 0;
}

void DebuTelesaManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"debuTelesa.bmd", 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

void DebuTelesaManager::clipEnemies(const TGfxContext& context) {
  const CPolarSubCamera* camera = gpCamera;
  const float far = mParams != nullptr ? mParams->mSLFarClip.get() : 10000.0f;
  const float radius = mParams != nullptr ? mParams->mSLClipRadius.get() : 300.0f;
  // Without a game camera there is no view to clip against.
  if (camera == nullptr) return;
  // Worked out once ahead of the loop, since the same view applies to all ghosts.
  calcViewFrustumPlanes(camera->mFovy, camera->mAspect, kNearClip, far);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* ghost = mActors[i];
    if (ghost == nullptr) continue;
    // A ghost marked for cube culling is hidden by either test: being in another cube, or having
    // its sphere outside the view. The others get the view test alone.
    const bool clipped = (ghost->mLiveFlag & TLiveActor::LIVE_CUBE_CULL) != 0
                             ? isInOtherFastCube(ghost->mPosition) || !isSphereInViewFrustum(context, ghost->mPosition, radius)
                             : !isSphereInViewFrustum(context, ghost->mPosition, radius);
    if (clipped) {
      ghost->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    } else {
      ghost->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED);
    }
  }
}

// ---- the ghost -----------------------------------------------------------------------------------

DebuTelesa::DebuTelesa(const char* name) : TMinorEnemy(name) {
  // With no ground check the ghost is not brought down to the floor.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mTraceFamily = Telesa::kTraceFamily;
}

DebuTelesa::~DebuTelesa() = default;

void DebuTelesa::init(TActorManagerBase* manager) {
  // The small enemy's own init is not used: no random size, no second model, no dead start.
  if (mHitList == nullptr) setupHit(kActorKind, 1, kDebuHitFlags, kDebuHitSize, kDebuHitSize, kDebuHitSize, kDebuHitSize);
  TGenericEnemy::init(manager);
  createModel();
  mSpine->initNerve(DebuTelesaNerveWait::get());
  // Repeated without a condition after the parent's init and the model creation, so that these
  // sizes and flags are the ones that stand. The no-check bit is cleared after it for the same
  // reason.
  setupHit(kActorKind, 1, kDebuHitFlags, kDebuHitSize, kDebuHitSize, kDebuHitSize, kDebuHitSize);
  mHitFlags &= ~kHitNoCheck;
  if (mAnmSound == nullptr) createAnmSound();
  // Needs the model made above; any earlier and both lookups would give -1.
  mDroolJoint = debuJointIndex(mAnmModel, "null_yodare");
  mHandJoint = debuJointIndex(mAnmModel, "jnt_Rhand");
}

const char* const* DebuTelesa::getAnmSoundTable() const { return kDebuSoundTable; }

bool DebuTelesa::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case 0:
    case 1:
    case 12:
      // These messages are refused here and do not reach the parent.
      return false;
    case kDebuMsgAttack:
      // Played before the parent answers, so it is heard even if the parent refuses the message.
      startMapObjSoundAt(kAttackSound, mPosition);
      return TMinorEnemy::receiveMessage(sender, message);
    default:
      return TMinorEnemy::receiveMessage(sender, message);
  }
}

void DebuTelesa::startDefeat() {
  if (mAnmModel == nullptr) return;
  // Changes only the play mode of the animation already running; no other one is started.
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mMode = 1;
}

bool DebuTelesa::emitsEffects() const {
  if (mHolder != nullptr) return false;
  const TNerveBase* nerve = mSpine->getLatestNerve();
  return nerve != TMinorEnemyNerveDie::get();
}

void DebuTelesa::setModelBaseMtx() {
  TGenericEnemy::setModelBaseMtx();
  if (!emitsEffects()) return;
  using Row = const float (*)[4];
  // The hand position is a member because the emitter is bound to its address, which must outlive
  // this call. If the joint is missing, the last position is kept.
  if (Row hand = debuJointMtx(mAnmModel, mHandJoint)) mHandPos = {hand[0][3], hand[1][3], hand[2][3]};
  if (gParticleManager == nullptr) return;
  if (ZPAParticleEmitter* glow = gParticleManager->emitAndBindToPos(kHandParticle, &mHandPos, 1, this)) {
    glow->mGlobalScale = {kDebuHandScale, kDebuHandScale, kDebuHandScale};
  }
  if (Row drool = debuJointMtx(mAnmModel, mDroolJoint)) {
    // An emitter may not be available, so the scales are set only on one that was returned.
    if (ZPAParticleEmitter* e = gParticleManager->emitAndBindToMtx(kDroolParticle, drool, 1, this)) {
      e->mGlobalScale = {kDebuDroolScale, kDebuDroolScale, kDebuDroolScale};
      e->mGlobalParticleScale[0] = e->mGlobalParticleScale[1] = kDebuDroolScale;
    }
  }
}

bool DebuTelesaNerveWait::execute(TSpineBase* spine) const {
  auto& e = *static_cast<DebuTelesa*>(spine->getOwner());
  // Everything is set up on the first step. The sound comes after the animation because it is
  // chosen from it.
  if (spine->getStep() == 0) {
    e.traceNerve("wait");
    if (e.mAnmModel != nullptr) e.mAnmModel->setBck(DebuTelesa::kWaitAnm);
    if (e.mAnmSound != nullptr) e.setAnmSoundFromBck();
  }
  // Never ends by itself, so the ghost waits until another nerve is set.
  return false;
}

TNameRef* makeDebuTelesaManager(const char* defaultName) { return new (std::nothrow) DebuTelesaManager(defaultName); }

TNameRef* makeDebuTelesa(const char* defaultName) {
  return makeWhole<DebuTelesa>(defaultName);
}
