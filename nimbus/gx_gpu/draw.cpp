// Draw submission: sizing and pushing vertex data, index generation, merging, array uploads, and
// the pipeline, texture bind group, uniform block and fog range table of each draw.
#include "nimbus/gx_gpu/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "nimbus/gx_gpu/gx_pipeline.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gx_gpu/texture_binding.h"
#include "nimbus/gx/decode.h"
#include "nimbus/gx/pipeline_config.h"
#include "nimbus/gx/shader_info.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/stream.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Turns each decoded primitive into a recorded draw, or into more vertices and indices on the draw
// recorded just before it. submit_draw checks the frame's budget, pushes the vertex bytes and then
// either calls try_merge or goes on to record_draw. record_draw refreshes whatever the dirty bits
// and the values remembered in g_draw show to be stale, in the order pipeline, textures, uniforms,
// fog table, because an earlier step can make a later one stale. The ranges in g_draw point into
// per-frame buffers, so reset_frame_draw_state has to run between frames.
constexpr Logger kFifoLog{"nimbus::gx::fifo"};

struct FogRangeKey {
  uint16_t table[10];
  float center;
  float viewportWidth;
  uint32_t targetWidth;
  bool operator==(const FogRangeKey&) const = default;
};
static_assert(sizeof(FogRangeKey) == 32);

// What the last recorded draw left behind, so that the next one rebuilds only what changed. A
// uniform or array-table range of size 0 means that nothing was pushed yet this frame; the fog
// range counts only while fogKeyValid is set.
struct DrawState {
  PipelineConfig config;
  ShaderInfo info;
  uint64_t pipeline = 0;
  bool pipelineValid = false;
  uint32_t lastVertexFormat = 8;
  uint32_t lastPrimitiveClass = 0xFF;
  uint64_t lastTargetLayout = 0;
  uint64_t bindGroup = 0;
  uint64_t textureGeneration = 0;
  gfx::Range uniformRange;
  gfx::Range fogRange;
  FogRangeKey fogKey{};
  bool fogKeyValid = false;
  uint32_t arrayStarts[12] = {};
  gfx::Range arrayStartsRange;
  uint32_t lastDrawFormat = 8;
  std::vector<uint16_t> newIndices;
  std::vector<uint16_t> mergeIndices;
  std::vector<uint8_t> uniformScratch;
  std::deque<std::pair<FogRangeKey, std::vector<float>>> fogCache;  // oldest first, at most 32
  uint32_t primitives = 0;
};

DrawState g_draw;

bool big_draws_enabled() {
  static const bool enabled = std::getenv("NIMBUS_BIGDRAWS") != nullptr;
  return enabled;
}

// Class 0 is drawn as a triangle list, and only it can be merged or skipped by culling. Lines,
// line strips and points have classes of their own because they are drawn as instances of one
// quad.
uint32_t primitive_class(uint32_t primitive) {
  switch (primitive) {
    case kLines: return 1;
    case kLineStrip: return 2;
    case kPoints: return 3;
    default: return 0;
  }
}

// Offset in the low half, size in the high half: offset 0x100 and size 0x20 give
// 0x0000002000000100. A non-empty range at offset 0 is still nonzero, which lets upload_arrays
// read 0 as "not uploaded".
uint64_t pack(gfx::Range r) { return uint64_t{r.offset} | uint64_t{r.size} << 32; }
gfx::Range unpack(uint64_t v) { return {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)}; }

gfx::Range push_indices(const std::vector<uint16_t>& indices, uint32_t alignment) {
  return gfx::push_indices(indices.data(), indices.size() * 2, alignment);
}

const void* host_bytes(uint64_t address, uint64_t size) {
  if (const auto host = processor_calls().host_bytes) return host(address, size);
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
}

// Storage bytes upload_arrays is about to push: the arrays the draw reads that this frame has not
// uploaded yet, each with its alignment.
uint64_t pending_array_bytes() {
  // The conditions here must match those in upload_arrays, or the budget is checked against the
  // wrong size. One full alignment step per array is an upper bound on its padding.
  const DecodedGXState& s = decoded_state();
  const uint64_t alignment = gfx::shared_resources().limits.minStorageBufferOffsetAlignment;
  uint64_t total = 0;
  for (uint32_t a = kAttrPos; a <= kAttrTex7; ++a) {
    if (s.vertexDesc[a] != kIndex8 && s.vertexDesc[a] != kIndex16) continue;
    const VertexArray& array = s.arrays[a];
    if (array.uploaded == 0 && array.size != 0) total += array.size + alignment;
  }
  return total;
}

// The storage offsets of the arrays the draw reads, and where their table lies.
uint32_t upload_arrays(DrawImmediates& imm) {
  DecodedGXState& s = decoded_state();
  bool any = false;
  for (uint32_t a = kAttrPos; a <= kAttrTex7; ++a) {
    if (s.vertexDesc[a] != kIndex8 && s.vertexDesc[a] != kIndex16) continue;
    VertexArray& array = s.arrays[a];
    if (array.uploaded == 0 && array.size != 0) {
      const void* bytes = host_bytes(array.base, array.size);
      // A null result leaves uploaded at 0: this draw gets offset 0 for the array, and the next
      // recorded draw that reads it tries again.
      if (bytes != nullptr) array.uploaded = pack(gfx::push_storage(bytes, array.size));
    }
    imm.arrayStarts[a - kAttrPos] = unpack(array.uploaded).offset;
    any = true;
  }
  if (!any) return 0;
  // The offset table is pushed again only if it differs from the last one or none was pushed this
  // frame, so consecutive draws with the same arrays share one copy.
  if (g_draw.arrayStartsRange.size == 0 || std::memcmp(g_draw.arrayStarts, imm.arrayStarts, sizeof(imm.arrayStarts)) != 0) {
    std::memcpy(g_draw.arrayStarts, imm.arrayStarts, sizeof(imm.arrayStarts));
    g_draw.arrayStartsRange = gfx::push_storage(imm.arrayStarts, sizeof(imm.arrayStarts));
  }
  return g_draw.arrayStartsRange.offset / 4;
}

FogRangeKey fog_range_key(uint32_t targetWidth) {
  FogRangeKey key{};
  std::memcpy(key.table, decoded_state().fogRangeTable, sizeof(key.table));
  key.center = fog_range_center();
  key.viewportWidth = std::max(1.0f, viewport_state().targetViewport.width);
  key.targetWidth = targetWidth;
  return key;
}

// Places each column's centre in viewport space (-1 to 1) relative to the fog centre and returns
// sqrt(k * k + x * x) / k, with k interpolated from the key's table. With k = 1 the factor is 1 at
// x = 0 and about 1.414 at x = 1.
std::vector<float> compute_fog_range(const FogRangeKey& key) {
  float k[12];
  // The entries of each pair change places: k[0] comes from table[1], k[1] from table[0]. They are
  // in units of 1/64, so 64 means 1.0. k[10] and k[11] stay unset; both indices below stop at 9.
  for (uint32_t m = 0; m < 5; ++m) {
    k[2 * m] = static_cast<float>(key.table[2 * m + 1]) / 64.0f;
    k[2 * m + 1] = static_cast<float>(key.table[2 * m]) / 64.0f;
  }
  std::vector<float> table(key.targetWidth);
  for (uint32_t i = 0; i < key.targetWidth; ++i) {
    const float x = (static_cast<float>(i) + 0.5f) / key.viewportWidth * 2.0f - 1.0f - key.center;
    // Position 9 is the centre and 0 the edge or beyond: x = 0.5 gives p = 4.5, halfway between
    // k[4] and k[5].
    const float p = std::clamp(9.0f - 9.0f * std::fabs(x), 0.0f, 9.0f);
    const auto lo = static_cast<uint32_t>(std::floor(p));
    const uint32_t hi = std::min(lo + 1, 9u);
    const float t = p - static_cast<float>(lo);
    const float kk = std::max(k[lo] + (k[hi] - k[lo]) * t, 0.000001f);
    table[i] = std::sqrt(kk * kk + x * x) / kk;
  }
  return table;
}

void update_fog_range() {
  const uint32_t width = gfx::active_target_size().first;
  const FogRangeKey key = fog_range_key(width);
  // The frame reset clears fogKeyValid, so an unchanged key is still pushed once per frame; the
  // cache spares the computation, not the upload.
  if (g_draw.fogKeyValid && key == g_draw.fogKey) return;
  auto it = std::find_if(g_draw.fogCache.begin(), g_draw.fogCache.end(), [&](const auto& e) { return e.first == key; });
  if (it == g_draw.fogCache.end()) {
    if (g_draw.fogCache.size() == 32) g_draw.fogCache.pop_front();
    g_draw.fogCache.emplace_back(key, compute_fog_range(key));
    it = g_draw.fogCache.end() - 1;
  }
  g_draw.fogRange = gfx::push_storage(it->second.data(), it->second.size() * sizeof(float));
  g_draw.fogKey = key;
  g_draw.fogKeyValid = true;
}

void push_uniform_block() {
  BoundTextureSize textures[8] = {};
  for (uint32_t n = 0; n < 8; ++n) {
    const gfx::BoundTexture& slot = gfx::bound_texture(n);
    if (slot.texture == nullptr) continue;
    textures[n] = {gfx::effective_width(slot.binding), gfx::effective_height(slot.binding), slot.texture->width,
                   slot.texture->mipsDiffer};
  }
  build_uniform_data(g_draw.config.shader, g_draw.info, textures, g_draw.uniformScratch);
  g_draw.uniformRange = gfx::push_uniform(g_draw.uniformScratch.data(), g_draw.uniformScratch.size());
}

// Extends the last recorded draw in place. can_merge must have accepted the pair first, as the
// last draw is not checked for null here. Only vertexSize grows, so the new bytes must directly
// follow the old ones; submit_draw pushes them without alignment for that reason. Example: 3
// triangle vertices followed by a quad become 7 vertices with the indices 0 1 2, 3 4 5, 5 6 3.
bool try_merge(uint32_t primitive, uint32_t count, gfx::Range verts) {
  auto* p = static_cast<GXDrawCommand*>(gfx::last_gx_draw());
  std::vector<uint16_t>& scratch = g_draw.mergeIndices;
  scratch.clear();
  uint32_t indexCount = p->indexCount;
  const bool hadIndices = p->indexCount != 0;
  // Plain concatenation holds only for triangles after whole triangles: vertices left over from an
  // incomplete triangle would begin the next one.
  const bool indexed = hadIndices || primitive != kTriangles || p->vertexCount % 3 != 0;
  gfx::Range indices;
  if (indexed) {
    // The earlier draw had no indices, so its whole triangles are indexed first. If it had 4
    // vertices this gives 0 1 2, and a triangle merged after it uses 4 5 6, passing over the stray
    // vertex 3.
    if (!hadIndices) indexCount = generate_indices(scratch, kTriangles, 0, p->vertexCount);
    indexCount += generate_indices(scratch, primitive, p->vertexCount, count);
    // Added indices must continue the existing run without padding; only a run that starts here is
    // aligned.
    if (!scratch.empty()) indices = push_indices(scratch, hadIndices ? 0 : 4);
    scratch.clear();
    if (indexCount == 0) p->instanceCount = 0;  // no whole triangle in either
  }
  p->vertexSize += verts.size;
  if (indices.size != 0) {
    if (p->indexSize == 0) {
      p->indexOffset = indices.offset;
      p->indexSize = indices.size;
    } else {
      p->indexSize += indices.size;
    }
  }
  // Vertices that produced no index count too, because the next merge takes this as its first
  // vertex number.
  p->vertexCount += count;
  p->indexCount = indexCount;
  gfx::note_merged_draw();
  return true;
}

bool can_merge(uint32_t primitive, uint32_t format, uint32_t count) {
  if (decoded_state().dirty != 0 || g_draw.textureGeneration != gfx::texture_binding_generation() ||
      format != g_draw.lastDrawFormat || g_draw.lastPrimitiveClass != 0 ||
      primitive_class(primitive) != 0) {
    return false;
  }
  const auto* p = static_cast<const GXDrawCommand*>(gfx::last_gx_draw());
  // A full draw's highest index is 65535, the last that fits 16 bits. 65000 vertices plus 600
  // would pass the limit, so the 600 start a new draw.
  return p != nullptr && p->instanceCount == 1 && p->vertexCount + count <= kMaxMergedVertices;
}

}  // namespace

uint32_t generate_indices(std::vector<uint16_t>& out, uint32_t primitive, uint32_t b, uint32_t n) {
  const size_t before = out.size();
  const auto add = [&](uint32_t v) { out.push_back(static_cast<uint16_t>(v)); };
  switch (primitive) {
    case kQuads:
      for (uint32_t g = 0; 4 * g + 3 < n; ++g) {
        const uint32_t v = b + 4 * g;
        for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) add(v + i);
      }
      break;
    case kTriangles:
      for (uint32_t i = 0; i < n - n % 3; ++i) add(b + i);
      break;
    case kTriangleStrip:
      for (uint32_t i = 2; i < n; ++i) {
        if (i == 2) {
          add(b), add(b + 1), add(b + 2);
        } else if ((i & 1) != 0) {
          // Odd triangles swap their first two vertices to keep the winding of the even ones: from
          // b = 0 the strip gives 0 1 2, then 2 1 3, then 2 3 4.
          add(b + i - 1), add(b + i - 2), add(b + i);
        } else {
          add(b + i - 2), add(b + i - 1), add(b + i);
        }
      }
      break;
    case kTriangleFan:
      for (uint32_t i = 2; i < n; ++i) add(b), add(b + i - 1), add(b + i);
      break;
    case kLines:
    case kLineStrip:
    case kPoints:
      // The corners of one quad, whatever b and n are; record_draw sets an instance for each line,
      // segment or point.
      for (uint32_t i : {0u, 1u, 3u, 3u, 2u, 0u}) add(i);
      break;
    default: log_fatal(kFifoLog, "unsupported primitive type {}", primitive);
  }
  return static_cast<uint32_t>(out.size() - before);
}

void submit_draw(const DrawRequest& r) {
  if (gfx::recording_state().currentPacket == nullptr) {
    // No pass to draw into, and no targets to make its pipeline for: the state stays dirty for the
    // next draw.
    log(kFifoLog, LogLevel::Warning, "GX draw of {} vertices outside a recorded frame: skipped", r.vertexCount);
    return;
  }
  DecodedGXState& s = decoded_state();
  const uint64_t bytes = uint64_t{r.vertexCount} * r.vertexSize;
  // Every face culled: WebGPU has no such mode, so triangles draw nothing and make no pipeline.
  const bool allCulled = s.cullMode == 3;
  if (r.indices != nullptr) {
    // GX_NIMBUS_DRAW_INDEXED: its own index list, never merged.
    if (allCulled) return;
    if (!gfx::frame_draw_budget(bytes, uint64_t{r.indexCount} * 2, pending_array_bytes())) return;
    const gfx::Range verts = gfx::push_verts(r.vertices, bytes, 4);
    std::vector<uint16_t>& scratch = g_draw.newIndices;
    scratch.resize(r.indexCount);
    std::memcpy(scratch.data(), r.indices, size_t{r.indexCount} * 2);
    const gfx::Range indices = push_indices(scratch, 4);
    scratch.clear();
    record_draw(kTriangles, r.format, r.vertexCount, pack(verts), pack(indices), r.indexCount);
    return;
  }
  const uint32_t cls = primitive_class(r.primitive);
  if (big_draws_enabled()) {
    if (++g_draw.primitives % 5000 == 0) {
      std::fprintf(stderr, "[nimbus] %u draws so far, this one %u vertices x %u bytes\n", g_draw.primitives,
                   r.vertexCount, r.vertexSize);
    }
    if (bytes > 0x100000) {
      std::fprintf(stderr, "[nimbus] big draw: %u vertices x %u bytes (fmt %u)\n", r.vertexCount, r.vertexSize,
                   r.format);
    }
  }
  // Lines and points have no faces to cull, so they go on.
  if (cls == 0 && allCulled) return;
  const bool merge = can_merge(r.primitive, r.format, r.vertexCount);
  // At most three indices a vertex, and a merge may first index the draw it joins.
  uint64_t indexBytes = r.primitive != kTriangles || merge ? (uint64_t{r.vertexCount} * 3 + 6) * 2 : 0;
  if (merge) indexBytes += uint64_t{static_cast<const GXDrawCommand*>(gfx::last_gx_draw())->vertexCount} * 2;
  // Asked before the first push, so a refused draw writes nothing and leaves the dirty bits for
  // the next one.
  if (!gfx::frame_draw_budget(bytes, indexBytes, pending_array_bytes())) return;
  const gfx::Range verts = gfx::push_verts(r.vertices, bytes, merge ? 0 : 4);
  if (merge) {
    try_merge(r.primitive, r.vertexCount, verts);
    return;
  }
  gfx::Range indices;
  uint32_t indexCount = 0;
  if (r.primitive != kTriangles) {
    std::vector<uint16_t>& scratch = g_draw.newIndices;
    scratch.clear();
    indexCount = generate_indices(scratch, r.primitive, 0, r.vertexCount);
    indices = push_indices(scratch, 4);
    scratch.clear();
  }
  record_draw(r.primitive, r.format, r.vertexCount, pack(verts), pack(indices), indexCount);
}

void record_draw(uint32_t primitive, uint32_t format, uint32_t vertexCount, uint64_t vertexRange, uint64_t indexRange,
                 uint32_t indexCount) {
  DecodedGXState& s = decoded_state();
  GXDrawCommand c;
  c.immediates.arrayBase = upload_arrays(c.immediates);
  const gfx::RenderTargetLayout layout = gfx::current_render_target_layout();
  const uint32_t cls = primitive_class(primitive);
  if (!g_draw.pipelineValid || (s.dirty & kDirtyPipeline) != 0 || format != g_draw.lastVertexFormat ||
      cls != g_draw.lastPrimitiveClass || layout.hash != g_draw.lastTargetLayout) {
    const bool wasValid = g_draw.pipelineValid;
    const uint32_t oldMaps = g_draw.info.texMaps;
    const uint32_t oldIndMaps = g_draw.info.indTexMaps;
    gfx::populate_pipeline_config(g_draw.config, primitive, format);
    g_draw.info = compute_shader_info(g_draw.config.shader);
    g_draw.pipeline = gfx::resolve_gx_pipeline(&g_draw.config, sizeof(g_draw.config));
    g_draw.lastVertexFormat = format;
    g_draw.lastPrimitiveClass = cls;
    g_draw.lastTargetLayout = layout.hash;
    g_draw.pipelineValid = true;
    // The uniform block is built from the new config and shader info, so the old block no longer
    // fits.
    s.dirty = static_cast<uint8_t>((s.dirty & ~kDirtyPipeline) | kDirtyUniforms);
    if (!wasValid || oldMaps != g_draw.info.texMaps || oldIndMaps != g_draw.info.indTexMaps) {
      g_draw.textureGeneration = 0;
    }
  }
  // Read before binding: if binding moves the counter, the stored value no longer matches and the
  // next draw binds again.
  const uint64_t bindingGeneration = gfx::texture_binding_generation();
  if ((s.dirty & kDirtyTextures) != 0 || g_draw.textureGeneration != bindingGeneration) {
    gfx::bind_gx_textures(g_draw.info.texMaps | g_draw.info.indTexMaps);
    const uint64_t group = texture_bind_group(g_draw.info);
    // The uniform block carries the sizes of the bound textures, so another group needs another
    // block.
    if (group != g_draw.bindGroup) s.dirty |= kDirtyUniforms;
    g_draw.bindGroup = group;
    g_draw.textureGeneration = bindingGeneration;
    s.dirty &= static_cast<uint8_t>(~kDirtyTextures);
  }
  if ((s.dirty & kDirtyUniforms) != 0 || g_draw.uniformRange.size == 0) {
    push_uniform_block();
    s.dirty &= static_cast<uint8_t>(~kDirtyUniforms);
  }
  if ((g_draw.config.shader.drawFlags & kDrawFogRange) != 0) update_fog_range();
  s.dirty &= static_cast<uint8_t>(~kDirtyDraw);

  switch (primitive) {
    // One instance per line, segment or point: 5 vertices make 2 lines, 4 strip segments or 5
    // points. The test for 0 keeps the strip count from wrapping.
    case kLines: c.instanceCount = vertexCount / 2; break;
    case kLineStrip: c.instanceCount = vertexCount > 0 ? vertexCount - 1 : 0; break;
    case kPoints: c.instanceCount = vertexCount; break;
    // An indexed primitive without a whole triangle would otherwise draw its vertices as a list.
    default: c.instanceCount = primitive != kTriangles && indexCount == 0 ? 0 : 1; break;
  }
  g_draw.lastDrawFormat = format;
  const gfx::Range verts = unpack(vertexRange);
  const gfx::Range indices = unpack(indexRange);
  c.pipeline = g_draw.pipeline;
  c.bindGroup = g_draw.bindGroup;
  c.vertexOffset = verts.offset;
  c.vertexSize = verts.size;
  c.indexOffset = indices.offset;
  c.indexSize = indices.size;
  c.uniformOffset = g_draw.uniformRange.offset;
  c.uniformSize = g_draw.uniformRange.size;
  c.immediates.vtxStart = verts.offset;
  c.immediates.currentPnmtx = s.currentMatrix;
  // Stays 0 without the fog flag, since fogRange may then be empty or belong to an earlier draw.
  c.immediates.fogRangeBase =
      (g_draw.config.shader.drawFlags & kDrawFogRange) != 0 ? g_draw.fogRange.offset / 4 : 0;
  c.vertexCount = vertexCount;
  c.indexCount = indexCount;
  c.dstAlpha = s.dstAlpha;
  gfx::record_gx_draw(&c);
}

std::vector<float> fog_range_table(uint32_t targetWidth) { return compute_fog_range(fog_range_key(targetWidth)); }

void reset_frame_draw_state() {
  // The pipeline and the fog cache outlive the frame. The arrays' uploaded ranges belong to the
  // decoded state and are not cleared here.
  g_draw.textureGeneration = 0;
  g_draw.uniformRange = {};
  g_draw.fogRange = {};
  g_draw.fogKeyValid = false;
  g_draw.arrayStartsRange = {};
}

void reset_draw_state() { g_draw = DrawState{}; }

}  // namespace nimbus::gx
