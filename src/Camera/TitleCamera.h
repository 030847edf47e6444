// The camera of the title and file-select area (area 15): in place of the frame's solve it glides
// the eye and target between a few fixed views that the file-select screens choose.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class CPolarSubCamera;

class TTitleCamera {
public:
  enum : std::int32_t { kFlagToggle = 0x1, kFlagHoldBoxes = 0x2 };

  // Made by the camera's afterLoad from its starting eye; turns the camera's wanted target to A.
  TTitleCamera(CPolarSubCamera& camera, const Vec& eye);
  // One frame in place of the camera's frame update.
  void update();
  // The file-select screens' views.
  void lookAtB();
  void lookAtC();
  void lookAtBQuick();

  std::int32_t mFlags = kFlagHoldBoxes;
  float mFovy = 40.0f;
  std::int16_t mFirstFrames = 300, mFirstLeft = 300;
  std::int16_t mSecondFrames = 120, mSecondLeft = 0;
  std::int16_t mBoxFrames = 80, mBoxLeft = 0;
  std::int16_t mPointFrames = 60, mPointLeft = 0;
  Vec mPointA{0.0f, 0.0f, 0.0f}, mPointB{0.0f, 0.0f, 0.0f}, mPointC{0.0f, 0.0f, 0.0f};
  Vec* mDesiredTarget;

private:
  // Eye and target 1/n of the way to the wanted ones.
  void glide(std::int32_t n);
  void switchBoxes();

  CPolarSubCamera& mCamera;
};

// Null outside area 15.
extern TTitleCamera* gpTitleCamera;
// The PC layer's character preview of the file-select screen: may move the wanted eye and target
// in place and answers whether it did. Null while the screen has no preview.
extern bool (*gTitlePreviewSpin)(Vec* eye, Vec* target);
