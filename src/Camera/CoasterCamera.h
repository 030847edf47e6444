// Pieces of the roller-coaster camera: its parameter block, the ride view's swing under the camera
// stick, the turn of a point and a vector about two axes, and the roll of the car's up vector.
#pragma once

#include <cstdint>

#include "System/ParamBlock.h"
#include "port/console/mtx/mtx.h"

// "/Camera/camera_jetCoaster.prm".
class TCoasterCameraBlock : public TParamBlock {
public:
  TCoasterCameraBlock() : TParamBlock("/Camera/camera_jetCoaster.prm") {}
  TParamT<std::int16_t> mSLOffsetAngleXLimit{this, "mSLOffsetAngleXLimit", 10000};
  TParamT<std::int16_t> mSLOffsetAngleYLimit{this, "mSLOffsetAngleYLimit", 10000};
  TParamT<std::int16_t> mSLOffsetAngleXManualSpeed{this, "mSLOffsetAngleXManualSpeed", 250};
  TParamT<std::int16_t> mSLOffsetAngleYManualSpeed{this, "mSLOffsetAngleYManualSpeed", 250};
  TParamT<std::int16_t> mSLOffsetAngleXChase{this, "mSLOffsetAngleXChase", 25};
  TParamT<std::int16_t> mSLOffsetAngleYChase{this, "mSLOffsetAngleYChase", 25};
};

struct TCoasterCameraState {
  TCoasterCameraBlock mParams;
  std::int16_t mLookPitch = 0, mLookYaw = 0;
  std::int16_t mPitchTarget = 0, mYawTarget = 0;
  std::uint8_t mFlags = 1;  // bit 0: the aim view
  Vec mRideEye{0.0f, 0.0f, 500.0f};
  Vec mRideTarget{0.0f, 0.0f, 0.0f};
  Vec mRideUp{0.0f, 1.0f, 0.0f};
  float mRideFovy = 60.0f;
  std::uint16_t mBalloonCountdown = 0;

  // The ride view's swing for one frame of camera stick (x right, y up).
  void stepSwing(float stickX, float stickY);
};

// Turns the point (about the centre) and the vector (about the origin) by a about axisA, then both
// by b about axisB as it is after the first turn (axisB may be the vector itself). Angles are
// 16-bit units, right-handed. An axis of squared length at most 2^-18 only scales the point's
// offset from the centre by the cosine.
void rotateAboutAxes(std::int16_t a, std::int16_t b, const Vec& axisA, const Vec* axisB, const Vec& centre, Vec* point,
                     Vec* vector);

// The picture's roll, in 16-bit units, for the car's up vector.
std::int16_t coasterRollOf(const Vec& up);
