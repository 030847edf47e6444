// Box volumes.
#include "Camera/CubeVolume.h"

#include "Camera/CameraMath.h"
#include "Zmath/ZMath.h"

Vec cubeLocalPoint(const Vec& position, const Vec& rotationDegrees, const Vec& point) {
  float x = point.x - position.x;
  float y = point.y - position.y;
  float z = point.z - position.z;
  if (rotationDegrees.z != 0.0f) {
    const std::int16_t a = degToS16(-rotationDegrees.z);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
  }
  if (rotationDegrees.y != 0.0f) {
    const std::int16_t a = degToS16(-rotationDegrees.y);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float nx = x * c + z * s;
    z = -x * s + z * c;
    x = nx;
  }
  if (rotationDegrees.x != 0.0f) {
    const std::int16_t a = degToS16(-rotationDegrees.x);
    const float s = ZMathSinS16(a), c = ZMathCosS16(a);
    const float ny = y * c - z * s;
    z = y * s + z * c;
    y = ny;
  }
  return {x, y, z};
}

bool isPointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point) {
  const Vec l = cubeLocalPoint(position, rotationDegrees, point);
  return -size.x / 2 < l.x && l.x < size.x / 2 && 0.0f < l.y && l.y < size.y && -size.z / 2 < l.z &&
         l.z < size.z / 2;
}

void locatePointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point, float* x,
                       float* y, float* z) {
  const Vec l = cubeLocalPoint(position, rotationDegrees, point);
  if (x != nullptr) *x = size.x != 0.0f ? (l.x + size.x / 2) / size.x : 0.0f;
  if (y != nullptr) *y = size.y != 0.0f ? l.y / size.y : 0.0f;
  if (z != nullptr) *z = size.z != 0.0f ? (l.z + size.z / 2) / size.z : 0.0f;
}
