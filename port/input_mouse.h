// The mouse as a camera control: while a level runs with the mouse and keyboard on, the window
// holds the mouse in relative mode and its motion and wheel turn the game camera (the polar
// camera, or the free camera with the wheel stepping its zoom).
#pragma once

#include <cstdint>

struct PADStatusRecord;

namespace port {
struct Settings;
}

namespace port::menu {

// Once per frame from the window hook: starts, keeps or ends the capture and gathers the motion.
void update_mouse_capture();
// The polar camera's turn since the last call: yaw in 16-bit angle units, pitch in elevation
// ratio. False (and zeros) while the mouse is not captured.
bool mouse_camera_delta(float* yaw, float* pitch);
// The free camera's mouse motion since the last call, in pixels. False (and zeros) while the
// mouse is not captured.
bool free_camera_stick(float* dx, float* dy);
// Lays the held mouse buttons over controller 1's record while the mouse is captured: middle is
// full spray (R pressed, R at least 180), else left a light spray (R at least 105); right is L
// (pressed, at least 180); either side button is Y. Returns the buttons laid over (0 for none).
std::uint32_t apply_mouse_buttons(PADStatusRecord* status);
// The free_camera option of the frame.
bool free_camera_enabled();
// The free camera's distance factor, eased once per call towards the chosen zoom.
float free_camera_zoom();

}  // namespace port::menu

namespace port::input::mouse {

// Everything besides the settings that decides whether the game may hold the mouse this frame.
struct Scene {
  bool replay_playing;  // a replay is played back
  bool focused;         // the game window has the keyboard focus
  bool menu_open;       // the settings menu or the multiplayer menu
  bool text_input;      // the GUI takes text
  bool director;        // a director runs
  std::int32_t area;    // the current area (15: title and file select)
  bool escape_held;
};
bool capture_allowed(const Settings& settings, const Scene& scene);

// Mouse buttons as the window reports them.
inline constexpr std::uint32_t kMouseLeft = 0x1, kMouseMiddle = 0x2, kMouseRight = 0x4, kMouseSide1 = 0x8,
                               kMouseSide2 = 0x10;
inline constexpr std::uint32_t kMouseButtons = kMouseLeft | kMouseMiddle | kMouseRight | kMouseSide1 | kMouseSide2;

// What the window reports for one frame.
struct Frame {
  bool allowed;         // a level runs, the window has focus, no menu or replay, Escape not held
  float motion_x, motion_y;
  float wheel;          // the frame's wheel value; its sign counts
  std::uint32_t buttons;
};
// The capture's step for one frame; returns whether relative mode is wanted.
bool capture_step(const Frame& frame);
bool captured();
// The zoom preset nearest `zoom`, moved one preset closer (steps above 0) or further.
std::int32_t zoom_step(std::int32_t zoom, std::int32_t steps);
// Forgets the capture, the gathered motion and the eased zoom (tests).
void reset();

}  // namespace port::input::mouse
