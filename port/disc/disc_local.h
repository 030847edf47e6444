// Helpers shared by the disc source and the image readers; not for use outside port/disc.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace port::disc {

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// report_read_error() with a printf format.
void report_read_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens an image file and reads its first `count` bytes: how each compressed opener recognises
// its format. False when the file cannot be opened or is shorter.
bool open_image_header(const std::string& path, platform::ReadFile& file, std::uint8_t* header, std::size_t count);

// While one is alive on a thread, read errors on that thread are neither printed nor kept:
// opening an image reads through the readers but must stay silent.
class QuietReadErrors {
 public:
  QuietReadErrors();
  ~QuietReadErrors();
  QuietReadErrors(const QuietReadErrors&) = delete;
  QuietReadErrors& operator=(const QuietReadErrors&) = delete;
};

}  // namespace port::disc
