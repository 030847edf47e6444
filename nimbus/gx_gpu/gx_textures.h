// GPU textures of the GX path: static textures filled from converted GX data, render and dynamic
// textures that copies and conversions write, their uploads through the frame's staging path, the
// WebGPU format table, and the sampler description of a texture map's GX sampling words.
//
// Threads: creation runs on the thread that needs the texture (the FIFO processor); uploads are
// queued into the frame being recorded, or held for the next one when none is. The filter options
// are atomics written by the settings code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/texture.h"
#include "nimbus/gx_gpu/texture_convert.h"

namespace nimbus::gfx {

// find_texture_format_info (texture_convert.h), fatal for a format outside the table.
TextureFormatInfo texture_format_info(uint32_t format);
// Fatal outside the table; a sum past 64 bits reads as UINT64_MAX.
uint64_t texture_data_size(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount);
bool texture_size_aligned(uint32_t format, uint32_t width, uint32_t height);
// GPU bytes of every level of the texture; 0 for an empty reference.
uint64_t texture_byte_size(const TextureRefPtr& texture);

// A sampled 2D texture with all levels uploaded. `data` is converted first unless gxFormat is
// 0xFFFFFFFF (raw data); with isPalette the data are palette entries of texture format gxFormat
// (width = entry count, height 1). Levels the size cannot have (past 1 x 1) are not created. A
// size the device refuses, or a creation that fails, logs an error and gives an empty reference.
TextureRefPtr new_static_texture_2d(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t gxFormat,
                                    std::span<const uint8_t> data, bool isPalette, const std::string& label);
// New data for every level of a static texture.
void write_texture(const TextureRefPtr& texture, std::span<const uint8_t> data);
// One level in the render-target colour format: copy destination, sampled and render attachment.
TextureRefPtr new_render_texture(uint32_t width, uint32_t height, uint32_t gxFormat, const std::string& label);
// One level in gpu_format_of(gxFormat): sampled and render attachment.
TextureRefPtr new_dynamic_texture_2d(uint32_t width, uint32_t height, uint32_t gxFormat, const std::string& label);

// A texture map's bound texture (may be empty) with its GX sampling words.
struct SamplerBinding {
  const TextureRef* texture = nullptr;
  uint32_t mode0 = 0;
  uint32_t mode1 = 0;
};
WGPUSamplerDescriptor make_sampler_descriptor(const SamplerBinding& binding);
// Anisotropy override (0: the game's choice; stored at most 16) and the trilinear option.
void set_texture_filter_options(uint16_t anisotropy, bool trilinear);

// Start-up, once the device exists: the device's features and limits the textures depend on.
void initialize_gx_textures();

}  // namespace nimbus::gfx
