// PC behaviour of the console's video and GX calls whose console meaning does not carry over: the
// draw-sync token (delivered at once), the colour peek's alpha mode, the render-mode scale helpers,
// OSFatal and the display-frame flag that the frame-buffer reads obey. Game thread.
#pragma once

#include <cstdint>

struct GXTextureObject;

namespace port {

namespace efb {
// Set while an interpolated display frame is drawn: no frame-buffer read is requested then.
void set_display_frame(bool flag);
bool in_display_frame();
}  // namespace efb

using DrawSyncCallback = void (*)(std::uint16_t token);
// Applies pending GX state, keeps the token and, outside display frames, calls the callback with
// it before returning.
void set_draw_sync_token(std::uint16_t token);
std::uint16_t read_draw_sync_token();
// Returns the previous callback.
DrawSyncCallback set_draw_sync_callback(DrawSyncCallback callback);
// The game's wait for the end of drawing.
void draw_done();

// What the alpha byte of a colour peek reads: 0 reads 0x00, 1 reads 0xFF, any other the stored
// alpha. 1 at start.
void set_peek_alpha_mode(std::int32_t mode);
std::int32_t peek_alpha_mode();
std::uint32_t apply_peek_alpha_mode(std::uint32_t argb);

// XFB height / EFB height; 1 when the EFB height is 0.
float y_scale_factor(std::uint16_t efb_height, std::uint16_t xfb_height);
std::uint16_t xfb_line_count(std::uint16_t efb_height, float scale);

// A texture object's fields through the GX queries; any out pointer may be null.
void tex_object_info(const GXTextureObject* object, void** image, std::uint16_t* width, std::uint16_t* height,
                     std::uint32_t* format, std::uint32_t* wrap_s, std::uint32_t* wrap_t, std::uint8_t* mipmap);

// Console settings with no PC meaning: accepted and dropped.
void ignored_gx_setting(std::uint32_t a, std::uint32_t b);
void ignored_copy_setting(std::uint32_t value);
void ignored_tex_region_setup(void* region, std::uint32_t flag, std::uint32_t address, std::uint32_t index);
void ignored_pointer_setting(const void* pointer);
void ignored_next_frame_buffer(const void* frame_buffer);
void ignored_frame_flush();

// The frame-buffer geometry VIConfigureMode keeps: the render mode's size (640 x 480 at start)
// and the logical size, at least 640 x 528.
struct FrameGeometry {
  std::uint32_t fb_width = 640;
  std::uint32_t fb_height = 480;
  std::uint32_t logical_width = 640;
  std::uint32_t logical_height = 528;
};
FrameGeometry frame_geometry();
// Keeps a render mode's frame-buffer width and EFB height when both are non-zero.
void keep_frame_geometry(std::uint16_t fb_width, std::uint16_t efb_height);

}  // namespace port

extern "C" {
// Writes the message to the standard error stream and aborts; the colours are unused.
[[noreturn]] void OSFatal(std::uint32_t foreground, std::uint32_t background, const char* message);
}

struct GXRenderModeRecord;
extern "C" void VIConfigureMode(const GXRenderModeRecord* mode);
