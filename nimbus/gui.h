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
  // Snapshots of the same content number draw the same pixels (their draw lists, display and
  // textures are alike); `steady`: the previous frame's snapshot had this content too.
  uint64_t content() const;
  bool steady() const;
  // x0, y0, x1, y1 in framebuffer pixels: where the snapshot's triangles may draw (their vertices'
  // box within their commands' clip rectangles); empty when they draw nowhere.
  struct Bounds {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Bounds bounds() const;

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
// Render worker, inside a pass on the window image or the GUI layer.
void draw(const DrawData& data, WGPURenderPassEncoder pass);
// Render worker: the snapshot over the window image `target` (whose view is `view`), directly or
// through the GUI layer (see gui_layer.cpp); an empty one frees the layer.
void draw_over(WGPUCommandEncoder encoder, WGPUTexture target, WGPUTextureView view, const DrawData& data);
// Main thread, at shutdown with the render worker idle, before the device goes.
void release_layer();
// Frames whose GUI was drawn directly, drawn into the layer, and composited from it, since start.
struct LayerCounts {
  uint64_t direct = 0;
  uint64_t drawn = 0;
  uint64_t composited = 0;
};
LayerCounts layer_counts();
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
