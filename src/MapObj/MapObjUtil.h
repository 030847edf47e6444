// Helpers map objects share: kind tests, reflection on a triangle, resting on a manhole and
// launching items out of objects.
#pragma once

#include <cstdint>

#include "Strategic/MathHelpers.h"
#include "port/console/mtx/mtx.h"

class HitActor;
class MapObjBase;
class TNameRef;
struct Z3DModelInstance;
class TCollisionTriangle;
class TLiveActor;
class ZPAParticleEmitter;

bool isFruitIgnoredKind(const HitActor& actor);
bool isCoinKind(const HitActor& actor);
bool isFruitKind(const HitActor& actor);
// Whether the blue coin of this number is taken in the current area; the save has flags for
// numbers 0 to 49 only, and a larger number is never taken.
bool isBlueCoinTaken(std::uint32_t number);

// Degrees wrapped into [0, 360) (a value that is no number stays one).
float wrapDegrees360(float degrees);
// The model instance of a map object's animated model, null without one.
Z3DModelInstance* mapObjModel(const MapObjBase& object);
// A "[obj] <family> <what>" trace line of the object (KVR_PORT_TRACE containing "obj"), at `at` or
// at its position.
void traceMapObj(const char* family, const char* what, const TNameRef& object, const Vec& at);
void traceMapObj(const char* family, const char* what, const MapObjBase& object);
// The application's current area (the stage being played or loaded).
std::uint8_t currentArea();
// The in-stage director is in a talk or a demo (event modes 1 to 4).
bool isDirectorInEvent();
// The world is held still: a talk is starting or running (event mode 1 or 2) and no players share
// the world.
bool isWorldHeldForTalk();

// velocity −= (1 + k) (velocity · n) n with the triangle's normal n.
void reflectOnPlane(const TCollisionTriangle& triangle, float k, Vec* velocity);
// Tells a manhole under the object (probed from 20 above) that the object rests on it.
void registerOnManhole(MapObjBase& object);

// The hero and an object: the hero is below the object's base, in the air and rising; the hero
// hip-drops onto the object and lands this frame.
bool isPlayerBelowObjRising(const MapObjBase& object);
bool isPlayerPressingObj(const MapObjBase& object);
// Both of the emitter's scale vectors := `scale` (nothing for null); the emitter.
ZPAParticleEmitter* scaledEmitter(ZPAParticleEmitter* emitter, const Vec& scale);
// The effect bound to `point`, both of its scale vectors set to `scale`; null when none was made.
ZPAParticleEmitter* emitBoundWithScale(const void* owner, std::int32_t effect, std::uint8_t mode, const Vec* point,
                                       const Vec& scale);
// The same bound to the matrix `mtx` (a joint's, which moves with its model).
ZPAParticleEmitter* emitMtxBoundWithScale(const void* owner, std::int32_t effect, std::uint8_t mode,
                                          const float (*mtx)[4], const Vec& scale);

// The object's forward axis: the third column of its model's base matrix, or of the rotation of
// its angles when it has no model.
Vec forwardAxisOf(const MapObjBase& object);
// The item appears at `start` and flies off along the launcher's forward axis at `speed`, plus
// `upSpeed` upwards; it is let fall (live flag 0x10 cleared).
void launchItemAt(const MapObjBase& object, MapObjBase& item, const Vec& start, float speed, float upSpeed);
// The same from the launcher's position raised by `height`.
void launchItemFrom(const MapObjBase& object, MapObjBase& item, float height, float speed, float upSpeed);
// The object itself appears at `point` and flies along the third column of the rotation of
// `angles` (degrees).
void launchSelfFrom(MapObjBase& object, const Vec& point, const Vec& angles, float speed, float upSpeed);

// The object's scene record is refused: reported under its names with what was wrong, and the
// object stays dead.
void refuseMapObjRecord(MapObjBase& object, const char* what);
// Registers a particle file under its id the first time a stage needs it (the bank is the stage's).
void registerParticleOnce(const char* path, std::int32_t id);
// A sound at the point, when the sound gate lets it pass.
void startMapObjSoundAt(std::uint32_t id, const Vec& point);
// A sound at the point whose curves take `value`, when the gate lets it pass; `slot` keeps its
// handle (null: not kept).
class ZSISoundHandle;
void startMapObjSoundWithParam(std::uint32_t id, const Vec& point, float value, ZSISoundHandle** slot = nullptr);
class ZPAParticleEmitter;
struct TWaterEmitParams;

// Water drops hitting an object: the sender of message 15 stands for the drop the stage's drop
// manager delivers. The index is -1, and the others null, when the sender is not a drop.
std::int32_t getDropIndex(const HitActor* drop);
const TWaterEmitParams* getDropEmitter(const HitActor* drop);
const Vec* getDropVelocity(const HitActor* drop);
const Vec* getDropPosition(const HitActor* drop);
// The drop flies against its emitter's direction: neither velocity.x × direction.x nor velocity.z
// × direction.z is positive. False without an emitter or with no horizontal velocity.
bool isDropAgainstEmitter(const HitActor* drop);
// (x − object.x, 0, z − object.z) normalised, turned a quarter about y (x' = z, z' = −x).
Vec sideDirToXZ(const MapObjBase& object, float x, float z);
// The horizontal distance from the object's position to the point.
float distanceXZ(const MapObjBase& object, const Vec& point);

// The hero's ground triangle belongs to the object and the hero stands on the ground.
bool isPlayerOnObj(const MapObjBase& object);
// Effect `effect` at `point` (owned by `owner`), both of its scale vectors set to `scale`; null
// without a particle manager or an emitter.
ZPAParticleEmitter* emitWithScale(const void* owner, std::int32_t effect, std::uint8_t mode, const Vec& point,
                                  const Vec& scale);
// The same owned by the object, at its scale.
ZPAParticleEmitter* emitWithObjScale(const MapObjBase& object, std::int32_t effect, std::uint8_t mode,
                                     const Vec& point);

// An object riding the sea wave: a phase of its own and how far the hero's weight has pushed it
// under. Members in this order.
struct WaveFloatState {
  float mPhase = 0.0f;  // degrees
  float mBaseOffset = 0.0f;
  float mSink = 0.0f;
  float mMaxSink = 0.0f;
  float mSinkStep = 0.0f;
  float mRiseStep = 0.0f;
};
// The phase from the game's random numbers, no sink.
void initWaveFloat(WaveFloatState& state, float baseOffset, float maxSink, float sinkStep, float riseStep);
// One frame of weight: the sink grows by its step up to the maximum.
void pushWaveFloat(WaveFloatState& state);
// One frame: the sink falls back by the rise step (not below 0); the phase turns by 0.7 degrees.
void stepWaveFloat(WaveFloatState& state);
// The sea wave at (x, z) less the sink (the wave is 0 in a stage without one).
float getWaveFloatHeight(const WaveFloatState& state, float x, float z);

// The director's count of calculation steps (the game frame of the move trace); -1 without one.
std::int32_t directorCalcStep();
