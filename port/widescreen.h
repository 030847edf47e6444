// Widescreen: the factor f (display aspect / (4/3)) and the hooks game code calls wherever it sets
// up a camera aspect, a 2D span, an orthographic span or projection, a field of view or a HUD
// element. Every hook does nothing while f is 1.
#pragma once

#include <cstdint>

namespace port {

float widescreen_factor();
void widen_camera_aspect(float* aspect);
void squeeze_2d_span(float* x, float* width);
void squeeze_2d_span_int(std::int32_t* x, std::int32_t* width);
void widen_ortho_span(float* left, float* right);
// Reads the current projection into `record` (7 floats); when it is orthographic, loads a copy
// widened by f and returns true: the caller restores `record` after drawing.
bool widen_ortho_projection(float* record);
void restore_projection(const float* record);
// Reads the current viewport into `record` (x, y, width, height, near, far); with f other than 1
// and a viewport with a width, sets it widened by f about its middle and returns true: the caller
// puts `record` back with set_viewport_plain after drawing.
bool widen_viewport(float* record);
void set_viewport_plain(const float* record);
// The horizontal field of view gained by the widening, in degrees.
float widen_fov_delta(float fovy, float aspect);
// -1 left, 1 right, 0 the middle quarter.
std::int32_t hud_side(float x, float width);
float hud_edge_offset(std::int32_t side, float width);

// The display aspect a KVR_PORT_WIDESCREEN text gives: "w:h" with both positive (21:9 read as
// 64:27), else the text as a decimal number (0 when it is none).
float parse_widescreen_aspect(const char* text);

// For tests: the override as KVR_PORT_WIDESCREEN would give it (-1 none), the HUD edge mode
// (-1 = the setting), and an empty camera ring.
void set_widescreen_override_for_test(float aspect, std::int32_t hud_mode);

}  // namespace port
