/*
 * Holds a few values in file-local variables that setters store and getters hand back, and does
 * small conversions on its arguments. set_draw_sync_token also reads the display-frame flag and
 * holds back the callback while it is set. keep_frame_geometry fills the record that
 * frame_geometry copies out. Nothing is locked, so calls from a second thread would race.
 */
#include "port/gfx_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "nimbus/gx/gx.h"

namespace port {
namespace {

// All game thread: plain variables.
bool gDisplayFrame = false;
std::uint16_t gDrawSyncToken = 0;
DrawSyncCallback gDrawSyncCallback = nullptr;
std::int32_t gPeekAlphaMode = 1;
FrameGeometry gGeometry;

}  // namespace

namespace efb {
void set_display_frame(bool flag) { gDisplayFrame = flag; }
bool in_display_frame() { return gDisplayFrame; }
}  // namespace efb

void set_draw_sync_token(std::uint16_t token) {
  GXFlushPendingState();
  // Stored before the call, so a callback that reads the token gets this one. The store also
  // happens in a display frame.
  gDrawSyncToken = token;
  // Drawing repeated for a display frame must not dispatch its tokens a second time.
  if (gDrawSyncCallback != nullptr && !gDisplayFrame) gDrawSyncCallback(token);
}

std::uint16_t read_draw_sync_token() { return gDrawSyncToken; }

DrawSyncCallback set_draw_sync_callback(DrawSyncCallback callback) {
  const DrawSyncCallback previous = gDrawSyncCallback;
  gDrawSyncCallback = callback;
  return previous;
}

void draw_done() { GXWaitDrawComplete(); }

void set_peek_alpha_mode(std::int32_t mode) { gPeekAlphaMode = mode; }
std::int32_t peek_alpha_mode() { return gPeekAlphaMode; }

std::uint32_t apply_peek_alpha_mode(std::uint32_t argb) {
  // With 0x80123456, mode 0 gives 0x00123456, mode 1 gives 0xFF123456 and mode 2 leaves the value
  // alone.
  if (gPeekAlphaMode == 0) return argb & 0x00FFFFFFu;
  if (gPeekAlphaMode == 1) return argb | 0xFF000000u;
  return argb;
}

float y_scale_factor(std::uint16_t efb_height, std::uint16_t xfb_height) {
  if (efb_height == 0) return 1.0f;
  return static_cast<float>(xfb_height) / static_cast<float>(efb_height);
}

std::uint16_t xfb_line_count(std::uint16_t efb_height, float scale) {
  // The added half rounds to the nearest line: 448 lines at 1.0714 make 479.99, which a plain cast
  // would cut to 479.
  return static_cast<std::uint16_t>(static_cast<float>(efb_height) * scale + 0.5f);
}

void tex_object_info(const GXTextureObject* object, void** image, std::uint16_t* width, std::uint16_t* height,
                     std::uint32_t* format, std::uint32_t* wrap_s, std::uint32_t* wrap_t, std::uint8_t* mipmap) {
  if (image != nullptr) *image = GXQueryTexObjData(object);
  if (width != nullptr) *width = static_cast<std::uint16_t>(GXQueryTexObjWidth(object));
  if (height != nullptr) *height = static_cast<std::uint16_t>(GXQueryTexObjHeight(object));
  if (format != nullptr) *format = GXQueryTexObjFmt(object);
  if (wrap_s != nullptr) *wrap_s = GXQueryTexObjWrapS(object);
  if (wrap_t != nullptr) *wrap_t = GXQueryTexObjWrapT(object);
  if (mipmap != nullptr) *mipmap = GXQueryTexObjMipMap(object) ? 1 : 0;
}

void ignored_gx_setting(std::uint32_t, std::uint32_t) {}
void ignored_copy_setting(std::uint32_t) {}
void ignored_tex_region_setup(void*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void ignored_pointer_setting(const void*) {}
void ignored_next_frame_buffer(const void*) {}
void ignored_frame_flush() {}

FrameGeometry frame_geometry() { return gGeometry; }

void keep_frame_geometry(std::uint16_t fb_width, std::uint16_t efb_height) {
  // A zero in either size keeps the whole earlier record, so width and height stay a pair from one
  // mode.
  if (fb_width == 0 || efb_height == 0) return;
  gGeometry.fb_width = fb_width;
  gGeometry.fb_height = efb_height;
  // A 640 x 448 mode keeps fb_height 448 but gets a logical height of 528.
  gGeometry.logical_width = std::max<std::uint32_t>(fb_width, 640);
  gGeometry.logical_height = std::max<std::uint32_t>(efb_height, 528);
}

}  // namespace port

extern "C" void OSFatal(std::uint32_t, std::uint32_t, const char* message) {
  std::fprintf(stderr, "[port] OSFatal: %s\n", message != nullptr ? message : "");
  // abort need not flush open streams, so the message goes out first.
  std::fflush(stderr);
  std::abort();
}
