/*
 * Moves the round objects that can be kicked, headed, jumped on, sprayed, carried and rolled, with
 * tuning values chosen by actor kind at set-up. Touches, messages and water only change mVelocity;
 * the ground, wall and roof handlers then reflect, slow or stop it, and updateRoll() turns the
 * model to match. The rolling rotation lives in the model's base matrix, not in mRotation, so code
 * that moves the object must leave the matrix's rotation part alone. A touch cooldown keeps one
 * contact from adding speed in frame after frame. The melon takes its own branches in touches,
 * sounds and bounces.
 */
#include "MapObj/Football.h"

#include <cmath>
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/region.h"

namespace {

constexpr std::uint32_t kBounceOffSound = 6479;
constexpr std::uint32_t kActorBounceSound = 14434;
constexpr std::uint32_t kMelonRollBig = 12426;
constexpr std::uint32_t kMelonRollSmall = 12427;
constexpr std::uint32_t kMelonBounceBig = 14473;
constexpr std::uint32_t kMelonBounceSmall = 14476;
// The melon's rolling loop, heard in the Japanese program only.
constexpr std::uint32_t kMelonRollLoop = 4105;
constexpr std::uint32_t kMsgBouncedOff = 16;

// Tuning by actor kind: the push, head, actor and jump values and the ground values (the data
// model's order), the landing speed, the extra value, the radius per scale y and the height while
// held.
struct BallValues {
  // The order is tied to the fields array in initMapObj(): v[0] goes to mPlayerCarry, v[15] to
  // mWallKickUp. A change to one list needs the same change to the other.
  float v[16];
};
struct BallTuning {
  BallValues values;
  float landSpeed;
  float extraValue;  // < 0: a third of the radius
  float radiusPerScaleY;
  float heldHeight;  // < 0: the radius
};

// clang-format off
constexpr BallValues kFruitValues = {{0.4f, 0.2f, 1.3f, 0.0f, 1.2f, 0.8f, 0.5f, 2.0f, 0.02f, 0.3f, 0.9f, 0.13f,
                                      20.0f, 0.05f, 0.5f, 1.0f}};
constexpr BallTuning kCoconut = {kFruitValues, 1.5f, 50.0f, 40.0f, 20.0f};
constexpr BallTuning kPineapple = {kFruitValues, 1.5f, 50.0f, 50.0f, 10.0f};
constexpr BallTuning kRedPepper = {kFruitValues, 1.5f, 50.0f, 50.0f, 0.0f};
// The fourth value, 15, is the kick-up from a hero who is hardly moving; the other fruits have 0
// there and stay down. The height of -1 makes it be held at its own radius.
constexpr BallTuning kDurian = {{{0.6f, 0.2f, 1.3f, 15.0f, 0.5f, 1.3f, 1.0f, 2.0f, 0.02f, 0.3f, 0.9f, 0.13f,
                                  20.0f, 0.05f, 0.5f, 1.0f}}, 1.5f, 50.0f, 45.0f, -1.0f};
constexpr BallTuning kBanana = {{{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.05f, 0.5f, 1.0f}}, 1.5f, 50.0f, 50.0f, 0.0f};
constexpr BallTuning kBall = {{{0.6f, 2.0f, 0.02f, 0.0f, 0.055f, 0.02f, 0.83f, 0.5f, 0.02f, 0.5f, 0.9f, 0.13f,
                                20.0f, 1.2f, 0.8f, 1.0f}}, 1.5f, -1.0f, 50.0f, 0.0f};
// The carry of 0 and push of 4 send it off at a fixed strength, however fast the hero runs into
// it.
constexpr BallTuning kMelon = {{{0.0f, 4.0f, 0.0f, 0.0f, 0.15f, 0.0f, 0.9f, 0.06f, 1.5f, 0.5f, 0.5f, 0.2f,
                                 2.5f, 0.001f, 0.3f, 1.5f}}, 1.5f, -1.0f, 50.0f, 0.0f};
// clang-format on

const BallTuning* tuningOf(std::uint32_t kind) {
  switch (kind) {
    case 0x40000390:
    case 0x40000391: return &kCoconut;
    case 0x40000392: return &kPineapple;
    case 0x40000395: return &kRedPepper;
    case 0x40000393: return &kDurian;
    case 0x40000394: return &kBanana;
    case 0x40000064: return &kBall;
    case Football::kMelonKind: return &kMelon;
    default: return nullptr;
  }
}

bool isWaterGround(std::uint16_t kind) { return (kind >= 256 && kind <= 261) || kind == 16644; }

}  // namespace

Football::Football(const char* name) : MapObjGeneral(name) {}

void Football::initMapObj() {
  MapObjGeneral::initMapObj();
  mInitialScale = mScale;
  const BallTuning* t = tuningOf(mActorKind);
  if (t == nullptr) return;  // every value stays 0, the radius unchanged
  float* fields[16] = {&mPlayerCarry, &mPlayerPush, &mKickUpMoving, &mKickUpStill, &mHeadCarryH, &mHeadCarryV,
                       &mHeadBounce,  &mActorPush,  &mActorKickUp,  &mActorBounce, &mJumpCarryH, &mJumpCarryV,
                       &mJumpUp,      &mWaterPush,  &mSlopeAccel,   &mWallKickUp};
  for (int i = 0; i < 16; ++i) *fields[i] = t->values.v[i];
  // Set before the two values below, which may derive from it. A melon of scale y 3 gets a radius
  // of 50 * 3 = 150 and an extra value of 150 / 3 = 50; its held height of 0 is not negative and
  // stays 0.
  mBodyRadius = t->radiusPerScaleY * mScale.y;
  mLandSpeed = t->landSpeed;
  mExtraValue = t->extraValue < 0.0f ? mBodyRadius / 3.0f : t->extraValue;
  mHeldHeight = t->heldHeight < 0.0f ? mBodyRadius : t->heldHeight;
}

void Football::playSound(std::uint32_t id) const {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, &mPosition, 4, nullptr, 0, 4);
}

void Football::playSoundWithParam(std::uint32_t id, float value) const {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id))
    startSoundWithParam(id, &mPosition, nullptr, value, 0, 4, nullptr, 0, 4);
}

void Football::setAirborne() {
  // Both flags change together, so that a ball sent flying has its ground check back on and can
  // land again.
  mLiveFlag |= LIVE_AIRBORNE;
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
}

// ---- Touches ------------------------------------------------------------------------------------

bool Football::ignoresTouchOf(const HitActor* actor) const {
  if (actor == nullptr || mState == kStateHeld) return true;
  if (const auto* live = dynamic_cast<const TLiveActor*>(actor); live != nullptr && (live->mLiveFlag & LIVE_DEAD) != 0)
    return true;
  const std::uint32_t kind = actor->mActorKind;
  return kind == 0x8000083u || kind == 0x400000CAu || kind == 0x400000CCu;
}

void Football::touchActor(HitActor* actor) {
  if (mTouchCooldown > 0 || ignoresTouchOf(actor)) return;
  if (actor->mActorKind == kPlayerKind) {
    const auto* player = dynamic_cast<const TRuvio*>(actor);
    const float vy = player != nullptr ? player->mVelocity.y : 0.0f;
    // The hero's vertical speed picks the case: anything but exactly 0 is a jump, 0 is a push. A
    // melon ignores the push here because receiveMessage() handles it.
    if (vy != 0.0f) {
      onJumpedOn(actor);
      return;
    }
    if (isMelon()) return;
  }
  pushBy(actor);
}

void Football::pushBy(HitActor* actor) {
  float dx = actor->mPosition.x - mPosition.x;
  float dz = actor->mPosition.z - mPosition.z;
  // dx and dz point from the ball to the actor, so subtracting them pushes the ball away. The
  // reach is measured level, without height; outside it nothing changes and no cooldown starts.
  const float reach = isMelon() ? mAttackRadius + actor->mDamageRadius : mDamageRadius;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (length > reach) return;
  if (length != 0.0f) {
    dx /= length;
    dz /= length;
  }
  const auto* player = actor->mActorKind == kPlayerKind ? dynamic_cast<const TRuvio*>(actor) : nullptr;
  const bool playerPushes = player != nullptr && (mMapObjFlags & kFlagNoPlayerPush) == 0;
  const float stop = stopSpeed();
  if (playerPushes) {
    const Vec& pv = player->mVelocity;
    if (std::fabs(pv.x) > stop || std::fabs(pv.z) > stop) {
      mVelocity.y += mKickUpMoving;
      if (!isMelon()) playSound(kBounceOffSound);
    } else {
      mVelocity.y += mKickUpStill;
    }
    // A coconut with the hero on its -x side, running at 10 towards +x, has dx = -1 and gains 10 *
    // 0.4 + 0.2 = 4.2. If both stand on one spot, dx and dz are 0 and only the carried part
    // remains.
    mVelocity.x += pv.x * mPlayerCarry - dx * mPlayerPush;
    mVelocity.z += pv.z * mPlayerCarry - dz * mPlayerPush;
    actor->receiveMessage(this, kMsgTouch);
  } else if (player == nullptr) {
    const float along = mVelocity.x * dx + mVelocity.z * dz;
    if (along >= 0.0f && std::fabs(mVelocity.x) > stop && std::fabs(mVelocity.z) > stop) {
      // Takes away the speed towards the actor and gives part of it back the other way: at 10
      // towards it with a bounce of 0.3, 13 is subtracted, which leaves 3 away from it.
      const float s = along * (mActorBounce + 1.0f);
      mVelocity.x -= dx * s;
      mVelocity.z -= dz * s;
      mVelocity.y += mActorKickUp;
      actor->receiveMessage(this, kMsgBouncedOff);
      if (!isMelon()) playSound(kActorBounceSound);
    } else {
      mVelocity.x -= dx * mActorPush;
      mVelocity.y += mActorKickUp;
      mVelocity.z -= dz * mActorPush;
    }
  }
  // This comes on top of the push above, whose kick-up may already have ended the fall and so rule
  // it out. A fruit still falling at 8 leaves the head at 8 * 0.5 = 4, plus 0.8 of the hero's
  // vertical speed.
  if (playerPushes && mVelocity.y < 0.0f && mPosition.y + mBodyRadius > player->mPosition.y + kHeadHeight) {
    const Vec& pv = player->mVelocity;
    mVelocity.y = -mVelocity.y * mHeadBounce;
    mVelocity.x += pv.x * mHeadCarryH;
    mVelocity.y += pv.y * mHeadCarryV;
    mVelocity.z += pv.z * mHeadCarryH;
    if (!isMelon()) playSound(kBounceOffSound);
  }
  mTouchCooldown = kTouchCooldown;
  setAirborne();
}

void Football::bounceUnder(const Vec& playerVelocity) {
  const Vec& pv = playerVelocity;
  // A ball at rest has no fall to reflect, so it gets the fixed jump value, 20 for a coconut. One
  // falling at 10 under a hero falling at 20 gets -20 * 0.13 + 10 * 0.5 = 2.4.
  mVelocity.y = mVelocity.y != 0.0f ? pv.y * mJumpCarryV - mVelocity.y * mHeadBounce : mJumpUp;
  mVelocity.x += pv.x * mJumpCarryH;
  mVelocity.z += pv.z * mJumpCarryH;
  const float stop = stopSpeed();
  // Without sideways speed the ball would go straight up and come down on the same spot, so it
  // gets a random direction.
  if (std::fabs(mVelocity.x) < stop && std::fabs(mVelocity.z) < stop) {
    mVelocity.x = gameRandUnit() * 2.0f - 1.0f;
    mVelocity.z = gameRandUnit() * 2.0f - 1.0f;
  }
  mTouchCooldown = kTouchCooldown;
}

void Football::onJumpedOn(HitActor* actor) {
  // A ball that is already rising has had its bounce; another one here would cut that rise short.
  if (mVelocity.y > 0.0f) return;
  const auto* player = dynamic_cast<const TRuvio*>(actor);
  bounceUnder(player != nullptr ? player->mVelocity : Vec{0.0f, 0.0f, 0.0f});
  setAirborne();
  actor->receiveMessage(this, kMsgTouch);
  if (!isMelon()) playSound(kBounceOffSound);
}

bool Football::hitByWater(HitActor* sender) {
  if (mState == kStateAppearing || mState == kStateHeld) return true;
  // The drop's own flight is the direction of the hit.
  if (const auto* drop = dynamic_cast<const TLiveActor*>(sender)) {
    mVelocity.x += mWaterPush * drop->mVelocity.x;
    mVelocity.y += mWaterPush * drop->mVelocity.y;
    mVelocity.z += mWaterPush * drop->mVelocity.z;
  }
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  return true;
}

bool Football::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Whatever the hero's message, a melon treats it as a push and reports it taken. The base never
  // sees it, so the hero cannot pick a melon up this way.
  if (isMelon() && sender != nullptr && sender->mActorKind == kPlayerKind) {
    if (mTouchCooldown <= 0 && !ignoresTouchOf(sender)) pushBy(sender);
    return true;
  }
  if (MapObjGeneral::receiveMessage(sender, message)) return true;
  if (message == kMsgTake) {
    if ((mMapObjFlags & kFlagTakeable) == 0) return false;
    // Held, it stays with its holder: a second taker would leave the first one's link to it behind.
    if (mState == kStateHeld) return mHolderActor == sender;
    takeObj(sender);
    // takeObj() refuses a ball that is too fast without saying so, so the answer is read from the
    // state.
    return mState == kStateHeld;
  }
  // Any other message from the hero that the base did not take counts as a jump on the ball,
  // though the answer is still false.
  if (sender != nullptr && sender->mActorKind == kPlayerKind && !isMelon()) onJumpedOn(sender);
  return false;
}

// ---- Holding ------------------------------------------------------------------------------------

void Football::takeObj(HitActor* taker) {
  const float speed = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y + mVelocity.z * mVelocity.z);
  if (speed > kMaxTakeSpeed) return;
  MapObjGeneral::takeObj(taker);
  mVelocity = {0.0f, 0.0f, 0.0f};
}

void Football::putDown() {
  MapObjGeneral::putDown();
  updateRoll();
}

// ---- States and the model -----------------------------------------------------------------------

void Football::executeState() {
  MapObjGeneral::executeState();
  if (mTouchCooldown > 0) --mTouchCooldown;
  const bool moving = mVelocity.x != 0.0f || mVelocity.y != 0.0f || mVelocity.z != 0.0f;
  if (mState != kStateHeld && (moving || mRideActor != nullptr)) updateRoll();
}

void Football::makeObjAppeared() {
  MapObjGeneral::makeObjAppeared();
  updateRoll();
}

void Football::resetToInitial() {
  MapObjGeneral::resetToInitial();
  // Builds the matrix anew from mRotation, which discards the roll gathered so far.
  rebuildModelMtx();
}

void Football::rebuildModelMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y + modelCentreHeight(), mPosition.z,
                  degToAngle16(mRotation.x), degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  model->mScale = mScale;
}

void Football::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  if (mState == kStateHeld && mHolderActor != nullptr) {
    MapObjGeneral::setModelBaseMtx();
    // Added to the height the base call has just written, so the order of these two lines matters.
    model->mBaseMatrix[1][3] += mHeldHeight;
    return;
  }
  // The rotation is the rolling one the model keeps; only the centre follows the position.
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y + modelCentreHeight();
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = mScale;
}

void Football::updateRoll() {
  const float stop = stopSpeed();
  // Only exactly level ground lets a slow ball come to rest; on a slope it keeps its small speed,
  // which landOn() can build up.
  const bool flat = mGroundPoly != nullptr && mGroundPoly->mNormal.y == 1.0f;
  if (std::fabs(mVelocity.x) < stop && std::fabs(mVelocity.z) < stop && flat) {
    mVelocity.x = 0.0f;
    mVelocity.z = 0.0f;
  }
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Mtx& m = mAnmModel->mModel->mBaseMatrix;
  if ((std::fabs(mVelocity.x) > stop || std::fabs(mVelocity.z) > stop) && mBodyRadius > 0.0f) {
    const float speed = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z);
    // The axis lies level, at right angles to the motion: moving along +x gives (0, 0, -1), which
    // carries the top of the ball forward. One component is above the stop speed here, so speed is
    // not 0.
    const Vec axis = {mVelocity.z / speed, 0.0f, -mVelocity.x / speed};
    Mtx turn;
    // At a speed of 5 and a radius of 50 the turn is 0.2 radians a frame, twice that of a ball
    // rolling without slipping.
    MTXMakeRotationAboutAxis(turn, &axis, 2.0f * speed / mBodyRadius);
    // The translation is cleared before the product, or the turn would also swing the ball's
    // position around the world's origin. The lines below put it back.
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
    MTXMultiplyMatrix(turn, m, m);
  }
  m[0][3] = mPosition.x;
  m[1][3] = mPosition.y + modelCentreHeight();
  m[2][3] = mPosition.z;
  const float up = m[1][1];
  // up is 1 when the model stands upright, 0 on its side and -1 upside down. This kind is lowered
  // by 0, 10 and 20 in those poses; the next one by 50 upright and not at all in the other two.
  if (mActorKind == 0x40000392u) m[1][3] -= 10.0f * (1.0f - up);
  if (mActorKind == 0x40000394u && up > 0.0f) m[1][3] -= 50.0f * up;
}

// ---- Ground, walls and roof ---------------------------------------------------------------------

void Football::landOn(Vec* point) {
  const float speed = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y + mVelocity.z * mVelocity.z);
  if (isMelon() && speed > 0.05f) playSoundWithParam(mScale.y >= 5.0f ? kMelonRollBig : kMelonRollSmall, speed);
  const TPollution* goop = TPollution::current();
  // The landing point becomes the position the handler leaves (a fruit's is its home).
  if (mGroundPoly != nullptr && isWaterGround(mGroundPoly->mKind)) {
    onLandInWater();
    *point = mPosition;
  } else if (goop != nullptr && goop->isPolluted(point->x, point->y, point->z)) {
    onLandInGoop();
    *point = mPosition;
  } else if (mVelocity.y > -mLandSpeed) {
    // With a landing speed of 1.5, a fall of 1 settles on the ground and a fall of 1.5 or more
    // bounces. A settled ball passes here again with a vertical speed of 0.
    mLiveFlag &= ~LIVE_AIRBORNE;
    mVelocity.y = 0.0f;
    point->y = mGroundHeight;
  } else {
    onBounce(point);
  }
  if ((mLiveFlag & LIVE_AIRBORNE) == 0 && mGroundPoly != nullptr) {
    // Runs only for a ball on the ground, as a bounce has just set the airborne flag. The normal
    // leans downhill: an x of 0.5 with a slope value of 0.5 adds 0.25 a frame.
    mVelocity.x += mGroundPoly->mNormal.x * mSlopeAccel;
    mVelocity.z += mGroundPoly->mNormal.z * mSlopeAccel;
    mVelocity.x *= physical(4);
    mVelocity.z *= physical(4);
  }
  const float stop = stopSpeed();
  if (isMelon() && port::game_behaviour() == port::kBehaviourJapan &&
      (std::fabs(mVelocity.x) > stop || std::fabs(mVelocity.z) > stop))
    playSound(kMelonRollLoop);
}

void Football::onBounce(Vec* point) {
  const TCollisionTriangle* ground = mGroundPoly;
  if (ground != nullptr) reflectOnPlane(*ground, physical(1), &mVelocity);
  point->y = mGroundHeight;
  setAirborne();
  if (isMelon()) {
    playSoundWithParam(mScale.y >= 5.0f ? kMelonBounceBig : kMelonBounceSmall,
                       ground != nullptr ? std::fabs(ground->mNormal.y) : 1.0f);
    // A moving melon survives its first hard landing, which only marks it; the next one breaks it.
    // Landings too soft for a bounce do not count.
    if (mState == kStateVanish) {
      kill();
    } else if (mState == kStateMoving) {
      mState = kStateVanish;
    }
  } else {
    startMapObjSound(kSoundBounce);
  }
}

void Football::onLandInWater() { kill(); }

void Football::onLandInGoop() { kill(); }

void Football::checkWalls(Vec* point) { checkWallsAt(point, mBodyRadius); }

void Football::hitWall(Vec* point, const TWallCheck& check) {
  point->x = check.mX;
  point->z = check.mZ;
  const float speed = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y + mVelocity.z * mVelocity.z);
  // A ball rolling on the ground hops off the wall: a coconut at speed 10 gains 10 upwards. The
  // speed is taken before the loop, so later reflections do not change it.
  if ((mLiveFlag & LIVE_AIRBORNE) == 0 && !isMelon()) mVelocity.y += speed * mWallKickUp;
  for (std::int32_t i = 0; i < check.mResultCount && i < check.mMaxResults; ++i) {
    const TCollisionTriangle* wall = check.mResults[i];
    if (wall == nullptr) continue;
    const TMapVec& n = wall->mNormal;
    // A ball already moving away from or along this wall is left alone, since a reflection would
    // send it back in. In a corner the second wall is tested against the velocity the first one
    // left.
    if (mVelocity.x * n.x + mVelocity.y * n.y + mVelocity.z * n.z >= 0.0f) continue;
    const float vy = mVelocity.y;
    reflectOnPlane(*wall, physical(2), &mVelocity);
    mVelocity.y = vy;  // only the horizontal parts reflect
    if (isMelon()) {
      playSoundWithParam(mScale.y >= 5.0f ? kMelonRollBig : kMelonRollSmall, speed);
    } else {
      startMapObjSound(kSoundBounce);
    }
  }
}

void Football::hitRoof(Vec* point) {
  // Puts the ball's top at the roof: a roof at 500 and a body height of 100 give 400.
  point->y = mRoofHeight - mBodyHeight;
  if (mRoofTriangle != nullptr) reflectOnPlane(*mRoofTriangle, physical(1), &mVelocity);
}

TNameRef* makeFootball(const char* defaultName) { return new (std::nothrow) Football(defaultName); }
