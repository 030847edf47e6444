// 3x4 matrix builders, products and transforms. Sums are written out in the order the console
// library evaluates them, so that every result matches it to the bit.
#include <cmath>
#include <cstring>

#include "port/console/mtx/mtx.h"

namespace {

void Store(Mtx out, const Mtx m) { std::memcpy(out, m, sizeof(Mtx)); }

// Straight into m: a row built on the stack and copied out costs a stalled load on each row, and
// a caller that then changes single entries (MTXMakeTranslation) stalls again.
void SetRows(Mtx m, float m00, float m01, float m02, float m10, float m11, float m12, float m20,
             float m21, float m22) {
  m[0][0] = m00, m[0][1] = m01, m[0][2] = m02, m[0][3] = 0.0f;
  m[1][0] = m10, m[1][1] = m11, m[1][2] = m12, m[1][3] = 0.0f;
  m[2][0] = m20, m[2][1] = m21, m[2][2] = m22, m[2][3] = 0.0f;
}

// The inverse of the linear part, or false when the determinant is exactly 0 (a NaN determinant
// goes on). Serves the inverse and the inverse transpose.
bool InvertLinear(const Mtx s, float inv[3][3]) {
  float det = s[0][0] * s[1][1] * s[2][2] + s[0][1] * s[1][2] * s[2][0] +
              s[0][2] * s[1][0] * s[2][1] - s[2][0] * s[1][1] * s[0][2] -
              s[1][0] * s[0][1] * s[2][2] - s[2][1] * s[1][2] * s[0][0];
  if (det == 0.0f) return false;
  float q = 1.0f / det;
  inv[0][0] = (s[1][1] * s[2][2] - s[2][1] * s[1][2]) * q;
  inv[0][1] = -(s[0][1] * s[2][2] - s[2][1] * s[0][2]) * q;
  inv[0][2] = (s[0][1] * s[1][2] - s[1][1] * s[0][2]) * q;
  inv[1][0] = -(s[1][0] * s[2][2] - s[2][0] * s[1][2]) * q;
  inv[1][1] = (s[0][0] * s[2][2] - s[2][0] * s[0][2]) * q;
  inv[1][2] = -(s[0][0] * s[1][2] - s[1][0] * s[0][2]) * q;
  inv[2][0] = (s[1][0] * s[2][1] - s[2][0] * s[1][1]) * q;
  inv[2][1] = -(s[0][0] * s[2][1] - s[2][0] * s[0][1]) * q;
  inv[2][2] = (s[0][0] * s[1][1] - s[1][0] * s[0][1]) * q;
  return true;
}

Vec Point(const Mtx m, Vec v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

Vec Direction(const Mtx m, Vec v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Four elements per iteration, then the rest; each element is read before its slot is written,
// so dst may equal src.
template <Vec (*Transform)(const Mtx, Vec)>
std::uint32_t TransformArray(const Mtx m, const Vec* src, Vec* dst, std::uint32_t count) {
  std::uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Vec a = src[i];
    Vec b = src[i + 1];
    Vec c = src[i + 2];
    Vec d = src[i + 3];
    dst[i] = Transform(m, a);
    dst[i + 1] = Transform(m, b);
    dst[i + 2] = Transform(m, c);
    dst[i + 3] = Transform(m, d);
  }
  for (; i < count; ++i) dst[i] = Transform(m, src[i]);
  return count;
}

}  // namespace

void MTXMakeIdentity(Mtx m) { SetRows(m, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f); }

void MTXCopyMatrix(const Mtx src, Mtx dst) {
  if (src != dst) Store(dst, src);
}

void MTXMultiplyMatrix(const Mtx a, const Mtx b, Mtx out) {
  Mtx r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = (a[i][0] * b[0][j] + a[i][1] * b[1][j]) + (a[i][2] * b[2][j] + 0.0f);
    }
    r[i][3] = ((a[i][0] * b[0][3] + a[i][1] * b[1][3]) + a[i][2] * b[2][3]) + a[i][3];
  }
  Store(out, r);
}

void MTXMultiplyMatrixArray(const Mtx a, const Mtx* b, Mtx* out, std::uint32_t count) {
  Mtx left;
  Store(left, a);  // a may be one of the out elements
  for (std::uint32_t k = 0; k < count; ++k) MTXMultiplyMatrix(left, b[k], out[k]);
}

void MTXTransposeMatrix(const Mtx src, Mtx out) {
  SetRows(out, src[0][0], src[1][0], src[2][0], src[0][1], src[1][1], src[2][1], src[0][2],
          src[1][2], src[2][2]);
}

int MTXInvertMatrix(const Mtx src, Mtx out) {
  float inv[3][3];
  if (!InvertLinear(src, inv)) return 0;
  Mtx r;
  for (int i = 0; i < 3; ++i) {
    r[i][0] = inv[i][0];
    r[i][1] = inv[i][1];
    r[i][2] = inv[i][2];
    r[i][3] = -inv[i][0] * src[0][3] - inv[i][1] * src[1][3] - inv[i][2] * src[2][3];
  }
  Store(out, r);
  return 1;
}

int MTXInverseTranspose(const Mtx src, Mtx out) {
  float inv[3][3];
  if (!InvertLinear(src, inv)) return 0;
  SetRows(out, inv[0][0], inv[1][0], inv[2][0], inv[0][1], inv[1][1], inv[2][1], inv[0][2],
          inv[1][2], inv[2][2]);
  return 1;
}

void MTXMakeFromQuaternion(Mtx m, const Quaternion* q) {
  float x = q->x, y = q->y, z = q->z, w = q->w;
  float s = 2.0f / (x * x + y * y + z * z + w * w);
  SetRows(m, 1.0f - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y),
          s * (x * y + w * z), 1.0f - s * (x * x + z * z), s * (y * z - w * x),
          s * (x * z - w * y), s * (y * z + w * x), 1.0f - s * (x * x + y * y));
}

void MTXMakeReflection(Mtx m, const Vec* p, const Vec* n) {
  const float normal[3] = {n->x, n->y, n->z};
  float twoDistance = 2.0f * VECDot(p, n);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * normal[i] * normal[j];
    m[i][3] = twoDistance * normal[i];
  }
}

void MTXMakeTranslation(Mtx m, float x, float y, float z) {
  MTXMakeIdentity(m);
  m[0][3] = x;
  m[1][3] = y;
  m[2][3] = z;
}

void MTXTranslateMatrix(const Mtx src, Mtx out, float x, float y, float z) {
  MTXCopyMatrix(src, out);
  out[0][3] = src[0][3] + x;
  out[1][3] = src[1][3] + y;
  out[2][3] = src[2][3] + z;
}

void MTXMakeScale(Mtx m, float x, float y, float z) {
  SetRows(m, x, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, z);
}

void MTXScaleMatrixRows(const Mtx src, Mtx out, float x, float y, float z) {
  const float scale[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = src[i][j] * scale[i];
  }
}

void MTXMakeRotation(Mtx m, char axis, float radians) {
  MTXMakeRotationSinCos(m, axis, std::sin(radians), std::cos(radians));
}

void MTXMakeRotationSinCos(Mtx m, char axis, float s, float c) {
  switch (axis) {
    case 'x':
    case 'X':
      SetRows(m, 1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);
      break;
    case 'y':
    case 'Y':
      SetRows(m, c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
      break;
    case 'z':
    case 'Z':
      SetRows(m, c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);
      break;
    default:
      break;
  }
}

void MTXMakeRotationAboutAxis(Mtx m, const Vec* axis, float radians) {
  Vec a;
  VECMakeUnit(axis, &a);
  float s = std::sin(radians);
  float c = std::cos(radians);
  float t = 1.0f - c;
  float x = a.x, y = a.y, z = a.z;
  SetRows(m, x * x * t + c, x * t * y - z * s, x * t * z + y * s,
          x * t * y + z * s, y * y * t + c, y * t * z - x * s,
          x * t * z - y * s, y * t * z + x * s, z * z * t + c);
}

void MTXReorderToColumns(const Mtx src, MtxReordered out) {
  MtxReordered r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) r[row][col] = src[col][row];
  }
  std::memcpy(out, r, sizeof(MtxReordered));
}

void MTXMakeViewMatrix(Mtx m, const Vec* eye, const Vec* up, const Vec* target) {
  Vec look, right, upward;
  VECDifference(eye, target, &look);
  VECMakeUnit(&look, &look);
  VECCross(up, &look, &right);
  VECMakeUnit(&right, &right);
  VECCross(&look, &right, &upward);
  const Vec* rows[3] = {&right, &upward, &look};
  for (int i = 0; i < 3; ++i) {
    m[i][0] = rows[i]->x;
    m[i][1] = rows[i]->y;
    m[i][2] = rows[i]->z;
    m[i][3] = -VECDot(rows[i], eye);
  }
}

void MTXTransformPoint(const Mtx m, const Vec* in, Vec* out) { *out = Point(m, *in); }

std::uint32_t MTXTransformPointArray(const Mtx m, const Vec* src, Vec* dst, std::uint32_t count) {
  return TransformArray<Point>(m, src, dst, count);
}

void MTXTransformVector(const Mtx m, const Vec* in, Vec* out) { *out = Direction(m, *in); }

std::uint32_t MTXTransformVectorArray(const Mtx m, const Vec* src, Vec* dst,
                                      std::uint32_t count) {
  return TransformArray<Direction>(m, src, dst, count);
}

std::uint32_t MTXTransformPointArrayReordered(const MtxReordered r, const Vec* src, Vec* dst,
                                              std::uint32_t count) {
  // Transposed back, the reordered matrix gives the same products in the same order.
  const Mtx m = {{r[0][0], r[1][0], r[2][0], r[3][0]},
                 {r[0][1], r[1][1], r[2][1], r[3][1]},
                 {r[0][2], r[1][2], r[2][2], r[3][2]}};
  return TransformArray<Point>(m, src, dst, count);
}
