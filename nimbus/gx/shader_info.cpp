// The usage summary of a pipeline key and the uniform block's bytes.
#include "nimbus/gx/shader_info.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Reduces a shader key to bit masks of the registers, channels, textures and matrices its pipeline
// reads, then uses those masks to size and fill the uniform block. compute_shader_info gathers the
// masks and derives the aligned size from them. build_uniform_data later walks the same masks and
// copies the matching values from the decoded GX and viewport state. uniform_data_size and
// build_uniform_data describe one layout twice, so a member added, dropped or resized in one must
// change in the other. The alignment is shared state and has to be set before the summaries that
// depend on it.
constexpr Logger kShaderInfoLog{"nimbus::gx"};

std::atomic<uint32_t> g_alignment{256};

uint32_t bits(uint32_t v) { return static_cast<uint32_t>(std::popcount(v)); }

// Channel ids whose rasterised colour reads no channel record.
bool reads_no_channel(uint32_t channel) { return channel == 255 || channel == 6 || channel == 7 || channel == 8; }

// Both indices are checked before the shifts, so a stage that names a map but leaves its
// coordinate at 255 ends in the fatal log.
void set_texture(ShaderInfo& info, uint32_t coord, uint32_t map) {
  if (coord >= 8) log_fatal(kShaderInfoLog, "texture coordinate {} out of range in shader info", coord);
  if (map >= 8) log_fatal(kShaderInfoLog, "texture map {} out of range in shader info", map);
  info.texCoords |= 1u << coord;
  info.texMaps |= 1u << map;
}

// Call it in stage order: a register counts as read from the uniform block only if no earlier
// write has set its bit in regsWritten.
void color_input(ShaderInfo& info, const TevStageKey& st, uint32_t input) {
  if (input <= 7) {
    // Two inputs share each register, so inputs 4 and 5 both give register 2.
    const uint32_t reg = input / 2;
    if ((info.regsWritten & (1u << reg)) == 0) info.regsFromUniform |= 1u << reg;
  } else if (input == 8 || input == 9) {
    if (st.texMap != 255) set_texture(info, st.texCoord, st.texMap);
  } else if (input == 10 || input == 11) {
    if (!reads_no_channel(st.channel)) info.channels |= 1u << channel_index(st.channel);
  } else if (input == 14) {
    // Only selections 12 to 31 read a konst colour, and they repeat over the four colours: 18
    // gives 18 % 4 = 2. Lower selections need no uniform data.
    if (st.konstColorSel >= 12 && st.konstColorSel <= 31) info.konstColors |= 1u << (st.konstColorSel % 4);
  }
}

// Same scheme as color_input, but with one input per register and konst selections that start at
// 16.
void alpha_input(ShaderInfo& info, const TevStageKey& st, uint32_t input) {
  if (input <= 3) {
    if ((info.regsWritten & (1u << input)) == 0) info.regsFromUniform |= 1u << input;
  } else if (input == 4) {
    if (st.texMap != 255) set_texture(info, st.texCoord, st.texMap);
  } else if (input == 5) {
    if (!reads_no_channel(st.channel)) info.channels |= 1u << channel_index(st.channel);
  } else if (input == 6) {
    if (st.konstAlphaSel >= 16 && st.konstAlphaSel <= 31) info.konstColors |= 1u << (st.konstAlphaSel % 4);
  }
}

uint32_t output_register(uint32_t reg) {
  if (reg > 3) log_fatal(kShaderInfoLog, "TEV output register {} out of range in shader info", reg);
  return 1u << reg;
}

// Three groups of ids share the same three matrices: 2, 6 and 10 all give bit 1. Any other id
// returns 0 and so asks for no matrix data.
uint32_t indirect_matrix_bit(uint32_t m) {
  if (m >= 1 && m <= 3) return 1u << (m - 1);
  if (m >= 5 && m <= 7) return 1u << (m - 5);
  if (m >= 9 && m <= 11) return 1u << (m - 9);
  return 0;
}

// Appends the bytes in host order and adds no padding; callers keep the 16-byte grouping
// themselves.
void put(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
void put_f(std::vector<uint8_t>& out, std::initializer_list<float> values) {
  for (float v : values) put(out, &v, 4);
}
void put_u(std::vector<uint8_t>& out, uint32_t v) { put(out, &v, 4); }

// Codes 1 to 5 double from 1/16 up to 1, so code 3 gives 1/4; code 0 and unknown codes give no
// offset.
float offset_scale(uint32_t code) {
  switch (code) {
    case 1: return 1.0f / 16.0f;
    case 2: return 1.0f / 8.0f;
    case 3: return 1.0f / 4.0f;
    case 4: return 1.0f / 2.0f;
    case 5: return 1.0f;
    default: return 0.0f;
  }
}

}  // namespace

// Summaries already computed keep the uniformSize they were given; only later calls to
// align_uniform see the new value.
void set_uniform_alignment(uint32_t alignment) { g_alignment.store(alignment); }

uint32_t align_uniform(uint32_t size) {
  const uint32_t a = g_alignment.load();
  // Rounds up by integer division, so the alignment need not be a power of two: 1680 at 256 gives
  // 1935 / 256 = 7, hence 1792. Zero means no rounding and also avoids a division by zero.
  return a == 0 ? size : (size + a - 1) / a * a;
}

// The alpha half of channel n lies at n + 2. An ambient colour is needed only when that half is
// lit and its source is 0, a material colour whenever its source is 0. Sizing and filling both ask
// here, so they agree on which members exist.
ChannelColorMembers channel_color_members(const ShaderKey& key, uint32_t n) {
  const ColorChannelKey& c = key.colorChannels[n];
  const ColorChannelKey& a = key.colorChannels[n + 2];
  return {c.lightingEnabled != 0 && c.ambSrc == 0, c.matSrc == 0, a.lightingEnabled != 0 && a.ambSrc == 0,
          a.matSrc == 0};
}

// Unaligned size. With no expansion, lighting, fog or other optional part, one register and one
// texture give 80 + 1440 + 16 + 128 + 16 = 1680 bytes.
uint32_t uniform_data_size(const ShaderKey& key, const ShaderInfo& info) {
  // Viewport sizes take 16 bytes and the projection 64; line or point expansion inserts another 16
  // between them.
  uint32_t size = info.expansion() != 0 ? 96 : 80;
  size += 1440;
  size += 16 * bits(info.regsFromUniform);
  if (info.lighting()) size += 656;
  for (uint32_t n = 0; n < 2; ++n) {
    if ((info.channels & (1u << n)) == 0) continue;
    const ChannelColorMembers m = channel_color_members(key, n);
    size += 16 * (m.colorAmbient + m.colorMaterial + m.alphaAmbient + m.alphaMaterial);
  }
  size += 16 * bits(info.konstColors);
  if (info.postMatrices != 0) size += 960;
  if (info.fog()) size += 80;
  size += 128;
  if (info.indMatrices != 0) size += 96;
  size += 16 * bits(info.texMaps);
  return size;
}

// The passes build on each other: TEV stages, then indirect stages, then texture generators, which
// may add coordinates and channels. Lighting, post matrices and finally the size are worked out
// from the completed masks.
ShaderInfo compute_shader_info(const ShaderKey& key) {
  ShaderInfo info;
  const uint32_t mode = key.expansion_mode();
  // The mode sits above the two low flag bits that are set further down, so mode 3 adds 12.
  if (mode != 0) info.flags |= mode << 2;
  for (uint32_t i = 0; i < 26; ++i) {
    const uint32_t t = key.attributes[i].type;
    // Type 1 counts only for the first nine attributes, types 2 and 3 for all 26.
    if ((i <= 8 && t == 1) || t == 2 || t == 3) info.attributes |= 1u << i;
  }
  const uint32_t stages = std::min<uint32_t>(key.tevStageCount, 16);
  for (uint32_t s = 0; s < stages; ++s) {
    const TevStageKey& st = key.tevStages[s];
    for (uint32_t input : {st.colorA, st.colorB, st.colorC, st.colorD}) color_input(info, st, input);
    info.regsWritten |= output_register(st.colorReg);
    for (uint32_t input : {st.alphaA, st.alphaB, st.alphaC, st.alphaD}) alpha_input(info, st, input);
    const uint32_t alphaOut = output_register(st.alphaReg);
    // A register first written by its alpha part still gets its start value from the block. If
    // stage 0 writes colour to 0 and alpha to 1, bit 1 is set here; if both go to 0, the colour
    // write has already set the bit and nothing is added.
    if ((info.regsWritten & alphaOut) == 0) info.regsFromUniform |= alphaOut;
    info.regsWritten |= alphaOut;
  }
  for (uint32_t s = 0; s < stages; ++s) {
    const TevStageKey& st = key.tevStages[s];
    if (st.indStage >= key.indirectStageCount) continue;
    // A stage with channel 7 or 8 needs its indirect texture even when it names no matrix.
    const bool used = st.indMatrix != 0 || st.channel == 7 || st.channel == 8;
    if (st.indMatrix != 0 || st.indWrapS != 0 || st.indWrapT != 0 || st.indAddPrev != 0) {
      if (st.texCoord != 255) {
        if (st.texCoord >= 8) log_fatal(kShaderInfoLog, "texture coordinate {} out of range in shader info", st.texCoord);
        info.texCoords |= 1u << st.texCoord;
      }
      if ((st.indMatrix != 0 || st.indAddPrev != 0) && st.texMap != 255) {
        if (st.texMap >= 8) log_fatal(kShaderInfoLog, "texture map {} out of range in shader info", st.texMap);
        info.texMaps |= 1u << st.texMap;
      }
    }
    if (used) {
      const IndirectStageKey& ind = key.indirectStages[st.indStage];
      info.indStages |= 1u << st.indStage;
      set_texture(info, ind.texCoord, ind.texMap);
      info.indTexMaps |= 1u << ind.texMap;
      info.indMatrices |= indirect_matrix_bit(st.indMatrix);
    }
  }
  // A bump generator adds its base coordinate, which may lie below it and have a base or a colour
  // source of its own: every coordinate added is visited, until none is left.
  for (uint32_t visited = 0; (info.texCoords & ~visited) != 0;) {
    const auto n = static_cast<uint32_t>(std::countr_zero(info.texCoords & ~visited));
    visited |= 1u << n;
    const TexGenKey& g = key.texGens[n];
    if (g.type >= 2 && g.type <= 9) {
      if (g.embossSource >= 8) log_fatal(kShaderInfoLog, "texture coordinate {} out of range in shader info", g.embossSource);
      info.texCoords |= 1u << g.embossSource;
      info.flags |= 2;
    }
    // Sources 19 and 20 read channels 0 and 1, so this must run before the lighting test below,
    // which looks only at channels already in the mask.
    if (g.source == 19 || g.source == 20) info.channels |= 1u << (g.source - 19);
  }
  for (uint32_t n = 0; n < 2; ++n) {
    if ((info.channels & (1u << n)) == 0) continue;
    if (key.colorChannels[n].lightingEnabled != 0 || key.colorChannels[n + 2].lightingEnabled != 0) info.flags |= 2;
  }
  for (uint32_t n = 0; n < 8; ++n) {
    if ((info.texCoords & (1u << n)) == 0) continue;
    const uint32_t pm = key.texGens[n].postMatrix;
    if (pm == 125) continue;
    // Ids advance by three per matrix: 64 gives 0, 70 gives 2 and 121 gives 19. An id below 64
    // wraps around here, but the check catches it before the shift.
    const uint32_t index = (pm - 64) / 3;
    if (pm < 64 || index > 19) log_fatal(kShaderInfoLog, "post-transform matrix {} out of range in shader info", pm);
    info.postMatrices |= 1u << index;
  }
  if (key.fogType != 0) info.flags |= 1;
  const uint32_t size = align_uniform(uniform_data_size(key, info));
  if (size > kMaxUniformSize) log_fatal(kShaderInfoLog, "Uniform size exceeds maximum: {} > {}", size, kMaxUniformSize);
  info.uniformSize = size;
  return info;
}

// Maps the centre from logical viewport pixels to a range of -1 to 1, then adds the target
// viewport's x offset at render scale. With both offsets 0 and a width of 640, a centre of 320
// gives 0.
float fog_range_center() {
  const DecodedGXState& s = decoded_state();
  const ViewportState& v = viewport_state();
  const float logicalWidth = std::max(1.0f, v.efbViewport.width);
  const float renderWidth = std::max(1.0f, v.targetViewport.width);
  return (static_cast<float>(s.fogRangeCenter) - v.efbViewport.x) / logicalWidth * 2.0f - 1.0f +
         v.targetViewport.x / renderWidth * 2.0f;
}

void fog_range_k(float out[12]) {
  const DecodedGXState& s = decoded_state();
  for (uint32_t m = 0; m < 5; ++m) {
    // Each pair of table entries is swapped on the way out, and 64 in the table becomes 1.0.
    out[2 * m] = static_cast<float>(s.fogRangeTable[2 * m + 1]) / 64.0f;
    out[2 * m + 1] = static_cast<float>(s.fogRangeTable[2 * m]) / 64.0f;
  }
  // Repeats the value of out[9] to fill the third group of four floats.
  out[10] = out[11] = static_cast<float>(s.fogRangeTable[8]) / 64.0f;
}

// `info` must come from the same `key`, as its masks decide which members are written. The output
// is not padded to info.uniformSize.
void build_uniform_data(const ShaderKey& key, const ShaderInfo& info, const BoundTextureSize textures[8],
                        std::vector<uint8_t>& out) {
  const DecodedGXState& s = decoded_state();
  const ViewportState& v = viewport_state();
  out.clear();
  put_f(out, {v.targetViewport.width, v.targetViewport.height});
  put_f(out, {v.efbViewport.width, v.efbViewport.height});
  const uint32_t mode = info.expansion();
  if (mode == 3) {
    // Size is in sixths of a pixel, so 12 gives 2.0. The constant 1.0 fills the slot that lines
    // use for the field factor, keeping one layout for both modes.
    put_f(out, {static_cast<float>(s.pointSize) / 6.0f, 1.0f, offset_scale(s.pointTexOffset)});
  } else if (mode != 0) {
    put_f(out, {static_cast<float>(s.lineWidth) / 6.0f, s.fieldFlag != 0 ? 0.5f : 1.0f,
                offset_scale(s.lineTexOffset)});
  }
  if (mode != 0) {
    uint32_t mask = 0;
    for (uint32_t n = 0; n < 8; ++n) {
      const TexCoordScale& c = s.texCoordScales[n];
      if ((mode == 3 ? c.pointOffset : c.lineOffset) != 0) mask |= 1u << n;
    }
    put_u(out, mask);
  }
  for (uint32_t r = 0; r < 4; ++r) {
    // Only row 2 is negated, in all four elements, so the matrix in the block differs from the
    // decoded one.
    const float sign = r == 2 ? -1.0f : 1.0f;
    put_f(out, {sign * s.projection[r][0], sign * s.projection[r][1], sign * s.projection[r][2],
                sign * s.projection[r][3]});
  }
  for (const MatrixSlot& m : s.matrices) put(out, m.pos, sizeof(m.pos));
  for (const auto& m : s.texMatrices) put(out, m, sizeof(m));
  for (const MatrixSlot& m : s.matrices) {
    // Normal matrix rows are padded to four floats, as WGSL aligns such rows to 16 bytes in
    // uniform data.
    for (uint32_t r = 0; r < 3; ++r) put_f(out, {m.nrm[r][0], m.nrm[r][1], m.nrm[r][2], 0.0f});
  }
  for (uint32_t r = 0; r < 4; ++r) {
    if ((info.regsFromUniform & (1u << r)) != 0) put(out, s.tevRegs[r], 16);
  }
  if (info.lighting()) {
    put(out, s.lights, sizeof(s.lights));
    // Four mask words fill the last 16 of the 656 bytes counted for lighting.
    for (uint32_t c = 0; c < 4; ++c) put_u(out, s.channelColors[c].lightMask);
  }
  for (uint32_t n = 0; n < 2; ++n) {
    if ((info.channels & (1u << n)) == 0) continue;
    const ChannelColorMembers m = channel_color_members(key, n);
    if (m.colorAmbient) put(out, s.channelColors[n].ambient, 16);
    if (m.colorMaterial) put(out, s.channelColors[n].material, 16);
    if (m.alphaAmbient) put(out, s.channelColors[n + 2].ambient, 16);
    if (m.alphaMaterial) put(out, s.channelColors[n + 2].material, 16);
  }
  for (uint32_t k = 0; k < 4; ++k) {
    if ((info.konstColors & (1u << k)) != 0) put(out, s.konstColors[k], 16);
  }
  if (info.postMatrices != 0) put(out, s.postMatrices, sizeof(s.postMatrices));
  if (info.fog()) {
    put(out, s.fogRgba, 16);
    put_f(out, {s.fogParamA, s.fogParamB, s.fogParamC, fog_range_center()});
    float k[12];
    fog_range_k(k);
    put(out, k, sizeof(k));
  }
  for (const TexCoordScale& c : s.texCoordScales) {
    // The state holds each scale less one: 255 stands for 256. All eight entries are written,
    // whatever texCoords says.
    put_f(out, {static_cast<float>(c.scaleS) + 1.0f, static_cast<float>(c.scaleT) + 1.0f, 0.0f, 0.0f});
  }
  if (info.indMatrices != 0) {
    for (const IndMatrix& m : s.indMatrices) {
      // Eight floats per matrix, with the exponent already expanded: -2 is stored as 0.25.
      put_f(out, {m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], std::ldexp(1.0f, m.scaleExponent), 0.0f});
    }
  }
  for (uint32_t n = 0; n < 8; ++n) {
    if ((info.texMaps & (1u << n)) == 0) continue;
    const GXTextureObject& t = s.textureMaps[n];
    const BoundTextureSize& bound = textures[n];
    const bool noImage = t.image0 == 0xFFFFFFFF;
    // The bound size wins. Otherwise image0 holds width and height less one in ten bits each, so
    // 63 | 31 << 10 means 64 by 32. With no image the size stays 0.
    const uint32_t width = bound.width != 0 ? bound.width : noImage ? 0 : (t.image0 & 0x3FF) + 1;
    const uint32_t height = bound.height != 0 ? bound.height : noImage ? 0 : ((t.image0 >> 10) & 0x3FF) + 1;
    // The int8_t cast keeps the sign of the bias, which counts in 1/32 steps: 0xF0 is -16 and
    // gives -0.5.
    float bias = static_cast<float>(static_cast<int8_t>((t.mode0 >> 9) & 0xFF)) / 32.0f;
    if (bound.mipsDiffer) {
      const float scaleY = v.targetViewport.height / std::max(1.0f, v.efbViewport.height);
      const float scaleX = v.targetViewport.width / std::max(1.0f, v.efbViewport.width);
      const float ratio = static_cast<float>(bound.textureWidth) / std::max(1.0f, static_cast<float>(width));
      // Offsets the bias by render scale against texture scale. Rendering at twice the size with a
      // texture of unchanged width adds log2(2 / 1) = 1; a texture twice as wide adds 0. The lower
      // bound on ratio prevents a division by zero.
      bias += std::log2(std::min(scaleY, scaleX) / std::max(0.001f, ratio));
    }
    put_f(out, {static_cast<float>(width), static_cast<float>(height), bias, 0.0f});
  }
}

}  // namespace nimbus::gx
