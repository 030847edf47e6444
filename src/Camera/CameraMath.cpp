// The camera's math helpers.
#include "Camera/CameraMath.h"

#include <cmath>

#include "Zmath/ZMath.h"

namespace {

// Keeps the low 16 bits: 40000 becomes -25536, the same direction as an angle.
std::int16_t Wrap(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

std::int16_t roundToS16(float value) {
  // NaN and infinity have no direction and would make the integer conversion below undefined.
  if (!std::isfinite(value)) return 0;
  const double r = std::round(static_cast<double>(value));
  // Whole turns come off before the conversion, so that even a huge float fits 32 bits. 65538
  // leaves 2.
  const double wrapped = std::fmod(r, 65536.0);
  return Wrap(static_cast<std::int32_t>(wrapped));
}

// 90 degrees gives 16384; 180 gives 32768, which wraps to -32768.
std::int16_t degToS16(float degrees) { return roundToS16(degrees * kDegToS16); }

std::int32_t truncSaturated(float value) {
  // Only NaN differs from itself.
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return 2147483647;  // the largest float below 2^31
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

bool chaseShortAngle(std::int16_t* angle, std::int16_t target, std::int16_t divisor) {
  if (divisor == 0) {
    *angle = target;
    return false;
  }
  // Wrapping the difference picks the shorter way round: from 32000 to -32000 it is -1536, not
  // 64000.
  const std::int16_t diff = Wrap(static_cast<std::int32_t>(*angle) - target);
  const std::int16_t step = Wrap(diff / divisor);
  // Once the difference is smaller than the divisor the step truncates to 0 and the angle stays
  // short of the target: 9 / 10 moves nothing. False therefore means "no longer moving", not
  // "arrived".
  if (step == 0) return false;
  *angle = Wrap(static_cast<std::int32_t>(*angle) - step);
  return *angle != target;
}

// The cap at 1 keeps a large rate from overshooting. The value is never snapped to the target, so
// the caller is left with a remainder within eps.
bool chaseFloat(float* value, float target, float rate, float eps) {
  *value += (target - *value) * std::fmin(rate, 1.0f);
  return std::fabs(*value - target) > std::fabs(eps);
}

bool chaseFloatLimited(float* value, float target, float rate, float minStep) {
  float step = std::fmin(rate, 1.0f) * (target - *value);
  float size = std::fabs(step);
  if (size < std::fabs(minStep)) size = std::fabs(minStep);
  // Landing by assignment makes the exact comparison at the end reliable. From 0 to 10 with rate
  // 0.1 and minStep 3 the values are 3, 6, 9, 10.
  if (std::fabs(target - *value) <= size) {
    *value = target;
  } else {
    *value += target > *value ? size : -size;
  }
  return *value != target;
}

void cartesianToPolar(const Vec& origin, const Vec& point, float* dist, std::int16_t* pitch, std::int16_t* yaw) {
  const float dx = point.x - origin.x;
  const float dy = point.y - origin.y;
  const float dz = point.z - origin.z;
  const float h = std::sqrt(dx * dx + dz * dz);
  if (dist != nullptr) *dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The horizontal length is never negative, so the pitch stays within a quarter turn up or down.
  if (pitch != nullptr) *pitch = atan2S16(h, dy);
  if (yaw != nullptr) *yaw = atan2S16(dz, dx);
}

// The inverse of cartesianToPolar: pitch 0 and yaw 0 place the point dist along +Z. Each
// coordinate reads only its own axis of origin, so out may be origin itself.
void polarToCartesian(const Vec& origin, Vec* out, float dist, std::int16_t pitch, std::int16_t yaw) {
  const float cp = ZMathCosS16(pitch);
  out->x = origin.x + dist * cp * ZMathSinS16(yaw);
  out->y = origin.y + dist * ZMathSinS16(pitch);
  out->z = origin.z + dist * cp * ZMathCosS16(yaw);
}

void clampLineOfSightPitch(std::int16_t min, std::int16_t max, const Vec& from, Vec* to) {
  float dist;
  std::int16_t pitch, yaw;
  cartesianToPolar(from, *to, &dist, &pitch, &yaw);
  const std::int16_t clamped = pitch < min ? min : (pitch > max ? max : pitch);
  // An unclamped point is left untouched, which spares it the rounding of a trip through 16-bit
  // angles.
  if (clamped == pitch) return;
  polarToCartesian(from, to, dist, clamped, yaw);
}

void projectToScreen(ScreenPoint* out, const Mtx44 projection, const Mtx view, const Vec& point,
                     std::uint32_t* depth, bool always) {
  Vec p;
  MTXTransformPoint(view, &point, &p);
  // A point in the eye's plane would divide by zero below.
  if (p.z == 0.0f) {
    *out = {10000.0f, 10000.0f};
    return;
  }
  // The view looks along -Z, so w is positive for points in front of the eye.
  const float w = -1.0f / p.z;
  const float c = (projection[2][2] * p.z + projection[2][3]) * w;
  // Depth after the divide; -1 to 0 is the visible range. A rejected point leaves *depth
  // unwritten.
  if (!always && !(c >= -1.0f && c <= 0.0f)) {
    *out = {10000.0f, 10000.0f};
    return;
  }
  out->x = (projection[0][0] * p.x + projection[0][2] * p.z) * w;
  out->y = (projection[1][1] * p.y + projection[1][2] * p.z) * w;
  if (depth != nullptr) {
    // Maps -1..0 onto 0..16777215, so -0.5 gives 8388607. With always set the depth can lie
    // outside that range, hence the clamping to 32 unsigned bits.
    const double d = (static_cast<double>(c) + 1.0) * 16777215.0;
    *depth = !(d > 0.0) ? 0u : (d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(d));
  }
}

void calcNearPlanePoints(Vec out[9], std::int16_t angles[3], const Vec& eye, const Vec& target, std::int16_t roll,
                         float dist, float width, float height) {
  Vec f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  if (len > 0.0f) f = {f.x / len, f.y / len, f.z / len};
  // The view's right and up for a world up of +Y, then turned by the roll about the sight line.
  Vec r{-f.z, 0.0f, f.x};
  const float rl = std::sqrt(r.x * r.x + r.z * r.z);
  // Looking straight up or down leaves no horizontal part, so +X stands in as the right axis.
  r = rl > 0.0f ? Vec{r.x / rl, 0.0f, r.z / rl} : Vec{1.0f, 0.0f, 0.0f};
  // Right cross forward: looking along -Z, right is +X and this gives +Y.
  Vec u{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
  const float s = ZMathSinS16(roll), c = ZMathCosS16(roll);
  const Vec r2{r.x * c + u.x * s, r.y * c + u.y * s, r.z * c + u.z * s};
  const Vec u2{u.x * c - r.x * s, u.y * c - r.y * s, u.z * c - r.z * s};
  const Vec centre{eye.x + f.x * dist, eye.y + f.y * dist, eye.z + f.z * dist};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Column 0 is half a width left and row 0 half a height up, so out[0] is the top left corner
      // and out[4] the centre.
      const float a = (col - 1) * width / 2, b = (1 - row) * height / 2;
      out[row * 3 + col] = {centre.x + r2.x * a + u2.x * b, centre.y + r2.y * a + u2.y * b, centre.z + r2.z * a + u2.z * b};
    }
  }
  if (angles != nullptr) {
    std::int16_t pitch, yaw;
    cartesianToPolar(eye, target, nullptr, &pitch, &yaw);
    angles[0] = static_cast<std::int16_t>(-pitch);
    angles[1] = yaw;
    angles[2] = roll;
  }
}

// Applied to a column vector, the Z turn acts first, then X, then Y. With only y at 90 degrees, +Z
// turns to +X, the same sense as yaw.
void buildEulerMatrix(Mtx out, const Vec& degrees, const Vec& translation) {
  const std::int16_t ax = degToS16(degrees.x), ay = degToS16(degrees.y), az = degToS16(degrees.z);
  const float sx = ZMathSinS16(ax), cx = ZMathCosS16(ax);
  const float sy = ZMathSinS16(ay), cy = ZMathCosS16(ay);
  const float sz = ZMathSinS16(az), cz = ZMathCosS16(az);
  // Ry · Rx · Rz written out.
  out[0][0] = cy * cz + sy * sx * sz;
  out[0][1] = -cy * sz + sy * sx * cz;
  out[0][2] = sy * cx;
  out[1][0] = cx * sz;
  out[1][1] = cx * cz;
  out[1][2] = -sx;
  out[2][0] = -sy * cz + cy * sx * sz;
  out[2][1] = sy * sz + cy * sx * cz;
  out[2][2] = cy * cx;
  out[0][3] = translation.x;
  out[1][3] = translation.y;
  out[2][3] = translation.z;
}

void makeScaleTranslateMatrix(Mtx out, const Vec& scale, const Vec& translation) {
  // Fills the whole matrix, with a zero translation, so the last column must be written
  // afterwards.
  MTXMakeScale(out, scale.x, scale.y, scale.z);
  out[0][3] = translation.x;
  out[1][3] = translation.y;
  out[2][3] = translation.z;
}
