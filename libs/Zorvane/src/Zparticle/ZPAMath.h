// The particle library's numbers: fixed values of the resource files, the per-emitter random
// generator, rotations from 16-bit angles through the shared sine table, the rotation between two
// vectors, placement splits and the double-precision normalisation every particle step uses.
#pragma once

#include <cstdint>
#include <cstring>

#include "Zmath/ZMath.h"
#include "port/console/mtx/mtx.h"
#include "platform/float_int.h"

// A squared length at or below this counts as zero wherever a vector is normalised.
inline constexpr float kZPATiny = 1.0f / 262144.0f;  // 2^-18

// The signed 16-bit fixed values of the files: 0x7fff is exactly 1; others round to four decimals.
float ZPAFixedToFloat(std::int16_t v);
Vec ZPAFixedVecToFloat(std::int16_t x, std::int16_t y, std::int16_t z);

// One step of a generator: seed = seed * 1664525 + 1013904223 (mod 2^32); returns the new state.
inline std::uint32_t ZPARandomStep(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed;
}
// The state's top 23 bits as the mantissa of a float in [1, 2), minus 1: 0 <= u < 1.
inline float ZPAUnitOf(std::uint32_t state) {
  const std::uint32_t bits = (state >> 9) | 0x3f800000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 1.0f;
}
inline float ZPARandomUnit(std::uint32_t& seed) { return ZPAUnitOf(ZPARandomStep(seed)); }
inline std::uint16_t ZPARandomAngle(std::uint32_t& seed) { return static_cast<std::uint16_t>(ZPARandomStep(seed)); }

// Float to integer toward zero; NaN gives 0 and values beyond the range clamp to it, so that data
// of any value converts without undefined behaviour.
inline std::int32_t ZPATrunc(float v) {
  return kvr::trunc_saturate<std::int32_t>(v);
}
// a mod n as an index 0..n-1 (n > 0), also for negative a.
inline std::int32_t ZPAWrap(std::int32_t a, std::int32_t n) {
  const std::int32_t r = a % n;
  return r < 0 ? r + n : r;
}

inline float ZPASin(std::uint16_t angle) { return ZMathSinS16(static_cast<std::int16_t>(angle)); }
inline float ZPACos(std::uint16_t angle) { return ZMathCosS16(static_cast<std::int16_t>(angle)); }

// 1 / sqrt(x) in double, refined by one Newton step.
inline double ZPARecipSqrt(float x) {
  const double xd = x;
  const double m = 1.0 / __builtin_sqrt(xd);
  return (3.0 - m * m * xd) * 0.5 * m;
}
// x * (1 / sqrt(x)) for x > 0, else 0.
float ZPASqrtPositive(float x);

inline float ZPADot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec ZPACross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec ZPAScale(const Vec& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vec ZPAAdd(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec ZPASub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec ZPAMulAxes(const Vec& a, const Vec& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// v / |v|, or the zero vector when |v|^2 <= 2^-18.
inline Vec ZPANormalized(const Vec& v) {
  const float q = ZPADot(v, v);
  if (q <= kZPATiny) return {0.0f, 0.0f, 0.0f};
  const auto r = static_cast<float>(ZPARecipSqrt(q));
  return ZPAScale(v, r);
}
// Like ZPANormalized, but false (v unchanged) for a vector that counts as zero.
inline bool ZPANormalize(Vec& v) {
  const float q = ZPADot(v, v);
  if (q <= kZPATiny) return false;
  v = ZPAScale(v, static_cast<float>(ZPARecipSqrt(q)));
  return true;
}

// The 3 x 3 part times v, and the whole matrix times the point p.
inline Vec ZPARotate(const Mtx m, const Vec& v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
inline Vec ZPATransform(const Mtx m, const Vec& p) {
  const Vec r = ZPARotate(m, p);
  return {r.x + m[0][3], r.y + m[1][3], r.z + m[2][3]};
}

// out = Rz(z) * Ry(y) * Rx(x), translation zero.
void ZPAEulerToMatrix(std::uint16_t x, std::uint16_t y, std::uint16_t z, Mtx out);
// Ry(b) * Rx(a).
void ZPARotationYX(std::uint16_t a, std::uint16_t b, Mtx out);
// Rz(b) * Ry(a).
void ZPARotationZY(std::uint16_t a, std::uint16_t b, Mtx out);
void ZPARotationY(std::uint16_t a, Mtx out);
// The rotation that turns unit vector b onto unit vector a (c times the identity when they are
// parallel, the zero matrix when a is zero).
void ZPARotationBetween(const Vec& a, const Vec& b, Mtx out);
// rotation = the columns of m's 3 x 3 part divided by their lengths (a zero column stays as in the
// identity); translation = m's fourth column.
void ZPADecompose(const Mtx m, Mtx rotation, Vec* translation);
void ZPADecomposeScaled(const Mtx m, Mtx rotation, Vec* scale, Vec* translation);
