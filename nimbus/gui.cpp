// Dear ImGui tied to the layer's window, frames and render worker.
#include "nimbus/gui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>
#include <backends/imgui_impl_sdl3.h>
#include <backends/imgui_impl_wgpu.h>

#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gfx/wgpu_helpers.h"
#include "nimbus/gpu.h"
#include "nimbus/io.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/window.h"

namespace nimbus::imgui {

struct DrawData::Impl {
  ImDrawData data;
  std::vector<ImDrawList*> lists;  // owned clones
  uint64_t content = 0;
  bool steady = false;
  DrawData::Bounds bounds;
  ~Impl() {
    for (ImDrawList* list : lists) {
      IM_DELETE(list);
    }
  }
};

ImDrawData* DrawData::get() const { return mImpl ? &mImpl->data : nullptr; }
uint64_t DrawData::content() const { return mImpl ? mImpl->content : 0; }
bool DrawData::steady() const { return mImpl && mImpl->steady; }
DrawData::Bounds DrawData::bounds() const { return mImpl ? mImpl->bounds : Bounds{}; }

namespace {

constexpr Logger kGuiLog{"nimbus"};
// Seconds: below the GUI's key-repeat delay (0.275) over three frames.
constexpr float kMaxGuiStep = 0.05f;

// Main thread, except where noted.
std::string g_ini_path;
std::string g_log_path;
float g_last_scale = 0.0f;
ImVec2 g_fb_scale{1.0f, 1.0f};
uint64_t g_input_layer = 0;
bool g_cursor_lock_set = false;
std::vector<gfx::Ref<WGPUTexture>> g_wgpu_textures;
std::vector<gfx::Ref<WGPUTextureView>> g_wgpu_views;
bool g_wgpu_started = false;
std::mutex g_retired_lock;
std::vector<DrawData> g_retired;  // guarded by g_retired_lock
// The last snapshot taken, its content number, and whether something its draw lists do not show
// changed since (a texture's pixels, device objects made again).
DrawData g_previous;
uint64_t g_content = 0;
bool g_textures_changed = true;

void destroy_retired() {
  std::vector<DrawData> retired;
  {
    std::lock_guard lock(g_retired_lock);
    retired.swap(g_retired);
  }
}

bool has_context() { return ImGui::GetCurrentContext() != nullptr; }

constexpr uint32_t kKeyboard = 0;
constexpr uint32_t kMouse = 1;
constexpr uint8_t kFocusLost = 7;

bool wants(uint32_t deviceClass) {
  const ImGuiIO& io = ImGui::GetIO();
  if (deviceClass == kKeyboard) {
    return io.WantCaptureKeyboard || io.WantTextInput;
  }
  return deviceClass == kMouse && io.WantCaptureMouse;
}

bool on_input(uint32_t deviceClass, uint8_t kind, const SDL_Event* event) {
  if (!has_context() || (deviceClass != kKeyboard && deviceClass != kMouse)) {
    return false;
  }
  if (kind == kFocusLost) {
    ImGuiIO& io = ImGui::GetIO();
    if (deviceClass == kKeyboard) {
      io.ClearInputKeys();
    } else {
      io.ClearInputMouse();
    }
    return false;
  }
  if (event != nullptr) {
    process_event(*event);
  }
  return wants(deviceClass);
}

bool captures(uint32_t deviceClass) { return has_context() && wants(deviceClass); }

// Recreating the back end's device objects releases the font texture and the pipeline that the
// previous frame's draw, still queued on the render worker, is about to use: let it run dry first.
void recreate_device_objects() {
  gfx::render_worker::wait_until_idle();
  ImGui_ImplWGPU_CreateDeviceObjects();
  g_textures_changed = true;
}

// Whether two snapshots draw the same pixels, given that no texture changed between them: a
// callback may draw anything, so a list with one is never the same.
bool same_output(const ImDrawData& a, const ImDrawData& b) {
  const auto same_vec2 = [](ImVec2 x, ImVec2 y) { return x.x == y.x && x.y == y.y; };
  if (!same_vec2(a.DisplayPos, b.DisplayPos) || !same_vec2(a.DisplaySize, b.DisplaySize) ||
      !same_vec2(a.FramebufferScale, b.FramebufferScale) || a.CmdLists.Size != b.CmdLists.Size) {
    return false;
  }
  for (int i = 0; i < a.CmdLists.Size; ++i) {
    const ImDrawList& x = *a.CmdLists[i];
    const ImDrawList& y = *b.CmdLists[i];
    if (x.VtxBuffer.Size != y.VtxBuffer.Size || x.IdxBuffer.Size != y.IdxBuffer.Size ||
        x.CmdBuffer.Size != y.CmdBuffer.Size ||
        (x.VtxBuffer.Size != 0 &&
         std::memcmp(x.VtxBuffer.Data, y.VtxBuffer.Data, size_t(x.VtxBuffer.Size) * sizeof(ImDrawVert)) != 0) ||
        (x.IdxBuffer.Size != 0 &&
         std::memcmp(x.IdxBuffer.Data, y.IdxBuffer.Data, size_t(x.IdxBuffer.Size) * sizeof(ImDrawIdx)) != 0)) {
      return false;
    }
    for (int c = 0; c < x.CmdBuffer.Size; ++c) {
      const ImDrawCmd& p = x.CmdBuffer[c];
      const ImDrawCmd& q = y.CmdBuffer[c];
      if (p.UserCallback != nullptr || q.UserCallback != nullptr || p.ClipRect.x != q.ClipRect.x ||
          p.ClipRect.y != q.ClipRect.y || p.ClipRect.z != q.ClipRect.z || p.ClipRect.w != q.ClipRect.w ||
          p.GetTexID() != q.GetTexID() || p.VtxOffset != q.VtxOffset || p.IdxOffset != q.IdxOffset ||
          p.ElemCount != q.ElemCount) {
        return false;
      }
    }
  }
  return true;
}

// Per list, the box of its vertices within the union of its commands' clip rectangles; the union of
// those, in framebuffer pixels, clamped to the framebuffer.
DrawData::Bounds draw_bounds(const ImDrawData& data) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const ImDrawList* list : data.CmdLists) {
    ImVec4 clip{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.ElemCount == 0 && cmd.UserCallback == nullptr) continue;
      clip = {std::min(clip.x, cmd.ClipRect.x), std::min(clip.y, cmd.ClipRect.y), std::max(clip.z, cmd.ClipRect.z),
              std::max(clip.w, cmd.ClipRect.w)};
    }
    ImVec4 box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const ImDrawVert& v : list->VtxBuffer) {
      box = {std::min(box.x, v.pos.x), std::min(box.y, v.pos.y), std::max(box.z, v.pos.x), std::max(box.w, v.pos.y)};
    }
    x0 = std::min(x0, std::max(box.x, clip.x));
    y0 = std::min(y0, std::max(box.y, clip.y));
    x1 = std::max(x1, std::min(box.z, clip.z));
    y1 = std::max(y1, std::min(box.w, clip.w));
  }
  const float width = data.DisplaySize.x * data.FramebufferScale.x;
  const float height = data.DisplaySize.y * data.FramebufferScale.y;
  // NaN (a vertex of no real place) counts as 0: a float-to-integer conversion of it is undefined.
  const auto pixel = [](float v, float limit) { return v > 0.0f ? uint32_t(std::min(v, std::max(limit, 0.0f))) : 0u; };
  DrawData::Bounds b{pixel(std::floor((x0 - data.DisplayPos.x) * data.FramebufferScale.x), width),
                     pixel(std::floor((y0 - data.DisplayPos.y) * data.FramebufferScale.y), height),
                     pixel(std::ceil((x1 - data.DisplayPos.x) * data.FramebufferScale.x), width),
                     pixel(std::ceil((y1 - data.DisplayPos.y) * data.FramebufferScale.y), height)};
  if (b.x1 <= b.x0 || b.y1 <= b.y0) b = {};
  return b;
}

// Font and other library textures are created or updated on the main thread before the draw data
// is handed over, so the render worker never changes their status while the next frame reads it.
// With implicit device synchronisation creating and writing them while the worker encodes is safe
// (updates only fill regions no earlier frame used). The worker is still let run dry first where
// that is not enough: a device without the lock is not thread-safe, and a texture to destroy may
// be named by the previous frame's draw lists, which the worker may not have encoded yet. All of
// these are rare (new glyphs, atlas growth).
void update_textures(ImDrawData* data) {
  if (data->Textures == nullptr) {
    return;
  }
  const bool shared = gpu::has_implicit_device_synchronization();
  bool idle = false;
  for (ImTextureData* texture : *data->Textures) {
    if (texture->Status == ImTextureStatus_OK) {
      continue;
    }
    if (!idle && (!shared || texture->Status == ImTextureStatus_WantDestroy)) {
      gfx::render_worker::wait_until_idle();
      idle = true;
    }
    ImGui_ImplWGPU_UpdateTexture(texture);
    g_textures_changed = true;
  }
}

}  // namespace

void create_context() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  g_ini_path = config_path() + "/imgui.ini";
  g_log_path = cache_path() + "/imgui.log";
  io.IniFilename = g_ini_path.c_str();
  io.LogFilename = g_log_path.c_str();
}

void initialize() {
  SDL_Window* window = window::get_sdl_window();
  // On the Null back end too: its device accepts the same objects and draws nothing.
  ImGui_ImplSDL3_InitForOther(window);
  ImGui_ImplWGPU_InitInfo info;
  info.Device = gpu::device();
  info.NumFramesInFlight = 3;
  info.RenderTargetFormat = gpu::surface_configuration().format;
  info.DepthStencilFormat = WGPUTextureFormat_Undefined;
  ImGui_ImplWGPU_Init(&info);
  g_wgpu_started = true;
  if (const auto add = services().add_input_layer) {
    g_input_layer = add("nimbus.imgui", 200, &on_input, &captures);
  }
  services().gui_process_event = &process_event;
  services().gui_set_cursor_hidden = &set_cursor_locked;
}

void new_frame(const WindowSize& size) {
  ImGuiIO& io = ImGui::GetIO();
  ImVec2 fbScale{size.width != 0 ? static_cast<float>(size.nativeFbWidth) / static_cast<float>(size.width) : 1.0f,
                 size.height != 0 ? static_cast<float>(size.nativeFbHeight) / static_cast<float>(size.height) : 1.0f};
  ImVec2 display{static_cast<float>(size.width), static_cast<float>(size.height)};
  if (size.scale != g_last_scale) {
    if (g_last_scale > 0) {
      recreate_device_objects();
    }
    g_last_scale = size.scale;
  }
  if (io.Fonts->Fonts.empty()) {
    recreate_device_objects();
  }
  ImGui_ImplWGPU_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  // A stalled frame counts as at most kMaxGuiStep of GUI time: a button held across a slow frame
  // (a loaded machine, a hitch) is one press, not one plus the repeats of the time it took.
  io.DeltaTime = std::min(io.DeltaTime, kMaxGuiStep);
  io.DisplaySize = display;
  io.DisplayFramebufferScale = fbScale;
  g_fb_scale = fbScale;
  ImGui::NewFrame();
}

DrawData take_draw_data() {
  destroy_retired();
  ImGui::Render();
  ImDrawData* source = ImGui::GetDrawData();
  source->FramebufferScale = g_fb_scale;
  update_textures(source);
  auto impl = std::make_shared<DrawData::Impl>();
  ImDrawData& copy = impl->data;
  copy.Valid = source->Valid;
  copy.TotalIdxCount = source->TotalIdxCount;
  copy.TotalVtxCount = source->TotalVtxCount;
  copy.DisplayPos = source->DisplayPos;
  copy.DisplaySize = source->DisplaySize;
  copy.FramebufferScale = source->FramebufferScale;
  copy.OwnerViewport = source->OwnerViewport;
  copy.Textures = nullptr;
  for (ImDrawList* list : source->CmdLists) {
    ImDrawList* clone = list->CloneOutput();
    impl->lists.push_back(clone);
    copy.CmdLists.push_back(clone);
  }
  copy.CmdListsCount = copy.CmdLists.Size;
  // A changed texture is tested first: one destroyed since has no identifier left to compare.
  const ImDrawData* previous = g_previous.get();
  const bool same = !g_textures_changed && previous != nullptr && same_output(copy, *previous);
  g_textures_changed = false;
  if (!same) ++g_content;
  impl->content = g_content;
  impl->steady = same;
  impl->bounds = draw_bounds(copy);
  DrawData data(std::move(impl));
  g_previous = data;
  return data;
}

bool is_empty(const DrawData& data) {
  const ImDrawData* d = data.get();
  return d == nullptr || d->CmdListsCount == 0;
}

void draw(const DrawData& data, WGPURenderPassEncoder pass) {
  if (is_empty(data)) {
    return;
  }
  ImDrawData* d = data.get();
  wgpuRenderPassEncoderPushDebugGroup(pass, gfx::wgpu_label("Nimbus: Dear Imgui"));
  ImGui_ImplWGPU_RenderDrawData(d, pass);
  wgpuRenderPassEncoderPopDebugGroup(pass);
}

void retire(DrawData&& data) {
  std::lock_guard lock(g_retired_lock);
  g_retired.push_back(std::move(data));
}

void shutdown() {
  g_previous = DrawData();
  g_textures_changed = true;
  release_layer();
  destroy_retired();
  if (g_input_layer != 0) {
    call_hook(services().remove_input_layer, g_input_layer);
    g_input_layer = 0;
  }
  services().gui_process_event = nullptr;
  services().gui_set_cursor_hidden = nullptr;
  if (!has_context()) {
    return;
  }
  if (g_wgpu_started) {
    ImGui_ImplWGPU_Shutdown();
    g_wgpu_started = false;
  }
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  g_wgpu_views.clear();
  g_wgpu_textures.clear();
  g_last_scale = 0.0f;
}

void process_event(const SDL_Event& event) {
  if (!has_context()) {
    return;
  }
  ImGui_ImplSDL3_ProcessEvent(&event);
}

void set_cursor_locked(bool locked) {
  if (!has_context()) {
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  if (locked) {
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) == 0) {
      io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
      g_cursor_lock_set = true;
    }
  } else if (g_cursor_lock_set) {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    g_cursor_lock_set = false;
  }
}

uint64_t add_texture(uint32_t width, uint32_t height, const uint8_t* rgba) {
  WGPUDevice device = gpu::device();
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gfx::wgpu_label("imgui texture");
  descriptor.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = WGPUTextureFormat_RGBA8Unorm;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  auto texture = gfx::Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(device, &descriptor));
  WGPUTextureViewDescriptor viewDescriptor{};
  viewDescriptor.label = gfx::wgpu_label("imgui texture view");
  viewDescriptor.format = WGPUTextureFormat_RGBA8Unorm;
  viewDescriptor.dimension = WGPUTextureViewDimension_2D;
  viewDescriptor.mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
  viewDescriptor.arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
  auto view = gfx::Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(texture.get(), &viewDescriptor));

  const uint32_t rowBytes = gfx::copy_row_pitch(width * 4);
  WGPUBufferDescriptor bufferDescriptor{};
  bufferDescriptor.label = gfx::wgpu_label("imgui texture upload buffer");
  bufferDescriptor.usage = WGPUBufferUsage_CopySrc;
  bufferDescriptor.size = uint64_t(rowBytes) * height;
  bufferDescriptor.mappedAtCreation = 1;
  auto buffer = gfx::Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &bufferDescriptor));
  auto* mapped = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer.get(), 0, bufferDescriptor.size));
  for (uint32_t y = 0; y < height && mapped != nullptr; ++y) {
    std::memcpy(mapped + size_t(y) * rowBytes, rgba + size_t(y) * width * 4, size_t(width) * 4);
  }
  gfx::render_worker::submit_task([buffer, texture, rowBytes, width, height] {
    wgpuBufferUnmap(buffer.get());
    WGPUCommandEncoderDescriptor encoderDescriptor{};
    encoderDescriptor.label = gfx::wgpu_label("imgui texture upload encoder");
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(gpu::device(), &encoderDescriptor);
    WGPUTexelCopyBufferInfo source{};
    source.buffer = buffer.get();
    source.layout.bytesPerRow = rowBytes;
    source.layout.rowsPerImage = height;
    WGPUTexelCopyTextureInfo destination{};
    destination.texture = texture.get();
    const WGPUExtent3D extent{width, height, 1};
    wgpuCommandEncoderCopyBufferToTexture(encoder, &source, &destination, &extent);
    WGPUCommandBufferDescriptor commandDescriptor{};
    commandDescriptor.label = gfx::wgpu_label("imgui texture upload command buffer");
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, &commandDescriptor);
    wgpuQueueSubmit(gpu::queue(), 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
  });
  const uint64_t id = reinterpret_cast<uint64_t>(view.get());
  g_wgpu_textures.push_back(std::move(texture));
  g_wgpu_views.push_back(std::move(view));
  g_textures_changed = true;
  return id;
}

}  // namespace nimbus::imgui

uint64_t nimbus_api_add_gui_texture(uint32_t width, uint32_t height, const uint8_t* rgba) {
  return nimbus::imgui::add_texture(width, height, rgba);
}

// The library's file functions, through the layer's SDL streams.
ImFileHandle ImFileOpen(const char* filename, const char* mode) { return nimbus::io::gui_file_open(filename, mode); }
bool ImFileClose(ImFileHandle file) { return nimbus::io::gui_file_close(file); }
unsigned long long ImFileGetSize(ImFileHandle file) {
  return static_cast<unsigned long long>(nimbus::io::gui_file_size(file));
}
unsigned long long ImFileRead(void* data, unsigned long long size, unsigned long long count, ImFileHandle file) {
  return nimbus::io::gui_file_read(data, size, count, file);
}
unsigned long long ImFileWrite(const void* data, unsigned long long size, unsigned long long count,
                               ImFileHandle file) {
  return nimbus::io::gui_file_write(data, size, count, file);
}
