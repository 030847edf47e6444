// What the map events share: the terrain joints they move, the goop joints that gate them, and the
// rumble, quake, sound, demo and flag services they call (each quiet when its service is absent).
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class TDynamicCollisionBody;
class TJointModelNode;
class TSwitchableCollisionBody;
class ZPAParticleEmitter;
class TNameRef;
class TPollutionJoint;
struct Z3DTransformInfo;

namespace mapevent {

// "イベント（リコゲート）": the Redar gate's event (any other gate event is the Rozuv gate's).
inline constexpr char kRedarGateEventName[] =
    "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x83\x8A\x83\x52\x83\x51\x81\x5B\x83\x67\x81\x6A";

// The node of the stage's first terrain model whose joint has this index; null when there is none.
TJointModelNode* terrainJoint(std::int32_t index);
// Both bodies of a building from "/scene/map/map/building%02d.col": the one that moves with the
// block and the one entered into the static collision while it rests.
void loadBuildingBodies(TDynamicCollisionBody& moving, TSwitchableCollisionBody& fixed, std::int32_t building,
                        void* owner);
// The joint data (transform, bounding box) of a terrain joint node.
Z3DTransformInfo& jointData(TJointModelNode* node);
// After a joint moved: the terrain's joint matrices follow the transforms at their next calculation.
void recalcTerrain();
// The joint of goop layer `layer` whose index is `joint`; null when there is none.
TPollutionJoint* goopJoint(std::int32_t layer, std::int32_t joint);

// Whether one movement step changed a value: false when the value is not finite or so large that
// the step is lost in its rounding, so that a mover waiting for a limit never waits for ever.
bool stepped(float before, float after);
// Goop layer i's polluted count as last stored by the count readback (-1 before the first).
std::int32_t goopLayerCount(std::int32_t layer);

// The stage object of a name; replaceable (the stage's root is searched by default).
extern TNameRef* (*gFindObject)(const char* name);
TNameRef* findObject(const char* name);

bool flagBit(std::uint32_t id);
void setFlagValue(std::uint32_t id, std::int32_t value);
std::uint8_t currentArea();
// The in-stage director shows a demo (talk or camera).
bool demoRunning();
void requestDemoCamera(const char* name, const float* target);
void setDirectorStageFlag(std::uint16_t flag);

void rumble(std::int32_t type);
void rumbleLoop(std::int32_t type);
void rumbleStop(std::int32_t type);
void rumbleClearAll();
void quake(float strength);
// Through the sound gate.
void soundAt(std::uint32_t id, const Vec* position);
// Goop layer i's flags (bit 1: it fades) and disabling it.
void setGoopLayerFlag(std::int32_t layer, std::uint16_t bit, bool on);
void setAllGoopLayerFlag(std::uint16_t bit, bool on);
void disableGoopLayer(std::int32_t layer);

// Through the game's particle manager (null without one, or when nothing was made); the second
// form starts the effect turned by the three angles and sets its global scale.
ZPAParticleEmitter* emitParticle(std::int32_t id, const Vec* position, std::uint8_t mode, const void* owner);
ZPAParticleEmitter* emitParticleScaled(std::int32_t id, const Vec* position, std::uint8_t mode, const Vec& scale);

}  // namespace mapevent
