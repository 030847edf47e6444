// The game's angle, rotation-matrix and vector helpers. Every actor that turns, aims or builds a
// matrix goes through these so that all of them share one set of table-driven angle conventions:
// 0x10000 is a full turn, heading a looks along (sin a, 0, cos a), matrices are R = Rz Ry Rx in
// rows with the translation in the fourth column.
#pragma once

#include <cmath>
#include <cstdint>

#include "port/console/mtx/mtx.h"
#include "port/game_rand.h"

class TSceneActor;

// Degrees to a 16-bit angle: times 182.04445, truncated toward zero, low 16 bits kept.
std::int16_t degToAngle16(float degrees);
// The same, except that a product beyond the 32-bit range becomes 0x80000000 before it is cut to
// 16 bits (so 0), as the console's conversion saturates.
std::int16_t degToAngle16Saturated(float degrees);
// An angle already in 16-bit units (0x10000 a turn) as degToAngle16 keeps it: truncated, low 16
// bits; no number and no finite value give 0, huge ones are reduced, so nothing overflows.
std::int16_t angle16OfUnits(float units);
// Degrees per 16-bit angle unit (360 / 65536, exact in single precision).
inline constexpr float kAngle16ToDeg = 0.0054931640625f;
// A signed 16-bit angle to degrees.
float angle16ToDeg(std::int16_t angle);
// Sine and cosine of degrees through the game's 16-bit sine table (the angle as degToAngle16 turns it).
float sinDegTable(float degrees);
float cosDegTable(float degrees);
// A draw of the game's random numbers as a float in [0, 1).
inline float gameRandUnit() { return static_cast<float>(port::game_rand()) / 32768.0f; }

std::int32_t approachS32(std::int32_t current, std::int32_t target, std::int32_t up, std::int32_t down);
float approachF32(float current, float target, float up, float down);

// The 16-bit angle of the direction (a, b), measured from the first axis toward the second; the
// heading of a horizontal vector (x, z) is atan2S16(z, x). (0, 0) gives 0.
std::int16_t atan2S16(float a, float b);
// The arctangent table entry i (0..1024): atan(i / 1024) in 16-bit units.
std::int16_t atanTableEntry(std::uint32_t i);

// Heading in degrees of (dx, dz) through the 16-bit arctangent, in [-90, 270): (90, 270) behind.
// On the x axis +90 or -90; zeroIsPositive sends (0, 0) to +90.
float headingDeg(float dx, float dz, bool zeroIsPositive);
// Pitch and yaw in degrees that turn +z onto the direction; roll 0.
void calcRotationFromDir(float out[3], const float dir[3]);
void makeRotMtxDeg(Mtx out, float x, float y, float z);
void makeRotTransMtx(Mtx out, float tx, float ty, float tz, std::int16_t x, std::int16_t y, std::int16_t z);
void makeSRTMtx(Mtx out, float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                float sz);
void makeActorSRTMtx(const TSceneActor& actor, Mtx out);

bool isInSightFan(const float position[3], float yaw, const float target[3], float radius, float fanAngle,
                  float nearRadius);
// Turns *yaw (degrees) toward the heading of target seen from position by at most maxTurn degrees;
// stores and returns the new yaw.
float turnYawToward(const float position[3], const float target[3], float maxTurn, float* yaw);

// The velocity of a jump that starts upward with upSpeed and reaches target's height on the way
// down; returns 1 / frame count.
float calcJumpVelocity(const float target[3], const float start[3], float upSpeed, float gravity, float minSpeed,
                       float out[3]);
// The velocity of a jump at a given horizontal speed; returns its vertical part.
float calcJumpVelocityBySpeed(const float target[3], const float start[3], float speed, float gravity,
                              float out[3]);

// Component-wise vector arithmetic by value, in the order written (no fused multiply-add).
// The translation column of a 3 x 4 matrix.
inline Vec mtxTranslation(const Mtx m) { return {m[0][3], m[1][3], m[2][3]}; }
inline Vec vec3Add(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec vec3Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float vec3Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The root of the sum of the squares, x, y, then z.
inline float vec3Length(const Vec& v) { return std::sqrt(vec3Dot(v, v)); }
// The distance from b to a, the same way.
inline float vec3Distance(const Vec& a, const Vec& b) { return vec3Length(vec3Sub(a, b)); }
inline Vec vec3Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec3Length(const float v[3]);
// No test for zero: the caller guarantees a non-zero vector.
void vec3Normalize(const float v[3], float out[3]);
// v over its length; a vector of no length (or not a number) gives zero.
inline Vec vec3NormalisedOrZero(const Vec& v) {
  const float length = std::sqrt(vec3Dot(v, v));
  if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length};
}
// All three components are numbers of the float range (no NaN, no infinity).
inline bool vec3IsFinite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Shrinks v by its largest component when the sum of its squares would leave the float range, so
// that a huge or tiny vector keeps its direction through a later normalise. False (v untouched)
// when v has no direction: zero or a component not finite.
bool vec3ScaleIntoRange(float v[3]);

// Quaternion helpers shared by the actors that steer with a full orientation.
// The Hamilton product a b: the rotation b, then a.
Quaternion quatMul(const Quaternion& a, const Quaternion& b);
// The unit quaternion q applied to v (q v q*).
Vec quatRotate(const Quaternion& q, const Vec& v);
// q moves toward target by the fraction t along the shorter arc: both normalised first, then
// plain linear weights when they are within 2^-18 of parallel, else the spherical ones; the
// target's weight is negated when their dot product is negative. The weighted sum is written
// back unnormalised (callers normalise it).
void quatSlerp(Quaternion* q, const Quaternion& target, float t);
// The unit quaternion of Euler angles in degrees, Qy * Qx * Qz: a vector turns about z, then x,
// then y.
void eulerDegToQuat(Quaternion* out, const float degrees[3]);
// Turns Euler angles (degrees, in and out) toward a direction: the yaw by at most turnRate along
// the shorter way, wrapped into [0, 360); the bank toward -30 x this frame's yaw step (within
// +-45) and the pitch toward the direction's, each by at most |0.1 x speed| degrees.
void turnEulerTowardDir(float degrees[3], const float dir[3], float speed, float turnRate);

// The rotation part of a 3 x 4 matrix whose third column is dir and whose first is up x dir, each
// normalised (one refinement step on the reciprocal square root); the translation column is left
// alone. A direction within 2^-18 of zero gives Z = (0, 0, 1), one parallel to up gives X = (1, 0, 0).
void calcRotMtxFromDir(Mtx out, const Vec& dir, const Vec& up);
// The unit quaternion of a rotation matrix, multiplying by 0.5 / r and breaking diagonal ties
// toward m00, then m11. The engine's own conversion (gxstate) divides and breaks ties differently;
// the two are kept apart because replays fix each caller's results.
void mtxToQuat(const Mtx m, Quaternion* out);
// a when |b| > |a|, else a - trunc(a / b) * b.
float floatRemainder(float a, float b);

// Radian angles held by the caller as one float; each routine takes a pointer to it.
inline constexpr float kTwoPi = 6.2831855f;
float* resetAngle(float* angle);
float* setAngle(float* angle, float value);
float atan2XZ(const Vec& v);
float* atan2XZSet(float* angle, const Vec& v);
// Adds 2 pi and reduces: inputs from -2 pi upward end in [0, 2 pi); stored and returned.
float normalizeAngle(float* angle);
// Reduces the angle into [0, 2 pi) (stored) and returns the equivalent of target nearest to it.
float nearestAngleTo(float* angle, float target);
// The normalised angle (stored) minus the equivalent of target nearest to it.
float angleDiff(float* angle, float target);
float absAngleDiff(float* angle, float target);
// The angle (stored reduced) moved toward target the short way by at most step; the stepped value
// is returned, not stored.
float approachAngle(float* angle, float target, float step);
void angleToDirXZ(const float* angle, Vec* out);
inline float degToRad(float degrees) { return degrees * 3.1415927f / 180.0f; }
inline float radToDeg(float radians) { return radians * 180.0f / 3.1415927f; }
