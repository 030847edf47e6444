// GX textures on the device: creation, level uploads, the format table and sampler descriptions.
#include "nimbus/gx_gpu/gx_textures.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <vector>

#include "nimbus/gfx/recording.h"
#include "nimbus/gx_gpu/texture_convert.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"

namespace nimbus::gfx {
namespace {

// Creates GX textures on the device, fills their mip levels and translates GX sampler bits into
// WebGPU sampler descriptions. The three creation functions share create_texture, which checks the
// size against the device and makes the view. Static textures and write_texture then pass their
// data through upload_source, which converts or pads it, and upload_levels, which queues one
// upload per level. upload_source also stores whether the mips differ, which
// make_sampler_descriptor reads to choose its filters. initialize_gx_textures sets the device
// features and size limit that format choice and creation depend on, so it comes first.
constexpr Logger kGxTexturesLog{"nimbus::gfx"};

// 0 means no override. Both options are atomics because they can be set while another thread is
// describing samplers.
std::atomic<uint16_t> g_anisotropyOverride{0};
std::atomic<bool> g_trilinear{false};
// Written by initialize_gx_textures before the FIFO processor starts.
uint32_t g_maxDimension = 8192;

// The view borrows the string's memory, so the string has to outlive the call that reads it. That
// is why create_texture keeps the view's label in a named variable.
WGPUStringView view(const std::string& text) { return {text.data(), text.size()}; }

// Shifting a 32-bit value by 32 or more is undefined, hence the guard. A size of 5 gives 5, 2, 1
// and then stays at 1.
uint32_t level_dim(uint32_t size, uint32_t level) { return std::max(1u, level >= 32 ? 0u : size >> level); }

// The levels a texture of this size can have: WebGPU stops at 1 x 1.
uint32_t possible_levels(uint32_t width, uint32_t height) {
  // The bit width of the longer side counts the halvings down to 1: 256 x 64 gives 9 levels. The
  // 1u keeps a zero size at one level.
  return static_cast<uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

// There are two outcomes without a device texture: null when the size is refused or creation
// fails, and a reference holding only sizes when there is no device. Callers have to check
// `texture` or `sampleView` as well as the pointer.
TextureRefPtr create_texture(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t format,
                             WGPUTextureUsage usage, uint32_t gxFormat, bool attachment, const std::string& label) {
  auto ref = std::make_shared<TextureRef>();
  ref->width = width;
  ref->height = height;
  ref->format = format;
  ref->mipCount = mipCount;
  ref->gxFormat = gxFormat;
  if (gpu::device() == nullptr) return ref;  // recording without a device: sizes only

  const TextureFormatInfo info = texture_format_info(format);
  // WebGPU wants the base size of a compressed texture in whole blocks: with 4 x 4 blocks, 8 x 8
  // passes and 6 x 8 does not.
  const bool aligned = !info.compressed || (width % info.blockWidth == 0 && height % info.blockHeight == 0);
  if (width == 0 || height == 0 || width > g_maxDimension || height > g_maxDimension || !aligned) {
    log(kGxTexturesLog, LogLevel::Error, "{}: the device cannot make a {}x{} texture of format {} (limit {}); sampling nothing",
        label, width, height, gpu::texture_format_name(static_cast<WGPUTextureFormat>(format)), g_maxDimension);
    return nullptr;
  }
  WGPUTextureDescriptor descriptor{};
  descriptor.label = view(label);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = static_cast<WGPUTextureFormat>(format);
  descriptor.mipLevelCount = mipCount;
  descriptor.sampleCount = 1;
  ref->texture = Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(gpu::device(), &descriptor));
  if (!ref->texture) {
    log(kGxTexturesLog, LogLevel::Error, "{}: texture creation failed; sampling nothing", label);
    return nullptr;
  }
  const std::string viewLabel = label + " view";
  WGPUTextureViewDescriptor viewDescriptor{};
  viewDescriptor.label = view(viewLabel);
  viewDescriptor.format = descriptor.format;
  viewDescriptor.dimension = WGPUTextureViewDimension_2D;
  viewDescriptor.mipLevelCount = mipCount;
  viewDescriptor.arrayLayerCount = 1;
  viewDescriptor.aspect = WGPUTextureAspect_All;
  // One- and two-channel host formats would need a component swizzle on this view; the device
  // headers offer none, so gpu_format_of expands them to RGBA8 (has_component_swizzle is false).
  ref->sampleView = Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(ref->texture.get(), &viewDescriptor));
  // A render attachment view may cover one mip level only. Sharing the sampling view works because
  // the callers that ask for an attachment create a single level.
  if (attachment) ref->attachmentView = ref->sampleView;
  return ref;
}

// Uploads every level from `bytes`, which holds them tightly packed in whole blocks; returns the
// bytes used. Levels past what the texture has are skipped but counted.
uint64_t upload_levels(const TextureRef& texture, uint32_t mipCount, std::span<const uint8_t> bytes) {
  const TextureFormatInfo info = texture_format_info(texture.format);
  uint64_t offset = 0;
  for (uint32_t level = 0; level < mipCount; ++level) {
    const uint32_t w = level_dim(texture.width, level);
    const uint32_t h = level_dim(texture.height, level);
    // Sizes are rounded up to whole blocks, since a partly covered block is still stored in full.
    // With 4 x 4 blocks of 8 bytes, a 5 x 2 level becomes 8 x 4: one row of 2 blocks, 16 bytes. A
    // 1 x 1 level still takes 8 bytes.
    const uint32_t rw = (w + info.blockWidth - 1) / info.blockWidth * info.blockWidth;
    const uint32_t rh = (h + info.blockHeight - 1) / info.blockHeight * info.blockHeight;
    const uint32_t rows = rh / info.blockHeight;
    const uint32_t rowBytes = rw / info.blockWidth * info.blockBytes;
    const uint64_t levelBytes = uint64_t{rowBytes} * rows;
    // A level that would read past the end of the data is skipped. The offset still advances, so
    // the levels after it fail the same test and the returned total covers all requested levels.
    if (level < texture.mipCount && texture.texture && offset + levelBytes <= bytes.size()) {
      detail::CopyLocation destination;
      destination.texture = texture.texture;
      destination.mipLevel = level;
      queue_texture_upload(bytes.data() + offset, rowBytes, rows, std::move(destination), {rw, rh, 1});
    }
    offset += levelBytes;
  }
  return offset;
}

// Converts unless raw; returns the bytes to upload (the converted data or the given bytes, padded
// with zeros when short) and stores the mip analysis.
std::span<const uint8_t> upload_source(TextureRef& texture, uint32_t mipCount, std::span<const uint8_t> data,
                                       bool isPalette, ConvertedTexture& converted, std::vector<uint8_t>& padded) {
  // The returned span may point into `converted`, `padded` or `data`, so the caller has to keep
  // all three alive until the upload has been queued.
  if (texture.gxFormat != kGxRawData) {
    converted = isPalette ? convert_tlut(texture.gxFormat, static_cast<uint16_t>(texture.width), data)
                          : convert_texture(texture.gxFormat, texture.width, texture.height, mipCount, data);
    texture.mipsDiffer = converted.mipsDiffer;
    // When the conversion yields no bytes, the given data is used as it is and goes through the
    // same length check as raw data.
    if (!converted.data.empty()) return converted.data;
  }
  const uint64_t needed = texture_data_size(texture.format, texture.width, texture.height, mipCount);
  if (data.size() >= needed) return data;
  log(kGxTexturesLog, LogLevel::Warning, "texture data of {} bytes is shorter than the {} its levels need; the rest is zero",
      data.size(), needed);
  padded.assign(needed, 0);
  std::copy(data.begin(), data.end(), padded.begin());
  return padded;
}

WGPUAddressMode wrap_mode(uint32_t wrap) {
  switch (wrap) {
    case 0: return WGPUAddressMode_ClampToEdge;
    case 1: return WGPUAddressMode_Repeat;
    case 2: return WGPUAddressMode_MirrorRepeat;
    // Callers mask the field to two bits, so 3 is the one invalid value that can arrive, and it
    // ends in a fatal error.
    default: log_fatal(kGxTexturesLog, "invalid wrap mode {}", wrap);
  }
}

}  // namespace

TextureFormatInfo texture_format_info(uint32_t format) {
  if (const std::optional<TextureFormatInfo> info = find_texture_format_info(format)) return *info;
  log_fatal(kGxTexturesLog, "unimplemented texture format {}", gpu::texture_format_name(static_cast<WGPUTextureFormat>(format)));
}

uint64_t texture_data_size(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount) {
  texture_format_info(format);  // fatal outside the table
  // When the checked size has no value, the largest number is returned, so the result cannot be
  // mistaken for a small size.
  return checked_texture_data_size(format, width, height, mipCount).value_or(UINT64_MAX);
}

bool texture_size_aligned(uint32_t format, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return false;
  const TextureFormatInfo info = texture_format_info(format);
  return !info.compressed || (width % info.blockWidth == 0 && height % info.blockHeight == 0);
}

uint64_t texture_byte_size(const TextureRefPtr& texture) {
  if (texture == nullptr) return 0;
  return texture_data_size(texture->format, texture->width, texture->height, texture->mipCount);
}

TextureRefPtr new_static_texture_2d(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t gxFormat,
                                    std::span<const uint8_t> data, bool isPalette, const std::string& label) {
  mipCount = std::max(mipCount, 1u);
  const uint32_t format = isPalette || gxFormat == kGxRawData ? uint32_t{WGPUTextureFormat_RGBA8Unorm}
                                                              : gpu_format_of(gxFormat, width, height);
  // The texture gets no more levels than its size allows, but the data is still walked with the
  // requested count. An 8 x 8 texture asked for 6 levels is made with 4, and the last 2 are only
  // counted, so their bytes do not set off the warning below.
  const uint32_t levels = std::min(mipCount, possible_levels(width, height));
  TextureRefPtr texture = create_texture(width, height, levels, format,
                                         WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding, gxFormat, false,
                                         label);
  if (texture == nullptr) return nullptr;
  ConvertedTexture converted;
  std::vector<uint8_t> padded;
  const std::span<const uint8_t> bytes = upload_source(*texture, mipCount, data, isPalette, converted, padded);
  const uint64_t used = upload_levels(*texture, mipCount, bytes);
  // After a conversion `used` counts converted bytes and cannot be compared with the size of the
  // input, so the check is left out. A data size of 0xFFFFFFFF also silences it.
  if (data.size() != 0xFFFFFFFF && used < data.size() && converted.data.empty()) {
    log(kGxTexturesLog, LogLevel::Warning, "new_static_texture_2d[{}]: texture used {} bytes, but given {} bytes", label, used,
        data.size());
  }
  return texture;
}

// Replaces all levels in place. The data is treated as an image, never as a palette, and WebGPU
// requires the texture to have copy-destination usage, which new_dynamic_texture_2d does not
// request.
void write_texture(const TextureRefPtr& texture, std::span<const uint8_t> data) {
  if (texture == nullptr) return;
  ConvertedTexture converted;
  std::vector<uint8_t> padded;
  const std::span<const uint8_t> bytes = upload_source(*texture, texture->mipCount, data, false, converted, padded);
  const uint64_t used = upload_levels(*texture, texture->mipCount, bytes);
  if (data.size() != 0xFFFFFFFF && used < data.size() && converted.data.empty()) {
    log(kGxTexturesLog, LogLevel::Warning, "write_texture: texture used {} bytes, but given {} bytes", used, data.size());
  }
}

TextureRefPtr new_render_texture(uint32_t width, uint32_t height, uint32_t gxFormat, const std::string& label) {
  // The device format is the scene colour's, not one derived from gxFormat, which is only stored
  // with the texture.
  return create_texture(width, height, 1, gpu::scene_color().format,
                        WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment,
                        gxFormat, true, label);
}

TextureRefPtr new_dynamic_texture_2d(uint32_t width, uint32_t height, uint32_t gxFormat, const std::string& label) {
  return create_texture(width, height, 1, gpu_format_of(gxFormat, width, height),
                        WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment, gxFormat, true, label);
}

WGPUSamplerDescriptor make_sampler_descriptor(const SamplerBinding& b) {
  // Recodes the 3-bit filter field so that bit 0 means linear minification and the value halved is
  // the mip mode: 0 none, 1 nearest, 2 linear. Field 6 becomes 5, linear within and between
  // levels; field 4 becomes 1, linear without mips.
  static constexpr uint32_t kFilterOfCode[8] = {0, 2, 4, 0, 1, 3, 5, 0};
  const uint32_t filter = kFilterOfCode[(b.mode0 >> 5) & 7];
  WGPUFilterMode minFilter = (filter & 1) != 0 ? WGPUFilterMode_Linear : WGPUFilterMode_Nearest;
  WGPUMipmapFilterMode mipFilter = filter < 2   ? WGPUMipmapFilterMode_Undefined
                                   : filter < 4 ? WGPUMipmapFilterMode_Nearest
                                                : WGPUMipmapFilterMode_Linear;
  WGPUFilterMode magFilter = ((b.mode0 >> 4) & 1) != 0 ? WGPUFilterMode_Linear : WGPUFilterMode_Nearest;
  const uint16_t configured = gpu::render_settings().maxAnisotropy;
  uint16_t anisotropy = 1;
  // The field picks a share of the configured maximum: with 16 configured, 1 gives 8 and 2 gives
  // 16. The lower bound of 1 is needed because WebGPU refuses 0.
  switch ((b.mode0 >> 19) & 3) {
    case 1: anisotropy = std::max<uint16_t>(1, configured / 2); break;
    case 2: anisotropy = std::max<uint16_t>(1, configured); break;
    default: break;
  }
  const TextureRef* t = b.texture;
  const bool gameMipmapped = mipFilter != WGPUMipmapFilterMode_Undefined;
  // The user's filter options apply only where the game itself uses mips and the texture's levels
  // are not marked as different. Marked textures keep the game's mip filter and get an anisotropy
  // of 1 below.
  if (gameMipmapped && (t == nullptr || !t->mipsDiffer)) {
    const uint16_t override = g_anisotropyOverride.load();
    if (override != 0 && minFilter == WGPUFilterMode_Linear) anisotropy = override;
    if (g_trilinear.load()) mipFilter = WGPUMipmapFilterMode_Linear;
  }
  float lodMin = 0.0f;
  float lodMax = 0.0f;
  if (t != nullptr && t->isReplacement) {
    lodMax = 1000.0f;
    // A replacement may sample all its levels even when the game asked for none. `gameMipmapped`
    // was taken before this change, so such a texture still ends with an anisotropy of 1.
    if (mipFilter == WGPUMipmapFilterMode_Undefined) mipFilter = WGPUMipmapFilterMode_Nearest;
  } else if (mipFilter != WGPUMipmapFilterMode_Undefined) {
    // Both limits are in sixteenths of a level: 0x28 is 40 / 16 = 2.5. Without mips both stay 0,
    // which holds sampling to the base level.
    lodMax = static_cast<float>((b.mode1 >> 8) & 0xFF) / 16.0f;
    // A minimum above the maximum samples at the maximum, as the clamp to the maximum comes last;
    // WebGPU refuses such a sampler.
    lodMin = std::min(static_cast<float>(b.mode1 & 0xFF) / 16.0f, lodMax);
  }
  if ((t != nullptr && t->mipsDiffer) || !gameMipmapped) {
    anisotropy = 1;
  } else if (anisotropy > 1) {
    // WebGPU accepts an anisotropy above 1 only when all three filters are linear, so this has to
    // follow every other change to them.
    minFilter = magFilter = WGPUFilterMode_Linear;
    mipFilter = WGPUMipmapFilterMode_Linear;
  }
  WGPUSamplerDescriptor d{};
  d.label = {"Generated Filtering Sampler", WGPU_STRLEN};
  d.addressModeU = wrap_mode(b.mode0 & 3);
  d.addressModeV = wrap_mode((b.mode0 >> 2) & 3);
  d.addressModeW = WGPUAddressMode_Repeat;
  d.magFilter = magFilter;
  d.minFilter = minFilter;
  d.mipmapFilter = mipFilter;
  d.lodMinClamp = lodMin;
  d.lodMaxClamp = lodMax;
  d.compare = WGPUCompareFunction_Undefined;
  d.maxAnisotropy = anisotropy;
  return d;
}

void set_texture_filter_options(uint16_t anisotropy, bool trilinear) {
  // The cap is 16, and 0 switches the override off. The two options are stored separately, so a
  // sampler described in between may see one new value and one old.
  g_anisotropyOverride.store(std::min<uint16_t>(anisotropy, 16));
  g_trilinear.store(trilinear);
}

void initialize_gx_textures() {
  // Set even without a device, because the format choice for recorded textures still reads these
  // features; the size limit then keeps its default.
  set_texture_device_features(gpu::has_component_swizzle(), gpu::has_bc_compression());
  if (gpu::device() != nullptr) {
    WGPULimits limits{};
    wgpuDeviceGetLimits(gpu::device(), &limits);
    g_maxDimension = limits.maxTextureDimension2D;
  }
}

}  // namespace nimbus::gfx
