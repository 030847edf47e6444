// Helpers map objects share: kind tests, the hide parameters of scene records, reflection on a
// triangle, and resting on a manhole.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class HitActor;
class MapObjBase;
class TCollisionTriangle;
class ZSPInputStream;

bool isFruitIgnoredKind(const HitActor& actor);
bool isCoinKind(const HitActor& actor);
bool isFruitKind(const HitActor& actor);
// The in-stage director is in a talk or a demo (event modes 1 to 4).
bool isDirectorInEvent();

struct HideObjParams {
  std::uint32_t code = 0;
  float launchSpeed = 0.0f;
  float upSpeed = 0.0f;
  std::int32_t frames = 0;
};
// Item code, launch speed (× 0.06), upward speed (20 when negative), time (× 10; 1200 when not
// above 0), big-endian. False when the record ends before them.
bool readHideObjParams(ZSPInputStream& stream, HideObjParams* out);
// velocity −= (1 + k) (velocity · n) n with the triangle's normal n.
void reflectOnPlane(const TCollisionTriangle& triangle, float k, Vec* velocity);
// Tells a manhole under the object (probed from 20 above) that the object rests on it.
void registerOnManhole(MapObjBase& object);
