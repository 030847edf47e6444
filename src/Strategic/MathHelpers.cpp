// Table-driven angle helpers: sine and cosine from the engine's shared table, the arctangent from
// a 1025-entry table of the first octant, so results match the game's own rounding everywhere.
#include "Strategic/MathHelpers.h"

#include <cmath>

#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"

namespace {

// Angle units per degree, 65536 / 360: 90 degrees make 16384 (0x4000).
constexpr float kDegToAngle = 182.04445f;
// 2^-18, compared with a squared length: vectors up to about 0.00195 long count as having no
// direction.
constexpr float kZeroLengthSq = 0.0000038146973f;
// A jump whose fall never reaches the target (a non-negative speed floor, a target far below)
// would otherwise never end.
constexpr std::int32_t kMaxJumpFrames = 0x10000;

// Entry i holds atan(i / 1024) in units of which 32768 make half a turn, so the last entry, for a
// ratio of 1, is 8192 or 45 degrees. atan2S16 folds the other octants onto this one.
struct AtanTable {
  std::int16_t entries[1025];
  AtanTable() {
    for (int i = 0; i <= 1024; ++i)
      entries[i] = static_cast<std::int16_t>(std::lround(std::atan(i / 1024.0) * 32768.0 / 3.14159265358979323846));
  }
};
const AtanTable kAtan;

// The entry for the ratio small / large (0 <= small <= large, large > 0).
std::int32_t atanOfRatio(float small, float large) {
  float inverse = 1.0f / large;
  // A magnitude too small for its reciprocal (below about 2.9e-39) would give an infinite ratio,
  // or none at all with a zero beside it: both would read as 45 degrees. Scaling the pair by a
  // power of two changes no ratio and brings the reciprocal back.
  if (!std::isfinite(inverse)) {
    constexpr float kScale = 18446744073709551616.0f;  // 2^64
    small *= kScale;
    large *= kScale;
    inverse = 1.0f / large;
  }
  // Adding a half rounds to the nearest entry: a ratio of 0.5 gives 512.5 and takes entry 512.
  const float index = small * inverse * 1024.0f + 0.5f;
  // NaN or a rounding past the table's end takes the last entry; tested before converting, since
  // converting NaN is undefined.
  if (!(index < 1025.0f)) return kAtan.entries[1024];
  return kAtan.entries[static_cast<std::int32_t>(index)];
}

// Writes the 3x3 part of Rz * Ry * Rx, which turns a vector about x first, then y, then z. The
// fourth column is left to the caller.
void fillRotation(Mtx out, std::int16_t x, std::int16_t y, std::int16_t z) {
  const float sx = ZMathSinS16(x), cx = ZMathCosS16(x);
  const float sy = ZMathSinS16(y), cy = ZMathCosS16(y);
  const float sz = ZMathSinS16(z), cz = ZMathCosS16(z);
  out[0][0] = cy * cz;
  out[0][1] = sx * sy * cz - cx * sz;
  out[0][2] = cx * sy * cz + sx * sz;
  out[1][0] = cy * sz;
  out[1][1] = sx * sy * sz + cx * cz;
  out[1][2] = cx * sy * sz - sx * cz;
  out[2][0] = -sy;
  out[2][1] = sx * cy;
  out[2][2] = cx * cy;
}

}  // namespace

// The heading runs from +z toward +x, between -90 and 270 degrees: (1, 1) gives 45, (1, -1) gives
// 135 and (-1, -1) gives 225. With no horizontal part at all, zeroIsPositive chooses between 90
// and -90.
float headingDeg(float dx, float dz, bool zeroIsPositive) {
  if (dz == 0.0f) return dx > 0.0f || (zeroIsPositive && dx == 0.0f) ? 90.0f : -90.0f;
  if (dz > 0.0f) return angle16ToDeg(atan2S16(dz, dx));
  return 180.0f - angle16ToDeg(atan2S16(-dz, dx));
}

// Whole turns drop out and the result is signed: 270 degrees become 49152 units, which read as
// -16384.
std::int16_t degToAngle16(float degrees) { return angle16OfUnits(degrees * kDegToAngle); }

// A product outside the 32-bit range, or NaN, gives 0 rather than a limit value. Inside the range
// the low 16 bits are kept, so 270 degrees still wrap to -16384.
std::int16_t degToAngle16Saturated(float degrees) {
  const double a = static_cast<double>(degrees) * 182.04445;
  if (!(a >= -2147483648.0 && a < 2147483648.0)) return 0;
  return static_cast<std::int16_t>(static_cast<std::int32_t>(a));
}

std::int16_t angle16OfUnits(float product) {
  // Truncation toward zero, then the low 16 bits; out-of-range floats are reduced first so the
  // conversion never overflows.
  if (!(std::fabs(product) < 2147483648.0f)) {
    // No number and no finite angle turn nothing (the remainder of an infinity is no number).
    if (!std::isfinite(product)) return 0;
    // 65536 units are a whole turn, so this remainder keeps the angle while making the value small
    // enough to convert.
    const double reduced = std::fmod(static_cast<double>(product), 65536.0);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(reduced)));
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(product)));
}

float angle16ToDeg(std::int16_t angle) { return static_cast<float>(angle) * kAngle16ToDeg; }

// Moves by at most up or down and stops at the target: from 10 toward 15 with a step of 8 gives
// 15. The 64-bit sums keep steps near the integer limits from overflowing.
std::int32_t approachS32(std::int32_t current, std::int32_t target, std::int32_t up, std::int32_t down) {
  if (current < target) {
    const std::int64_t next = static_cast<std::int64_t>(current) + up;
    return next < target ? static_cast<std::int32_t>(next) : target;
  }
  const std::int64_t next = static_cast<std::int64_t>(current) - down;
  return next > target ? static_cast<std::int32_t>(next) : target;
}

// Since fmin and fmax ignore a NaN operand, a NaN current value comes out as the target.
float approachF32(float current, float target, float up, float down) {
  if (current < target) return std::fmin(current + up, target);
  return std::fmax(current - down, target);
}

std::int16_t atanTableEntry(std::uint32_t i) { return kAtan.entries[i > 1024 ? 1024 : i]; }

// The first argument lies along angle 0 and the second along 0x4000: (1, 0) gives 0 and (0, 1)
// gives 0x4000. Each branch divides the smaller magnitude by the larger, keeping the ratio within
// the table, then adds the octant's offset. Two zeros give 0 without reaching the division.
std::int16_t atan2S16(float a, float b) {
  std::int32_t r;
  if (a >= 0.0f) {
    if (b >= 0.0f) {
      if (a >= b) r = a == 0.0f ? 0 : atanOfRatio(b, a);
      else r = 0x4000 - atanOfRatio(a, b);
    } else {
      if (a < -b) r = atanOfRatio(a, -b) - 0x4000;
      else r = a == 0.0f ? 0 : -atanOfRatio(-b, a);
    }
  } else if (b >= 0.0f) {
    if (b <= -a) r = -atanOfRatio(b, -a) - 0x8000;
    else r = atanOfRatio(-a, b) + 0x4000;
  } else {
    if (a <= b) r = atanOfRatio(-b, -a) - 0x8000;
    else r = -atanOfRatio(-a, -b) - 0x4000;
  }
  // Brings the sum back to 16 bits: (-1, 1) gives -8192 - 0x8000 = -40960, which wraps to 24576,
  // or 135 degrees.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(r & 0xFFFF));
}

// Gives pitch, yaw and no roll, in degrees. An upward direction has negative pitch: (0, 1, 0)
// gives -90. A direction without a horizontal part, the zero vector included, gets a yaw of -90
// from headingDeg.
void calcRotationFromDir(float out[3], const float dir[3]) {
  float n[3] = {0.0f, 0.0f, 0.0f};
  const float lengthSq = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
  if (lengthSq > kZeroLengthSq) {
    const float inverse = 1.0f / std::sqrt(lengthSq);
    for (int i = 0; i < 3; ++i) n[i] = dir[i] * inverse;
  }
  // Rounding can push the squared y just past 1; the limit at 0 keeps the root from becoming NaN.
  const float horizontal = std::sqrt(std::fmax(0.0f, 1.0f - n[1] * n[1]));
  out[0] = static_cast<float>(atan2S16(horizontal, n[1])) * -kAngle16ToDeg;
  out[1] = headingDeg(n[0], n[2], false);
  out[2] = 0.0f;
}

void makeRotMtxDeg(Mtx out, float x, float y, float z) {
  fillRotation(out, degToAngle16(x), degToAngle16(y), degToAngle16(z));
  out[0][3] = out[1][3] = out[2][3] = 0.0f;
}

void makeRotTransMtx(Mtx out, float tx, float ty, float tz, std::int16_t x, std::int16_t y, std::int16_t z) {
  fillRotation(out, x, y, z);
  out[0][3] = tx;
  out[1][3] = ty;
  out[2][3] = tz;
}

void makeSRTMtx(Mtx out, float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                float sz) {
  fillRotation(out, degToAngle16(rx), degToAngle16(ry), degToAngle16(rz));
  const float scale[3] = {sx, sy, sz};
  // Scaling the columns applies the scale along the object's own axes before the rotation; the
  // translation, written afterwards, is not scaled.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[row][col] *= scale[col];
  out[0][3] = tx;
  out[1][3] = ty;
  out[2][3] = tz;
}

void makeActorSRTMtx(const TSceneActor& actor, Mtx out) {
  makeSRTMtx(out, actor.mPosition.x, actor.mPosition.y, actor.mPosition.z, actor.mRotation.x, actor.mRotation.y,
             actor.mRotation.z, actor.mScale.x, actor.mScale.y, actor.mScale.z);
}

bool isInSightFan(const float position[3], float yaw, const float target[3], float radius, float fanAngle,
                  float nearRadius) {
  const float dx = target[0] - position[0];
  const float dy = target[1] - position[1];
  const float dz = target[2] - position[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Inside the near radius the target is seen whatever the yaw, even behind the viewer. Both
  // distance tests include height, while the fan below is judged on the horizontal heading alone.
  if (nearRadius * nearRadius > d2) return true;
  if (d2 >= radius * radius) return false;
  const float f = headingDeg(dx, dz, true);
  if (!std::isfinite(yaw)) return false;
  // Far-off yaws are reduced at once; the whole turns of 360 then place it exactly.
  if (std::fabs(yaw - f) > 3600.0f) yaw = f + std::remainder(yaw - f, 360.0f);
  while (yaw < f - 180.0f) yaw += 360.0f;
  while (yaw >= f + 180.0f) yaw -= 360.0f;
  // With a heading of 10 and a yaw of 350, the loops bring the yaw to -10; the difference of 20
  // lies inside a 90-degree fan, whose half is 45.
  return std::fabs(f - yaw) < fanAngle * 0.5f;
}

// Here a is the wanted heading, b the signed shorter turn to it and c what is left of that turn
// after at most maxTurn. From yaw 0 toward 90 degrees with a maxTurn of 30: b = 16384, m = 5461, c
// = 10923, and the new yaw is 5461 units, just under 30 degrees. A target straight above or below
// counts as heading 0.
float turnYawToward(const float position[3], const float target[3], float maxTurn, float* yaw) {
  const std::int32_t a = atan2S16(target[2] - position[2], target[0] - position[0]);
  const std::int32_t b = static_cast<std::int16_t>(static_cast<std::uint16_t>((a - degToAngle16(*yaw)) & 0xFFFF));
  const std::int32_t m = degToAngle16(maxTurn);
  std::int32_t c;
  if (b < 0) c = m + b < 0 ? m + b : 0;
  else c = m < b ? b - m : 0;
  *yaw = angle16ToDeg(static_cast<std::int16_t>(static_cast<std::uint16_t>((a - c) & 0xFFFF)));
  return *yaw;
}

// Steps the height frame by frame until the jump is falling and at or below the target, then
// spreads the horizontal distance over those frames. With upSpeed 10, gravity 5, minSpeed -20 and
// equal heights, y runs 10, 15, 15, 10, 0: five frames, so a distance of 100 needs 20 per frame.
// Returns the share of the jump made in one frame, here 0.2.
float calcJumpVelocity(const float target[3], const float start[3], float upSpeed, float gravity, float minSpeed,
                       float out[3]) {
  float y = start[1] + upSpeed;
  std::int32_t frames = 1;
  if (!(upSpeed < 0.0f && target[1] >= y)) {
    float v = upSpeed;
    do {
      v = std::fmax(minSpeed, v - gravity);
      ++frames;
      y += v;
    } while (!(v < 0.0f && target[1] >= y) && frames < kMaxJumpFrames);
  }
  out[0] = (target[0] - start[0]) / static_cast<float>(frames);
  out[1] = upSpeed;
  out[2] = (target[2] - start[2]) / static_cast<float>(frames);
  return 1.0f / static_cast<float>(frames);
}

// Fixes the horizontal speed and solves for the upward one; the horizontal distance and the speed
// must both be nonzero, as each divides the other.
float calcJumpVelocityBySpeed(const float target[3], const float start[3], float speed, float gravity,
                              float out[3]) {
  const float dx = target[0] - start[0];
  const float dz = target[2] - start[2];
  const float h = std::sqrt(dx * dx + dz * dz);
  const float k = speed / h;
  out[0] = dx * k;
  out[2] = dz * k;
  const float q = h / speed;
  // The frame count is bounded so its triangular number stays a 32-bit integer.
  const std::int64_t n = q >= 0.0f && q < 65535.0f ? static_cast<std::int64_t>(q) : (q >= 65535.0f ? 65535 : 0);
  // The triangular number sums the gravity gathered over n frames: distance 100, speed 10, gravity
  // 1 and equal heights give n = 10 and k = 0.1, so 55 * 0.1 = 5.5 upward.
  out[1] = (target[1] - start[1]) * k + static_cast<float>(static_cast<std::int32_t>(n * (n + 1) / 2)) * gravity * k;
  return out[1];
}

float vec3Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Needs a squared length that neither vanishes nor overflows; vec3ScaleIntoRange can bring a
// vector into that range first.
void vec3Normalize(const float v[3], float out[3]) {
  const float inverse = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) out[i] = v[i] * inverse;
}

// Keeps the direction but not the length: (1e20, 0, 0), whose square overflows, becomes (1, 0, 0).
// False means a zero or non-finite vector, which is left unchanged.
bool vec3ScaleIntoRange(float v[3]) {
  if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return false;
  const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (lengthSquared >= 1e-30f && lengthSquared <= 1e30f) return true;
  const float largest = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
  if (!(largest > 0.0f)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= largest;
  return true;
}

float sinDegTable(float degrees) { return ZMathSinS16(degToAngle16(degrees)); }
float cosDegTable(float degrees) { return ZMathCosS16(degToAngle16(degrees)); }

namespace {
namespace quat_math {

// 2^-18: quaternions this close to parallel are blended linearly (sin of the angle is too small).
constexpr float kSlerpLinearLimit = 0.000003814697265625f;
constexpr float kDegToRad = 0.017453292f;

void normaliseQuat(Quaternion& q) {
  const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!(lengthSq > 0.0f)) return;
  const float inverse = 1.0f / std::sqrt(lengthSq);
  q = {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

// Degrees into [-180, 180).
float signedDeg(float degrees) {
  // 190 degrees become 370, then 10, then -170. fmod keeps the sign of its input, so a negative
  // remainder needs one more turn.
  float r = std::fmod(degrees + 180.0f, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r - 180.0f;
}

float stepToward(float current, float target, float maxStep) {
  if (target > current) return std::fmin(target, current + maxStep);
  return std::fmax(target, current - maxStep);
}

}  // namespace quat_math
}  // namespace

// Used with quatRotate, the product a * b turns by b first and then by a.
Quaternion quatMul(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The expansion holds for a unit quaternion; q is not normalised here.
Vec quatRotate(const Quaternion& q, const Vec& v) {
  // q v q*, expanded: v + 2w (u x v) + 2 u x (u x v) with u the vector part.
  const Vec u = {q.x, q.y, q.z};
  const Vec t = vec3Cross(u, v);
  const Vec t2 = {t.x + t.x, t.y + t.y, t.z + t.z};
  const Vec c = vec3Cross(u, t2);
  return {v.x + q.w * t2.x + c.x, v.y + q.w * t2.y + c.y, v.z + q.w * t2.z + c.z};
}

void quatSlerp(Quaternion* q, const Quaternion& target, float t) {
  Quaternion a = *q;
  Quaternion b = target;
  quat_math::normaliseQuat(a);
  quat_math::normaliseQuat(b);
  const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float absD = std::fabs(d);
  float wa = 1.0f - t;
  float wb = t;
  // The linear weights also cover an absD that rounding has pushed above 1, where acos would give
  // NaN.
  if (1.0f - absD > quat_math::kSlerpLinearLimit) {
    const float theta = std::acos(absD);
    const float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  // A quaternion and its negative are the same rotation, so flipping one weight blends along the
  // shorter way; theta was already taken from absD to match.
  if (d < 0.0f) wb = -wb;
  *q = {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// Turns about z first, then x, then y. This is not the order of makeRotMtxDeg, so the same three
// angles generally give a different rotation there.
void eulerDegToQuat(Quaternion* out, const float degrees[3]) {
  const float hx = degrees[0] * quat_math::kDegToRad * 0.5f;
  const float hy = degrees[1] * quat_math::kDegToRad * 0.5f;
  const float hz = degrees[2] * quat_math::kDegToRad * 0.5f;
  const Quaternion qx = {std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
  const Quaternion qy = {0.0f, std::sin(hy), 0.0f, std::cos(hy)};
  const Quaternion qz = {0.0f, 0.0f, std::sin(hz), std::cos(hz)};
  *out = quatMul(quatMul(qy, qx), qz);
}

// Yaw moves by at most turnRate, while pitch and bank each move by at most a tenth of the speed,
// so a slow object tilts slowly.
void turnEulerTowardDir(float degrees[3], const float dir[3], float speed, float turnRate) {
  float wanted[3];
  calcRotationFromDir(wanted, dir);
  const float yawStep = std::fmax(-turnRate, std::fmin(turnRate, quat_math::signedDeg(wanted[1] - degrees[1])));
  float yaw = std::fmod(degrees[1] + yawStep, 360.0f);
  if (yaw < 0.0f) yaw += 360.0f;
  // Adding 360 to a tiny negative remainder can round to exactly 360; this returns it to 0.
  if (yaw >= 360.0f) yaw -= 360.0f;
  degrees[1] = yaw;
  const float maxStep = std::fabs(0.1f * speed);
  // Banks against the turn, 30 degrees for each degree of yaw: a step of 1 asks for -30, and a
  // step of 2 is held at -45.
  const float bank = std::fmax(-45.0f, std::fmin(45.0f, -30.0f * yawStep));
  degrees[2] = quat_math::stepToward(quat_math::signedDeg(degrees[2]), bank, maxStep);
  degrees[0] = quat_math::stepToward(quat_math::signedDeg(degrees[0]), quat_math::signedDeg(wanted[0]), maxStep);
}

namespace {
namespace dir_math {

// 2^-18: vectors shorter than this (squared) have no direction.
constexpr float kTinyLengthSq = 0.000003814697265625f;

// v scaled to unit length by one Newton step on the reciprocal square root; false when tiny.
bool refineNormalise(Vec& v) {
  const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
  if (!(lengthSq > kTinyLengthSq)) return false;
  float r = 1.0f / std::sqrt(lengthSq);
  r = r * (3.0f - r * r * lengthSq) / 2.0f;
  v = {v.x * r, v.y * r, v.z * r};
  return true;
}

// The result takes the sign of a: -7 and 3 give -1.
float truncQuotientRemainder(float a, float b) { return a - std::trunc(a / b) * b; }

// The equivalent of target nearest to an angle already in [0, 2 pi).
float nearestEquivalent(float angle, float target) {
  // For angle 0.1 and target 6.2 the direct distance is 6.1 but the way round is about 0.18, so
  // the result is 6.2 - 2 pi, about -0.08. The target moves by one turn at most.
  const float d = std::fabs(target - angle);
  if (kTwoPi - d < d) return angle <= target ? target - kTwoPi : target + kTwoPi;
  return target;
}

}  // namespace dir_math
}  // namespace

// Builds the axes as columns, with z along dir. If up is parallel to dir, their cross product
// vanishes and x falls back to the world's x axis: dir and up both (0, 1, 0) give y = (0, 0, -1).
// The fourth column is not written.
void calcRotMtxFromDir(Mtx out, const Vec& dir, const Vec& up) {
  Vec z = dir;
  if (!dir_math::refineNormalise(z)) z = {0.0f, 0.0f, 1.0f};
  Vec x = vec3Cross(up, z);
  if (!dir_math::refineNormalise(x)) x = {1.0f, 0.0f, 0.0f};
  Vec y = vec3Cross(z, x);
  if (!dir_math::refineNormalise(y)) y = {0.0f, 0.0f, 0.0f};
  out[0][0] = x.x;
  out[1][0] = x.y;
  out[2][0] = x.z;
  out[0][1] = y.x;
  out[1][1] = y.y;
  out[2][1] = y.z;
  out[0][2] = z.x;
  out[1][2] = z.y;
  out[2][2] = z.z;
}

void mtxToQuat(const Mtx m, Quaternion* out) {
  const float m00 = m[0][0];
  const float m11 = m[1][1];
  const float m22 = m[2][2];
  // A radicand that is not positive is used as it is.
  auto root = [](float radicand) { return radicand > 0.0f ? std::sqrt(radicand) : radicand; };
  // Each branch takes the root for a component that is large in its case, so the division by r
  // stays well conditioned. The identity has trace 3, hence r = 2 and w = 1; a half turn about x
  // has trace -1 and goes to the first branch below, with x = 1.
  if (m00 + m11 + m22 >= 0.0f) {
    const float r = root(m00 + m11 + m22 + 1.0f);
    const float e = 0.5f / r;
    *out = {(m[2][1] - m[1][2]) * e, (m[0][2] - m[2][0]) * e, (m[1][0] - m[0][1]) * e, r / 2.0f};
    return;
  }
  if (m00 >= m11 && m00 >= m22) {
    const float r = root(m00 - m11 - m22 + 1.0f);
    const float e = 0.5f / r;
    *out = {r / 2.0f, (m[0][1] + m[1][0]) * e, (m[0][2] + m[2][0]) * e, (m[2][1] - m[1][2]) * e};
  } else if (m11 >= m22) {
    const float r = root(m11 - m00 - m22 + 1.0f);
    const float e = 0.5f / r;
    *out = {(m[0][1] + m[1][0]) * e, r / 2.0f, (m[1][2] + m[2][1]) * e, (m[0][2] - m[2][0]) * e};
  } else {
    const float r = root(m22 - m00 - m11 + 1.0f);
    const float e = 0.5f / r;
    *out = {(m[0][2] + m[2][0]) * e, (m[1][2] + m[2][1]) * e, r / 2.0f, (m[1][0] - m[0][1]) * e};
  }
}

float floatRemainder(float a, float b) {
  if (std::fabs(b) > std::fabs(a)) return a;
  return dir_math::truncQuotientRemainder(a, b);
}

float* resetAngle(float* angle) {
  *angle = 0.0f;
  return angle;
}

float* setAngle(float* angle, float value) {
  *angle = value;
  return angle;
}

// Radians from +z toward +x; angleToDirXZ turns such an angle back into a unit direction.
float atan2XZ(const Vec& v) { return std::atan2(v.x, v.z); }

float* atan2XZSet(float* angle, const Vec& v) {
  *angle = atan2XZ(v);
  return angle;
}

// Adds a single turn before reducing, so an angle of -1 becomes about 5.28, but one below -2 pi
// stays negative: -7 becomes about -0.72.
float normalizeAngle(float* angle) {
  float a = *angle + kTwoPi;
  if (std::fabs(a) >= kTwoPi) a = dir_math::truncQuotientRemainder(a, kTwoPi);
  *angle = a;
  return a;
}

// Stores the wrapped angle, but returns the target moved to the turn nearest to it.
float nearestAngleTo(float* angle, float target) {
  *angle = std::fmod(*angle + kTwoPi, kTwoPi);
  return dir_math::nearestEquivalent(*angle, target);
}

// Positive when the angle is ahead of the target: 0.1 against 6.2 gives about 0.18. The caller's
// angle is left normalised.
float angleDiff(float* angle, float target) {
  const float a = normalizeAngle(angle);
  return a - dir_math::nearestEquivalent(a, target);
}

float absAngleDiff(float* angle, float target) { return std::fabs(angleDiff(angle, target)); }

float approachAngle(float* angle, float target, float step) {
  // The turn added after fmod makes the sum positive even for a far negative angle, so the
  // reduction lands in the first turn.
  float c = std::fmod(*angle + kTwoPi, kTwoPi) + kTwoPi;
  if (std::fabs(c) >= kTwoPi) c = dir_math::truncQuotientRemainder(c, kTwoPi);
  *angle = c;
  // The stepped angle is only returned; the caller's variable keeps the wrapped start. The result
  // may leave the first turn: from 0.1 toward 6.2 with step 0.5 it is about -0.08.
  const float t = dir_math::nearestEquivalent(c, target);
  if (c < t) return c + std::fmin(t - c, step);
  return c - std::fmin(c - t, step);
}

void angleToDirXZ(const float* angle, Vec* out) { *out = {std::sin(*angle), 0.0f, std::cos(*angle)}; }
