/*
 * Breaks, crumbles, tilts, melts or opens blocks in answer to the player, water or other actors,
 * and keeps swimmers out of a floating log. Sand and ice work by changing mScale over many frames,
 * and sand grows back through a cycle of states. The leaning block gathers pushes in touchActor(),
 * which executeState() spends and clears once a frame. Linked blocks watch another object and die
 * with it. The small helpers at the top return null when a model is absent, and their callers then
 * skip the part that needs it.
 */
#include "MapObj/Blocks.h"

#include <cmath>
#include <cstring>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Map/CollisionBody.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zparticle/ZPAResource.h"
#include "port/region.h"
#include "port/route.h"

namespace {

constexpr char kSandEffectA[] = "/scene/mapObj/SandBlockBreakA.zpa";
constexpr char kSandEffectB[] = "/scene/mapObj/SandBlockBreakB.zpa";
constexpr char kIceEffectA[] = "/scene/mapObj/IceBlockA.zpa";
constexpr char kIceEffectB[] = "/scene/mapObj/IceBlockB.zpa";
constexpr char kBrickEffectA[] = "/scene/mapObj/BrickBlockA.zpa";
constexpr char kBrickEffectB[] = "/scene/mapObj/BrickBlockB.zpa";
constexpr char kBrickEffectC[] = "/scene/mapObj/BrickBlockC.zpa";
// "モンテゲートブロック": the plaza's gate block.
constexpr char kGateName[] = "\x83\x82\x83\x93\x83\x65\x83\x51\x81\x5B\x83\x67\x83\x75\x83\x8D\x83\x62\x83\x4E";
constexpr std::uint32_t kJuiceColourRegister = 1;
constexpr float kTinyPush = 3.8146973e-6f;  // 2^-18

// Once per stage: the bank goes with the stage.
void registerEffect(const char* path, std::int32_t id) {
  // Every block of a kind calls this from its setup, so an id already in the bank is skipped.
  // Without a bank nothing is registered.
  if (gParticleBank != nullptr && gParticleBank->mResources.find(id) == nullptr) gParticleBank->registerResource(path, id);
}

void rumbleAt(const Vec* at) {
  if (gApplication.mRumble != nullptr)
    gApplication.mRumble->startLoopAtPos(BreakableBlock::kRumble, BreakableBlock::kRumblePasses, at);
}

Z3DModelResource* modelData(const MapObjBase& object) {
  if (object.mAnmModel == nullptr || object.mAnmModel->mModel == nullptr) return nullptr;
  return object.mAnmModel->mModel->mModel;
}

// Gives the start of the joint matrix array, so callers may index it up to the model's joint
// count. A model without joints gives null.
Mtx* firstJointMtx(const MapObjBase& object) {
  if (object.mAnmModel == nullptr || object.mAnmModel->mModel == nullptr) return nullptr;
  Z3DModelInstance* model = object.mAnmModel->mModel;
  if (model->mModel == nullptr || model->mModel->mJointCount < 1) return nullptr;
  return model->mJointMatrices;
}

// m := m x diag(x, y, z): the axes of the pose scaled, its translation kept.
void scaleColumns(Mtx m, float x, float y, float z) {
  for (int r = 0; r < 3; ++r) {
    m[r][0] *= x;
    m[r][1] *= y;
    m[r][2] *= z;
  }
}

}  // namespace

// ---- Breakable block ----------------------------------------------------------------------------

void BreakableBlock::touchPlayer(HitActor*) {
  if (!isPlayerPressingObj(*this)) return;
  rumbleAt(&mPosition);
  port::trace_object("mapobj-break", "hipdrop", reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
  kill();
}

// ---- Sand block ---------------------------------------------------------------------------------

void SandBlock::initMapObj() {
  MapObjBase::initMapObj();
  mInitialScale = mScale;
  registerEffect(kSandEffectA, kEffectA);
  registerEffect(kSandEffectB, kEffectB);
}

void SandBlock::touchPlayer(HitActor*) {
  // Only a whole block reacts, so standing on it longer does not restart the delay.
  if (mState != kStateWhole || !isPlayerOnObj(*this)) return;
  mTimer = kCrumbleDelay;
  mState = kStateWaiting;
}

void SandBlock::executeState() {
  MapObjBase::executeState();
  switch (mState) {
    case kStateWaiting:
      if (mTimer > 0) break;
      setCollision(1);
      mState = kStateCrumbling;
      break;
    case kStateCrumbling: {
      mScale.y -= kCrumbleStep;
      startMapObjSoundAt(kCrumbleSound, mPosition);
      // The effects keep the block's full starting height, so they do not flatten along with the
      // shrinking block.
      const Vec effectScale = {mScale.x, mInitialScale.y, mScale.z};
      for (std::int32_t effect : {kEffectA, kEffectB}) emitWithScale(this, effect, 0, mPosition, effectScale);
      if (mScale.y >= kVanishScale) break;
      // Crumbling lowers just the height. Width and depth now take the same small value, so the
      // block grows back from an even scale.
      mScale.x = mScale.z = mScale.y;
      hideObj();
      mTimer = kGoneFrames;
      mState = kStateGone;
      break;
    }
    case kStateGone: {
      if (mTimer > 0) break;
      // Not while the player stands where it would grow back.
      const Vec* player = currentPlayerPosition();
      if (player != nullptr && distanceTo(*player) <= mScale.x * 100.0f) break;
      showObj();
      const Vec shrunk = mScale;
      mScale = mInitialScale;
      // Runs while mScale briefly holds the full size, so whatever it takes from the scale fits
      // the whole block. The small scale is then put back and only the visible growth takes time.
      setCollision(0);
      mScale = shrunk;
      mState = kStateGrowing;
      break;
    }
    case kStateGrowing:
      mScale.x += kGrowStep;
      mScale.y += kGrowStep;
      mScale.z += kGrowStep;
      // Against its own initial height: a block taller than wide grows back to its full height.
      if (mScale.y < mInitialScale.y) break;
      // Equal steps rarely land on the starting scale, so it is restored exactly and repeated
      // cycles add no error.
      mScale = mInitialScale;
      mState = kStateWhole;
      break;
    default:
      break;
  }
}

// ---- Tilting block ------------------------------------------------------------------------------

void LeanBlock::initMapObj() {
  MapObjBase::initMapObj();
  mLeanScale = 1.0f;
  mHalfX = mScale.x * 50.0f;
  mHalfZ = mScale.z * 50.0f;
  mLeanGain = 0.01f;
  mReturnGain = 0.005f;
  captureBaseMtx();
}

void LeanBlock::captureBaseMtx() {
  // This pose is the rest position that applyTilt() turns from, so it has to be taken before the
  // joint is first tilted.
  if (Mtx* joint = firstJointMtx(*this)) MTXCopyMatrix(joint[0], mBaseMtx);
}

void LeanBlock::touchActor(HitActor*) {
  // Adds the player's offset as a share of the half width. With a half width of 100 and the player
  // 50 to the +x side, one call adds 0.5 * 0.01 = 0.005 to mPush.x.
  if (!isPlayerOnObj(*this)) return;
  const Vec* player = currentPlayerPosition();
  if (player == nullptr) return;
  // A block of no width has no side to lean to.
  if (mHalfX != 0.0f) mPush.x += (player->x - mPosition.x) / mHalfX * mLeanGain;
  mPush.y -= mReturnGain;
  if (mHalfZ != 0.0f) mPush.z += (player->z - mPosition.z) / mHalfZ * mLeanGain;
}

void LeanBlock::executeState() {
  MapObjBase::executeState();
  applyTilt();
  // Cleared after use, so a frame without contact leaves no push and applyTilt() starts the
  // return.
  mPush = {0.0f, 0.0f, 0.0f};
}

void LeanBlock::applyTilt(std::uint32_t jointIndex) {
  // Any contact passes this test, even with the player at the exact centre: touchActor() takes
  // 0.005 off y, and 0.005 squared is 0.000025, above the limit of about 0.0000038.
  if (mPush.x * mPush.x + mPush.y * mPush.y + mPush.z * mPush.z > kTinyPush) {
    mUp = {mUp.x + mPush.x, mUp.y + mPush.y, mUp.z + mPush.z};
  } else {
    // Lengthening y and then normalizing shrinks the sideways part bit by bit. From (0.1, 0.995,
    // 0), y becomes 1.0 and x falls to about 0.0995, so the block eases upright without
    // overshooting.
    mUp.y += mReturnGain;
  }
  const float length = std::sqrt(mUp.x * mUp.x + mUp.y * mUp.y + mUp.z * mUp.z);
  if (length > 0.0f) mUp = {mUp.x / length, mUp.y / length, mUp.z / length};
  Mtx* joints = firstJointMtx(*this);
  if (joints == nullptr || jointIndex >= modelData(*this)->mJointCount) return;
  Mtx* joint = joints + jointIndex;
  // The axis is the lean turned a quarter about the vertical; upright, there is none to turn about.
  const float lean = std::sqrt(mUp.x * mUp.x + mUp.z * mUp.z);
  Mtx tilt;
  if (lean > 0.0f) {
    // Leaning towards +x, as in (0.1, 0.995, 0), gives lean 0.1 and axis (0, 0, -1). The branch
    // also avoids dividing by zero when upright.
    const Vec axis = {mUp.z / lean, 0.0f, -mUp.x / lean};
    MTXMakeRotationAboutAxis(tilt, &axis, lean * mLeanScale);
  } else {
    MTXMakeIdentity(tilt);
  }
  Mtx base;
  MTXCopyMatrix(mBaseMtx, base);
  // Only the rotation is wanted. The 3x3 part is copied back below and the joint keeps its current
  // translation. Starting from mBaseMtx each time keeps tilts from piling up frame after frame.
  base[0][3] = base[1][3] = base[2][3] = 0.0f;
  Mtx turned;
  MTXMultiplyMatrix(tilt, base, turned);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) joint[0][r][c] = turned[r][c];
}

// ---- Ice block ----------------------------------------------------------------------------------

void IceBlock::initMapObj() {
  MapObjBase::initMapObj();
  registerEffect(kIceEffectA, kEffectA);
  registerEffect(kIceEffectB, kEffectB);
}

void IceBlock::calcExtra() { followCameraTexProjection(modelData(*this)); }

void IceBlock::shrink(float step) {
  mScale.x -= step;
  mScale.y -= step;
  mScale.z -= step;
  // Only the height is held between 0.01 and its starting value. Width and depth may fall below
  // zero, and the checks that end the block rely on that by reading mScale.x.
  mScale.y = std::fmin(std::fmax(mScale.y, 0.01f), mInitialScale.y);
  if (mObjData != nullptr) mShadowRadius = mObjData->shadowSize * mScale.x;
}

bool IceBlock::hitByWater(HitActor* sender) {
  const TModelWaterManager* water = TModelWaterManager::current();
  if (water == nullptr || sender != TModelWaterManager::waterHitActor()) return false;
  const std::int32_t drop = TModelWaterManager::sDeliveredDrop;
  // The index is checked before the drop arrays are read with it. Drops whose low four type bits
  // are not 1 are turned down and melt nothing.
  if (drop < 0 || drop >= TModelWaterManager::kMaxDrops || (water->mType[drop] & 0xF) != 1) return false;
  if (gParticleManager != nullptr) gParticleManager->emit(kHitEffect, &water->mPos[drop], 0, this);
  if (RSound* sound = RSound::instance()) sound->startSoundGated(kHitSound, &mPosition, 0, 0.0f, 0, 0, 4);
  startMapObjSoundAt(kMeltSound, mPosition);
  shrink(kWaterMelt);
  if (mScale.x < 0.0f) makeObjDead();
  mHitCount = 0;
  return true;
}

void IceBlock::executeState() {
  MapObjBase::executeState();
  if (mState == kStateDead) return;
  const std::int32_t ids[2] = {kEffectA, kEffectB};
  for (int i = 0; i < 2; ++i) {
    // A missing emitter is asked for again each frame. Existing ones get the current scale below,
    // so the effects shrink with the ice.
    if (mEmitters[i] == nullptr) mEmitters[i] = emitBoundWithScale(this, ids[i], 0, &mPosition, mScale);
    if (mEmitters[i] != nullptr) {
      mEmitters[i]->mGlobalScale = mScale;
      mEmitters[i]->mGlobalParticleScale[0] = mScale.x;
      mEmitters[i]->mGlobalParticleScale[1] = mScale.y;
    }
  }
  // Cleared each frame and set again further down while the block melts by itself, so the bit
  // follows the present size.
  mHitFlags &= ~0x1u;
  mAttackRadius = mScale.x * 80.0f;
  calcBoundRadius();
  mAttackHeight = mScale.y * 250.0f;
  calcBoundRadius();
  // Nothing here makes the ice grow, so once below this share it melts to the end. The block then
  // also loses its hit size and collision before it is gone.
  if (mScale.y >= mInitialScale.y * kSelfMeltShare) return;
  // Below a fifth of its height the ice melts by itself, water or not.
  shrink(kSelfMelt);
  startMapObjSoundAt(kMeltSound, mPosition);
  setHitSize(0);
  mHitFlags |= 0x1u;
  removeCollision();
  if (mScale.x < 0.1f) makeObjDead();
}

// ---- Brick block --------------------------------------------------------------------------------

void BrickBlock::initMapObj() {
  HideObjBase::initMapObj();
  registerEffect(kBrickEffectA, kEffects[0]);
  registerEffect(kBrickEffectB, kEffects[1]);
  registerEffect(kBrickEffectC, kEffects[2]);
}

bool BrickBlock::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (sender == nullptr) return false;
  // The kind of message does not matter here: what counts is that the player is rising from below.
  // The tentacle, by contrast, breaks the block only with a touch message.
  if (sender == getPlayerActor() && isPlayerBelowObjRising(*this)) {
    // TODO: port::mp::events::report_event(block, player, 5): the multiplayer layer's event reports
    // have not landed.
    kill();
    return true;
  }
  if (message == kMsgTouch && sender->mActorKind == kTentacleKind) {
    kill();
    return true;
  }
  return false;
}

void BrickBlock::kill() {
  makeObjDead();
  if (gParticleManager != nullptr) {
    for (std::int32_t effect : kEffects) gParticleManager->emit(effect, &mPosition, 0, this);
  }
  startMapObjSoundAt(kBreakSound, mPosition);
  rumbleAt(&mPosition);
  releaseAt(mPosition);
}

// ---- Juice and ghost blocks ---------------------------------------------------------------------

void LinkedBlock::kill() {
  // Dropping the link first means followLink() has nothing left to react to, so the block dies
  // once for its partner.
  mLink = nullptr;
  makeObjDead();
}

void LinkedBlock::followLink() {
  if (mLink != nullptr && (mLink->mLiveFlag & LIVE_DEAD) != 0) kill();
}

void LinkedBlock::touchActor(HitActor* actor) {
  if (port::game_behaviour() == port::kBehaviourJapan) {
    MapObjBase::touchActor(actor);
    return;
  }
  // The juice kind is let through before the bit test, so juice blocks touching each other do not
  // break.
  if (actor == nullptr || actor->mActorKind == kJuiceKind) return;
  if ((actor->mActorKind & 0x40000000u) != 0) kill();
}

void JuiceBlock::control() {
  TLiveActor::control();
  followLink();
}

void JuiceBlock::initMapObj() {
  MapObjBase::initMapObj();
  // The colour goes into the material of the model resource, not of one instance, so whatever
  // draws from that resource shares it. mColour must be set before this runs.
  if (Z3DModelResource* data = modelData(*this); data != nullptr && data->mMaterialCount > 0) {
    Z3DMaterial* material = data->mMaterials[0];
    if (material != nullptr && material->mTevBlock != nullptr) material->mTevBlock->setTevColor(kJuiceColourRegister, mColour);
  }
  mScaleX = mScaleY = mScaleZ = 1.0f;
}

void TelesaBlock::control() {
  TLiveActor::control();
  followLink();
}

void TelesaBlock::perform(std::uint32_t passFlags, TGfxContext& context) {
  mLiveFlag &= ~LIVE_FROZEN;
  const TRuvDirector* director = TRuvDirector::current();
  const bool stillWorld = director != nullptr && (director->mDemoState == TRuvDirector::kDemoTalkStart ||
                                                  director->mDemoState == TRuvDirector::kDemoTalking);
  // During a conversation the base perform() is bypassed and just control and the model run, so
  // the block keeps going while the world stands still.
  if (stillWorld) {
    if ((passFlags & kZSGPassControl) != 0) control();
    if (mAnmModel != nullptr) mAnmModel->perform(passFlags, &context);
  } else {
    MapObjBase::perform(passFlags, context);
  }
  // The matrices are scaled in place, so this belongs to the calc pass alone: repeated in another
  // pass, a scale of 2 would act as 4.
  if ((passFlags & kZSGPassCalc) == 0) return;
  Mtx* joints = firstJointMtx(*this);
  const Z3DModelResource* data = modelData(*this);
  if (joints == nullptr || data == nullptr) return;
  if (data->mJointCount >= 2) scaleColumns(joints[1], mScaleX, mScaleY, mScaleZ);
  scaleColumns(joints[0], mScaleY, mScaleY, mScaleZ);
}

void TelesaBlock::updateBinder() {
  if (!activeBodyRegistered()) return;
  const Vec o = collisionOrigin();
  Mtx m;
  // Uses the block's own three scale members, so the collision body changes size as they do.
  makeSRTMtx(m, o.x, o.y, o.z, mRotation.x, mRotation.y, mRotation.z, mScaleX, mScaleY, mScaleZ);
  mCollision->mActive->setMatrix(m);
}

// ---- Super-hip-drop block -----------------------------------------------------------------------

void SuperHipDropBlock::afterLoad() {
  HideObjBase::afterLoad();
  if (mName == nullptr || std::strcmp(mName, kGateName) != 0) return;
  mIsGate = 1;
  mLiveFlag |= LIVE_NO_SHADOW;
  // A gate broken once stays open.
  const TFlagStore* flags = TFlagStore::instance();
  if (flags != nullptr && flags->getBit(kGateBit)) makeObjDead();
}

bool SuperHipDropBlock::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgSuperHipDrop) return false;
  // TODO: port::mp::events::report_event(block, sender, 6): the multiplayer layer's event reports
  // have not landed.
  (void)sender;
  kill();
  // Any block of this class breaks, but just the gate stores its bit, which afterLoad() reads to
  // keep it open.
  if (mIsGate != 0) {
    if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, kGateBit);
  }
  startMapObjSoundAt(kBreakSound, mPosition);
  return true;
}

// ---- Floating log -------------------------------------------------------------------------------

void RedarLog::executeState() {
  MapObjFloatOnSea::executeState();
  pushSwimmerOut(*this);
}

void RedarLog::pushSwimmerOut(const MapObjBase& log) {
  const Vec* at = currentPlayerPosition();
  Mtx* joint = firstJointMtx(log);
  if (at == nullptr || joint == nullptr || !isPlayerInWater()) return;
  Mtx toLocal;
  if (MTXInvertMatrix(joint[0], toLocal) == 0) return;  // a degenerate pose holds nobody
  Vec local;
  MTXTransformPoint(toLocal, at, &local);
  // Tested in the log's own space, so the box turns with the log. Height has a lower limit only.
  // As the whole test is negated, a NaN coordinate also counts as outside.
  if (!(local.y > kBottom && std::fabs(local.x) < kHalfWidth && std::fabs(local.z) < kHalfLength)) return;
  // Moves the swimmer to the side already nearer, keeping local height and length: x = -10 goes to
  // -kHalfWidth, and exactly 0 goes to the positive side.
  local.x = local.x >= 0.0f ? kHalfWidth : -kHalfWidth;
  Vec world;
  MTXTransformPoint(joint[0], &local, &world);
  setPlayerPosition(world);
}

// ---- Makers -------------------------------------------------------------------------------------

TNameRef* makeBreakableBlock(const char* name) { return new (std::nothrow) BreakableBlock(name); }
// All makers here return null when allocation fails.
TNameRef* makeSandBlock(const char* name) { return new (std::nothrow) SandBlock(name); }
TNameRef* makeLeanBlock(const char* name) { return new (std::nothrow) LeanBlock(name); }
TNameRef* makeIceBlock(const char* name) { return new (std::nothrow) IceBlock(name); }
TNameRef* makeBrickBlock(const char* name) { return new (std::nothrow) BrickBlock(name); }
TNameRef* makeJuiceBlock(const char* name) { return new (std::nothrow) JuiceBlock(name); }
TNameRef* makeTelesaBlock(const char* name) { return new (std::nothrow) TelesaBlock(name); }
TNameRef* makeSuperHipDropBlock(const char* name) { return new (std::nothrow) SuperHipDropBlock(name); }
TNameRef* makeRedarLog(const char* name) { return new (std::nothrow) RedarLog(name); }
