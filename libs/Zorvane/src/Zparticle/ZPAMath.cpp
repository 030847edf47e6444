// Fixed values, rotations and placement splits of the particle library.
#include "Zparticle/ZPAMath.h"

// Converts the 16-bit values of resource files to floats and builds the rotation matrices the
// particle code uses. Rotations go through setRows, which also clears the translation column. The
// decimal rounding is done in integers on value * 100000: 16384 gives 50000 and so 0.5, while 3
// gives 9 and rounds up to 0.0001. Negative values lose their last digit toward zero, so -3 gives
// 0.
float ZPAFixedToFloat(std::int16_t v) {
  if (v == 0x7fff) return 1.0f;
  const auto n = static_cast<std::int32_t>(static_cast<float>(v) / 32768.0f * 100000.0f);
  const std::int32_t rounded = (n / 10 - (n % 10 < 5 ? 1 : 0)) * 10 + 10;
  return static_cast<float>(rounded) * 0.00001f;
}

Vec ZPAFixedVecToFloat(std::int16_t x, std::int16_t y, std::int16_t z) {
  return {ZPAFixedToFloat(x), ZPAFixedToFloat(y), ZPAFixedToFloat(z)};
}

float ZPASqrtPositive(float x) {
  // Written as a negated test so that NaN also gives 0.
  if (!(x > 0.0f)) return 0.0f;
  return static_cast<float>(static_cast<double>(x) * (1.0 / __builtin_sqrt(static_cast<double>(x))));
}

namespace {

void setRows(Mtx out, float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  out[0][0] = a, out[0][1] = b, out[0][2] = c, out[0][3] = 0.0f;
  out[1][0] = d, out[1][1] = e, out[1][2] = f, out[1][3] = 0.0f;
  out[2][0] = g, out[2][1] = h, out[2][2] = i, out[2][3] = 0.0f;
}

}  // namespace

void ZPAEulerToMatrix(std::uint16_t x, std::uint16_t y, std::uint16_t z, Mtx out) {
  const float sx = ZPASin(x), cx = ZPACos(x);
  const float sy = ZPASin(y), cy = ZPACos(y);
  const float sz = ZPASin(z), cz = ZPACos(z);
  setRows(out, cy * cz, cz * sy * sx - sz * cx, sz * sx + cz * sy * cx,  //
          sz * cy, cz * cx + sz * sy * sx, sz * sy * cx - cz * sx,       //
          -sy, cy * sx, cy * cx);
}

void ZPARotationYX(std::uint16_t a, std::uint16_t b, Mtx out) {
  const float sa = ZPASin(a), ca = ZPACos(a), sb = ZPASin(b), cb = ZPACos(b);
  setRows(out, cb, sb * sa, sb * ca, 0.0f, ca, -sa, -sb, cb * sa, cb * ca);
}

void ZPARotationZY(std::uint16_t a, std::uint16_t b, Mtx out) {
  const float sa = ZPASin(a), ca = ZPACos(a), sb = ZPASin(b), cb = ZPACos(b);
  setRows(out, cb * ca, -sb, cb * sa, sb * ca, cb, sb * sa, -sa, 0.0f, ca);
}

void ZPARotationY(std::uint16_t a, Mtx out) {
  const float sa = ZPASin(a), ca = ZPACos(a);
  setRows(out, ca, 0.0f, sa, 0.0f, 1.0f, 0.0f, -sa, 0.0f, ca);
}

void ZPARotationBetween(const Vec& a, const Vec& b, Mtx out) {
  const Vec axis = ZPACross(a, b);
  const float s = ZPASqrtPositive(ZPADot(axis, axis));
  const float c = ZPADot(a, b);
  // Parallel vectors leave no axis to turn about, and the division by s below would fail.
  if (s <= kZPATiny) {
    setRows(out, c, 0.0f, 0.0f, 0.0f, c, 0.0f, 0.0f, 0.0f, c);
    return;
  }
  // Example: a = (1, 0, 0) and b = (0, 1, 0) give s = 1, c = 0 and k = (0, 0, 1); the rows become
  // (0, 1, 0), (-1, 0, 0), (0, 0, 1), which take b to a.
  const Vec k = ZPAScale(axis, 1.0f / s);
  const float t = 1.0f - c;
  // c I + (1 - c) k k^T - s K, with K v = k x v.
  setRows(out, c + t * k.x * k.x, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y,  //
          t * k.y * k.x - s * k.z, c + t * k.y * k.y, t * k.y * k.z + s * k.x,      //
          t * k.z * k.x + s * k.y, t * k.z * k.y - s * k.x, c + t * k.z * k.z);
}

void ZPADecomposeScaled(const Mtx m, Mtx rotation, Vec* scale, Vec* translation) {
  float lengths[3];
  for (int j = 0; j < 3; ++j) {
    const float q = m[0][j] * m[0][j] + m[1][j] * m[1][j] + m[2][j] * m[2][j];
    // Lengths are never negative, so a mirrored matrix keeps its mirroring in the rotation part
    // and not in the scale.
    lengths[j] = ZPASqrtPositive(q);
    for (int i = 0; i < 3; ++i)
      rotation[i][j] = lengths[j] != 0.0f ? m[i][j] / lengths[j] : (i == j ? 1.0f : 0.0f);
  }
  for (int i = 0; i < 3; ++i) rotation[i][3] = 0.0f;
  if (scale != nullptr) *scale = {lengths[0], lengths[1], lengths[2]};
  *translation = {m[0][3], m[1][3], m[2][3]};
}

void ZPADecompose(const Mtx m, Mtx rotation, Vec* translation) { ZPADecomposeScaled(m, rotation, nullptr, translation); }
