/*
 * Runs a trap along a map wire. init creates the wire point that also serves as ground-check hook,
 * so it has to exist when the record is loaded, since placeOnWire then binds it to the wire and
 * starts the nerve the scene asks for. The nerves set mFrameMove from wire direction, mDirection,
 * speed and water push, or grow, shrink and wait. control handles contacts with other traps and
 * the player, and setModelBaseMtx draws the trap rolling about the wire. A trap that finds no wire
 * is hidden and left idle.
 */
#include "Enemy/WireTrap.h"

#include <cmath>
#include <new>

#include "Enemy/Launcher.h"
#include "Enemy/MinorEnemy.h"
#include "Map/objects/MapWirePoint.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr char kWireTrapTraceFamily[] = "enemy7";
constexpr char kWireTrapModel[] = "wire_trap.bmd";
constexpr std::uint32_t kWireTrapModelLoadFlags = 0x10210000;
constexpr std::uint32_t kWireTrapModelFlags = 3;
constexpr char kWireTrapColourMat[] = "_mat_1";
constexpr std::uint32_t kWireTrapColourReg = 3;
constexpr std::int32_t kWireTrapSparkA = 400;
constexpr std::int32_t kWireTrapSparkB = 401;
constexpr char kWireTrapSparkPathA[] = "/scene/wireTrap/zpa/ms_wrt_biri_a.zpa";
constexpr char kWireTrapSparkPathB[] = "/scene/wireTrap/zpa/ms_wrt_biri_b.zpa";
constexpr std::int32_t kWireTrapWaterEffect = 231;
constexpr std::uint32_t kWireTrapWaterSound = 0x6802;
constexpr std::uint32_t kWireTrapHumSound = 0x20BF;
constexpr std::int32_t kWireTrapKillEffectA = 228;
constexpr std::int32_t kWireTrapKillEffectB = 230;
constexpr std::uint32_t kWireTrapMsgTake = 4;
constexpr std::uint32_t kWireTrapMsgRelease = 7;
constexpr std::uint32_t kWireTrapMsgLetGo = 8;
constexpr std::uint32_t kWireTrapMsgShock = 9;
constexpr std::uint32_t kWireTrapMsgHide = 11;
constexpr std::uint32_t kWireTrapMsgWater = 15;
constexpr float kWireTrapStartParam = 0.01f;
constexpr float kWireTrapDegToRad = 0.017453294f;
constexpr GXColorS10 kWireTrapRed = {210, 20, 15, 0};
constexpr GXColorS10 kWireTrapBlue = {15, 20, 210, 0};

WireTrap& wireTrapOf(TSpineBase* spine) { return *static_cast<WireTrap*>(spine->getOwner()); }

void wireTrapScaledBound(std::int32_t effect, const Vec* at, std::uint8_t mode, const void* owner, const Vec& scale) {
  if (gParticleManager == nullptr) return;
  if (ZPAParticleEmitter* e = gParticleManager->emitAndBindToPos(effect, at, mode, owner)) {
    e->mGlobalScale = scale;
    e->mGlobalParticleScale[0] = scale.x;
    e->mGlobalParticleScale[1] = scale.y;
  }
}

// Called by the slide and loop nerves and by followPlayer, so the cooldown stands still while a
// trap waits at an end, grows or shrinks.
void wireTrapCountDown(WireTrap& e) {
  if (e.mBumpCooldown > 0) --e.mBumpCooldown;
}

}  // namespace

WireTrapParams::WireTrapParams(const char* path) : TGenericEnemyParams(path, false) { load(); }

// ---- the trap -----------------------------------------------------------------------------------

WireTrap::WireTrap(const char* name) : TGenericEnemy(name) {}

WireTrap::~WireTrap() {
  // The hook is the wire point itself under a second pointer. It is unhooked before the delete so
  // that the base destructor does not find a dangling hook.
  if (mGroundCheckHook == mWirePoint) mGroundCheckHook = nullptr;
  delete mWirePoint;
}

WireTrapParams* WireTrap::getTrapParams() const { return static_cast<WireTrapParams*>(getParams()); }

void WireTrap::trace(const char* event) const {
  if (!port::trace_family_on(kWireTrapTraceFamily)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kWireTrapTraceFamily, "%s %s at %.3f %.3f %.3f", event, hex, mPosition.x, mPosition.y, mPosition.z);
}

void WireTrap::traceNerve(TSpineBase* spine, const char* nerve) const {
  // Reports the first step alone, so a nerve that runs for many frames gives one trace line.
  if (spine->getStep() != 0 || !port::trace_family_on(kWireTrapTraceFamily)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kWireTrapTraceFamily, "nerve %s %s at %.3f %.3f %.3f", hex, nerve, mPosition.x, mPosition.y,
                     mPosition.z);
}

void WireTrap::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kWireTrapModel, kWireTrapModelFlags);
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr && mAnmModel->mModel->mModel != nullptr &&
      mAnmModel->mModel->mModel->mMaterialNames != nullptr) {
    const std::int32_t m = mAnmModel->mModel->mModel->mMaterialNames->indexOf(kWireTrapColourMat);
    // Passes the address of mColour, not its value, so the member has to live as long as the
    // material callback.
    if (m >= 0) setMatTevColorCB(mAnmModel->mModel, static_cast<std::uint32_t>(m), kWireTrapColourReg, &mColour);
  }
  if (mWirePoint == nullptr) mWirePoint = new (std::nothrow) TMapWirePoint();
  mGroundCheckHook = mWirePoint;
  // Idles until placeOnWire has chosen the real nerve.
  if (mSpine != nullptr) mSpine->initNerve(TLauncherNerveEmpty::get());
  setupHit(kActorKind, 2, kHitFlags, 20.0f, 30.0f, 40.0f, 40.0f);
  mHitFlags &= ~static_cast<std::uint32_t>(kHitNoCheck);
  registerParticleOnce(kWireTrapSparkPathA, kWireTrapSparkA);
  registerParticleOnce(kWireTrapSparkPathB, kWireTrapSparkB);
}

void WireTrap::load(ZSPInputStream& stream) {
  TGenericEnemy::load(stream);
  // After a refused base record the four values are not read.
  if (mRecordRefused) return;
  loadTrapRecord(stream);
}

bool WireTrap::loadTrapRecord(ZSPInputStream& stream) {
  const std::int32_t speed = ZSGReadS32(stream);
  const std::int32_t start = ZSGReadS32(stream);
  const std::int32_t endWait = ZSGReadS32(stream);
  const std::int32_t colour = ZSGReadS32(stream);
  // Checked once after the four reads; no member has been set from them yet, so a short record
  // leaves no half-loaded values.
  if (stream.hasError()) {
    char hex[96];
    enemyNameHex(mName, hex, sizeof hex);
    OSPrintReport("[enemy] %s: the wire trap's record ends before its four values; the trap stays dead\n", hex);
    mRecordRefused = true;
    mLiveFlag |= LIVE_DEAD;
    return false;
  }
  // The scene stores tenths: 25 means 2.5 units per frame.
  mSpeed = static_cast<float>(speed) / 10.0f;
  // Kept as the scene gives it (past the s16 range it names no nerve either).
  mStartNerve = start == -1 ? static_cast<std::int16_t>(kStartSlide)
                            : static_cast<std::int16_t>(start < -32768 ? -32768 : (start > 32767 ? 32767 : start));
  if (mStartNerve < kStartSlide || mStartNerve > kStartFollow) {
    // Said once here: a trap left without a nerve would report its broken chain every frame.
    char hex[96];
    enemyNameHex(mName, hex, sizeof hex);
    OSPrintReport("[enemy] %s: the wire trap's start value %d names no nerve; the trap stays where it is\n", hex,
                  static_cast<int>(mStartNerve));
  }
  mEndWait = endWait;
  setColor(colour);
  // Comes last because it starts the nerve named by mStartNerve and needs the rotation from the
  // base record.
  placeOnWire();
  return true;
}

void WireTrap::placeOnWire() {
  if (mWirePoint == nullptr || !mWirePoint->setToWireAt(mPosition)) {
    // Nothing to run on: no hook, no nerve, out of sight and out of the hit checks.
    if (mGroundCheckHook == mWirePoint) mGroundCheckHook = nullptr;
    mWithoutWire = true;
    mLiveFlag |= LIVE_HIDDEN | LIVE_NO_GROUND_CHECK;
    mHitFlags |= kHitNoCheck;
    if (mSpine != nullptr) {
      // The stack is emptied too, or an older nerve could come back after the empty one.
      mSpine->clearStack();
      mSpine->setNerve(TLauncherNerveEmpty::get());
    }
    char hex[96];
    enemyNameHex(mName, hex, sizeof hex);
    OSPrintReport("[enemy] %s: no wire serves the wire trap at %.1f %.1f %.1f; it stays idle and hidden\n", hex,
                  mPosition.x, mPosition.y, mPosition.z);
    trace("no-wire");
    return;
  }
  mWithoutWire = false;
  mGroundCheckHook = mWirePoint;
  setNerveByIndex(mStartNerve);
  const Vec facing = {sinDegTable(mRotation.y), 0.0f, cosDegTable(mRotation.y)};
  const Vec& d = mWirePoint->mWireDir;
  // Picks the way along the wire that agrees with the placed heading. Facing (1, 0, 0) on a wire
  // running (-1, 0, 0) gives -1, so the trap still sets off toward positive x. A heading square to
  // the wire gives 1.
  mDirection = facing.x * d.x + facing.y * d.y + facing.z * d.z >= 0.0f ? 1.0f : -1.0f;
  // Full size from the start, so the loop nerve begins by sliding instead of growing.
  mGrowScale = 1.0f;
}

void WireTrap::setColor(std::int32_t colourSwitch) { mColour = colourSwitch == -1 ? kWireTrapRed : kWireTrapBlue; }

void WireTrap::setNerveByIndex(std::int32_t index) {
  if (mSpine == nullptr) return;
  mSpine->clearStack();
  switch (index) {
    case kStartSlide: mSpine->setNerve(WireTrapNerveSlide::get()); break;
    case kStartLoop: mSpine->setNerve(WireTrapNerveLoop::get()); break;
    case kStartFollow: mSpine->setNerve(WireTrapNerveFollow::get()); break;
    default: mSpine->setNerve(TLauncherNerveEmpty::get()); break;
  }
  // The loop nerve looks at the size only at step 0, and traceNerve reports only there.
  mSpine->mStep = 0;
}

float WireTrap::waterFactor() const {
  // The push fades with the timer. With a push of 0.9 the factor is 1.9 at timer 30 and 1.45 at
  // 15; with -0.9 it is 0.1 and 0.55, so water from the front nearly stops the trap and then lets
  // it pick up again.
  return mWaterTimer <= 0 ? 1.0f : 1.0f + mWaterPush * static_cast<float>(mWaterTimer) / 30.0f;
}

Vec WireTrap::getVelocity() const {
  if (mWirePoint == nullptr) return {0.0f, 0.0f, 0.0f};
  const float k = mDirection * waterFactor() * mSpeed;
  const Vec& d = mWirePoint->mWireDir;
  return {d.x * k, d.y * k, d.z * k};
}

void WireTrap::moveAlongWire() { mFrameMove = getVelocity(); }

bool WireTrap::isAtEnd() const { return mWirePoint != nullptr && mWirePoint->isAtWireEnd(mPosition, mDirection); }

bool WireTrap::grow() {
  mHitFlags |= kHitNoCheck;
  const WireTrapParams* params = getTrapParams();
  const float frames = static_cast<float>(params != nullptr ? params->mScaleTimerMax.get() : 60);
  // With 60 frames the size rises by 1/60 per call, and the trap cannot be hit until it is full
  // size. A setting of 0 gives an infinite step, which the test below turns into full size at
  // once.
  mGrowScale += 1.0f / frames;
  if (mGrowScale < 1.0f) return false;
  mGrowScale = 1.0f;
  mHitFlags &= ~static_cast<std::uint32_t>(kHitNoCheck);
  return true;
}

bool WireTrap::shrink() {
  mHitFlags |= kHitNoCheck;
  const WireTrapParams* params = getTrapParams();
  const float frames = static_cast<float>(params != nullptr ? params->mScaleTimerMax.get() : 60);
  mGrowScale -= 1.0f / frames;
  if (mGrowScale > 0.0f) return false;
  mGrowScale = 0.0f;
  mHitFlags &= ~static_cast<std::uint32_t>(kHitNoCheck);
  // The jump to the start happens at size zero, so it is not seen. The loop nerve grows the trap
  // again there.
  moveToStart();
  trace("back-to-start");
  return true;
}

void WireTrap::moveToStart() {
  // The start is the end the trap moves away from: parameter 0.01 when it runs forward, 0.99
  // otherwise, just inside the wire's end.
  if (mWirePoint != nullptr) mWirePoint->getPositionAt(&mPosition, mDirection > 0.0f ? kWireTrapStartParam : 1.0f - kWireTrapStartParam);
}

void WireTrap::followPlayer() {
  if (!isPlayerOnWire() || mWirePoint == nullptr) return;
  wireTrapCountDown(*this);
  const Vec* player = currentPlayerPosition();
  if (player == nullptr) return;
  const Vec& w = mWirePoint->mWireDir;
  // The player's offset measured along the wire. With the wire along x and the player 50 further
  // on, d is 50 and the trap goes forward; at 0 the direction is 0 and it stands still. How far
  // away the player is does not change the speed.
  const float d = (player->x - mPosition.x) * w.x + (player->y - mPosition.y) * w.y + (player->z - mPosition.z) * w.z;
  mDirection = d < 0.0f ? -1.0f : (d > 0.0f ? 1.0f : 0.0f);
  mFrameMove = getVelocity();
}

// Follows mScale but not mGrowScale, which is why grow and shrink switch the hit checks off
// instead of relying on a smaller hit size.
void WireTrap::updateHitSize() {
  mAttackRadius = 20.0f * mScale.x;
  mAttackHeight = 30.0f * mScale.y;
  mDamageRadius = 40.0f * mScale.x;
  mDamageHeight = 40.0f * mScale.y;
  calcBoundRadius();
}

void WireTrap::bump(const Vec& own, const Vec& other) {
  // Only traps that started with the slide nerve react. The cooldown keeps one contact from
  // turning the trap back and forth while the two still overlap.
  if (mBumpCooldown > 0 || mStartNerve != kStartSlide || mSpine == nullptr) return;
  mBumpCooldown = kBumpCooldown;
  // A negative dot product means the two move against each other, as 3 and -3 do, so this one
  // turns. Moving the same way, it keeps its direction. In both cases it waits before sliding on.
  if (own.x * other.x + own.y * other.y + own.z * other.z < 0.0f) {
    mDirection = -mDirection;
    trace("bump-turn");
  } else {
    trace("bump");
  }
  mSpine->pushNerve(WireTrapNerveEndWait::get());
}

void WireTrap::control() {
  if (mWaterTimer > 0) {
    // The push is cleared together with the last tick, so none is left once the timer is at zero.
    if (mWaterTimer == 1) mWaterPush = 0.0f;
    --mWaterTimer;
  }
  updateHitSize();
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* partner = mHitList[i];
    if (partner == nullptr) continue;
    if (partner->mActorKind == kActorKind && partner != this) {
      auto* other = dynamic_cast<WireTrap*>(partner);
      if (other == nullptr) continue;
      // Both velocities are taken before either bump, because bump may flip mDirection. With 3 and
      // -3, a velocity read after the first turn would be -3, and the other trap would see equal
      // directions and not turn.
      const Vec own = getVelocity();
      const Vec theirs = other->getVelocity();
      bump(own, theirs);
      other->bump(theirs, own);
    } else if (partner->mActorKind == kPlayerKind) {
      sendPlayerMessage(this, kWireTrapMsgShock);
    }
  }
  TLiveActor::control();
  startMapObjSoundAt(kWireTrapHumSound, mPosition);
}

bool WireTrap::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case kWireTrapMsgTake:
      // A trap that is already taken hands the message on to the base class, as does a release
      // when nobody holds it.
      if (mTaker != nullptr) break;
      mHitFlags |= kHitNoCheck;
      mTaker = sender;
      // mTaker can be any sender, while mHolder is set only when that sender is a live actor.
      if (auto* live = dynamic_cast<TLiveActor*>(sender)) mHolder = live;
      return true;
    case kWireTrapMsgRelease:
    case kWireTrapMsgLetGo:
      if (mTaker == nullptr) break;
      mTaker = nullptr;
      mHolder = nullptr;
      return true;
    case kWireTrapMsgHide:
      kill();
      return true;
    case kWireTrapMsgWater:
      hitByWater();
      return true;
    default:
      break;
  }
  return TGenericEnemy::receiveMessage(sender, message);
}

void WireTrap::hitByWater() {
  wireTrapScaledBound(kWireTrapWaterEffect, &mPosition, 0, nullptr, {1.0f, 1.0f, 1.0f});
  startMapObjSoundAt(kWireTrapWaterSound, mPosition);
  mWaterTimer = kWaterFrames;
  const Vec* player = currentPlayerPosition();
  const Vec from = player != nullptr ? *player : mPosition;
  const Vec w = mWirePoint != nullptr ? mWirePoint->mWireDir : Vec{0.0f, 0.0f, 0.0f};
  // Positive when the trap moves away from the player. With the trap at x 100, the player at 0 and
  // the wire along x, direction 1 gives 100 and speeds it up, direction -1 gives -100 and slows it
  // down. Without a player the sum is 0, which counts as water from behind.
  const float s = mDirection * (w.x * (mPosition.x - from.x) + w.y * (mPosition.y - from.y) + w.z * (mPosition.z - from.z));
  const WireTrapParams* params = getTrapParams();
  const float rate = params != nullptr ? params->mInWaterPowerRate.get() : 0.9f;
  mWaterPush = s >= 0.0f ? rate : -rate;
  trace(s >= 0.0f ? "water-behind" : "water-front");
}

void WireTrap::kill() {
  // A second kill does nothing, so the effects and the trace come once.
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  mLiveFlag |= LIVE_DEAD;
  mHitFlags |= kHitNoCheck;
  if (mSpine != nullptr) {
    mSpine->clearStack();
    mSpine->setNerve(TLauncherNerveEmpty::get());
  }
  wireTrapScaledBound(kWireTrapKillEffectA, &mPosition, 0, nullptr, {1.0f, 1.0f, 1.0f});
  wireTrapScaledBound(kWireTrapKillEffectB, &mPosition, 0, nullptr, {1.0f, 1.0f, 1.0f});
  trace("killed");
}

void WireTrap::setModelBaseMtx() {
  // While held, the base class places the model, without the sparks and without the roll.
  if (mTaker != nullptr) {
    TGenericEnemy::setModelBaseMtx();
    return;
  }
  wireTrapScaledBound(kWireTrapSparkA, &mPosition, 1, this, mScale);
  wireTrapScaledBound(kWireTrapSparkB, &mPosition, 1, this, mScale);
  Vec t = {0.0f, 0.0f, 0.0f};
  if (mWirePoint != nullptr && mWirePoint->getWire() != nullptr) mWirePoint->stepAlongWire(&t, mPosition, mDirection);
  t = {t.x * mDirection, t.y * mDirection, t.z * mDirection};
  Mtx r;
  MTXMakeIdentity(r);
  calcRotMtxFromDir(r, t, {0.0f, 1.0f, 0.0f});
  Quaternion q;
  mtxToQuat(r, &q);
  // mRotation.z serves as the roll angle. Adding 360 before the remainder keeps it from going
  // negative: were the step 5, a roll of 1 would become 356, not -4.
  mRotation.z = floatRemainder(mRotation.z - kSpinStep + 360.0f, 360.0f);
  const float half = mRotation.z * kWireTrapDegToRad * 0.5f;
  const float s = std::sin(half), c = std::cos(half);
  // q x (0, 0, s, c): the roll about the wire's tangent.
  const Quaternion rolled = {q.x * c + q.y * s, q.y * c - q.x * s, q.z * c + q.w * s, q.w * c - q.z * s};
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  MTXMakeFromQuaternion(model->mBaseMatrix, &rolled);
  // The position is filled in after the quaternion call, which writes the matrix.
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y;
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = {mGrowScale * mScale.x, mGrowScale * mScale.y, mGrowScale * mScale.z};
}

// ---- nerves -------------------------------------------------------------------------------------

bool WireTrapNerveSlide::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "slide");
  wireTrapCountDown(e);
  if (e.isAtEnd()) {
    // Turned before the wait, so that when the slide resumes isAtEnd asks about the opposite end
    // and the trap can leave this one.
    e.mDirection = -e.mDirection;
    // The nerve pushed last runs first: wait, then slide again.
    spine->pushNerveAfter(WireTrapNerveSlide::get());
    spine->pushNerveAfter(WireTrapNerveEndWait::get());
    e.trace("turn");
    return true;
  }
  e.moveAlongWire();
  return false;
}

bool WireTrapNerveLoop::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "loop");
  // A trap shrunk to nothing comes back here: it grows, waits, then enters this nerve again at
  // full size and slides.
  if (spine->getStep() == 0 && e.mGrowScale < 1.0f) {
    spine->pushNerveAfter(WireTrapNerveLoop::get());
    spine->pushNerveAfter(WireTrapNerveGoWait::get());
    spine->pushNerveAfter(WireTrapNerveGrow::get());
    return true;
  }
  wireTrapCountDown(e);
  if (e.isAtEnd()) {
    // Runs as shrink, end wait, loop. The direction stays, since shrink puts the trap back at the
    // start of the same run.
    spine->pushNerveAfter(WireTrapNerveLoop::get());
    spine->pushNerveAfter(WireTrapNerveEndWait::get());
    spine->pushNerveAfter(WireTrapNerveShrink::get());
    return true;
  }
  e.moveAlongWire();
  return false;
}

bool WireTrapNerveFollow::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "follow");
  e.followPlayer();
  return false;
}

bool WireTrapNerveEndWait::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "end-wait");
  // With mEndWait 30 the wait ends at step 31; a negative value ends it at step 0.
  return spine->getStep() > e.mEndWait;
}

bool WireTrapNerveGrow::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "grow");
  return e.grow();
}

bool WireTrapNerveShrink::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "shrink");
  return e.shrink();
}

bool WireTrapNerveGoWait::execute(TSpineBase* spine) const {
  WireTrap& e = wireTrapOf(spine);
  e.traceNerve(spine, "go-wait");
  const WireTrapParams* params = e.getTrapParams();
  return spine->getStep() > (params != nullptr ? params->mGoTimerMax.get() : 90);
}

// ---- the manager --------------------------------------------------------------------------------

WireTrapManager::WireTrapManager(const char* name) : EnemyManager(name) {}

WireTrapManager::~WireTrapManager() = default;

void WireTrapManager::load(ZSPInputStream& stream) {
  // Made before the base load, and kept if a block is already there.
  if (mParams == nullptr) mParams = new (std::nothrow) WireTrapParams();
  EnemyManager::load(stream);
}

void WireTrapManager::makeModelDataList() {
  // Static, so the rows outlive this call; the row with the null name closes the table.
  static const ModelRow kModels[] = {{kWireTrapModel, kWireTrapModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}
