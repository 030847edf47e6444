// The layer's Dear ImGui integration: context and file locations, input, frames in step with the
// layer's frames, draw-data snapshots for the render worker, drawing through WebGPU, and
// application images as GUI textures.
#pragma once

#include <cstdint>
#include <memory>

#include <SDL3/SDL_events.h>
#include <webgpu/webgpu.h>

#include "nimbus/config.h"

struct ImDrawData;

namespace nimbus::imgui {

// One frame's draw data, deep-copied so the main thread may begin the next GUI frame while the
// render worker draws this one. Copies share the snapshot.
class DrawData {
 public:
  struct Impl;
  DrawData() = default;
  explicit DrawData(std::shared_ptr<Impl> impl) : mImpl(std::move(impl)) {}
  ImDrawData* get() const;

 private:
  std::shared_ptr<Impl> mImpl;
};

// Main thread, in the order the layer's start-up and frames call them.
void create_context();
void initialize();
void new_frame(const WindowSize& size);
DrawData take_draw_data();
// Whether the snapshot draws nothing (then the layer opens no pass for it).
bool is_empty(const DrawData& data);
// Render worker, inside the "ImGui render pass".
void draw(const DrawData& data, WGPURenderPassEncoder pass);
// Render worker, after drawing: the snapshot's draw lists belong to the library's shared data and
// are destroyed on the main thread (by the next take_draw_data or shutdown), never on the worker.
void retire(DrawData&& data);
void shutdown();

void process_event(const SDL_Event& event);
void set_cursor_locked(bool locked);
// width x height RGBA pixels, rows packed; the identifier the GUI draws the image with.
uint64_t add_texture(uint32_t width, uint32_t height, const uint8_t* rgba);

}  // namespace nimbus::imgui

extern "C" uint64_t nimbus_api_add_gui_texture(uint32_t width, uint32_t height, const uint8_t* rgba);
