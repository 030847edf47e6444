// Colour peeks and frame-buffer screenshots: a region of a colour snapshot of the current render
// pass copied into a mappable buffer through the graphics core's encoder tasks.
//
// Threads: starts on the game thread, encoding on the render worker, finishing wherever WebGPU
// calls back. The peek lock guards the in-flight count and the answers; a replay peek's cell is
// handed over through its atomic state.
#pragma once

#include <cstdint>
#include <mutex>

#include <cstddef>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/registry.h"

namespace port::capture {

// An encoder task type of the graphics core, registered on first use and again after the core was
// started anew (its registry is emptied at each shutdown).
// Maps the first `size` bytes of `buffer` for reading; `done` runs wherever WebGPU calls back, with
// `user` as its first user data.
void map_for_read(WGPUBuffer buffer, std::size_t size, WGPUBufferMapCallback done, void* user);

class CoreTaskType {
public:
  explicit CoreTaskType(const nimbus::gfx::EncoderTaskTypeDesc& desc) : mDesc(desc) {}
  std::uint64_t handle();

private:
  const nimbus::gfx::EncoderTaskTypeDesc mDesc;
  std::mutex mLock;
  std::uint64_t mHandle = 0;
  std::uint64_t mStart = 0;
};

inline constexpr std::uint32_t kMaxPeeksInFlight = 8;

// A screenshot of the frame buffer, cropped to the visible frame-buffer area unless `full`.
// False when no readback can be made now (the caller reports it).
bool request_screenshot(const char* file, bool full);
bool take_screenshot(const char* file);

// Tests.
std::uint32_t peeks_in_flight();
void reset_for_tests();
// Forces the replay state the peeks and readbacks see: -1 follows the real replay, 0 off, 1 on.
void set_replay_for_tests(int active);
bool replay_active();

}  // namespace port::capture

extern "C" void GXPeekARGB(std::uint16_t x, std::uint16_t y, std::uint32_t* color);
