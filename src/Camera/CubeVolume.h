// Box volumes: a box is the centre of its base face, a rotation in degrees and a size; a point is
// inside when its local coordinates lie strictly within the faces.
#pragma once

#include "port/console/mtx/mtx.h"

// The point in the box's own frame: the offset from the base centre with the rotation undone
// about z, then y, then x (an angle of exactly 0 skips its step).
Vec cubeLocalPoint(const Vec& position, const Vec& rotationDegrees, const Vec& point);
// Strict on every face; the base plane (local y = 0) is outside.
bool isPointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point);
// The local point as fractions across the box (0.5 at the centre of x and z, 0 at the base); each
// output only when asked for, and 0 for a side of size 0.
void locatePointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point, float* x,
                       float* y, float* z);
