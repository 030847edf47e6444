// The monument statue and the town bells.
#include "MapObj/TownBells.h"

#include <cmath>
#include <new>

#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/StandIns.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/console/mtx/mtx.h"

namespace {

constexpr std::uint32_t kBellHeroKind = 0x80000001u;
// Horizontal vectors shorter than this have no usable direction. The statue then takes no push,
// and ring() falls back to a fixed axis instead of dividing by a length near zero.
constexpr float kShortVector = 0.00195f;

// The signed shortest turn from `from` to `to`, degrees in (−180, 180].
float shortestTurn(float from, float to) {
  // fmod keeps the sign of its first argument, so d lies between -360 and 360 and a single
  // correction is enough. From 350 to 10, d is -340 and becomes 20; from 10 to 350, it is 340 and
  // becomes -20.
  float d = std::fmod(to - from, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

}  // namespace

// ---- Shared ---------------------------------------------------------------------------------------

void TownWaterTarget::initMapObj() {
  MapObjBase::initMapObj();
  if (mAnmModel != nullptr) mAnmModel->unlockMaterials();
  const TFlagStore* flags = TFlagStore::instance();
  const bool done = flags != nullptr && flags->getBit(mDoneFlag);
  mKonstColor.a = done ? 0 : kFullAlpha;
  mHitsLeft = done ? 0 : kHits;
  // The material is given the address of mKonstColor, so the alpha that takeHit() writes later
  // shows without another call here.
  if (Z3DModelInstance* model = mapObjModel(*this)) setMatKonstColorCB(model, 0, 0, &mKonstColor);
  mHitFlags &= ~kHitNoCheck;
}

// True is returned for one hit only, since later calls stop at the first test; the callers rely on
// this to start the shine once. The integer division reaches zero early: 999 hits left give alpha
// 99, and 9 or fewer give 0 although the target still needs hits.
bool TownWaterTarget::takeHit() {
  if (mHitsLeft <= 0) return false;
  --mHitsLeft;
  mKonstColor.a = static_cast<std::uint8_t>(mHitsLeft * kFullAlpha / kHits);
  return mHitsLeft == 0;
}

// ---- Monument -------------------------------------------------------------------------------------

void MonumentShine::initMapObj() {
  TownWaterTarget::initMapObj();
  // Set here and nowhere else, so it means the target was already done at set-up. A statue emptied
  // during play keeps mDone at 0 and can still run its closing spin.
  mDone = isDone() ? 1 : 0;
}

// Water that comes after the last hit still splashes and sounds, but no longer changes the spin. A
// sender without a drop position is refused with false.
bool MonumentShine::hitByWater(HitActor* sender) {
  const Vec* drop = getDropPosition(sender);
  if (drop == nullptr) return false;
  if (gParticleManager != nullptr) gParticleManager->emit(kSplashEffect, drop, 0, this);
  startMapObjSoundAt(kHitSound, *drop);
  if (isDone()) return true;
  // The side the water strikes, seen from the hero, decides the way it turns.
  if (const TRuvio* hero = getPlayerActor()) {
    // Both vectors start at the statue, and the sign of their cross product tells on which side of
    // the hero's line the drop landed. With the hero at (0, 10) and the drop at (1, 9) in x and z,
    // the product is 10 and the push is positive.
    const float hx = hero->mPosition.x - mPosition.x, hz = hero->mPosition.z - mPosition.z;
    const float wx = drop->x - mPosition.x, wz = drop->z - mPosition.z;
    if (std::sqrt(hx * hx + hz * hz) >= kShortVector && std::sqrt(wx * wx + wz * wz) >= kShortVector)
      mSpin += hz * wx - hx * wz > 0.0f ? kPush : -kPush;
  }
  if (takeHit()) {
    if (gpItemManager != nullptr)
      gpItemManager->makeShineAppearWithDemo(kShineName, kShineCamera, mPosition.x, mPosition.y, mPosition.z);
    startSoundNoPosGated(kShineSound);
    traceMapObj("mapobj9", "monument-emptied", *this);
  }
  return true;
}

// This runs in stages: free spin while hits remain, slowing down after the last hit, counting
// wraps until mTurns is 2, then the approach to the initial angle. mTurns at 3 ends it.
void MonumentShine::executeState() {
  MapObjBase::executeState();
  if (mDone != 0 || mTurns > 2) return;
  // The decay also bounds the speed: with one push per pass in the same direction, mSpin levels
  // off near 0.004 / 0.0008, about 5 degrees a pass.
  mSpin *= kDecay;
  mFrameTurn.y = mSpin;
  if (!isDone()) {
    // The direction is remembered only while hits remain, so the closing turns keep the way of the
    // last spin even when mSpin has faded to almost nothing.
    mSpinDir = mSpin > 0.0f ? 1 : -1;
    return;
  }
  if (std::fabs(mSpin) >= kSettleSpeed) {
    mRotation.y = wrapDegrees360(mRotation.y);
    return;
  }
  if (mTurns == 2) {
    const float target = mInitialRot.y + 360.0f * static_cast<float>(mSpinDir);
    const float d = shortestTurn(mRotation.y, target);
    const float step = mSpinDir > 0 ? std::fmin(kSettleStep, d) : std::fmax(-kSettleStep, d);
    // The step shrinks to the remaining angle near the target, and exactly zero left is what
    // closes the sequence.
    if (step == 0.0f) mTurns = 3;
    mFrameTurn.y += step;
    return;
  }
  mFrameTurn.y += kSettleStep * static_cast<float>(mSpinDir);
  const float next = mRotation.y + mFrameTurn.y;
  // Leaving 0 to 360 counts as a turn. At rotation 359.95 with a frame turn of 0.15, next is
  // 360.1, so 360 is taken off the rotation and mTurns rises by one. Going below zero gives a
  // floor of -1, which adds 360 and also counts one.
  if (next < 0.0f || next > 360.0f) {
    const float wraps = std::floor(next / 360.0f);
    mRotation.y -= wraps * 360.0f;
    // Three wraps end the spin: a record's far-out angle counts as three, not as an s32 overflow.
    const float count = std::fabs(wraps);
    mTurns += count < 3.0f ? static_cast<std::int32_t>(count) : 3;
  }
}

// ---- Bells ----------------------------------------------------------------------------------------

BellBrenzo::BellBrenzo(const char* name, std::int32_t kind)
    : TownWaterTarget(name, kind == kKindTV ? 0x10060u : 0x10061u), mKind(kind) {}

void BellBrenzo::initMapObj() {
  TownWaterTarget::initMapObj();
  standin::mpSetupBell(isPolice());
}

void BellBrenzo::ring(const Vec& point) {
  // Only the speed is tested, not the angle, so a bell that is momentarily slow at the end of a
  // swing can be rung again.
  if (std::fabs(mSwingSpeed) > kRingableBelow) return;
  const float x = mPosition.z - point.z, z = point.x - mPosition.x;
  const float length = std::sqrt(x * x + z * z);
  // The axis is horizontal and at right angles to the line from the bell to the point. The
  // self-ring point, 100 ahead in z, gives x = -100 and z = 0, hence the axis (-1, 0, 0).
  mSwingAxis = length < kShortVector ? Vec{1.0f, 0.0f, 0.0f} : Vec{x / length, 0.0f, z / length};
  mSwingSpeed -= kRingPush;
  mSelfRingTimer = kSelfRingFrames + static_cast<std::int32_t>(gameRandUnit() * static_cast<float>(kSelfRingSpread));
  standin::mpRingBell(isPolice());
  traceMapObj("mapobj9", "bell-rung", *this, point);
}

void BellBrenzo::touchPlayer(HitActor* actor) {
  if (actor != nullptr) ring(actor->mPosition);
}

// Whatever message the hero sends only rings the bell and is answered with false; other senders go
// to the base class.
bool BellBrenzo::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (sender != nullptr && sender->mActorKind == kBellHeroKind) {
    ring(sender->mPosition);
    return false;
  }
  return MapObjBase::receiveMessage(sender, message);
}

bool BellBrenzo::hitByWater(HitActor* sender) {
  const Vec* drop = getDropPosition(sender);
  if (drop == nullptr) return false;
  if (gParticleManager != nullptr) gParticleManager->emit(kSplashEffect, drop, 0, this);
  if (isDone()) return true;
  if (takeHit()) {
    const bool tv = mKind == kKindTV;
    // シャイン（ブレンツォ鐘テレビ局用）, ブレンツォ鐘テレビ局カメラ; シャイン（ブレンツォ鐘警察署用）, ブレンツォ鐘警察署カメラ
    const char* shine = tv ? "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x83\x75\x83\x8C\x83\x93\x83\x63\x83\x48\x8F\xE0"
                             "\x83\x65\x83\x8C\x83\x72\x8B\xC7\x97\x70\x81\x6A"
                           : "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x83\x75\x83\x8C\x83\x93\x83\x63\x83\x48\x8F\xE0"
                             "\x8C\x78\x8E\x40\x8F\x90\x97\x70\x81\x6A";
    const char* camera = tv ? "\x83\x75\x83\x8C\x83\x93\x83\x63\x83\x48\x8F\xE0\x83\x65\x83\x8C\x83\x72\x8B\xC7\x83\x4A"
                              "\x83\x81\x83\x89"
                            : "\x83\x75\x83\x8C\x83\x93\x83\x63\x83\x48\x8F\xE0\x8C\x78\x8E\x40\x8F\x90\x83\x4A\x83\x81"
                              "\x83\x89";
    if (gpItemManager != nullptr)
      gpItemManager->makeShineAppearWithDemo(shine, camera, mPosition.x, mPosition.y, mPosition.z);
    startSoundNoPosGated(kShineSound);
  }
  return true;
}

void BellBrenzo::executeState() {
  // The timer counts only once the hits are gone. It starts at 0, so a bell that was never rung
  // rings on its first pass after that. If ring() refuses because the bell is moving, the timer
  // stays at or below zero and each following pass tries again.
  if (isDone() && --mSelfRingTimer <= 0) ring({mPosition.x, mPosition.y, mPosition.z + kSelfRingAhead});
  MapObjBase::executeState();
  // A pendulum step: the pull works against the angle, and the new speed moves the bell in the
  // same pass.
  float a = mSwingSpeed - kPull * sinDegTable(mSwingAngle);
  mSwingAngle += a;
  // The angle is not clamped, only the speed is reversed. At -29.9 with a = -0.3 the bell reaches
  // -30.2 and dings; the next pass moves it about 0.305 back inside, so one strike gives one ding.
  if (std::fabs(mSwingAngle) > kSwingLimit) {
    a = -a;
    startMapObjSoundAt(kDings[isDone() ? 1 : 0][mDingSide], mPosition);
    mDingSide ^= 1;
  }
  mSwingSpeed = a * kSwingKeep;
}

void BellBrenzo::setModelBaseMtx() {
  MapObjBase::setModelBaseMtx();
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr) return;
  Mtx swing;
  MTXMakeRotationAboutAxis(swing, &mSwingAxis, degToRad(mSwingAngle));
  // The swing is multiplied on the right, so it turns the model about its own origin before the
  // base class's placement applies.
  MTXMultiplyMatrix(model->mBaseMatrix, swing, model->mBaseMatrix);
}

// Both makers return null when the allocation fails, because of std::nothrow.
TNameRef* makeMonumentShine(const char* defaultName) { return new (std::nothrow) MonumentShine(defaultName); }
TNameRef* makeBellBrenzo(const char* defaultName, std::int32_t kind) {
  return new (std::nothrow) BellBrenzo(defaultName, kind);
}
