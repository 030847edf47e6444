// The layer's public entry points: start-up with the back-end fallback, the per-frame calls,
// shutdown, and the small setters and getters. Main thread unless said otherwise.
#pragma once

#include <cstdint>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gui.h"
#include "nimbus/present.h"
#include "nimbus/vi.h"

extern "C" {
nimbus::InitResult nimbus_api_initialize(const nimbus::InitConfig* config);
void nimbus_api_shutdown();
// The layer's events of this pump, ending with an entry of type End.
const nimbus::Event* nimbus_api_update();
// False when this frame is not drawn; only after true may the caller record and end the frame.
bool nimbus_api_begin_frame();
void nimbus_api_end_frame();

void nimbus_api_set_log_level(int32_t level);
void nimbus_api_set_occluded_present(bool pauseWhenUnfocused);
void nimbus_api_set_background_input(bool allow);
// 1 selects the area filter of the present resample; anything else plain bilinear sampling.
void nimbus_api_set_present_filter(uint32_t filter);
void nimbus_api_set_pacing_factor(float factor);
float nimbus_api_get_pacing_factor();
// Any thread.
void nimbus_api_set_present_callbacks(NimbusPrePresentCallback pre, NimbusPostPresentCallback post);
void nimbus_api_set_frame_tag(uint64_t tag);
// One-shot capture of the next presented image; false when the callback is null, the swap chain
// cannot be copied from, or a request is already pending. Any thread.
bool nimbus_api_request_present_capture(NimbusCaptureCallback callback, void* user);
// The same, the picture sampled down to width x height on the graphics device: pixel (x, y) is the
// window's (x * window width / width, y * window height / height). A
// size larger than the window (or a window a shader cannot read) gives the full picture instead:
// the callback's sizes say which came.
bool nimbus_api_request_scaled_present_capture(NimbusCaptureCallback callback, void* user, uint32_t width,
                                               uint32_t height);
// The same, converted on the graphics device to NV12 (kNimbusCaptureNV12) at the even width x
// height with the sampling above: Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16 of each sampled
// pixel; U = ((-38 R - 74 G + 112 B + 128) >> 8) + 128 and V = ((112 R - 94 G - 18 B + 128) >> 8)
// + 128 of the sampled pixels at even columns of even rows. Where that cannot be done (an odd or
// larger size, a window a shader cannot read) the picture comes as the scaled capture's does, but
// with the alpha the window holds (only its colour is wanted). A width or height of 0 asks for the
// full picture so.
bool nimbus_api_request_nv12_present_capture(NimbusCaptureCallback callback, void* user, uint32_t width,
                                             uint32_t height);
// The pending capture, if any, comes at the window's size (a full picture is wanted of that frame too).
void nimbus_api_widen_present_capture();
SDL_Window* nimbus_api_get_window();
nimbus::WindowSize nimbus_api_get_window_size();
uint32_t nimbus_api_get_backend();
const nimbus::Backend* nimbus_api_get_available_backends(uint32_t* count);
}
