// The PC layer's free-camera option: in the ordinary kinds the camera stays where the player turns
// it, at a distance set by the zoom setting, kept out of walls, ground and roofs.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

// The settings the option reads ([qol] free_camera, the eased free_camera_zoom factor,
// camera_invert_x; [input] mouse_sensitivity, mouse_invert_y) and the mouse movement not yet used:
// in pixels for the free camera, as a turn (yaw units and elevation ratio) for the polar camera.
struct TFreeCameraSettings {
  bool enabled = false;
  float zoom = 1.0f;
  bool invertX = false;
  bool invertY = false;
  float mouseSensitivity = 40.0f;
  float mouseDX = 0.0f;
  float mouseDY = 0.0f;
  float mouseYaw = 0.0f;
  float mouseRatio = 0.0f;
};
extern TFreeCameraSettings gFreeCameraSettings;

// Once per display frame, before the camera's logic steps: the options and the mouse movement of
// the PC layer.
void readFreeCameraSettings();
// The polar camera's mouse turn gathered so far, then cleared; false when there is none. Values
// that are no number count as none; the yaw is reduced to one turn.
bool takeMouseCameraTurn(float* yaw, float* ratio);

// The process-wide state of the free camera.
struct TFreeCameraState {
  bool active = false;
  bool recentring = false;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float distance = 0.0f;
};
extern TFreeCameraState gFreeCamera;

bool freeCameraEnabled();
// True when it took over this frame; then eye, target and yaw are its own.
bool applyFreeCamera(Vec* eye, Vec* target, std::int16_t* yaw, std::int16_t pitch, const Vec& heroPosition,
                     std::int16_t heroFacing, float stickX, float stickY, bool turnButton, bool reset);
