// Frame-buffer copy execution: geometry, the copy texture pool and table, and the core's copy.
#include "nimbus/gx_gpu/efb_copy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nimbus/gfx/execute.h"
#include "nimbus/gx_gpu/gx_textures.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gx_gpu/texture_binding.h"
#include "nimbus/gx/copy_filter.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"
#include "nimbus/services.h"

namespace nimbus::gx {
namespace {

// Turns a frame-buffer copy into a split of the pass being recorded, with a pooled texture as its
// destination. execute_efb_copy takes a snapshot of the decoded state; inside a frame record_copy
// uses it at once, otherwise it waits in g_held until run_held_efb_copies is called with a frame
// open. record_copy works out the geometry, finds or makes the texture, records the split and then
// enters the texture in the copy table under its destination address.
constexpr Logger kEfbCopyLog{"nimbus::gx"};
constexpr uint32_t kCopyR8 = 40;

int32_t scaled(uint32_t v, float s, uint32_t limit) {
  return static_cast<int32_t>(std::clamp<long>(std::lround(static_cast<float>(v) * s), 0, static_cast<long>(limit)));
}

}  // namespace

// Scales the rectangle's edges, not its size, so that neighbouring copies meet without gap or
// overlap. At a scale of 1.5, source x 1 with width 1 covers 2 to 3, and x 2 with width 1 covers 3
// to 5.
CopyGeometry copy_geometry(const uint32_t source[4], uint32_t targetWidth, uint32_t targetHeight, uint32_t format,
                           Size L, Size T, int32_t mode) {
  CopyGeometry g{};
  const bool scaling = mode != kScaleOff && L.width != 0 && L.height != 0 && T.width != 0 && T.height != 0;
  const float sx = scaling ? static_cast<float>(T.width) / static_cast<float>(L.width) : 1.0f;
  const float sy = scaling ? static_cast<float>(T.height) / static_cast<float>(L.height) : 1.0f;
  if (scaling) {
    const int32_t x0 = scaled(source[0], sx, T.width);
    const int32_t y0 = scaled(source[1], sy, T.height);
    const int32_t x1 = scaled(source[0] + source[2], sx, T.width);
    const int32_t y1 = scaled(source[1] + source[3], sy, T.height);
    g.rect[0] = x0;
    g.rect[1] = y0;
    g.rect[2] = std::max(x1, x0) - x0;
    g.rect[3] = std::max(y1, y0) - y0;
  } else {
    for (int i = 0; i < 4; ++i) g.rect[i] = static_cast<int32_t>(source[i]);
  }
  uint32_t width = targetWidth;
  uint32_t height = targetHeight;
  if (scaling && targetWidth != 0 && targetHeight != 0) {
    width = static_cast<uint32_t>(std::max(1l, std::lround(static_cast<float>(targetWidth) * sx)));
    height = static_cast<uint32_t>(std::max(1l, std::lround(static_cast<float>(targetHeight) * sy)));
  }
  // A copy that keeps its size on an axis takes the rectangle's own extent, so texels map one to
  // one. In the example of x 1 and width 1, rounding the width alone would give 2 for a rectangle
  // 1 wide.
  g.width = targetWidth == source[2] && g.rect[2] > 0 ? static_cast<uint32_t>(g.rect[2]) : width;
  g.height = targetHeight == source[3] && g.rect[3] > 0 ? static_cast<uint32_t>(g.rect[3]) : height;
  // This format keeps the unscaled size, so a scaled target is sampled down to it. The sample
  // rectangle is left unrounded, and point sampling is chosen only when the copy itself does not
  // resize.
  if (format == kCopyR8) {
    g.width = targetWidth;
    g.height = targetHeight;
    g.pointSample = scaling && targetWidth == source[2] && targetHeight == source[3] && (sx != 1.0f || sy != 1.0f);
    g.sample[0] = static_cast<float>(source[0]) * sx;
    g.sample[1] = static_cast<float>(source[1]) * sy;
    g.sample[2] = static_cast<float>(source[2]) * sx;
    g.sample[3] = static_cast<float>(source[3]) * sy;
  }
  g.verticalRatio = L.height != 0 && T.height != 0 ? static_cast<float>(T.height) / static_cast<float>(L.height) : 1.0f;
  return g;
}

namespace {

// What a copy reads of the decoded state when it is triggered.
struct CopyInputs {
  uint64_t destination = 0;
  bool clear = false;
  CopyParameters copy;
  float clearColor[4] = {};
  uint32_t clearDepth = 0;
  bool colorUpdate = false, alphaUpdate = false, depthUpdate = false;
  uint32_t pixelFormat = 0;
  bool filterDisabled = false;
};

// Copies triggered while no frame was recorded, oldest first; owned by the FIFO processor, and by the
// frame begin while the processor is idle.
constexpr size_t kMaxHeldCopies = 64;
std::vector<CopyInputs> g_held;

// Copied by value, so a held copy keeps the registers of its trigger even if they change before
// the next frame. The target and logical sizes are not included: record_copy reads them when it
// runs.
CopyInputs inputs_now(uint64_t destination, bool clear) {
  const DecodedGXState& s = decoded_state();
  CopyInputs in;
  in.destination = destination;
  in.clear = clear;
  in.copy = s.copy;
  for (int i = 0; i < 4; ++i) in.clearColor[i] = s.clearColor[i];
  in.clearDepth = s.clearDepth;
  in.colorUpdate = s.colorUpdateEnabled != 0;
  in.alphaUpdate = s.alphaUpdateEnabled != 0;
  in.depthUpdate = s.depthUpdateEnabled != 0;
  in.pixelFormat = s.pixelFormat;
  in.filterDisabled = copy_filter_disabled().load();
  return in;
}

// `held`: the copy reads what the targets held when the last frame ended, ahead of the frame's clears.
void record_copy(const CopyInputs& in, bool held) {
  const CopyParameters& p = in.copy;
  const Size logical = logical_efb_size();
  const auto [tw, th] = gfx::active_target_size();
  const CopyGeometry g = copy_geometry(p.source, p.width, p.height, p.format, logical, {tw, th}, viewport_scale_mode());
  if (g.width == 0 || g.height == 0) {
    log(kEfbCopyLog, LogLevel::Warning, "EFB copy to {:#x} of size {}x{} skipped", in.destination, g.width, g.height);
    return;
  }

  gfx::CopyTexturePool& pool = gfx::copy_texture_pool();
  // Size and format are part of the key, so a copy to the same address after a resize gets another
  // texture.
  const gfx::CopyPoolKey key{in.destination, g.width, g.height, p.format};
  auto it = pool.find(key);
  if (it == pool.end()) {
    const auto converted = services().tex_copy_conv_is_converted_format;
    gfx::TextureRefPtr texture = converted != nullptr && converted(p.format)
                                     ? gfx::new_dynamic_texture_2d(g.width, g.height, p.format, "Copy Conv Texture")
                                     : gfx::new_render_texture(g.width, g.height, 6, "Resolved Texture");
    // The copy table keeps whatever it had for this destination.
    if (texture == nullptr) return;  // the texture layer logged why
    it = pool.emplace(key, gfx::CopyTexture{std::move(texture), 0}).first;
  }

  gfx::CopyParams params{};
  params.destination = it->second.texture;
  params.x = g.rect[0];
  params.y = g.rect[1];
  params.width = g.rect[2];
  params.height = g.rect[3];
  params.clearColor = in.clear && in.colorUpdate;
  params.clearAlpha = in.clear && in.alphaUpdate && in.pixelFormat == 1;
  params.clearDepth = in.clear && in.depthUpdate;
  for (int i = 0; i < 4; ++i) params.clearColorValue[i] = in.clearColor[i];
  // Depth is reversed: a 24-bit clear value of 0 becomes 1.0 and 16777215 becomes 0.0.
  params.clearDepthValue = 1.0f - static_cast<float>(in.clearDepth) / 16777215.0f;
  params.copyFormat = p.format;
  params.pixelFormat = in.pixelFormat;
  params.filter = gfx::is_depth_copy_format(p.format) || in.filterDisabled ? 0 : p.filter;
  params.filterStep = g.verticalRatio;
  params.pointSample = g.pointSample;
  for (int i = 0; i < 4; ++i) params.sample[i] = g.sample[i];
  if (held) {
    gfx::split_first_pass_for_held_copy(params);
  } else {
    gfx::split_pass_for_copy(params);
  }

  // Raised before the table is written, so the entry carries the new serial; a new texture starts
  // at 1.
  ++it->second.serial;
  gfx::copy_texture_table()[in.destination] = it->second;
  gfx::note_tlut_change();
}

}  // namespace

void execute_efb_copy(uint64_t destination, bool clear) {
  if (gfx::recording_state().currentPacket == nullptr) {
    // The frame buffer still holds the last frame: the copy reads it when the next frame begins,
    // before that frame clears it, as uploads made between frames join the next one.
    if (g_held.size() >= kMaxHeldCopies) {
      // With 64 copies waiting it is the newest that is lost; the older ones keep their order.
      log(kEfbCopyLog, LogLevel::Warning, "EFB copy to {:#x} outside a recorded frame: {} copies already wait, dropped",
          destination, g_held.size());
      return;
    }
    g_held.push_back(inputs_now(destination, clear));
    return;
  }
  record_copy(inputs_now(destination, clear), false);
}

void run_held_efb_copies() {
  if (gfx::recording_state().currentPacket == nullptr || g_held.empty()) return;
  // Moved into a local first, so g_held is already empty while the copies are recorded. The clear
  // is needed because a moved-from vector has no guaranteed content.
  const std::vector<CopyInputs> held = std::move(g_held);
  g_held.clear();
  for (const CopyInputs& in : held) record_copy(in, true);
}

size_t held_efb_copy_count() { return g_held.size(); }

void drop_held_efb_copies() { g_held.clear(); }

}  // namespace nimbus::gx
