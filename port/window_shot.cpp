// The window screenshot of KVR_PORT_SHOT_WINDOW and the display dumps: the next picture presented
// in the game window, saved as a BMP file once the graphics layer has read it back.
#include "port/window_shot.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nimbus/api.h"
#include "nimbus/io.h"
#include "platform/malloc_scope.h"
#include "port/screenshots.h"

namespace port {
namespace {

constexpr std::uint32_t kFormatRGBA8 = 0x12;
constexpr std::uint32_t kFormatRGBA8Srgb = 0x13;
constexpr std::uint32_t kFormatBGRA8 = 0x17;
constexpr std::uint32_t kFormatBGRA8Srgb = 0x18;

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// The files saved from one present capture: every shot and dump asked for during a frame, and the
// bug-report recorder's frame when it asked for one too.
struct CaptureFiles {
  struct Name {
    std::string file;
    ScreenshotDone done;
    void* user;
  };
  std::vector<Name> names;
  NimbusCaptureCallback recorder = nullptr;
  void* recorder_user = nullptr;
};
// Game main thread: the files of the capture asked for in the frame being drawn, until the frame's
// end hands them to the layer, which owns them from then on.
CaptureFiles* g_open_capture = nullptr;

// Runs on the graphics layer's thread that completes the read-back; owns the file names.
void on_captured(void* user, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                 std::uint32_t bytes_per_row, std::uint32_t format) {
  const std::unique_ptr<CaptureFiles> files(static_cast<CaptureFiles*>(user));
  if (files->recorder != nullptr) files->recorder(files->recorder_user, pixels, width, height, bytes_per_row, format);
  if (files->names.empty()) return;
  for (const CaptureFiles::Name& name : files->names) {
    // BMP, or PNG by the name's extension.
    std::string bytes;
    const char* note = "";
    if (pixels == nullptr) {
      note = " (the presented picture could not be read back)";
    } else if (!capture::encode_screenshot(name.file, pixels, width, height, bytes_per_row, format, bytes)) {
      note = " (the window's pixel format cannot be saved)";
    }
    const bool saved = !bytes.empty() && nimbus::io::write_file_atomic(
                                             nimbus::io::path_from_utf8(name.file),
                                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    std::fprintf(stderr, "[port] screenshot %s: %s%s\n", name.file.c_str(), saved ? "saved" : "FAILED", note);
    if (name.done != nullptr) name.done(name.user, saved);
  }
}

}  // namespace

bool bmp_from_pixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bytes_per_row, std::uint32_t format, std::string& bmp) {
  bmp.clear();
  const bool bgra = format == kFormatBGRA8 || format == kFormatBGRA8Srgb;
  const bool rgba = format == kFormatRGBA8 || format == kFormatRGBA8Srgb;
  if ((!bgra && !rgba) || width == 0 || height == 0 || bytes_per_row < width * 4 || width > 16384 ||
      height > 16384) {
    return false;
  }
  const std::uint32_t row = (width * 3 + 3) & ~3u;
  const std::uint32_t image = row * height;
  bmp.reserve(54 + image);
  bmp += "BM";
  put32(bmp, 54 + image);
  put32(bmp, 0);
  put32(bmp, 54);
  put32(bmp, 40);
  put32(bmp, width);
  put32(bmp, height);  // positive: rows bottom-up
  put16(bmp, 1);
  put16(bmp, 24);
  put32(bmp, 0);
  // Image size, resolutions and colour counts: 0 (uncompressed pixels need none of them).
  bmp.append(20, '\0');
  // Sized once and written in place: shots of a whole window are taken many times a second in
  // tests, and a byte appended at a time cost more than the capture's read-back.
  const std::size_t header = bmp.size();
  bmp.resize(header + image);  // zeroes the rows' padding
  char* out = bmp.data() + header;
  const std::uint32_t blue = bgra ? 0 : 2, red = bgra ? 2 : 0;
  for (std::uint32_t y = height; y-- > 0; out += row) {
    const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * bytes_per_row;
    char* to = out;
    for (std::uint32_t x = 0; x < width; ++x, source += 4, to += 3) {
      to[0] = static_cast<char>(source[blue]);
      to[1] = static_cast<char>(source[1]);
      to[2] = static_cast<char>(source[red]);
    }
  }
  return true;
}

void request_window_screenshot(const std::string& file) { request_window_screenshot(file, nullptr, nullptr); }

void request_window_screenshot(const std::string& file, ScreenshotDone done, void* user) {
  // The names outlive the call and are freed on the graphics thread: keep them off the engine heaps.
  const platform::MallocScope scope;
  // The layer takes one capture per frame: a second file of the same frame joins the first.
  if (g_open_capture != nullptr) {
    // The recorder's own request wanted only a small picture; the file wants all of it.
    if (g_open_capture->names.empty()) nimbus_api_widen_present_capture();
    g_open_capture->names.push_back({file, done, user});
    return;
  }
  auto files = std::make_unique<CaptureFiles>();
  files->names.push_back({file, done, user});
  if (!nimbus_api_request_present_capture(on_captured, files.get())) {
    std::fprintf(stderr, "[port] screenshot %s: FAILED (the window cannot be captured)\n", file.c_str());
    if (done != nullptr) done(user, false);
    return;
  }
  g_open_capture = files.release();
}

bool request_recorder_capture(NimbusCaptureCallback callback, void* user, std::uint32_t width, std::uint32_t height) {
  const platform::MallocScope scope;
  if (g_open_capture == nullptr) {
    auto files = std::make_unique<CaptureFiles>();
    // Colour only: a screenshot of the same frame widens it to the full opaque picture.
    if (!nimbus_api_request_nv12_present_capture(on_captured, files.get(), width, height)) return false;
    g_open_capture = files.release();
  }
  g_open_capture->recorder = callback;
  g_open_capture->recorder_user = user;
  return true;
}

void close_window_screenshots() { g_open_capture = nullptr; }

}  // namespace port
