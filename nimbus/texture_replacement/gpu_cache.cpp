// Replacement GPU textures and the loaded-texture cache.
#include "nimbus/texture_replacement/gpu_cache.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>

#include <fmt/format.h>
#include <webgpu/webgpu.h>

#include "nimbus/gpu.h"
#include "nimbus/gx_gpu/gx_textures.h"
#include "nimbus/gx_gpu/texture_cache.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/log.h"
#include "nimbus/texture_replacement/texture_log.h"
#include "nimbus/texture_replacement/dds.h"

namespace nimbus::texture_replacement {
namespace {

// The WebGPU default, for the sizes-only records made without a device.
constexpr uint32_t kDefaultMaxDimension = 8192;

// Atomic because the setter takes no lock, while put_loaded reads it under the registry mutex.
std::atomic<uint64_t> g_budget{kLoadedTextureBudget};

// The view only borrows the characters, so the string must outlive the WebGPU call that reads it.
// That is why both labels below are named locals rather than temporaries.
WGPUStringView view_of(const std::string& text) { return {text.data(), text.size()}; }

uint32_t max_texture_dimension() {
  if (gpu::device() == nullptr) return kDefaultMaxDimension;
  WGPULimits limits{};
  if (wgpuDeviceGetLimits(gpu::device(), &limits) != WGPUStatus_Success) return kDefaultMaxDimension;
  return limits.maxTextureDimension2D;
}

// Why the device cannot make this image's texture; empty when it can.
std::string refusal(const gfx::TextureImage& image) {
  const uint32_t limit = max_texture_dimension();
  // Comes first because the level count and byte size below are worked out from these dimensions.
  if (image.width == 0 || image.height == 0 || image.width > limit || image.height > limit) {
    return fmt::format("its size {}x{} is outside 1 to {}", image.width, image.height, limit);
  }
  const uint32_t fullChain = dds::full_mip_count(image.width, image.height);
  if (image.mipCount == 0 || image.mipCount > fullChain) {
    return fmt::format("it has {} mip levels where a {}x{} texture has 1 to {}", image.mipCount, image.width,
                       image.height, fullChain);
  }
  const std::optional<gfx::TextureFormatInfo> info = gfx::find_texture_format_info(image.format);
  if (!info) return fmt::format("its format {} has no block size here", image.format);
  // Only level 0 has to be whole blocks; smaller levels of a chain may end in partial ones. With
  // 4x4 blocks a 130x128 image is refused, as 130 leaves a remainder of 2.
  if (info->compressed && (image.width % info->blockWidth != 0 || image.height % info->blockHeight != 0)) {
    return fmt::format("its size {}x{} is not a whole number of {}x{} blocks", image.width, image.height,
                       info->blockWidth, info->blockHeight);
  }
  const std::optional<uint64_t> needed =
      gfx::checked_texture_data_size(image.format, image.width, image.height, image.mipCount);
  // Longer data is accepted. A size that cannot be computed is refused too and shows as UINT64_MAX
  // in the message.
  if (!needed || image.data.size < *needed) {
    return fmt::format("it holds {} bytes where its levels need {}", image.data.size, needed.value_or(UINT64_MAX));
  }
  return {};
}

}  // namespace

gfx::TextureRefPtr create_gpu_texture(const LoadRequest& request, const gfx::TextureImage& image) {
  const std::string label =
      request.label.empty() ? fmt::format("TextureReplacement {}", request.registrationId) : request.label;
  // Checked up front because WebGPU reports an invalid descriptor through the device's error
  // handling, not by returning null. It also runs before the no-device return, so tests without a
  // device see the same refusals against the default limit.
  if (const std::string why = refusal(image); !why.empty()) {
    log(kTextureLog, LogLevel::Warning, "texture_replacement: cannot make the texture of {}: {}", label, why);
    return nullptr;
  }
  auto ref = std::make_shared<gfx::TextureRef>();
  ref->width = image.width;
  ref->height = image.height;
  ref->format = image.format;
  ref->mipCount = image.mipCount;
  ref->gxFormat = gfx::kGxRawData;
  ref->mipsDiffer = false;
  ref->isReplacement = true;
  if (gpu::device() == nullptr) return ref;

  WGPUTextureDescriptor descriptor{};
  descriptor.label = view_of(label);
  // CopyDst lets the levels be written after creation; TextureBinding lets shaders sample the
  // result.
  descriptor.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {image.width, image.height, 1};
  descriptor.format = static_cast<WGPUTextureFormat>(image.format);
  descriptor.mipLevelCount = image.mipCount;
  descriptor.sampleCount = 1;
  ref->texture = gfx::Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(gpu::device(), &descriptor));
  if (!ref->texture) return nullptr;

  const std::string viewLabel = label + " view";
  WGPUTextureViewDescriptor viewDescriptor{};
  viewDescriptor.label = view_of(viewLabel);
  viewDescriptor.format = descriptor.format;
  viewDescriptor.dimension = WGPUTextureViewDimension_2D;
  viewDescriptor.baseMipLevel = 0;
  viewDescriptor.mipLevelCount = image.mipCount;
  viewDescriptor.baseArrayLayer = 0;
  viewDescriptor.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
  viewDescriptor.aspect = WGPUTextureAspect_All;
  ref->sampleView = gfx::Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(ref->texture.get(), &viewDescriptor));
  if (!ref->sampleView) return nullptr;

  // The texture is handed out only after its levels are written. refusal has already established
  // that the buffer covers them.
  gfx::write_texture(ref, std::span<const uint8_t>(image.data.data, image.data.size));
  return ref;
}

uint32_t raw_gpu_format(uint32_t gxFormat) { return gfx::gpu_format_of(gxFormat); }

gfx::TextureRefPtr upload_raw(const Registration& c) {
  if (c.rawData == nullptr || c.rawSize == 0 || c.width == 0 || c.height == 0 || c.mipCount == 0) return nullptr;
  // Messages name an unlabelled registration by its bare id, such as "7", while its GPU label
  // below becomes "TextureReplacement 7".
  const std::string name = c.label.empty() ? fmt::format("{}", c.id) : c.label;
  // The registration holds a GX format. The device and block checks need the GPU format it
  // converts to, but the texture creation below is given the GX one because it does the conversion
  // itself.
  const uint32_t format = raw_gpu_format(c.format);
  if (format_unsupported(format)) {
    log(kTextureLog, LogLevel::Warning,
        "texture_replacement: failed to load raw replacement {} due to unsupported format: {}", name, format);
    return nullptr;
  }
  if (!check_block_alignment(format, c.width, c.height, name)) return nullptr;
  const std::string label = c.label.empty() ? fmt::format("TextureReplacement {}", c.id) : c.label;
  gfx::TextureRefPtr texture = gfx::new_static_texture_2d(
      c.width, c.height, c.mipCount, c.format,
      std::span<const uint8_t>(static_cast<const uint8_t*>(c.rawData), c.rawSize), false, label);
  if (texture != nullptr) texture->isReplacement = true;
  return texture;
}

// A lookup does not count as a use: the caller passes the entry to touch_loaded for that. The
// pointer must not be kept past a drop of the same key.
LoadedTexture* find_loaded(const ReplacementKey& key) {
  LoadedTextures& loaded = replacement_state().loaded;
  const auto it = loaded.entries.find(key);
  return it == loaded.entries.end() ? nullptr : &it->second;
}

void touch_loaded(LoadedTexture& entry) {
  std::list<ReplacementKey>& recency = replacement_state().loaded.recency;
  // Splicing moves the list node without copying the key, so the position stored in the entry
  // stays valid.
  if (entry.position != recency.begin()) recency.splice(recency.begin(), recency, entry.position);
}

void drop_loaded(const ReplacementKey& key) {
  LoadedTextures& loaded = replacement_state().loaded;
  const auto it = loaded.entries.find(key);
  if (it == loaded.entries.end()) return;
  // Clamped because put_loaded caps the total at UINT64_MAX, after which it may be smaller than
  // the true sum and a plain subtraction could wrap.
  loaded.bytes -= std::min(loaded.bytes, it->second.bytes);
  // The list node goes before the map entry, since the entry holds the iterator to it.
  loaded.recency.erase(it->second.position);
  if (loaded.count != 0) --loaded.count;
  loaded.entries.erase(it);
}

void put_loaded(const ReplacementKey& key, uint64_t registrationId, gfx::TextureRefPtr texture, bool complete) {
  // Dropping the old entry first keeps one list node per key and stops its bytes from being
  // counted twice.
  drop_loaded(key);
  if (texture == nullptr) return;
  LoadedTextures& loaded = replacement_state().loaded;
  // Measured before the texture is moved into the entry.
  const uint64_t bytes = gfx::texture_byte_size(texture);
  // Pushed before the entry is built, so that begin() is this key's own node.
  loaded.recency.push_front(key);
  loaded.entries.emplace(key, LoadedTexture{std::move(texture), registrationId, bytes, loaded.recency.begin(), complete});
  loaded.bytes = bytes > UINT64_MAX - loaded.bytes ? UINT64_MAX : loaded.bytes + bytes;
  ++loaded.count;
  const uint64_t budget = g_budget.load();
  // Trims from the least recently used end. With a 4 GiB budget, adding 1 GiB to 3.5 GiB gives
  // 4.5, and dropping an oldest entry of 1 GiB ends the loop at 3.5. The new entry sits at the
  // front and goes last, but a texture larger than the whole budget is itself dropped, so a caller
  // cannot assume its key is present afterwards.
  while (loaded.bytes > budget && !loaded.recency.empty()) {
    // A copy, because drop_loaded erases the list node that holds this key. The registration id is
    // likewise read before its entry is gone.
    const ReplacementKey oldest = loaded.recency.back();
    const uint64_t id = loaded.entries.at(oldest).registrationId;
    drop_loaded(oldest);
    gfx::drop_replaced_textures(id);
    gfx::note_tlut_change();
  }
}

// Trims nothing by itself; a lower budget takes effect at the next put_loaded that stores a
// texture.
void set_loaded_budget_for_test(uint64_t bytes) { g_budget.store(bytes); }

}  // namespace nimbus::texture_replacement
