// The engine's numeric helpers: the shared sine table of 16-bit angles, Euler angles to a
// quaternion, shorter-arc quaternion interpolation and cubic Hermite interpolation.
#pragma once

#include <cstdint>

// Built once at start-up by ZMathInitSinCosTable; game code reads it directly all over.
struct ZMathSinCosTable {
  std::uint16_t mSteps;   // 2^n entries per full turn
  std::uint32_t mShift;   // 16 - n: a 16-bit angle's index is (u16)angle >> mShift
  float* mSin;            // five quarter turns: steps + steps / 4 entries
  float* mCos;            // mSin advanced by a quarter turn
};
extern ZMathSinCosTable gZMathSinCos;

inline std::uint32_t ZMathAngleIndex(std::int16_t angle) {
  return static_cast<std::uint16_t>(angle) >> gZMathSinCos.mShift;
}
inline float ZMathSinS16(std::int16_t angle) { return gZMathSinCos.mSin[ZMathAngleIndex(angle)]; }
inline float ZMathCosS16(std::int16_t angle) { return gZMathSinCos.mCos[ZMathAngleIndex(angle)]; }

// Four floats in the order x, y, z, w.
struct ZMathQuat {
  float x, y, z, w;
};

// Builds a new table of 2^n steps per turn from the current engine heap. False when the memory
// cannot be had or n is above 15 (the step count is 16 bits wide); the previous table then stays.
bool ZMathInitSinCosTable(int n);
// Rotation about x first, then y, then z; reads the sine table, which must exist.
void ZMathEulerToQuat(std::int16_t x, std::int16_t y, std::int16_t z, ZMathQuat* out);
// Takes the shorter arc; the result is not normalised. Returns out->w.
float ZMathQuatLerp(const ZMathQuat* a, const ZMathQuat* b, float t, ZMathQuat* out);
// Cubic Hermite between the keys (t0, p0, tangent0) and (t1, p1, tangent1); t0 == t1 divides by 0.
float ZMathHermite(float t, float t0, float p0, float tangent0, float t1, float p1, float tangent1);
