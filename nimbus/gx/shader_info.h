// What a GX pipeline's shader uses (ShaderInfo), and the uniform block that the draw path fills
// and the generated shader declares: the same members in the same order, under the same
// conditions.
#pragma once

#include <cstdint>
#include <vector>

#include "nimbus/gx/pipeline_config.h"

namespace nimbus::gx {

struct ShaderInfo {
  uint32_t texCoords = 0;       // 0: texture coordinates sampled
  uint32_t texMaps = 0;         // 1: texture maps sampled
  uint32_t konstColors = 0;     // 2
  uint32_t channels = 0;        // 3: colour channels used
  uint32_t regsFromUniform = 0; // 4: TEV registers whose start value comes from the block
  uint32_t regsWritten = 0;     // 5
  uint32_t postMatrices = 0;    // 6
  uint32_t attributes = 0;      // 7: attributes that need an array or a matrix index
  uint32_t indStages = 0;       // 8
  uint32_t indTexMaps = 0;      // 9
  uint32_t indMatrices = 0;     // 10
  uint32_t uniformSize = 0;     // 11: rounded to the uniform offset alignment
  uint32_t flags = 0;           // 12: see below

  uint32_t word(uint32_t index) const { return (&texCoords)[index]; }
  bool fog() const { return (flags & 1) != 0; }
  bool lighting() const { return (flags & 2) != 0; }
  uint32_t expansion() const { return (flags >> 2) & 3; }
};
static_assert(sizeof(ShaderInfo) == 13 * 4);

inline constexpr uint32_t kMaxUniformSize = 3840;

// Pure function of the key; fatal for out-of-range indices and for a block above 3840 bytes.
ShaderInfo compute_shader_info(const ShaderKey& key);
// The unrounded size of the block the info describes (what build_uniform_data writes).
uint32_t uniform_data_size(const ShaderKey& key, const ShaderInfo& info);

// The device's uniform-buffer offset alignment that sizes are rounded to (set at start-up).
void set_uniform_alignment(uint32_t alignment);
uint32_t align_uniform(uint32_t size);

// Which channel colours of channel n (0, 1) the block carries; one flag per member in order:
// colour ambient, colour material, alpha ambient, alpha material.
struct ChannelColorMembers {
  bool colorAmbient, colorMaterial, alphaAmbient, alphaMaterial;
};
ChannelColorMembers channel_color_members(const ShaderKey& key, uint32_t channel);

// What the block reads of the texture bound to map n.
struct BoundTextureSize {
  uint32_t width = 0;          // 0: from the map's image word
  uint32_t height = 0;
  uint32_t textureWidth = 0;   // the GPU texture's own width (0: none)
  bool mipsDiffer = false;
};

// Writes the block's members in order from the decoded GX state and the viewport state; the
// result has exactly uniform_data_size bytes. textures: the eight texture maps.
void build_uniform_data(const ShaderKey& key, const ShaderInfo& info, const BoundTextureSize textures[8],
                        std::vector<uint8_t>& out);

// The fog block's range centre and its 12 range_k floats (also the table of the fog range).
float fog_range_center();
void fog_range_k(float out[12]);

}  // namespace nimbus::gx
