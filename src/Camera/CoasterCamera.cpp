// Pieces of the roller-coaster camera.
#include "Camera/CoasterCamera.h"

#include <cmath>

#include "Camera/CameraMath.h"
#include "Zmath/ZMath.h"

// Turns camera stick input into limited swing angles, rotates a point and a vector about two axes
// in sequence, and derives a roll angle from an up vector. The swing runs in two stages: the stick
// moves a target held within its limit, and the look angle then chases that target, so the view
// keeps moving after the stick is released until it catches up.
void TCoasterCameraState::stepSwing(float stickX, float stickY) {
  const auto limit = [](float value, std::int16_t most) -> std::int16_t {
    const std::int16_t v = static_cast<std::int16_t>(truncSaturated(value));
    return v > most ? most : (v < -most ? static_cast<std::int16_t>(-most) : v);
  };
  stickX = stickAxis(stickX);
  stickY = stickAxis(stickY);
  mPitchTarget = limit(mPitchTarget - mParams.mSLOffsetAngleXManualSpeed.get() * stickY, mParams.mSLOffsetAngleXLimit.get());
  mYawTarget = limit(mYawTarget + mParams.mSLOffsetAngleYManualSpeed.get() * stickX, mParams.mSLOffsetAngleYLimit.get());
  chaseShortAngle(&mLookPitch, mPitchTarget, mParams.mSLOffsetAngleXChase.get());
  chaseShortAngle(&mLookYaw, mYawTarget, mParams.mSLOffsetAngleYChase.get());
}

namespace {

// Rodrigues' turn of v about the unit axis by the angle whose sine and cosine are given.
Vec Turn(const Vec& v, const Vec& k, float s, float c) {
  const float dot = k.x * v.x + k.y * v.y + k.z * v.z;
  const Vec cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
  return {v.x * c + cross.x * s + k.x * dot * (1.0f - c), v.y * c + cross.y * s + k.y * dot * (1.0f - c),
          v.z * c + cross.z * s + k.z * dot * (1.0f - c)};
}

void TurnAbout(std::int16_t angle, const Vec& axis, const Vec& centre, Vec* point, Vec* vector) {
  const float s = ZMathSinS16(angle), c = ZMathCosS16(angle);
  const float len2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  const Vec offset{point->x - centre.x, point->y - centre.y, point->z - centre.z};
  // Keeps the division by the length below away from zero: 2^-18 squared is a length of 1/512. The
  // vector is not touched on this path.
  if (len2 <= 1.0f / 262144.0f) {
    *point = {centre.x + offset.x * c, centre.y + offset.y * c, centre.z + offset.z * c};
    return;
  }
  const float len = std::sqrt(len2);
  const Vec k{axis.x / len, axis.y / len, axis.z / len};
  const Vec turned = Turn(offset, k, s, c);
  *point = {centre.x + turned.x, centre.y + turned.y, centre.z + turned.z};
  *vector = Turn(*vector, k, s, c);
}

}  // namespace

void rotateAboutAxes(std::int16_t a, std::int16_t b, const Vec& axisA, const Vec* axisB, const Vec& centre, Vec* point,
                     Vec* vector) {
  TurnAbout(a, axisA, centre, point, vector);
  // When axisB is the vector itself, the second turn moves only the point, since a vector along
  // its own axis stays put. With axisA (0,1,0), a = 16384 and the vector (0,0,1), the second axis
  // is (1,0,0).
  const Vec second = *axisB;  // read after the first turn
  TurnAbout(b, second, centre, point, vector);
}

std::int16_t coasterRollOf(const Vec& up) {
  float degrees;
  if (up.y > 0.0f) {
    degrees = -static_cast<float>(atan2S16(up.y, up.x)) * 360.0f / 65536.0f;
  } else if (up.y < 0.0f) {
    degrees = static_cast<float>(atan2S16(-up.y, up.x)) * 360.0f / 65536.0f + 180.0f;
  } else {
    // Also taken when up.y is not a number, as both comparisons fail. An up.x of zero counts as
    // positive and gives -90.
    degrees = up.x >= 0.0f ? -90.0f : 90.0f;
  }
  return roundToS16(degrees * kDegToS16);
}
