// Missing-key reports with their near misses, and RGBA8 dumps of level 0.
#include "nimbus/texture_replacement/dump.h"

#include <span>
#include <string>
#include <vector>

#include <webgpu/webgpu.h>

#include "nimbus/config.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/log.h"
#include "nimbus/texture_replacement/texture_log.h"
#include "nimbus/texture_replacement/dds.h"
#include "nimbus/texture_replacement/registry.h"
#include "nimbus/texture_replacement/scan.h"

namespace nimbus::texture_replacement {
namespace {


// Registry mutex held.
std::string path_text_of(const ReplacementKey& key) {
  // The key may have no current registration, and an in-memory one has neither a file nor a
  // virtual name. Both give empty text, so the candidate line still appears with nothing after
  // "path=".
  const Registration* current = current_registration(key);
  if (current == nullptr) return {};
  if (current->kind == RegistrationKind::VirtualFile) return current->virtualName;
  if (current->kind == RegistrationKind::File) {
    const std::u8string text = current->path.u8string();
    return std::string(text.begin(), text.end());
  }
  return {};
}

}  // namespace

// The checks run from the closest match to the loosest and the first hit names the reason. For a
// missing 64x32 key, a registered 64x32 key is "same dimensions", a 128x128 key with the equal
// hash is "same texture hash", and a 64x64 key with another hash is "same width/format". A shared
// height alone is no match.
std::optional<std::string_view> near_miss_reason(const TextureKey& missing, const TextureKey& registered) {
  if (registered.format != missing.format || registered.hasPalette != missing.hasPalette) return std::nullopt;
  const bool sameHash = registered.textureHash == missing.textureHash;
  if (registered.width == missing.width && registered.height == missing.height) {
    return sameHash ? "same texture/dimensions" : "same dimensions";
  }
  if (sameHash) return "same texture hash";
  if (registered.width == missing.width) return "same width/format";
  return std::nullopt;
}

bool match_runtime_key(const TextureKey& key, const GXTextureObject& texture) {
  ReplacementState& s = replacement_state();
  // The key is recorded before anything is logged or dumped, so later misses of it stop here even
  // if the dump fails or warnings are off.
  if (!s.reportedKeys.insert(key).second) return false;
  const bool logging = log_enabled(LogLevel::Warning);
  if (logging) log(kTextureLog, LogLevel::Warning, "texture_replacement: missing runtime key {}", key_text(key));
  uint32_t candidates = 0;
  for (const auto& [registered, registrations] : s.registrations) {
    const TextureKey* content = std::get_if<TextureKey>(&registered.value);
    if (content == nullptr) continue;
    const std::optional<std::string_view> reason = near_miss_reason(key, *content);
    if (!reason) continue;
    // Counting goes on past the limit so that the closing line can give the remainder: 11
    // candidates print 8 lines, then "omitted 3".
    if (++candidates > kMaxCandidateLines) continue;
    if (logging) {
      log(kTextureLog, LogLevel::Warning, "texture_replacement: candidate ({}) {} path={}", *reason,
          key_text(*content), path_text_of(registered));
    }
  }
  if (candidates > kMaxCandidateLines && logging) {
    log(kTextureLog, LogLevel::Warning, "texture_replacement: omitted {} additional candidate(s) for missing key {}",
        candidates - kMaxCandidateLines, key_text(key));
  }
  // The dump's result does not change the return value, which only says that the key was new.
  if (config().dumpTextures) dump_texture(key, texture);
  return true;
}

bool dump_texture(const TextureKey& key, const GXTextureObject& texture) {
  const uint32_t width = gfx::effective_width(texture);
  const uint32_t height = gfx::effective_height(texture);
  const uint32_t format = gfx::effective_format(texture);
  if (width == 0 || height == 0) return false;
  const uint64_t size = gfx::gx_texture_data_size(format, width, height, 1);
  const std::span<const uint8_t> texels = gfx::binding_bytes(texture.imageData, size);
  if (texels.empty()) return false;
  gfx::ConvertedTexture converted;
  if (gfx::is_palette_format(format)) {
    // The slot number comes from the game's texture object, so its range is checked before it
    // indexes the palette table.
    if (texture.tlutName >= 20) return false;
    const gx::TlutBinding& slot = gx::decoded_state().tluts[texture.tlutName];
    if (slot.data == nullptr) return false;
    converted = gfx::convert_texture_with_palette(format, width, height, 1, texels, slot.format, slot.entryCount,
                                                  gfx::binding_bytes(slot.data, gfx::tlut_data_size(slot.entryCount)));
  } else {
    converted = gfx::convert_texture(format, width, height, 1, texels);
  }
  // Widened before multiplying so that large sizes cannot wrap in 32 bits. A 64x32 texture must
  // convert to exactly 8192 bytes, since the DDS writer stores the pixels unchanged behind a
  // header giving this size.
  const uint64_t expected = uint64_t{width} * height * 4;
  if (converted.format != WGPUTextureFormat_RGBA8Unorm || converted.data.empty() || converted.data.size() != expected) {
    return false;
  }
  return dds::write_file(dump_folder() / dump_file_name(key), width, height, converted.data);
}

}  // namespace nimbus::texture_replacement
