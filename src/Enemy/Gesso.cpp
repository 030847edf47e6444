/*
 * Drives a squid enemy that either clings to a perch, upright or turned over, or walks the rails,
 * together with the goop drop it spits and the goop models left where drops land. Nerves choose
 * animations and change mMode, and checkGroundCollision, getGravity and setModelBaseMtx then act
 * on that mode. An anchored squid knocked loose goes through kDropping and kFalling to kWalker,
 * and stays a walker until reset. Nerves asked for by the sight and spit checks are queued and
 * pushed once the state step is over. The manager performs the squids first, then their drops,
 * then the goop models.
 */
#include "Enemy/Gesso.h"

#include <cmath>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {

constexpr char kSquidTraceFamily[] = "enemy2";
// Live-flag bits of the squid (European numbering needs none above 0x4000 here).
constexpr std::uint32_t kNoShadowFlag = 0x8;
constexpr std::uint32_t kOptionFlags = 0x11;
constexpr float kTurnStep = 7.2f;
constexpr float kBendStep = 0.5f;
constexpr float kHighFall = 250.0f;
constexpr std::int32_t kAttackPause = 200;
constexpr std::int32_t kSearchPause = 300;
constexpr float kMinKnockSpeed = 5.0f;
constexpr float kDropFromPerch = 200.0f;
constexpr float kSettledBounce = 1.5f;
constexpr float kBounceKeep = 0.3f;
constexpr float kFallDamp = 0.8f;
constexpr float kSlide = 0.99f;
constexpr std::int32_t kWillLandSteps = 50;
constexpr float kMouthReach = 100.0f;
constexpr float kClippedHold = 200.0f;
constexpr float kMissingClipRadius = 300.0f;

// Particles and sounds.
constexpr std::int32_t kSpitEffect = 187;
constexpr std::int32_t kLandEffects[] = {188, 189};
constexpr std::int32_t kParalysisEffect = 303;
constexpr std::int32_t kFlightEffect = 357;
constexpr std::uint32_t kLandSound = 10343;
constexpr std::uint32_t kFlightSound = 8210;
constexpr std::uint32_t kMsgDamage = 14;

// "汚染モデル", "ゲッソーモデル汚染", the drop's model and the goop model's file.
constexpr char kGoopModelName[] = "\x89\x98\x90\xF5\x83\x82\x83\x66\x83\x8B";
constexpr char kGoopGroupName[] = "\x83\x51\x83\x62\x83\x5C\x81\x5B\x83\x82\x83\x66\x83\x8B\x89\x98\x90\xF5";
constexpr char kDropModel[] = "gero_model1.bmd";
constexpr char kGoopModelFile[] = "/scene/rikuGesso/stamp_gero_model1.bmd";

// Indexed by animation number, so the rows have to stay in the order of the kAnm constants; a null
// row is an animation without a sound file.
const char* const kSquidSoundTable[Gesso::kAnmCount] = {
    nullptr,
    nullptr,
    "/scene/rikuGesso/bas/geso_180turn1.bas",
    "/scene/rikuGesso/bas/geso_down1.bas",
    nullptr,
    "/scene/rikuGesso/bas/geso_gero1.bas",
    "/scene/rikuGesso/bas/geso_hit1.bas",
    "/scene/rikuGesso/bas/geso_land1.bas",
    "/scene/rikuGesso/bas/geso_mahi_end1.bas",
    "/scene/rikuGesso/bas/geso_mahi_loop1.bas",
    "/scene/rikuGesso/bas/geso_mahi_start1.bas",
    "/scene/rikuGesso/bas/geso_punch1.bas",
    "/scene/rikuGesso/bas/geso_run1.bas",
    "/scene/rikuGesso/bas/geso_search1.bas",
    nullptr,
    "/scene/rikuGesso/bas/geso_surf1.bas",
    "/scene/rikuGesso/bas/geso_turn_down1.bas",
    nullptr,
    "/scene/rikuGesso/bas/geso_turn_hit1.bas",
    "/scene/rikuGesso/bas/geso_turn_up1.bas",
    nullptr,
    "/scene/rikuGesso/bas/geso_wait1.bas",
    nullptr,
};

// Read without a lock: the game thread alone performs actors and calculates models.
Gesso* sCurrentSquid = nullptr;

// The cast is unchecked, so the nerves in this file may only be put on the spine of a Gesso.
Gesso& gessoOf(TSpineBase* spine) { return *static_cast<Gesso*>(spine->getOwner()); }

// Without a player this gives the origin, so the callers aim, turn and measure toward (0, 0, 0)
// and need no null test of their own.
Vec playerAt() {
  const Vec* at = currentPlayerPosition();
  return at != nullptr ? *at : Vec{0.0f, 0.0f, 0.0f};
}

// Magnitude at least `least`, with the sign kept (0 counts as negative).
float atLeast(float v, float least) {
  if (v > 0.0f) return v < least ? least : v;
  return v > -least ? -least : v;
}

void emitAt(std::int32_t id, const Vec& at, std::uint8_t mode, const void* owner) {
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(id, &at, mode, owner);
}

// Horizontal direction from the player to `at`; `fallback` when he stands exactly above or below.
Vec awayFromPlayer(const Vec& at, const Vec& fallback) {
  const Vec p = playerAt();
  const Vec d = {at.x - p.x, 0.0f, at.z - p.z};
  if (d.x == 0.0f && d.z == 0.0f) return fallback;
  return vec3NormalisedOrZero(d);
}

}  // namespace

bool isWaterTriangle(const TCollisionTriangle* triangle) {
  return triangle != nullptr && TCollisionTriangle::isWaterKind(triangle->mKind);
}

// ---- parameters ---------------------------------------------------------------------------------

GessoParams::GessoParams(const char* path) : TMarchEnemyParams(path, false) {
  // The base is told not to load, because this block's own entries do not exist until the base
  // constructor has finished. Here they are all registered, so a single load fills both the
  // inherited and the added keys.
  load();
  refreshRanges();
}

// ---- the squid ----------------------------------------------------------------------------------

Gesso::Gesso(const char* name) : TMarchEnemy(name) { mTraceFamily = kSquidTraceFamily; }

Gesso::~Gesso() {
  // The joint callback reads this pointer with no other check that the squid still exists, so it
  // must not outlive the squid.
  if (sCurrentSquid == this) sCurrentSquid = nullptr;
  // Ownership of the drop depends on whether it joined the scene's enemy group. A drop in the
  // group stays there and only loses its link back to this squid, so that it does not reach into
  // freed memory; one that never joined belongs to the squid and is deleted here.
  if (mPolluteObj != nullptr && mPolluteObj->mInSceneGroup) {
    mPolluteObj->mOwner = nullptr;
  } else {
    delete mPolluteObj;
  }
  mPolluteObj = nullptr;
}

Gesso* Gesso::current() { return sCurrentSquid; }
void Gesso::setCurrent(Gesso* squid) { sCurrentSquid = squid; }

// Gives null under any manager that is not a GessoManager. That is why each read of mParams in
// this file carries a fallback number.
GessoParams* Gesso::getGessoParams() const {
  // A squid under another manager (or none) has no squid block.
  const auto* manager = dynamic_cast<const GessoManager*>(getEnemyManager());
  return manager != nullptr ? manager->getGessoParams() : nullptr;
}

void Gesso::trace(const char* event, const Vec& at) const { traceEvent(event, at); }

void Gesso::playAnm(std::int32_t index) { changeBck(index); }

// Spreads the squids over the wait animation so that they do not move in unison. With an end frame
// of 60 and a count of 4, the squid with index 1 starts at frame 15 and index 2 at frame 30. The
// frame is written after playAnm, as it has to apply to the animation just started.
void Gesso::playWaitInStep(std::uint32_t count) {
  playAnm(kAnmWait);
  Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  if (frames == nullptr) return;
  // No squids counted (a squid outside its manager's array): all wait from the start.
  frames->mFrame = count == 0 ? 0.0f
                              : static_cast<float>(frames->mEnd) * static_cast<float>(mManagerIndex) /
                                    static_cast<float>(count);
}

void Gesso::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  // The record's yaw is reduced to a facing along one axis: 90 gives mYawOffset 90, -90 gives 270,
  // and a slanted yaw such as 35 is treated like 90. The sign is kept in mFacingPositive, which
  // sightYaw and the bend read later.
  const float yaw = mRotation.y;
  mFacingPositive = yaw >= 0.0f ? 1 : 0;
  if (yaw == 0.0f || yaw == 180.0f) {
    mAxisAligned = 1;
    mYawOffset = 0.0f;
  } else {
    mAxisAligned = 0;
    mYawOffset = yaw > 0.0f ? 90.0f : 270.0f;
  }
  reset();
  // The facing now lives in mYawOffset, and setModelBaseMtx multiplies it with mRotation. Leaving
  // the record's yaw here would turn the model twice.
  mRotation = {0.0f, 0.0f, 0.0f};
}

LandGesso::LandGesso(const char* name) : Gesso(name) {}
SurfGesso::SurfGesso(const char* name) : Gesso(name) {}

// Gesso::load has already reset the squid under its earlier variant. The variant is set only now,
// so a second reset is needed to choose the mode and default nerve again, this time as a walker.
void LandGesso::load(ZSPInputStream& stream) {
  Gesso::load(stream);
  if (mRecordRefused) return;
  mVariant = kVariantLand;
  reset();
}

void SurfGesso::load(ZSPInputStream& stream) {
  Gesso::load(stream);
  if (mRecordRefused) return;
  mVariant = kVariantSurf;
  reset();
}

void SurfGesso::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The clip flag is dropped before the base runs the pass, so a surf squid out of view still goes
  // through the 0x2 pass as an unclipped one.
  if ((passFlags & 0x2) != 0) mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_CLIPPED);
  TMinorEnemy::perform(passFlags, context);
}

void Gesso::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kOptionFlags;
  // Has to follow the base init, which joins the manager that getGessoParams asks for the block.
  mParams = getGessoParams();
  if (mAnmModel != nullptr) mAnmModel->setJointCallback(kBodyJoint, &Gesso::bendBodyJoint);
  // A second init keeps the drop it already has. When the heap has no room the pointer stays null
  // and the squid works without a drop, so uses of mPolluteObj need a null test.
  if (mPolluteObj == nullptr) {
    mPolluteObj = makeWhole<GessoPolluteObj>();
  }
  if (mPolluteObj != nullptr) {
    mPolluteObj->mGrowToScale = GessoPolluteObj::kGrowTo;
    mPolluteObj->attachTo(this, kDropModel);
  }
  playWaitInStep(mManager != nullptr ? mManager->mCapacity : 0);
}

// The variant alone decides the start: land and surf squids begin as walkers on the rail, others
// anchored with speed factor 0. The height at this moment becomes the anchor, so the position must
// be set before calling. Load, the two variants' loads and appearFromParent all end up here.
void Gesso::reset() {
  sCurrentSquid = this;
  TMarchEnemy::reset();
  const TNerveBase* def = nullptr;
  if (mVariant == kVariantLand || mVariant == kVariantSurf) {
    mMode = kWalker;
    mSpeedFactor = 1.0f;
    def = TMarchEnemyNerveGraphWander::get();
  } else {
    mMode = kAnchored;
    mSpeedFactor = 0.0f;
    def = GessoNerveWait::get();
  }
  mSpine->setDefaultNerve(def);
  mSpine->clearStack();
  mSpine->setNerve(def);
  // Nerves queued before the reset are forgotten; otherwise executeState would push them on top of
  // the fresh default nerve.
  mDeferredCount = 0;
  mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_GROUND_IGNORE_WATER);
  mFellHigh = 0;
  mUpright = 1;
  mAnchorY = mPosition.y;
  mHangOffset = 0.0f;
  mRepeatedHit = false;
  playWaitInStep(mManager != nullptr ? mManager->mCount : 0);
}

// Pushes the queued nerves only after the base has run the state step, so the stack does not
// change under the nerve that asked for them. The count is cleared before the loop, so a request
// made during these pushes would wait for the next call. The last one queued ends up current.
void Gesso::executeState() {
  TMarchEnemy::executeState();
  const std::int32_t n = mDeferredCount;
  mDeferredCount = 0;
  for (std::int32_t i = 0; i < n; ++i) mSpine->pushNerve(mDeferred[i]);
}

// Requests beyond kMaxDeferred are dropped without notice. A single wait step can queue three:
// turn over, turn around and spit.
void Gesso::deferPush(const TNerveBase* nerve) {
  if (mDeferredCount < kMaxDeferred) mDeferred[mDeferredCount++] = nerve;
}

// An anchored squid looks along z (0 or 180) or along x (90 or 270). The answer comes from the two
// facing fields and not from mRotation.y, so it changes only when a turn around has finished, not
// while the squid is turning.
float Gesso::sightYaw() const {
  if (isWalker()) return 0.0f;
  if (mAxisAligned != 0) return mFacingPositive != 0 ? 0.0f : 180.0f;
  return mFacingPositive != 0 ? 90.0f : 270.0f;
}

void Gesso::setModelBaseMtx() {
  // The joint callback receives no squid, so the one whose model is about to be calculated is
  // announced here. Calculating another squid's model without passing through this method first
  // would bend it by this squid's angle.
  sCurrentSquid = this;
  if (isWalker()) {
    TGenericEnemy::setModelBaseMtx();
    return;
  }
  if (calcHeldMatrix()) return;
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  Mtx placed;
  // Adding mHangOffset undoes what checkGroundCollision took off. With the anchor at 500 and an
  // offset of 80, mPosition.y is 420 while the model is still drawn at 500: the actor hangs below
  // the perch but the picture stays attached to it.
  makeRotTransMtx(placed, mPosition.x, mPosition.y + mHangOffset, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  Mtx offset;
  makeRotMtxDeg(offset, 0.0f, mYawOffset, 0.0f);
  MTXMultiplyMatrix(placed, offset, model->mBaseMatrix);
  model->mScale = mScale;
}

// Bends and scales the body joint of an anchored squid. A body angle of 90 means no bend; 150 asks
// for 60 degrees and is held at 40 with the fallback limit, and 70 gives -20. Walkers leave early,
// so their joint keeps its animated pose.
void Gesso::bendBodyJoint(Z3DNode* node, std::int32_t phase) {
  const Gesso* squid = sCurrentSquid;
  if (phase != 0 || squid == nullptr || squid->isWalker()) return;
  const float most = squid->mParams != nullptr ? squid->mParams->mSLBodyAngMax.get() : 40.0f;
  float angle = squid->mBodyAngle - 90.0f;
  if (angle > most) angle = most;
  if (angle < -most) angle = -most;
  Mtx r;
  makeRotMtxDeg(r, angle, 0.0f, 0.0f);
  MTXScaleMatrixRows(r, r, squid->mBodyScale, squid->mBodyScale, squid->mBodyScale);
  ruvio::turnCalcJoint(node, r);
}

void Gesso::checkGroundCollision() {
  if (!isWalker()) {
    // The bend follows the player: the angle between the way to him and the facing axis.
    const Vec p = playerAt();
    const float dx = p.x - mPosition.x, dz = p.z - mPosition.z;
    // The facing axis is reversed for a turned-over squid: facing positive and upright gives 1,
    // facing positive and turned over gives -1.
    const float sign = (mFacingPositive != 0) == (mUpright != 0) ? 1.0f : -1.0f;
    const float fx = mAxisAligned != 0 ? 0.0f : sign, fz = mAxisAligned != 0 ? sign : 0.0f;
    const float cross = fx * dz - fz * dx, dot = fx * dx + fz * dz;
    const float target = std::fabs(angle16ToDeg(atan2S16(dot, cross)));
    // The bend moves half a degree per call and stops exactly on the target. From 89.8 toward 90
    // it becomes 90, not 90.3, so it does not tremble around the goal.
    if (mBodyAngle < target) {
      mBodyAngle = mBodyAngle + kBendStep > target ? target : mBodyAngle + kBendStep;
    } else if (mBodyAngle > target) {
      mBodyAngle = mBodyAngle - kBendStep < target ? target : mBodyAngle - kBendStep;
    }
  }
  // Only kFalling and kWalker reach the base's ground handling. The anchored and turning modes pin
  // the height to the anchor, and kDropping moves the squid by hand with no ground test, so that
  // its own perch cannot catch it.
  switch (mMode) {
    case kAnchored:
      mPosition.y = mAnchorY - mHangOffset;
      return;
    case kTurningOver:
      mHangOffset = 0.0f;
      mPosition.y = mAnchorY;
      return;
    case kDropping:
      mPosition = vec3Add(mPosition, mVelocity);
      mVelocity.y -= getGravity();
      if (mVelocity.y < kMaxFallSpeed) mVelocity.y = kMaxFallSpeed;
      // Dropping ends once the squid is more than 100 below its anchor, or at once with the hit
      // animation for the underside, since that squid has already been moved below the perch by
      // the fall nerve.
      if (curAnm() == kAnmHitDown || mAnchorY > mPosition.y + 100.0f) mMode = kFalling;
      return;
    default:
      TMarchEnemy::checkGroundCollision();
      return;
  }
}

// Off the rails an upright squid falls at half the drop gravity, 0.05 instead of 0.1 with the
// fallback, and a turned-over one at the full value. The kDropping step and willLandInWater both
// use it.
float Gesso::getGravity() const {
  if (isWalker()) return mGravity;
  const float g = mParams != nullptr ? mParams->mSLDropGravityY.get() : 0.1f;
  return mUpright != 0 ? g * 0.5f : g;
}

const char* const* Gesso::getAnmSoundTable() const { return kSquidSoundTable; }

void Gesso::kill() {
  // A turned-over squid ignores the call, and its drop is left alone too. mUpright is 1 again
  // after a flip back up, a reset or a perch fall that ends in walking.
  if (mUpright == 0) return;
  TMarchEnemy::kill();
  if (mPolluteObj != nullptr) mPolluteObj->kill();
}

void Gesso::dropRewards() {
  // The choice of reward hangs on the animation still playing, so startDefeat has to have picked
  // kAnmSurfDeath and nothing may replace it before this runs.
  if (curAnm() != kAnmSurfDeath) {
    TMarchEnemy::dropRewards();
    return;
  }
  if (gpItemManager == nullptr) return;
  if (Item* board = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, kSurfBoardKind, false)) {
    traceDrop("surf-board", *board);
    trace("surf-board", board->mPosition);
  }
}

void Gesso::adjustMove() {
  // touchRuvio sets the timer to 1; it counts up once per call and falls back to 0 when it passes
  // 200, that is on the 200th call. While it is not 0, watchRuvio does nothing.
  if (mAttackTimer > 0 && ++mAttackTimer > kAttackPause) mAttackTimer = 0;
  const bool airborne = (mLiveFlag & LIVE_AIRBORNE) != 0;
  if (airborne) {
    if (mPosition.y > mGroundHeight + kHighFall && mSpine->getCurrentNerve() != TMarchEnemyNerveWalkStart::get())
      mFellHigh = 1;
    return;
  }
  // A fall from more than 250 above the ground earns a landing animation, but only if the squid
  // comes down while wandering or chasing. With another nerve current the mark is simply cleared,
  // so that the animation cannot turn up later.
  if (mFellHigh != 0) {
    const TNerveBase* current = mSpine->getCurrentNerve();
    if (current == TMarchEnemyNerveGraphWander::get() || current == TMarchEnemyNerveChaseRuvio::get())
      mSpine->pushNerve(GessoNerveLand::get());
  }
  mFellHigh = 0;
}

void Gesso::hitByWater(HitActor*) {
  const TNerveBase* current = mSpine->getCurrentNerve();
  // Noted before the early return below, because a paralysed squid ignores the hit otherwise.
  // GessoNerveParalysed uses the mark to stay down for one more loop.
  if (current == GessoNerveParalysed::get()) mRepeatedHit = true;
  mWaterHitTimer = 0;
  if (current == TMinorEnemyNerveDie::get() || current == GessoNerveFall::get() ||
      current == GessoNerveParalysed::get() || mMode == kTurningOver) {
    return;
  }
  if (mMode != kAnchored) {
    mSpine->pushNerve(GessoNerveParalysed::get());
    return;
  }
  // Only an upright squid is thrown away from the player; the fall nerve moves a turned-over one
  // straight down. Both horizontal parts get a magnitude of at least 5: pushed along x at the
  // fallback speed, the squid gets x = 12 and z = -5, since a zero part counts as negative.
  if (mUpright != 0) {
    const float speed = mParams != nullptr ? mParams->mSLHitWaterSpXZ.get() : 12.0f;
    const float up = mParams != nullptr ? mParams->mSLHitWaterSpY.get() : 5.0f;
    const Vec d = awayFromPlayer(mPosition, {1.0f, 0.0f, 0.0f});
    mVelocity = {atLeast(d.x * speed, kMinKnockSpeed), d.y * up, atLeast(d.z * speed, kMinKnockSpeed)};
    mPosition.y += 2.0f;
    mLiveFlag |= LIVE_AIRBORNE;
    trace("knocked-off", mPosition);
  }
  mSpine->pushNerve(GessoNerveFall::get());
}

// An anchored squid hurts on contact. A walker first queues a punch over an attack wait, so the
// wait follows the punch, and damage falls only when the punch animation passes frame 10. A
// paralysed walker in its loop animation does no harm.
void Gesso::touchRuvio() {
  if (!isWalker()) {
    attackRuvio();
    mAttackTimer = 1;
    return;
  }
  const TNerveBase* current = mSpine->getCurrentNerve();
  if (current != GessoNervePunch::get() && current != GessoNerveParalysed::get() && current != TMinorEnemyNerveDie::get()) {
    mAttackTimer = 1;
    mSpine->pushNerve(TMarchEnemyNerveAttackWait::get());
    mSpine->pushNerve(GessoNervePunch::get());
  }
  // Read again on purpose: after the pushes above the punch is already current, so the first touch
  // takes this branch and not the contact damage below.
  if (mSpine->getCurrentNerve() == GessoNervePunch::get()) {
    if (mAnmModel != nullptr && curAnm() == kAnmPunch && mAnmModel->bckPassedFrame(10.0f)) attackRuvio();
  } else if (curAnm() != kAnmParalysisLoop) {
    attackRuvio();
  }
}

bool Gesso::blocksPlayer() const {
  if (curAnm() != kAnmParalysisLoop) return false;
  return !(playerAt().y > mPosition.y + 50.0f);
}

const HitActor* Gesso::playerLink(bool holdsPlayer) const {
  const TLiveActor* link = holdsPlayer ? mHeldObj : mHolder;
  if (link == nullptr) return getPlayerActor();
  return link;
}

void Gesso::startWander() { playAnm(kAnmRun); }

// Turning over sets mHangOffset to 0, so each wait sets it again for the side the squid is now on.
// Turned over, it hangs by mDamageHeight below the anchor.
void Gesso::setWaitAnm() {
  if (isWalker() || mUpright != 0) {
    playAnm(kAnmWait);
    mHangOffset = 0.0f;
  } else {
    playAnm(kAnmWaitDown);
    mHangOffset = mDamageHeight;
  }
}

// On water the squid is just hidden and no death animation plays. A surf squid gets its own death
// animation, and with it the board reward, unless it stands on deadly ground; having no ground
// polygon at all does not rule it out.
void Gesso::startDefeat() {
  if (isWaterTriangle(mGroundPoly)) {
    mLiveFlag |= LIVE_HIDDEN;
    return;
  }
  const bool surf = mVariant == kVariantSurf && (mGroundPoly == nullptr || !isDeadlyTriangle(mGroundPoly));
  playAnm(surf ? kAnmSurfDeath : kAnmDeath);
}

void Gesso::emitDefeatEffect() {
  if (mPolluteObj != nullptr) mPolluteObj->kill();
  TMarchEnemy::emitDefeatEffect();
}

void Gesso::appearFromParent(TLiveActor* parent) {
  TMarchEnemy::appearFromParent(parent);
  mVariant = kVariantLand;
  reset();
}

void Gesso::onFindRuvio() {
  if ((mBehaviourFlags & kBehaveBackToRail) != 0) {
    TMarchEnemy::onFindRuvio();
    return;
  }
  targetRuvio();
  mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  mSpine->pushNerveAfter(TMarchEnemyNerveChaseRuvio::get());
  // The search animation is added only while its timer is 0, so losing and finding the player
  // again in quick succession does not replay it. walkByKind runs the timer down.
  if (mSearchTimer == 0) {
    mSpine->pushNerveAfter(GessoNerveSearch::get());
    mSearchTimer = 1;
  }
}

void Gesso::walkByKind(std::int32_t kind, float factor) {
  // The squid moves only after frame 20 of the current animation, so its walk advances in pushes
  // instead of gliding.
  if (getAnmFrameValue(kAnmBck) > 20.0f) TMarchEnemy::walkByKind(kind, factor);
  if (kind == 2) checkSpit();
  // Counts 1 to 300 and then returns to 0; a timer at 0 stays there until onFindRuvio starts it.
  // It advances only on calls to this method, so time spent in nerves that do not walk does not
  // count.
  mSearchTimer = mSearchTimer > 0 && mSearchTimer < kSearchPause ? mSearchTimer + 1 : 0;
}

bool Gesso::isChaseTargetFar() const { return TMarchEnemy::isChaseTargetFar(); }

void Gesso::watchRuvio() {
  if (mAttackTimer != 0) return;
  const Vec p = playerAt();
  const float yaw = sightYaw();
  const float from[3] = {mPosition.x, mPosition.y, mPosition.z};
  const float to[3] = {p.x, p.y, p.z};
  const float length = mParams != nullptr ? mParams->mSLSearchLengthOnObj.get() : 500.0f;
  const float fan = mParams != nullptr ? mParams->mSLSearchAngleOnObj.get() : 180.0f;
  const float aware = mParams != nullptr ? mParams->mSLSearchAwareOnObj.get() : 500.0f;
  const bool seen = isInSightFan(from, yaw, to, length, fan, aware);
  // The squid wants to be on the side of its perch that faces the player: upright at 300 with him
  // at 250, it turns down. Within 10 units of his height neither case holds, which keeps it from
  // flipping back and forth.
  const bool facing = (mUpright != 0 && mPosition.y > p.y + 10.0f) || (mUpright == 0 && mPosition.y < p.y - 10.0f);
  if (seen && facing) {
    // The mode and hit flag change now although the nerve is pushed later, so water is already
    // ignored in between. GessoNerveTurnOver must run to its end to undo both.
    mHitFlags |= kHitNoCheck;
    mMode = kTurningOver;
    deferPush(GessoNerveTurnOver::get());
    if (mUpright != 0) mLiveFlag |= kNoShadowFlag;
    mAttackTimer = 0;
  }
  updateDistToRuvio();
  const float turnLength = mParams != nullptr ? mParams->mSLTurnLength.get() : 300.0f;
  if (mDistToRuvio < turnLength && mUpright != 0 && !isInSightFan(from, yaw, to, length, fan, 0.0f))
    deferPush(GessoNerveTurnAround::get());
}

void Gesso::checkSpit() {
  ++mSpitTimer;
  const std::int32_t interval = mParams != nullptr ? mParams->mSLPollutionInterval.get() : 300;
  // The timer goes on counting while the spit waits for the animation to end, so with an interval
  // of 300 the earliest spit is on the 301st call. It is cleared only when the player is in the
  // fan; until then each animation end tries again.
  if (!isAnmEnd(kAnmBck) || mSpine->getCurrentNerve() == GessoNerveSpit::get() || mSpitTimer <= interval) return;
  const Vec p = playerAt();
  const float from[3] = {mPosition.x, mPosition.y, mPosition.z};
  const float to[3] = {p.x, p.y, p.z};
  const float length = mParams != nullptr ? mParams->mSLPollutionLength.get() : 200.0f;
  const float fan = mParams != nullptr ? mParams->mSLSearchAngleOnObj.get() : 180.0f;
  if (!isInSightFan(from, sightYaw(), to, length, fan, 0.0f)) return;
  mSpitTimer = 0;
  // The squid has just one drop object and uses it again, so a drop still in flight disappears
  // when the next spit begins.
  if (mPolluteObj != nullptr) mPolluteObj->kill();
  deferPush(GessoNerveSpit::get());
}

// Scatters the aim by up to 100 on x and z: a random 0.75 gives +50, 0.25 gives -50. The velocity
// comes from the same gravity parameter the drop uses in an ordinary throw, so a different value
// in one place would make the arc miss the target. A turned-over squid aims with speed 0.
void Gesso::aimPolluteObj() {
  Vec target = playerAt();
  target.z += gameRandUnit() * 200.0f - 100.0f;
  target.x += gameRandUnit() * 200.0f - 100.0f;
  mAimTarget = target;
  const float speed = mParams != nullptr ? mParams->mSLPolluteObjSpeed.get() : 5.0f;
  const float gravity = mParams != nullptr ? mParams->mSLPolluteObjGravity.get() : 0.01f;
  const float to[3] = {target.x, target.y, target.z};
  const float from[3] = {mPosition.x, mPosition.y, mPosition.z};
  float out[3];
  calcJumpVelocity(to, from, mUpright != 0 ? speed : 0.0f, gravity, kMaxFallSpeed, out);
  mThrowVelocity = {out[0], out[1], out[2]};
}

void Gesso::throwPolluteObj() {
  // A squid on the underside lets the drop fall, whatever vertical speed the aim produced.
  if (mMode == kAnchored && mUpright == 0) mThrowVelocity.y = -3.0f;
  GessoPolluteObj* drop = mPolluteObj;
  if (drop == nullptr) return;
  drop->mVelocity = mThrowVelocity;
  drop->throwOut();
  drop->mRotation.y = headingDeg(mAimTarget.x - mPosition.x, mAimTarget.z - mPosition.z, true);
  Vec mouth;
  getJointPos(kMouthJoint, &mouth);
  // An anchored squid keeps its facing in mYawOffset, a walker entirely in mRotation.y. At yaw 90
  // the drop starts 100 further along x from the mouth, with z unchanged.
  const float yaw = mRotation.y + (isWalker() ? 0.0f : mYawOffset);
  drop->mPosition = {mouth.x + kMouthReach * sinDegTable(yaw), mouth.y, mouth.z + kMouthReach * cosDegTable(yaw)};
  traceEvent("spit", drop->mPosition, drop->mVelocity);
}

// Runs the flight ahead for at most 50 steps, or until it passes below the current ground height,
// and then asks the map what lies there. mVelocity must already hold the throw. The ground is
// probed from two head heights above the end point, because the last step may have gone through
// the surface. Without a map the answer is no.
bool Gesso::willLandInWater() const {
  Vec p = mPosition;
  Vec v = mVelocity;
  const float g = getGravity();
  for (std::int32_t i = 0; i < kWillLandSteps && !(p.y < mGroundHeight); ++i) {
    v.y -= g;
    if (v.y < kMaxFallSpeed) v.y = kMaxFallSpeed;
    p = vec3Add(p, v);
  }
  const TMap* map = TMap::current();
  if (map == nullptr) return false;
  const TCollisionTriangle* ground = getNoGroundTriangle();
  const float head = getParams() != nullptr ? getParams()->mSLHeadHeight.get() : mBodyHeight;
  map->checkGround(p.x, p.y + 2.0f * head, p.z, &ground);
  return isWaterTriangle(ground);
}

// ---- nerves -------------------------------------------------------------------------------------

bool GessoNerveWait::execute(TSpineBase* spine) const {
  Gesso& e = gessoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("wait");
    e.setWaitAnm();
  }
  // Both calls only queue nerves, and the wait never ends by itself, so it stays on the stack
  // under whatever they start.
  e.watchRuvio();
  e.checkSpit();
  return false;
}

bool GessoNerveTurnOver::execute(TSpineBase* spine) const {
  Gesso& e = gessoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("turn-over");
    e.playAnm(e.mUpright != 0 ? Gesso::kAnmTurnDown : Gesso::kAnmTurnUp);
    return false;
  }
  // Up to here the squid is in kTurningOver and cannot be hit. The side flips only now, so the
  // animation choice above still saw the old one. The shadow was switched off before going down
  // and comes back only after coming up.
  if (!e.isAnmEnd(kAnmBck)) return false;
  e.mHitFlags &= ~HitActor::kHitNoCheck;
  e.mMode = Gesso::kAnchored;
  e.mUpright = e.mUpright != 0 ? 0 : 1;
  if (e.mUpright != 0) e.mLiveFlag &= ~kNoShadowFlag;
  e.trace(e.mUpright != 0 ? "flip-up" : "flip-down", e.mPosition);
  return true;
}

bool GessoNerveTurnAround::execute(TSpineBase* spine) const {
  Gesso& e = gessoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("turn-around");
    e.playAnm(Gesso::kAnmTurnRound);
    e.mTurnAngle = 0.0f;
    e.mHitFlags |= HitActor::kHitNoCheck;
  }
  // Turns 7.2 degrees a step, about 25 steps for half a turn, with the body held unbent at 90. The
  // facing flag changes only after the animation has ended too, so sight keeps using the old
  // direction throughout the turn.
  if (e.mTurnAngle + kTurnStep <= 180.0f) {
    e.mRotation.y += kTurnStep;
    e.mBodyAngle = 90.0f;
    e.mTurnAngle += kTurnStep;
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  e.mTurnAngle = 0.0f;
  e.mFacingPositive = e.mFacingPositive != 0 ? 0 : 1;
  e.mHitFlags &= ~HitActor::kHitNoCheck;
  return true;
}

bool GessoNerveSpit::execute(TSpineBase* spine) const {
  Gesso& e = gessoOf(spine);
  const std::int32_t step = spine->getStep();
  // Aims on steps 0 and 1, each time with new scatter; the velocity from step 1 is the one
  // throwPolluteObj uses.
  if (step < 2) e.aimPolluteObj();
  if (step == 0) {
    e.traceNerve("spit");
    e.playAnm(e.isWalker() || e.mUpright != 0 ? Gesso::kAnmSpit : Gesso::kAnmSpitDown);
    if (gParticleManager != nullptr && e.mAnmModel != nullptr && e.mAnmModel->mModel != nullptr) {
      Z3DModelInstance* model = e.mAnmModel->mModel;
      if (model->mJointMatrices != nullptr && model->mModel != nullptr && Gesso::kMouthJoint < model->mModel->mJointCount)
        gParticleManager->emitAndBindToMtx(kSpitEffect, model->mJointMatrices[Gesso::kMouthJoint], 0, &e);
    }
    if (e.mPolluteObj != nullptr) e.mPolluteObj->hold();
    return false;
  }
  const bool spitting = e.curAnm() == Gesso::kAnmSpit || e.curAnm() == Gesso::kAnmSpitDown;
  // The test for a spit animation keeps another animation passing the same frame number from
  // releasing the drop.
  if (spitting && e.mAnmModel != nullptr && e.mAnmModel->bckPassedFrame(static_cast<float>(Gesso::kThrowFrame)))
    e.throwPolluteObj();
  return e.isAnmEnd(kAnmBck);
}

namespace {

// A nerve that plays one animation and ends with it.
bool playOnce(TSpineBase* spine, const char* name, std::int32_t anm) {
  Gesso& e = gessoOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve(name);
    e.playAnm(anm);
    return false;
  }
  return e.isAnmEnd(kAnmBck);
}

}  // namespace

bool GessoNervePunch::execute(TSpineBase* spine) const { return playOnce(spine, "punch", Gesso::kAnmPunch); }

bool GessoNerveSearch::execute(TSpineBase* spine) const { return playOnce(spine, "search", Gesso::kAnmSearch); }

// adjustMove pushes this nerve while mFellHigh is set; clearing it at the end keeps the landing
// from being asked for again.
bool GessoNerveLand::execute(TSpineBase* spine) const {
  if (!playOnce(spine, "land", Gesso::kAnmHighLand)) return false;
  gessoOf(spine).mFellHigh = 0;
  return true;
}

bool GessoNerveParalysed::execute(TSpineBase* spine) const {
  Gesso& e = gessoOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("paralysed");
    e.mRepeatedHit = false;
    const Vec d = vec3NormalisedOrZero(vec3Sub(e.mPosition, playerAt()));
    // The velocity must be set before willLandInWater, which flies it ahead. If that ends in water
    // the paralysis is skipped and the fall nerve takes over.
    e.mVelocity = {4.0f * d.x, 5.0f, 4.0f * d.z};
    e.mKnockVelocity = e.mVelocity;
    e.mPosition.y += 2.0f;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    if (e.willLandInWater()) {
      spine->pushNerveAfter(GessoNerveFall::get());
      return true;
    }
    e.playAnm(Gesso::kAnmParalysisStart);
    return false;
  }
  if (e.isAnmEnd(kAnmBck)) {
    switch (e.curAnm()) {
      case Gesso::kAnmParalysisStart:
        e.playAnm(Gesso::kAnmParalysisLoop);
        break;
      case Gesso::kAnmParalysisLoop: {
        // The nerve's age is checked only when a loop ends, so the squid stays down for the wait
        // time rounded up to whole loops. One hit or several since the last check buy a single
        // extra loop, as the mark is cleared when spent.
        const std::int32_t wait = e.getMinorParams() != nullptr ? e.getMinorParams()->mSLFreezeWait.get() : 300;
        if (step <= wait) {
          e.playAnm(Gesso::kAnmParalysisLoop);
        } else if (e.mRepeatedHit) {
          e.mRepeatedHit = false;
          e.playAnm(Gesso::kAnmParalysisLoop);
        } else {
          e.playAnm(Gesso::kAnmParalysisEnd);
        }
        break;
      }
      case Gesso::kAnmParalysisEnd:
        return true;
      default:
        break;
    }
  }
  const bool airborne = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0;
  if (airborne) {
    // On each landing the knock keeps 0.3 of its upward speed: from 5 it bounces at 1.5, then at
    // 0.45, and then stays down because 0.45 is under the limit. Each bounce also restores the
    // full horizontal speed from mKnockVelocity.
    if (e.mWalkTargetActor != nullptr && e.mWalkTargetActor == getPlayerActor()) e.turnToTarget(e.mTurnSpeed);
  } else if (e.mKnockVelocity.y >= kSettledBounce) {
    e.mKnockVelocity.y *= kBounceKeep;
    e.mVelocity = e.mKnockVelocity;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.trace("bounce", e.mPosition);
  } else if (e.curAnm() == Gesso::kAnmParalysisLoop) {
    emitAt(kParalysisEffect, e.mPosition, 1, &e);
  }
  return false;
}

bool GessoNerveFall::execute(TSpineBase* spine) const {
  Gesso& e = gessoOf(spine);
  const bool onGround = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0;
  if (spine->getStep() == 0) {
    e.traceNerve("fall");
    e.setWalkTarget(playerAt());
    // Stored at the start because mMode changes during the nerve. A perch fall that asked isWalker
    // again later could switch to the other branch halfway.
    e.mFallAsWalker = e.isWalker();
    if (e.mFallAsWalker) {
      const Vec d = awayFromPlayer(e.mPosition, {0.0f, 0.0f, 1.0f});
      e.mVelocity = {d.x * 4.0f, 0.0f, d.z * 4.0f};
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      e.playAnm(Gesso::kAnmHit);
    } else {
      if (e.mUpright != 0) {
        e.playAnm(Gesso::kAnmHit);
      } else {
        e.playAnm(Gesso::kAnmHitDown);
        e.mPosition.y -= kDropFromPerch;
      }
      e.mMode = Gesso::kDropping;
    }
    e.mLiveFlag |= kNoShadowFlag;
  } else if (!e.mFallAsWalker) {
    const std::int32_t anm = e.curAnm();
    if (anm == Gesso::kAnmHit || anm == Gesso::kAnmHitDown) {
      // Fades the drawing offset instead of cutting it, so the model of a turned-over squid slides
      // onto its real position: 100, 80, 64 and so on.
      e.mHangOffset *= kFallDamp;
      if (e.isAnmEnd(kAnmBck)) {
        e.mMode = Gesso::kFalling;
        e.playAnm(Gesso::kAnmFallLoop);
      }
    } else if (anm == Gesso::kAnmFallLoop) {
      e.mHangOffset *= kFallDamp;
      if (onGround && e.mMode == Gesso::kFalling) {
        // Tested before the landing animation, so a squid that comes down in water splashes and
        // dies and does not become a walker.
        if (isWaterTriangle(e.mGroundPoly)) {
          e.splashIntoWater();
          spine->pushNerveAfter(TMinorEnemyNerveDie::get());
          return true;
        }
        if (e.isAnmEnd(kAnmBck)) e.playAnm(Gesso::kAnmLand);
      }
    } else if (anm == Gesso::kAnmLand) {
      e.mLiveFlag &= ~kNoShadowFlag;
      // A walker's matrix takes no notice of mYawOffset, so the offset and the rotation are eased
      // toward 0 while the landing plays. Without this the model would snap round when the mode
      // changes.
      e.mYawOffset *= kFallDamp;
      e.mRotation = {e.mRotation.x * kFallDamp, e.mRotation.y * kFallDamp, e.mRotation.z * kFallDamp};
      if (e.isAnmEnd(kAnmBck)) {
        // The squid has left its perch for good: later water hits paralyse it instead of knocking
        // it off. mUpright is set as well because kill and setWaitAnm go by it.
        e.mMode = Gesso::kWalker;
        e.mSpeedFactor = 1.0f;
        e.mRotation = {0.0f, 0.0f, 0.0f};
        e.mUpright = 1;
        spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
        e.trace("walker", e.mPosition);
        return true;
      }
    }
  } else if (e.isAnmEnd(kAnmBck)) {
    // The walker's fall moves on only when an animation ends: hit, then a toss at 6 outward and 5
    // up, then the fall loop until it is on the ground, then landing and back to wandering. Water
    // is looked for at those moments too.
    const std::int32_t anm = e.curAnm();
    if (anm == Gesso::kAnmHit) {
      const Vec d = awayFromPlayer(e.mPosition, {0.0f, 0.0f, 1.0f});
      e.mVelocity = {d.x * 6.0f, 5.0f, d.z * 6.0f};
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      e.playAnm(Gesso::kAnmFallLoop);
    } else if (onGround) {
      if (isWaterTriangle(e.mGroundPoly)) {
        e.splashIntoWater();
        spine->pushNerveAfter(TMinorEnemyNerveDie::get());
        return true;
      }
      if (anm == Gesso::kAnmLand) {
        spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
        return true;
      }
      if (anm == Gesso::kAnmFallLoop) e.playAnm(Gesso::kAnmLand);
    }
  }
  e.mVelocity.x *= kSlide;
  e.mVelocity.z *= kSlide;
  return false;
}

// ---- the goop drop ------------------------------------------------------------------------------

GessoPolluteObj::GessoPolluteObj(const char* name) : TThrownObjBase(name) { mGrowToScale = kGrowTo; }

void GessoPolluteObj::attachTo(TGenericEnemy* owner, const char* modelName) {
  TThrownObjBase::attachTo(owner, modelName);
  // Joined once, even if attached again. The flag also tells the squid's destructor that the drop
  // is no longer its to delete.
  if (!mInSceneGroup) {
    if (TViewObjPtrListT* group = findSceneEnemyGroup()) {
      group->append(this);
      mInSceneGroup = true;
    }
  }
  setupHit(kActorKind, 1, 0x80000000u, 10.0f, 10.0f, 10.0f, 10.0f);
  calcBoundRadius();
  mHitFlags &= ~kHitNoCheck;
  mState = kIdle;
  mGroundPoly = getNoGroundTriangle();
}

float GessoPolluteObj::getGravity() const {
  const Gesso* owner = squid();
  const GessoParams* params = owner != nullptr ? owner->mParams : nullptr;
  if (params == nullptr) return 0.01f;
  return owner->mStraightThrow != 0 ? params->mSLPolluteObjLinerG.get() : params->mSLPolluteObjGravity.get();
}

void GessoPolluteObj::hold() {
  TThrownObjBase::hold();
  mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_DEAD);
  if (mAnmModel != nullptr) mAnmModel->setBck("gero_run_loop1");
}

void GessoPolluteObj::throwOut() {
  mState = kFirstFlight;
  // The same drop is thrown again and again, so the traces of its last landing are cleared: frozen
  // ground, step counter, dead flag and switched-off hit checks.
  mGroundFrozen = false;
  mCounter = 0;
  mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_DEAD);
  if (mAnmModel != nullptr) {
    mAnmModel->setBck("gero_run1");
    mAnmModel->setBck("gero_run_loop1");
  }
  mHitFlags &= ~kHitNoCheck;
  mScale = {mGrowToScale, mGrowToScale, mGrowToScale};
}

void GessoPolluteObj::followOwner() {
  const Gesso* owner = squid();
  if (owner == nullptr) return;
  // For a clipped squid the mouth joint is not consulted; the drop waits at a fixed 200 above its
  // owner.
  if ((owner->mLiveFlag & LIVE_CLIPPED) != 0) {
    mPosition = {owner->mPosition.x, owner->mPosition.y + kClippedHold, owner->mPosition.z};
    return;
  }
  Vec mouth;
  owner->getJointPos(Gesso::kMouthJoint, &mouth);
  Vec ahead = {0.0f, 0.0f, 0.0f};
  // The whole velocity is normalised, height included, so a steep throw reaches less far ahead:
  // (3, 4, 0) puts the drop 60 in front of the mouth, not 100. Without horizontal speed it sits at
  // the mouth itself.
  if (mVelocity.x != 0.0f || mVelocity.z != 0.0f) ahead = vec3NormalisedOrZero(mVelocity);
  mPosition = {mouth.x + 100.0f * ahead.x, mouth.y, mouth.z + 100.0f * ahead.z};
}

void GessoPolluteObj::setModelBaseMtx() {
  TThrownObjBase::setModelBaseMtx();
  if (mGroundFrozen) return;
  startMapObjSoundAt(kFlightSound, mPosition);
  emitAt(kFlightEffect, mPosition, 1, this);
}

void GessoPolluteObj::checkTouch() {
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    const HitActor* touched = mHitList[i];
    if (touched == nullptr || touched->mActorKind != kActorKindPlayer) continue;
    sendPlayerMessage(this, kMsgDamage);
    kill();
    // Stops at the first player entry, so a hit list naming him twice still sends one damage
    // message.
    return;
  }
}

// Counts the steps since landing: effects and sound on the first, the goop stamp and a push
// downward at kStampFrame, then sinking until 30 below the ground, and back to idle at kHideFrame,
// ready to be thrown again.
void GessoPolluteObj::onLanded() {
  ++mCounter;
  if (mCounter == 1) {
    for (std::int32_t id : kLandEffects) emitAt(id, mPosition, 0, this);
    startMapObjSoundAt(kLandSound, mPosition);
    if (const Gesso* owner = squid()) owner->trace("landed", mPosition);
  }
  if (mCounter == kStampFrame) {
    mVelocity.y = -15.0f;
    if (TPollution* goop = TPollution::current()) goop->stamp(1, mPosition.x, mPosition.y, mPosition.z, kStampSize);
    // The drop has sunk below the ground it landed on by now: the goop model goes on that ground
    // (asked from below it, the ground probe would find none and the model would never show).
    const Vec onGround = {mPosition.x, mPosition.y > mGroundHeight ? mPosition.y : mGroundHeight, mPosition.z};
    Gesso* owner = squid();
    if (owner != nullptr) owner->trace("goop", onGround);
    if (auto* manager = owner != nullptr ? dynamic_cast<GessoManager*>(owner->getEnemyManager()) : nullptr)
      manager->stampPolluteModel(onGround, mScale);
  }
  if (mPosition.y < mGroundHeight - 30.0f) {
    mVelocity.y = 0.0f;
    mHitFlags |= kHitNoCheck;
  }
  if (mCounter >= kHideFrame) {
    mState = kIdle;
    mCounter = 0;
    mHitFlags |= kHitNoCheck;
  }
}

// ---- goop models --------------------------------------------------------------------------------

void GessoGoopModel::onPlaced(const Mtx) {
  TAnmModel* model = mFollower != nullptr ? mFollower->mModel : nullptr;
  if (model == nullptr) return;
  model->setBckByIndex(Gesso::kAnmGoopSpread);
  // The animation starts over at frame 0 on each placement, so a model that was shown before
  // spreads out again.
  if (Z3DFramePlayer* frames = model->getAnmFrameCtrl(kAnmBck)) frames->mFrame = 0.0f;
}

// ---- the manager --------------------------------------------------------------------------------

GessoManager::GessoManager(const char* name) : TMinorEnemyManager(name) { Gesso::setCurrent(nullptr); }

GessoManager::~GessoManager() {
  // The group's part slots hold these same pointers, and the manager is the one that deletes them.
  // mParams is only a view of the block that mOwnParams owns, so it is cleared and not deleted.
  for (GessoGoopModel*& part : mGoopParts) {
    delete part;
    part = nullptr;
  }
  delete mPolluteModels;
  mPolluteModels = nullptr;
  mParams = nullptr;
}

void GessoManager::load(ZSPInputStream& stream) {
  // The block first: the squids the manager makes read it as they are made.
  if (mOwnParams == nullptr) mOwnParams.reset(new (std::nothrow) GessoParams());
  mParams = mOwnParams.get();
  TMinorEnemyManager::load(stream);
}

void GessoManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"geso_model1.bmd", 0x10230000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* GessoManager::createEnemy() {
  return makeWhole<Gesso>();
}

void GessoManager::initEnemyGroup() { createPolluteModels(); }

void GessoManager::createPolluteModels() {
  if (mPolluteModels != nullptr) return;
  // The models follow the first squid's animations: without one there is nothing to bind them to
  // (drops still stamp goop).
  TLiveActor* first = mCount > 0 ? mActors[0] : nullptr;
  if (first == nullptr) return;
  mPolluteModels = new (std::nothrow) TSharedPartsGroup(kGoopModels, kGoopGroupName);
  // A group without room for its slots is given up at once, so a non-null mPolluteModels means the
  // slots can be written.
  if (mPolluteModels == nullptr || !mPolluteModels->allocate()) {
    delete mPolluteModels;
    mPolluteModels = nullptr;
    return;
  }
  mGoopModelData = createSharedModelData(kGoopModelFile, 0x10220000);
  if (mGoopModelData == nullptr) return;
  for (std::int32_t i = 0; i < kGoopModels; ++i) {
    mGoopParts[i] = new (std::nothrow) GessoGoopModel(first, 0, mGoopModelData, kGoopModelName);
    mPolluteModels->mParts[i] = mGoopParts[i];
  }
}

void GessoManager::stampPolluteModel(const Vec& point, const Vec& scale) {
  if (mPolluteModels != nullptr) mPolluteModels->placeNext(point, scale);
}

void GessoManager::clipEnemies(const TGfxContext& context) {
  const GessoParams* params = getGessoParams();
  const float far = params != nullptr ? params->mSLFarClip.get()
                                      : (gConductor != nullptr ? gConductor->mParams.mEnemyFarClip.get() : 5000.0f);
  const float radius = params != nullptr ? params->mSLClipRadius.get() : kMissingClipRadius;
  clipActors(context, far, radius);
  const CPolarSubCamera* camera = gpCamera;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    const auto* squid = dynamic_cast<const Gesso*>(mActors[i]);
    // Drops are clipped on their own position, since a thrown one may be in view while its squid
    // is not. Idle drops are passed over, and without a camera a flying drop counts as visible.
    GessoPolluteObj* drop = squid != nullptr ? squid->mPolluteObj : nullptr;
    if (drop == nullptr || drop->mState == TThrownObjBase::kIdle) continue;
    // The frustum planes are the ones clipActors just computed.
    if (camera != nullptr && !isSphereInViewFrustum(context, drop->mPosition, radius)) {
      drop->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    } else {
      drop->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED);
    }
  }
}

void GessoManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Starts each pass with no current squid, so a pointer left from an earlier pass cannot bend a
  // body. The drops come after the squids because a held drop takes its place from its owner's
  // mouth joint.
  Gesso::setCurrent(nullptr);
  TMinorEnemyManager::perform(passFlags, context);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* squid = dynamic_cast<Gesso*>(mActors[i]);
    if (squid != nullptr && squid->mPolluteObj != nullptr) squid->mPolluteObj->perform(passFlags, context);
  }
  if (mPolluteModels != nullptr) mPolluteModels->perform(passFlags, context);
}

// ---- makers -------------------------------------------------------------------------------------

TNameRef* makeGesso(const char* defaultName) { return makeWhole<Gesso>(defaultName); }
TNameRef* makeLandGesso(const char* defaultName) { return makeWhole<LandGesso>(defaultName); }
TNameRef* makeSurfGesso(const char* defaultName) { return makeWhole<SurfGesso>(defaultName); }
TNameRef* makeGessoManager(const char* defaultName) { return new (std::nothrow) GessoManager(defaultName); }
