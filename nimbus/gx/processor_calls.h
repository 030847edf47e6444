// Everything the FIFO processor calls outside the GX command path: the graphics core (pass
// viewport and scissor, offscreen passes, debug groups, sizes), the depth-peek service, and the
// parts that consume decoded commands (draw submission, texture binding, frame-buffer copies).
// An empty entry does nothing (sizes: see each entry), which is what headless tests and the fuzzer
// run with; the graphics layer installs the real ones at start-up (nimbus/gx_gpu/layer.h).
//
// Threads: entries are called on the FIFO processor thread (and by the game thread while it holds
// the processor idle); the table is changed only while no command is being decoded.
#pragma once

#include <cstdint>
#include <utility>

namespace nimbus::gx {

struct Viewport {
  float x, y, width, height, nearZ, farZ;
  bool operator==(const Viewport&) const = default;
};
struct Scissor {
  int32_t x, y, width, height;
  bool operator==(const Scissor&) const = default;
};
struct Size {
  uint32_t width, height;
  bool operator==(const Size&) const = default;
};

// One decoded primitive: its vertex bytes lie in the command stream, as the game wrote them, and
// stay valid only during the call.
struct DrawRequest {
  uint32_t primitive;  // 0x80 .. 0xB8
  uint32_t format;     // vertex format 0-7
  uint32_t vertexCount;
  uint32_t vertexSize;
  const uint8_t* vertices;  // vertexCount * vertexSize bytes
  // GX_NIMBUS_DRAW_INDEXED only: indexCount 16-bit indices in host order; otherwise null and 0.
  const uint8_t* indices;
  uint32_t indexCount;
};

// On cache lines of its own: the processor reads it while the game thread writes the globals that
// the linker may place beside it at every draw.
struct alignas(64) ProcessorCalls {
  // Graphics core. efb_size empty: 640 x 528; active_target_size empty: 0 x 0 (no scaling).
  Size (*efb_size)() = nullptr;
  Size (*active_target_size)() = nullptr;
  bool (*offscreen_active)() = nullptr;
  void (*set_pass_viewport)(const Viewport& viewport) = nullptr;
  void (*set_pass_scissor)(const Scissor& scissor) = nullptr;
  void (*set_aspect_lock)(bool locked) = nullptr;
  void (*push_debug_group)(const char* label) = nullptr;
  void (*pop_debug_group)() = nullptr;
  void (*insert_debug_marker)(const char* label) = nullptr;
  void (*begin_offscreen)(uint32_t width, uint32_t height) = nullptr;
  void (*end_offscreen)() = nullptr;

  // Draw submission: every primitive, sized and indexed draw (an indexed draw with no indices
  // included; it still uploads its vertices), and the end of a frame's streaming.
  void (*draw)(const DrawRequest& request) = nullptr;
  void (*reset_frame_draw_state)() = nullptr;
  // Texture cache and binding.
  void (*note_tlut_change)() = nullptr;
  void (*release_texture_object)(uint32_t id) = nullptr;
  void (*release_tlut_object)(uint32_t id) = nullptr;
  void (*invalidate_texture_address)(uint64_t address) = nullptr;
  // Frame-buffer copy triggered by BP 0x52 (destination from the copy parameters).
  void (*execute_efb_copy)(uint64_t destination, bool clear) = nullptr;

  // The bytes at a host address named by the stream (vertex and matrix arrays). Empty: the address
  // is used as it is. Returns null when the range is not readable, which is a malformed stream.
  const uint8_t* (*host_bytes)(uint64_t address, uint64_t size) = nullptr;
};

ProcessorCalls& processor_calls();

template <typename Fn, typename... Args>
void call_out(Fn fn, Args&&... args) {
  if (fn != nullptr) fn(std::forward<Args>(args)...);
}

}  // namespace nimbus::gx
