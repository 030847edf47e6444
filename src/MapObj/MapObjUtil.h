// Helpers map objects share: kind tests, reflection on a triangle, and resting on a manhole.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class HitActor;
class MapObjBase;
class TCollisionTriangle;

bool isFruitIgnoredKind(const HitActor& actor);
bool isCoinKind(const HitActor& actor);
bool isFruitKind(const HitActor& actor);
// The in-stage director is in a talk or a demo (event modes 1 to 4).
bool isDirectorInEvent();

// velocity −= (1 + k) (velocity · n) n with the triangle's normal n.
void reflectOnPlane(const TCollisionTriangle& triangle, float k, Vec* velocity);
// Tells a manhole under the object (probed from 20 above) that the object rests on it.
void registerOnManhole(MapObjBase& object);
