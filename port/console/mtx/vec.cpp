// Three-component vector functions in plain single precision; sums in the console library's order.
#include <cmath>

#include "port/console/mtx/mtx.h"

// The braces build a complete temporary before the assignment, so out may be a or b;
// VECDifference, VECScaleBy and VECCross rely on the same thing.
void VECSum(const Vec* a, const Vec* b, Vec* out) {
  *out = {a->x + b->x, a->y + b->y, a->z + b->z};
}

void VECDifference(const Vec* a, const Vec* b, Vec* out) {
  *out = {a->x - b->x, a->y - b->y, a->z - b->z};
}

void VECScaleBy(const Vec* src, Vec* dst, float s) {
  *dst = {src->x * s, src->y * s, src->z * s};
}

void VECMakeUnit(const Vec* src, Vec* dst) {
  float scale = 1.0f / std::sqrt(VECLengthSquared(src));
  VECScaleBy(src, dst, scale);
}

float VECLengthSquared(const Vec* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }

float VECLength(const Vec* v) { return std::sqrt(VECLengthSquared(v)); }

float VECDot(const Vec* a, const Vec* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void VECCross(const Vec* a, const Vec* b, Vec* out) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

float VECDistanceSquared(const Vec* a, const Vec* b) {
  float dx = a->x - b->x;
  float dy = a->y - b->y;
  float dz = a->z - b->z;
  // The y term comes first, unlike in VECLengthSquared. Float addition is not associative, so
  // reordering the sum can change the last bit.
  return dy * dy + dx * dx + dz * dz;
}

// The console library exports the same function under both names.
float VECDistanceSquared2(const Vec* a, const Vec* b) { return VECDistanceSquared(a, b); }

float VECDistanceBetween(const Vec* a, const Vec* b) { return std::sqrt(VECDistanceSquared(a, b)); }

void VECReflectAbout(const Vec* incident, const Vec* normal, Vec* out) {
  // Turned round to point away from the surface, i is mirrored about n as 2(i·n)n - i. Incident
  // (1, -1, 0) on normal (0, 1, 0) gives about (0.707, 0.707, 0). Neither input need be of unit
  // length, but a zero one gives NaN.
  Vec i = {-incident->x, -incident->y, -incident->z};
  VECMakeUnit(&i, &i);
  Vec n;
  VECMakeUnit(normal, &n);
  float twoD = 2.0f * VECDot(&i, &n);
  Vec r = {twoD * n.x - i.x, twoD * n.y - i.y, twoD * n.z - i.z};
  VECMakeUnit(&r, out);
}

void VECHalfVector(const Vec* a, const Vec* b, Vec* out) {
  Vec ua = {-a->x, -a->y, -a->z};
  Vec ub = {-b->x, -b->y, -b->z};
  VECMakeUnit(&ua, &ua);
  VECMakeUnit(&ub, &ub);
  Vec h;
  VECSum(&ua, &ub, &h);
  // Exactly opposite directions cancel to a zero sum, which is passed on as it is because
  // VECMakeUnit would turn it into NaN.
  if (VECDot(&h, &h) > 0.0f) {
    VECMakeUnit(&h, out);
  } else {
    *out = h;
  }
}
