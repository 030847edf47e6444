// Dandelion fluff: drift, sway, sinking, the wind of the manager and its cycle of current fluffs.
#include "MapObj/Fluff.h"

#include <cmath>
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "MapObj/MapObjData.h"
#include "port/console/os/os.h"

// Each fluff reads this in drift(), while the manager's states raise and calm it. Being static, it
// outlives the manager, so the constructor and the destructor both zero it; otherwise the next
// stage's fluffs would start in the old wind.
Vec FluffManager::sWind = {0.0f, 0.0f, 0.0f};

namespace {

float sinDegrees(float degrees) { return std::sin(degToRad(degrees)); }

}  // namespace

// ---- Fluff ----------------------------------------------------------------------------------------

void Fluff::initMapObj() {
  MapObjBase::initMapObj();
  mDamageRadius = kDamageRadius;
}

// Serves the first start and each return. drift() works x and z out afresh from home, sway and
// drift in each frame, so home is set along with the position, and the old drift is zeroed lest
// the last flight shift the new one.
void Fluff::appear() {
  makeObjAppeared();
  // Growing, it is caught by its small radius; grown, by its record's sizes.
  mDamageRadius = kDamageRadius;
  const Vec home = mFluffManager != nullptr ? mFluffManager->randomHome() : mInitialPos;
  mPosition = mInitialPos = home;
  mScale = {kTinyScale, kTinyScale, kTinyScale};
  mDrift[0] = mDrift[1] = 0.0f;
  mWindFactor = 0.2f + 0.8f * gameRandUnit();
  // The sway's direction is fixed here from the yaw; a later change of mRotation.y does not alter
  // it until the next appear().
  mYawSin = sinDegrees(mRotation.y);
  mYawCos = std::cos(degToRad(mRotation.y));
  mSwayAngle = 360.0f * gameRandUnit();
  mSwayStep = 0.3f;
  mState = kStateGrowing;
}

void Fluff::releaseHanging() {
  HitActor* hanging = mHanging;
  if (hanging == nullptr) return;
  // Both links go before the actor hears of it, so that its answer finds nothing to release again.
  mHanging = nullptr;
  auto* live = dynamic_cast<TLiveActor*>(hanging);
  if (live != nullptr && live->mHolder == this) live->mHolder = nullptr;
  hanging->receiveMessage(this, kMsgLost);
}

bool Fluff::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgHang && sender != nullptr && mState != kStateDead) {
    mHanging = sender;
    return true;
  }
  return MapObjBase::receiveMessage(sender, message);
}

// Starts the way out but does not remove the fluff: executeState() takes it through shrinking and
// a wait of 240 to a new appear().
void Fluff::kill() {
  releaseHanging();
  mState = kStateShrinking;
}

bool Fluff::hitByWater(HitActor* sender) {
  const Vec* drop = getDropPosition(sender);
  if (drop == nullptr) return false;
  Vec d = {drop->x - mPosition.x, drop->y - mPosition.y, drop->z - mPosition.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A drop at the fluff's very centre has no direction to push it in.
  if (length > 0.0f) {
    // A hit adds a push of the same size whatever the drop's distance. With a factor of 1 and
    // damping of 0.95, a drop straight to the +x side moves the fluff 1 + 0.95 + 0.9025 and so on,
    // about 20 units in all, towards -x.
    mPushVelocity.x -= mPushFactor * d.x / length;
    mPushVelocity.y -= mPushFactor * d.y / length;
    mPushVelocity.z -= mPushFactor * d.z / length;
  }
  return true;
}

void Fluff::drift() {
  mPosition.y -= mSinkSpeed;
  if (mPosition.y < 0.0f) {
    mPosition.y = kRespawnY;
    releaseHanging();
  }
  const Vec& w = FluffManager::sWind;
  mDrift[0] += w.x * mWindFactor + mPushVelocity.x;
  mDrift[1] += w.z * mWindFactor + mPushVelocity.z;
  mPushVelocity.x *= mDamping;
  mPushVelocity.y *= mDamping;
  mPushVelocity.z *= mDamping;
  const float sway = mSwayRadius * sinDegrees(mSwayAngle);
  // At yaw 0 the two factors are 1 and -1, so the swing runs along a diagonal. Their combined
  // length is the square root of 2 at any yaw, so a radius of 300 swings about 424 units to each
  // side.
  mPosition.x = mInitialPos.x + (mYawCos + mYawSin) * sway + mDrift[0];
  mPosition.z = mInitialPos.z + (mYawSin - mYawCos) * sway + mDrift[1];
  mPosition.y += w.y * mWindFactor;
  if (w.x * w.x + w.y * w.y + w.z * w.z <= kStillWind) {
    mSwayAngle += mSwayStep;
    if (mSwayAngle > 360.0f) mSwayAngle -= 360.0f;
  }
  // The hero is lowered by the sink alone; this line passes on neither the sideways drift nor the
  // wind's lift.
  if (mHanging != nullptr && mHanging == getPlayerActor()) mHanging->mPosition.y -= mSinkSpeed;
}

void Fluff::executeState() {
  MapObjBase::executeState();
  if (mState == kStateDead) return;
  drift();
  switch (mState) {
    case kStateFloating: {
      const TMap* map = TMap::current();
      // A hit from above makes this negative, and damping shrinks it without changing its sign, so
      // the ground test stays on for many frames after one such hit.
      if (mPushVelocity.y < 0.0f) {
        const TCollisionTriangle* ground = nullptr;
        const float groundY =
            map != nullptr ? map->checkGroundAt({mPosition.x, mPosition.y, mPosition.z}, &ground) : kLowest;
        if (mPosition.y < kLowest || groundY > mPosition.y - mSinkSpeed) {
          kill();
          break;
        }
      }
      if ((map != nullptr && map->isTouchingWall(mPosition.x, mPosition.y, mPosition.z, kWallRadius)) ||
          std::fabs(mPosition.x) > kLimitX || std::fabs(mPosition.z) > kLimitZ)
        kill();
      break;
    }
    case kStateGrowing: {
      const float s = mScale.x + kGrowStep;
      mScale = {s, s, s};
      if (s > 1.0f) {
        mScale = {1.0f, 1.0f, 1.0f};
        mState = kStateFloating;
        setHitSize(0);
      }
      break;
    }
    case kStateShrinking: {
      const float s = mScale.x - kShrinkStep;
      mScale = {s, s, s};
      if (s < kGoneBelow) {
        if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kGoneEffect, &mPosition, 0, this);
        startMapObjSoundAt(kGoneSound, mPosition);
        mScale = {kTinyScale, kTinyScale, kTinyScale};
        mTimer = kAwayFrames;
        mState = kStateAway;
      }
      break;
    }
    case kStateAway:
      if (mTimer > 0) break;
      mRotation.y = 360.0f * gameRandUnit();
      appear();
      mRidden = 0;
      // The first fluff back from its wait fills an empty next slot and stays dead until
      // startNextCurrent() calls appear() on it.
      if (mFluffManager != nullptr && mFluffManager->mNext == nullptr) {
        mFluffManager->mNext = this;
        makeObjDead();
      }
      break;
    default: break;
  }
}

// ---- Manager --------------------------------------------------------------------------------------

FluffManager::FluffManager(const char* name) : MapObjBase(name) { sWind = {0.0f, 0.0f, 0.0f}; }

FluffManager::~FluffManager() { sWind = {0.0f, 0.0f, 0.0f}; }

void FluffManager::loadExtra(ZSPInputStream& stream) {
  FluffManagerFields f;
  const char* why = nullptr;
  if (!readFluffManagerFields(stream, &f, &why)) {
    refuseMapObjRecord(*this, why);
    return;
  }
  mRideDrop = f.rideDrop;
  mWindStrength = f.windStrength;
  mWindFrames = f.windFrames;
}

// x and z are centred on the world's origin, not on the manager: a draw of 0.25 with a spread of
// 5000 gives (0.5 - 1) * 5000 = -2500.
Vec FluffManager::randomHome() const {
  Vec home;
  home.x = (2.0f * gameRandUnit() - 1.0f) * mSpread[0];
  home.y = gameRandUnit() * mPosition.y;
  home.z = (2.0f * gameRandUnit() - 1.0f) * mSpread[1];
  return home;
}

Fluff* FluffManager::makeFluff(const char* name) {
  auto* fluff = new (std::nothrow) Fluff(name);
  if (fluff == nullptr) {
    OSPrintReport("[mapobj] %s: out of memory for fluff %d; the stage has fewer\n", mName, static_cast<int>(mFluffCount));
    return nullptr;
  }
  fluff->mFluffManager = this;
  fluff->initMapObjWithName("Fluff");
  mFluffs[mFluffCount++] = fluff;
  return fluff;
}

void FluffManager::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  if (mRecordRefused || mFluffCount != 0) return;
  const Vec z = forwardAxisOf(*this);
  mWindPush = {z.x * mWindStrength, z.y * mWindStrength, z.z * mWindStrength};
  mFluffMax = kMaxFluffs;
  if (Fluff* first = makeFluff(kFirstName)) {
    mCurrent = first;
    first->mRidden = 1;
    first->appear();
    // Placed at the manager; its home stays the random one its appearance chose.
    first->mPosition = mPosition;
    first->mRotation = mRotation;
  }
  if (Fluff* second = makeFluff(kSecondName)) {
    second->mPosition = second->mInitialPos = randomHome();
    mNext = second;
    second->makeObjDead();
  }
  while (mFluffCount < mFluffMax) {
    Fluff* other = makeFluff(kOtherName);
    if (other == nullptr) break;
    other->appear();
  }
}

void FluffManager::chooseNext() {
  const TRuvio* player = getPlayerActor();
  for (std::int32_t i = 3; i < mFluffCount; ++i) {
    Fluff* f = mFluffs[i];
    if (f == nullptr || f->mRidden != 0 || f->mHanging != nullptr) continue;
    if (player != nullptr && f->distanceTo(player->mPosition) <= kNextAwayFromPlayer) continue;
    mNext = f;
    // It starts to shrink now, ahead of its move to the manager; startNextCurrent() restarts it
    // with appear() in whatever state it has reached.
    f->kill();
    return;
  }
}

void FluffManager::startNextCurrent() {
  Fluff* next = mNext;
  mNext = nullptr;
  sWind = {0.0f, 0.0f, 0.0f};
  mState = kStateWaiting;
  if (next == nullptr) return;
  // The manager's rotation must be in place before appear(), which takes the sway's direction from
  // it. It is zeroed afterwards, so the fluff sways by the manager's yaw without keeping that
  // rotation. The random home, sway angle and wind factor from appear() are replaced too, so these
  // lines must follow it.
  next->mRotation = mRotation;
  next->appear();
  next->mPosition = next->mInitialPos = mPosition;
  next->mRotation = {0.0f, 0.0f, 0.0f};
  next->mSwayAngle = 0.0f;
  next->mWindFactor = 1.0f;
  next->mRidden = 1;
  mCurrent = next;
}

void FluffManager::executeState() {
  MapObjBase::executeState();
  const float level = mPosition.y - static_cast<float>(mRideDrop);
  switch (mState) {
    case kStateWaiting:
      if (mCurrent == nullptr) break;
      // With the manager at 2000 and a ride drop of 500 the level is 1500: the next fluff is
      // picked below 1600 and the wind rises below 1500, about 200 frames later at a sink of 0.5.
      // If no fluff qualifies, the search repeats in the next frame.
      if (mNext == nullptr && mCurrent->mPosition.y - level < kNextAbove) chooseNext();
      if (mCurrent->mPosition.y < level) {
        startMapObjSoundAt(kWindSound, mCurrent->mPosition);
        mTimer = mWindFrames;
        mState = kStateBlowing;
      }
      break;
    case kStateBlowing:
      sWind.x += mWindPush.x;
      sWind.y += mWindPush.y;
      sWind.z += mWindPush.z;
      if (mTimer <= 0) mState = kStateCalming;
      break;
    case kStateCalming:
      // This is slow: a wind of 10 along one axis takes about 1150 frames to fall below 1.
      sWind.x *= mWindDecay;
      sWind.y *= mWindDecay;
      sWind.z *= mWindDecay;
      if (std::fabs(sWind.x) < kCalmBelow && std::fabs(sWind.y) < kCalmBelow && std::fabs(sWind.z) < kCalmBelow)
        startNextCurrent();
      break;
    default: break;
  }
}

TNameRef* makeFluffManager(const char* defaultName) { return new (std::nothrow) FluffManager(defaultName); }
