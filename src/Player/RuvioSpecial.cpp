// The special statuses: the group's dispatch, poles and trees, ceiling gratings, ledges, pulling a
// held actor and being carried. The wire statuses are in RuvioSpecialWire.cpp.
#include <cmath>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAnimTable.h"
#include "Player/RuvioModel.h"
#include "Player/RuvioSpecialShared.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/MathHelpers.h"
#include "Camera/PolarSubCamera.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"

using namespace ruvio::special;

namespace {

constexpr std::uint32_t kPoleCatch = 0x10100341, kPoleHold = 0x18100340, kPoleClimb = 0x10100343;
constexpr std::uint32_t kGratingCatch = 0x08200348, kGratingHang = 0x200349, kGratingMove = 0x20054A,
                        kGratingKick = 0x200347, kGratingRollUp = 0x200345, kGratingRollDown = 0x200346;
constexpr std::uint32_t kLedgeHang = 0x3800034B, kLedgeUp = 0x3000054C, kLedgeDown = 0x3000054E,
                        kLedgeJumpUp = 0x3000054F;
constexpr std::uint32_t kFenceCatch = 0x3000036B, kFenceJumpCatch = 0x3000036C, kFenceWait = 0x38000368,
                        kFenceMove = 0x30000569, kFencePunch = 0x3000036A;
constexpr std::uint32_t kHold = 0x560, kHoldOil = 0x40561;
constexpr std::uint32_t kStatusStand = 0x0C400201, kWallKickJump = 0x02000886, kPoleTopJump = 0x02000880, kLedgeLetGo = 0x8A7,
                        kHangJump = 0x894, kLetGoHold = 0x0C00022F;
// Compared with the whole mKind, unlike the ground tests that mask with 0x3FFF first. A surface
// whose kind is 0x410A (266 plus a high bit) therefore does not count as climbable.
constexpr std::uint16_t kClimbKind = 266;
// The distance from the player's position, at the feet, up to the grating. probeRoofHang snaps to
// it, and gratingRollState adds it back to put the player on top, so both must use the same value.
constexpr float kHangBelowRoof = 160.0f;
constexpr std::uint32_t kVoiceLetGo = 30944, kVoiceRoll = 30864, kVoiceLedgeJump = 30863;

// The statuses of the group: the step and the actor it cannot do without.
enum TLink : std::uint8_t { kNoLink, kHolderLink, kHeldLink };
// One status of the group. The link names the pointer that must be live before the step runs:
// poleHoldState, poleClimbState, carriedState and pullState dereference theirs without a test of
// their own.
struct TSpecialRow {
  std::uint32_t status;
  std::int32_t (TRuvio::*step)();
  TLink link;
};
// A new status needs a row here, or the group returns 0 for it without running a step. Give it a
// link kind whenever its step reads mHolder or mHeldObj.
constexpr TSpecialRow kSpecialRows[] = {
    {0x350, &TRuvio::wireStandState, kHolderLink},
    {0x351, &TRuvio::wireSideState, kHolderLink},
    {0x352, &TRuvio::wireTurnState, kHolderLink},
    {0x353, &TRuvio::wireTurnState, kHolderLink},
    {0x35B, &TRuvio::wireTurnBackState, kHolderLink},
    {0x35C, &TRuvio::wireTurnBackState, kHolderLink},
    {0x10000554, &TRuvio::wireDropState, kHolderLink},
    {0x10000555, &TRuvio::wireDropState, kHolderLink},
    {0x10000556, &TRuvio::wireClimbState, kHolderLink},
    {0x10000357, &TRuvio::wireHangState, kHolderLink},
    {0x10000358, &TRuvio::wireSpinState, kHolderLink},
    {kPoleCatch, &TRuvio::poleCatchState, kHolderLink},
    {kPoleHold, &TRuvio::poleHoldState, kHolderLink},
    {kPoleClimb, &TRuvio::poleClimbState, kHolderLink},
    {kGratingCatch, &TRuvio::gratingCatchState, kNoLink},
    {kGratingHang, &TRuvio::gratingHangState, kNoLink},
    {kGratingMove, &TRuvio::gratingMoveState, kNoLink},
    {kGratingKick, &TRuvio::gratingKickState, kNoLink},
    {kGratingRollUp, &TRuvio::gratingRollState, kNoLink},
    {kGratingRollDown, &TRuvio::gratingRollState, kNoLink},
    {kLedgeHang, &TRuvio::ledgeHangState, kNoLink},
    {kLedgeUp, &TRuvio::ledgeStepState, kNoLink},
    {kLedgeDown, &TRuvio::ledgeStepState, kNoLink},
    {kLedgeJumpUp, &TRuvio::ledgeStepState, kNoLink},
    {kFenceCatch, &TRuvio::fenceCatchState, kNoLink},
    {kFenceJumpCatch, &TRuvio::fenceCatchState, kNoLink},
    {kFenceWait, &TRuvio::fenceClimbState, kNoLink},
    {kFenceMove, &TRuvio::fenceClimbState, kNoLink},
    {kFencePunch, &TRuvio::fencePunchState, kNoLink},
    {kHold, &TRuvio::pullState, kHeldLink},
    {kHoldOil, &TRuvio::pullState, kHeldLink},
    {TRuvio::kStatusCarried, &TRuvio::carriedState, kHolderLink},
};

// The pull files by the held actor's kind, in the order of the player's pull blocks.
constexpr std::uint32_t kPullKinds[] = {0x08000008, 0x08000006, 0x0800000D, 0x10000028};

// Angles are 16-bit, 0x10000 to the full turn, with the sine on x and the cosine on z. For a
// facing of 0 and a distance of 200 this gives (0, 0, -200).
Vec offsetBehind(std::int16_t facing, float distance) {
  return {-ZMathSinS16(facing) * distance, 0.0f, -ZMathCosS16(facing) * distance};
}


// Signed: positive on the side the normal points to, negative behind the plane. It is a true
// distance as long as the normal has unit length.
float planeDistance(const TCollisionTriangle& t, const Vec& p) {
  return t.mNormal.x * p.x + t.mNormal.y * p.y + t.mNormal.z * p.z + t.mD;
}

// The walls around the point (up to four), without pushing it.
std::int32_t wallsAround(const Vec& p, float radius, const TCollisionTriangle** out) {
  const TMap* map = TMap::current();
  // Without a map nothing is written to the results, so callers hand in an array already filled
  // with nulls.
  if (map == nullptr) return 0;
  TWallCheck check;
  check.mX = p.x;
  check.mY = p.y;
  check.mZ = p.z;
  check.mRadius = radius;
  check.mMaxResults = 4;
  check.mResults = out;
  check.mFlags = TWallCheck::kNoPush;
  map->checkWalls(check);
  // The count is capped at the size of the caller's array, so a loop over it stays inside the four
  // entries.
  return check.mResultCount < 4 ? check.mResultCount : 4;
}

// The last of the walls at `p` that faces a player facing `facing` and lies closer than `within`.
const TCollisionTriangle* facingWall(const Vec& p, float radius, std::int16_t facing, float within) {
  const TCollisionTriangle* walls[4] = {};
  const std::int32_t n = wallsAround(p, radius, walls);
  const TCollisionTriangle* found = nullptr;
  for (std::int32_t i = 0; i < n; ++i) {
    const TCollisionTriangle* w = walls[i];
    if (w == nullptr) continue;
    // The subtraction wraps in 16 bits, which turns two bounds into one test. It keeps heading
    // minus facing from 24577 to 40959, that is within 8191 of the half turn 32768, just under 45
    // degrees to either side of a wall that squarely faces the player.
    if (static_cast<std::uint16_t>(TRuvio::getWallHeading(*w) - facing - 24577) > 16382) continue;
    // The distance counts on both sides of the plane. A later match replaces an earlier one, so
    // the result is the last wall in the list and not the nearest.
    if (std::fabs(planeDistance(*w, p)) < within) found = w;
  }
  return found;
}

}  // namespace

std::int32_t TRuvio::runSpecialGroup() {
  // The swing is updated before the lookup, whatever the status is, so a wire step in the same
  // call works with this frame's swing.
  updateWireSwing();
  for (const TSpecialRow& row : kSpecialRows) {
    if (row.status != mStatus) continue;
    // The link is tested before the step is called. A holder that died since the last frame ends
    // in a fall here and is not dereferenced by the step.
    if (row.link == kHolderLink && liveLink(mHolder) == nullptr) return fallForGoneLink("holder");
    if (row.link == kHeldLink && liveLink(mHeldObj) == nullptr) return fallForGoneLink("held actor");
    return (this->*row.step)();
  }
  return 0;
}

// Gives null both for a null pointer and for an actor with the dead flag set, so callers need a
// single test.
TLiveActor* TRuvio::liveLink(TLiveActor* actor) const {
  return actor != nullptr && (actor->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? actor : nullptr;
}

// A dead link is dropped too, so nothing reads it after the fall.
std::int32_t TRuvio::fallForGoneLink(const char* what) {
  // Both links are checked, not just the one the row asked for, since either actor may have died
  // in the same frame.
  if (liveLink(mHolder) == nullptr) mHolder = nullptr;
  if (liveLink(mHeldObj) == nullptr) mHeldObj = nullptr;
  noteLostActor(what);
  // A dying player keeps that status: the dead links are dropped, but the fall must not replace
  // it.
  if (mStatus == kStatusDying) return 0;
  setStatusDirect(startJump(kStatusDropFall, 0));
  return 1;
}

std::int32_t TRuvio::currentAreaNumber() const {
  const TRuvDirector* stage = TRuvDirector::current();
  // Without a director the result is -1, which matches none of the areas poleLimit tests, so its
  // caps by area do not apply.
  return stage != nullptr ? stage->mArea : -1;
}

// ---- Poles and trees ----

namespace {

// Caps the height on two kinds of pole. On kind 0x40000246 a height of 2600 becomes 2500 in area 4
// and 750 in areas 8 and 9, and stays 2600 elsewhere. Heights under the cap pass through
// unchanged.
float poleLimit(std::uint32_t kind, std::int32_t area, float height) {
  if (kind == 0x40000039 && height > 500.0f) return 500.0f;
  if (kind == 0x40000246) {
    if (area == 4 && height > 2500.0f) return 2500.0f;
    if ((area == 8 || area == 9) && height > 750.0f) return 750.0f;
  }
  return height;
}

}  // namespace

std::int32_t TRuvio::poleCatchState() {
  // Tested before the timer is raised, so the rumble belongs to the first frame and is not
  // restarted while the catch animation runs.
  if (mStatusTimer == 0) startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
  ++mStatusTimer;
  // The vertical speed is cleared so that none of the jump's speed is left when poleHoldState
  // starts adding its slide to mVelocity.y.
  mVelocity.y = 0.0f;
  mAngleX = 0;
  mModelYaw = mFacing;
  playAnimation(6, 1.0f);
  if (!playingAnimAtEnd()) return 0;
  return changeStatus(kPoleHold, 0, false) ? 1 : 0;
}

namespace {

// The jump off the pole: backwards off it, turned round, as the wall kick.
bool poleJump(TRuvio& p) {
  if ((p.mInputFlags & TRuvio::kInJump) == 0) return false;
  // The offset is taken from the old facing, which looks at the pole. Computed after the half turn
  // below, it would push the player into the pole instead of off it.
  const Vec back = offsetBehind(p.mFacing, 200.0f);
  p.mPosition.x += back.x;
  p.mPosition.z += back.z;
  p.mFacing = static_cast<std::int16_t>(p.mFacing + 0x8000);
  p.releaseHolder();
  return p.changeStatus(kWallKickJump, 0, true);
}

}  // namespace

std::int32_t TRuvio::poleHoldState() {
  if (poleJump(*this)) return 1;
  const TLiveActor& pole = *mHolder;
  const float stickX = mInput.mShapedX, stickY = mInput.mShapedY;
  // The action button, or a height of 100 or less, skips this block and lets go of the pole
  // further down. That is how a slide ends near the foot.
  if ((mInputFlags & kInActionPressed) == 0 && mPoleHeight > 100.0f) {
    if (stickY > 16.0f) return changeStatus(kPoleClimb, 0, false) ? 1 : 0;
    if (stickY < -16.0f) {
      // The slide gathers speed because the stick adds to mVelocity.y each frame. From rest with
      // the stick at -64 the speed is -0.125, then -0.25, then -0.375, and the height drops by
      // that much.
      mVelocity.y += stickY / 512.0f;
      mPoleHeight += mVelocity.y;
      emitPoleSlideBig();
      startSound(4416);
    }
    // This pole lets the player sink slowly, never to its foot.
    if (pole.mActorKind == 0x400000BB) {
      // Sinks 2 units a frame unless the stick is pushed up. The floor of 200 lies above the 100
      // at which the hold lets go, so sinking alone does not drop the player.
      if (stickY <= 0.0f) mPoleHeight -= 2.0f;
      if (mPoleHeight < 200.0f) mPoleHeight = 200.0f;
    }
    mPoleHeight = poleLimit(pole.mActorKind, currentAreaNumber(), mPoleHeight);
    // The position is rebuilt from the pole and mPoleHeight each frame, so the player follows a
    // pole that moves. To move along the pole, change mPoleHeight, as a change to mPosition is
    // overwritten here.
    mPosition = {pole.mPosition.x, pole.mPosition.y + mPoleHeight, pole.mPosition.z};
    mFacing = static_cast<std::int16_t>(mFacing + static_cast<std::int32_t>(stickX * mParams.mBar.mRotateSp.get()));
    playAnimation(stickX == 0.0f ? 13 : stickX > 0.0f ? 274 : 273, 1.0f);
    return 0;
  }
  // The facing is kept on this way off, so the negative speed carries the player away from the
  // pole.
  mForwardSpeed = -2.0f;
  const Vec back = offsetBehind(mFacing, 200.0f);
  mPosition.x += back.x;
  mPosition.z += back.z;
  releaseHolder();
  return changeStatus(kStatusDropFall, 0, true) ? 1 : 0;
}

std::int32_t TRuvio::poleClimbState() {
  if (poleJump(*this)) return 1;
  const TLiveActor& pole = *mHolder;
  const float stickY = mInput.mShapedY;
  mPosition = {pole.mPosition.x, pole.mPosition.y + mPoleHeight, pole.mPosition.z};
  // Climbing starts above 16 but ends below 8. A stick at 12 keeps whichever of the two statuses
  // is running, so a value near one limit does not flip between them.
  if (stickY < 8.0f) return changeStatus(kPoleHold, 0, false) ? 1 : 0;
  mVelocity.y = 0.0f;
  // The cap is applied before the height is used. Where it lies below mDamageHeight, the climb
  // stops at the cap and the jump off the top below is not reached.
  mPoleHeight = poleLimit(pole.mActorKind, currentAreaNumber(), mPoleHeight + stickY * mParams.mBar.mClimbSp.get());
  mPosition.y = pole.mPosition.y + mPoleHeight;
  playAnimation(5, stickY * mParams.mBar.mClimbAnmRate.get() + 1.0f);
  if (mPoleHeight > pole.mDamageHeight) {
    mForwardSpeed = 0.0f;
    mInputFlags &= ~kInJumpHeld;
    releaseHolder();
    return changeStatus(kPoleTopJump, 0, true) ? 1 : 0;
  }
  return 0;
}

// ---- Ceiling gratings ----

std::int32_t TRuvio::probeRoofHang(Vec* point) {
  // Answers 0 for a grating to hang from, 1 for blocked, 2 for no grating in reach and 3 for a
  // climbable wall. The wall check gets a copy, so the caller's point moves just for result 0.
  // Result 3 turns the player towards the wall, and 1 and 2 change nothing.
  Vec wallPoint = *point;
  const TCollisionTriangle* wall = checkWallAt(&wallPoint, 50.0f, 50.0f);
  if (wall != nullptr && wall->mKind == kClimbKind) {
    mFacing = mModelYaw = static_cast<std::int16_t>(TRuvio::getWallHeading(*wall) + 0x8000);
    return 3;
  }
  float ground;
  const TCollisionTriangle* groundPoly;
  if (!checkGroundAt(point->x, point->y, point->z, &ground, &groundPoly)) return 1;
  const TCollisionTriangle* roofPoly = nullptr;
  const float roof = getRoofHeight(*point, ground, &roofPoly);
  if (roofPoly == nullptr || roofPoly->mKind != kClimbKind) return 2;
  // Ground and grating must be at least 160 apart, or the hanging body would not fit between them.
  if (roof - ground < kHangBelowRoof) return 1;
  // How far the grating lies from where the hands are. With the point at 100, a roof at 280 gives
  // a gap of 20 and the point snaps to 120. A roof at 300 gives 40 and counts as out of reach, and
  // one at 220 gives -40 and blocks.
  const float gap = roof - (point->y + kHangBelowRoof);
  if (gap < -30.0f) return 1;
  if (gap > 30.0f) return 2;
  point->y = roof - kHangBelowRoof;
  // Ground and roof are stored once all tests have passed, so a refused probe leaves the data of
  // the old place in force.
  mGroundHeight = ground;
  mGroundPoly = groundPoly;
  mRoofHeight = roof;
  mRoofPoly = roofPoly;
  return 0;
}

// A blocked probe (1) stops the hands where they are, as a missing grating (2) does.
std::int32_t TRuvio::moveUnderRoof() {
  // Gains 1 a frame up to 4, so full speed is reached on the fourth frame from rest.
  mForwardSpeed = mForwardSpeed + 1.0f < 4.0f ? mForwardSpeed + 1.0f : 4.0f;
  if ((mInputFlags & kInStick) != 0) {
    // The cast to 16 bits gives the shorter way round. The turn is held to 2048 a frame, 11.25
    // degrees, so a half turn takes 16 frames.
    const std::int32_t d = static_cast<std::int16_t>(mStickDirection - mFacing);
    mFacing = static_cast<std::int16_t>(mFacing + (d > 2048 ? 2048 : d < -2048 ? -2048 : d));
  }
  mVelocity = {ZMathSinS16(mFacing) * mForwardSpeed, 0.0f, ZMathCosS16(mFacing) * mForwardSpeed};
  // Shortens the level step on a sloping grating. At 45 degrees the factor is about 0.707, so a
  // speed of 4 covers about 2.8 units across. Without a roof polygon the step keeps its full
  // length.
  const float ny = mRoofPoly != nullptr ? std::fabs(mRoofPoly->mNormal.y) : 1.0f;
  Vec point{mPosition.x + mVelocity.x * ny, mPosition.y, mPosition.z + mVelocity.z * ny};
  const std::int32_t result = probeRoofHang(&point);
  if (result == 0 || result == 3) {
    mPosition = point;
  } else {
    mForwardSpeed = 0.0f;
    mVelocity = {0.0f, 0.0f, 0.0f};
  }
  return result;
}

namespace {

// The grating's common input: let go, or the jump's kick or roll through a grating actor. True
// when it asked for a status.
bool gratingInput(TRuvio& p) {
  // Letting go is tested before the jump, so it wins when both buttons come in the same frame. The
  // press is cleared so that the fall does not read it again.
  if ((p.mInputFlags & kInActionPressed) != 0) {
    p.mInputFlags &= ~kInActionPressed;
    return p.changeStatus(kStatusFallJump, 0, false);
  }
  if ((p.mInputFlags & TRuvio::kInJump) == 0) return false;
  auto* owner = p.mRoofPoly != nullptr ? static_cast<TLiveActor*>(p.mRoofPoly->mOwner) : nullptr;
  // A dead owner is treated like none: it gets no message, and the jump becomes the plain kick.
  owner = p.liveLink(owner);
  if (owner == nullptr) return p.changeStatus(kGratingKick, 0, false);
  // Any live owner hears of the hit, before its kind is looked at. The kind decides just whether
  // the player rolls through or kicks.
  owner->receiveMessage(&p, 3);
  if (owner->mActorKind != 0x4000006A) return p.changeStatus(kGratingKick, 0, false);
  // The effect is placed 160 above the feet, which is where the hands hold the grating.
  const Vec head{p.mPosition.x, p.mPosition.y + 160.0f, p.mPosition.z};
  p.emitAt(57, head);
  startPlayerRumble(&p, 21, p.mParams.mMotor.mMotorWall.get());
  return p.changeStatus(kGratingRollUp, 0, false);
}

void stopStill(TRuvio& p) {
  p.mVelocity = {0.0f, 0.0f, 0.0f};
  p.mForwardSpeed = 0.0f;
}

}  // namespace

std::int32_t TRuvio::gratingCatchState() {
  // Refreshed before the input is read, because gratingInput takes the grating's owner from
  // mRoofPoly.
  getRoofHeight(mPosition, mPosition.y, &mRoofPoly);
  if (gratingInput(*this)) return 1;
  // The count stops at 0xFFFF. If it wrapped to 0, the test for 120 frames below would fail again.
  if (mStatusTimer < 0xFFFF) ++mStatusTimer;
  // After 120 frames the stick can cut the catch short. Otherwise the hang begins when the
  // animation ends.
  if (mStatusTimer >= 120 && (mInputFlags & kInStick) != 0) return changeStatus(kGratingHang, 0, false) ? 1 : 0;
  stopStill(*this);
  playAnimation(53, 1.0f);
  if (!playingAnimAtEnd()) return 0;
  return changeStatus(kGratingHang, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::gratingHangState() {
  if (gratingInput(*this)) return 1;
  // mStatusArg selects one of two animations and is handed on between hanging and moving, so the
  // pose stays on the same side when the player stops or starts.
  if ((mInputFlags & kInStick) != 0) return changeStatus(kGratingMove, mStatusArg, false) ? 1 : 0;
  playAnimation(mStatusArg == 0 ? 199 : 198, 1.0f);
  stopStill(*this);
  return 0;
}

std::int32_t TRuvio::gratingMoveState() {
  if (gratingInput(*this)) return 1;
  // Result 3 means the hands met a climbable wall, and the move carries on as a fence climb.
  // Results 1 and 2 have already stopped the player in moveUnderRoof, and the status stays.
  if ((mInputFlags & kInStick) != 0 && moveUnderRoof() == 3) return changeStatus(kFenceCatch, 0, false) ? 1 : 0;
  if ((mInputFlags & kInIdle) != 0) return changeStatus(kGratingHang, mStatusArg, false) ? 1 : 0;
  const float dx = mPosition.x - mSafePosition.x, dy = mPosition.y - mSafePosition.y, dz = mPosition.z - mSafePosition.z;
  playAnimation(mStatusArg == 0 ? 93 : 92, std::sqrt(dx * dx + dy * dy + dz * dz) * mParams.mHangRoof.mAnmMult.get());
  // Each finished swing switches to the other animation, 93 and 92 in turn, so the hands
  // alternate.
  if (playingAnimAtEnd()) mStatusArg ^= 1u;
  return 0;
}

std::int32_t TRuvio::gratingKickState() {
  playAnimation(257, 1.0f);
  mAttackRadius = mParams.mAttackKickRoof.mRadius.get();
  mAttackHeight = mParams.mAttackKickRoof.mHeight.get();
  calcBoundRadius();
  emitKickSpark();
  if (!playingAnimAtEnd()) return 0;
  // The jump bit is cleared because gratingInput, called first in the hang, would take the same
  // press for another kick.
  mInputFlags &= ~kInJump;
  return changeStatus(kGratingHang, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::gratingRollState() {
  const bool up = mStatus == kGratingRollUp;
  playAnimation(up ? 258 : 259, 1.0f);
  if (!up) return playingAnimAtEnd() && changeStatus(kGratingHang, 0, false) ? 1 : 0;
  emitKickSpark();
  // The test reads the timer before raising it, so with a timer that starts at 0 the voice comes
  // on the ninth frame.
  if (mStatusTimer++ == 8) startVoice(kVoiceRoll);
  if (!playingAnimAtEnd()) return 0;
  // The player hung 160 below the grating, so this puts the feet on top of it. The ground height
  // gets the same value and kInHigh is cleared, so the standing status starts on the ground and
  // not in a fall.
  mPosition.y += kHangBelowRoof;
  mGroundHeight = mPosition.y;
  mInputFlags &= ~kInHigh;
  return changeStatus(kStatusStand, 0, false) ? 1 : 0;
}

// ---- Ledges ----

void TRuvio::dropFromLedge(std::uint32_t status) {
  mVelocity = {0.0f, 0.0f, 0.0f};
  mForwardSpeed = 0.0f;
  const Vec back = offsetBehind(mFacing, 60.0f);
  mPosition.x += back.x;
  mPosition.z += back.z;
  float ground;
  const TCollisionTriangle* t;
  checkGroundAt(mPosition.x, mPosition.y, mPosition.z, &ground, &t);
  // Settles on the ground behind the ledge when it is less than 100 below, and otherwise drops by
  // 100. From a height of 500, ground at 450 gives 450 and ground at 200 gives 400.
  mPosition.y = ground > mPosition.y - 100.0f ? ground : mPosition.y - 100.0f;
  changeStatus(status, 0, true);
}

std::int32_t TRuvio::ledgeHangState() {
  const ruvio::THangingParams& h = mParams.mHanging;
  const std::uint16_t limit = static_cast<std::uint16_t>(h.mLimitTime.get());
  // The timer stops at the limit and drives the whole hang: the stick is ignored for the first 40
  // frames, moving sideways ends at mRapidTime, and at the limit the player must climb or fall.
  if (mStatusTimer < limit) ++mStatusTimer;
  const std::uint16_t groundKind = mGroundPoly != nullptr ? mGroundPoly->mKind & 0x3FFF : 0;
  if ((mInputFlags & (kInHigh | kInActionPressed)) != 0 || groundKind == 1 || groundKind == 6) {
    mInputFlags &= ~(kInHigh | kInActionPressed);
    dropFromLedge(kLedgeLetGo);
    return 1;
  }
  // Whether the player could stand on top. Both ways up, and the forced one when time runs out,
  // depend on it.
  const bool room = mRoofHeight - mGroundHeight >= 160.0f;
  if (room && (mInputFlags & kInJump) != 0) {
    startVoice(kVoiceLedgeJump);
    return changeStatus(kLedgeJumpUp, 0, false) ? 1 : 0;
  }
  // The player's height is that of the ledge itself, so the wall is looked for 10 units lower, on
  // the face below the edge.
  const Vec below{mPosition.x, mPosition.y - 10.0f, mPosition.z};
  const TCollisionTriangle* wall = facingWall(below, 30.0f, mFacing, 50.0f);
  if (wall == nullptr) return changeStatus(kStatusFallJump, 0, false) ? 1 : 0;
  if (wall->mKind == kClimbKind) {
    const Vec back = offsetBehind(mFacing, 40.0f);
    // The hang becomes a fence climb, whose position is at the feet and not at the hands, hence
    // 160 lower. The 40 units back match the 40 ahead at which fenceCatchState looks for the wall.
    mPosition = {mPosition.x + back.x, mPosition.y - 160.0f, mPosition.z + back.z};
    return changeStatus(kFenceCatch, 0, false) ? 1 : 0;
  }
  checkWallAt(&mPosition, 10.0f, 50.0f);

  bool shimmied = false;
  std::int16_t d = 0;
  if (mStatusTimer >= 40 && (mInputFlags & kInStick) != 0) {
    d = static_cast<std::int16_t>(mStickDirection - mFacing);
    // Within 1024 of the facing, about 5.6 degrees, the stick counts as pointing straight at the
    // wall.
    if (d >= -1024 && d <= 1024) {
      // Straight ahead pulls up when there is room; without room nothing moves.
      if (room) {
        playAnimation(0, 1.0f);
        return changeStatus(kLedgeUp, 0, false) ? 1 : 0;
      }
    } else if (static_cast<std::uint16_t>(d - 29127) <= 7282) {
      // The stick points away from the wall: d from 29127 to 36409 is within 3641, about 20
      // degrees, of the half turn.
      dropFromLedge(kStatusDropFall);
      return 1;
    } else if (mStatusTimer < h.mRapidTime.get()) {
      const float k = mStickMagnitude * h.mMoveSp.get();
      const float side = d > 0 ? 1.0f : -1.0f;
      // Steps along the wall, at a right angle to its normal. With the normal (0, 0, 1), side 1
      // and k 2, x changes by -2 and z stays.
      Vec p{mPosition.x - side * k * wall->mNormal.z, mPosition.y, mPosition.z + side * k * wall->mNormal.x};
      checkWallAt(&p, 0.0f, 50.0f);
      float ground;
      const TCollisionTriangle* g;
      const bool hasGround = checkGroundAt(p.x, mPosition.y + 60.0f, p.z, &ground, &g);
      // The edge must go on at about the same height. More than 100 down or 50 up counts as its
      // end, and the player stays put.
      if (hasGround && ground > mPosition.y - 100.0f && ground < mPosition.y + 50.0f) {
        const Vec back = offsetBehind(mFacing, 30.0f);
        const Vec probe{p.x + back.x, ground + 20.0f, p.z + back.z};
        const TCollisionTriangle* next = facingWall(probe, 50.0f, mFacing, 50.0f);
        // For unit normals the dot product is the cosine of the bend between the walls: 1 on a
        // straight wall, 0 at a right angle. Bends too sharp for the limit are refused.
        if (next != nullptr && wall->mNormal.x * next->mNormal.x + wall->mNormal.y * next->mNormal.y +
                                       wall->mNormal.z * next->mNormal.z >
                                   mParams.mRuvio.mHangWallMovableAngle.get()) {
          mFacing = static_cast<std::int16_t>(TRuvio::getWallHeading(*next) + 0x8000);
          // Keeps the player 40 from the new wall, so small errors do not add up along a curve. At
          // a distance of 46, off is 6 and the point moves 6 towards the wall.
          const float off = planeDistance(*next, p) - 40.0f;
          p.x -= off * next->mNormal.x;
          p.z -= off * next->mNormal.z;
          float top;
          if (checkGroundAt(p.x, mPosition.y + 160.0f, p.z, &top, &g)) {
            mGroundHeight = top;
            mGroundPoly = g;
          }
          // The height is not taken from p. It follows from mGroundHeight at the end of the step,
          // which is why the ledge's height was stored just above.
          mPosition.x = p.x;
          mPosition.z = p.z;
          shimmied = true;
        }
      }
    }
  }
  // Time is up. With room above and the ground behind the player less than 100 below the hands,
  // the player jumps up onto the ledge, and otherwise drops.
  if (mStatusTimer >= limit) {
    float behindGround;
    const TCollisionTriangle* g;
    const Vec back = offsetBehind(mFacing, 30.0f);
    checkGroundAt(mPosition.x + back.x, mPosition.y + 100.0f, mPosition.z + back.z, &behindGround, &g);
    if (room && mPosition.y - behindGround < 100.0f) {
      startVoice(kVoiceLedgeJump);
      return changeStatus(kLedgeJumpUp, 0, false) ? 1 : 0;
    }
    dropFromLedge(kStatusDropFall);
    return 1;
  }
  mForwardSpeed = 0.0f;
  mVelocity.y = 0.0f;
  // Ties the hands to the ledge each frame, and brings in the new height after a step sideways.
  mPosition.y = mGroundHeight;
  mModelYaw = mFacing;
  if (shimmied) {
    const float dx = mPosition.x - mSafePosition.x, dz = mPosition.z - mSafePosition.z;
    playAnimation(d < 0 ? 215 : 216, std::sqrt(dx * dx + dz * dz) * h.mAnmRate.get());
  } else {
    // From mRapidTime on the hang plays at its own rate, mAnmRapid. The player can no longer move
    // sideways then, but can still climb or let go.
    playAnimation(51, mStatusTimer < h.mRapidTime.get() ? 1.0f : h.mAnmRapid.get());
  }
  return 0;
}

std::int32_t TRuvio::ledgeStepState() {
  if ((mInputFlags & kInHigh) != 0) {
    dropFromLedge(kStatusDropFall);
    return 1;
  }
  standOnGround();
  const std::int32_t row = mStatus == kLedgeUp ? 0 : mStatus == kLedgeDown ? 28 : 52;
  playAnimation(row, 1.0f);
  if (!playingAnimAtEnd()) return 0;
  // Stepping down ends in the hang, the two ways up end standing.
  return changeStatus(mStatus == kLedgeDown ? kLedgeHang : kStatusStand, 0, false) ? 1 : 0;
}

// ---- Fences ----

const TCollisionTriangle* TRuvio::fenceWallAhead(float ahead, float radius) const {
  // Works on a local point, so the check does not move the player and can serve as a plain
  // question. Null means no wall there.
  Vec p{mPosition.x + ZMathSinS16(mFacing) * ahead, mPosition.y, mPosition.z + ZMathCosS16(mFacing) * ahead};
  return checkWallAt(&p, 50.0f, radius);
}

std::int32_t TRuvio::turnOffFence(std::uint32_t status) {
  // Turned away from the fence before the status changes, so what follows starts with the player's
  // back to it.
  mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
  mModelYaw = mFacing;
  mForwardSpeed = 0.0f;
  mVelocity = {0.0f, 0.0f, 0.0f};
  return changeStatus(status, 0, true) ? 1 : 0;
}

std::int32_t TRuvio::jumpOffFence() {
  startSound(6458);
  startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
  mFacing = static_cast<std::int16_t>(mFacing + 0x8000);
  return changeStatus(kWallKickJump, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::fenceCatchState() {
  const bool fromJump = mStatus == kFenceJumpCatch;
  playAnimation(fromJump ? 250 : 249, 1.0f);
  if (fenceWallAhead(40.0f, 20.0f) == nullptr) return turnOffFence(kStatusDropFall);
  if (!playingAnimAtEnd()) return 0;
  if (!fromJump) {
    // Nudges the player 5 units off the ground, or 5 down from a roof that is closer than that, so
    // the climb does not start in contact with either. The catch from a jump skips this.
    if (mPosition.y - mGroundHeight < 5.0f) mPosition.y += 5.0f;
    if (mRoofHeight - mPosition.y < 5.0f) mPosition.y -= 5.0f;
  }
  return changeStatus(kFenceWait, 0, false) ? 1 : 0;
}

std::int32_t TRuvio::fenceClimbState() {
  // The radius is 80 here against 20 in the catch, so a fence once held is not lost at a small gap
  // or bend.
  const TCollisionTriangle* wall = fenceWallAhead(40.0f, 80.0f);
  if (wall == nullptr) return turnOffFence(kStatusFallJump);
  // The player always faces the fence.
  mFacing = mModelYaw = static_cast<std::int16_t>(TRuvio::getWallHeading(*wall) + 0x8000);
  if ((mInputFlags & kInJump) != 0) return jumpOffFence();
  if ((mInputFlags & kInActionPressed) != 0) {
    mInputFlags &= ~(kInActionPressed | kInJump);
    return changeStatus(kFencePunch, 0, false) ? 1 : 0;
  }
  if ((mInputFlags & kInStick) == 0) {
    playAnimation(251, 1.0f);
    if (mStatus != kFenceWait) return changeStatus(kFenceWait, 0, false) ? 1 : 0;
    return 0;
  }
  const float speed = mParams.mJump.mFenceSpeed.get();
  // Sideways along the wall's plane (the stick's right is the player's right while the camera
  // looks at the player's back, its left when it looks at the face).
  const std::int16_t cameraYaw = gpCamera != nullptr ? gpCamera->mSolver.mYaw : mFacing;
  // True while the camera's yaw is within a quarter turn of the player's facing. A difference of 0
  // becomes 0x4000 and passes. A difference of 0x8000 becomes 0xC000 and fails, which mirrors the
  // stick.
  const bool fromBehind = static_cast<std::uint16_t>(cameraYaw - mFacing + 0x4000) < 0x8000;
  const float side = mInput.mShapedX / 64.0f * speed * (fromBehind ? 1.0f : -1.0f);
  // The stick is divided by 64, so a value of 64 moves the player by the full fence speed in one
  // frame.
  const float up = mInput.mShapedY / 64.0f * speed;
  const std::int16_t right = static_cast<std::int16_t>(mFacing - 0x4000);
  Vec next{mPosition.x + ZMathSinS16(right) * side, mPosition.y + up, mPosition.z + ZMathCosS16(right) * side};
  // Leaves 160 between feet and roof, the height the body needs.
  if (mRoofHeight - next.y < 160.0f) next.y = mRoofHeight - 160.0f;
  const Vec ahead{ZMathSinS16(mFacing) * 40.0f, 0.0f, ZMathCosS16(mFacing) * 40.0f};
  Vec nearPoint{next.x + ahead.x, next.y, next.z + ahead.z}, farPoint = nearPoint;
  // Two checks at the same spot, one narrow and one wide. Both must find climbable wall before the
  // step is taken, which stops the player at the fence's rim or where another kind of wall comes
  // near.
  const TCollisionTriangle* nearWall = checkWallAt(&nearPoint, 50.0f, 20.0f);
  const TCollisionTriangle* farWall = checkWallAt(&farPoint, 50.0f, 140.0f);
  // Measured before mPosition takes the new place, since afterwards the differences would be 0.
  // The animation therefore follows the step asked for, even when it was refused.
  const float dx = next.x - mPosition.x, dy = next.y - mPosition.y, dz = next.z - mPosition.z;
  if (nearWall != nullptr && farWall != nullptr && nearWall->mKind == kClimbKind && farWall->mKind == kClimbKind) {
    mPosition = next;
    if (mStatus == kFenceWait) changeStatus(kFenceMove, 0, false);
  }
  const float sideways = std::sqrt(dx * dx + dz * dz), vertical = std::fabs(dy);
  const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The up and down animations need a climb more than five times as steep as it is wide: 6 up and
  // 1 across qualifies, 4 up and 1 across plays a sideways one.
  if (vertical > 5.0f * sideways) playAnimation(dy > 0.0f ? 254 : 255, moved);
  else playAnimation(side > 0.0f ? 252 : 253, moved);
  return 0;
}

std::int32_t TRuvio::fencePunchState() {
  if ((mInputFlags & kInJump) != 0) return jumpOffFence();
  const TCollisionTriangle* wall = fenceWallAhead(25.0f, 80.0f);
  if (wall == nullptr) return turnOffFence(kStatusFallJump);
  // The frame seen at the last call. The first call uses 0, because mPunchFrame still holds the
  // end of an earlier punch.
  const float before = mStatusTimer++ == 0 ? 0.0f : mPunchFrame;
  playAnimation(256, 1.0f);
  mAttackRadius = mParams.mAttackFencePunch.mRadius.get();
  mAttackHeight = mParams.mAttackFencePunch.mHeight.get();
  calcBoundRadius();
  mHitFlags &= ~kHitNoAttack;
  const float frame = playingAnimFrame();
  mPunchFrame = frame;
  // Tests for passing frame 5 and not for being on it. An animation that goes from 4.5 to 5.5
  // still lands its hit, and lands it once.
  if (before < 5.0f && frame >= 5.0f) {
    emitAtPlayer(57);
    startPlayerRumble(this, 21, mParams.mMotor.mMotorWall.get());
    // The hit's effect and rumble come in any case, the message and the voice just when the wall
    // belongs to a live actor.
    if (TLiveActor* owner = liveLink(static_cast<TLiveActor*>(wall->mOwner))) {
      owner->receiveMessage(this, 3);
      startVoice(kVoiceRoll);
    }
  }
  if (!playingAnimAtEnd()) return 0;
  return changeStatus(kFenceWait, 0, false) ? 1 : 0;
}

// ---- Holding and pulling ----

const ruvio::TPullParams* TRuvio::pullParamsFor(std::uint32_t kind) const {
  // The place in kPullKinds is also the index into mPull, so the two must be changed together.
  // Other kinds give null, which pullState takes as an actor that cannot be pulled.
  for (std::size_t i = 0; i < sizeof(kPullKinds) / sizeof(kPullKinds[0]); ++i) {
    if (kPullKinds[i] == kind) return &mParams.mPull[i];
  }
  return nullptr;
}

std::int32_t TRuvio::pullState() {
  TLiveActor& held = *mHeldObj;
  const auto letGo = [&](std::uint32_t status) {
    // The actor is told before the link is cleared, and the link is cleared before the status
    // changes, so the next status starts with nothing held.
    held.receiveMessage(this, kMessageLetGo);
    mHeldObj = nullptr;
    startVoice(kVoiceLetGo);
    return changeStatus(status, 0, true) ? 1 : 0;
  };
  if ((mInputFlags & kInHigh) != 0) return letGo(kStatusFallJump);
  // The hold lasts while this bit of the held buttons stays set. Releasing it lets go.
  if ((mInput.mHeld & 0x200) == 0) return letGo(kLetGoHold);
  if ((mInputFlags & kInJump) != 0) {
    // The jump does not go through letGo: the actor stays in mHeldObj and gets no message.
    playAnimation(240, 1.0f);
    return changeStatusUnlessMissJump(kHangJump, 0) != 0 ? 1 : 0;
  }
  const bool oil = mStatus == kHoldOil;
  if (oil && (mFlags & kFlagOnGoop) == 0) return changeStatus(kHold, 0, false) ? 1 : 0;
  if (const auto root = held.getRootMtx(); root != nullptr) {
    // Elements [0][2] and [2][2] are the x and z of the actor's third axis. Negated, they turn the
    // player to look against that axis, so the facing follows the actor when it turns.
    mFacing = mModelYaw = atan2S16(-root[2][2], -root[0][2]);
  }
  // A kind without a pull file does not move (no rates are defined for it).
  Vec proposed = mPosition;
  if (const ruvio::TPullParams* rates = pullParamsFor(held.mActorKind)) {
    const float rateV = oil ? rates->mOilPullRateV.get() : rates->mPullRateV.get();
    const float rateH = oil ? rates->mOilPullRateH.get() : rates->mPullRateH.get();
    const std::int16_t back = static_cast<std::int16_t>(mFacing + 0x8000);
    // The stick's angle measured from straight backwards: 0 is a pull directly away from the
    // actor.
    const std::int16_t r = static_cast<std::int16_t>(mStickDirection - back);
    const float cosR = ZMathCosS16(r);
    // A negative cosine is cut to 0, so pushing towards the actor does nothing. At 45 degrees from
    // backwards both parts get about 0.707 of the stick, and at 180 degrees both are 0.
    const float along = (cosR > 0.0f ? cosR : 0.0f) * mStickMagnitude * rateV;
    const float across = ZMathSinS16(r) * mStickMagnitude * rateH;
    const std::int16_t side = static_cast<std::int16_t>(back + 0x4000);
    proposed.x += ZMathSinS16(back) * along + ZMathSinS16(side) * across;
    proposed.z += ZMathCosS16(back) * along + ZMathCosS16(side) * across;
    // The actor decides whether the step is possible. If it refuses, the player stays where he is
    // and the two do not drift apart.
    if (held.moveRequest(proposed)) {
      mPosition = proposed;
      checkWallAt(&mPosition, 60.0f, mWallRadius);
    }
  }
  const std::uint16_t row = playingAnimation();
  // These two animations play out before a walking one may replace them. The pull itself has
  // already been applied for this frame.
  if ((row == 242 || row == 234) && !playingAnimAtEnd()) return 0;
  // For these two kinds the direction comes from the step asked for, so the player is seen
  // straining even when the actor refuses to move.
  const Vec& at = held.mActorKind == 0x08000006 || held.mActorKind == 0x08000008 ? proposed : mPosition;
  const float dx = at.x - mSafePosition.x, dz = at.z - mSafePosition.z;
  if (std::sqrt(dx * dx + dz * dz) < 1.0f) {
    playAnimation(235, 1.0f);
    return 0;
  }
  const std::int16_t dir = static_cast<std::int16_t>(atan2S16(dz, dx) - mFacing);
  const std::uint16_t u = static_cast<std::uint16_t>(dir);
  std::int32_t walk = 235;
  // Splits the direction of movement, relative to the facing, into quarters: 239 ahead, 236
  // behind, 237 and 238 to the sides. A straight pull backwards gives 0x8000 and so 236.
  if (dir >= -0x2000 && dir <= 0x2000) walk = 239;
  else if (u >= 0x6000 && u <= 0xA000) walk = 236;
  else if (dir >= -0x5FFF && dir <= -0x2001) walk = 237;
  else if (dir >= 0x2001 && dir <= 0x5FFF) walk = 238;
  playAnimation(walk, oil ? 5.0f : 1.0f);
  return 0;
}

// ---- Being carried ----

std::int32_t TRuvio::carriedState() {
  // The last column of the root matrix is its translation, so the player sits on the model's root.
  // The holder needs no test, as the dispatch has already checked it.
  if (const auto root = mHolder->getRootMtx(); root != nullptr) {
    mPosition = Vec{root[0][3], root[1][3], root[2][3]};
  } else {
    mPosition = mHolder->mPosition;
  }
  mAngleX = 0;
  mModelYaw = mFacing;
  playAnimation(288, 1.0f);
  return 0;
}

// ---- Spraying while moving ----

namespace {

constexpr std::int32_t kSprayFree = 0, kSprayWaiting = 1, kSprayDoor = 2, kSprayFlinch = 4, kSprayLocked = 5;

}  // namespace

bool TRuvio::isUpperBodyFlinching() const {
  return mModelSet != nullptr && mModelSet->mFrameCtrls[1].mState == 0;
}

bool TRuvio::isCameraNormal() const { return gpCamera != nullptr && gpCamera->mKind == 7; }

// TODO: the trigger nozzle's firing state and the nozzle-change speed join the test when the water
// gun has them (its stand-in has neither: both read as idle).
bool TRuvio::canSprayWhileMoving() {
  // An animation without a row gives null, which the test below refuses before the row is read.
  const ruvio::TRuvioAnimRow* row = ruvio::animRow(playingAnimation());
  const ruvio::TGraffitoParams& g = mParams.mGraffito;
  // The first test also guards the division, which runs just for a player who has begun to sink.
  const bool sunk = mSinkAmount > 0.0f && mSinkAmount / static_cast<float>(g.mSinkTime.get()) > g.mSinkPumpLimit.get();
  const bool ok = (mFlags & kFlagBackpack) != 0 && row != nullptr && rowHasUpperBody(*row) && !isRidingTarbo() &&
                  !sunk && mSprayState != 2 && mSprayState != 3 && mSprayState != 4 &&
                  !(mStatus == 0x88D && mWaterGun.currentNozzleParams().mRocketType.get() == 1) &&
                  (mStatus & kStatusBusy) == 0;
  if (!ok) {
    // A refusal is not a mere answer: it locks the spray and clears the countdown. Calling this as
    // a query from elsewhere would change the state.
    mSprayState = kSprayLocked;
    mSprayCountdown = 0;
  }
  return ok;
}

void TRuvio::updateSprayWhileMoving() {
  const auto lock = [&] {
    mSprayState = kSprayLocked;
    // Rewinds the upper body's animation, so the next spray starts it from the beginning.
    if (mModelSet != nullptr) mModelSet->mFrameCtrls[1].mFrame = 0.0f;
  };
  const auto common = [&] {
    std::int32_t next = -1;
    // The order sets the priority. A pressed trigger beats waiting, and waiting beats the dash.
    // When none applies, next stays -1 and both state and countdown are left alone.
    if (mInput.mRightRaw > 0 && mSprayState != kSprayFree) next = kSprayFree;
    else if ((isCurrentPlayer() && isCameraNormal() && canSprayWhileMoving()) || mStatus == 0x800447 ||
             (mStatus == 0x0C008220 && mSprayState == kSprayLocked))
      next = kSprayWaiting;
    else if ((mFlags & kFlagDashReady) != 0) next = kSprayFree;
    if (next < 0) return;
    mSprayState = next;
    mSprayCountdown = 0;
  };
  switch (mSprayState) {
    case kSprayFree:
      if (!canSprayWhileMoving()) {
        lock();
        break;
      }
      if (mInput.mRightRaw == 0) {
        mSprayState = kSprayWaiting;
        // Releasing the trigger does not lock at once: the wait starts from mPumpWaitTime.
        mSprayCountdown = mParams.mUpperBody.mPumpWaitTime.get();
      }
      if ((mFlags & kFlagWaterAny) == 0 && mWaterGun.isEmitting()) emitSprayWalk();
      break;
    case kSprayWaiting:
      if (!canSprayWhileMoving()) {
        lock();
        break;
      }
      // The countdown is lowered before the test, so a wait entered with 0 runs out on its first
      // frame.
      if (--mSprayCountdown <= 0) {
        mSprayCountdown = 0;
        lock();
      }
      // Runs after the lock on purpose of order: the state just locked can be left again in the
      // same frame, for instance by pressing the trigger.
      common();
      break;
    case kSprayDoor:
      // This case and the next do not call canSprayWhileMoving, which refuses states 2 and 4 and
      // would lock them at once. Each has its own way out.
      if (mStatus == 0x80000387 || mHeldObj == nullptr) mSprayState = kSprayLocked;
      else if (mStatus == kStatusWalk && mForwardSpeed > 20.0f) emitSprayWalk();
      break;
    case kSprayFlinch:
      if (!isUpperBodyFlinching()) mSprayState = kSprayLocked;
      break;
    default:
      // Also takes in state 3, which has no case: canSprayWhileMoving refuses it and turns it into
      // the locked state.
      if (canSprayWhileMoving()) common();
      break;
  }
}
