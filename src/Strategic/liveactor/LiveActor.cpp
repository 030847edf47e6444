#include "Strategic/liveactor/LiveActor.h"

#include <cmath>
#include <cstring>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/ActorManager.h"
#include "Strategic/MathHelpers.h"
#include "System/Application.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/mtx/mtx.h"

namespace {

constexpr std::uint8_t kCurrentAreaWithoutCubeCull = 8;

Vec apply(const Mtx m, const Vec& p) {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

}  // namespace

TLiveActor::TLiveActor(const char* name) : HitActor(name), mGroundPoly(getNoGroundTriangle()) {
  if (gApplication.mCurArea != kCurrentAreaWithoutCubeCull) mLiveFlag |= LIVE_CUBE_CULL;
}

void TLiveActor::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  char managerName[256];
  TNameRef* manager = stream.readStringInto(managerName, sizeof managerName) != nullptr
                          ? TNameRefFactory::searchRoot(TNameRef::hashName(managerName), managerName)
                          : nullptr;
  mGroundPoly = getNoGroundTriangle();
  // A name that is not a manager's leaves the actor free.
  init(dynamic_cast<TActorManagerBase*>(manager));
}

void TLiveActor::init(TActorManagerBase* manager) {
  // An actor its manager has no room for runs free.
  mManager = manager != nullptr && manager->addActor(this) ? manager : nullptr;
  setupHit(0, 1, 0, mBodyRadius, mBodyHeight, mBodyRadius, mBodyHeight);
  mHitFlags |= kHitNoCheck;
  mLiveFlag &= ~LIVE_SHADOW_ALWAYS;
}

void TLiveActor::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & (LIVE_DEAD | LIVE_FROZEN)) != 0) return;
  if ((passFlags & 0x1) != 0) control();
}

TLiveActor* TLiveActor::getHolder() {
  if (mHeldObj != nullptr && mHeldObj->mHolder != this) mHeldObj = nullptr;
  TLiveActor* const holder = mHolder;
  if (mHolder != nullptr && mHolder->mHeldObj != this) mHolder = nullptr;
  return holder;
}

bool TLiveActor::moveRequest(const Vec& position) {
  mPosition = position;
  return true;
}

bool TLiveActor::isOnRideableGround() const {
  return mGroundPoly != nullptr && (mGroundPoly->mFlags & TCollisionTriangle::kFlagNoGround) == 0 &&
         mGroundPoly->mOwner != nullptr && (mLiveFlag & LIVE_AIRBORNE) == 0;
}

void TLiveActor::rideMatrix(const TLiveActor& owner, Mtx out) {
  const float(*take)[4] = owner.getTakeMtx();
  if (take != nullptr) {
    std::memcpy(out, take, sizeof(Mtx));
    return;
  }
  makeActorSRTMtx(owner, out);
}

void TLiveActor::calcRideLocalPos() {
  if (mRideActor == nullptr) return;
  Mtx m, inverse;
  rideMatrix(*mRideActor, m);
  if (MTXInvertMatrix(m, inverse) == 0) return;  // a flattened matrix keeps the last local position
  mRideLocalPos = apply(inverse, mPosition);
}

void TLiveActor::updateRide() {
  if (mRideMode == 0) return;
  if (!isOnRideableGround()) {
    mRideActor = nullptr;
    return;
  }
  // Ground owners are always live actors: only they enter owned collision.
  auto* owner = static_cast<TLiveActor*>(mGroundPoly->mOwner);
  if (mRideActor == owner) {
    Mtx m;
    rideMatrix(*owner, m);
    const Vec p = apply(m, mRideLocalPos);
    mFrameMove.x += p.x - mPosition.x;
    mFrameMove.y += p.y - mPosition.y;
    mFrameMove.z += p.z - mPosition.z;
    if (mRideMode >= 2) {
      const float yaw = owner->mRotation.y;
      // The change since last frame the short way round, in (-180, 180]: no jump of 360 at the
      // seam. Taken at once and exactly, since a loop of whole turns never ends once a yaw is
      // too large for 360 to move it; a yaw that is no number turns nothing.
      const double turn = std::remainder(static_cast<double>(yaw) - static_cast<double>(mRideYaw), 360.0);
      if (std::isfinite(turn)) mFrameTurn.y += static_cast<float>(turn == -180.0 ? 180.0 : turn);
      mRideYaw = yaw;
    }
    return;
  }
  mRideActor = owner;
  calcRideLocalPos();
  if (mRideMode >= 2) mRideYaw = owner->mRotation.y;
}

void TLiveActor::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  if (mGroundCheckHook != nullptr) {
    mGroundCheckHook->check(this);
    return;
  }
  Vec p = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y,
           mPosition.z + mFrameMove.z + mVelocity.z};
  mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) {
    h = (mLiveFlag & LIVE_GROUND_IGNORE_WATER) != 0 ? map->checkGroundIgnoreWater(p.x, p.y + mBodyHeight, p.z, &ground)
                                                    : map->checkGround(p.x, p.y + mBodyHeight, p.z, &ground);
  }
  mGroundPoly = ground;
  mGroundHeight = h + 1.0f;
  if (p.y <= mGroundHeight + 0.05f) {
    if ((mGroundPoly->mFlags & TCollisionTriangle::kFlagNoGround) != 0) kill();  // fell out of the map
    mLiveFlag &= ~LIVE_AIRBORNE;
    mVelocity = {0.0f, 0.0f, 0.0f};
    p.y = mGroundHeight;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  if (map != nullptr) map->resolveWall(&p.x, p.y + mBodyHeight, &p.z, mBodyRadius);
  mFrameMove = {p.x - mPosition.x, p.y - mPosition.y, p.z - mPosition.z};
}

void TLiveActor::control() {
  getHolder();
  mFrameMove = {0.0f, 0.0f, 0.0f};
  mFrameTurn = {0.0f, 0.0f, 0.0f};
  executeState();
  updateRide();
  checkGroundCollision();
  mPosition.x += mFrameMove.x;
  mPosition.y += mFrameMove.y;
  mPosition.z += mFrameMove.z;
  mRotation.x += mFrameTurn.x;
  mRotation.y += mFrameTurn.y;
  mRotation.z += mFrameTurn.z;
  calcRideLocalPos();
}
