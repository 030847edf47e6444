// DDS files as texture replacement reads and writes them: header checks, the pixel formats taken
// (DXT1, DXT5, ATI2, the two 32-bit RGBA mask layouts, and the DX10 extension's table) and the GPU
// format each becomes, mip chains, whole and size-limited loads, and the writer of RGBA8 dumps.
// Pure functions: no state, no log lines; every failure is an empty result. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "nimbus/gfx/raw_buffer.h"
#include "nimbus/gfx/texture_image.h"

namespace nimbus::dds {

inline constexpr uint64_t kHeaderEnd = 128;      // magic and the 124-byte header
inline constexpr uint64_t kDx10HeaderEnd = 148;  // with the DX10 extension

struct HeaderInfo {
  uint32_t format = 0;  // WGPUTextureFormat
  uint64_t dataOffset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipCount = 0;
};

struct LimitedImage {
  gfx::TextureImage image;
  bool full_size = false;  // level 0 was kept
};

// The levels a limited load keeps: the first kept level, its size, and where its data lies.
struct LevelSelection {
  uint32_t firstLevel = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 0;
  uint64_t dataStart = 0;  // data offset + the bytes of the skipped levels
  uint64_t size = 0;       // bytes of the kept levels
};

// The 124 header bytes after the magic, as the file holds them.
using RawHeader = std::array<uint8_t, 124>;

// bytes: the start of a file (the first 148 bytes are enough).
std::optional<HeaderInfo> parse_header(std::span<const uint8_t> bytes);
std::optional<gfx::TextureImage> load(std::span<const uint8_t> bytes);
std::optional<gfx::TextureImage> load_file(const std::filesystem::path& path);
// Only the levels from the first whose width and height are both at most maxDimension.
std::optional<LimitedImage> load_limited(std::span<const uint8_t> bytes, uint32_t maxDimension);
// Reads the header and then only the kept levels.
std::optional<LimitedImage> load_file_limited(const std::filesystem::path& path, uint32_t maxDimension);
// An uncompressed dump: 128 header bytes, then the pixels unchanged (width x height RGBA8 texels in
// row order). Owned, size == capacity.
RawBuffer write(uint32_t width, uint32_t height, std::span<const uint8_t> pixels);
bool write_file(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> pixels);

// Helpers of the loads.
bool header_is_supported(const RawHeader& header);
struct PixelFormat {
  uint32_t format = 0;
  uint64_t dataOffset = 0;
};
// bytes: the whole span (a DX10 extension is read past the header).
std::optional<PixelFormat> pixel_format(const RawHeader& header, std::span<const uint8_t> bytes);
std::optional<uint32_t> dxgi_to_texture_format(uint32_t dxgi);
uint32_t full_mip_count(uint32_t width, uint32_t height);
std::optional<uint32_t> mip_count(const RawHeader& header, uint32_t width, uint32_t height);
std::optional<uint32_t> first_level_within(const HeaderInfo& header, uint32_t maxDimension);
std::optional<LevelSelection> select_levels(const HeaderInfo& header, uint32_t firstLevel);

// Largest file the whole-file load reads into memory (1 GiB; no GPU texture is larger).
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

}  // namespace nimbus::dds
