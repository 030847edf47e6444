// Registries of custom draw types and encoder task types: code outside the graphics core adds its
// own GPU work to a frame by type handle. Any thread; one mutex guards both tables.
#pragma once

#include <cstdint>
#include <optional>

#include <webgpu/webgpu.h>

#include "nimbus/gfx/layout.h"

namespace nimbus::gfx {

// Handed to registered callbacks on the render worker; the handles stay referenced for the call.
struct TaskContext {
  WGPUDevice device;
  WGPUQueue queue;
  WGPUBuffer vertexBuffer;
  WGPUBuffer indexBuffer;
  WGPUBuffer uniformBuffer;
  WGPUBuffer storageBuffer;
};
// A custom draw also learns the layout of the pass it draws in.
struct DrawContext : TaskContext {
  RenderTargetLayout layout;
};
struct CompletionContext {
  WGPUDevice device;
  WGPUQueue queue;
};

using DrawCallback = void (*)(const DrawContext& context, WGPURenderPassEncoder pass, const void* payload,
                              uint32_t size, void* user);
using ExecuteCallback = void (*)(const TaskContext& context, WGPUCommandEncoder encoder, const void* payload,
                                 uint32_t size, void* user);
// Runs after the frame that executed the task has been submitted.
using CompletionCallback = void (*)(const CompletionContext& context, const void* payload, uint32_t size,
                                    void* user);

struct DrawTypeDesc {
  const char* name;  // may be null
  DrawCallback draw;
  void* user;
};
struct EncoderTaskTypeDesc {
  const char* name;  // may be null
  ExecuteCallback execute;
  void* user;
  CompletionCallback completion;  // may be null
};

struct DrawType {
  DrawCallback draw;
  void* user;
};
struct EncoderTaskType {
  ExecuteCallback execute;
  void* user;
  CompletionCallback completion;
};

// Handle = generation << 32 | slot; 0 means none.
constexpr uint64_t make_handle(uint32_t index, uint32_t generation) {
  return static_cast<uint64_t>(generation) << 32 | index;
}
constexpr uint32_t handle_index(uint64_t handle) { return static_cast<uint32_t>(handle); }
constexpr uint32_t handle_generation(uint64_t handle) { return static_cast<uint32_t>(handle >> 32); }

// 0 (with a warning) when the callback is null.
uint64_t register_draw_type(const DrawTypeDesc& desc);
uint64_t register_encoder_task_type(const EncoderTaskTypeDesc& desc);
// Invalid handles are ignored. A released slot is reused with the next generation, so handles of
// the released registration never resolve again.
void unregister_draw_type(uint64_t handle);
void unregister_encoder_task_type(uint64_t handle);
// Copies: callers run the callbacks without the registry lock.
std::optional<DrawType> find_draw_type(uint64_t handle);
std::optional<EncoderTaskType> find_encoder_task_type(uint64_t handle);

// Graphics core shutdown: both tables and free lists emptied; numbering starts again at slot 0.
void clear_registries();

}  // namespace nimbus::gfx
