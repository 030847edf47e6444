// The free-camera option.
#include "Camera/FreeCamera.h"

#include <cmath>

#include "Camera/CameraMap.h"
#include "Camera/CameraMath.h"
#include "port/input_mouse.h"
#include "port/settings.h"

TFreeCameraSettings gFreeCameraSettings;
TFreeCameraState gFreeCamera;

bool freeCameraEnabled() { return gFreeCameraSettings.enabled; }

void readFreeCameraSettings() {
  TFreeCameraSettings& set = gFreeCameraSettings;
  const port::Settings& s = port::settings_record;
  set.enabled = port::menu::free_camera_enabled();
  set.zoom = port::menu::free_camera_zoom();
  set.invertX = s.camera_invert_x;
  set.invertY = s.mouse_invert_y;
  set.mouseSensitivity = static_cast<float>(s.mouse_sensitivity);
  // The motion is this frame's turn: what the camera did not take last frame (a demo or talk
  // camera ran) is dropped, not saved up for one swing when the ordinary camera is back.
  float x = 0.0f, y = 0.0f;
  set.mouseDX = set.mouseDY = set.mouseYaw = set.mouseRatio = 0.0f;
  if (set.enabled) {
    if (port::menu::free_camera_stick(&x, &y)) {
      set.mouseDX = x;
      set.mouseDY = y;
    }
  } else if (port::menu::mouse_camera_delta(&x, &y)) {
    set.mouseYaw = x;
    set.mouseRatio = y;
  }
}

bool takeMouseCameraTurn(float* yaw, float* ratio) {
  TFreeCameraSettings& set = gFreeCameraSettings;
  *yaw = std::isfinite(set.mouseYaw) ? std::fmod(set.mouseYaw, 65536.0f) : 0.0f;
  *ratio = std::isfinite(set.mouseRatio) ? set.mouseRatio : 0.0f;
  set.mouseYaw = set.mouseRatio = 0.0f;
  return *yaw != 0.0f || *ratio != 0.0f;
}

bool applyFreeCamera(Vec* eye, Vec* target, std::int16_t* yaw, std::int16_t pitch, const Vec& hero,
                     std::int16_t facing, float stickX, float stickY, bool turn, bool reset) {
  TFreeCameraState& st = gFreeCamera;
  TFreeCameraSettings& set = gFreeCameraSettings;
  const bool heroPlaced = std::isfinite(hero.x) && std::isfinite(hero.y) && std::isfinite(hero.z);
  if (!set.enabled || cameraMap() == nullptr || !heroPlaced) {
    st.active = false;
    return false;
  }
  const Vec T{hero.x, hero.y + 110.0f, hero.z};
  if (reset || !st.active) {
    st.yaw = static_cast<float>(*yaw);
    st.pitch = static_cast<float>(pitch);
    const float dx = eye->x - target->x, dy = eye->y - target->y, dz = eye->z - target->z;
    st.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(st.distance >= 600.0f && st.distance <= 2500.0f)) st.distance = 1100.0f;
    st.active = true;
    st.recentring = false;
  }
  // Movement that is no number counts as none.
  const float dxm = stickAxis(set.mouseDX), dym = stickAxis(set.mouseDY);
  set.mouseDX = set.mouseDY = 0.0f;
  stickX = stickAxis(stickX);
  stickY = stickAxis(stickY);
  const float s = set.mouseSensitivity * 0.7f;
  st.yaw = st.yaw + 768.0f * stickX - s * dxm * (set.invertX ? -1.0f : 1.0f);
  st.pitch = st.pitch - 544.0f * stickY + s * dym * (set.invertY ? -1.0f : 1.0f);
  // Back within a turn in one step, whatever the size of the swing: the loops below would never
  // end for a yaw too large to change by 65536.
  if (!std::isfinite(st.yaw)) st.yaw = 0.0f;
  if (std::fabs(st.yaw) > 98304.0f) st.yaw = std::fmod(st.yaw, 65536.0f);
  if (!std::isfinite(st.pitch)) st.pitch = 0.0f;
  if (turn || stickX != 0.0f || dxm != 0.0f) st.recentring = turn;
  if (st.recentring) {
    const std::int16_t h =
        static_cast<std::int16_t>(static_cast<std::int16_t>(facing ^ 0x8000) - static_cast<std::int32_t>(st.yaw));
    st.yaw += 0.35f * h;
    if (std::abs(h) <= 199) st.recentring = false;
  }
  st.pitch = st.pitch < -1024.0f ? -1024.0f : (st.pitch > 9984.0f ? 9984.0f : st.pitch);
  while (st.yaw > 32768.0f) st.yaw -= 65536.0f;
  while (st.yaw < -32768.0f) st.yaw += 65536.0f;

  Vec E;
  polarToCartesian(T, &E, std::fmax(120.0f, set.zoom * st.distance), static_cast<std::int16_t>(static_cast<std::int32_t>(st.pitch)),
                   static_cast<std::int16_t>(static_cast<std::int32_t>(st.yaw)));
  // Pulled in front of whatever stands between the hero and the eye.
  // A pulled eye then stands 30 units nearer than the 0.98 point, so the wall stays out of the
  // near plane; an eye with a clear line keeps its distance.
  Vec hit;
  bool pulled = false;
  for (int pulls = 0; pulls < 5 && cameraMap()->intersectLine(T, E, &hit) != nullptr; ++pulls) {
    E = {T.x + 0.98f * (hit.x - T.x), T.y + 0.98f * (hit.y - T.y), T.z + 0.98f * (hit.z - T.z)};
    pulled = true;
  }
  if (pulled) {
    const float qx = E.x - T.x, qy = E.y - T.y, qz = E.z - T.z;
    const float Q = std::sqrt(qx * qx + qy * qy + qz * qz);
    const float keep = Q > 60.0f ? (Q - 30.0f) / Q : 0.25f;
    E = {T.x + qx * keep, T.y + qy * keep, T.z + qz * keep};
  }
  const TCameraTriangle* tri = nullptr;
  const float g = cameraMap()->checkGround(E.x, E.y + 60.0f, E.z, &tri);
  if (g > -100000.0f && E.y < g + 30.0f) E.y = g + 30.0f;
  const float r = cameraMap()->checkRoof(E.x, E.y - 60.0f, E.z, &tri);
  if (r < 100000.0f && r > g + 60.0f && E.y > r - 30.0f) E.y = r - 30.0f;
  *eye = E;
  *target = T;
  *yaw = static_cast<std::int16_t>(static_cast<std::int32_t>(st.yaw));
  return true;
}
