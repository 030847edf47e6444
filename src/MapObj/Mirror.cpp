/*
 * Runs the mirror puzzle from the first push to the last light. Pushes from the player, enemies
 * and messages add up in a tilt velocity, which the per-frame state step turns into rotations of
 * the mirror's own matrix; the tilt, the turn, the beam and the model all work from that matrix.
 * The last counted hit starts a timed turn, and at its end the mirror hands its index to the stone
 * and then asks whether all lights are on. Separately, the terrain operator reads the mirror
 * manager's current view in the calc pass and shows or hides parts by distance.
 */
#include "MapObj/Mirror.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Map/objects/Mirror.h"
#include "Map/objects/MapStaticObj.h"
#include "MapObj/AnimsByName.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Enemy/BeamManager.h"
#include "StandIn/BeachServices.h"
#include "Screen/KXConsole.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace mirrorobj {

constexpr char kStoneName[] = "ShiningStone";
// 居眠りボスハナチャン: the sleeping boss.
constexpr char kSleepBoss[] = "\x8B\x8F\x96\xB0\x82\xE8\x83\x7B\x83\x58\x83\x6E\x83\x69\x83\x60\x83\x83\x83\x93";
constexpr char kBossCamera[] = "demohanatyan_cam01";
// 太陽石点灯カメラ.
constexpr char kLitCamera[] = "\x91\xBE\x97\x7A\x90\xCE\x93\x5F\x93\x94\x83\x4A\x83\x81\x83\x89";
constexpr std::int32_t kLitCameraFrames = 360;
// ぐらぐら鏡Ｓカメラ, ぐらぐら鏡Ｍカメラ, ぐらぐら鏡Ｌカメラ.
constexpr const char* kMirrorCameras[3] = {"\x82\xAE\x82\xE7\x82\xAE\x82\xE7\x8B\xBE\x82\x72\x83\x4A\x83\x81\x83\x89",
                                           "\x82\xAE\x82\xE7\x82\xAE\x82\xE7\x8B\xBE\x82\x6C\x83\x4A\x83\x81\x83\x89",
                                           "\x82\xAE\x82\xE7\x82\xAE\x82\xE7\x8B\xBE\x82\x6B\x83\x4A\x83\x81\x83\x89"};
// The order is shared: an index into this table also picks the camera above, the stone's light and
// the operator's mirror position. The names serve both as object types and as names to search for.
constexpr const char* kMirrorNames[3] = {"mirrorS", "mirrorM", "mirrorL"};
// 鏡内地形: the terrain seen in the mirrors; 太陽石in鏡: the stone's doubles in the mirror scene.
constexpr char kMirrorTerrain[] = "\x8B\xBE\x93\xE0\x92\x6E\x8C\x60";
constexpr char kStoneDoubleName[] = "\x91\xBE\x97\x7A\x90\xCE\x69\x6E\x8B\xBE";

// Values that replace the defaults for one mirror size. The tilt limit is the least y of the unit
// normal, so 0.87 allows about 29.5 degrees of lean and 0.865 about 30.1; a larger number means
// less tilt.
struct MirrorRow {
  const char* name;
  float msg0Weight;
  float tiltLimit;
  std::int32_t hits;
};
constexpr MirrorRow kMirrorRows[3] = {
    {"mirrorS", 0.002f, 0.87f, 1}, {"mirrorM", 0.006f, 0.865f, 3}, {"mirrorL", 0.004f, 0.865f, 2}};

bool inTurnScenario() { return gApplication.mCurScenario == LeanMirror::kTurnScenario; }

// The gate is asked before each start, so a sound it refuses is not started at all.
void soundWithParam(std::uint32_t id, const Vec& at, float value) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundWithParam(id, &at, nullptr, value, 0, 4, nullptr, 0, 4);
}

void showBalloon(std::int32_t id, bool autoClose) {
  TRuvDirector* director = TRuvDirector::current();
  if (director != nullptr && director->mConsole != nullptr) director->mConsole->startBalloonMessage(id, autoClose);
}

// The target is the first of three consecutive floats; callers pass the address of a position's x.
// Without a director the request is dropped.
void requestCamera(const char* name, const float* target, std::int32_t frames, TRuvDirector::DemoCallback callback) {
  if (TRuvDirector* director = TRuvDirector::current())
    director->requestDemoCamera(name, target, frames, 0.0f, true, callback, nullptr, nullptr, nullptr);
}

void ignoreDemoPhase(void*, std::int32_t) {}

float length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The rotation part of `m` turned about the unit axis by `radians` (in world space); the
// translation stays.
void turnMatrix(Mtx m, const Vec& axis, float radians) {
  Mtx r;
  MTXMakeRotationAboutAxis(r, &axis, radians);
  const Vec t = {m[0][3], m[1][3], m[2][3]};
  // The translation is taken out before the product, or the mirror would swing around the world
  // origin: a quarter turn about y would carry a mirror at (100, 0, 0) to (0, 0, -100).
  m[0][3] = m[1][3] = m[2][3] = 0.0f;
  // The turn stands on the left, so its axis is read in world space and not in the mirror's tilted
  // axes.
  MTXMultiplyMatrix(r, m, m);
  m[0][3] = t.x;
  m[1][3] = t.y;
  m[2][3] = t.z;
}

// Null both for an unknown name and for an object that is no HitActor, so callers need one test.
HitActor* findActor(const char* name) {
  return dynamic_cast<HitActor*>(TNameRefFactory::searchRoot(TNameRef::hashName(name), name));
}

}  // namespace mirrorobj

// ---- Tilting mirror -----------------------------------------------------------------------------

LeanMirror::LeanMirror(const char* name) : MapObjBase(name) {
  MTXMakeIdentity(mMtx);
  MTXMakeIdentity(mPrevMtx);
}

LeanMirror::~LeanMirror() = default;

// Compares the object type, not the instance name. With -1 the turn asks for no camera and the
// stone gives no light.
std::int32_t LeanMirror::mirrorIndex() const {
  for (std::int32_t i = 0; i < 3; ++i)
    if (mMapObjName != nullptr && std::strcmp(mMapObjName, mirrorobj::kMirrorNames[i]) == 0) return i;
  return -1;
}

void LeanMirror::loadExtra(ZSPInputStream& stream) {
  LeanMirrorFields fields;
  const char* why = nullptr;
  // Cleared first so that a reason from an earlier load cannot refuse this one. The reason is only
  // noted here; load acts on it once the base load has returned.
  mFieldsRefused = nullptr;
  if (!readLeanMirrorFields(stream, mirrorobj::inTurnScenario(), &fields, &why)) {
    mFieldsRefused = why;
    return;
  }
  // The record holds one half size, so the plate counts as square.
  mHalfSizeX = mHalfSizeZ = fields.halfSize;
  mSolvedPos = {fields.solvedPos[0], fields.solvedPos[1], fields.solvedPos[2]};
}

void LeanMirror::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  if (mFieldsRefused != nullptr) {
    refuseMapObjRecord(*this, mFieldsRefused);
    return;
  }
  makeTopModel();
  // A fixed mirror takes no step in executeState and starts no music. Messages may still add to
  // its velocity, but nothing turns that into movement.
  if (!mirrorobj::inTurnScenario()) mState = kStateFixed;
  traceMapObj("mapobj5", mState == kStateFixed ? "mirror-fixed" : "mirror-tilting", *this);
}

void LeanMirror::makeTopModel() {
  TMirrorModelManager* manager = TMirrorModelManager::instance();
  if (manager == nullptr || mMapObjName == nullptr) return;
  char path[160];
  // The type name picks the file: "mirrorS" gives "/scene/mapObj/mirrorSTop.bmd".
  std::snprintf(path, sizeof path, "/scene/mapObj/%sTop.bmd", mMapObjName);
  // Asked before the entry is made: the stage's solid heap cannot take back one it refused.
  if (manager->mCount >= manager->mCapacity) {
    OSPrintReport("[mapobj] %s (%s): the mirror manager has no place left (%d of %d) for the mirror top %s; the "
                  "mirror scene goes without it\n",
                  mMapObjName, mName, manager->mCount, manager->mCapacity, path);
    return;
  }
  auto* entry = new (std::nothrow) TFollowingMirrorEntry(this, manager);
  // With a place free the manager takes and owns the entry, with or without its model.
  if (entry != nullptr) entry->init(path, manager->mAnmData, manager->mCamera);
}

void LeanMirror::initMapObj() {
  MapObjBase::initMapObj();
  // The defaults are written again before the table is searched, so a type without a row keeps
  // them; they equal the values of "mirrorL".
  mTiltFactor = 0.03f;
  mDamping = 0.999f;
  mPlayerWeight = 0.0001f;
  mMsg1Weight = 1.0f;
  mEnemyWeight = 0.0002f;
  mMsg3Weight = 0.0001f;
  mBounce = 0.5f;
  mMsg0Weight = 0.004f;
  mTiltLimit = 0.865f;
  mHitsLeft = 2;
  for (const mirrorobj::MirrorRow& row : mirrorobj::kMirrorRows) {
    if (mMapObjName == nullptr || std::strcmp(mMapObjName, row.name) != 0) continue;
    mMsg0Weight = row.msg0Weight;
    mTiltLimit = row.tiltLimit;
    mHitsLeft = row.hits;
  }
  mTiltVel = {0.0f, 0.0f, 0.0f};
  // The placement's angles are used once, here. Later tilting builds up in mMtx alone and is not
  // written back to mRotation.
  makeRotTransMtx(mMtx, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x), degToAngle16(mRotation.y),
                  degToAngle16(mRotation.z));
  // Gives the first bounce a valid matrix to return to.
  MTXCopyMatrix(mMtx, mPrevMtx);
  mMtxReady = true;
}

void LeanMirror::afterLoad() {
  MapObjBase::afterLoad();
  // Looked up after the load, so the stone may stand before or after the mirror in the stage's
  // data.
  mStone = dynamic_cast<ShiningStone*>(mirrorobj::findActor(mirrorobj::kStoneName));
  // Stays zero without a stone, or with one exactly at the mirror's position. A turn then has a
  // zero axis and a zero angle, and the mirror stands still until the timer ends.
  mToStone = {0.0f, 0.0f, 0.0f};
  if (mStone == nullptr) {
    OSPrintReport("[mapobj] %s (%s): no sun stone in the stage; the mirror turns to nothing\n",
                  mMapObjName != nullptr ? mMapObjName : "", mName);
    return;
  }
  const Vec d = {mStone->mPosition.x - mPosition.x, mStone->mPosition.y - mPosition.y,
                 mStone->mPosition.z - mPosition.z};
  const float l = mirrorobj::length(d);
  if (l > 0.0f) mToStone = {d.x / l, d.y / l, d.z / l};
}

void LeanMirror::setModelBaseMtx() {
  // Until initMapObj has built the matrix it is only the identity, which would put the model at
  // the world origin.
  if (!mMtxReady) {
    MapObjBase::setModelBaseMtx();
    return;
  }
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) MTXCopyMatrix(mMtx, mAnmModel->mModel->mBaseMatrix);
}

void LeanMirror::push(const Vec& p, float w) {
  // The half sizes as seen along world x and z. Each push is the pusher's relative offset less the
  // normal's lean, so it acts like a spring: on a level, unrotated mirror of half size 500, a
  // pusher 250 out gives 0.5 times the weight, and nothing more once the normal's x has reached
  // 0.5.
  const float sx = std::fabs(mMtx[0][0] * mHalfSizeX);
  const float sz = std::fabs(mMtx[2][2] * mHalfSizeZ);
  // A mirror turned on edge has no extent along the axis: no push along it.
  Vec v = mTiltVel;
  if (sx > 0.0f) v.x += ((p.x - mPosition.x) / sx - mMtx[0][1]) * w;
  if (sz > 0.0f) v.z += ((p.z - mPosition.z) / sz - mMtx[2][1]) * w;
  // A pusher at no place (or one so far off that the push overflows) would leave the tilt no
  // number for good: such a push is dropped.
  if (vec3IsFinite(v)) mTiltVel = v;
}

void LeanMirror::touchPlayer(HitActor* actor) {
  // The push below repeats with every touch, while mMusicOn lets the music start once per visit.
  if (mState != kStateTilting || actor == nullptr || !isPlayerOnObj(*this)) return;
  push(actor->mPosition, mPlayerWeight);
  if (mMusicOn != 0) return;
  RSBgm::startBGM(kMusic);
  // Slot 0 is silenced under the mirror's music. tiltStep raises it again when the player leaves,
  // endLighting after the first or second light.
  RSBgm::setSlotVolume(0, 0.0f, 10, 0);
  mMusicOn = 1;
}

void LeanMirror::touchEnemy(HitActor* actor) {
  if (actor == nullptr || actor->mActorKind != kFlowerKind) return;
  // The kind alone is not enough: the actor must also derive from LeanMirrorPusher and still have
  // its byte set. There is no state test, so a mirror that is turning collects these pushes too.
  const auto* pusher = dynamic_cast<const LeanMirrorPusher*>(actor);
  if (pusher != nullptr && pusher->mPushesMirror != 0) push(actor->mPosition, mEnemyWeight);
}

void LeanMirror::passOnToFlowers(std::uint32_t message) {
  // Flowers touching the mirror get the message with the mirror as sender, so they see its
  // position and not the original sender's.
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* actor = mHitList[i];
    if (actor != nullptr && actor->mActorKind == kFlowerKind) actor->receiveMessage(this, message);
  }
}

bool LeanMirror::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Without a sender the push comes from the mirror's own centre. Its offset is zero, which leaves
  // only the lean term and so pushes the mirror back towards level.
  const Vec& from = sender != nullptr ? sender->mPosition : mPosition;
  switch (message) {
    case kMsgPush0:
      passOnToFlowers(kMsgPush0);
      push(from, mMsg0Weight);
      return true;
    case kMsgPush1:
      passOnToFlowers(kMsgPush1);
      push(from, mMsg1Weight);
      return true;
    case kMsgPush3:
      push(from, mMsg3Weight);
      return true;
    case kMsgSolvedHit: {
      // The turn starts on the hit that takes the count from 1 to 0: the third for "mirrorM", the
      // first for "mirrorS". Later hits make the count negative and cannot match again.
      const std::int32_t before = mHitsLeft;
      mHitsLeft -= 1;
      // A fixed mirror (outside the turning scenario, or already turned) cannot turn again.
      if (before == 1 && mState == kStateTilting) startTurn();
      return true;
    }
    default:
      return false;
  }
}

void LeanMirror::executeState() {
  MapObjBase::executeState();
  switch (mState) {
    case kStateTilting:
      tiltStep();
      mirrorobj::soundWithParam(kTiltSound, mPosition, mirrorobj::length(mTiltVel));
      break;
    case kStateTurning:
      turnStep();
      // turnStep neither uses nor damps the tilt velocity, so this value stays at what the last
      // tilting frame left unless new pushes arrive.
      mirrorobj::soundWithParam(kTurnSound, mPosition, mirrorobj::length(mTiltVel));
      break;
    case kStateLighting:
      if (mTimer <= 0) endLighting();
      break;
    default:
      break;
  }
}

void LeanMirror::tiltStep() {
  // The player must have landed somewhere else; a jump above the mirror keeps the music going.
  if (mHitsLeft != 0 && mMusicOn != 0 && isPlayerOnGround() && !isPlayerOnObj(*this)) {
    RSBgm::stopSlot(1, 10);
    RSBgm::setSlotVolume(0, 1.0f, 10, 0);
    mMusicOn = 0;
  }
  // Taken before damping and tested again for the trace below. The rest limit is a speed of 1/512,
  // about 0.00195, and slower velocity is kept undamped: with the player near the edge adding
  // about 0.0001 a touch, a level mirror starts to move after some twenty touches.
  const float speed2 = mTiltVel.x * mTiltVel.x + mTiltVel.y * mTiltVel.y + mTiltVel.z * mTiltVel.z;
  if (speed2 > kRestSpeed2) {
    mTiltVel.x *= mDamping;
    mTiltVel.y *= mDamping;
    mTiltVel.z *= mDamping;
    float h = std::sqrt(mTiltVel.x * mTiltVel.x + mTiltVel.z * mTiltVel.z);
    // Squares of a speed past 1e19 overflow, and an infinite length would turn about no axis.
    if (!std::isfinite(h)) h = std::hypot(mTiltVel.x, mTiltVel.z);
    // (x, 0, z) turned a quarter about y; a push straight up or down has no horizontal axis.
    if (h > 0.0f) mirrorobj::turnMatrix(mMtx, {mTiltVel.z / h, 0.0f, -mTiltVel.x / h}, h * mTiltFactor);
  }
  // Read after this frame's turn, so the limit is tested on the new tilt.
  const Vec n = normal();
  // Both conditions are needed: too steep, and still moving outwards. With a limit of 0.865, a
  // normal of (0.51, 0.86, 0) and a velocity x of 0.1 bounce, leaving -0.05; with a velocity x of
  // -0.1 the mirror may swing back freely.
  const bool bounce = n.y < mTiltLimit && mTiltVel.x * n.x + mTiltVel.z * n.z > 0.0f;
  if (speed2 > kRestSpeed2 || bounce)
    port::trace_family("mapobj5", "mirror %s tilt normal %.9g %.9g %.9g vel %.9g %.9g %.9g limit %.9g bounce %d", mName,
                       n.x, n.y, n.z, mTiltVel.x, mTiltVel.y, mTiltVel.z, mTiltLimit, bounce ? 1 : 0);
  if (bounce) {
    mirrorobj::soundWithParam(kBounceSound, mPosition, mirrorobj::length(mTiltVel));
    mTiltVel.x *= -mBounce;
    mTiltVel.y *= -mBounce;
    mTiltVel.z *= -mBounce;
    // Undoes this frame's turn, so the mirror does not stay beyond the limit while the reversed
    // velocity takes over.
    MTXCopyMatrix(mPrevMtx, mMtx);
  } else {
    // Saved on each frame without a bounce, including one that is past the limit but already
    // swinging back.
    MTXCopyMatrix(mMtx, mPrevMtx);
  }
}

void LeanMirror::startTurn() {
  // The cross product gives the axis and, by its length, the sine part of the angle. atan2 needs
  // no exact unit lengths and stays accurate near 0 and 180 degrees, where an arc cosine would
  // not.
  const Vec u = normal();
  Vec axis;
  VECCross(&u, &mToStone, &axis);
  const float s = mirrorobj::length(axis);
  const float angle = std::atan2(s, VECDot(&u, &mToStone));
  mTurnAxis = axis;
  // Equal steps over the whole turn: a stone 60 degrees off the normal gives 0.1 degrees a frame
  // for 600 frames.
  mTurnStep = std::fabs(angle) / static_cast<float>(kTurnFrames);
  mTimer = kTurnFrames;
  mState = kStateTurning;
  mMapObjFlags &= ~0x2u;
  // The player is put at the place from the record, wherever they stood, before the mirror begins
  // to turn.
  setPlayerPosition(mSolvedPos);
  const std::int32_t index = mirrorIndex();
  // Only the camera depends on a known size and a stone; the turn itself runs without either.
  if (index >= 0 && mStone != nullptr)
    mirrorobj::requestCamera(mirrorobj::kMirrorCameras[index], &mStone->mPosition.x, kTurnFrames - 1, nullptr);
  RSBgm::stopSlot(1, 10);
  traceMapObj("mapobj5", "mirror-turning", *this);
}

void LeanMirror::turnStep() {
  // The axis was stored unnormalised, so it is brought to unit length here before use.
  const float l = mirrorobj::length(mTurnAxis);
  // Facing the stone already (or away from it exactly): there is no axis to turn about.
  if (l > 0.0f) mirrorobj::turnMatrix(mMtx, {mTurnAxis.x / l, mTurnAxis.y / l, mTurnAxis.z / l}, mTurnStep);
  MTXCopyMatrix(mMtx, mPrevMtx);
  // The frame on which the timer has run out still takes its step above, then goes on to the
  // lighting.
  if (mTimer > 0) return;
  if (mStone != nullptr) {
    // Has to come before allLit, since this call may be the one that gives the third light.
    mStone->lightFor(mirrorIndex());
    if (mStone->allLit()) {
      const Vec above = {mStone->mPosition.x, mStone->mPosition.y + kBossAbove, mStone->mPosition.z};
      beachServicesStandIn().wakeSleepingBoss(mirrorobj::kSleepBoss, above);
      mirrorobj::requestCamera(mirrorobj::kBossCamera, nullptr, -1, &mirrorobj::ignoreDemoPhase);
    } else {
      mirrorobj::requestCamera(mirrorobj::kLitCamera, &mStone->mPosition.x, mirrorobj::kLitCameraFrames, nullptr);
    }
  }
  // The camera for a single light runs 360 of these 480 frames, which leaves 120 before
  // endLighting shows the balloon.
  mTimer = kLightingFrames;
  mState = kStateLighting;
  traceMapObj("mapobj5", "mirror-lighting", *this);
}

void LeanMirror::endLighting() {
  if (mStone != nullptr) {
    // After the third light there is no balloon, and slot 0 is not raised here.
    if (mStone->mLitCount == 1 || mStone->mLitCount == 2) {
      RSBgm::setSlotVolume(0, 1.0f, 10, 0);
      mirrorobj::showBalloon(mStone->mLitCount == 1 ? kBalloonOneLight : kBalloonTwoLights, true);
    }
    // Lets the glow settle once the lighting is over: from 3.0 to 1.5 for the first light and from
    // 0.4 to 0.2 for the second. The third has 0 and is left as it is.
    if (mStone->mGlowAfter > 0.0f) {
      mStone->mGlowStrength = mStone->mGlowAfter;
      if (mStone->mGlow != nullptr)
        mStone->mGlow->mGlobalScale = {mStone->mGlowStrength, mStone->mGlowStrength, mStone->mGlowStrength};
    }
  }
  mState = kStateFixed;
  traceMapObj("mapobj5", "mirror-fixed", *this);
}

void LeanMirror::drawExtra() {
  const Vec n = normal();
  const float r = mBodyRadius;
  // The beam starts a little off the surface, in proportion to the body radius: a radius of 200
  // puts its near end 70 units along the normal.
  const Vec near = {mPosition.x + n.x * 0.35f * r, mPosition.y + n.y * 0.35f * r, mPosition.z + n.z * 0.35f * r};
  const Vec far = {mPosition.x + n.x * 10000.0f, mPosition.y + n.y * 10000.0f, mPosition.z + n.z * 10000.0f};
  BeamManager::addBeamToCurrent(far, near, 1.7f * r, 0, 0, 0);
}

// ---- Sun stone ----------------------------------------------------------------------------------

namespace mirrorobj {

// Indexed by the colour enum, whose first three values are also the mirror indices: S lights
// green, M blue and L red. The animation names below must keep this order.
constexpr const char* kStoneModels[ShiningStone::kModelCount] = {
    "/scene/mapObj/ShiningStoneGreen.bmd", "/scene/mapObj/ShiningStoneBlue.bmd", "/scene/mapObj/ShiningStoneRed.bmd",
    "/scene/mapObj/ShiningStoneWhite.bmd"};
constexpr const char* kStoneAnims[ShiningStone::kModelCount] = {"shiningstonegreen", "shiningstoneblue",
                                                                "shiningstonered", "shiningstonewhite"};
// Each file is registered under the id at the same index below. Those ids must match
// kGlowParticles and kFlashParticle, which the emit calls use.
constexpr const char* kStoneParticles[4] = {"/scene/mapObj/ShiningStone1.zpa", "/scene/mapObj/ShiningStone2.zpa",
                                            "/scene/mapObj/ShiningStone3.zpa", "/scene/mapObj/ShiningStoneF.zpa"};
constexpr std::int32_t kStoneParticleIds[4] = {323, 324, 325, 86};

// The joint and TEV-register animations of the name.
void playAnims(TAnmModel* model, const char* name) {
  // A missing model is skipped, so a failed load costs only its animation and the light still
  // counts.
  if (model != nullptr) startAnimsByName(model, name, (1u << kAnmBck) | (1u << kAnmBrk));
}

}  // namespace mirrorobj

ShiningStone::ShiningStone(const char* name) : HitActor(name) { mActorKind = 0x400000D1; }

ShiningStone::~ShiningStone() {
  // The doubles stay in the mirror scene; their sources go with the stone.
  for (TMirrorModel* double_ : mMirrorDoubles)
    if (double_ != nullptr) double_->mSourceGone = true;
  // Freed only after the doubles are marked, because each double was set up with the model
  // instance inside one of these.
  for (TAnmModel* model : mMirrorModels) delete model;
  delete mModel;
}

void ShiningStone::load(ZSPInputStream& stream) {
  HitActor::load(stream);
  Mtx placed;
  makeRotTransMtx(placed, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x), degToAngle16(mRotation.y),
                  degToAngle16(mRotation.z));
  for (std::int32_t i = 0; i < kModelCount; ++i) {
    mMirrorModels[i] = createAnmModelWithAnims("/scene/mapObj", mirrorobj::kStoneModels[i], 0, kModelLoaderFlags);
    // Leaves this colour's double null and goes on with the other colours.
    if (mMirrorModels[i] == nullptr || mMirrorModels[i]->mModel == nullptr) continue;
    MTXCopyMatrix(placed, mMirrorModels[i]->mModel->mBaseMatrix);
    mMirrorDoubles[i] = new (std::nothrow) TMirrorModel(mirrorobj::kStoneDoubleName);
    if (mMirrorDoubles[i] != nullptr) mMirrorDoubles[i]->init(mMirrorModels[i]->mModel, kMirrorModelMode);
  }
  mModel = createAnmModelWithAnims("/scene/mapObj", "/scene/mapObj/ShiningStone.bmd", 0, kModelLoaderFlags);
  if (mModel != nullptr && mModel->mModel != nullptr) {
    MTXCopyMatrix(placed, mModel->mModel->mBaseMatrix);
    mirrorobj::playAnims(mModel, "shiningstone");
  } else {
    OSPrintReport("[mapobj] %s: no sun stone model; the stone lights unseen\n", mName != nullptr ? mName : "");
  }
  for (std::int32_t i = 0; i < 4; ++i)
    registerParticleOnce(mirrorobj::kStoneParticles[i], mirrorobj::kStoneParticleIds[i]);
}

void ShiningStone::perform(std::uint32_t passFlags, TGfxContext& context) {
  for (std::int32_t i = 0; i < kModelCount; ++i) {
    if (mMirrorModels[i] != nullptr) mMirrorModels[i]->perform(passFlags, &context);
  }
  // The glows of the lights so far, asked for every frame so they last.
  for (std::int32_t i = 0; i < 3 && gParticleManager != nullptr; ++i) {
    // Covers the lights given so far: with two lit, the first two glows are asked for and the
    // third ends the loop.
    if (mLitCount < i + 1) break;
    ZPAParticleEmitter* glow = gParticleManager->emitAndBindToPos(kGlowParticles[i], &mPosition, 1, this);
    // Only the newest glow is scaled here, as mGlowStrength belongs to the latest light.
    if (i != mLitCount - 1 || glow == nullptr) continue;
    // The newest light's glow keeps its strength, also when its emitter was made again.
    mGlow = glow;
    // A strength of 0, as the third light has, means that the emitter's own scale is left alone.
    if (mGlowStrength > 0.0f) mGlow->mGlobalScale = {mGlowStrength, mGlowStrength, mGlowStrength};
  }
  if (mModel != nullptr) mModel->perform(passFlags, &context);
}

void ShiningStone::lightFor(std::int32_t mirror) {
  std::uint8_t* lit = mirror == 0 ? &mLitS : mirror == 1 ? &mLitM : mirror == 2 ? &mLitL : nullptr;
  // An unknown mirror and a repeated light change nothing. The count test also keeps n below
  // within the three-entry tables.
  if (lit == nullptr || *lit != 0 || mLitCount >= 3) return;
  mirrorobj::playAnims(mMirrorModels[mirror], mirrorobj::kStoneAnims[mirror]);
  *lit = 1;
  // The order of lighting picks the glow, its strength and the sound, while the mirror picks the
  // colour animation. If the large mirror comes first, the red animation plays with glow 323 and
  // sound 10387.
  const std::int32_t n = mLitCount;
  mGlowStrength = kGlowStrength[n];
  mGlowAfter = kGlowAfter[n];
  if (gParticleManager != nullptr) {
    mGlow = gParticleManager->emitAndBindToPos(kGlowParticles[n], &mPosition, 1, this);
    if (mGlow != nullptr && mGlowStrength > 0.0f) mGlow->mGlobalScale = {mGlowStrength, mGlowStrength, mGlowStrength};
    gParticleManager->emit(kFlashParticle, &mPosition, 0, this);
  }
  startMapObjSoundAt(kLightSounds[n], mPosition);
  // Raised only after n has been used, so that the first light reads entry 0 of each table.
  mLitCount += 1;
  if (mLitCount == 3) {
    mirrorobj::playAnims(mMirrorModels[kWhite], mirrorobj::kStoneAnims[kWhite]);
    mAllLit = 1;
  }
  traceMapObj("mapobj5", mAllLit != 0 ? "stone-all-lit" : "stone-lit", *this, mPosition);
}

// ---- Mirror terrain -----------------------------------------------------------------------------

void MirrorMapOperator::afterLoad() {
  TViewObj::afterLoad();
  for (std::int32_t i = 0; i < 3; ++i) {
    const HitActor* mirror = mirrorobj::findActor(mirrorobj::kMirrorNames[i]);
    // A mirror that is not in the stage is given the world origin as its position.
    mMirrorPos[i] = mirror != nullptr ? mirror->mPosition : Vec{0.0f, 0.0f, 0.0f};
  }
  mPartCount = 0;
  const Z3DModelResource* model = nullptr;
  TNameRef* terrain =
      TNameRefFactory::searchRoot(TNameRef::hashName(mirrorobj::kMirrorTerrain), mirrorobj::kMirrorTerrain);
  // The terrain can be either of two classes that keep their model data in different places, so
  // both are tried.
  if (auto* shown = dynamic_cast<MapStaticObj*>(terrain)) {
    model = shown->getModelData();
  } else if (auto* actor = dynamic_cast<TLiveActor*>(terrain)) {
    if (actor->mAnmModel != nullptr && actor->mAnmModel->mModel != nullptr) model = actor->mAnmModel->mModel->mModel;
  }
  if (model == nullptr || model->mJoints == nullptr) {
    OSPrintReport("[mapobj] %s: no model of the mirror terrain; nothing in the mirrors is hidden\n",
                  mName != nullptr ? mName : "");
    return;
  }
  // A model with fewer parts than the operator knows keeps only the ones it has.
  const std::int32_t count = std::min<std::int32_t>(kParts, model->mJointCount);
  for (std::int32_t i = 0; i < count; ++i) {
    const Z3DJoint* joint = model->mJoints[i];
    Part& part = mParts[mPartCount++];
    // Reset before the null test, so a missing joint still holds its index but has no shapes and a
    // radius of 0.
    part = {};
    if (joint == nullptr) continue;
    part.shapes = joint->mMaterials;
    part.centre = {(joint->mBoxMin.x + joint->mBoxMax.x) * 0.5f, (joint->mBoxMin.y + joint->mBoxMax.y) * 0.5f,
                   (joint->mBoxMin.z + joint->mBoxMax.z) * 0.5f};
    // Half of the wider horizontal side; the height of the box plays no part.
    const float half =
        std::max(std::fabs(joint->mBoxMax.x - joint->mBoxMin.x), std::fabs(joint->mBoxMax.z - joint->mBoxMin.z)) * 0.5f;
    // A box 1000 by 600 gives 500 + 2000 = 2500, while one 4000 wide would give 4000 and is held
    // at 3000.
    part.radius = std::min(half + kRadiusMargin, kMaxRadius);
  }
  if (count < kParts)
    OSPrintReport("[mapobj] %s: the mirror terrain has %d parts of %d; the others are not looked at\n",
                  mName != nullptr ? mName : "", static_cast<int>(count), static_cast<int>(kParts));
}

void MirrorMapOperator::setShown(Part& part, bool shown) {
  // The shape list is walked only when the state changes. A part starts as shown, so its first
  // hiding does get through.
  if (part.shown == shown) return;
  part.shown = shown;
  setShapeListVisible(part.shapes, shown);
}

void MirrorMapOperator::updateParts(std::int32_t mirror, const Vec& camera) {
  if (mirror < 0 || mirror > 2) {
    // Without an active mirror all parts come back, so nothing stays hidden from the last view.
    for (std::int32_t i = 0; i < mPartCount; ++i) setShown(mParts[i], true);
    return;
  }
  const float a = VECDistanceBetween(&camera, &mMirrorPos[mirror]);
  for (std::int32_t i = 0; i < mPartCount; ++i) {
    const float d = VECDistanceBetween(&camera, &mParts[i].centre);
    // A part is shown only if it is no farther from the eye than the mirror and also within its
    // own radius. With the mirror 2000 away and a radius of 2500, a part at 1800 is shown and one
    // at 2200 is hidden.
    setShown(mParts[i], !(a < d || mParts[i].radius < d));
  }
}

void MirrorMapOperator::perform(std::uint32_t passFlags, TGfxContext&) {
  // Visibility is settled once in the calc pass; the other passes leave it alone.
  if ((passFlags & kZSGPassCalc) == 0) return;
  const TMirrorModelManager* manager = TMirrorModelManager::instance();
  // Without a manager this is -1, which makes updateParts show everything and ignore the camera
  // position.
  const std::int32_t mirror = manager != nullptr ? manager->mCurrent : -1;
  const Vec camera =
      manager != nullptr && manager->mCamera != nullptr ? manager->mCamera->mReflectedEye : Vec{0.0f, 0.0f, 0.0f};
  updateParts(mirror, camera);
}

// ---- Makers -------------------------------------------------------------------------------------

TNameRef* makeLeanMirror(const char* name) { return new (std::nothrow) LeanMirror(name); }
// Like the other makers here, gives null when the allocation fails.
TNameRef* makeShiningStone(const char* name) { return new (std::nothrow) ShiningStone(name); }
TNameRef* makeMirrorMapOperator(const char* name) { return new (std::nothrow) MirrorMapOperator(name); }
