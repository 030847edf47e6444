// The window screenshot of KVR_PORT_SHOT_WINDOW and the display dumps, and the BMP writer they use.
#pragma once

#include <cstdint>
#include <string>

namespace port {

// Asks the graphics layer for the next presented picture and saves it as `file` (24-bit BMP);
// prints "[port] screenshot <file>: saved" or ": FAILED" with the reason when it is done. Files
// asked for during the same frame are saved from the same picture. Game main thread.
void request_window_screenshot(const std::string& file);
// The same, then `done` with `user` and whether the file was saved, on the graphics layer's thread
// that read the picture back (or at once, on the caller's thread, when no capture can be asked for).
using ScreenshotDone = void (*)(void* user, bool saved);
void request_window_screenshot(const std::string& file, ScreenshotDone done, void* user);
// The bug-report recorder's request for the next presented picture, sampled down to width x height
// and converted to NV12 when not 0 (a larger size or a screenshot of the same frame gives the full
// picture: the sizes and format the callback gets say which). It shares the frame's capture with the screenshots asked for in the
// same frame. Game main thread.
bool request_recorder_capture(void (*callback)(void* user, const std::uint8_t* pixels, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t bytes_per_row,
                                               std::uint32_t format),
                              void* user, std::uint32_t width, std::uint32_t height);
// At the end of each frame, before the layer takes the capture: later requests ask for the next
// frame's picture.
void close_window_screenshots();

// A 24-bit bottom-up BMP (header without image size or resolution) of 4-byte pixels in the window's format (RGBA8 or BGRA8, either
// encoding), rows `bytes_per_row` apart; false (and `bmp` empty) for other formats or sizes.
bool bmp_from_pixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bytes_per_row, std::uint32_t format, std::string& bmp);

}  // namespace port
