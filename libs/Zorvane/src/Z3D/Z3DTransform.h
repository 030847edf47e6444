// Allocation-free matrix routines of the 3D library: rotation-and-translation matrices from joint
// transforms or angles (through the shared sine table), view depth, normal matrices, and products
// and copies of 3x4 matrices and matrix arrays.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

using Mtx33 = float[3][3];

// Scale, rotation (0x8000 is half a turn) and translation of a joint or of a transform animation.
struct Z3DTransformInfo {
  float mScale[3];
  std::int16_t mRotation[3];
  std::uint8_t mPad[2];
  float mTranslation[3];

  // Rotation about x first, then y, then z, and the translation; the scale is not applied.
  void toRotTransMatrix(Mtx out) const;
};
static_assert(sizeof(Z3DTransformInfo) == 32);

void Z3DMakeRotTransMatrix(std::uint16_t x, std::uint16_t y, std::uint16_t z, float tx, float ty, float tz, Mtx out);
// The third row of m applied to (p, 1).
float Z3DMatrixDepth(const Mtx m, const Vec& p);
// The inverse transpose of the 3x3 part; false with `out` untouched when the determinant is 0.
bool Z3DMatrixInverseTranspose33(const Mtx m, Mtx33 out);
void Z3DCopyMatrix33From34(const Mtx m, Mtx33 out);
void Z3DCopyMatrix33(const Mtx33 src, Mtx33 dst);
// Column 0 times x, column 1 times y, column 2 times z, in place.
void Z3DScaleMatrix33Columns(Mtx33 m, const Vec& scale);
// a x b, each output row being a's row applied to b's four rows; out may be a.
void Z3DConcatMatrix34x44(const Mtx a, const Mtx44 b, Mtx out);
// dst[i] = a x src[i] (affine).
void Z3DConcatMatrixArray(const Mtx a, const Mtx* src, Mtx* dst, std::uint32_t count);
// dst[i] = a x src[index[i]].
void Z3DConcatMatrixIndexed(const Mtx a, const Mtx* src, const std::uint16_t* index, Mtx* dst, std::uint32_t count);
void Z3DCopyMatrices(const Mtx* src, Mtx* dst, std::uint32_t count);
