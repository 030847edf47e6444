// Texture records the graphics core keeps: its own handles (targets it creates) and the shared
// texture record of the texture caches, which frame-buffer copies and palette conversions name.
#pragma once

#include <cstdint>
#include <memory>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/ref.h"

namespace nimbus::gfx {

// Empty: no texture, view or sampler, size 0 x 1 x 1, format 0. Copies share the GPU objects by
// reference count.
struct TextureHandle {
  Ref<WGPUTexture> texture;
  Ref<WGPUTextureView> view;
  WGPUExtent3D size{0, 1, 1};
  uint32_t format = 0;
  Ref<WGPUSampler> sampler;
};

// The texture caches' shared record (see nimbus/gx_gpu/gx_textures.h); the graphics core reads only
// the texture, its size and format. Handles are null when made without a device.
struct TextureRef {
  Ref<WGPUTexture> texture;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;  // WGPUTextureFormat
  Ref<WGPUTextureView> sampleView;
  Ref<WGPUTextureView> attachmentView;  // render and dynamic textures: the sampling view
  uint32_t mipCount = 1;
  uint32_t gxFormat = 0xFFFFFFFF;  // the GX format its data came in; 0xFFFFFFFF: raw data
  bool mipsDiffer = false;
  bool isReplacement = false;
};
using TextureRefPtr = std::shared_ptr<TextureRef>;

// Rows of buffer-texture copies lie 256 bytes apart at least: a row of rowBytes takes this much.
constexpr uint32_t copy_row_pitch(uint32_t rowBytes) { return (rowBytes + 255) / 256 * 256; }

// A 2D texture of one mip level and one sample with its default view; empty handles without a
// device (recording without a GPU).
TextureHandle create_texture_2d(const char* label, uint32_t width, uint32_t height, uint32_t format,
                                WGPUTextureUsage usage);

}  // namespace nimbus::gfx
