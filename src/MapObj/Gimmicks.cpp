/*
 * Gives a set of independent map objects their behaviour through the hooks of their base classes:
 * loading, the step, touches and messages. The demo's cannon is the largest; once started, it
 * takes its timing from the animation frame of its flyer, so sounds, quake and effects stay in
 * step with the picture. The doors, the fence, the nail and the smoke react to the player, to
 * messages or to water, and the gate and the goal flag use the flag store to keep what happened.
 * The functions at the end create the objects by type.
 */
#include "MapObj/Gimmicks.h"

#include <cstring>
#include <new>

#include "Camera/CameraQuake.h"
#include "Map/CollisionBody.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioModel.h"
#include "Sound/RSound.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "Zsound/ZSISoundHandle.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAMath.h"
#include "Zscene/ZSGNameRef.h"
#include "port/region.h"

namespace {

constexpr char kCannonPartsName[] = "<TSharedParts>";
constexpr std::int32_t kCannonEffects[5] = {232, 233, 234, 235, 236};
constexpr std::int32_t kCannonSmoke = 358;
constexpr const char* kCannonFiles[6] = {"/scene/mapObj/demoCannon_a.zpa", "/scene/mapObj/demoCannon_b.zpa",
                                         "/scene/mapObj/demoCannon_c.zpa", "/scene/mapObj/demoCannon_d.zpa",
                                         "/scene/mapObj/demoCannon_e.zpa", "/scene/mapObj/demoCannon_smoke.zpa"};
constexpr std::uint32_t kCannonFlightSound = 8392;
constexpr std::uint32_t kBlastSounds[2] = {10574, 10605};
constexpr std::int32_t kBlastQuake = 36, kBlastRumble = 21, kBlastRumblePasses = 10;
// A named object because the rumble takes the strength by address.
constexpr float kFullStrength = 1.0f;

// 空港ドアＡ０, 空港ドアＡ１, 空港ドアＢ０, 空港ドアＢ１.
constexpr char kDoorA0[] = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x60\x82\x4F";
constexpr char kDoorA1[] = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x60\x82\x50";
constexpr char kDoorB0[] = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x61\x82\x4F";
constexpr char kDoorB1[] = "\x8B\xF3\x8D\x60\x83\x68\x83\x41\x82\x61\x82\x50";
constexpr std::uint8_t kDoorAnimArea = 1;

constexpr std::uint32_t kGimmickHeroKind = 0x80000001u;
constexpr std::uint32_t kGoalTouchKind = 0x8000002u;

TNameRef* findGimmickPartner(const char* name) {
  return TNameRefFactory::searchRoot(TNameRef::hashName(name), name);
}

}  // namespace

// ---- The demo's cannon ------------------------------------------------------------------------------

DemoCannon::~DemoCannon() {
  // Both mirror actors belong to the cannon. Either may be null if its allocation failed or
  // initMapObj never ran, which delete accepts.
  delete mDome;
  delete mFlyer;
}

void DemoCannon::afterLoad() {
  // Paired by index with kCannonFiles, so the order of both lists must match: 232 goes with the
  // first file and 358 with the smoke. stepFlight emits by these numbers.
  constexpr std::int32_t ids[6] = {232, 233, 234, 235, 236, 358};
  for (int i = 0; i < 6; ++i) registerParticleOnce(kCannonFiles[i], ids[i]);
}

void DemoCannon::initMapObj() {
  MapObjBase::initMapObj();
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    mAnmModel->setBck("democannon_dpt");
    if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) {
      // Put on the last frame at rate 0, the cannon holds the end pose of its clip until start
      // sets the clip again.
      frames->mFrame = static_cast<float>(frames->mEnd);
      frames->mRate = 0.0f;
    }
  }
  const std::int32_t domeJoint = mAnmModel != nullptr ? ruvio::jointIndex(mAnmModel->mModel, "nullA") : -1;
  mDome = new (std::nothrow)
      TMirrorActor(this, domeJoint, "/scene/mapObj/demoCannon_dom.bmd", 0x10050000u, 3, kCannonPartsName);
  mFlyer = new (std::nothrow)
      TMirrorActor(this, -1, "/scene/mapObj/demoCannon_ruvio.bmd", 0x10010000u, 3, kCannonPartsName);
}

void DemoCannon::start() {
  mStarted = 1;
  // The Japanese game speaks at once; the others wait for kLateVoiceFrame in stepFlight.
  if (port::game_behaviour() == port::kBehaviourJapan) {
    if (RSound* sound = RSound::instance()) sound->startPlayerVoice(kVoice, getPlayerHealth(), 0);
  }
  if (mAnmModel != nullptr) mAnmModel->setBck("democannon_dpt");
  if (mDome != nullptr && mDome->mModel != nullptr) mDome->mModel->setBck("democannon_dom");
  if (mFlyer != nullptr && mFlyer->mModel != nullptr) mFlyer->mModel->setBck("democannon_ruvio_fly1");
  // Lies before every real frame, so the crossing tests in stepFlight can fire again for this run.
  mLastFrame = -1.0f;
}

float DemoCannon::flyerFrame() const {
  const Z3DFramePlayer* frames =
      mFlyer != nullptr && mFlyer->mModel != nullptr ? mFlyer->mModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  // -1 stands for no frame to read; perform then leaves the flight step out.
  return frames != nullptr ? frames->mFrame : -1.0f;
}

void DemoCannon::perform(std::uint32_t passFlags, TGfxContext& context) {
  MapObjBase::perform(passFlags, context);
  // Until start is called, the dome and the flyer get no pass at all and only the cannon itself is
  // worked and drawn.
  if (mStarted == 0) return;
  if (mDome != nullptr) mDome->perform(passFlags, context);
  if (mFlyer != nullptr) mFlyer->perform(passFlags, context);
  // One perform call may serve other passes; the flight advances in the calculation pass only,
  // after the flyer has had its turn.
  if ((passFlags & kZSGPassCalc) == 0) return;
  const float f = flyerFrame();
  if (f >= 0.0f) stepFlight(f);
}

void DemoCannon::stepFlight(float f) {
  // Tests for crossing the frame, not for being equal to it, because frames can be fractional.
  // With a blast at 100, a step from 99.5 to 100.5 fires, and the next one, starting at 100.5,
  // does not.
  const bool passed = mLastFrame < kBlastFrame && f >= kBlastFrame;
  if (f < kBlastFrame) startMapObjSoundAt(kCannonFlightSound, mPosition);
  if (passed) {
    if (gpQuakeSet != nullptr) gpQuakeSet->start(kBlastQuake, 1.0f);
    if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kBlastRumble, kBlastRumblePasses, &kFullStrength);
    if (gParticleManager != nullptr && mDome != nullptr) {
      const float(*m)[4] = mDome->getFollowMtx();
      if (m != nullptr)
        for (std::int32_t e : kCannonEffects) gParticleManager->emitAndBindToMtx(e, m, 0, this);
    }
    for (std::uint32_t s : kBlastSounds) startMapObjSoundAt(s, mPosition);
  }
  // Unlike the blast, the smoke is asked for at every step after its frame. It is bound to the
  // flyer's first joint matrix, so it trails along the flight.
  if (f > kSmokeFrame && gParticleManager != nullptr && mFlyer != nullptr && mFlyer->mModel != nullptr &&
      mFlyer->mModel->mModel != nullptr && mFlyer->mModel->mModel->mJointMatrices != nullptr)
    gParticleManager->emitAndBindToMtx(kCannonSmoke, mFlyer->mModel->mModel->mJointMatrices[0], 1, this);
  if (port::game_behaviour() != port::kBehaviourJapan && mLastFrame < kLateVoiceFrame && f >= kLateVoiceFrame) {
    if (RSound* sound = RSound::instance()) {
      sound->startPlayerVoice(kVoice, getPlayerHealth(), 0);
      if (ZSISoundHandle* voice = sound->getPlayerVoiceHandle(0)) voice->setVolume(0.0f, 60, 0);
    }
  }
  // Must stay last: both crossing tests compare with the previous frame, and if it were stored
  // earlier neither could be true.
  mLastFrame = f;
}

// ---- The turbo door ---------------------------------------------------------------------------------

const char* TurboNozzleDoor::partnerName(const char* name) {
  // The pairs point at each other, so each door finds its counterpart whichever is touched first.
  // A door with any other name has no partner and opens alone.
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, kDoorA0) == 0) return kDoorA1;
  if (std::strcmp(name, kDoorA1) == 0) return kDoorA0;
  if (std::strcmp(name, kDoorB0) == 0) return kDoorB1;
  if (std::strcmp(name, kDoorB1) == 0) return kDoorB0;
  return nullptr;
}

void TurboNozzleDoor::afterLoad() {
  const char* partner = partnerName(mName);
  mPartnerDoor = partner != nullptr ? dynamic_cast<MapObjBase*>(findGimmickPartner(partner)) : nullptr;
}

void TurboNozzleDoor::touchPlayer(HitActor*) {
  if (!isPlayerDashReady()) return;
  // In this area the door stays alive and plays its opening, and the partner is left as it is.
  // Elsewhere both doors disappear together.
  if (currentArea() == kDoorAnimArea) {
    if (mAnmModel != nullptr) mAnmModel->setBck("nozzledoor");
  } else {
    makeObjDead();
    if (mPartnerDoor != nullptr) mPartnerDoor->makeObjDead();
  }
  for (std::uint32_t s : kSounds) startMapObjSoundAt(s, mPosition);
  const Vec at = {mPosition.x, mPosition.y + 100.0f, mPosition.z};
  for (std::int32_t e : kEffects) emitWithScale(this, e, 0, at, {1.3f, 1.3f, 1.3f});
  // The animated door is still alive, so its collision and hit checks are removed here. Otherwise
  // it would go on blocking the way, and a further touch would repeat the sounds and effects.
  removeCollision();
  mHitFlags |= kHitNoCheck;
}

// ---- The thrown-at fence ----------------------------------------------------------------------------

void DptMonteFence::touchPlayer(HitActor*) {
  // Any other player status leaves the fence standing, without a sound.
  if (!isPlayerStatus208B8()) return;
  for (std::uint32_t s : TurboNozzleDoor::kSounds) startMapObjSoundAt(s, mPosition);
  kill();
}

// ---- The gate shell ---------------------------------------------------------------------------------

void MareGate::afterLoad() {
  MapObjBase::afterLoad();
  const TFlagStore* flags = TFlagStore::instance();
  // Once the flag is set, the gate is dead from the moment the scene has loaded.
  if (flags != nullptr && flags->getBit(kGoneFlag)) makeObjDead();
}

void MareGate::executeState() {
  MapObjBase::executeState();
  startMapObjSoundWithParam(kLoopSound, mPosition, 0.0f, &mLoopSound);
}

// ---- Smoke and steam --------------------------------------------------------------------------------

void MapObjSmoke::load(ZSPInputStream& stream) {
  HideObjBase::load(stream);
  registerParticleOnce(mEffectFile, mEffect);
}

void MapObjSmoke::executeState() {
  HideObjBase::executeState();
  // A dead object emits nothing, which is how the smoke stops after hitByWater.
  if (gParticleManager == nullptr || (mLiveFlag & LIVE_DEAD) != 0) return;
  ZPAParticleEmitter* e = gParticleManager->emit(mEffect, &mPosition, 1, this);
  if (e == nullptr) return;
  const std::int16_t rx = degToAngle16(mRotation.x), ry = degToAngle16(mRotation.y), rz = degToAngle16(mRotation.z);
  e->mGlobalAngles[0] = rx;
  e->mGlobalAngles[1] = ry;
  e->mGlobalAngles[2] = rz;
  // The emitter gets its rotation both as angles and as a matrix, and the two must agree. The
  // unsigned casts keep the same turn: -16384 becomes 49152, a quarter turn back either way.
  ZPAEulerToMatrix(static_cast<std::uint16_t>(rx), static_cast<std::uint16_t>(ry), static_cast<std::uint16_t>(rz),
                   e->mGlobalRotation);
  scaledEmitter(e, mScale);
}

bool MapObjSmoke::hitByWater(HitActor*) {
  // What is hidden comes out first, raised by 100, and only then does the smoke die.
  releaseWithOffset(100.0f);
  makeObjDead();
  return true;
}

// ---- The nail ---------------------------------------------------------------------------------------

bool MapObjNail::receiveMessage(HitActor*, std::uint32_t message) {
  // A pound during the pause after the last one, or on a nail fully driven in, is refused and
  // changes nothing.
  if (message != 1 || mTimer > 0 || mPoundCount >= kPounds) return false;
  mPosition.y -= kSink;
  // The position is lowered first, so the collision is taken away and set up again at the new
  // height.
  removeCollision();
  updateCollisionMtx();
  startMapObjSoundAt(kPoundSound, mPosition);
  mTimer = kPoundPause;
  ++mPoundCount;
  // Equality holds for a single pound, since later ones are refused above; the item is launched
  // once.
  if (mPoundCount == kPounds) {
    if (MapObjBase* item = itemToRelease()) launchItemFrom(*this, *item, kLaunchHeight, mLaunchSpeed, mUpSpeed);
  }
  return true;
}

// ---- Root, jump mushroom, goal flag -----------------------------------------------------------------

void MonteRoot::initMapObj() {
  MapObjBase::initMapObj();
  // The height follows the scale, so a root at scale 0.5 gets 700. It is set before the bounding
  // radius is worked out.
  mAttackHeight = mScale.y * 1400.0f;
  calcBoundRadius();
  // Counted from the initial position, so a repeated initialisation does not raise the root twice.
  mPosition.y = mInitialPos.y + mYOffset;
}

void JumpMushroom::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // After a refused record the stream cannot be relied on to stand at the attribute, so nothing
  // more is read.
  if (mRecordRefused) return;
  std::int32_t attribute = 0;
  if (!readRecordS32(stream, &attribute)) {
    refuseMapObjRecord(*this, "ends before the jump mushroom's triangle attribute");
    return;
  }
  mTriangleAttribute = attribute;
  // The collision takes only 16 bits of the attribute: 70000 would arrive as 4464. Without an
  // active collision the value is just stored.
  if (mCollision != nullptr && mCollision->mActive != nullptr)
    mCollision->mActive->setTriangleAttribute(static_cast<std::int16_t>(attribute));
}

bool JumpMushroom::receiveMessage(HitActor*, std::uint32_t) {
  // Neither sender nor message is looked at: whatever arrives starts the animation and is
  // accepted.
  startAnim(1);
  return true;
}

void GoalFlag::touchActor(HitActor* actor) {
  if (actor == nullptr) return;
  const std::uint32_t kind = actor->mActorKind;
  if (kind == kGimmickHeroKind) {
    TFlagStore* flags = TFlagStore::instance();
    // Written only the first time, while the answer below is sent at every touch. The second kind
    // gets the answer but does not set the flag.
    if (flags != nullptr && !flags->getBit(kReachedFlag)) flags->setBit(1, kReachedFlag);
  }
  if (kind == kGimmickHeroKind || kind == kGoalTouchKind) actor->receiveMessage(this, kMsgTouch);
}

// ---- Factory ----------------------------------------------------------------------------------------

TNameRef* makeDemoCannon(const char* name) { return new (std::nothrow) DemoCannon(name); }
// Like the other makers here, this returns null when memory runs out, so the caller must be ready
// for it.
TNameRef* makeTurboNozzleDoor(const char* name) { return new (std::nothrow) TurboNozzleDoor(name); }
TNameRef* makeDptMonteFence(const char* name) { return new (std::nothrow) DptMonteFence(name); }
TNameRef* makeMareGate(const char* name) { return new (std::nothrow) MareGate(name); }
TNameRef* makeMapObjSmoke(const char* name) { return new (std::nothrow) MapObjSmoke(name); }
TNameRef* makeMapObjSteam(const char* name) { return new (std::nothrow) MapObjSteam(name); }
TNameRef* makeMapObjNail(const char* name) { return new (std::nothrow) MapObjNail(name); }
TNameRef* makeMonteRoot(const char* name) { return new (std::nothrow) MonteRoot(name); }
TNameRef* makeJumpMushroom(const char* name) { return new (std::nothrow) JumpMushroom(name); }
TNameRef* makeGoalFlag(const char* name) { return new (std::nothrow) GoalFlag(name); }
