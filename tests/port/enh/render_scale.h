// Frame-buffer read tests at a raised internal resolution.
#pragma once

#include <cstdint>

#include "nimbus/gpu.h"

namespace efbtest {

// The scene targets at `scale` times the size they had, for one scope.
class RenderScale {
 public:
  explicit RenderScale(std::uint32_t scale)
      : mWidth(nimbus::gpu::render_width()), mHeight(nimbus::gpu::render_height()) {
    resize(mWidth * scale, mHeight * scale);
  }
  // The scene targets at width x height.
  RenderScale(std::uint32_t width, std::uint32_t height)
      : mWidth(nimbus::gpu::render_width()), mHeight(nimbus::gpu::render_height()) {
    resize(width, height);
  }
  ~RenderScale() { resize(mWidth, mHeight); }

 private:
  void resize(std::uint32_t width, std::uint32_t height) {
    const WGPUSurfaceConfiguration& surface = nimbus::gpu::surface_configuration();
    nimbus::gpu::resize_swap_chain_when_idle(width, height, surface.width, surface.height, true);
  }
  std::uint32_t mWidth;
  std::uint32_t mHeight;
};

}  // namespace efbtest
