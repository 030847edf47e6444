// PNG files as replacement images: any colour type and bit depth read into 8-bit RGBA (alpha not
// premultiplied), one level, through libpng. No state; each call has its own libpng structures, so
// any thread may read. Failures log at the error level under "nimbus::gfx::png" and give nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "nimbus/gfx/texture_image.h"

struct png_struct_def;

namespace nimbus::png {

// Largest decoded image taken (1 GiB of RGBA8), checked before the pixels are allocated.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;
// Largest file read into memory.
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

std::optional<gfx::TextureImage> read(std::span<const uint8_t> bytes);
std::optional<gfx::TextureImage> read_file(const std::filesystem::path& path);

// libpng's read callback over the in-memory cursor; fails through png_error with "unexpected end
// of data" when fewer than `length` bytes remain.
void read_from_span(png_struct_def* png, uint8_t* destination, size_t length);

}  // namespace nimbus::png
