// The WGSL generator of GX pipelines: one module per shader key, output mode and normal location,
// with the entry points vs_main and fs_main. Text is built from the key alone (pure and
// reentrant); the device only compiles it. Also the expression helpers the generator's pieces
// share, which the tests check one by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nimbus/gx/pipeline_config.h"
#include "nimbus/gx/shader_info.h"

namespace nimbus::gx {

// Output modes (PipelineVariant::mode).
inline constexpr uint8_t kOutputNormal = 0;
inline constexpr uint8_t kOutputOpaqueAlpha = 1;
inline constexpr uint8_t kOutputDualSource = 2;

// Size of the immediate data the GX pipelines declare: vtx_start, current_pnmtx, fog_range_base
// and array_base (the word in abuf where the twelve array starts of the draw lie). The 64-byte
// block of the draw record keeps those starts as well; only these 16 bytes reach the shader,
// since the WebGPU implementation offers no more immediate data.
inline constexpr uint32_t kImmediateSize = 16;

std::string build_shader(const ShaderKey& key, uint8_t outputMode, int32_t normalLocation);
// "GX Shader {:x}" with the hash of the key, the normal location and the output mode.
std::string shader_label(const ShaderKey& key, int32_t normalLocation, uint8_t outputMode);

// ---- Expression helpers ----------------------------------------------------------------------------

// Per TEV register (GXTevRegID order): the last write of the colour / alpha part was clamped.
struct TevClampFlags {
  bool color[4] = {};
  bool alpha[4] = {};
};

std::string tev_color_arg(uint32_t input, uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage);
std::string tev_alpha_arg(uint32_t input, uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage);
std::string wrap_tev_color_input(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage, uint32_t input,
                                 const TevClampFlags& flags);
std::string wrap_tev_alpha_input(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage, uint32_t input,
                                 const TevClampFlags& flags);
std::string tev_color_combiner(uint32_t op, const std::string& bias, const std::string& scale, bool clamp,
                               const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d);
std::string tev_alpha_combiner(uint32_t op, const std::string& bias, const std::string& scale, bool clamp,
                               const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d);
std::string tev_bias(uint32_t bias);
std::string tev_scale(uint32_t scale);

// A condition text with a known value: -1 decided at run time, 0 false, 1 true.
struct CondExpr {
  std::string text;
  int known = -1;
  bool operator==(const CondExpr&) const = default;
};
CondExpr alpha_comp(uint32_t compare, uint32_t reference);
CondExpr cond_and(const CondExpr& a, const CondExpr& b);
CondExpr cond_or(const CondExpr& a, const CondExpr& b);
CondExpr cond_ne(const CondExpr& a, const CondExpr& b);
CondExpr cond_eq(const CondExpr& a, const CondExpr& b);
CondExpr cond_not(const CondExpr& a);

std::string ind_tex_scale_expr(uint32_t scale);
std::string ind_tex_wrap_expr(uint32_t wrap, const std::string& expr);
std::string swap_component_letter(uint32_t channel);
bool is_bump_alpha_channel(uint32_t channel);
bool samples_texture(const TevStageKey& stage);
std::string ind_alpha(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& stage);

struct AttrAddress {
  std::string offset;
  std::string buffer;  // "vbuf" or "abuf"
  bool littleEndian;
};
AttrAddress attr_address(const VertexAttrKey& desc, uint32_t attr, const std::string& vertexIndex, uint32_t stride,
                         uint32_t extraInVertex, uint32_t extraInElement);
std::string attr_load(const ShaderKey& key, uint32_t attr, const std::string& vertexIndex);
std::string attr_load_nbt_slice(const ShaderKey& key, uint32_t slice, const std::string& vertexIndex);

// The whole function library.
const std::string& shader_library();
// The library functions `module` calls, with those they call in turn, in library order.
std::string library_for(std::string_view module);

}  // namespace nimbus::gx
