// Loading one replacement image: a registration's file or virtual file (DDS or PNG, chosen by the
// extension) with its separate "_mip" level files, checked against what the device can sample, into
// a TextureImage; and the quick preview of a DDS replacement's small levels. Runs on the texture
// workers; touches nothing shared but a virtual registration's read gate. Never throws: failures
// are empty results, logged as warnings under "nimbus::texture".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nimbus/gfx/texture_image.h"
#include "nimbus/texture_replacement/dds.h"
#include "nimbus/texture_replacement/sources.h"
#include "nimbus/texture_replacement/texture_key.h"

namespace nimbus::texture_replacement {

// A copy of a registration's source, so that a job needs no registry lock while it runs.
struct LoadRequest {
  ReplacementKey key;
  uint64_t registrationId = 0;
  RegistrationKind kind = RegistrationKind::RawData;
  std::string label;
  std::filesystem::path path;  // File
  std::string name;            // VirtualFile: as passed to the callback
  VirtualReader reader;        // VirtualFile
  std::shared_ptr<VirtualReadState> readGate;  // VirtualFile
};

// Largest level a preview keeps.
inline constexpr uint32_t kPreviewMaxDimension = 64;

std::optional<gfx::TextureImage> load_texture(const LoadRequest& request);
// The levels of a DDS replacement no larger than kPreviewMaxDimension; empty for raw data, for a
// name without the ".dds" extension and on any failure. Logs nothing of its own.
std::optional<dds::LimitedImage> load_preview(const LoadRequest& request);

// A BC format without the device's TextureCompressionBC feature, or an ASTC format without its
// TextureCompressionASTC feature (the graphics core's flags, false while no device exists).
bool format_unsupported(uint32_t format);
// Tests without a device stand in for its two feature flags; the clear returns to the device's.
void set_compressed_format_support(bool bc, bool astc);
void clear_compressed_format_support();
// False, with a warning naming `name`, for a zero size, or for a block-compressed format whose size
// is not a whole number of blocks.
bool check_block_alignment(uint32_t format, uint32_t width, uint32_t height, std::string_view name);

}  // namespace nimbus::texture_replacement
