// The camera's math helpers: 16-bit angles, chases, polar placement, screen projection and Euler
// matrices. Many subsystems call them; all arithmetic is single precision.
#pragma once

#include <cmath>
#include <cstdint>

#include "Strategic/MathHelpers.h"  // atan2S16
#include "port/console/mtx/mtx.h"

// Degrees to 16-bit angle units, and back.
inline constexpr float kDegToS16 = 182.04445f;
inline constexpr float kS16ToDeg = 0.005493164f;

// Rounds half away from zero and wraps into a signed 16-bit angle.
std::int16_t roundToS16(float value);
// Degrees × 182.04445 rounded half away from zero.
std::int16_t degToS16(float degrees);
// Truncated towards zero into 32 bits, saturating beyond their range; NaN gives 0.
std::int32_t truncSaturated(float value);
// A stick axis as the camera takes it: one that is no number or infinite counts as centred.
inline float stickAxis(float value) { return std::isfinite(value) ? value : 0.0f; }


// Moves *angle towards target by a truncated share (angle - target) / divisor; divisor 0 jumps.
// True while the angle has not reached the target after a step.
bool chaseShortAngle(std::int16_t* angle, std::int16_t target, std::int16_t divisor);
// value += (target - value) × min(rate, 1); true while abs(value - target) > abs(eps).
bool chaseFloat(float* value, float target, float rate, float eps);
// Like chaseFloat, but each step is at least abs(minStep) and never passes the target.
bool chaseFloatLimited(float* value, float target, float rate, float minStep);

// Distance, pitch (elevation of point seen from origin) and yaw (from +Z towards +X).
void cartesianToPolar(const Vec& origin, const Vec& point, float* dist, std::int16_t* pitch, std::int16_t* yaw);
void polarToCartesian(const Vec& origin, Vec* out, float dist, std::int16_t pitch, std::int16_t yaw);
// Re-places *to around from at the same distance and yaw with its pitch clamped to min..max.
void clampLineOfSightPitch(std::int16_t min, std::int16_t max, const Vec& from, Vec* to);

// The point's place on screen in -1..1 units; (10000, 10000) for a point in the eye's plane or,
// unless always is set, outside the depth range.
struct ScreenPoint {
  float x, y;
};
void projectToScreen(ScreenPoint* out, const Mtx44 projection, const Mtx view, const Vec& point,
                     std::uint32_t* depth, bool always);

// The 3 × 3 grid of a width × height rectangle centred dist along the line of sight, across it,
// its axes the view's turned by roll about the line of sight; rows top to bottom, left to right.
// angles (when asked) receives -pitch, yaw and roll of the line of sight.
void calcNearPlanePoints(Vec out[9], std::int16_t angles[3], const Vec& eye, const Vec& target, std::int16_t roll,
                         float dist, float width, float height);

// Ry · Rx · Rz from degrees, with the translation.
void buildEulerMatrix(Mtx out, const Vec& degrees, const Vec& translation);
void makeScaleTranslateMatrix(Mtx out, const Vec& scale, const Vec& translation);
