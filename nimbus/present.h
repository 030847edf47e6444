// Closing each display frame on the main thread and presenting it on the render worker: the blit
// onto the surface, the GUI on top, the optional present capture, submission and present, with
// the application's frame tag and present callbacks.
#pragma once

#include <cstdint>

#include <webgpu/webgpu.h>

// Pixels are the surface texture's own 4-byte format, rows bytesPerRow apart; the frame's picture
// is opaque in them however it reached the window (the bars around it are transparent black). A
// capture that was accepted always gets its callback: with null pixels and zero sizes when the
// frame had no image or the read-back failed.
using NimbusCaptureCallback = void (*)(void* user, const uint8_t* pixels, uint32_t width, uint32_t height,
                                       uint32_t bytesPerRow, uint32_t format);
// The `format` of a capture converted to NV12 on the graphics device: `height` rows of luma, then
// height / 2 rows of interleaved U and V at half the width, all rows bytesPerRow apart. No texture
// format has this value.
inline constexpr uint32_t kNimbusCaptureNV12 = 0x4E563132u;
using NimbusPrePresentCallback = void (*)(uint64_t tag);
using NimbusPostPresentCallback = void (*)();

namespace nimbus {

// Main thread, behind nimbus_api_end_frame.
void end_frame();

// The presentation callbacks and the frame tag slot, read on the render worker.
void set_present_callbacks(NimbusPrePresentCallback pre, NimbusPostPresentCallback post);
void set_frame_tag(uint64_t tag);
// With a width and height, the picture comes sampled down to that size (see the API's call); with
// `nv12` too, converted to NV12 at that size.
bool request_present_capture(NimbusCaptureCallback callback, void* user, uint32_t width = 0, uint32_t height = 0,
                             bool nv12 = false);
void widen_present_capture();
// Graphics shutdown, after the render worker stopped and before the device goes: frees the kept
// capture read-back buffers; one still in flight is dropped when it comes back.
void release_capture_buffers();
// Fault injection for tests: the next `count` surface images get no view, as if its creation
// failed.
void inject_surface_view_failures(uint32_t count);

// x0, y0, x1, y1 of the present scissor: the rectangle's outer pixels, clamped to the surface; a
// non-finite value counts as 0.
struct ScissorBox {
  uint32_t x0, y0, x1, y1;
  bool operator==(const ScissorBox&) const = default;
};
ScissorBox present_scissor(const float rect[4], uint32_t surfaceWidth, uint32_t surfaceHeight);

}  // namespace nimbus
