// Matrix and transform helpers.
#include "Z3D/Z3DTransform.h"

#include <cstring>

#include "Zmath/ZMath.h"

// Builds, inverts, multiplies and copies row-major matrices in storage the caller supplies; in a
// 3x4 matrix the fourth column is the translation. Joint transforms pass their angles and
// translation on to Z3DMakeRotTransMatrix, which leaves scale to the caller. The routines keep no
// state, but they differ in whether the output may overlap an input, so check that before reusing
// a buffer.
void Z3DTransformInfo::toRotTransMatrix(Mtx out) const {
  Z3DMakeRotTransMatrix(static_cast<std::uint16_t>(mRotation[0]), static_cast<std::uint16_t>(mRotation[1]),
                        static_cast<std::uint16_t>(mRotation[2]), mTranslation[0], mTranslation[1], mTranslation[2],
                        out);
}

void Z3DMakeRotTransMatrix(std::uint16_t x, std::uint16_t y, std::uint16_t z, float tx, float ty, float tz, Mtx out) {
  // The casts only reinterpret the bits: 0xC000 becomes -0x4000, the same direction.
  const float sx = ZMathSinS16(static_cast<std::int16_t>(x)), cx = ZMathCosS16(static_cast<std::int16_t>(x));
  const float sy = ZMathSinS16(static_cast<std::int16_t>(y)), cy = ZMathCosS16(static_cast<std::int16_t>(y));
  const float sz = ZMathSinS16(static_cast<std::int16_t>(z)), cz = ZMathCosS16(static_cast<std::int16_t>(z));
  // A quarter turn about z alone (z = 0x4000) makes column 0 about (0, 1, 0), so the x axis turns
  // onto y.
  out[0][0] = cy * cz;
  out[0][1] = sx * sy * cz - cx * sz;
  out[0][2] = cx * sy * cz + sx * sz;
  out[0][3] = tx;
  out[1][0] = cy * sz;
  out[1][1] = sx * sy * sz + cx * cz;
  out[1][2] = cx * sy * sz - sx * cz;
  out[1][3] = ty;
  out[2][0] = -sy;
  out[2][1] = sx * cy;
  out[2][2] = cx * cy;
  out[2][3] = tz;
}

float Z3DMatrixDepth(const Mtx m, const Vec& p) { return m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]; }

bool Z3DMatrixInverseTranspose33(const Mtx s, Mtx33 out) {
  const float det = s[0][0] * s[1][1] * s[2][2] + s[0][1] * s[1][2] * s[2][0] + s[0][2] * s[1][0] * s[2][1] -
                    s[2][0] * s[1][1] * s[0][2] - s[1][0] * s[0][1] * s[2][2] - s[2][1] * s[1][2] * s[0][0];
  if (det == 0.0f) return false;
  const float q = 1.0f / det;
  // With det 4, q is 0.25 and r is 0.5 - 0.0625 * 4 = 0.25: an exact reciprocal stays as it is, an
  // inexact one moves closer.
  const float r = 2.0f * q - q * q * det;  // one refinement of the reciprocal
  // Each cofactor stays at its own row and column, which gives the transposed inverse directly; a
  // diagonal of 2, 1, 1 gives 0.5, 1, 1. Later rows still read `s`, so `out` must not overlap it.
  out[0][0] = (s[1][1] * s[2][2] - s[1][2] * s[2][1]) * r;
  out[0][1] = -(s[1][0] * s[2][2] - s[1][2] * s[2][0]) * r;
  out[0][2] = (s[1][0] * s[2][1] - s[1][1] * s[2][0]) * r;
  out[1][0] = -(s[0][1] * s[2][2] - s[0][2] * s[2][1]) * r;
  out[1][1] = (s[0][0] * s[2][2] - s[0][2] * s[2][0]) * r;
  out[1][2] = -(s[0][0] * s[2][1] - s[0][1] * s[2][0]) * r;
  out[2][0] = (s[0][1] * s[1][2] - s[0][2] * s[1][1]) * r;
  out[2][1] = -(s[0][0] * s[1][2] - s[0][2] * s[1][0]) * r;
  out[2][2] = (s[0][0] * s[1][1] - s[0][1] * s[1][0]) * r;
  return true;
}

void Z3DCopyMatrix33From34(const Mtx m, Mtx33 out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = m[r][c];
  }
}

void Z3DCopyMatrix33(const Mtx33 src, Mtx33 dst) { std::memmove(dst, src, sizeof(Mtx33)); }

void Z3DScaleMatrix33Columns(Mtx33 m, const Vec& scale) {
  for (int r = 0; r < 3; ++r) {
    m[r][0] *= scale.x;
    m[r][1] *= scale.y;
    m[r][2] *= scale.z;
  }
}

void Z3DConcatMatrix34x44(const Mtx a, const Mtx44 b, Mtx out) {
  // Writing straight to `out` would spoil a row of `a` that its later columns still need.
  Mtx t;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
  }
  std::memcpy(out, t, sizeof(Mtx));
}

void Z3DConcatMatrixArray(const Mtx a, const Mtx* src, Mtx* dst, std::uint32_t count) {
  MTXMultiplyMatrixArray(a, src, dst, count);
}

void Z3DConcatMatrixIndexed(const Mtx a, const Mtx* src, const std::uint16_t* index, Mtx* dst, std::uint32_t count) {
  // Products are stored one by one, so if dst overlapped src a later index could pick up a product
  // instead of a source matrix.
  for (std::uint32_t i = 0; i < count; ++i) MTXMultiplyMatrix(a, src[index[i]], dst[i]);
}

void Z3DCopyMatrices(const Mtx* src, Mtx* dst, std::uint32_t count) {
  // The count test keeps null pointers of an empty array away from memmove; the arrays may
  // overlap.
  if (count != 0) std::memmove(dst, src, sizeof(Mtx) * count);
}
