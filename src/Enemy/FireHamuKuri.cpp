/*
 * Runs a chestnut enemy whose fire is lit by walking, put out by water and lit again after a spell
 * of walking. mRecoverTimer links the parts: at 0 the next walkByKind sets mBurning, putOut starts
 * it at 1, and later walk steps count it up. Once it passes the limit, control pushes
 * HamuKuriNerveRecover, which restores the hit points and sets the timer back to 0. mGlowLevel
 * trails mBurning frame by frame, and the manager hands the materials the addresses of the colour
 * fields computed from it.
 */
#include "Enemy/FireHamuKuri.h"

#include <new>

#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"
#include "Zcore/ZCOFileLoader.h"

namespace {

constexpr char kFireParamsPath[] = "/enemy/firehamukuri.prm";
constexpr std::uint32_t kFireModelLoadFlags = 0x10240000;

constexpr std::uint32_t kMsgAttack = 11;
constexpr std::uint32_t kMsgHotHit = 10;
constexpr std::uint32_t kMsgTouch = 14;

constexpr std::uint32_t kBurnSound = 8387;
constexpr std::uint32_t kPutOutSound = 10499;
constexpr std::int32_t kPutOutEffect = 139;
constexpr std::int32_t kFireEffects[] = {493, 309, 310, 311};
constexpr std::uint8_t kOwnedMode = 3;
constexpr float kKnockSpeed = 8.0f;
constexpr float kFireKnockLift = 5.0f;

// The bottom's fixed TEV colours (registers 1 to 3).
constexpr GXColorS10 kBottomColours[3] = {{200, 200, 200, 161}, {0, 90, 0, 255}, {200, 160, 130, 255}};

FireHamuKuri& fireOf(TSpineBase* spine) { return *static_cast<FireHamuKuri*>(spine->getOwner()); }

std::int32_t materialIndex(const Z3DModelInstance* model, const char* name) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterialNames == nullptr) return -1;
  return model->mModel->mMaterialNames->indexOf(name);
}

// Level 0 gives start and level kGlowCold (30) gives start + span. Multiplying before dividing
// keeps the integer steps fine: 500 with a span of -520 is 240 at level 15.
std::int16_t glowChannel(std::int32_t start, std::int32_t span, std::int32_t level) {
  return static_cast<std::int16_t>(start + span * level / FireHamuKuri::kGlowCold);
}

}  // namespace

// The file is read in this body because mSLRecoverTimer is constructed only after the base class;
// a load from the base constructor would run before that member exists.
FireHamuKuriParams::FireHamuKuriParams(const char* path) : HamuKuriParams(path, false) {
  load();
  refreshRanges();
}

FireHamuKuri::FireHamuKuri(const char* name) : HamuKuri(name) {}

FireHamuKuri::~FireHamuKuri() = default;

void FireHamuKuri::init(TActorManagerBase* manager) {
  HamuKuri::init(manager);
  // Written after the base init, so that this kind stands whatever the base has set.
  mActorKind = kActorKind;
  // Only the burning chestnut's manager makes the burning block.
  mFireParams = dynamic_cast<FireHamuKuriManager*>(getEnemyManager()) != nullptr ? static_cast<FireHamuKuriParams*>(mParams) : nullptr;
}

void FireHamuKuri::createModel() {
  TMinorEnemy::createModel();
  wearGoopTexture(mAnmModel != nullptr ? mAnmModel->mModel : nullptr);
}

void FireHamuKuri::reset() {
  HamuKuri::reset();
  const TMinorEnemyParams* params = getMinorParams();
  mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  // The flag says burning while mBurning is still 0. With the timer at 0 the first walk step
  // lights the fire; effects, burn sound and hot contact wait until then.
  mBehaviourFlags = (mBehaviourFlags | kBehaveBurning) & ~kBehaveOut;
  mRecoverTimer = 0;
  mBurning = 0;
}

void FireHamuKuri::putOut() {
  mBurning = 0;
  mLost = 1;
  mBehaviourFlags = (mBehaviourFlags | kBehaveOut) & ~kBehaveBurning;
  // Any value but 0 marks a recovery under way; at 0 the next walk step would light the fire again
  // at once.
  mRecoverTimer = 1;
  startMapObjSoundAt(kPutOutSound, mPosition);
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  // mCarryJoint indexes an array of mJointCount matrices, so it is checked against the count.
  // Without that joint the effect is left out, but the fire is out all the same.
  if (gParticleManager != nullptr && model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
      mCarryJoint < model->mModel->mJointCount) {
    gParticleManager->emitAndBindToMtx(kPutOutEffect, model->mJointMatrices[mCarryJoint], 0, this);
  }
  trace("put-out", mPosition);
}

void FireHamuKuri::hitByWater(HitActor* sender) {
  if (mBurning == 0) {
    HamuKuri::hitByWater(sender);
    return;
  }
  const Vec* player = currentPlayerPosition();
  const Vec from = player != nullptr ? *player : mPosition;
  Vec d = {mPosition.x - from.x, 0.0f, mPosition.z - from.z};
  // The direction is zero when there is no player position or the player shares this x and z. The
  // knock then goes along +x instead of vanishing.
  if (d.x == 0.0f && d.z == 0.0f) d.x += 1.0f;
  d = vec3NormalisedOrZero(d);
  // The push is horizontal, away from the player: a player at x 0, z 0 and a chestnut at x 30, z
  // 40 give 4.8 and 6.4.
  mVelocity.x = d.x * kKnockSpeed;
  mVelocity.z = d.z * kKnockSpeed;
  mPosition.y += kFireKnockLift;
  mLiveFlag |= LIVE_AIRBORNE;
  if (mHitPoints == 0) putOut();
  mWaterHitTimer = kWaterHitTimerAfterKnock;
}

void FireHamuKuri::startWander() { changeBck(kAnmWalk); }

bool FireHamuKuri::isAttackable(std::uint32_t message) {
  if (message == kMsgAttack) return true;
  if (mBurning != 0) return false;
  return HamuKuri::isAttackable(message);
}

void FireHamuKuri::attackRuvio() { sendPlayerMessage(this, mBurning != 0 ? kMsgHotHit : kMsgTouch); }

void FireHamuKuri::walkByKind(std::int32_t kind, float factor) {
  HamuKuri::walkByKind(kind, factor);
  // putOut leaves the timer at 1, so with a limit of 500 it takes 500 walk steps to pass it.
  // Frames spent without walking do not count.
  if (mRecoverTimer == 0) {
    if (mBurning == 0) trace("lit", mPosition);
    mBurning = 1;
  } else {
    ++mRecoverTimer;
  }
}

void FireHamuKuri::control() {
  HamuKuri::control();
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  // The recovery the walk counted: taken here, after the nerve's frame, so the nerve that walked
  // ends without ending the recovery with it.
  const std::int32_t recover = mFireParams != nullptr ? mFireParams->mSLRecoverTimer.get() : 500;
  // The timer stays over the limit until the recovery nerve finishes, so the nerve test keeps this
  // from starting the recovery again on every frame.
  if (mRecoverTimer > recover && mSpine->getCurrentNerve() != HamuKuriNerveRecover::get()) {
    mSpine->clearStack();
    // Wander goes underneath first, so the chestnut has a nerve to return to when the recovery
    // ends.
    mSpine->setNerve(TMarchEnemyNerveGraphWander::get());
    mSpine->pushNerve(HamuKuriNerveRecover::get());
    changeBck(kAnmWait);
    trace("recover", mPosition);
  }
  if (mBurning != 0) {
    startMapObjSoundAt(kBurnSound, mPosition);
    // One level per frame: a full change takes 30 frames, and a fire relit partway goes on from
    // the level reached.
    if (mGlowLevel > 0) --mGlowLevel;
  } else if (mGlowLevel < kGlowCold) {
    ++mGlowLevel;
  }
  updateGlowColours();
}

// At level 30 colour A ends at (-20, -90, -140) and B at (80, 5, -50), so the channels must stay
// signed. Alpha is left alone.
void FireHamuKuri::updateGlowColours() {
  const std::int32_t l = mGlowLevel;
  mColourA.r = glowChannel(500, -520, l);
  mColourA.g = glowChannel(200, -290, l);
  mColourA.b = glowChannel(120, -260, l);
  mColourB.r = glowChannel(500, -420, l);
  mColourB.g = glowChannel(-40, 45, l);
  mColourB.b = glowChannel(-70, 20, l);
}

void FireHamuKuri::setModelBaseMtx() {
  TGenericEnemy::setModelBaseMtx();
  if (mBurning == 0 || (mLiveFlag & LIVE_CLIPPED) != 0 || gParticleManager == nullptr) return;
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      mCarryJoint >= model->mModel->mJointCount) {
    return;
  }
  for (std::int32_t id : kFireEffects) {
    ZPAParticleEmitter* e = gParticleManager->emitAndBindToMtx(id, model->mJointMatrices[mCarryJoint], kOwnedMode, this);
    if (e == nullptr) continue;
    e->mGlobalScale = mScale;
    e->mGlobalParticleScale[0] = mScale.x;
    e->mGlobalParticleScale[1] = mScale.y;
  }
}

bool HamuKuriNerveRecover::execute(TSpineBase* spine) const {
  FireHamuKuri& e = fireOf(spine);
  if (spine->getStep() == 0) e.traceNerve("recover");
  // Passes twice: first when the wait animation started by control ends, then when the return
  // animation ends. Only the second goes on to the reset below.
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (!e.isPlaying(HamuKuri::kAnmReturn)) {
    e.changeBck(HamuKuri::kAnmReturn);
    return false;
  }
  const TMinorEnemyParams* params = e.getMinorParams();
  e.mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  e.mBehaviourFlags = (e.mBehaviourFlags | FireHamuKuri::kBehaveBurning) & ~FireHamuKuri::kBehaveOut;
  // Timer and mBurning both at 0 is the state reset leaves, so the next walk step lights the fire.
  e.mRecoverTimer = 0;
  e.mBurning = 0;
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

FireHamuKuriManager::FireHamuKuriManager(const char* name) : HamuKuriManager(name) {}

HamuKuriParams* FireHamuKuriManager::makeParams() { return new (std::nothrow) FireHamuKuriParams(kFireParamsPath); }

void FireHamuKuriManager::makeModelDataList() { makeChestnutModelList("default.bmd", kFireModelLoadFlags); }

TGenericEnemy* FireHamuKuriManager::createEnemy() {
  return makeWhole<FireHamuKuri>();
}

// Must run once the actors and their models exist. The callbacks get the addresses of fields
// inside each actor, so an actor has to outlive the drawing of its model.
void FireHamuKuriManager::bindGlowColours() {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* e = dynamic_cast<FireHamuKuri*>(mActors[i]);
    if (e == nullptr) continue;
    e->mColourA = FireHamuKuri::kColourAStart;
    e->mColourB = FireHamuKuri::kColourBStart;
    e->mBodyColour.a = 0;
    Z3DModelInstance* model = e->mAnmModel != nullptr ? e->mAnmModel->mModel : nullptr;
    if (model == nullptr) continue;
    const auto at = [&](const char* name) { return materialIndex(model, name); };
    // A missing material gives -1, which must be ruled out before the cast to unsigned would turn
    // it into a huge index.
    if (const std::int32_t m = at("_mat_body_bottom1"); m >= 0) {
      setMatTevColor3CB(model, static_cast<std::uint32_t>(m), 1, &kBottomColours[0], 2, &kBottomColours[1], 3,
                        &kBottomColours[2]);
    }
    if (const std::int32_t m = at("_mat_nose1"); m >= 0) setMatTevColorCB(model, static_cast<std::uint32_t>(m), 1, &e->mColourA);
    if (const std::int32_t m = at("_mat_body_top1"); m >= 0)
      setMatTevKonstColorCB(model, static_cast<std::uint32_t>(m), 1, &e->mColourB, &e->mBodyColour);
    for (const char* foot : {"_mat_Lfoot1", "_mat_Rfoot1"}) {
      if (const std::int32_t m = at(foot); m >= 0) setMatTevColorCB(model, static_cast<std::uint32_t>(m), 1, &e->mColourB);
    }
  }
}
