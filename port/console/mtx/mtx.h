// The console SDK's matrix and vector library: 3x4 affine and 4x4 projection matrices, texture
// projections and three-component vectors, in plain single precision. The *Fast, *Fused and
// estimate functions reproduce the console processor's estimate and fused instructions bit for
// bit, because replays depend on game code computing the same numbers on every run.
#pragma once

#include <cstdint>

// Row-major, m[r][c]; columns 0..2 the linear part, column 3 the translation. Points are column
// vectors and the implicit fourth row is (0, 0, 0, 1).
using Mtx = float[3][4];
using Mtx44 = float[4][4];
// A 3x4 matrix transposed into four rows of three: out[r][c] = m[c][r].
using MtxReordered = float[4][3];

struct Vec {
  float x, y, z;
};
struct Quaternion {
  float x, y, z, w;
};

// "Alias-safe" below: out may be the same object as an input.

void MTXMakeIdentity(Mtx m);
void MTXCopyMatrix(const Mtx src, Mtx dst);
// out = a·b; alias-safe.
void MTXMultiplyMatrix(const Mtx a, const Mtx b, Mtx out);
// out[k] = a·b[k]; out may be b, and may also hold a.
void MTXMultiplyMatrixArray(const Mtx a, const Mtx* b, Mtx* out, std::uint32_t count);
// Transposes the linear part, translation 0; alias-safe.
void MTXTransposeMatrix(const Mtx src, Mtx out);
// 0 with out untouched when the determinant is exactly 0, else the inverse and 1; alias-safe.
int MTXInvertMatrix(const Mtx src, Mtx out);
// The transposed inverse linear part with translation 0; results as MTXInvertMatrix.
int MTXInverseTranspose(const Mtx src, Mtx out);
void MTXMakeFromQuaternion(Mtx m, const Quaternion* q);
// Reflection about the plane through p with unit normal n.
void MTXMakeReflection(Mtx m, const Vec* p, const Vec* n);
void MTXMakeTranslation(Mtx m, float x, float y, float z);
// out = src with (x, y, z) added to its translation; alias-safe.
void MTXTranslateMatrix(const Mtx src, Mtx out, float x, float y, float z);
void MTXMakeScale(Mtx m, float x, float y, float z);
// Rows 0, 1, 2 of src (translation included) scaled by x, y, z; alias-safe.
void MTXScaleMatrixRows(const Mtx src, Mtx out, float x, float y, float z);
// Rotation about 'x', 'y' or 'z' (either case) by radians; another letter writes nothing.
void MTXMakeRotation(Mtx m, char axis, float radians);
void MTXMakeRotationSinCos(Mtx m, char axis, float s, float c);
void MTXMakeRotationAboutAxis(Mtx m, const Vec* axis, float radians);
// Alias-safe, although the console's version needed distinct objects.
void MTXReorderToColumns(const Mtx src, MtxReordered out);
// Camera at eye looking at target: rows right, up, look, each translated by -(row · eye).
void MTXMakeViewMatrix(Mtx m, const Vec* eye, const Vec* up, const Vec* target);
// out = m·(in, 1); alias-safe.
void MTXTransformPoint(const Mtx m, const Vec* in, Vec* out);
// Returns count; dst may equal src.
std::uint32_t MTXTransformPointArray(const Mtx m, const Vec* src, Vec* dst, std::uint32_t count);
// out = linear part · in; alias-safe.
void MTXTransformVector(const Mtx m, const Vec* in, Vec* out);
std::uint32_t MTXTransformVectorArray(const Mtx m, const Vec* src, Vec* dst, std::uint32_t count);
std::uint32_t MTXTransformPointArrayReordered(const MtxReordered r, const Vec* src, Vec* dst,
                                              std::uint32_t count);

// Projections. Depth after division by w runs from -1 at the near plane to 0 at the far plane.
void MTXMakeFrustumProjection(Mtx44 m, float t, float b, float l, float r, float n, float f);
// fovY in degrees.
void MTXMakePerspectiveProjection(Mtx44 m, float fovY, float aspect, float n, float f);
void MTXMakeOrthoProjection(Mtx44 m, float t, float b, float l, float r, float n, float f);

// Texture projections (3x4) with the s and t scale and translation applied in the matrix.
void MTXMakeTextureFrustum(Mtx m, float t, float b, float l, float r, float n, float scaleS,
                           float scaleT, float transS, float transT);
void MTXMakeTexturePerspective(Mtx m, float fovY, float aspect, float scaleS, float scaleT,
                               float transS, float transT);
void MTXMakeTextureOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT,
                         float transS, float transT);

void VECSum(const Vec* a, const Vec* b, Vec* out);
void VECDifference(const Vec* a, const Vec* b, Vec* out);
void VECScaleBy(const Vec* src, Vec* dst, float s);
// Alias-safe; a zero vector gives NaN components.
void VECMakeUnit(const Vec* src, Vec* dst);
float VECLengthSquared(const Vec* v);
float VECLength(const Vec* v);
float VECDot(const Vec* a, const Vec* b);
// Alias-safe.
void VECCross(const Vec* a, const Vec* b, Vec* out);
float VECDistanceSquared(const Vec* a, const Vec* b);
float VECDistanceSquared2(const Vec* a, const Vec* b);
float VECDistanceBetween(const Vec* a, const Vec* b);
void VECReflectAbout(const Vec* incident, const Vec* normal, Vec* out);
void VECHalfVector(const Vec* a, const Vec* b, Vec* out);

// Console-exact group.
// src scaled by the refined reciprocal-square-root estimate of its squared length; alias-safe.
void VECNormalizeFast(const Vec* src, Vec* dst);
// z·z + x·x fused (one rounding), then + y·y.
float VECLengthSquaredFused(const Vec* v);
// 0 for a zero vector, else estimate(q)·q of the fused squared length q.
float VECLengthFast(const Vec* v);
float VECDistanceFast(const Vec* a, const Vec* b);
// The console's reciprocal-square-root estimate refined by one fused Newton step. 0, +inf,
// negative values and NaN all give NaN.
float MTXReciprocalSqrtEstimate(float x);
// The console's estimate alone: ±0 gives ±inf, +inf gives +0, negative values the quiet NaN.
double MTXReciprocalSqrtEstimateDouble(double x);
