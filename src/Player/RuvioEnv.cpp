// The player's checks against the map and the water around the status loop: the probes with the
// damage map triangles deal, standing on moving actors, the area and its exits, the death pit and
// illegal ground, the water surface with the air supply, the timers, the drops shed after leaving
// water, getting off the ride creature and the water gun's frame.
#include <cmath>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "MapObj/Pool.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "Sound/Bgm.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DTransform.h"
#include "Zmath/ZMath.h"
#include "port/region.h"

namespace {

// An actor kind read from a triangle's owner: probeMap hurts a squeezed player only if at least
// one of the two facing walls belongs to an actor of this kind.
constexpr std::uint32_t kCrusherKind = 0x400002BD;
constexpr std::uint32_t kTarboStepKind = 0x400002C7;
constexpr std::uint32_t kGroundMusic = 0x8001001B;
// Without the body's joints the head stands where the head marker is drawn.
constexpr float kHeadHeightWithoutBody = 80.0f;

// 0x4104 is 0x104 with bit 0x4000 added, the bit that makes checkArea take the area code from the
// triangle.
bool isPoolWater(std::uint16_t kind) { return kind == 0x104 || kind == 0x105 || kind == 0x4104; }

// Leaves a triangle in *out even without a map or a hit, so the callers here read mKind with no
// null check.
float mapGround(float x, float y, float z, const TCollisionTriangle** out) {
  const TMap* map = TMap::current();
  if (map == nullptr) {
    *out = getNoGroundTriangle();
    return TMapCollisionGrid::kNoGroundHeight;
  }
  const float h = map->checkGround(x, y, z, out);
  if (*out == nullptr) *out = getNoGroundTriangle();
  return h;
}

// Up to `max` walls around the point; the count found.
std::int32_t mapWalls(float x, float y, float z, float radius, std::int32_t max, const TCollisionTriangle** results) {
  const TMap* map = TMap::current();
  if (map == nullptr) return 0;
  TWallCheck check;
  check.mX = x;
  check.mY = y;
  check.mZ = z;
  check.mRadius = radius;
  check.mMaxResults = max;
  check.mResults = results;
  map->checkWalls(check);
  // The count is capped at the size the caller gave, so a loop over it stays inside the caller's
  // array.
  return check.mResultCount < max ? check.mResultCount : max;
}

// The cast is unchecked: it relies on a map triangle's owner being a TLiveActor. A null triangle
// gives a null owner, as does a triangle that belongs to no actor.
const TLiveActor* ownerOf(const TCollisionTriangle* t) {
  return t != nullptr ? static_cast<const TLiveActor*>(t->mOwner) : nullptr;
}

bool inWaterRange(std::uint16_t kind) { return TCollisionTriangle::isWaterKind(kind); }

}  // namespace

bool TRuvio::isRealGround(const TCollisionTriangle* t) {
  // The no-ground triangle by identity too: it carries its flag only once a grid was made.
  return t != nullptr && t != getNoGroundTriangle() && (t->mFlags & TCollisionTriangle::kFlagNoGround) == 0;
}


float TRuvio::headJointHeight() const { return mPosition.y + kHeadHeightWithoutBody; }

// The surface must stand more than mCanBreathDepth above the head. With the feet at 0 the head is
// at 80, so a breath depth of 20 would need a surface above 100. The answer depends on
// mWaterHeight, so checkWaterSurface asks only after it has settled the surface.
bool TRuvio::isUnderBreathDepth() const {
  return isInWater() && mWaterHeight - mParams.mSwim.mCanBreathDepth.get() > headJointHeight();
}

// Frame 0 stands for "no director", so a caller cannot tell it from a director whose tick is 0.
std::uint32_t TRuvio::directorFrame() const {
  const TRuvDirector* stage = TRuvDirector::current();
  return stage != nullptr ? stage->mTick : 0;
}

// Without a stage map there is nothing to probe (and no actor to stand on): the triangles stay.
void TRuvio::probeMap() {
  // A busy status also keeps the ground, roof and wall radius of the last probe, and leaves
  // kFlagSlipNext pending.
  if ((mStatus & kStatusBusy) != 0 || TMap::current() == nullptr) return;
  mWallRadius = isRidingTarbo() ? 80.0f : 50.0f;
  const float x = mPosition.x, y = mPosition.y, z = mPosition.z;
  const TCollisionTriangle* body[2] = {};
  // Two results are asked for because the crusher test below needs a pair of walls.
  const std::int32_t bodyCount = mapWalls(x, y + 60.0f, z, mWallRadius, 2, body);
  // Asked once for both walls, so two damaging walls each deal their damage; the later tests ask
  // again because a hit may have changed the player's state.
  if (!cannotBeInterrupted()) {
    for (std::int32_t i = 0; i < bodyCount; ++i) {
      if (body[i] != nullptr && isDamagingKind(body[i]->mKind))
        damageWithParams(mParams.mapDamage(body[i]->mAttribute));
    }
  }
  // Two walls facing each other, one of them a crusher, closing in on the player.
  if (!cannotBeInterrupted() && bodyCount == 2 && body[0] != nullptr && body[1] != nullptr &&
      vec3Dot({body[0]->mNormal.x, body[0]->mNormal.y, body[0]->mNormal.z},
              {body[1]->mNormal.x, body[1]->mNormal.y, body[1]->mNormal.z}) < -0.9f) {
    // A dot product under -0.9 means that unit normals point more than about 154 degrees apart, so
    // the walls need not be exactly parallel.
    const TLiveActor* a = ownerOf(body[0]);
    const TLiveActor* b = ownerOf(body[1]);
    const bool crusher =
        (a != nullptr && a->mActorKind == kCrusherKind) || (b != nullptr && b->mActorKind == kCrusherKind);
    // Signed distance from the wall's plane to the body point, taken at the same 60 above the feet
    // as the probe. With normal (1, 0, 0), mD -100 and x 108 it is 8, which is under 10 and counts
    // as crushed.
    const auto distance = [&](const TCollisionTriangle* t) {
      return t->mNormal.x * x + t->mNormal.y * (y + 60.0f) + t->mNormal.z * z + t->mD;
    };
    if (crusher && (distance(body[0]) < 10.0f || distance(body[1]) < 10.0f)) {
      // The damage is the full maximum health, so a crush does not depend on how much health is
      // left.
      damageFromFront(static_cast<std::uint8_t>(mParams.mRuvio.mHPMax.get()), 3, 0,
                      static_cast<std::uint8_t>(mParams.mMotor.mMotorReturn.get()));
    }
  }
  // A lower and narrower probe at half the radius, 25 on foot and 40 when riding, for damaging
  // walls near the feet.
  const TCollisionTriangle* feet[1] = {};
  if (mapWalls(x, y + 30.0f, z, mWallRadius * 0.5f, 1, feet) > 0 && !cannotBeInterrupted() && feet[0] != nullptr &&
      isDamagingKind(feet[0]->mKind)) {
    damageWithParams(mParams.mapDamage(feet[0]->mAttribute));
  }
  float groundY;
  const TCollisionTriangle* ground = nullptr;
  checkGroundAt(x, y + 25.0f, z, &groundY, &ground);
  mGroundHeight = groundY;
  // Never null from here on: checkArea, checkWaterSurface and others read mGroundPoly without a
  // check. mRoofPoly below, in contrast, may be null.
  mGroundPoly = ground != nullptr ? ground : getNoGroundTriangle();
  const TMap* map = TMap::current();
  const TCollisionTriangle* roof = nullptr;
  mRoofHeight = map != nullptr ? map->checkRoof(x, y + 80.0f, z, &roof) : TMapCollisionGrid::kNoRoofHeight;
  mRoofPoly = roof;
  if (!cannotBeInterrupted() && isOnGround() && (mStatus & 0x10000) == 0 && isDamagingKind(mGroundPoly->mKind)) {
    damageWithParams(mParams.mapDamage(mGroundPoly->mAttribute));
  }
  // A roof hurts only when it is less than 160 above the feet: with the feet at 0, one at 150 does
  // and one at 170 does not.
  if (!cannotBeInterrupted() && roof != nullptr && mRoofHeight < y + 160.0f && isDamagingKind(roof->mKind)) {
    damageWithParams(mParams.mapDamage(roof->mAttribute));
  }
  // Over no real ground the slope direction keeps its last value, and neither the slip bit nor the
  // height bit is raised.
  if (isRealGround(mGroundPoly)) {
    const TMapVec& n = mGroundPoly->mNormal;
    mSlopeDirection = atan2S16(n.z, n.x);
    if (mParams.isSlippery(slipGround()) || (mFlags & kFlagSlipNext) != 0) mInputFlags |= kInSlip;
    if (y > mGroundHeight + 100.0f) mInputFlags |= kInHigh;
  }
  // The slip request lasts for one completed probe and is used up even when no real ground was
  // found.
  mFlags &= ~kFlagSlipNext;
}

// Carries the player along with the actor stood on or held. While the actor stays the same, the
// position saved in its space is turned back into world space with its present matrix.
// updateLocalPosition has to save the position again after the player's own movement, or the next
// call here would undo that movement.
void TRuvio::updateRiddenActor() {
  if (TMap::current() == nullptr) return;
  Vec ahead{mPosition.x + 40.0f * ZMathSinS16(mFacing), mPosition.y, mPosition.z + 40.0f * ZMathCosS16(mFacing)};
  const TCollisionTriangle* wall = checkWallAt(&ahead, 50.0f, mWallRadius);
  // Uses the wall radius and, further down, the ground triangle that probeMap stored, so it works
  // on the results of the last probe.
  const TLiveActor* candidate = nullptr;
  if (mGroundPoly->mOwner != nullptr && (mStatus & kStatusAirborne) == 0 && isOnGround())
    candidate = ownerOf(mGroundPoly);
  const TLiveActor* chosen;
  // The order decides: phases 2 and 3 of status 0x8008A9 take the ground's owner without asking
  // for contact, then a status with bit 0x20000000 takes the owner of the wall ahead, and
  // otherwise the ground counts only when stood on.
  if (mStatus == 0x8008A9 && (mStatusPhase == 2 || mStatusPhase == 3)) chosen = ownerOf(mGroundPoly);
  else if ((mStatus & 0x20000000) != 0 && wall != nullptr && wall->mOwner != nullptr) chosen = ownerOf(wall);
  else chosen = candidate;
  if (chosen == nullptr) {
    mRiddenActor = nullptr;
    return;
  }
  Mtx m;
  TRuvio::actorRideMatrix(*chosen, m);
  // On a new actor only the reference position and yaw are taken and the player is not moved,
  // because the saved local position still belongs to another actor's space.
  if (chosen != mRiddenActor) {
    mRiddenActor = chosen;
    mRiddenYaw = chosen->mRotation.y;
    Mtx inverse;
    MTXInvertMatrix(m, inverse);
    mPrevLocalPosition = mLocalPosition;
    MTXTransformPoint(inverse, &mPosition, &mLocalPosition);
    return;
  }
  MTXTransformPoint(m, &mLocalPosition, &mPosition);
  // Converts degrees to the 16-bit angle, where 32768 is half a turn: an actor turning by 90
  // degrees adds 16384.
  const float turn = (chosen->mRotation.y - mRiddenYaw) * 32768.0f / 180.0f;
  // Added in 32 bits and then narrowed, so the facing wraps: 30000 plus 16384 is 46384, which
  // becomes -19152.
  mFacing = static_cast<std::int16_t>(static_cast<std::int32_t>(mFacing) + static_cast<std::int32_t>(turn));
  mRiddenYaw = chosen->mRotation.y;
}

// The counterpart of updateRiddenActor: it stores where the player now stands in the actor's
// space, for the next call to carry along.
void TRuvio::updateLocalPosition() {
  if (mRiddenActor == nullptr) return;
  Mtx m, inverse;
  TRuvio::actorRideMatrix(*mRiddenActor, m);
  MTXInvertMatrix(m, inverse);
  mPrevLocalPosition = mLocalPosition;
  MTXTransformPoint(inverse, &mPosition, &mLocalPosition);
}

void TRuvio::checkArea() {
  // Saved before any bit is changed, because the music test below compares the old and new flags
  // to find the moment of entering or leaving.
  mPrevFlags = mFlags;
  if (mLandingSpeed < 0.0f) mLandingSpeed += mParams.mJump.mTrampolineDec.get();
  else mLandingSpeed = 0.0f;
  // A held player follows the translation column of the holder's root matrix; a holder without a
  // matrix leaves the position alone.
  if (mHolder != nullptr) {
    const float(*root)[4] = mHolder->getRootMtx();
    if (root != nullptr) mPosition = {root[0][3], root[1][3], root[2][3]};
  }
  mFlags &= ~(kFlagMusicGround | kFlagArea1);
  if (mGroundPoly->mKind == 0x106 || mGroundPoly->mKind == 0x108) mFlags |= kFlagMusicGround;

  const bool current = isCurrentPlayer();
  const bool onGround = isOnGround();
  // Standing on illegal ground raises the counter by mIllegalPlaneCtInc per call and being
  // elsewhere lowers it by one, so short visits wear off. Past mIllegalPlaneTime the player loses
  // the maximum health at once.
  if (current && onGround && mStatus != kStatusPlaced && (!isRealGround(mGroundPoly) || mGroundPoly->mKind == 0x600)) {
    mIllegalPlaneCounter = static_cast<std::uint16_t>(mIllegalPlaneCounter + mParams.mRuvio.mIllegalPlaneCtInc.get());
    if (mIllegalPlaneCounter > mParams.mRuvio.mIllegalPlaneTime.get()) loseHealth(mParams.mRuvio.mHPMax.get());
  } else if (mIllegalPlaneCounter > 0) {
    --mIllegalPlaneCounter;
  }
  if (current) {
    const bool now = (mFlags & kFlagMusicGround) != 0, before = (mPrevFlags & kFlagMusicGround) != 0;
    if (now && !before) RSBgm::startBGM(kGroundMusic);
    else if (!now && before) RSBgm::stopBGM(kGroundMusic, 10);
  }

  const TCollisionTriangle* pit = nullptr;
  // Subtracting the fall speed starts the probe about where the player was a step earlier, so a
  // fast fall cannot skip the pit. At y -30 with speed -50 it starts at 20; a pit plane at 0 is
  // found and lies above the player, who dies.
  const float pitY = mapGround(mPosition.x, mPosition.y - mVelocity.y, mPosition.z, &pit);
  if (pit->mKind == 0x800 && pitY > mPosition.y) {
    mFlags |= kFlagDead;
    mHealth = 0;
    stopAnmSounds();
    // An already dying player keeps the status, so the death jump does not start over on each call
    // below the pit.
    if (mStatus != kStatusDying && !isLockedArea()) {
      mPrevStatus = mStatus;
      mStatus = startJump(0x208B9, 0);
      mStatusPhase = mStatusTimer = 0;
      mStatusArg = 0;
    }
    // The body plays no row of its own yet, so never the one that already screams.
    if (port::game_behaviour() != 0) startVoice(0x786B);
    else startSound(0x786B);
    // The return after this skips the model matrix, the area code, the exits and the event flag,
    // which keep their earlier values.
    if (gpCamera != nullptr) gpCamera->mFlags |= CPolarSubCamera::kFlagFrozenNoZoom;
    return;
  }

  Z3DMakeRotTransMatrix(0, static_cast<std::uint16_t>(mModelYaw), 0, mPosition.x, mPosition.y, mPosition.z,
                        mModelBaseMtx);
  mAreaCode = 0;
  // The triangle's area applies up to 200 above its ground, so a jump does not leave the area. A
  // cube found below overrides the code with 1 but does not raise kFlagArea1.
  if ((mGroundPoly->mKind & 0x4000) != 0 && mPosition.y < mGroundHeight + 200.0f) {
    mAreaCode = mGroundPoly->mAttribute;
    if (mAreaCode == 1) mFlags |= kFlagArea1;
  }
  if (const auto* set = dynamic_cast<const TCubeIndexedSet*>(gCubeSets[kCubeArea])) {
    if (set->findCube(mPosition) >= 0) mAreaCode = 1;
  }
  // Set again where sprayed drops lie near the feet; the drops land later, so none lies anywhere.
  mFlags &= ~kFlagSprayedGround;

  // The triangle's attribute is handed over as the stage to change to. A rider is put off the
  // creature before the request is made.
  if (mGroundPoly->mKind == 0x300 && !standin::mpPlazaExitsClosed()) {
    if (isRidingTarbo()) getOffTarbo(false);
    if (TRuvDirector* stage = TRuvDirector::current()) {
      stage->requestStageChange(static_cast<std::uint16_t>(mGroundPoly->mAttribute), nullptr);
    }
    mDisplayFlags &= ~(0x400u | 0x2u);
  }
  if (TRuvDirector::isArea15()) {
    const ruvio::TOptionParams& o = mParams.mOption;
    mPosition.z = o.mZ.get();
    if (mPosition.x < o.mXMin.get()) mPosition.x = o.mXMin.get();
    if (mPosition.x > o.mXMax.get()) mPosition.x = o.mXMax.get();
  }
  // In the air this keeps the height of the last call on the ground.
  if ((mStatus & kStatusAirborne) == 0) mLastGroundY = mPosition.y;
  makeGroundPlaneMatrix(mPosition);
  const std::int32_t mode = eventMode();
  if ((mode >= 1 && mode <= 4) || (mStatus & kStatusBusy) != 0) mFlags |= kFlagEventBusy;
  else mFlags &= ~kFlagEventBusy;
}

// Builds a matrix that lays a flat shape on the ground, turned to the facing. The ground is
// sampled at p, one unit to the side and one unit ahead, and the height differences become slopes
// in the y row. Ground rising 0.5 per unit ahead lifts a point 10 ahead by 5.
void TRuvio::makeGroundPlaneMatrix(const Vec& p) {
  const TCollisionTriangle* t = nullptr;
  const float s = ZMathSinS16(mFacing), c = ZMathCosS16(mFacing);
  const float g0 = mapGround(p.x, p.y, p.z, &t);
  // Both neighbours are probed from the ground just found, not from p.y, so the player's height in
  // the air does not affect the slope.
  const float g1 = mapGround(p.x + c, g0 + 30.0f, p.z - s, &t);
  const float g2 = mapGround(p.x + s, g0 + 30.0f, p.z + c, &t);
  const float m[3][4] = {
      {c, 0.0f, s, p.x},
      {g1 - g0, 1.0f, g2 - g0, g0 + 18.0f},
      {-s, 0.0f, c, p.z},
  };
  MTXCopyMatrix(m, mGroundPlaneMtx);
}

// Finds the water surface and sets the water flags, then reacts to the depth, then to entering or
// leaving, and last updates the air. The later steps depend on the earlier ones. Status bit
// 0x10000 skips it all, leaving flags and air as they were.
void TRuvio::checkWaterSurface() {
  if ((mStatus & 0x10000) != 0) return;
  const bool wasInWater = isInWater();
  // Out of water the search for a surface starts from the feet; in water it goes on from the
  // surface known last.
  if (!wasInWater) mWaterHeight = mPosition.y;
  mFlags &= ~kFlagWaterAny;
  bool wet = wasInWater;
  if (isPoolWater(mGroundPoly->mKind)) {
    // The stage's pool manager gives the water over a pool's triangle; a stage without one keeps
    // the water at the triangle.
    mWaterHeight = gpPoolManager != nullptr ? gpPoolManager->getWaterHeight(mGroundPoly) : mGroundHeight;
    if (mWaterHeight > mPosition.y) {
      mFlags |= kFlagInPool;
      wet = true;
    }
  }
  // The distance fallen since the previous position, zero when rising. It lifts the probe so that
  // a surface passed in one step is still found: a fall from 100 to 40 adds 60.
  const float rise = mPrevPosition.y - mPosition.y > 0.0f ? mPrevPosition.y - mPosition.y : 0.0f;
  const TCollisionTriangle* water = nullptr;
  const float probeY = mapGround(mPosition.x, mWaterHeight + rise + mParams.mSwim.mWaterLevelCheckHeight.get(),
                                 mPosition.z, &water);
  bool inWater = false;
  if (inWaterRange(water->mKind)) {
    mWaterHeight = probeY;
    // A surface below the feet still updates the height and mWaterPoly but does not put the player
    // in the water.
    if (mWaterHeight >= mPosition.y) inWater = true;
  } else {
    const TCollisionTriangle* volume = nullptr;
    mapGround(mPosition.x, mPosition.y, mPosition.z, &volume);
    // Ground of this kind counts as water without giving a new surface height. mWaterPoly becomes
    // the ground triangle on this path whatever its kind, so its kind must be tested before use.
    if (volume->mKind == 0x810B) inWater = true;
    water = volume;
  }
  mWaterPoly = water;
  if (inWater) mFlags |= kFlagInWater;
  const bool walking = mStatus == kStatusWalk;
  if (inWater || wet) {
    // Three depths are told apart: beyond mSwimDepth the player starts swimming, from
    // mRunningRippleDepth a wave ring follows, and in anything shallower only walking throws
    // spray.
    if (mWaterHeight > mPosition.y) {
      if (mWaterHeight > mPosition.y + mParams.mRun.mSwimDepth.get()) {
        if (mWaterHeight < mPosition.y + 160.0f) updateWaveRing();
        emitSwimBubbles();
        const std::uint32_t number = mStatus & 0x1FF;
        // A held player, one already in a water status and these status numbers, the low nine
        // bits, sink past the swim depth without the slowdown or the change of status.
        const bool skip = mHolder != nullptr || (mStatus & kStatusInWater) != 0 ||
                          (number >= 0x140 && number <= 0x143) ||
                          (number >= 0x145 && number <= 0x14A) || (number >= 0x168 && number <= 0x16C);
        if (!skip) {
          mForwardSpeed *= mParams.mSwim.mStartVMult.get();
          mVelocity.y *= mParams.mSwim.mStartVYMult.get();
          // Zero means no change of status, which is how a dying player with bit 0x20000 stays
          // dying.
          std::uint32_t code = 0;
          if ((mStatus & 0x20000) != 0) code = mStatus != kStatusDying ? 0x24DA : 0;
          else if ((mFlags & kFlagDashReady) != 0) code = 0x24D5;
          else code = 0x22D1;
          if (code != 0 && !isLockedArea()) {
            mPrevStatus = mStatus;
            mStatus = code;
            mStatusPhase = mStatusTimer = 0;
            mStatusArg = 0;
          }
          // This status starts level with the surface and with no vertical speed, unlike the other
          // two, which keep the scaled fall speed.
          if (code == 0x24D5) {
            mVelocity.y = 0.0f;
            mPosition.y = mWaterHeight;
            startSound(0x828);
          }
        }
      } else if (mWaterHeight >= mPosition.y + mParams.mWaterEffect.mRunningRippleDepth.get()) {
        updateWaveRing();
      } else if (walking) {
        emitRunSpray();
      }
    }
  }
  // The mask drops the top two bits, so 0x4004, which also carries an area code, counts as 4.
  if ((mGroundPoly->mKind & 0x3FFF) == 4 && walking) emitRunSpray();
  Z3DMakeRotTransMatrix(0, static_cast<std::uint16_t>(mModelYaw), 0, mPosition.x, mWaterHeight, mPosition.z,
                        mWaterSurfaceMtx);
  mWaterPoint = {mPosition.x, mWaterHeight, mPosition.z};
  // wasInWater was read before the flags were cleared, so this is true only on the call in which
  // the player enters or leaves.
  if (isInWater() != wasInWater) {
    emitWaterEntry();
    const float depth = mWaterHeight - mGroundHeight;
    // Picks the sound by the water's depth over the ground, not by how deep the player is. With
    // the ground at 0 and the surface at 50 the band is 1, so entering plays 0x1805 and leaving
    // 0x181D.
    const std::int32_t band = depth < 32.0f ? 0 : depth < 80.0f ? 1 : 2;
    if (isInWater()) {
      static constexpr std::uint32_t kEnter[3] = {0x1938, 0x1805, 0x1806};
      startSound(kEnter[band]);
    } else {
      static constexpr std::uint32_t kLeave[3] = {0x1939, 0x181D, 0x181E};
      // Starts the countdown that shedWetDrops runs down.
      mWetDropTimer = kWetDropFrames;
      startSound(kLeave[band]);
    }
  }
  const ruvio::TSwimParams& swim = mParams.mSwim;
  // Air comes back only without the helmet flag and with the head within breathing depth; with the
  // flag set it never refills here.
  if ((mFlags & kFlagHelmet) == 0 && !isUnderBreathDepth()) {
    mAir += swim.mAirInc.get();
    if (mAir > mAirMax) mAir = mAirMax;
    return;
  }
  const float before = mAir;
  if (isHelmetShown()) {
    if (mStatus != kStatusCarried) mAir -= swim.mAirDecDive.get();
  } else {
    mAir -= swim.mAirDec.get();
  }
  // True when the air crosses a whole number, so the warning comes once per unit and not on every
  // call: 5.02 to 4.98 sets it off, 4.98 to 4.94 does not.
  if (std::floor(before) != std::floor(mAir)) {
    startPlayerRumble(this, 20, mParams.mMotor.mMotorWall.get());
    mDamageFlash = static_cast<std::int16_t>(mDamageFlashLength);
  }
  // Less than one whole unit counts as empty, so the player drowns on dropping below 1 and not at
  // 0.
  if (mAir < 1.0f) {
    mAir = 0.0f;
    kill();
    if ((mStatus & kStatusBusy) == 0 && mStatus != kStatusDying && mStatus != kStatusDrowned && !isLockedArea()) {
      mPrevStatus = mStatus;
      mStatus = kStatusDrowned;
      mStatusPhase = mStatusTimer = 0;
      mStatusArg = 0;
    }
  }
}

void TRuvio::checkSpecialGround() {
  if (!isInWater() && (mGroundPoly->mKind & 0x3FFF) == 0x701) {
    mFlags |= kFlagSpecialGround;
    emitTarboFootSmoke();
  } else {
    mFlags &= ~kFlagSpecialGround;
  }
}

void TRuvio::updateFallHeight() {
  // Keeps the greatest height above the ground during one stay in the air. The first call out of
  // the airborne status clears it, so anything that needs the height of a fall has to read it
  // before then.
  if ((mStatus & kStatusAirborne) != 0) {
    const float drop = mPosition.y - mGroundHeight;
    if (drop > mFallHeight) mFallHeight = drop;
  } else {
    mFallHeight = 0.0f;
  }
  const float s = ZMathSinS16(mFacing), c = ZMathCosS16(mFacing);
  Vec ahead{mPosition.x + s * mWallRadius, mPosition.y, mPosition.z + c * mWallRadius};
  // A wall ahead means there is no edge to fall from, so the drop is reported as zero.
  if (checkWallAt(&ahead, 80.0f, mWallRadius) != nullptr) {
    mDropAhead = 0.0f;
    return;
  }
  const TCollisionTriangle* t = nullptr;
  // Positive where the ground 100 ahead lies lower: feet at 200 and ground at 50 give 150. Ground
  // higher than the feet gives a negative value.
  mDropAhead = mPosition.y - mapGround(mPosition.x + 100.0f * s, mPosition.y + 100.0f, mPosition.z + 100.0f * c, &t);
}

void TRuvio::updateTimers() {
  // The factor is 360 / 65536, from the 16-bit angle to degrees: 16384 becomes 90.
  mRotation.y = static_cast<float>(mFacing) * 0.0054931640625f;
  if (mDamageFlash > 0) --mDamageFlash;
  if ((mFlags & kFlagDead) != 0) return;
  if (isInWater()) {
    // Damaging water hurts only while the head is within breathing depth; further down the air
    // supply is what runs out.
    if (!isUnderBreathDepth() && (mStatus & 0x10000) == 0 && mWaterPoly != nullptr &&
        isDamagingKind(mWaterPoly->mKind)) {
      damageWithParams(mParams.mapDamage(mWaterPoly->mAttribute));
    }
    mHotCounter = 0;
    mHotLimit = mParams.mRuvio.mHotTimer.get();
  } else if (hasHeadGear() && !isCapWorn()) {
    // Counts calls in the heat without the cap. Wearing the cap only pauses the count, while water
    // clears it. The test is strict, so a limit of 600 costs one health on the 601st call.
    ++mHotCounter;
    if (mHotCounter > mHotLimit) {
      loseHealth(1);
      startSoundUnplaced(0x480C);
      mHotLimit = mParams.mRuvio.mHotTimer.get();
      mHotCounter = 0;
      startPlayerRumble(this, 20, mParams.mMotor.mMotorWall.get());
      mDamageFlash = static_cast<std::int16_t>(mDamageFlashLength);
    }
  }
  const TLiveActor* owner = ownerOf(mGroundPoly);
  if (owner != nullptr && owner->mActorKind == kTarboStepKind) emitTarboStep(-1, 66);
}

void TRuvio::shedWetDrops() {
  if (!isCurrentPlayer() || isRidingTarbo() || mWetDropTimer <= 0) return;
  // Counted down before the tests below, so the player goes on drying while drops are held back.
  --mWetDropTimer;
  float h;
  const TCollisionTriangle* t = nullptr;
  // Probes from 320 above the feet to notice a water surface over the player, in which case no
  // drops are shed.
  checkGroundAt(mPosition.x, mPosition.y + 320.0f, mPosition.z, &h, &t);
  if ((t != nullptr && inWaterRange(t->mKind)) || mWaterHeight > mPosition.y || (mStatus & 0x200) != 0 ||
      (mWetDropTimer & 7) != 0) {
    return;
  }
  // Reached only when the timer's low three bits are zero, so once in eight calls: at 24, 16, 8
  // and finally 0.
  const Vec at{mPosition.x, mPosition.y + 5.0f, mPosition.z};
  standin::playerCall("emitWetDrops", static_cast<std::uint32_t>(mWetDropTimer), &at);
}

void TRuvio::getOffTarbo(bool forced) {
  mInputFlags &= ~kInActionAir;
  // Only the change of status can be refused. The dismount, the backward push and the refilled gun
  // below happen in either case.
  const bool refused = (mStatus & kStatusBusy) != 0 || mStatus == kStatusDying || isLockedArea();
  if (forced) {
    if (!refused && mStatus != 0x89C) {
      mPrevStatus = mStatus;
      mStatus = startJump(0x89C, 0);
      mStatusPhase = mStatusTimer = 0;
      mStatusArg = 0;
    }
  } else {
    if (!refused && mStatus != 0x883) {
      mPrevStatus = mStatus;
      mStatus = startJump(0x883, 0);
      mStatusPhase = mStatusTimer = 0;
      mStatusArg = 0;
    }
    // Set after startJump, so this is the vertical speed the get-off jump keeps.
    mVelocity.y = mParams.mJump.mGetOffTarboY.get();
  }
  if (mTarbo != nullptr) mTarbo->dismount(forced);
  standin::playerCall("playAnimationRow", 77);
  mJumpFlags &= ~0x100u;
  if (port::game_behaviour() == 0) mPosition.y += 100.0f;
  mForwardSpeed = -8.0f;
  // The gun goes back to the creature's nozzle, drops its nozzle item and is filled up.
  mWaterGun.changeNozzle(4, true);
  standin::playerCall("waterGunDropNozzleItem");
  mWaterGun.mWater = mWaterGun.tankSize();
}

// Keeps the creature's head out of walls: a point mHeadFront ahead is given to the wall check, and
// the distance the check moved it is applied to the player, sideways only.
void TRuvio::pushTarboFromWalls() {
  if (!isRidingTarbo()) return;
  const ruvio::TTarboParams& t = mParams.mTarbo;
  const float px = mPosition.x + ZMathSinS16(mFacing) * t.mHeadFront.get();
  const float pz = mPosition.z + ZMathCosS16(mFacing) * t.mHeadFront.get();
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const TCollisionTriangle* results[4] = {};
  TWallCheck check;
  check.mX = px;
  check.mY = mPosition.y + 100.0f;
  check.mZ = pz;
  check.mRadius = t.mHeadRadius.get();
  check.mMaxResults = 4;
  check.mResults = results;
  map->checkWalls(check);
  float dx = check.mX - px, dz = check.mZ - pz;
  const float length = std::sqrt(dx * dx + dz * dz);
  // Limits the push to 50 per call and keeps its direction: (60, 80) has length 100 and becomes
  // (30, 40). A deeper overlap is worked off over several calls.
  if (length > 50.0f) {
    dx *= 50.0f / length;
    dz *= 50.0f / length;
  }
  mPosition.x += dx;
  mPosition.z += dz;
}

void TRuvio::updateWaterGun() {
  const bool riding = isRidingTarbo();
  if (!riding) {
    if (TModelWaterManager* drops = TModelWaterManager::current()) drops->mJuice = 0;
  }
  if ((mFlags & kFlagBackpack) == 0 && !riding) return;
  TWaterGun& gun = mWaterGun;
  // Cleared on each call so that the goop cleaning at the end sees only what was sprayed in this
  // one.
  gun.mEmitted = 0;
  gun.readPad(mInput);
  mFlags &= ~kFlagSuckedWater;
  if (isInWater()) {
    if (!riding && gun.suck()) {
      mFlags |= kFlagSuckedWater;
      const std::uint16_t kind = mGroundPoly->mKind;
      // Only water really sucked up from a pool drains it, so a failed suck leaves the pool's
      // level alone.
      if ((mFlags & kFlagInPool) != 0 && (kind == 0x104 || kind == 0x105 || kind == 0x4104)) {
        if (gpPoolManager != nullptr) gpPoolManager->drainPool(mGroundPoly);
      }
    }
    // In water only a full tank sprays, and it stays full.
    if (gun.mWater == gun.tankSize() && mSprayState == 0) {
      gun.emit();
      gun.mWater = gun.tankSize();
    }
  } else if (mSprayState == 0) {
    gun.emit();
  }
  if (riding && mInput.mRightLevel > 0.0f) gun.emit();
  // Done after the spraying, so with this display bit the tank is full again at the end of each
  // call.
  if ((mDisplayFlags & 0x80) != 0) gun.mWater = gun.tankSize();
  constexpr std::uint32_t kPadNozzleSwap = 0x200000;
  if (mStatus != 0x883 && mStatus != 0x208B8 && mPad != nullptr && (mPad->mActionsStarted & kPadNozzleSwap) != 0 &&
      mStatus != 0x800447 && !riding) {
    gun.startNozzleSwap();
  }
  // Spraying also cleans the goop just ahead of the feet, apart from wherever the water lands,
  // with mFootEraseTimes passes over the same spot.
  if (gun.mNozzle == kNozzleSpray && gun.mEmitted > 0) {
    const ruvio::TGraffitoParams& g = mParams.mGraffito;
    if (TPollution* goop = TPollution::current()) {
      const float x = mPosition.x + ZMathSinS16(mFacing) * g.mFootEraseFront.get();
      const float z = mPosition.z + ZMathCosS16(mFacing) * g.mFootEraseFront.get();
      for (std::int16_t i = 0; i < g.mFootEraseTimes.get(); ++i) goop->clean(x, mPosition.y, z, g.mFootEraseSize.get());
    }
  }
}

// Saves a place and angles to return to, kept from the last call that passed the test. Real ground
// below is enough: being in the air does not stop the save.
void TRuvio::rememberSafePosition() {
  if (cannotBeInterrupted() || !isRealGround(mGroundPoly)) return;
  mSafePosition = mPosition;
  mSafeAngles[0] = mAngleX;
  mSafeAngles[1] = mFacing;
  mSafeAngles[2] = mAngleZ;
}
