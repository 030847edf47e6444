// A present capture's pixels as the app tests read them: R, G, B, A bytes, rows packed.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <webgpu/webgpu.h>

namespace nimbus::test {

struct CapturedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;

  // From the capture callback's pixels in the surface's RGBA or BGRA order, rows bytesPerRow apart.
  void take(const uint8_t* pixels, uint32_t w, uint32_t h, uint32_t bytesPerRow, uint32_t format) {
    const bool bgra = format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
    width = w;
    height = h;
    rgba.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* q = pixels + size_t(y) * bytesPerRow + size_t(x) * 4;
        uint8_t* out = &rgba[(size_t(y) * w + x) * 4];
        out[0] = q[bgra ? 2 : 0];
        out[1] = q[1];
        out[2] = q[bgra ? 0 : 2];
        out[3] = q[3];
      }
    }
  }

  std::array<int, 4> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// What a capture callback delivered: how often it was called and the last picture.
struct CaptureShot {
  std::mutex lock;
  int calls = 0;
  CapturedPicture picture;
};

// A capture callback filling the CaptureShot `user` points at.
inline void on_capture_shot(void* user, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerRow,
                            uint32_t format) {
  auto* shot = static_cast<CaptureShot*>(user);
  std::lock_guard lock(shot->lock);
  ++shot->calls;
  if (pixels != nullptr) shot->picture.take(pixels, width, height, bytesPerRow, format);
}

}  // namespace nimbus::test
