/*
 * Answers the questions and carries out the acts that map objects have in common, from kind tests
 * to launches, effects, sounds and water hits. The functions keep no state of their own: they read
 * the running director, map, particle manager or drop manager at the time of the call, and a
 * missing one gives false, null, -1 or no action. The launches end in fly, the scaled effects in
 * scaledEmitter, and the drop queries start from getDropIndex. A WaveFloatState belongs to its
 * caller, who sets it up with initWaveFloat before pushWaveFloat and stepWaveFloat change it frame
 * by frame.
 */
#include "MapObj/MapObjUtil.h"

#include <cmath>
#include <cstring>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Manhole.h"
#include "MapObj/MapObjBase.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Strategic/AnmModel.h"
#include "port/route.h"
#include "Sound/SoundEffect.h"
#include "StandIn/StandIns.h"
#include "Strategic/AnmModel.h"
#include "Strategic/HitActor.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitter.h"
#include "Zparticle/ZPAResource.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"

bool isFruitIgnoredKind(const HitActor& actor) {
  switch (actor.mActorKind) {
    case 0x40000012: case 0x40000013: case 0x40000018: case 0x40000019: case 0x4000001A: case 0x40000020:
    case 0x4000003B: case 0x40000320:
      return true;
    default:
      return false;
  }
}

// Both ends of the range count: 0x2000000E, 0x2000000F and 0x20000010 match.
bool isCoinKind(const HitActor& actor) { return actor.mActorKind >= 0x2000000Eu && actor.mActorKind <= 0x20000010u; }

bool isFruitKind(const HitActor& actor) { return actor.mActorKind >= 0x40000390u && actor.mActorKind <= 0x40000395u; }

bool isBlueCoinTaken(std::uint32_t number) {
  constexpr std::uint32_t kBlueCoinFlags = 50;
  const TFlagStore* flags = TFlagStore::instance();
  // The number is unsigned, so a caller's -1 arrives as 4294967295 and is turned away here like 50
  // and above.
  if (flags == nullptr || number >= kBlueCoinFlags) return false;
  // The area the director marks taken coins in.
  return flags->hasBlueCoin(gApplication.mCurArea, static_cast<std::int32_t>(number));
}


std::uint8_t currentArea() { return gApplication.mCurArea; }

bool isDirectorInEvent() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && director->mDemoState >= 1 && director->mDemoState <= 4;
}

bool isWorldHeldForTalk() {
  const TRuvDirector* director = TRuvDirector::current();
  if (director == nullptr) return false;
  const bool talk = director->mDemoState == TRuvDirector::kDemoTalkStart ||
                    director->mDemoState == TRuvDirector::kDemoTalking;
  return talk && !standin::mpSessionActive();
}

// The normal must have length 1. k is the share of the impact speed given back: velocity (3, -10,
// 0) on a floor (0, 1, 0) with k = 0.5 has dot -10 and s -15, and leaves as (3, 5, 0). With k = 0
// only the motion along the plane remains.
void reflectOnPlane(const TCollisionTriangle& triangle, float k, Vec* velocity) {
  const TMapVec& n = triangle.mNormal;
  const float dot = velocity->x * n.x + velocity->y * n.y + velocity->z * n.z;
  const float s = (1.0f + k) * dot;
  velocity->x -= s * n.x;
  velocity->y -= s * n.y;
  velocity->z -= s * n.z;
}

void registerOnManhole(MapObjBase& object) {
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const TCollisionTriangle* ground = nullptr;
  // Starting 20 higher keeps a floor that is level with the object's position below the start of
  // the probe.
  map->checkGround(object.mPosition.x, object.mPosition.y + 20.0f, object.mPosition.z, &ground);
  auto* owner = ground != nullptr ? static_cast<HitActor*>(ground->mOwner) : nullptr;
  // The kind is compared first and the cast then confirms the class; an owner that fails either
  // test is ignored.
  if (owner != nullptr && owner->mActorKind == Manhole::kKind) {
    if (auto* manhole = dynamic_cast<Manhole*>(owner)) manhole->takeLoad(&object);
  }
}

namespace {

// The third column is where the rotation sends the local z axis; angles of zero give (0, 0, 1).
Vec thirdColumnOfAngles(const Vec& angles) {
  Mtx rotation;
  makeRotMtxDeg(rotation, angles.x, angles.y, angles.z);
  return {rotation[0][2], rotation[1][2], rotation[2][2]};
}

// The common end of the launches. Position, velocity and flag are written after appear(), so they
// hold whatever appear() itself sets.
void fly(MapObjBase& item, const Vec& start, const Vec& axis, float speed, float upSpeed) {
  item.appear();
  item.mPosition = start;
  // upSpeed goes straight onto world y and is not turned with the axis: axis (0, 0, 1), speed 10
  // and upSpeed 20 give (0, 20, 10).
  item.mVelocity = {axis.x * speed, axis.y * speed + upSpeed, axis.z * speed};
  item.mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_NO_GROUND_CHECK);
}

}  // namespace

// The base matrix is read as it stands at the call, so an object turned since its model was last
// calculated still gives the earlier direction. The angles count only when there is no model.
Vec forwardAxisOf(const MapObjBase& object) {
  if (object.mAnmModel != nullptr && object.mAnmModel->mModel != nullptr) {
    const Mtx& m = object.mAnmModel->mModel->mBaseMatrix;
    return {m[0][2], m[1][2], m[2][2]};
  }
  return thirdColumnOfAngles(object.mRotation);
}

void launchItemAt(const MapObjBase& object, MapObjBase& item, const Vec& start, float speed, float upSpeed) {
  fly(item, start, forwardAxisOf(object), speed, upSpeed);
}

void launchItemFrom(const MapObjBase& object, MapObjBase& item, float height, float speed, float upSpeed) {
  launchItemAt(object, item, {object.mPosition.x, object.mPosition.y + height, object.mPosition.z}, speed, upSpeed);
}

// Direction comes from the angles passed in; neither the object's own rotation nor its model
// matrix has a say, unlike in launchItemAt.
void launchSelfFrom(MapObjBase& object, const Vec& point, const Vec& angles, float speed, float upSpeed) {
  fly(object, point, thirdColumnOfAngles(angles), speed, upSpeed);
}

namespace {

// Compares identity, not kind: another object of the same kind under the hero does not match.
bool playerGroundIsObj(const MapObjBase& object) {
  const TCollisionTriangle* ground = getPlayerGroundPolygon();
  return ground != nullptr && ground->mOwner != nullptr && static_cast<const HitActor*>(ground->mOwner) == &object;
}

}  // namespace

// The triangle alone does not prove contact, since it can belong to an object the hero is still
// falling towards; the second test settles that.
bool isPlayerOnObj(const MapObjBase& object) { return playerGroundIsObj(object) && isPlayerOnGround(); }

// The base lies mYOffset under the position: for an object at y 300 with an offset of 50 the hero
// must be under 250. Either a hero who stands or one who falls gives false.
bool isPlayerBelowObjRising(const MapObjBase& object) {
  const TRuvio* player = getPlayerActor();
  return player != nullptr && player->mPosition.y < object.mPosition.y - object.mYOffset && isPlayerAirborne() &&
         player->mVelocity.y > 0.0f;
}

bool isPlayerPressingObj(const MapObjBase& object) {
  const TRuvio* player = getPlayerActor();
  // The landing is foreseen by adding one frame of velocity: with the ground at 100, the hero at
  // 110 and a velocity of -25, the next height is 85, which is under the ground, so the press
  // counts now.
  return player != nullptr && playerGroundIsObj(object) && getPlayerStatus() == 0x8008A9u &&
         player->mGroundHeight > player->mPosition.y + player->mVelocity.y;
}

ZPAParticleEmitter* scaledEmitter(ZPAParticleEmitter* emitter, const Vec& scale) {
  if (emitter != nullptr) {
    emitter->mGlobalScale = scale;
    // The particle scale has two components here, so scale.z reaches mGlobalScale only.
    emitter->mGlobalParticleScale[0] = scale.x;
    emitter->mGlobalParticleScale[1] = scale.y;
  }
  return emitter;
}

ZPAParticleEmitter* emitBoundWithScale(const void* owner, std::int32_t effect, std::uint8_t mode, const Vec* point,
                                       const Vec& scale) {
  if (gParticleManager == nullptr) return nullptr;
  ZPAParticleEmitter* emitter = gParticleManager->emitAndBindToPos(effect, point, mode, owner);
  return scaledEmitter(emitter, scale);
}

ZPAParticleEmitter* emitMtxBoundWithScale(const void* owner, std::int32_t effect, std::uint8_t mode,
                                          const float (*mtx)[4], const Vec& scale) {
  // A missing joint matrix is refused before the manager is asked, so a caller may pass on a
  // lookup that found nothing.
  if (gParticleManager == nullptr || mtx == nullptr) return nullptr;
  ZPAParticleEmitter* emitter = gParticleManager->emitAndBindToMtx(effect, mtx, mode, owner);
  return scaledEmitter(emitter, scale);
}

ZPAParticleEmitter* emitWithScale(const void* owner, std::int32_t effect, std::uint8_t mode, const Vec& point,
                                  const Vec& scale) {
  if (gParticleManager == nullptr) return nullptr;
  ZPAParticleEmitter* emitter = gParticleManager->emit(effect, &point, mode, owner);
  return scaledEmitter(emitter, scale);
}

void initWaveFloat(WaveFloatState& state, float baseOffset, float maxSink, float sinkStep, float riseStep) {
  // A random start keeps objects set up in the same frame from sharing one phase.
  state.mPhase = gameRandUnit() * 360.0f;
  state.mBaseOffset = baseOffset;
  state.mSink = 0.0f;
  state.mMaxSink = maxSink;
  state.mSinkStep = sinkStep;
  state.mRiseStep = riseStep;
}

// Meant to be paired with stepWaveFloat, which takes mRiseStep off again. With steps of 3 and 1
// and a maximum of 20, a frame that pushes and then steps sinks 2 deeper, and at the limit ends at
// 19. Weight therefore shows only if mSinkStep is larger than mRiseStep.
void pushWaveFloat(WaveFloatState& state) {
  const float sink = state.mSink + state.mSinkStep;
  state.mSink = sink < state.mMaxSink ? sink : state.mMaxSink;
}

void stepWaveFloat(WaveFloatState& state) {
  if (state.mSink > 0.0f) {
    const float sink = state.mSink - state.mRiseStep;
    state.mSink = sink > 0.0f ? sink : 0.0f;
  }
  state.mPhase += 0.7f;
  // One subtraction is enough because the phase starts at 360 at most and grows by 0.7: 359.8
  // becomes 360.5 and then 0.5.
  if (state.mPhase > 360.0f) state.mPhase -= 360.0f;
}

// Only the sink is taken off; a caller who wants mBaseOffset in the height has to add it.
float getWaveFloatHeight(const WaveFloatState& state, float x, float z) { return TMap::waveHeight(x, z) - state.mSink; }

ZPAParticleEmitter* emitWithObjScale(const MapObjBase& object, std::int32_t effect, std::uint8_t mode,
                                     const Vec& point) {
  return emitWithScale(&object, effect, mode, point, object.mScale);
}

void refuseMapObjRecord(MapObjBase& object, const char* what) {
  // Null names are swapped for empty ones because printing a null string with %s is undefined.
  OSPrintReport("[mapobj] %s (%s): the scene record %s; the object stays dead\n",
                object.mMapObjName != nullptr ? object.mMapObjName : "", object.mName != nullptr ? object.mName : "",
                what);
  object.mRecordRefused = true;
  object.makeObjDead();
}

void registerParticleOnce(const char* path, std::int32_t id) {
  // The id alone decides: a second call with the same id and a different path leaves the first
  // resource in place.
  if (gParticleBank != nullptr && gParticleBank->mResources.find(id) == nullptr)
    gParticleBank->registerResource(path, id);
}

void startMapObjSoundAt(std::uint32_t id, const Vec& point) {
  RSound* sound = RSound::instance();
  if (sound != nullptr && sound->passesGate(id)) startSoundAtPos(id, &point, 4, nullptr, 0, 4);
}

void startMapObjSoundWithParam(std::uint32_t id, const Vec& point, float value, ZSISoundHandle** slot) {
  RSound* sound = RSound::instance();
  // When the gate refuses, nothing here writes to the slot, so it still holds what the caller had
  // in it.
  if (sound != nullptr && sound->passesGate(id)) startSoundWithParam(id, &point, nullptr, value, 0, 4, slot, 0, 4);
}

// All drops share one hit actor, so the pointer only tells that the sender is water; which drop it
// is comes from sDeliveredDrop. The answer thus holds for the delivery in progress and should not
// be kept for later. The range check covers an index that no longer fits the manager's count.
std::int32_t getDropIndex(const HitActor* drop) {
  const TModelWaterManager* water = TModelWaterManager::current();
  if (water == nullptr || drop == nullptr || drop != TModelWaterManager::waterHitActor()) return -1;
  const std::int32_t index = TModelWaterManager::sDeliveredDrop;
  return index >= 0 && index < water->count() ? index : -1;
}

const TWaterEmitParams* getDropEmitter(const HitActor* drop) {
  const std::int32_t index = getDropIndex(drop);
  // An index of 0 or more proves that the manager exists, which is why current() is used unchecked
  // here and in the two getters below. The emitter entry itself can be null.
  return index < 0 ? nullptr : TModelWaterManager::current()->mEmitter[index];
}

const Vec* getDropVelocity(const HitActor* drop) {
  const std::int32_t index = getDropIndex(drop);
  // Points into the manager's own array, not to a copy; copy the value if it must outlast the
  // delivery.
  return index < 0 ? nullptr : &TModelWaterManager::current()->mVel[index];
}

const Vec* getDropPosition(const HitActor* drop) {
  const std::int32_t index = getDropIndex(drop);
  return index < 0 ? nullptr : &TModelWaterManager::current()->mPos[index];
}

bool isDropAgainstEmitter(const HitActor* drop) {
  const TWaterEmitParams* emitter = getDropEmitter(drop);
  const Vec* v = getDropVelocity(drop);
  if (emitter == nullptr || v == nullptr || (v->x == 0.0f && v->z == 0.0f)) return false;
  const TParamVec& dir = emitter->mDir.get();
  // Each axis is judged by itself, not by a dot product. Direction (1, 0, 1) with velocity (-5, 0,
  // 1) fails on z although the sum is -4; direction (1, 0, 0) with velocity (-2, 0, 5) passes,
  // since a product of 0 does not count against it.
  return !(v->x * dir.x > 0.0f) && !(v->z * dir.z > 0.0f);
}

Vec sideDirToXZ(const MapObjBase& object, float x, float z) {
  Vec d = {x - object.mPosition.x, 0.0f, z - object.mPosition.z};
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  // A point straight above or below the object has no direction; the division is skipped and the
  // result is the zero vector.
  if (length > 0.0f) {
    d.x /= length;
    d.z /= length;
  }
  // A point due +z of the object gives (1, 0, 0), one due +x gives (0, 0, -1).
  return {d.z, 0.0f, -d.x};
}

float distanceXZ(const MapObjBase& object, const Vec& point) {
  const float dx = point.x - object.mPosition.x, dz = point.z - object.mPosition.z;
  const float d2 = dx * dx + dz * dz;
  return d2 > 0.0f ? std::sqrt(d2) : 0.0f;
}

float wrapDegrees360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  // fmod keeps the sign of its input: 750 gives 30, but -30 stays -30 and needs the turn added to
  // become 330.
  if (a < 0.0f) a += 360.0f;
  // A tiny negative value plus 360 can round to exactly 360 in single precision, which would break
  // the half-open range.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

Z3DModelInstance* mapObjModel(const MapObjBase& object) {
  return object.mAnmModel != nullptr ? object.mAnmModel->mModel : nullptr;
}

void traceMapObj(const char* family, const char* what, const TNameRef& object, const Vec& at) {
  // The name goes out as bytes with a length, so strlen must not run on a null name; that case is
  // sent with length 0.
  port::trace_object(family, what, reinterpret_cast<const std::uint8_t*>(object.mName),
                     object.mName != nullptr ? std::strlen(object.mName) : 0, {at.x, at.y, at.z});
}

void traceMapObj(const char* family, const char* what, const MapObjBase& object) {
  traceMapObj(family, what, object, object.mPosition);
}

std::int32_t directorCalcStep() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mCalcSteps : -1;
}
