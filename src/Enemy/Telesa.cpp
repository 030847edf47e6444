/*
 * Runs a flying ghost enemy and its variants: one that stays visible, one that fades in and out by
 * itself, one that can turn into a block and one that hides inside another object's shape. The
 * manager supplies shared parameters and models and ties each model's colours to fields of its
 * ghost. The nerves choose animations and targets, while walkByKind and checkGroundCollision build
 * the height from a base, a rise and a bob. updateFade drives the alpha through four states.
 * Loading and spawning both pass through reset, which hides the ghost and picks its first nerve,
 * so settings that differ from its defaults have to follow it.
 */
#include "Enemy/Telesa.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Blocks.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"

namespace {

constexpr const char* kGhostScreenDummy = "H_ma_rak_dummy";
constexpr const char* kGhostBodyMaterial = "_mat_body";
constexpr std::uint32_t kGhostDefaultDisguiseFlags = 0x11020000;
constexpr std::uint32_t kGhostDisguiseFlags = 0x10020000;
// The key becomeBlock asks the item pool for; the block BoxTelesa::load puts there has to be of
// this kind to be found.
constexpr std::uint32_t kGhostBlockKind = 0x400002C4;
// Live-flag bits by their European numbers (TGenericEnemy::regionalLiveFlag).
constexpr std::uint32_t kGhostFatalDamageEurope = 0x20000;
constexpr std::uint32_t kGhostHighBitEurope = 0x80000000;
constexpr std::uint32_t kGhostDyingFlag = 0x8;
// The one actor kind that canBePushed turns away.
constexpr std::uint32_t kGhostPushBlockerKind = 0x10000020;
constexpr std::uint32_t kGhostMsgContact = 14;

// Shared by the ghost's own death and by the bottle that countKill makes appear.
constexpr std::int32_t kGhostDeathParticle = 206;
constexpr std::int32_t kGhostPuffParticle = 205;
constexpr std::int32_t kGhostGlowParticleA = 391;
constexpr std::int32_t kGhostGlowParticleB = 392;
constexpr std::uint32_t kGhostRevealSound = 0x2937;
// Both are started together when the ghost becomes a block.
constexpr std::uint32_t kGhostBlockSounds[] = {0x28CB, 0x3881};
constexpr std::uint32_t kGhostBlockBreakSound = 0x293D;

// The hotel and its casino: the only areas where a disguised ghost reveals itself.
constexpr std::uint8_t kGhostHotelArea = 7;
constexpr std::uint8_t kGhostCasinoArea = 14;
// Counted in nerve steps, and used just outside the two areas above, where the disguise is plain
// scenery that goes away by itself.
constexpr std::int32_t kGhostDisguiseLifetime = 500;

// The filled rows 1, 2 and 6 line up with the animation numbers given to changeBck for the box
// shake, the death and the wander or roam.
constexpr const char* kGhostSoundTable[] = {
    nullptr,
    "/scene/telesa/bas/telesa_clush.bas",
    "/scene/telesa/bas/telesa_down.bas",
    nullptr,
    nullptr,
    nullptr,
    "/scene/telesa/bas/telesa_wait.bas",
};

std::uint32_t ghostFlagOf(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

// The cast is unchecked, so the nerves below may be pushed only on the spine of a Telesa or a
// class derived from it.
Telesa& ghostOf(TSpineBase* spine) { return *static_cast<Telesa*>(spine->getOwner()); }

float ghostPickIn(const TMinorEnemyRange& range) { return range.pick(gameRandUnit()); }

// Degrees of a whole fraction of the frames (0 when there are none).
float ghostCycleAngle(float phase, float frequency) { return frequency != 0.0f ? phase * 360.0f / frequency : 0.0f; }

// A fade of `frames` frames never divides by less than one frame.
std::int32_t ghostFadeFrames(std::int32_t frames) { return frames > 0 ? frames : 1; }

}  // namespace

// ---- parameters ----------------------------------------------------------------------------------

TelesaParams::TelesaParams(const char* path) : TMarchEnemyParams(path, false) {
  // The load runs in this body because the base constructor finishes before this class's own
  // parameters exist. The ranges are refreshed afterwards, since they copy the loaded values.
  load();
  refreshRanges();
}

// The ranges are copies of the min and max parameters, so a parameter changed later has no effect
// on randomFlight until this runs again.
void TelesaParams::refreshRanges() {
  TMarchEnemyParams::refreshRanges();
  mFlyHeightRange = {mSLFlyHeightMin.get(), mSLFlyHeightMax.get()};
  mAmplitudeRange = {mSLFlyAmplitudeMin.get(), mSLFlyAmplitudeMax.get()};
  mFrequencyRange = {mSLFlyFrequencyMin.get(), mSLFlyFrequencyMax.get()};
}

// ---- manager -------------------------------------------------------------------------------------

TelesaManager::TelesaManager(const char* name) : TMinorEnemyManager(name) {}

TelesaManager::~TelesaManager() = default;

// The block is the one load made (a test or tool may have set a block of its own kind first).
TelesaParams* TelesaManager::getTelesaParams() const { return static_cast<TelesaParams*>(mParams); }

// The parameters and the default disguise are made before the base load and only when still null,
// so loading again keeps the first ones. The default disguise is what RuvioModokiTelesa::load
// falls back on.
void TelesaManager::load(ZSPInputStream& stream) {
  if (mParams == nullptr) mParams = new (std::nothrow) TelesaParams();
  if (mDefaultDisguise == nullptr) mDefaultDisguise = createSharedModelData(kDefaultDisguise, kGhostDefaultDisguiseFlags);
  TMinorEnemyManager::load(stream);
}

void TelesaManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"telesa.bmd", 0x15240000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* TelesaManager::createEnemy() {
  return makeWhole<Telesa>(Telesa::kDefaultName);
}

// Ties the colours of the ghosts' materials to the ghosts' own fields. The body material is looked
// up once, in the first ghost's model, and its index is used for the whole group, so the ghosts
// must share one material order.
void TelesaManager::initEnemyGroup() {
  auto* first = mCount > 0 ? dynamic_cast<Telesa*>(mActors[0]) : nullptr;
  const Z3DModelInstance* firstModel =
      first != nullptr && first->mAnmModel != nullptr ? first->mAnmModel->mModel : nullptr;
  const ZTLNameTable* names =
      firstModel != nullptr && firstModel->mModel != nullptr ? firstModel->mModel->mMaterialNames : nullptr;
  // With no name table the index is -1, which matches no material, and all four then take the
  // plain fade colour.
  const std::int32_t body = names != nullptr ? names->indexOf(kGhostBodyMaterial) : -1;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* ghost = dynamic_cast<Telesa*>(mActors[i]);
    if (ghost == nullptr) continue;
    ghost->mFadeColour = {0, 0, 0, 0};
    if (ghost->mAnmModel == nullptr || ghost->mAnmModel->mModel == nullptr) continue;
    Z3DModelInstance* model = ghost->mAnmModel->mModel;
    for (std::uint32_t m = 0; m < 4; ++m) {
      if (static_cast<std::int32_t>(m) == body) {
        // The callbacks get the addresses of the colours, not their values. The alpha updateFade
        // writes and the body colour reset writes therefore need no second registration, and the
        // ghost must stay at its address while the model is in use.
        setMatTevKonstColorCB(model, m, 1, &ghost->mBodyColour, &ghost->mFadeColour);
      } else {
        setMatKonstColorCB(model, m, 0, &ghost->mFadeColour);
      }
    }
  }
}

// Lets the base do its area test but undoes the result for the block kind. The frozen bit is saved
// first, the base runs, then that one bit is put back; other live flags the base may change are
// kept. A block ghost that was not frozen before the call is not frozen after it, wherever it
// stands.
void TelesaManager::freezeActorsOutsideArea() {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    if (auto* ghost = dynamic_cast<Telesa*>(mActors[i]))
      ghost->mFrozenBeforeAreaTest = (ghost->mLiveFlag & TLiveActor::LIVE_FROZEN) != 0;
  }
  TMinorEnemyManager::freezeActorsOutsideArea();
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* ghost = dynamic_cast<Telesa*>(mActors[i]);
    if (ghost == nullptr || (ghost->mBehaviourFlags & Telesa::kBehaveBlock) == 0) continue;
    ghost->mLiveFlag = (ghost->mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_FROZEN)) |
                       (ghost->mFrozenBeforeAreaTest ? static_cast<std::uint32_t>(TLiveActor::LIVE_FROZEN) : 0u);
  }
}

// Starts the death of each ghost not yet dead and plays one sound for the whole group instead of
// one per ghost. The sound comes from the first actor's place, even if that actor was dead
// already, and is left out when nothing was killed.
void TelesaManager::killAll() {
  bool any = false;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* ghost = dynamic_cast<TGenericEnemy*>(mActors[i]);
    if (ghost == nullptr || (ghost->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) continue;
    ghost->kill();
    any = true;
  }
  if (any && mCount > 0 && mActors[0] != nullptr) startMapObjSoundAt(kKillAllSound, mActors[0]->mPosition);
}

// Called from the death nerve for ghosts that are not attackers. The count is raised before the
// test, so with a limit of 3 the first three kills return and the fourth gives the bottle.
void TelesaManager::countKill(const Telesa& ghost) {
  if (++mKillCount <= kKillsBeforeBottle) return;
  // The count starts over before the bottle is asked for, so a pool that cannot give one costs the
  // player that bottle and the next needs a full round of kills.
  mKillCount = 0;
  if (gpItemManager == nullptr) return;
  const Vec& at = ghost.mPosition;
  if (Item* bottle = gpItemManager->makeItemAppearAt(at.x, at.y + kBottleLift, at.z, kBottleKind, true)) {
    ghost.traceEvent("bottle", bottle->mPosition);
    if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kGhostDeathParticle, &bottle->mPosition, 0, bottle);
  }
}

// ---- the ghost -----------------------------------------------------------------------------------

Telesa::Telesa(const char* name) : TMarchEnemy(name) { mTraceFamily = kTraceFamily; }

// The ghost owns its disguise actor. The shared model data behind it is not deleted here, as other
// ghosts may use the same data.
Telesa::~Telesa() {
  delete mDisguise;
  mDisguise = nullptr;
}

// The common end of the loaders. The order matters: reset sets LIVE_HIDDEN, which is cleared last,
// and the base height is taken from the loaded position. LIVE_HIDDEN is separate from the fade
// state kHidden: a ghost left in kHidden is no longer flagged hidden but has alpha 0 until a fade
// starts.
void Telesa::finishLoad(std::uint32_t fadeMode, std::uint32_t fadeState) {
  reset();
  mBaseHeight = mPosition.y;
  mFadeMode = fadeMode;
  mFadeState = fadeState;
  mLiveFlag &= ~LIVE_HIDDEN;
}

void Telesa::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  // A refused record ends the load here, before the fade mode is set and before LIVE_HIDDEN is
  // cleared.
  if (mRecordRefused) return;
  finishLoad(kFadeNormal, kHidden);
}

// Starts fully shown and stays so, because updateFade never counts down in kFadeAlways. Light set
// 1 is chosen by hand since this ghost skips the fade-in that would otherwise switch to it.
void SeeTelesa::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  finishLoad(kFadeAlways, kVisible);
  if (mAnmModel != nullptr) mAnmModel->setLightSet(1);
}

void LoopTelesa::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  // Starting in kFadingIn sets the cycle going at once; from then on updateFade's own counters
  // carry it through shown, fading out, hidden and back.
  finishLoad(kFadeLoop, kFadingIn);
}

void BoxTelesa::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  finishLoad(kFadeAlways, kVisible);
  if (mAnmModel != nullptr) mAnmModel->setLightSet(1);
  // This replaces the flags instead of adding to them, so the 0x12 that init gives does not
  // survive. It comes after finishLoad, so reset has chosen its first nerve from the earlier
  // flags.
  mBehaviourFlags = kBehaveBlock;
  // The one block it may turn into waits free in the item pool, where its spray looks for it (the
  // block's record names no manager, so it is put there).
  MapObjBase* block = makeMapObjByName("TelesaBlock", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  if (block == nullptr) return;
  // The manager is recorded only if the pool took the block, so the pointer never names a pool
  // that does not hold it.
  if (block->mManager == nullptr && gpItemManager != nullptr && gpItemManager->addActor(block))
    block->mManager = gpItemManager;
  block->makeObjDead();
}

// The colour has to follow the base reset, which writes its own. Its 600 is beyond what a byte
// holds, so the field must stay a wider type.
void BoxTelesa::reset() {
  Telesa::reset();
  mBodyColour = {600, 270, 220, 255};
}

// The answer is always no; the attack only makes the ghost shake. A further hit during the shake
// restarts the animation, so repeated hits do not stack up shake nerves.
bool BoxTelesa::isAttackable(std::uint32_t) {
  if (mSpine->getCurrentNerve() == TelesaNerveBoxShake::get()) {
    changeBck(1);
  } else {
    mSpine->pushNerve(TelesaNerveBoxShake::get());
  }
  return false;
}

void Telesa::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x12;
  // Both category bits are cleared before one is set, so of the two only the ghost category is
  // left on. reset clears both again.
  mHitFlags = (mHitFlags & ~(kHitRecoilCategory | kHitGhostCategory)) | kHitGhostCategory;
  // Under a manager of another type mParams stays null. The flight, fade, gravity and recoil code
  // all test for that and use built-in values.
  auto* ghosts = dynamic_cast<TelesaManager*>(manager);
  mParams = ghosts != nullptr ? ghosts->getTelesaParams() : nullptr;
  mSpine->initNerve(TMarchEnemyNerveGraphWander::get());
  mLiveFlag |= LIVE_NO_SHADOW;
  randomFlight();
  useScreenTexture();
  // Light set 3 goes with a ghost that is hidden or fading; updateFade changes to 1 once it is
  // fully shown and back to 3 when it starts to fade out.
  if (mAnmModel != nullptr) mAnmModel->setLightSet(3);
  mBlockLiftScale = 0.0f;
}

void Telesa::useScreenTexture() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  mAnmModel->updateStaticMaterials();
  useSceneScreenTexture(mAnmModel->mModel->mModel, kGhostScreenDummy, "the ghosts");
}

// The keeper and the model are each made only once, so a repeated call changes nothing. Without a
// manager there is no keeper and no model, which is why users of mAnmModel test it for null.
void Telesa::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create("telesa.bmd", 3);
}

// Puts the ghost back to its starting state, hidden. The callers clear LIVE_HIDDEN themselves, or
// leave that to the roam nerve.
void Telesa::reset() {
  TMarchEnemy::reset();
  mLiveFlag |= LIVE_HIDDEN | LIVE_NO_SHADOW;
  randomFlight();
  mBodyHeight = kBodyHeight;
  mHitFlags &= ~(kHitRecoilCategory | kHitGhostCategory);
  // Later choices win: a disguise beats roaming, and roaming beats the wander. The disguise must
  // therefore exist before reset is called for it to count.
  const TNerveBase* first = TMarchEnemyNerveGraphWander::get();
  if ((mBehaviourFlags & kBehaveRoam) != 0) first = TelesaNerveRoam::get();
  if (mDisguise != nullptr) first = TelesaNerveDisguise::get();
  mSpine->initNerve(first);
  mBodyColour = {350, 350, 350, 255};
}

// Picks new height, amplitude and bob length for one ghost, so a group does not move in step. The
// rise restarts at 0, and walkByKind then lifts the ghost gradually to the picked height.
void Telesa::randomFlight() {
  const TelesaParams* p = mParams;
  const TMinorEnemyRange unit{};
  mFlyHeight = ghostPickIn(p != nullptr ? p->mFlyHeightRange : unit);
  mAmplitude = ghostPickIn(p != nullptr ? p->mAmplitudeRange : unit);
  mFrequency = ghostPickIn(p != nullptr ? p->mFrequencyRange : unit);
  mRise = 0.0f;
  mPhase = 0.0f;
}

float Telesa::getGravity() const {
  if (mParams == nullptr) return mGravity;
  return isAttacker() ? mParams->mSLTelesaAttackGravityY.get() : mParams->mSLTelesaGravityY.get();
}

const char* const* Telesa::getAnmSoundTable() const { return kGhostSoundTable; }

bool Telesa::isRecoiling() const { return mSpine->getCurrentNerve() == TelesaNerveRecoil::get(); }

// Measures on the ground plane only, since the ghost's height changes with its bob. Offsets of 120
// and 150 give about 192, which is near; 120 and 160 give exactly 200, which is not.
bool Telesa::isNearCurPathNode() const {
  const Vec target = mPathNodeTargetActor != nullptr ? mPathNodeTargetActor->mPosition : mPathNodeTargetPoint;
  const float dx = target.x - mPosition.x;
  const float dz = target.z - mPosition.z;
  return std::sqrt(dx * dx + dz * dz) < 200.0f;
}

// A null actor counts as one that may push.
bool Telesa::canBePushed(const TLiveActor* other) const {
  return other == nullptr || other->mActorKind != kGhostPushBlockerKind;
}

// Makes the ghost hittable again after a state that set kHitNoCheck, such as the block. The phase
// restarts only along with the animation, so calling this while already wandering does not make
// the bob jump.
void Telesa::startWander() {
  mHitFlags &= ~kHitNoCheck;
  if (mCurBckIndex != 6) {
    changeBck(6);
    mPhase = 0.0f;
  }
}

// ---- movement ------------------------------------------------------------------------------------

void Telesa::control() {
  TMarchEnemy::control();
  // Run from control and not from a nerve, so the fade moves on once per call whichever nerve is
  // active.
  updateFade();
}

void Telesa::walkByKind(std::int32_t kind, float factor) {
  TMarchEnemy::walkByKind(kind, factor);
  const bool dying = mSpine->getCurrentNerve() == TelesaNerveDie::get();
  // The climb is one unit per call and pauses in the death nerve, so that it cannot work against
  // flyingDecay.
  if (!dying && mRise < mFlyHeight) mRise += 1.0f;
  const float target = isAttacker() ? kAttackerHeight : mGroundHeight;
  if (mBaseRate == 0.0f && std::fabs(mBaseHeight - target) > 5.0f) {
    mBaseRate = (mGroundHeight - target) / 120.0f;
    if (isAttacker()) mBaseRate = std::clamp(mBaseRate, -2.0f, 2.0f);
  }
  if (mBaseRate > 0.0f) {
    mBaseHeight += mBaseRate;
    if (mBaseHeight > target) mBaseRate = 0.0f;
  } else if (mBaseRate < 0.0f) {
    mBaseHeight += mBaseRate;
    if (mBaseHeight < target) {
      mBaseRate = 0.0f;
      mBaseHeight = target + 1.0f;
    }
  }
  // The height is rebuilt from its three parts each time: a base of 100, a rise of 60 and a bob of
  // -10 give 150. A value written straight to mPosition.y is lost here, so code that moves the
  // ghost vertically has to set mBaseHeight too.
  mPosition.y = mBaseHeight + mRise + mBobOffset;
}

// Bobs and tilts the ghost, but only while it wanders, waits or roams; in other nerves the offsets
// are left to flyingDecay.
void Telesa::updateFlight() {
  const TNerveBase* n = mSpine->getCurrentNerve();
  if (n != TMarchEnemyNerveGraphWander::get() && n != TMinorEnemyNerveWait::get() && n != TelesaNerveRoam::get()) return;
  mPhase += 1.0f;
  // mFrequency is the length of one cycle in calls, not a rate. With 120, phase 30 is 90 degrees,
  // which gives the full amplitude and a tilt of 10; phase 60 is 180 degrees, which gives no bob
  // and a tilt of 45.
  if (mPhase > mFrequency) mPhase = 0.0f;
  const float theta = ghostCycleAngle(mPhase, mFrequency);
  mBobOffset = mAmplitude * sinDegTable(theta);
  const float tilt = 10.0f - 35.0f * cosDegTable(theta);
  // The tilt is taken only when it lies within 5 degrees of the present one, so the body never
  // snaps. After a recoil has levelled the ghost, it stays level until the curve passes close to 0
  // again, then follows it.
  if (std::fabs(tilt - mRotation.x) <= 5.0f) mRotation.x = tilt;
}

// Brings the ghost down to its base height and levels it, a little per call. The rise may dip
// below 0 for one call, as in 6, 2, -2, 0, but it does end at exactly 0, as does the bob. The
// recoil nerve depends on that, because it compares both with 0.
void Telesa::flyingDecay() {
  mRise = mRise > 0.0f ? mRise - 4.0f : 0.0f;
  if (mBobOffset > 0.0f) {
    mBobOffset = std::max(0.0f, mBobOffset - 4.0f);
  } else if (mBobOffset < 0.0f) {
    mBobOffset = std::min(0.0f, mBobOffset + 4.0f);
  }
  mPhase *= 0.9f;
  mRotation.x *= 0.9f;
}

void Telesa::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  // The velocity from before this call's gravity is used for the move, so gravity is first felt in
  // the next call.
  const Vec recoil = mVelocity;
  mVelocity.y = std::max(mVelocity.y - getGravity(), kMaxFallSpeed);
  const bool dying = mSpine->getCurrentNerve() == TelesaNerveDie::get();
  // The rise and the bob are taken out here, so the ground test works on the base height and a
  // bobbing ghost does not count as landing and taking off.
  float next = mPosition.y - (mRise + mBobOffset) + mFrameMove.y + recoil.y;
  // While walkByKind is shifting the base height, the old ground height is kept. A dying ghost
  // looks for the ground regardless, as it has to come down on it.
  if (mBaseRate == 0.0f || dying) {
    if (const TMap* map = TMap::current()) {
      const TCollisionTriangle* ground = nullptr;
      // The search starts 200 above the body, so ground that rises in front of the ghost is still
      // found.
      mGroundHeight = map->checkGround(mPosition.x + mFrameMove.x + recoil.x, next + mBodyHeight + 200.0f,
                                       mPosition.z + mFrameMove.z + recoil.z, &ground);
      mGroundPoly = ground != nullptr ? ground : getNoGroundTriangle();
    }
    // On a rail the ghost flies over the rail's nodes, not the map.
    const TRailGraph* graph = mTracer->mGraph;
    if (!isAttacker() && !dying && graph != nullptr && !graph->isNullRail() && mTracer->mCurrent >= 0) {
      Vec node;
      graph->getNodePosition(mTracer->mCurrent, &node);
      mGroundHeight = node.y;
    }
    mGroundHeight += 1.0f;
  }
  // Touching the ground ends any knock-back, since the velocity is zeroed before it is added to
  // the move below. Only a dying ghost is set exactly on the ground.
  if (next <= mGroundHeight + 0.05f) {
    mLiveFlag &= ~LIVE_AIRBORNE;
    mVelocity = {0.0f, 0.0f, 0.0f};
    if (dying) next = mGroundHeight;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  mFrameMove.x += mVelocity.x;
  mFrameMove.z += mVelocity.z;
  // This replaces the vertical move, as next already contains it. At height 150 with rise 60 and
  // bob -10 the base is 100; with no other move and a velocity of -5, next is 95 and the move is
  // 60 - 10 + 95 - 150 = -5.
  mFrameMove.y = mRise + mBobOffset + next - mPosition.y;
}

// ---- the fade ------------------------------------------------------------------------------------

void Telesa::startShowing() {
  // Works only from hidden or fading out. A ghost already shown or on its way in is left alone, so
  // repeated calls do not restart the fade.
  if (mFadeState != kHidden && mFadeState != kFadingOut) return;
  traceEvent(mFadeState == kFadingOut ? "fade-reverse" : "fade-in", mPosition);
  mFadeState = kFadingIn;
}

// Advances the fade by one call: hidden, fading in, visible, fading out and back to hidden.
// mFadeFrame measures a fade in progress and mFadeCount the waits between fades. The alpha goes to
// a field that the material callbacks and the glow particles read.
void Telesa::updateFade() {
  const TelesaParams* p = mParams;
  std::uint8_t& alpha = mFadeColour.a;
  switch (mFadeState) {
    case kHidden:
      mFadeFrame = 0;
      alpha = 0;
      // In the other modes a hidden ghost waits here until startShowing is called.
      if (mFadeMode != kFadeLoop) return;
      // The test is for greater than, so a time of 100 ends the wait on the 101st call.
      if (++mFadeCount > (p != nullptr ? p->mSLLoopHideTime.get() : 100)) {
        mFadeState = kFadingIn;
        mFadeCount = 0;
        traceEvent("fade-in", mPosition);
      }
      return;
    case kFadingIn: {
      ++mFadeFrame;
      // Whole-number share of 255: with 60 frames, frame 30 gives 127 and frame 60 gives 255,
      // which ends the fade.
      const std::int32_t a = mFadeFrame * 255 / ghostFadeFrames(p != nullptr ? p->mSLFadeInTime.get() : 60);
      if (a < 255) {
        alpha = static_cast<std::uint8_t>(a);
        return;
      }
      mFadeState = kVisible;
      mFadeFrame = 0;
      alpha = 255;
      if (mAnmModel != nullptr) mAnmModel->setLightSet(1);
      traceEvent("shown", mPosition);
      return;
    }
    case kFadingOut: {
      // The end is noticed one call after the alpha has reached 0, so the hidden state begins only
      // once a fully clear ghost has been set.
      if (alpha == 0) {
        mFadeState = kHidden;
        mFadeFrame = 0;
        traceEvent("hidden", mPosition);
        return;
      }
      ++mFadeFrame;
      // The same share as for fading in, then turned round: with 60 frames, frame 30 gives 127 and
      // so an alpha of 128.
      const std::int32_t a = mFadeFrame * 255 / ghostFadeFrames(p != nullptr ? p->mSLFadeOutTime.get() : 60);
      // Past the fade's length the alpha stays 0 (the fade has ended).
      alpha = a >= 255 ? 0 : static_cast<std::uint8_t>((a ^ 0xFF) & 0xFF);
      return;
    }
    case kVisible: {
      alpha = 255;
      mFadeFrame = 0;
      // A recoil sets the wait back to 0, so a ghost that was hit stays visible for its full time
      // after it recovers.
      if (mFadeMode == kFadeAlways || mRecoiling != 0) {
        mFadeCount = 0;
        return;
      }
      if (isRecoiling()) return;
      ++mFadeCount;
      const std::int32_t limit = mFadeMode == kFadeNormal ? (p != nullptr ? p->mSLAppearTime.get() : 60)
                                                          : (p != nullptr ? p->mSLLoopAppearTime.get() : 100);
      if (mFadeCount > limit) {
        mFadeState = kFadingOut;
        mFadeCount = 0;
        if (mAnmModel != nullptr) mAnmModel->setLightSet(3);
        traceEvent("fade-out", mPosition);
      }
      return;
    }
    default:
      return;
  }
}

// ---- being hit -----------------------------------------------------------------------------------

void Telesa::kill() {
  // Only starts the death. The nerve sets LIVE_DEAD at its end, so a ghost just killed still moves
  // and draws for a while; LIVE_HIDDEN is cleared so that this can be seen.
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  mLiveFlag &= ~(LIVE_DEAD | LIVE_HIDDEN);
  // A second kill during the death must not push the nerve again, or the death would start over.
  if (mSpine->getCurrentNerve() != TelesaNerveDie::get()) mSpine->pushNerve(TelesaNerveDie::get());
  mLiveFlag |= LIVE_KILLED;
}

void Telesa::hitByWater(HitActor*) {
  // Set before the early return on purpose: the recoil nerve reads it to repeat its middle
  // animation, and the disguise nerve reads it as the signal to reveal the ghost.
  mFamilyFlag2 = 1;
  const TNerveBase* current = mSpine->getCurrentNerve();
  if (current == TelesaNerveRecoil::get() || current == TelesaNerveDisguise::get()) return;
  const Vec* player = currentPlayerPosition();
  // With no player the horizontal difference is 0, so the ghost is pushed straight up.
  const Vec from = player != nullptr ? *player : mPosition;
  Vec d = {mPosition.x - from.x, isAttacker() ? 30.0f : 2.0f, mPosition.z - from.z};
  d.y += 2.0f;
  d = vec3NormalisedOrZero(d);
  // For an ordinary ghost the push is 5 units long. With the player 100 units away, the direction
  // (100, 4) gives about 5.0 sideways and 0.2 up. Attackers start from a much steeper direction
  // and get a further 30 upwards.
  const float power = isAttacker() ? (mParams != nullptr ? mParams->mSLTelesaPowerByWater.get() : 40.0f) : 5.0f;
  mVelocity = {d.x * power, d.y * power, d.z * power};
  if (isAttacker()) mVelocity.y += 30.0f;
  mLiveFlag |= LIVE_AIRBORNE;
  startShowing();
  // The nerve is pushed on top, so what the ghost was doing goes on when the recoil ends.
  // mRecoiling and the hit category stay set until the recoil nerve clears them.
  mSpine->pushNerve(TelesaNerveRecoil::get());
  mRecoiling = 1;
  mHitFlags |= kHitRecoilCategory;
  traceEvent("recoil", mPosition);
}

void Telesa::touchRuvio() {
  const Vec* player = currentPlayerPosition();
  // A player high enough over a ghost that is not flagged hidden does not get the contact message.
  // While LIVE_HIDDEN is set, the height is not looked at.
  if ((mLiveFlag & LIVE_HIDDEN) == 0 && player != nullptr && player->y > mPosition.y + mAttackHeight - 50.0f) return;
  sendPlayerMessage(this, kGhostMsgContact);
}

// ---- the box kind's block ------------------------------------------------------------------------

bool Telesa::becomeBlock() {
  // Returns true if the ghost is a block afterwards, also when it already was one. If the pool has
  // no free block, it returns false before anything on the ghost has changed.
  if ((mBehaviourFlags & kBehaveBlock) == 0) return false;
  if (mBlock != nullptr) return true;
  if (gpItemManager == nullptr) return false;
  auto* block = dynamic_cast<TelesaBlock*>(
      gpItemManager->makeObjAppearAt(mPosition.x, mPosition.y, mPosition.z, kGhostBlockKind, true));
  if (block == nullptr) return false;
  block->mScale = {1.0f, 1.0f, 1.0f};
  block->mScaleX = block->mScaleZ = 0.1f;
  block->mScaleY = 0.1f;
  block->mRotation.y = mRotation.y;
  // The link back to this ghost lets leaveBlock tell whether the block is still its own.
  block->mLink = this;
  block->mLiveFlag &= ~MapObjBase::hiddenLiveFlag();
  // The ghost stays alive behind its block, but unseen and out of the hit checks. leaveBlock shows
  // it again, and startWander brings back the checks.
  mHitFlags |= kHitNoCheck;
  mLiveFlag |= LIVE_HIDDEN;
  mSpine->pushNerve(TMinorEnemyNerveBlock::get());
  // Queued to follow the block nerve, so the ghost comes out of its block through a recoil.
  mSpine->pushNerveAfter(TelesaNerveRecoil::get());
  for (std::uint32_t sound : kGhostBlockSounds) startMapObjSoundAt(sound, mPosition);
  mBlockColour = 1;
  mBlock = block;
  traceEvent("block", mPosition);
  return true;
}

// Grows the block one step per call. From 0.1 the width reaches 1.5 in about 70 calls and the
// height 0.6 in about 50, so the block goes on widening after it has stopped rising.
void Telesa::growBlock() {
  if (mBlock == nullptr) return;
  LinkedBlock& b = *mBlock;
  b.mScaleX = std::min(b.mScaleX + 0.02f, 1.5f);
  b.mScaleZ = std::min(b.mScaleZ + 0.02f, 1.5f);
  b.mScaleY = std::min(b.mScaleY + 0.01f, 0.6f);
}

void Telesa::leaveBlock() {
  startMapObjSoundAt(kGhostBlockBreakSound, mPosition);
  mLiveFlag &= ~LIVE_HIDDEN;
  // Another enemy's block by now: neither followed nor broken.
  if (mBlock != nullptr && mBlock->mLink != this) mBlock = nullptr;
  // The ghost reappears where the block is now, which may not be where it was made.
  if (mBlock != nullptr) mPosition = mBlock->mPosition;
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kGhostPuffParticle, &mPosition, 0, this);
  if (mAnmModel != nullptr) mAnmModel->setAnmRate(getSixtiethsPerFrame(), kAnmBck);
  if (mBlock != nullptr) {
    mBlock->kill();
    // The pointer is dropped with the block, because the pool can hand the same object to another
    // ghost.
    mBlock = nullptr;
  }
}

// ---- drawing -------------------------------------------------------------------------------------

void Telesa::setModelBaseMtx() {
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr) return;
  // A dying ghost gets neither a new screen projection nor glow particles; its placement below is
  // still updated.
  if (mSpine->getCurrentNerve() != TelesaNerveDie::get()) {
    // The screen texture is projected in screen space.
    Mtx44 projection;
    makeCameraTexProjMtx(projection);
    for (std::uint32_t m = 0; model->mModel != nullptr && m < model->mModel->mMaterialCount; ++m) {
      Z3DMaterial* material = model->mModel->mMaterials[m];
      if (material == nullptr || material->mTexCoordBlock == nullptr) continue;
      Z3DTexMatrix* matrix = material->mTexCoordBlock->getTexMatrix(2);
      if (matrix == nullptr) continue;
      // The projection has three rows, so the fourth is filled in as 0, 0, 0, 1 to make a full
      // matrix.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) matrix->mInfo.mEffect[r][c] = projection[r][c];
      matrix->mInfo.mEffect[3][0] = matrix->mInfo.mEffect[3][1] = matrix->mInfo.mEffect[3][2] = 0.0f;
      matrix->mInfo.mEffect[3][3] = 1.0f;
    }
    if (gParticleManager != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr) {
      const std::pair<std::int32_t, std::uint16_t> glows[] = {{kGhostGlowParticleA, 4}, {kGhostGlowParticleB, 3}};
      for (const auto& [id, joint] : glows) {
        // A model with too few joints goes without that glow, so the matrix array is never read
        // past its end.
        if (joint >= model->mModel->mJointCount) continue;
        // The glow takes the body's alpha, so it fades together with the ghost. No emitter may
        // come back, hence the test.
        if (ZPAParticleEmitter* e = gParticleManager->emitAndBindToMtx(id, model->mJointMatrices[joint], 1, this))
          e->mGlobalPrmColour.a = mFadeColour.a;
      }
    }
  }
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  model->mScale = mScale;
}

void Telesa::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMarchEnemy::perform(passFlags, context);
  if ((mLiveFlag & (LIVE_DEAD | LIVE_FROZEN)) != 0 || mDisguise == nullptr) return;
  // The disguise is set on the ground below the ghost, not at its flying height, and always at
  // full size whatever the ghost's own scale. Without a map it takes the ghost's height.
  if ((passFlags & 0x2) != 0 && mDisguise->mModel != nullptr && mDisguise->mModel->mModel != nullptr) {
    const TMap* map = TMap::current();
    const TCollisionTriangle* ground = nullptr;
    const float y = map != nullptr ? map->checkGround(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &ground)
                                   : mPosition.y;
    Z3DModelInstance* part = mDisguise->mModel->mModel;
    makeRotTransMtx(part->mBaseMatrix, mPosition.x, y, mPosition.z, degToAngle16(mRotation.x),
                    degToAngle16(mRotation.y), degToAngle16(mRotation.z));
    part->mScale = {1.0f, 1.0f, 1.0f};
  }
  if ((passFlags & 0x200) != 0 && mDisguise->mModel != nullptr) mDisguise->mModel->updateLightType(mGroundPoly, mPosition);
  mDisguise->perform(passFlags, context);
}

void Telesa::entryModel(TGfxContext& context) {
  // While a disguise exists the ghost's own model is not entered for drawing. Deleting the
  // disguise is what makes the ghost itself appear.
  if (mDisguise == nullptr) TMarchEnemy::entryModel(context);
}

// ---- spawned ghosts ------------------------------------------------------------------------------

void Telesa::appearFromParent(TLiveActor* parent) {
  // reset must come first, as it sets the nerve, the body height and LIVE_HIDDEN, some of which
  // are replaced below.
  reset();
  mFadeMode = kFadeAlways;
  mFadeState = kVisible;
  if (mAnmModel != nullptr) mAnmModel->setLightSet(1);
  mQuickDeath = 1;
  mSpine->initNerve(TelesaNerveRoam::get());
  if (parent != nullptr) {
    // Starts as the parent's own position, which serves if the joint lookup leaves it unchanged.
    // The ghost then starts 150 below that point.
    Vec joint = parent->mPosition;
    parent->getJointPos(5, &joint);
    mPosition = {joint.x, joint.y - 150.0f, joint.z};
    mRotation = {0.0f, parent->mRotation.y, parent->mRotation.z};
  }
  mBaseHeight = mPosition.y;
  mVelocity = {0.0f, 8.0f, 0.0f};
  randomFlight();
  mRecoiling = 0;
  mHitFlags &= ~kHitRecoilCategory;
  mBehaviourFlags &= ~kBehaveBlock;
  // Stays hidden at first; the roam nerve clears this at step 10.
  mLiveFlag |= LIVE_HIDDEN;
  if (mAnmModel != nullptr) {
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mFrame = 0.0f;
  }
  mBodyHeight = kSpawnedBodyHeight;
  startMapObjSoundAt(kAppearSound, mPosition);
  traceEvent("appear-from-parent", mPosition);
}

// Sets the base height and the rotation but not the place, so the caller has to position the ghost
// itself. The base starts 50 below the player's ground, and the first walkByKind moves the ghost
// to that height.
void Telesa::appearFromObject(TLiveActor* object) {
  reset();
  mFadeMode = kFadeNormal;
  mFadeState = kHidden;
  mLiveFlag &= ~LIVE_HIDDEN;
  mSpine->initNerve(TelesaNerveRoam::get());
  mBaseHeight = getPlayerGroundHeight() - 50.0f;
  if (object != nullptr) mRotation = object->mRotation;
  randomFlight();
  mBehaviourFlags &= ~kBehaveBlock;
  if (mAnmModel != nullptr) {
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) frames->mFrame = 0.0f;
  }
  mBodyHeight = kSpawnedBodyHeight;
  startMapObjSoundAt(kAppearSound, mPosition);
  traceEvent("appear-from-object", mPosition);
}

// ---- the disguised kind --------------------------------------------------------------------------

const char* RuvioModokiTelesa::disguiseModelPath(std::int32_t number) {
  static constexpr const char* kFiles[] = {
      "/scene/mapObj/coin.bmd",        "/scene/mapObj/coin_red.bmd",     "/scene/mapObj/coin_blue.bmd",
      "/scene/mapObj/fruitBanana.bmd", "/scene/mapObj/fruitDurian.bmd",  "/scene/mapObj/fruitPapaya.bmd",
      "/scene/mapObj/fruitPine.bmd",   "/scene/mapObj/fruitCoconut.bmd", "/scene/mapObj/mashroom1up.bmd",
      "/scene/mapObj/kibako.bmd",      "/scene/mapObj/woodbarrel.bmd",   "/scene/monteM/mom_model.bmd",
  };
  // Numbers count from 1, so 3 gives the blue coin. 0, negative numbers and those above 12 give
  // null, and the caller then takes the default disguise.
  return number >= 1 && number <= 12 ? kFiles[number - 1] : nullptr;
}

void RuvioModokiTelesa::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  const std::uint32_t number = ZSGReadU32(stream);
  if (stream.hasError()) {
    OSPrintReport("[enemy] %s: the scene record ends before its disguise number (4 bytes); the default disguise "
                  "is shown\n",
                  mName != nullptr ? mName : "?");
  }
  // A record that ends too early counts as number 0, so the ghost still loads and shows the
  // default disguise.
  mDisguiseKind = stream.hasError() ? 0 : static_cast<std::int32_t>(number);
  mDisguiseData = nullptr;
  if (const char* path = disguiseModelPath(mDisguiseKind)) mDisguiseData = createSharedModelData(path, kGhostDisguiseFlags);
  if (mDisguiseData == nullptr) {
    const auto* ghosts = dynamic_cast<const TelesaManager*>(mManager);
    mDisguiseData = ghosts != nullptr ? ghosts->mDefaultDisguise : nullptr;
  }
  // Loading again must not leak the earlier disguise, nor keep it when no model data is found.
  delete mDisguise;
  mDisguise = nullptr;
  if (mDisguiseData != nullptr)
    mDisguise = new (std::nothrow) TMirrorActor(this, 0, mDisguiseData, 3, "<TSharedParts>");
  // Has to come after the disguise is made, because reset chooses the disguise nerve only if
  // mDisguise is set.
  finishLoad(kFadeNormal, kHidden);
}

void RuvioModokiTelesa::init(TActorManagerBase* manager) {
  Telesa::init(manager);
  mSpine->initNerve(TelesaNerveDisguise::get());
  mQuickDeath = 0;
}

// ---- nerves --------------------------------------------------------------------------------------

bool TelesaNerveRecoil::execute(TSpineBase* spine) const {
  // Plays animation 5, then 3, then 4, while the ghost sinks to its base height. Water that hits
  // during 5 or 3 makes 3 play next, so steady spraying holds the ghost in its recoil.
  Telesa& e = ghostOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("recoil");
    e.changeBck(5);
    e.mWalkTargetActor = getPlayerActor();
    if (const Vec* player = currentPlayerPosition()) e.mWalkTargetPoint = *player;
  }
  e.flyingDecay();
  e.walkToTarget(0.0f, 0.2f * e.mTurnSpeed, 0.0f);
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (e.mCurBckIndex != 4) {
    const bool again = e.mFamilyFlag2 != 0;
    e.mFamilyFlag2 = 0;
    e.changeBck(again || e.mCurBckIndex == 5 ? 3 : 4);
    return false;
  }
  // The end of animation 4 is not enough: the ghost must also have come all the way down, or its
  // height would jump when flight resumes.
  if (e.mRise != 0.0f || e.mBobOffset != 0.0f || (e.mLiveFlag & ghostFlagOf(kGhostHighBitEurope)) != 0) return false;
  // Rise and bob are 0 here, so the present height becomes the new base and walkByKind goes on
  // without a step.
  e.mBaseHeight = e.mPosition.y;
  e.mRecoiling = 0;
  e.mHitFlags &= ~Telesa::kHitRecoilCategory;
  e.traceEvent("recoil-end", e.mPosition);
  return true;
}

bool TelesaNerveDie::execute(TSpineBase* spine) const {
  Telesa& e = ghostOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("die");
    // With 3 hit points the first kill leaves 2 and the nerve ends at once; with 1 left the death
    // goes ahead.
    if (e.mHitPoints > 0) --e.mHitPoints;
    // Hit points left: the hit is taken and the ghost goes on.
    if (e.mHitPoints > 0) return true;
    e.startShowing();
    e.mHitFlags |= HitActor::kHitNoCheck;
    if (e.isAttacker()) {
      if (gParticleManager != nullptr) gParticleManager->emit(kGhostPuffParticle, &e.mPosition, 0, &e);
    } else {
      e.changeBck(2);
    }
  }
  e.flyingDecay();
  // Attackers do not wait for an animation, as they only gave off a puff. The others finish
  // animation 2 first.
  if (!e.isAttacker() && !e.isAnmEnd(kAnmBck)) return false;
  e.mLiveFlag = (e.mLiveFlag | TLiveActor::LIVE_DEAD | kGhostDyingFlag) & ~ghostFlagOf(kGhostFatalDamageEurope);
  e.mHolder = nullptr;
  e.mHitFlags |= HitActor::kHitNoCheck;
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  // Nerves left from before the death are thrown away and the default one is queued, so a ghost
  // brought back does not resume an old action.
  spine->clearStack();
  if (const TNerveBase* def = spine->getDefaultNerve()) spine->pushNerveAfter(def);
  e.traceEvent("death", e.mPosition);
  // Attackers leave before the rewards and the kill count, so they bring neither drops nor
  // progress towards a bottle.
  if (e.isAttacker()) return true;
  e.dropRewards();
  if (auto* ghosts = dynamic_cast<TelesaManager*>(e.mManager)) ghosts->countKill(e);
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kGhostDeathParticle, &e.mPosition, 0, &e);
  return true;
}

bool TelesaNerveRoam::execute(TSpineBase* spine) const {
  Telesa& e = ghostOf(spine);
  // Sets the walk target and the path node target to the same point and clears both actors, since
  // an actor would be used before the point, as isNearCurPathNode shows.
  auto targetBoth = [&e](const Vec& point) {
    e.mWalkTargetActor = nullptr;
    e.mWalkTargetPoint = point;
    e.mPathNodeTargetActor = nullptr;
    e.mPathNodeTargetPoint = point;
  };
  if (spine->getStep() == 0) {
    e.traceNerve("roam");
    e.changeBck(6);
    if (e.isAttacker()) e.mRotation.y = 180.0f - 720.0f * static_cast<float>(e.mManagerIndex);
    targetBoth({e.mPosition.x + 1000.0f * sinDegTable(e.mRotation.y), e.mPosition.y,
                e.mPosition.z + 1000.0f * cosDegTable(e.mRotation.y)});
  }
  if (spine->getStep() == 10) e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
  if (e.isNearChaseTarget()) {
    const Vec* player = currentPlayerPosition();
    const Vec to = player != nullptr ? *player : e.mPosition;
    // The factor runs from 0.7 to 1.6, so the ghost aims short of the player or past him. With the
    // player 400 away and a random value of 0.5 it is 1.15, a target 460 away.
    const float t = 0.7f + 0.9f * gameRandUnit();
    targetBoth({e.mPosition.x + t * (to.x - e.mPosition.x), e.mPosition.y, e.mPosition.z + t * (to.z - e.mPosition.z)});
  }
  e.walkByKind(2, 2.0f);
  // Roaming never ends by itself; another nerve has to be pushed over it or put in its place.
  return false;
}

bool TelesaNerveBoxShake::execute(TSpineBase* spine) const {
  Telesa& e = ghostOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("box-shake");
    e.changeBck(1);
    // Returns before the end test, so the animation has begun before its end is asked for.
    return false;
  }
  return e.isAnmEnd(kAnmBck);
}

bool TelesaNerveDisguise::execute(TSpineBase* spine) const {
  Telesa& e = ghostOf(spine);
  const std::int32_t step = spine->getStep();
  auto startPartAnm = [&e]() {
    if (e.mDisguise == nullptr || e.mDisguise->mModel == nullptr) return;
    e.mDisguise->mModel->setBckByIndex(0);
    if (e.mDisguiseKind == 0) e.mDisguise->mModel->setBckByIndex(0);
  };
  if (step == 0) e.traceNerve("disguise");
  const std::uint8_t area = gApplication.mCurArea;
  // Outside the two areas the disguise neither walks nor reveals a ghost. It is marked dead on
  // step 501, without the death nerve and so without rewards.
  if (area != kGhostHotelArea && area != kGhostCasinoArea) {
    if (step == 0) startPartAnm();
    if (step > kGhostDisguiseLifetime && (e.mLiveFlag & TLiveActor::LIVE_DEAD) == 0) {
      e.mLiveFlag |= TLiveActor::LIVE_DEAD;
      e.mHitFlags |= HitActor::kHitNoCheck;
      e.traceEvent("disguise-gone", e.mPosition);
    }
    return false;
  }
  e.walkByKind(3, 1.0f);
  if (step == 10) {
    e.mWalkTargetActor = getPlayerActor();
    if (const Vec* player = currentPlayerPosition()) e.mWalkTargetPoint = *player;
    // With nothing to hide behind, the nerve ends here.
    if (e.mDisguise == nullptr) return true;
    startPartAnm();
  }
  if ((e.mLiveFlag & TLiveActor::LIVE_DEAD) != 0) return false;
  bool reveal = false;
  // Water reveals the ghost wherever the player stands. The flag is cleared so that it does not
  // carry over into a later recoil.
  if (e.mFamilyFlag2 != 0) {
    e.mFamilyFlag2 = 0;
    reveal = true;
  } else if (const Vec* player = currentPlayerPosition()) {
    const TMinorEnemyParams* params = e.getMinorParams();
    reveal = params != nullptr && e.isInSight(*player, 0.0f, 0.0f, params->mSLSearchAware.get());
  }
  if (!reveal) return false;
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kGhostPuffParticle, &e.mPosition, 0, &e);
  // The pointer is set to null with the delete, because perform, entryModel, reset and the
  // destructor all decide by it.
  delete e.mDisguise;
  e.mDisguise = nullptr;
  e.randomFlight();
  // Queued before returning true, so the ghost goes from its disguise straight into the wander,
  // with the new flight values picked above.
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  startMapObjSoundAt(kGhostRevealSound, e.mPosition);
  e.traceEvent("reveal", e.mPosition);
  return true;
}

// ---- factory -------------------------------------------------------------------------------------

TNameRef* makeTelesaManager(const char* defaultName) { return new (std::nothrow) TelesaManager(defaultName); }
TNameRef* makeTelesa(const char* defaultName) { return makeWhole<Telesa>(defaultName); }
TNameRef* makeSeeTelesa(const char* defaultName) { return makeWhole<SeeTelesa>(defaultName); }
TNameRef* makeLoopTelesa(const char* defaultName) { return makeWhole<LoopTelesa>(defaultName); }
TNameRef* makeBoxTelesa(const char* defaultName) { return makeWhole<BoxTelesa>(defaultName); }
TNameRef* makeRuvioModokiTelesa(const char* defaultName) { return makeWhole<RuvioModokiTelesa>(defaultName); }
