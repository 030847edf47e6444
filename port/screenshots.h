// Screenshot files: a picture of 4-byte pixels (RGBA8 or BGRA8, either encoding) written as a
// 24-bit BMP, or as an 8-bit RGB PNG when the name ends in ".png".
#pragma once

#include <cstdint>
#include <string>

namespace port::capture {

// Longest screenshot file name kept with a request.
inline constexpr std::size_t kMaxScreenshotName = 95;

// Whether a file name fits a screenshot request; refuses it with a log line when it does not.
bool screenshot_name_fits(const char* file);

// The file's bytes for the picture; false (and `out` empty) for other formats or sizes.
bool encode_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_row,
                std::uint32_t format, std::string& out);
bool encode_screenshot(const std::string& file, const std::uint8_t* pixels, std::uint32_t width,
                       std::uint32_t height, std::uint32_t bytes_per_row, std::uint32_t format, std::string& out);

// Writes the picture to `file` and logs "[port] screenshot <file>: saved (WxH, note)"; false with a
// log line when the name is too long, the format cannot be saved or the file cannot be written.
bool write_screenshot(const char* file, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      std::uint32_t bytes_per_row, std::uint32_t format, const char* note);

}  // namespace port::capture

namespace port::screenshot {
// A test screenshot of the frame buffer (the native frame-buffer area) or of the next presented
// picture; false when it cannot be asked for here.
bool save_efb(const char* file);
bool save_present(const char* file);
}  // namespace port::screenshot
