// Sine table, quaternion and Hermite helpers; all game arithmetic here is single precision except
// the interpolation, which the animation players expect in double.
#include "Zmath/ZMath.h"

#include <cmath>
#include <new>

// Fills one shared sine table that also serves cosines, and offers quaternion and curve helpers.
// ZMathEulerToQuat reads the table, so ZMathInitSinCosTable must have succeeded before it; the two
// interpolation functions need no table.
ZMathSinCosTable gZMathSinCos = {0, 0, nullptr, nullptr};

bool ZMathInitSinCosTable(int n) {
  if (n < 0 || n > 15) return false;
  const std::uint32_t steps = 1u << n;
  // The extra quarter turn lets the cosine pointer run past a full turn: n = 10 gives 1024 + 256
  // entries, and cosine index 1023 reads entry 1279.
  const std::uint32_t entries = steps + steps / 4;
  float* table = new (std::nothrow) float[entries];
  if (table == nullptr) return false;
  const float step = 6.2831855f / static_cast<float>(steps);
  for (std::uint32_t i = 0; i < entries; ++i) table[i] = sinf(static_cast<float>(i) * step);
  gZMathSinCos.mSteps = static_cast<std::uint16_t>(steps);
  // For n = 10 the shift is 6, so angle 0x4000 reads entry 256, a quarter turn.
  gZMathSinCos.mShift = 16u - static_cast<std::uint32_t>(n);
  gZMathSinCos.mSin = table;
  gZMathSinCos.mCos = table + steps / 4;
  return true;
}

void ZMathEulerToQuat(std::int16_t x, std::int16_t y, std::int16_t z, ZMathQuat* out) {
  // A quaternion holds half angles: x = 0x4000 alone becomes 0x2000, giving x and w of about
  // 0.707.
  const std::int16_t hx = static_cast<std::int16_t>(x / 2);
  const std::int16_t hy = static_cast<std::int16_t>(y / 2);
  const std::int16_t hz = static_cast<std::int16_t>(z / 2);
  const float sx = ZMathSinS16(hx), cx = ZMathCosS16(hx);
  const float sy = ZMathSinS16(hy), cy = ZMathCosS16(hy);
  const float sz = ZMathSinS16(hz), cz = ZMathCosS16(hz);
  out->x = cy * cz * sx - sy * sz * cx;
  out->y = cx * sy * cz + sz * cy * sx;
  out->z = cx * cy * sz - sy * sx * cz;
  out->w = cx * cy * cz + sy * sz * sx;
}

float ZMathQuatLerp(const ZMathQuat* a, const ZMathQuat* b, float t, ZMathQuat* out) {
  const float dot = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  // A quaternion and its negative are the same rotation, so a negative dot flips b's weight: t =
  // 0.25 gives 0.75 and -0.25.
  const double sign = dot < 0.0f ? -1.0 : 1.0;
  const double u = 1.0 - static_cast<double>(t);
  const double v = static_cast<double>(t) * sign;
  // Read both inputs before writing: `out` may be one of them.
  const ZMathQuat r = {static_cast<float>(a->x * u + b->x * v), static_cast<float>(a->y * u + b->y * v),
                       static_cast<float>(a->z * u + b->z * v), static_cast<float>(a->w * u + b->w * v)};
  *out = r;
  return out->w;
}

float ZMathHermite(float t, float t0, float p0, float tangent0, float t1, float p1, float tangent1) {
  // Tangents are slopes per unit of t, hence their weights use u, not s.
  const float u = t - t0;
  const float k = 1.0f / (t1 - t0);
  const float s = u * k;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float u2 = u * u;
  const float u3 = u2 * u;
  const float k2 = k * k;
  return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (3.0f * s2 - 2.0f * s3) * p1 +
         (u - 2.0f * u2 * k + u3 * k2) * tangent0 + (u3 * k2 - u2 * k) * tangent1;
}
