// The render-target layout of a pass: the key under which pipelines are made for it.
#pragma once

#include <cstdint>

namespace nimbus::gfx {

enum class AttachmentKind : uint8_t {
  Color = 0,   // the scene or an offscreen colour target
  Normal = 1,  // the scene normals target
  Unset = 2,
};

inline constexpr uint32_t kMaxColorSlots = 8;

struct RenderTargetLayout {
  struct Slot {
    AttachmentKind kind = AttachmentKind::Unset;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
  };
  uint64_t hash = 0;
  uint32_t colorCount = 0;
  Slot slots[kMaxColorSlots];
  uint32_t depthFormat = 0;
  uint32_t sampleCount = 1;
};

// XXH3-64 (seed 0) over the colour count, each used slot's kind and format, the depth format and
// the sample count. Sizes are not part of it: a pipeline serves targets of any size.
uint64_t layout_hash(const RenderTargetLayout& layout);

}  // namespace nimbus::gfx
