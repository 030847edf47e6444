// What the camera reads of the current player each frame. The player fills the record before the
// camera performs; without one the camera holds still.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

struct TCameraHero {
  Vec mPosition{0.0f, 0.0f, 0.0f};
  Vec mPrevPosition{0.0f, 0.0f, 0.0f};  // at the start of the frame
  std::int16_t mFacing = 0;
  std::int16_t mFacingAtFrameStart = 0;
  std::uint32_t mStatus = 0;
  std::uint32_t mPrevStatus = 0;
  std::uint32_t mStateFlags = 0;
  float mGroundHeight = -32767.0f;
  std::uint16_t mGroundKind = 0;
  std::uint32_t mGroundOwnerKind = 0;  // actor kind of the ground triangle's owner, 0 for none
  std::uint32_t mHeldActorKind = 0;    // actor kind of what the hero holds, 0 for none
  std::uint32_t mHangActorKind = 0;    // actor kind of what the hero hangs from, 0 for none
  std::uint32_t mRideActorKind = 0;
  bool mOnGround = true;
  bool mOnWire = false;
  bool mHasWaterGun = false;
  std::int32_t mNozzle = 0;
  Vec mAimPoint{0.0f, 0.0f, 0.0f};  // the water gun's aim point
  float mSprayHeld = 0.0f;          // the water gun's held time over its full time
  std::int16_t mRideYaw = 0;        // the yaw the hero steers while riding
  // The ride cart's matrix: its columns are the car's X, Y and Z axes.
  float mCartMatrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// Null while no player exists.
extern TCameraHero* gpCameraHero;

// What the camera reads of the in-stage director each frame.
struct TCameraStage {
  bool mPlaying = false;       // the director is in its play state
  std::uint8_t mPlayMode = 0;  // 1 and 2: talks; 1 to 4: demo sequences
};
extern TCameraStage gCameraStage;
