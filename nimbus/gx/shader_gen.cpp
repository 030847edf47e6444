// The WGSL generator: the module skeleton, the uniform block and bindings, the vertex stage
// (attribute fetch, position and normal, line and point expansion, colour-channel lighting,
// texture-coordinate generation), indirect texturing and sampling, the TEV stages, fog, alpha
// compare and the fragment outputs. One pass over the key fills separate pieces, which are then
// put into the template.
#include "nimbus/gx/shader_gen.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <xxhash.h>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/state.h"
#include "nimbus/log.h"

namespace nimbus::gx {
namespace {

// Turns a ShaderKey into the text of one WGSL module with a vertex and a fragment entry point.
// Generator walks the key and appends to text pieces, and build() joins them in a fixed order; the
// free functions below it return small expressions for attributes, TEV operands and comparisons,
// which the class splices in. Steps communicate through WGSL variable names such as tc0_proj,
// cc0_lit, sampled0 and prev, so a name emitted in one place must be spelled the same wherever
// another reads it. Key values outside the handled cases mostly end in log_fatal, so a key has to
// be valid before it gets here.
constexpr Logger kShaderGenLog{"nimbus::gfx::gx"};

constexpr uint32_t kKeyAttrPnMtx = 0;
constexpr uint32_t kKeyAttrPos = 9;
constexpr uint32_t kKeyAttrNrm = 10;
constexpr uint32_t kKeyAttrClr0 = 11;
constexpr uint32_t kKeyAttrTex0 = 13;

// Indexed by a stage's output register number, 0 to 3. Register 0 is prev, the one the fragment
// stage finally returns, so register r above 0 is called tevreg{r-1}; loops over registers
// elsewhere use the same shift.
const char* const kRegNames[] = {"prev", "tevreg0", "tevreg1", "tevreg2"};

// Type 0 marks an attribute that the vertices do not carry.
bool present(const ShaderKey& key, uint32_t attr) { return key.attributes[attr].type != 0; }

// The names of the vertex stage's local variables by attribute slot: 0 is the position matrix
// index, 1 to 8 the texture matrix indices, 9 position, 10 normal, 11 and 12 colours, 13 to 20
// texture coordinates. Slot 5 gives in_texmtxidx4 and slot 15 gives in_tex2_uv. vertex_preamble
// and expansion_head declare these names, and the lighting and coordinate code reads them.
std::string attr_name(uint32_t attr) {
  if (attr == kKeyAttrPnMtx) return "in_pnmtxidx";
  if (attr <= 8) return fmt::format("in_texmtxidx{}", attr - 1);
  if (attr == kKeyAttrPos) return "in_pos";
  if (attr == kKeyAttrNrm) return "in_nrm";
  if (attr == 11 || attr == 12) return fmt::format("in_clr{}", attr - 11);
  if (attr <= 20) return fmt::format("in_tex{}_uv", attr - kKeyAttrTex0);
  log_fatal(kShaderGenLog, "unhandled vtx attr {}", attr);
}

// The attribute's name, or what stands in for it when the vertices do not carry it.
std::string attr_or_absent(const ShaderKey& key, uint32_t attr) {
  if (present(key, attr)) return attr_name(attr);
  if (attr == kKeyAttrPnMtx) return "imm.current_pnmtx";
  if (attr == kKeyAttrNrm) return "vec3f(1.0, 0.0, 0.0)";
  if (attr == 11 || attr == 12) return "vec4f(0.0, 0.0, 0.0, 0.0)";
  if (attr >= kKeyAttrTex0 && attr <= 20) {
    if (log_enabled(LogLevel::Warning)) {
      log(kShaderGenLog, LogLevel::Warning, "texgen reads vertex attribute {} which the vertex format does not have; using (0, 0)",
          attr);
    }
    return "vec2f(0.0, 0.0)";
  }
  log_fatal(kShaderGenLog, "unmapped vtx attr {}", attr);
}

// The immediate block's array_base points at a run of words in abuf, one per attribute from
// position onwards, each holding where that attribute's array starts. Position reads word 0 and
// the first texture coordinate, slot 13, reads word 4. The subtraction is unsigned, so slots below
// 9 must not come here.
std::string array_start(uint32_t attr) { return fmt::format("abuf[imm.array_base + {}u]", attr - kKeyAttrPos); }

// Builds the read of one attribute with count components at an address made by attr_address. The
// component type picks the library function and the count becomes its suffix, so the text must
// match a function that library_for can supply.
std::string fetch_attr(const VertexAttrKey& desc, uint32_t count, const AttrAddress& a) {
  const char* le = a.littleEndian ? "true" : "false";
  switch (desc.compType) {
    case 0: return fmt::format("fetch_u8_{}(&{}, {}, {}, {})", count, a.buffer, a.offset, desc.frac, le);
    case 1: return fmt::format("fetch_s8_{}(&{}, {}, {}, {})", count, a.buffer, a.offset, desc.frac, le);
    case 2:
    case 3: {
      const char* fn = desc.compType == 2 ? "fetch_u16" : "fetch_s16";
      const auto part = [&](uint32_t at) {
        return fmt::format("{}_1(&{}, {} + {}u, {}u, {})", fn, a.buffer, a.offset, at, desc.frac, le);
      };
      // Two and three components are put together from single reads two bytes apart, so a
      // three-component value reads at +0, +2 and +4. Other counts call the library function with
      // that suffix.
      if (count == 2) return fmt::format("vec2f({}, {})", part(0), part(2));
      if (count == 3) return fmt::format("vec3f({}, {}, {})", part(0), part(2), part(4));
      return fmt::format("{}_{}(&{}, {}, {}u, {})", fn, count, a.buffer, a.offset, desc.frac, le);
    }
    case 4: return fmt::format("fetch_f32_{}(&{}, {}, {})", count, a.buffer, a.offset, le);
    case 5: {
      // GX defines no such type for positions, normals and coordinates; read as four unsigned
      // normalised bytes, of which the attribute takes as many as it has components.
      static constexpr const char* kSwizzles[] = {"", ".x", ".xy", ".xyz"};
      return fmt::format("unpack4x8unorm(load_u32_raw(&{}, {})){}", a.buffer, a.offset,
                         count < 4 ? kSwizzles[count] : "");
    }
    default: log_fatal(kShaderGenLog, "fetch_attr: Unimplemented {}", desc.compType);
  }
}

std::string fetch_color_attr(const VertexAttrKey& desc, const AttrAddress& a) {
  static constexpr const char* kFunctions[] = {"fetch_rgb565", "fetch_rgb8",  "fetch_rgbx8",
                                               "fetch_rgba4",  "fetch_rgba6", "fetch_rgba8"};
  // Guards the table index below: the six colour formats are 0 to 5.
  if (desc.compType >= 6) log_fatal(kShaderGenLog, "fetch_color_attr: Unimplemented {}", desc.compType);
  return fmt::format("{}(&{}, {}, {})", kFunctions[desc.compType], a.buffer, a.offset, a.littleEndian ? "true" : "false");
}

// One shader's pieces, in template order.
struct Pieces {
  std::string structs;
  std::string uniforms;
  std::string textures;
  std::string varyings;
  std::string vsParams;
  // The preamble is written ahead of vsBody, so attributes, mv_pos and mv_nrm are declared before
  // the lighting and texture-coordinate code that reads them.
  std::string vsPreamble;
  std::string vsBody;
  std::string outStruct;
  std::string fsReturnType;
  std::string fsPrelude;
  // Despite its name this also collects fog, overflow handling and the alpha test, which work on
  // prev after the last stage. It follows fsPrelude in the module, so all texture samples are
  // taken before the first combiner runs.
  std::string tev;
  std::string fsReturn;
};

// Holds the state of one build. The methods append to p and advance location without ever
// resetting either, so an instance serves for a single build() call.
class Generator {
 public:
  Generator(const ShaderKey& key, uint8_t mode, int32_t normalLocation)
      : k(key), mode(mode), normalLoc(normalLocation), info(compute_shader_info(key)) {}

  std::string build();

 private:
  // Under line or point expansion the built-in vidx only tells which corner of the quad is being
  // made, and the stream vertex to read is in_vidx, computed by expansion_head. Attribute loads go
  // through this helper so that they work in both cases.
  std::string vertex_index() const { return k.expansion_mode() != 0 ? "in_vidx" : "vidx"; }
  // One counter hands out the locations for the normal, the colours and the texture coordinates,
  // so they cannot collide whichever of them a key leaves out.
  uint32_t next_location() { return location++; }
  void vertex_preamble();
  void expansion_head();
  void expansion_tail();
  void channels();
  void channel_record(uint32_t n, bool alpha);
  void tex_coords();
  void tev_stages();
  void register_declarations();
  void indirect();
  void fog();
  void alpha_compare();
  void outputs();
  void uniforms();

  // Held by reference: the caller's key must stay alive and unchanged until build() returns.
  const ShaderKey& k;
  uint8_t mode;
  int32_t normalLoc;
  ShaderInfo info;
  Pieces p;
  uint32_t location = 0;
  // Set by vertex_preamble when it emits the mv_nrm varying and read by outputs, which may only
  // refer to in.mv_nrm if that varying exists.
  bool writesNormal = false;
};

// Starts the quad expansion, in which each instance is one point or line segment and vidx selects
// the corner. It declares in_vidx, in_pos, in_pnmtxidx and mv_pos itself, which is why
// vertex_preamble must not declare them again. Mode 3 is points: instance i reads vertex i.
void Generator::expansion_head() {
  const uint32_t m = k.expansion_mode();
  p.vsParams += ",\n    @builtin(instance_index) iidx: u32";
  if (m == 3) {
    p.vsPreamble += fmt::format(
        "\n    let in_vidx = iidx;\n    let in_pos = {};\n    let in_pnmtxidx = {};\n    let mv_pos = vec4f(in_pos, "
        "1.0) * ubuf.postex_mtx[in_pnmtxidx];",
        attr_load(k, kKeyAttrPos, "in_vidx"), attr_load(k, kKeyAttrPnMtx, "in_vidx"));
    return;
  }
  // A segment needs both ends in every corner, because its direction on screen sets the width
  // offset. Corners 0 and 1 belong to end a, 2 and up to end b. Mode 1 steps two vertices an
  // instance, so instance 3 joins vertices 6 and 7; the other line mode steps one and shares ends,
  // so instance 3 joins 3 and 4.
  p.vsPreamble += fmt::format(
      "\n    let use_b = vidx >= 2u;\n    let vidx_a = iidx * {}u;\n    let vidx_b = vidx_a + 1u;\n    let in_vidx = "
      "select(vidx_a, vidx_b, use_b);\n    let pos_a = {};\n    let pos_b = {};\n    let in_pos = select(pos_a, pos_b, "
      "use_b);\n    let pnmtxidx_a = {};\n    let pnmtxidx_b = {};\n    let in_pnmtxidx = select(pnmtxidx_a, "
      "pnmtxidx_b, use_b);\n    let mv_pos_a = vec4f(pos_a, 1.0) * ubuf.postex_mtx[pnmtxidx_a];\n    let mv_pos_b = "
      "vec4f(pos_b, 1.0) * ubuf.postex_mtx[pnmtxidx_b];\n    let mv_pos = select(mv_pos_a, mv_pos_b, use_b);",
      m == 1 ? 2 : 1, attr_load(k, kKeyAttrPos, "vidx_a"), attr_load(k, kKeyAttrPos, "vidx_b"),
      attr_load(k, kKeyAttrPnMtx, "vidx_a"), attr_load(k, kKeyAttrPnMtx, "vidx_b"));
}

// Writes out.pos from the values that expansion_head declared, so it has to come after it.
void Generator::expansion_tail() {
  if (k.expansion_mode() == 3) {
    // Bit 0 of vidx selects left or right and vidx >= 2 selects the other vertical side. With a
    // size of 4 and a 1280-wide render viewport over a 640-wide logical one (same ratio
    // vertically), the point is 8 pixels and a corner moves 4, or 0.00625 in x of normalised
    // device space. Multiplying by clip.w cancels the later perspective divide, so the size does
    // not shrink with distance.
    p.vsPreamble +=
        "\n    let clip = vec4f(mv_pos, 1.0) * ubuf.proj;\n    let viewport_scale = ubuf.render_viewport_size / "
        "max(ubuf.logical_viewport_size, vec2f(1.0));\n    let point_size = ubuf.line_width * min(viewport_scale.x, "
        "viewport_scale.y);\n    let x_sign = select(-1.0, 1.0, (vidx & 1u) != 0u);\n    let y_sign = select(-1.0, 1.0, "
        "vidx >= 2u);\n    let offset_px = vec2f(x_sign, y_sign) * (point_size / 2.0);\n    let offset_ndc = (offset_px "
        "* 2.0) / ubuf.render_viewport_size;\n    out.pos = vec4f(clip.xy + offset_ndc * clip.w, clip.zw);";
    return;
  }
  // Both ends are projected to pixels and the corners are pushed half a width to either side,
  // perpendicular to the segment. Working in pixels keeps the width even when the viewport is not
  // square. If the ends coincide the direction falls back to (1, 0), since normalising a zero
  // vector has no usable result.
  p.vsPreamble +=
      "\n    let clip_a = vec4f(mv_pos_a, 1.0) * ubuf.proj;\n    let clip_b = vec4f(mv_pos_b, 1.0) * ubuf.proj;\n    let "
      "ndc_a = clip_a.xy / clip_a.w;\n    let ndc_b = clip_b.xy / clip_b.w;\n    let viewport_scale = "
      "ubuf.render_viewport_size / max(ubuf.logical_viewport_size, vec2f(1.0));\n    let delta_px = (ndc_b - ndc_a) / "
      "2.0 * ubuf.render_viewport_size;\n    let dir_px = select(vec2f(1.0, 0.0), normalize(delta_px), dot(delta_px, "
      "delta_px) > 1e-10);\n    let perp_px = vec2f(-dir_px.y, dir_px.x);\n    let line_width = ubuf.line_width * "
      "min(viewport_scale.x, viewport_scale.y);\n    let offset_px = perp_px * (line_width / 2.0) * select(-1.0, 1.0, "
      "(vidx & 1u) != 0u);\n    let offset_ndc = (offset_px * 2.0) / ubuf.render_viewport_size;\n    let clip_base = "
      "select(clip_a, clip_b, use_b);\n    out.pos = vec4f(clip_base.xy + offset_ndc * clip_base.w, clip_base.zw);";
}

// Emits the attribute reads, then the clip position, then the view-space normal. The order matters
// because the position needs in_pos and in_pnmtxidx, and the normal uses the same matrix index.
void Generator::vertex_preamble() {
  const uint32_t m = k.expansion_mode();
  if (m != 0) expansion_head();
  if (m == 0 && !present(k, kKeyAttrPnMtx)) p.vsPreamble += "\n    let in_pnmtxidx = imm.current_pnmtx;";
  for (uint32_t a = 0; a <= 20; ++a) {
    // With expansion on, the matrix index and position were already declared by expansion_head,
    // and WGSL rejects a second declaration of the same name in one scope.
    if (!present(k, a) || (m != 0 && (a == kKeyAttrPnMtx || a == kKeyAttrPos))) continue;
    p.vsPreamble += fmt::format("\n    let {} = {};", attr_name(a), attr_load(k, a, vertex_index()));
  }
  bool binormal = false;
  bool tangent = false;
  for (uint32_t n = 0; n < 8; ++n) {
    if ((info.texCoords & (1u << n)) == 0) continue;
    const TexGenKey& g = k.texGens[n];
    // Types 2 to 9 are the bump generators. They use the tangent and the binormal whatever their
    // source says, while a plain generator needs one of them only when its source is 2 (binormal)
    // or 3 (tangent). Loading them on demand matters because attr_load_nbt_slice is fatal for a
    // normal without all three vectors.
    const bool bump = g.type >= 2 && g.type <= 9;
    binormal |= g.source == 2 || bump;
    tangent |= g.source == 3 || bump;
  }
  if (binormal) p.vsPreamble += fmt::format("\n    let in_binrm = {};", attr_load_nbt_slice(k, 1, vertex_index()));
  if (tangent) p.vsPreamble += fmt::format("\n    let in_tangent = {};", attr_load_nbt_slice(k, 2, vertex_index()));
  if (m == 0) {
    p.vsPreamble += fmt::format(
        "\n    let mv_pos = vec4f({}, 1.0) * ubuf.postex_mtx[in_pnmtxidx];\n    out.pos = vec4f(mv_pos, 1.0) * ubuf.proj;",
        attr_or_absent(k, kKeyAttrPos));
  } else {
    expansion_tail();
  }
  // A w of 0 keeps any translation in the matrix out of the normal. The length test leaves a zero
  // normal as it is instead of dividing by zero.
  p.vsPreamble += fmt::format(
      "\n    let nrm_tmp = vec4f({}, 0.0) * ubuf.nrm_mtx[in_pnmtxidx];\n    let mv_nrm = select(nrm_tmp, "
      "normalize(nrm_tmp), dot(nrm_tmp, nrm_tmp) > 1e-10);",
      attr_or_absent(k, kKeyAttrNrm));
  if (normalLoc != -1 && present(k, kKeyAttrNrm)) {
    writesNormal = true;
    p.varyings += fmt::format("\n    @location({}) mv_nrm: vec3f,", next_location());
    p.vsPreamble += "\n    out.mv_nrm = mv_nrm;";
  }
}

// Emits one lighting record, for colour or for alpha. The key stores the two colour records first
// and the two alpha records after them, so alpha of channel 1 is record 3. Of the two suffixes, x
// is the swizzle on values and y the letter in uniform names, giving cc1a_mat.
void Generator::channel_record(uint32_t n, bool alpha) {
  const ColorChannelKey& c = k.colorChannels[alpha ? n + 2 : n];
  const char* x = alpha ? ".a" : "";
  const char* y = alpha ? "a" : "";
  const std::string lit = fmt::format("cc{}_lit", n);
  const std::string material =
      c.matSrc == 1 ? attr_or_absent(k, kKeyAttrClr0 + n) : fmt::format("ubuf.cc{}{}_mat", n, y);
  // Without lighting the channel is simply its material, from the vertex when matSrc is 1 and from
  // the uniform otherwise.
  if (c.lightingEnabled == 0) {
    p.vsBody += fmt::format("\n    {0}{2} = {1}{2};", lit, material, x);
    return;
  }
  const std::string ambient = c.ambSrc == 1 ? attr_or_absent(k, kKeyAttrClr0 + n) : fmt::format("ubuf.cc{}{}_amb", n, y);
  std::string attenuation;
  // Function 2 has no attenuation. Function 1 is a spotlight: a quadratic in the angle's cosine
  // divided by a quadratic in distance. Function 0 is the specular form, which puts the dot
  // product of the normal and the light's dir into both quadratics and gives zero when the surface
  // faces away from the light.
  switch (c.attnFn) {
    case 2: attenuation = "attn = 1.0;"; break;
    case 1:
      attenuation =
          "\n          var cosine = max(0.0, dot(ldir, light.dir));\n          var cos_attn = dot(light.cos_att, "
          "vec3f(1.0, cosine, cosine * cosine));\n          var dist_attn = dot(light.dist_att, vec3f(1.0, dist, "
          "dist2));\n          attn = max(0.0, cos_attn / dist_attn);";
      break;
    case 0:
      attenuation = fmt::format(
          "\n          attn = select(0.0, max(0.0, dot({0}, light.dir)), dot({0}, ldir) >= 0.0);\n          var "
          "cos_attn = dot(light.cos_att, vec3f(1.0, attn, attn * attn));\n          var dist_attn = {1};\n          "
          "attn = max(0.0, cos_attn / dist_attn);",
          "mv_nrm",
          c.diffuseFn != 0 ? "max(0.0, dot(normalize(light.dist_att), vec3f(1.0, attn, attn * attn)));"
                           : "max(0.0, dot(light.dist_att, vec3f(1.0, attn, attn * attn)));");
      break;
    default: break;
  }
  std::string diffuse;
  // Function 1 keeps the sign, so a light behind the surface subtracts from the sum; function 2
  // cuts it off at zero.
  switch (c.diffuseFn) {
    case 0: diffuse = "1.0"; break;
    case 1: diffuse = "dot(ldir, mv_nrm)"; break;
    case 2: diffuse = "max(0.0, dot(ldir, mv_nrm))"; break;
    default: break;
  }
  // The sum starts at the ambient colour and adds the lights whose bit is set in this record's
  // lightState mask: a mask of 5 takes lights 0 and 2. It is clamped to 0..1 only after all lights
  // are added, so negative contributions can cancel bright ones, and then multiplied by the
  // material. The outer braces give each record its own scope for lighting.
  p.vsBody += fmt::format(
      "\n    {{\n      var lighting = {5};\n      for (var i = 0u; i < {1}u; i++) {{\n          if "
      "((ubuf.lightState{0}{9} & (1u << i)) == 0u) {{ continue; }}\n          var light = ubuf.lights[i];\n          "
      "var ldir = light.pos - {6};\n          var dist2 = dot(ldir, ldir);\n          var dist = sqrt(dist2);\n       "
      "   ldir = ldir / dist;\n          var attn: f32;{2}\n          var diff = {3};\n          lighting = lighting + "
      "(attn * diff * light.color);\n      }}\n      {7}{8} = ({4} * clamp(lighting, vec4f(0.0), vec4f(1.0))){8};\n    "
      "}}",
      n, 8, attenuation, diffuse, material, ambient, "mv_pos", lit, x, y);
}

void Generator::channels() {
  for (uint32_t n = 0; n < 2; ++n) {
    if ((info.channels & (1u << n)) == 0) continue;
    p.varyings += fmt::format("\n    @location({}) cc{}: vec4f,", next_location(), n);
    p.vsBody += fmt::format("\n    var cc{}_lit: vec4f;", n);
    channel_record(n, false);
    // The alpha record must come second: the colour record assigns all four components of the
    // variable, and this one then replaces only .a.
    channel_record(n, true);
    p.vsBody += fmt::format("\n    out.cc{0} = cc{0}_lit;", n);
  }
}

// Each plain coordinate passes through three variables: tcN is the source, tcN_tmp the result of
// the first matrix and the optional normalisation, tcN_proj the result of the post matrix. The
// fragment stage always sees a two-component texN_uv, which indirect and the stage samples use.
void Generator::tex_coords() {
  const uint32_t m = k.expansion_mode();
  for (uint32_t n = 0; n < 8; ++n) {
    if ((info.texCoords & (1u << n)) == 0) continue;
    const TexGenKey& g = k.texGens[n];
    // Type 0 passes three components and divides by the third in the fragment stage, because
    // dividing per vertex would interpolate wrongly across a triangle.
    const bool projected = g.type == 0;
    p.varyings += fmt::format(fmt::runtime(projected ? "\n    @location({}) tex{}_uvw: vec3f," : "\n    @location({}) tex{}_uv: vec2f,"),
                              next_location(), n);
    p.fsPrelude += fmt::format(fmt::runtime(projected ? "\n    var tex{0}_uv = in.tex{0}_uvw.xy / in.tex{0}_uvw.z;"
                                         : "\n    var tex{0}_uv = in.tex{0}_uv.xy;"),
                               n);
    if (g.type >= 2 && g.type <= 9) {
      // The base is a plain generator computed before this one; any other has no value here yet.
      const uint32_t e = g.embossSource;
      // The test on e comes first, so texGens is indexed only with a value below n. A based
      // generator reads tc{e}_proj, which only plain generators declare, and the text of generator
      // e comes earlier only if e is smaller.
      const bool based = e < n && !(k.texGens[e].type >= 2 && k.texGens[e].type <= 9);
      if (!based) {
        log(kShaderGenLog, LogLevel::Warning,
            "bump texgen {} offsets texcoord {}, which is not a plain texgen before it; using (0, 0)", n, e);
      }
      // The type also names the light: type 5 uses light 3. The light direction is projected on
      // the view-space tangent and binormal, and the two dot products shift the base coordinate.
      // No texture or post matrix applies, hence the continue.
      p.vsBody += fmt::format(
          "\n    let bump_ldir{0} = normalize(ubuf.lights[{1}].pos - mv_pos);\n    let bump_tan{0} = vec4f(in_tangent, "
          "0.0) * ubuf.nrm_mtx[in_pnmtxidx];\n    let bump_bin{0} = vec4f(in_binrm, 0.0) * "
          "ubuf.nrm_mtx[in_pnmtxidx];\n    out.tex{0}_uv = {2} + vec2f(dot(bump_ldir{0}, bump_tan{0}), "
          "dot(bump_ldir{0}, bump_bin{0}));",
          n, g.type - 2, based ? fmt::format("tc{}_proj.xy", e) : std::string("vec2f(0.0)"));
      continue;
    }
    switch (g.source) {
      case 0: p.vsBody += fmt::format("\n    var tc{} = vec4f({}, 1.0);", n, attr_or_absent(k, kKeyAttrPos)); break;
      case 1: p.vsBody += fmt::format("\n    var tc{} = vec4f({}, 1.0);", n, attr_or_absent(k, kKeyAttrNrm)); break;
      case 2: p.vsBody += fmt::format("\n    var tc{} = vec4f(in_binrm, 1.0);", n); break;
      case 3: p.vsBody += fmt::format("\n    var tc{} = vec4f(in_tangent, 1.0);", n); break;
      // Sources 19 and 20 take the lit colour of channel 0 or 1 as a coordinate. That is why
      // build() runs channels first: cc0_lit or cc1_lit must already be declared in the vertex
      // body.
      case 19:
      case 20: p.vsBody += fmt::format("\n    var tc{} = clamp(cc{}_lit, vec4f(0.0), vec4f(1.0));", n, g.source - 19); break;
      case 21: {
        if (log_enabled(LogLevel::Warning)) {
          // This block only prepares the log text. It finds the lowest coordinate without a
          // generator, which the message reports as the number of texgens, and lists what each
          // stage uses.
          uint32_t first = 8;
          for (uint32_t i = 0; i < 8 && first == 8; ++i) {
            if (k.texGens[i].source == 21) first = i;
          }
          std::string stages;
          for (uint32_t s = 0; s < std::min<uint32_t>(k.tevStageCount, 16); ++s) {
            const TevStageKey& st = k.tevStages[s];
            stages += fmt::format(" [{}: tc{} map{} ind{}]", s, st.texCoord, st.texMap, st.indMatrix);
          }
          log(kShaderGenLog, LogLevel::Warning, "TEV reads texcoord {} which is not generated ({} texgens); using (0, 0). Stages:{}",
              n, first, stages);
        }
        // The third component is 1 so that the divide of a projected coordinate stays defined.
        p.vsBody += fmt::format("\n    var tc{} = vec4f(0.0, 0.0, 1.0, 1.0);", n);
        break;
      }
      default:
        // Sources 4 to 11 are the vertex's own coordinates 0 to 7, so source 6 reads slot 15,
        // in_tex2_uv.
        if (g.source >= 4 && g.source <= 11) {
          p.vsBody += fmt::format("\n    var tc{} = vec4f({}, 1.0, 1.0);", n, attr_or_absent(k, kKeyAttrTex0 + g.source - 4));
          break;
        }
        log_fatal(kShaderGenLog, "unhandled tcg src {}", g.source);
    }
    if (g.type == 0 || g.type == 1) {
      // A matrix index carried by the vertex wins over the one in the key. Both count matrix rows
      // and each matrix has three, so the division by 3 gives the array index: 33 selects matrix
      // 11. The value 60 stands for identity and skips the multiplication.
      if (present(k, 1 + n)) {
        p.vsBody += fmt::format("\n    var tc{0}_tmp = tc{0} * ubuf.postex_mtx[in_texmtxidx{0} / 3u];", n);
      } else if (g.matrix == 60) {
        p.vsBody += fmt::format("\n    var tc{0}_tmp = tc{0}.xyz;", n);
      } else {
        p.vsBody += fmt::format("\n    var tc{0}_tmp = tc{0} * ubuf.postex_mtx[{1}];", n, g.matrix / 3);
      }
      // Type 1 yields two coordinates, so the third is set to 1 after the matrix; a post matrix
      // then multiplies its third column by 1.
      if (g.type == 1) p.vsBody += fmt::format("\n    tc{0}_tmp.z = 1.0f;", n);
    } else if (g.type == 10) {
      p.vsBody += fmt::format("\n    var tc{0}_tmp = vec3f(tc{0}.xy, 1.0f);", n);
    } else {
      log_fatal(kShaderGenLog, "unhandled tcg type {}", g.type);
    }
    if (g.normalize != 0) p.vsBody += fmt::format("\n    tc{0}_tmp = normalize(tc{0}_tmp);", n);
    // 125 is the identity post matrix. The others start at 64 and also count rows, so 70 selects
    // postmtx[2]. info.postMatrices has to agree, since uniforms() declares the array from it.
    if (g.postMatrix == 125) {
      p.vsBody += fmt::format("\n    var tc{0}_proj = tc{0}_tmp;", n);
    } else {
      p.vsBody += fmt::format("\n    var tc{0}_proj = vec4f(tc{0}_tmp.xyz, 1.0) * ubuf.postmtx[{1}];", n,
                              (g.postMatrix - 64) / 3);
    }
    // Expanded primitives get their texture offset per corner, and only for coordinates whose mask
    // bit is set at run time. The corner tests match those in expansion_tail: a point moves x on
    // its right side and y on its far side, while a line moves only y, across its width.
    if (m == 3) {
      p.vsBody += fmt::format(
          "\n    if ((ubuf.line_texcoord_mask & (1u << {0})) != 0u) {{\n        if ((vidx & 1u) != 0u) {{ tc{0}_proj.x += "
          "ubuf.line_tex_offset; }}\n        if (vidx >= 2u) {{ tc{0}_proj.y += ubuf.line_tex_offset; }}\n    }}",
          n);
    } else if (m != 0) {
      p.vsBody += fmt::format(
          "\n    if ((ubuf.line_texcoord_mask & (1u << {0})) != 0u && (vidx & 1u) != 0u) {{\n        tc{0}_proj.y += "
          "ubuf.line_tex_offset;\n    }}",
          n);
    }
    p.vsBody += fmt::format(fmt::runtime(projected ? "\n    out.tex{0}_uvw = tc{0}_proj.xyz;" : "\n    out.tex{0}_uv = tc{0}_proj.xy;"), n);
  }
}

// Declares the TEV registers. One that starts from a uniform is initialised from it, one that is
// only written starts at zero, as WGSL variables do, and an unused one is left out. prev is always
// declared because the return statement reads it.
void Generator::register_declarations() {
  std::string decl = (info.regsFromUniform & 1) != 0 ? "\n    var prev = ubuf.tevprev;" : "\n    var prev: vec4f;";
  for (uint32_t r = 1; r < 4; ++r) {
    if ((info.regsFromUniform & (1u << r)) != 0) {
      decl += fmt::format("\n    var tevreg{0} = ubuf.tevreg{0};", r - 1);
    } else if ((info.regsWritten & (1u << r)) != 0) {
      decl += fmt::format("\n    var tevreg{0}: vec4f;", r - 1);
    }
  }
  for (uint32_t n = 0; n < 2; ++n) {
    if ((info.channels & (1u << n)) != 0) decl += fmt::format("\n    var rast{0} = in.cc{0};", n);
  }
  // Putting the declarations in front keeps them at the top of the fragment body whatever else
  // fsPrelude holds at that moment.
  p.fsPrelude = decl + p.fsPrelude;
}

// Works in two passes: first every enabled indirect stage is sampled, then the TEV stages are
// walked in order to build their sample coordinates and take their samples. It must run after
// tex_coords, whose texN_uv variables it reads.
void Generator::indirect() {
  for (uint32_t s = 0; s < 4; ++s) {
    if ((info.indStages & (1u << s)) == 0) continue;
    const IndirectStageKey& ind = k.indirectStages[s];
    const std::string coord = fmt::format("tex{0}_uv * ubuf.texcoord_scale[{0}].xy * vec2f({1}, {2}) / ubuf.tex{3}_size_bias.xy",
                                          ind.texCoord, ind_tex_scale_expr(ind.scaleS), ind_tex_scale_expr(ind.scaleT),
                                          ind.texMap);
    // The texel is scaled to 0..255 because the formats, biases and matrices below work on byte
    // values. The .abg swizzle makes alpha the first offset component, blue the second and green
    // the third.
    p.fsPrelude += fmt::format(
        "\n    // Indirect stage {0}\n    var t_IndTexCoord{0} = 255.0 * textureSampleBias(tex{1}, tex{1}_samp, {2}, "
        "ubuf.tex{1}_size_bias.z).abg;",
        s, ind.texMap, coord);
  }
  const bool anyIndirect = info.indStages != 0;
  // t_TexCoord carries the coordinate from one TEV stage to the next for indAddPrev. Starting at
  // zero lets the first stage add to it as well.
  if (anyIndirect) p.fsPrelude += "\n    var t_TexCoord = vec2f(0.0);";
  const uint32_t stages = std::min<uint32_t>(k.tevStageCount, 16);
  for (uint32_t i = 0; i < stages; ++i) {
    const TevStageKey& st = k.tevStages[i];
    const bool usesIndirect = st.indMatrix != 0 || st.indWrapS != 0 || st.indWrapT != 0 || st.indAddPrev != 0;
    const bool samples = samples_texture(st);
    // A stage that uses indirection but samples nothing is still processed, because a later stage
    // may add to the coordinate it leaves behind.
    if (!usesIndirect && !samples) continue;
    std::string sampleCoord;
    if (usesIndirect) {
      const uint32_t c = st.texCoord;
      const uint32_t m = st.texMap;
      const bool direct = st.indMatrix == 0 && st.indAddPrev == 0;
      p.fsPrelude += fmt::format("\n    // TEV stage {} indirect", i);
      std::string offset;
      if (st.indMatrix != 0 && st.indStage < k.indirectStageCount) {
        static constexpr const char* kShifts[] = {"", " / 8.0", " / 16.0", " / 32.0"};
        if (st.indFormat == 0) {
          p.fsPrelude += fmt::format("\n    var ind{0}_coord = t_IndTexCoord{1};", i, st.indStage);
        } else if (st.indFormat <= 3) {
          // Formats 1 to 3 drop the low three, four or five bits of the byte. A value of 200 in
          // format 2 becomes floor(200 / 16) = 12.
          p.fsPrelude += fmt::format("\n    var ind{0}_coord = floor(t_IndTexCoord{1}{2});", i, st.indStage,
                                     kShifts[st.indFormat]);
        } else {
          log_fatal(kShaderGenLog, "unhandled indirect format {}", st.indFormat);
        }
        if (st.indBias != 0) {
          // Bits 1, 2 and 4 of indBias select which of the three components are biased. Format 0
          // subtracts 128, so 200 becomes 72 and the offset can be negative; the shorter formats
          // add 1.
          const auto one = [&](uint32_t bit) { return (st.indBias & bit) != 0 ? "1.0" : "0.0"; };
          p.fsPrelude += fmt::format("\n    ind{0}_coord = ind{0}_coord + vec3f({1}, {2}, {3}) * {4};", i, one(1), one(2),
                                     one(4), st.indFormat == 0 ? "-128.0" : "1.0");
        }
        if (st.indMatrix >= 1 && st.indMatrix <= 3) {
          p.fsPrelude += fmt::format("\n    let ind{0}_c0 = ubuf.ind_mtx[{1}][0];\n    let ind{0}_c1 = ubuf.ind_mtx[{1}][1];",
                                     i, st.indMatrix - 1);
          // The 2x3 matrix lies column by column in two vec4s: the first row is c0.x, c0.z, c1.x
          // and the second c0.y, c0.w, c1.y. The common scale sits in c1.z.
          offset = fmt::format(
              "vec2f(dot(vec3f(ind{0}_c0.xz, ind{0}_c1.x), ind{0}_coord), dot(vec3f(ind{0}_c0.yw, ind{0}_c1.y), "
              "ind{0}_coord)) * ind{0}_c1.z",
              i);
        } else if (st.indMatrix >= 5 && st.indMatrix <= 7 && c != 255 && m != 255) {
          // Instead of a full matrix, selections 5 to 7 scale the stage's own coordinate by the
          // first indirect component, and 9 to 11 by the second. Only the scale of the matrix is
          // used: 6 and 10 both read that of matrix 1.
          offset = fmt::format("tex{1}_uv * ubuf.texcoord_scale[{1}].xy * ind{0}_coord.x * ubuf.ind_mtx[{2}][1][2] / 256.0",
                               i, c, st.indMatrix - 5);
        } else if (st.indMatrix >= 9 && st.indMatrix <= 11 && c != 255 && m != 255) {
          offset = fmt::format("tex{1}_uv * ubuf.texcoord_scale[{1}].xy * ind{0}_coord.y * ubuf.ind_mtx[{2}][1][2] / 256.0",
                               i, c, st.indMatrix - 9);
        }
      }
      std::string base;
      // A stage whose indirect stage is not enabled has no coordinate of its own declared; it
      // samples with its plain coordinate, so it needs no base either.
      if (c != 255 && m != 255 && (info.texCoords & (1u << c)) != 0) {
        if (direct) {
          base = fmt::format("tex{}_uv", c);
        } else {
          // Offsets are in texels, so the regular coordinate is brought to texels before they are
          // added, and the sum is divided by the texture size for sampling. With a scale and a
          // size of 64, 0.5 becomes 32, an offset of 4 makes 36, and the sample is taken at
          // 0.5625.
          p.fsPrelude += fmt::format("\n    var ind{0}_texel = tex{1}_uv * ubuf.texcoord_scale[{1}].xy;", i, c);
          base = fmt::format("ind{}_texel", i);
        }
      }
      if (!base.empty() && (st.indWrapS != 0 || st.indWrapT != 0)) {
        base = fmt::format("vec2f({}, {})", ind_tex_wrap_expr(st.indWrapS, base + ".x"),
                           ind_tex_wrap_expr(st.indWrapT, base + ".y"));
      }
      std::string coord;
      if (!base.empty() && !offset.empty()) {
        coord = fmt::format("{} + ({})", base, offset);
      } else {
        // Either part may be missing. When both are, coord stays empty and t_TexCoord keeps the
        // previous stage's value.
        coord = !base.empty() ? base : offset;
      }
      // t_TexCoord exists only if some indirect stage is enabled. Otherwise, even with wrap modes
      // set, the stage falls through to its plain coordinate below.
      if (anyIndirect && !coord.empty()) {
        p.fsPrelude += fmt::format(fmt::runtime(st.indAddPrev != 0 ? "\n    t_TexCoord += {};" : "\n    t_TexCoord = {};"), coord);
        if (samples && m != 255) {
          p.fsPrelude += direct ? fmt::format("\n    var ind{0}_uv = t_TexCoord;", i)
                                : fmt::format("\n    var ind{0}_uv = t_TexCoord / ubuf.tex{1}_size_bias.xy;", i, m);
          sampleCoord = fmt::format("ind{}_uv", i);
        }
      }
    }
    if (samples) {
      if (sampleCoord.empty()) sampleCoord = fmt::format("tex{}_uv", st.texCoord);
      // The names sampled0, sampled1 and so on are what tev_color_arg and tev_alpha_arg read. They
      // exist exactly for the stages where samples_texture is true, so that test and those two
      // functions must agree on which inputs mean the texture.
      p.fsPrelude += fmt::format("\n    var sampled{0} = textureSampleBias(tex{1}, tex{1}_samp, {2}, ubuf.tex{1}_size_bias.z);",
                                 i, st.texMap, sampleCoord);
    }
  }
}

void Generator::tev_stages() {
  TevClampFlags flags;
  const uint32_t stages = std::min<uint32_t>(k.tevStageCount, 16);
  for (uint32_t i = 0; i < stages; ++i) {
    const TevStageKey& st = k.tevStages[i];
    const bool alphaCompare = st.alphaOp >= 8 && st.alphaOp <= 13;
    if (alphaCompare) {
      // Alpha operations 8 to 13 compare the stage's colour inputs a and b. They are captured
      // before the colour result is written, as the stage may overwrite a register that they read.
      p.tev += fmt::format("\n    let tev{0}_ca = {1};\n    let tev{0}_cb = {2};", i,
                           wrap_tev_color_input(i, k, st, st.colorA, flags), wrap_tev_color_input(i, k, st, st.colorB, flags));
    }
    const std::string color =
        tev_color_combiner(st.colorOp, tev_bias(st.colorBias), tev_scale(st.colorScale), st.colorClamp != 0,
                           wrap_tev_color_input(i, k, st, st.colorA, flags), wrap_tev_color_input(i, k, st, st.colorB, flags),
                           wrap_tev_color_input(i, k, st, st.colorC, flags), tev_color_arg(st.colorD, i, k, st));
    if (st.colorReg > 3) log_fatal(kShaderGenLog, "invalid tev output register {}", st.colorReg);
    // Only rgb is replaced. The alpha combiner that follows reads registers through .a alone, so
    // it still sees the values from before this stage.
    p.tev += fmt::format("\n    // TEV stage {2}\n    {0} = vec4f({1}, {0}.a);", kRegNames[st.colorReg], color, i);
    // Records whether the latest write to this register was clamped, for the wrapping of inputs in
    // later code. It must follow the colour inputs above, which need the state left by earlier
    // stages.
    flags.color[st.colorReg] = st.colorClamp != 0;
    const std::string a = alphaCompare ? fmt::format("tev{}_ca", i) : wrap_tev_alpha_input(i, k, st, st.alphaA, flags);
    const std::string b = alphaCompare ? fmt::format("tev{}_cb", i) : wrap_tev_alpha_input(i, k, st, st.alphaB, flags);
    const std::string alpha =
        tev_alpha_combiner(st.alphaOp, tev_bias(st.alphaBias), tev_scale(st.alphaScale), st.alphaClamp != 0, a, b,
                           wrap_tev_alpha_input(i, k, st, st.alphaC, flags), tev_alpha_arg(st.alphaD, i, k, st));
    if (st.alphaReg > 3) log_fatal(kShaderGenLog, "invalid tev output register {}", st.alphaReg);
    p.tev += fmt::format("\n    {0}.a = {1};", kRegNames[st.alphaReg], alpha);
    flags.alpha[st.alphaReg] = st.alphaClamp != 0;
  }
  if (stages == 0) return;
  const TevStageKey& last = k.tevStages[stages - 1];
  // Fog, the alpha test and the outputs know only prev, so a last stage that wrote elsewhere is
  // copied there. Colour and alpha are separate because the stage can send them to different
  // registers.
  if (last.colorReg != 0) p.tev += fmt::format("\n    prev = vec4f({0}.rgb, prev.a);", kRegNames[last.colorReg]);
  if (last.alphaReg != 0) p.tev += fmt::format("\n    prev.a = {0}.a;", kRegNames[last.alphaReg]);
}

void Generator::fog() {
  if (k.fogType == 0) return;
  // Bit 3 selects the orthographic form, which is linear in depth; the perspective form divides by
  // a term that depends on it. The low bits choose the curve, so types 4 and 12 share one.
  if ((k.fogType & 8) == 0) {
    p.tev += "\n    // Perspective fog\n    var fogBase = ubuf.fog.a / (ubuf.fog.b - (1.0 - in.pos.z));";
  } else {
    p.tev += "\n    // Orthographic fog\n    var fogBase = ubuf.fog.a * (1.0 - in.pos.z);";
  }
  if ((k.drawFlags & kDrawFogRange) != 0) {
    // The range adjustment multiplies by a table entry for the pixel's column, read from abuf at
    // fog_range_base plus x and stored as the bits of a float.
    p.tev += "\n        fogBase *= bitcast<f32>(abuf[imm.fog_range_base + u32(in.pos.x)]);";
  }
  p.tev += "\n    var fogF = clamp(fogBase - ubuf.fog.c, 0.0, 1.0);";
  // The curves turn the linear factor into a blend weight. For 0.5, type 2 keeps 0.5, type 4 gives
  // 0.9375, type 5 gives 0.75, type 6 gives 0.0625 and type 7 gives 0.25.
  switch (k.fogType) {
    case 2:
    case 10: p.tev += "\n    var fogZ = fogF;"; break;
    case 4:
    case 12: p.tev += "\n    var fogZ = 1.0 - exp2(-8.0 * fogF);"; break;
    case 5:
    case 13: p.tev += "\n    var fogZ = 1.0 - exp2(-8.0 * fogF * fogF);"; break;
    case 6:
    case 14: p.tev += "\n    var fogZ = exp2(-8.0 * (1.0 - fogF));"; break;
    case 7:
    case 15: p.tev += "\n    fogF = 1.0 - fogF;\n    var fogZ = exp2(-8.0 * fogF * fogF);"; break;
    default: log_fatal(kShaderGenLog, "invalid fog type {}", k.fogType);
  }
  p.tev += "\n    prev = vec4f(mix(prev.rgb, ubuf.fog.color.rgb, clamp(fogZ, 0.0, 1.0)), prev.a);";
}

void Generator::alpha_compare() {
  const AlphaCompareKey& ac = k.alphaCompare;
  if (ac.comp0 == 7 && ac.comp1 == 7) return;
  // Both comparisons are folded at generation time where the reference decides them. For example
  // "at least 0" is true, so combined by "and" with another test only that other test remains in
  // the shader.
  const CondExpr a = alpha_comp(ac.comp0, ac.ref0);
  const CondExpr b = alpha_comp(ac.comp1, ac.ref1);
  CondExpr pass;
  switch (ac.op) {
    case 0: pass = cond_and(a, b); break;
    case 1: pass = cond_or(a, b); break;
    case 2: pass = cond_ne(a, b); break;
    case 3: pass = cond_eq(a, b); break;
    default: log_fatal(kShaderGenLog, "invalid alpha compare op {}", ac.op);
  }
  const CondExpr discard = cond_not(pass);
  // A known result of 1 discards every fragment, 0 emits nothing, and -1 leaves the test to the
  // shader. There alpha is rounded to 0..255 first, so the comparison with the reference is exact.
  if (discard.known == 1) {
    p.tev += "\n    // Alpha compare\n    discard;";
  } else if (discard.known == -1) {
    p.tev += "\n    // Alpha compare\n    let alphaCompare = u32(round(clamp(prev.a, 0.0, 1.0) * 255.0));";
    p.tev += fmt::format("\n    if ({}) {{ discard; }}", discard.text);
  }
}

void Generator::outputs() {
  const uint32_t stages = std::min<uint32_t>(k.tevStageCount, 16);
  if (stages != 0) {
    const TevStageKey& last = k.tevStages[stages - 1];
    const bool color = last.colorClamp != 0;
    const bool alpha = last.alphaClamp != 0;
    fog();
    // The overflow helpers run only on parts that the last stage left unclamped, and before the
    // alpha test, so the test and the target see the same value.
    if (!color && alpha) {
      p.tev += "\n    prev = vec4f(tev_overflow_vec3f(prev.rgb), prev.a);";
    } else if (!color && !alpha) {
      p.tev += "\n    prev = tev_overflow_vec4f(prev);";
    } else if (color && !alpha) {
      p.tev += "\n    prev.a = tev_overflow_f32(prev.a);";
    }
  } else {
    fog();
  }
  alpha_compare();
  // Alpha is forced to 1 only after the alpha test has used the computed value.
  if (mode == kOutputOpaqueAlpha) p.tev += "\n    prev.a = 1.0;";
  // Dual-source output is checked first and has no normal target, so a normal location is ignored
  // in this mode. The colour goes out with alpha 1, and the real alpha is available to blending
  // through the second source.
  if (mode == kOutputDualSource) {
    p.outStruct =
        "\nstruct FragmentOutput {\n    @location(0) @blend_src(0) color: vec4f,\n    @location(0) @blend_src(1) blend: "
        "vec4f,\n};\n";
    p.fsReturnType = "FragmentOutput";
    p.fsReturn = "\n    return FragmentOutput(vec4f(prev.rgb, 1.0), prev);";
  } else if (normalLoc != -1) {
    p.outStruct = fmt::format(
        "\nstruct FragmentOutput {{\n    @location(0) color: vec4f,\n    @location({}) normal: vec4f,\n}};\n", normalLoc);
    p.fsReturnType = "FragmentOutput";
    p.fsReturn = "\n    var out: FragmentOutput;\n    out.color = prev;";
    // Components from -1..1 are stored as 0..1, so (0, 0, 1) becomes (0.5, 0.5, 1). Alpha 1 marks
    // a usable normal; a missing or zero-length one is written as 0.5 in each component with alpha
    // 0.
    p.fsReturn += writesNormal
                      ? "\n    let nrm_len_sq = dot(in.mv_nrm, in.mv_nrm);\n    let unit_nrm = select(vec3f(0.0), "
                        "normalize(in.mv_nrm), nrm_len_sq > 1e-10);\n    out.normal = vec4f(unit_nrm * 0.5 + 0.5, "
                        "select(0.0, 1.0, nrm_len_sq > 1e-10));"
                      : "\n    out.normal = vec4f(0.5, 0.5, 0.5, 0.0);";
    p.fsReturn += "\n    return out;";
  } else {
    p.fsReturnType = "@location(0) vec4f";
    p.fsReturn = "\n    return prev;";
  }
}

// Emits the members after the two viewport sizes. Their order and the conditions around them
// define the buffer layout, so the code that fills the uniform buffer must follow both exactly;
// moving or adding a member here shifts every one after it.
void Generator::uniforms() {
  std::string& u = p.uniforms;
  if (k.expansion_mode() != 0) {
    u += "\n    line_width: f32,\n    line_aspect_y: f32,\n    line_tex_offset: f32,\n    line_texcoord_mask: u32,";
  }
  u += "\n    proj: mat4x4f,";
  u += fmt::format("\n    postex_mtx: array<mat3x4f, {}>,", 20);
  u += fmt::format("\n    nrm_mtx: array<mat3x4f, {}>,", 10);
  if ((info.regsFromUniform & 1) != 0) u += "\n    tevprev: vec4f,";
  for (uint32_t r = 1; r < 4; ++r) {
    if ((info.regsFromUniform & (1u << r)) != 0) u += fmt::format("\n    tevreg{}: vec4f,", r - 1);
  }
  if (info.lighting()) {
    u += fmt::format(
        "\n    lights: array<Light, {}>,\n    lightState0: u32,\n    lightState1: u32,\n    lightState0a: u32,\n    "
        "lightState1a: u32,",
        8);
    p.structs += "\nstruct Light {\n    pos: vec3f,\n    dir: vec3f,\n    color: vec4f,\n    cos_att: vec3f,\n    dist_att: vec3f,\n};";
  }
  for (uint32_t n = 0; n < 2; ++n) {
    if ((info.channels & (1u << n)) == 0) continue;
    // Declares only the colours that channel_record names. Its choice between vertex and uniform
    // sources must match the flags returned here, or the shader would refer to a member that does
    // not exist.
    const ChannelColorMembers m = channel_color_members(k, n);
    if (m.colorAmbient) u += fmt::format("\n    cc{0}_amb: vec4f,", n);
    if (m.colorMaterial) u += fmt::format("\n    cc{0}_mat: vec4f,", n);
    if (m.alphaAmbient) u += fmt::format("\n    cc{0}a_amb: vec4f,", n);
    if (m.alphaMaterial) u += fmt::format("\n    cc{0}a_mat: vec4f,", n);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    if ((info.konstColors & (1u << i)) != 0) u += fmt::format("\n    kcolor{}: vec4f,", i);
  }
  if (info.postMatrices != 0) u += fmt::format("\n    postmtx: array<mat3x4f, {}>,", 20);
  if (info.fog()) {
    u += "\n    fog: Fog,";
    p.structs +=
        "\nstruct Fog {\n    color: vec4f,\n    a: f32,\n    b: f32,\n    c: f32,\n    range_center: f32,\n    range_k: "
        "array<vec4f, 3>,\n}";
  }
  u += fmt::format("\n    texcoord_scale: array<vec4f, {}>,", 8);
  if (info.indMatrices != 0) u += fmt::format("\n    ind_mtx: array<mat2x4f, {}>,", 3);
  for (uint32_t n = 0; n < 8; ++n) {
    if ((info.texMaps & (1u << n)) == 0) continue;
    u += fmt::format("\n    tex{}_size_bias: vec4f,", n);
    // Bindings follow from the map number, not from how many maps are used: map 3 is at 6 and 7
    // even if it is the only one.
    p.textures += fmt::format("\n@group(2) @binding({1})\nvar tex{0}: texture_2d<f32>;\n@group(2) @binding({2})\nvar tex{0}_samp: sampler;",
                              n, 2 * n, 2 * n + 1);
  }
}

// The order of calls is part of the result. vertex_preamble sets writesNormal for outputs and
// takes the first varying location, channels comes before tex_coords in the vertex body,
// tex_coords before indirect in the fragment prelude, and tev_stages before the fog and alpha test
// that outputs appends.
std::string Generator::build() {
  vertex_preamble();
  tev_stages();
  register_declarations();
  uniforms();
  channels();
  tex_coords();
  indirect();
  outputs();

  std::string text;
  text.reserve(8192);
  text += p.structs;
  text +=
      "\nstruct Immediate {\n    vtx_start: u32,\n    current_pnmtx: u32,\n    fog_range_base: u32,\n    array_base: "
      "u32,\n};\nvar<immediate> imm: Immediate;";
  text += "\nstruct Uniform {\n    render_viewport_size: vec2f,\n    logical_viewport_size: vec2f,";
  text += p.uniforms;
  text += "\n};";
  text +=
      "\n@group(0) @binding(0)\nvar<storage, read> vbuf: array<u32>;\n@group(0) @binding(1)\nvar<storage, read> abuf: "
      "array<u32>;\n@group(1) @binding(0)\nvar<uniform> ubuf: Uniform;";
  text += p.textures;
  text += "\nstruct VertexOutput {\n    @builtin(position) pos: vec4f,";
  text += p.varyings;
  text += "\n};\n@vertex\nfn vs_main(@builtin(vertex_index) vidx: u32";
  text += p.vsParams;
  text += ") -> VertexOutput {\n    var out: VertexOutput;";
  text += p.vsPreamble;
  text += p.vsBody;
  text += "\n    return out;\n}\n";
  text += p.outStruct;
  text += "@fragment\nfn fs_main(in: VertexOutput) -> ";
  text += p.fsReturnType;
  text += " {";
  text += p.fsPrelude;
  text += p.tev;
  text += p.fsReturn;
  text += "\n}\n";
  // Only the library functions this module calls: the front end parses every line it is given.
  std::string head;
  if (mode == kOutputDualSource) head += "enable dual_source_blending;\n";
  head += "enable chromium_experimental_immediate;\n";
  // The finished text is searched for what it calls, so this must come after every piece has been
  // added. The enable lines go in front because WGSL accepts them only before any declaration.
  head += library_for(text);
  return head + text;
}

std::string stage_channel_rgb(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& st, bool alphaOnly) {
  // Channels 6 and 255 supply no raster colour and read as zero.
  if (st.channel == 6 || st.channel == 255) return alphaOnly ? "vec3f(0.0)" : "vec3f(0.0)";
  if (is_bump_alpha_channel(st.channel)) {
    std::string bump = ind_alpha(stageIndex, key, st);
    // A five-bit value masked with 0xF8 reaches at most 248 / 255. Channel 8 stretches it so that
    // the largest value becomes exactly 1.
    if (st.channel == 8) bump = fmt::format("({} * (255.0 / 248.0))", bump);
    return fmt::format("vec3f({})", bump);
  }
  const TevSwapTable& t = key.tevSwapTables[st.rasSwap & 3];
  const uint32_t n = channel_index(st.channel);
  if (alphaOnly) return fmt::format("vec3f(rast{}.{})", n, swap_component_letter(t.alpha));
  return fmt::format("rast{}.{}{}{}", n, swap_component_letter(t.red), swap_component_letter(t.green),
                     swap_component_letter(t.blue));
}

}  // namespace

// ---- TEV inputs and combiners -----------------------------------------------------------------------

std::string tev_color_arg(uint32_t input, uint32_t stageIndex, const ShaderKey& key, const TevStageKey& st) {
  switch (input) {
    case 0: return "prev.rgb";
    case 1: return "vec3f(prev.a)";
    case 2: return "tevreg0.rgb";
    case 3: return "vec3f(tevreg0.a)";
    case 4: return "tevreg1.rgb";
    case 5: return "vec3f(tevreg1.a)";
    case 6: return "tevreg2.rgb";
    case 7: return "vec3f(tevreg2.a)";
    case 8: {
      // Without a texture map the input reads as white, so no sampled variable is needed;
      // samples_texture returns false for the same case.
      if (st.texMap == 255) return "vec3f(1.0)";
      const TevSwapTable& t = key.tevSwapTables[st.texSwap & 3];
      return fmt::format("sampled{}.{}{}{}", stageIndex, swap_component_letter(t.red), swap_component_letter(t.green),
                         swap_component_letter(t.blue));
    }
    case 9: {
      if (st.texMap == 255) return "vec3f(1.0)";
      return fmt::format("vec3f(sampled{}.{})", stageIndex, swap_component_letter(key.tevSwapTables[st.texSwap & 3].alpha));
    }
    case 10: return stage_channel_rgb(stageIndex, key, st, false);
    case 11: return stage_channel_rgb(stageIndex, key, st, true);
    case 12: return "vec3f(1.0)";
    case 13: return "vec3f(0.5)";
    case 14: {
      const uint32_t sel = st.konstColorSel;
      // Selectors 1 to 7 are the eighths counting down, so 3 gives 5/8.
      if (sel <= 7) return sel == 0 ? "vec3f(1.0)" : fmt::format("vec3f({}.0/8.0)", 8 - sel);
      if (sel >= 12 && sel <= 15) return fmt::format("ubuf.kcolor{}.rgb", sel - 12);
      // Selectors 16 to 31 spread one component of a constant over all three: the remainder by 4
      // picks the constant and the group of four picks the component, so 22 is the green of
      // kcolor2.
      if (sel >= 16 && sel <= 31) return fmt::format("vec3f(ubuf.kcolor{}.{})", sel % 4, "rgba"[(sel - 16) / 4]);
      log_fatal(kShaderGenLog, "invalid kcSel {}", sel);
    }
    case 15: return "vec3f(0.0)";
    default: log_fatal(kShaderGenLog, "invalid color arg {}", input);
  }
}

std::string tev_alpha_arg(uint32_t input, uint32_t stageIndex, const ShaderKey& key, const TevStageKey& st) {
  switch (input) {
    case 0: return "prev.a";
    case 1:
    case 2:
    case 3: return fmt::format("tevreg{}.a", input - 1);
    case 4: {
      if (st.texMap == 255) return "1.0";
      return fmt::format("sampled{}.{}", stageIndex, swap_component_letter(key.tevSwapTables[st.texSwap & 3].alpha));
    }
    case 5: {
      if (st.channel == 6 || st.channel == 255) return "0.0";
      if (is_bump_alpha_channel(st.channel)) {
        const std::string bump = ind_alpha(stageIndex, key, st);
        return st.channel == 8 ? fmt::format("({} * (255.0 / 248.0))", bump) : bump;
      }
      return fmt::format("rast{}.{}", channel_index(st.channel),
                         swap_component_letter(key.tevSwapTables[st.rasSwap & 3].alpha));
    }
    case 6: {
      const uint32_t sel = st.konstAlphaSel;
      // The same encoding as for colour, but 12 to 15 name whole rgb constants and are therefore
      // invalid for alpha.
      if (sel <= 7) return sel == 0 ? "1.0" : fmt::format("({}.0/8.0)", 8 - sel);
      if (sel >= 16 && sel <= 31) return fmt::format("ubuf.kcolor{}.{}", sel % 4, "rgba"[(sel - 16) / 4]);
      log_fatal(kShaderGenLog, "invalid kaSel {}", sel);
    }
    case 7: return "0.0";
    default: log_fatal(kShaderGenLog, "invalid alpha arg {}", input);
  }
}

std::string tev_bias(uint32_t bias) {
  switch (bias) {
    case 0: return "";
    case 1: return " + 0.5";
    case 2: return " - 0.5";
    default: log_fatal(kShaderGenLog, "invalid tev bias {}", bias);
  }
}

std::string tev_scale(uint32_t scale) {
  switch (scale) {
    case 0: return "";
    case 1: return " * 2.0";
    case 2: return " * 4.0";
    case 3: return " / 2.0";
    default: log_fatal(kShaderGenLog, "invalid tev scale {}", scale);
  }
}

namespace {

// Shared by colour and alpha: zero has the type of the result, a vector or a scalar. Operations 0
// and 1 interpolate from a to b by c, add or subtract that from d, then apply bias and scale in
// this order. The others add c or zero to d depending on a comparison, and leave out bias and
// scale.
std::string combiner(uint32_t op, const std::string& bias, const std::string& scale, const std::string& zero,
                     const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  switch (op) {
    case 0:
    // The operands are rounded back to byte values first, so that equality is not upset by
    // floating-point error. Operations 8 and 9 compare red only.
    case 1: return fmt::format("(({0}mix({1}, {2}, {3}) + {4}){5}){6}", op == 1 ? "-" : "", a, b, c, d, bias, scale);
    case 8: return fmt::format("select({3}, {2}, round({0}.r * 255.0) > round({1}.r * 255.0)) + {4}", a, b, c, zero, d);
    case 9: return fmt::format("select({3}, {2}, round({0}.r * 255.0) == round({1}.r * 255.0)) + {4}", a, b, c, zero, d);
    case 10:
      // Joins red and green into one 16-bit number with green on top: bytes 1 and 2 give 513.
      // Operations 12 and 13 add blue above them for 24 bits.
      return fmt::format(
          "select({3}, {2}, round(dot({0}.rg * 255.0, vec2(1.0, 256.0))) > round(dot({1}.rg * 255.0, vec2(1.0, "
          "256.0)))) + {4}",
          a, b, c, zero, d);
    case 11:
      return fmt::format(
          "select({3}, {2}, round(dot({0}.rg * 255.0, vec2(1.0, 256.0))) == round(dot({1}.rg * 255.0, vec2(1.0, "
          "256.0)))) + {4}",
          a, b, c, zero, d);
    case 12:
      return fmt::format(
          "select({3}, {2}, round(dot({0}.rgb * 255.0, vec3(1.0, 256.0, 65536.0))) > round(dot({1}.rgb * 255.0, "
          "vec3(1.0, 256.0, 65536.0)))) + {4}",
          a, b, c, zero, d);
    case 13:
      return fmt::format(
          "select({3}, {2}, round(dot({0}.rgb * 255.0, vec3(1.0, 256.0, 65536.0))) == round(dot({1}.rgb * 255.0, "
          "vec3(1.0, 256.0, 65536.0)))) + {4}",
          a, b, c, zero, d);
    // Here the operands are compared as they are: component by component for colour, and as single
    // values for alpha.
    case 14: return fmt::format("select({3}, {2}, round({0} * 255.0) > round({1} * 255.0)) + {4}", a, b, c, zero, d);
    case 15: return fmt::format("select({3}, {2}, round({0} * 255.0) == round({1} * 255.0)) + {4}", a, b, c, zero, d);
    default: log_fatal(kShaderGenLog, "unimplemented tev op {}", op);
  }
}

}  // namespace

std::string tev_color_combiner(uint32_t op, const std::string& bias, const std::string& scale, bool clamp,
                               const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d) {
  const std::string e = combiner(op, bias, scale, "vec3(0)", a, b, c, d);
  // Even an unclamped result is limited, to -4..4, so the value carried between stages stays
  // bounded.
  return fmt::format(fmt::runtime(clamp ? "clamp({}, vec3f(0.0), vec3f(1.0))" : "clamp({}, vec3f(-4.0), vec3f(4.0))"), e);
}

std::string tev_alpha_combiner(uint32_t op, const std::string& bias, const std::string& scale, bool clamp,
                               const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d) {
  const std::string e = combiner(op, bias, scale, "0.0", a, b, c, d);
  return fmt::format(fmt::runtime(clamp ? "clamp({}, 0.0, 1.0)" : "clamp({}, -4.0, 4.0)"), e);
}

// ---- Alpha compare ------------------------------------------------------------------------------------

namespace {
// The known field is 1 for true and 0 for false; -1 means that only the shader can decide. The
// text is filled in too, so a constant can still be pasted into an expression.
CondExpr known(bool value) { return {value ? "true" : "false", value ? 1 : 0}; }
}  // namespace

CondExpr alpha_comp(uint32_t compare, uint32_t reference) {
  switch (compare) {
    case 0: return known(false);
    // An alpha of 0..255 can never be below 0 or above 255, and is always at least 0 and at most
    // 255. These edge references become constants, which lets alpha_compare drop or simplify the
    // test.
    case 1: return reference == 0 ? known(false) : CondExpr{fmt::format("(alphaCompare < {}u)", reference)};
    case 2: return {fmt::format("(alphaCompare == {}u)", reference)};
    case 3: return reference == 255 ? known(true) : CondExpr{fmt::format("(alphaCompare <= {}u)", reference)};
    case 4: return reference == 255 ? known(false) : CondExpr{fmt::format("(alphaCompare > {}u)", reference)};
    case 5: return {fmt::format("(alphaCompare != {}u)", reference)};
    case 6: return reference == 0 ? known(true) : CondExpr{fmt::format("(alphaCompare >= {}u)", reference)};
    case 7: return known(true);
    default: log_fatal(kShaderGenLog, "invalid alpha comp {}", compare);
  }
}

CondExpr cond_not(const CondExpr& a) {
  if (a.known != -1) return known(a.known == 0);
  return {fmt::format("!{}", a.text)};
}

CondExpr cond_and(const CondExpr& a, const CondExpr& b) {
  if (a.known == 0 || b.known == 0) return known(false);
  if (a.known == 1) return b;
  if (b.known == 1) return a;
  return {fmt::format("({} && {})", a.text, b.text)};
}

CondExpr cond_or(const CondExpr& a, const CondExpr& b) {
  if (a.known == 1 || b.known == 1) return known(true);
  if (a.known == 0) return b;
  if (b.known == 0) return a;
  return {fmt::format("({} || {})", a.text, b.text)};
}

CondExpr cond_ne(const CondExpr& a, const CondExpr& b) {
  if (a.known != -1 && b.known != -1) return known(a.known != b.known);
  // Comparing with false leaves the other side unchanged and comparing with true inverts it.
  // cond_eq does the reverse.
  if (a.known == 0) return b;
  if (b.known == 0) return a;
  if (a.known == 1) return cond_not(b);
  if (b.known == 1) return cond_not(a);
  return {fmt::format("({} != {})", a.text, b.text)};
}

CondExpr cond_eq(const CondExpr& a, const CondExpr& b) {
  if (a.known != -1 && b.known != -1) return known(a.known == b.known);
  if (a.known == 1) return b;
  if (b.known == 1) return a;
  if (a.known == 0) return cond_not(b);
  if (b.known == 0) return cond_not(a);
  return {fmt::format("({} == {})", a.text, b.text)};
}

// ---- Indirect -----------------------------------------------------------------------------------------

bool samples_texture(const TevStageKey& st) {
  if (st.texMap == 255) return false;
  // Colour inputs 8 and 9 are the texture's rgb and alpha, and alpha input 4 is its alpha. All
  // eight inputs are looked at, whether or not the chosen operation makes use of them.
  for (uint32_t c : {st.colorA, st.colorB, st.colorC, st.colorD}) {
    if (c == 8 || c == 9) return true;
  }
  for (uint32_t a : {st.alphaA, st.alphaB, st.alphaC, st.alphaD}) {
    if (a == 4) return true;
  }
  return false;
}

std::string ind_alpha(uint32_t stageIndex, const ShaderKey& key, const TevStageKey& st) {
  // A disabled indirect stage has no t_IndTexCoord variable, so the result must be a constant
  // here.
  if (st.indStage >= key.indirectStageCount || st.indAlphaSel == 0) return "0.0";
  std::string component;
  switch (st.indAlphaSel) {
    case 1: component = fmt::format("t_IndTexCoord{}.x", st.indStage); break;
    case 2: component = fmt::format("t_IndTexCoord{}.y", st.indStage); break;
    case 3: component = fmt::format("t_IndTexCoord{}.z", st.indStage); break;
    default: log_fatal(kShaderGenLog, "invalid indTexAlphaSel {} for stage {}", st.indAlphaSel, stageIndex);
  }
  // The format decides how many high bits of the byte survive. With format 2, 200 is masked to 192
  // and the result is 192 / 255, about 0.75.
  uint32_t mask;
  switch (st.indFormat) {
    case 0:
    case 3: mask = 0xF8; break;
    case 1: mask = 0xE0; break;
    case 2: mask = 0xF0; break;
    default: log_fatal(kShaderGenLog, "invalid indirect format {} for stage {}", st.indFormat, stageIndex);
  }
  return fmt::format("(f32(u32({}) & 0x{:X}u) / 255.0)", component, mask);
}

// ---- Vertex attributes ------------------------------------------------------------------------------

AttrAddress attr_address(const VertexAttrKey& desc, uint32_t attr, const std::string& v, uint32_t stride,
                         uint32_t extraInVertex, uint32_t extraInElement) {
  // Builds the byte address of one attribute of vertex v. For indexed types the vertex holds an
  // 8-bit (type 2) or 16-bit (type 3) index into an array in abuf. With a vertex stride of 10, an
  // index at offset 2 and an array stride of 12, vertex 4 reads its index at 42 bytes past
  // vtx_start, and index 7 lands 84 bytes into the array.
  const uint32_t o = desc.offset + extraInVertex;
  switch (desc.type) {
    case 2:
      return {fmt::format("{} + raw_fetch_u8_1(&vbuf, imm.vtx_start + {} * {}u + {}u) * {}u + {}u", array_start(attr), v,
                          stride, o, desc.stride, extraInElement),
              "abuf", desc.littleEndian != 0};
    case 3:
      return {fmt::format("{} + raw_fetch_u16_1(&vbuf, imm.vtx_start + {} * {}u + {}u, false) * {}u + {}u",
                          array_start(attr), v, stride, o, desc.stride, extraInElement),
              "abuf", desc.littleEndian != 0};
    // Data held in the vertex itself comes straight from the command stream, so it is read as
    // big-endian whatever the descriptor says. Both extra offsets simply add up here, as there is
    // no index to move.
    default: return {fmt::format("imm.vtx_start + {} * {}u + {}u", v, stride, o + extraInElement), "vbuf", false};
  }
}

std::string attr_load(const ShaderKey& key, uint32_t attr, const std::string& v) {
  if (attr > 20) log_fatal(kShaderGenLog, "attr_load: Unimplemented {}", attr);
  const VertexAttrKey& desc = key.attributes[attr];
  if (desc.type == 0) return attr_or_absent(key, attr);
  const AttrAddress a = attr_address(desc, attr, v, key.vertexStride, 0, 0);
  // The stored index counts rows, so it is divided by 3 to select a matrix. Texture matrix indices
  // are returned undivided, and tex_coords divides them where it uses them.
  if (attr == kKeyAttrPnMtx) return fmt::format("(raw_fetch_u8_1(&{}, {}) / 3u)", a.buffer, a.offset);
  if (attr <= 8) return fmt::format("raw_fetch_u8_1(&{}, {})", a.buffer, a.offset);
  if (attr == kKeyAttrPos) {
    const std::string e = fetch_attr(desc, desc.count, a);
    // Two-component positions get z = 0, so the result is always a vec3f.
    return desc.count == 2 ? fmt::format("vec3f({}, 0.0)", e) : e;
  }
  // A count of 9 means normal, binormal and tangent together; this takes the first vector and
  // attr_load_nbt_slice fetches the others.
  if (attr == kKeyAttrNrm) return fetch_attr(desc, std::min<uint32_t>(desc.count, 3), a);
  if (attr == 11 || attr == 12) return fetch_color_attr(desc, a);
  const std::string e = fetch_attr(desc, desc.count, a);
  return desc.count == 1 ? fmt::format("vec2f({}, 0.0)", e) : e;
}

std::string attr_load_nbt_slice(const ShaderKey& key, uint32_t slice, const std::string& v) {
  const VertexAttrKey& desc = key.attributes[kKeyAttrNrm];
  if (desc.type == 0 || desc.count != 9) {
    log_fatal(kShaderGenLog, "attr_load_nbt_slice: GX_TG_BINRM/TANGENT requires GX_NRM_NBT or GX_NRM_NBT3");
  }
  // Type 5 (only an array can hold it) is one four-byte word a vector.
  const uint32_t vectorBytes = desc.compType == 5 ? 4 : 3 * comp_type_size(kKeyAttrNrm, desc.compType);
  uint32_t extraInVertex = 0;
  // With nbt3 each vector has its own index in the vertex, so the index to read moves by one byte
  // or two per slice. The step inside the array element applies as well.
  if (desc.nbt3 != 0) extraInVertex = desc.type == 2 ? slice : desc.type == 3 ? 2 * slice : 0;
  const AttrAddress a = attr_address(desc, kKeyAttrNrm, v, key.vertexStride, extraInVertex, vectorBytes * slice);
  return fetch_attr(desc, 3, a);
}

// ---- The module ------------------------------------------------------------------------------------

std::string build_shader(const ShaderKey& key, uint8_t outputMode, int32_t normalLocation) {
  return Generator(key, outputMode, normalLocation).build();
}

std::string shader_label(const ShaderKey& key, int32_t normalLocation, uint8_t outputMode) {
  // Hashes the raw bytes of the key, padding included, so equal keys give equal labels only if all
  // their bytes match. Each hash seeds the next, which makes the normal location and the output
  // mode part of the label too.
  uint64_t hash = XXH3_64bits_withSeed(&key, sizeof(key), 0);
  hash = XXH3_64bits_withSeed(&normalLocation, sizeof(normalLocation), hash);
  hash = XXH3_64bits_withSeed(&outputMode, sizeof(outputMode), hash);
  return fmt::format("GX Shader {:x}", hash);
}

}  // namespace nimbus::gx
