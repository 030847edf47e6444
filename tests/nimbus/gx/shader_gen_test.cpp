// The WGSL generator without a device: golden modules for a set of synthetic keys, equal text and
// label for equal keys, the layout of the uniform block the shader declares against the bytes the
// draw path writes, and the expression helpers' cases and fatal values.
#include "nimbus/gx/shader_gen.h"

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gx/shader_info.h"
#include "tests/nimbus/gx/shader_keys.h"

#ifndef KVR_GX_GOLDEN_DIR
#error "KVR_GX_GOLDEN_DIR names the golden folder"
#endif

namespace {

using namespace nimbus::gx;

// The key functions build ShaderKeys by hand, and the tests run them through build_shader or one
// of its expression helpers and compare the text. No WGSL compiler runs, so the goldens and string
// searches pin the wording rather than prove that a module is valid. The uniform alignment and the
// log level are global settings: SetUp sets both, and TearDown puts the log level back to 1.
class ShaderGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_uniform_alignment(256);
    nimbus::config().logLevel = 3;  // the generator's warnings are not under test here
  }
  void TearDown() override { nimbus::config().logLevel = 1; }
};

// The simplest key, and the base of the others: position in bytes 0 to 12, RGBA8 colour in 12 to
// 16. The single stage passes the rasterised colour (10) and alpha (5) straight through, and both
// channel halves, 0 for colour and 2 for alpha, take their material from the vertex.
ShaderKey vertex_color_key() {
  ShaderKey k;
  k.attributes[9] = {1, 3, 4, 0, 0, 0, 0, 0};
  k.attributes[11] = {1, 1, 5, 12, 0, 0, 0, 0};
  k.vertexStride = 16;
  k.tevStageCount = 1;
  auto& st = k.tevStages[0];
  st.colorD = 10;
  st.alphaD = 5;
  st.channel = 4;
  k.colorChannels[0].matSrc = 1;
  k.colorChannels[2].matSrc = 1;
  return k;
}

ShaderKey textured_indirect_key() {
  ShaderKey k = vertex_color_key();
  // A 16-bit index at byte 16 adds 2 bytes to the vertex, hence a stride of 18. The 8 is the
  // stride of the array it points into.
  k.attributes[13] = {3, 2, 3, 16, 8, 7, 1, 0};
  k.vertexStride = 18;
  k.tevStageCount = 2;
  auto& s0 = k.tevStages[0];
  // Stage 0 blends from the texture colour (8) to the rasterised colour (10) by the texture alpha
  // (9).
  s0.colorA = 8;
  s0.colorB = 10;
  s0.colorC = 9;
  s0.texCoord = 0;
  s0.texMap = 1;
  s0.indStage = 0;
  s0.indMatrix = 1;
  s0.indBias = 7;
  auto& s1 = k.tevStages[1];
  s1.colorA = 0;
  s1.colorD = 14;
  s1.konstColorSel = 13;
  // With the clamp off, this stage's result may leave the range 0 to 1.
  s1.colorClamp = 0;
  s1.alphaOp = 10;
  s1.alphaC = 6;
  s1.konstAlphaSel = 29;
  // Channel 8 makes the rasterised alpha come from the indirect texture, as
  // IndirectAndFetchExpressions checks below.
  s1.channel = 8;
  s1.indStage = 0;
  s1.indAlphaSel = 2;
  s1.indWrapS = 5;
  s1.indAddPrev = 1;
  s1.texCoord = 1;
  s1.texMap = 2;
  k.indirectStageCount = 1;
  k.indirectStages[0] = {1, 3, 2, 0};
  k.texGens[0] = {1, 4, 60, 125, 0, 0, {}};
  k.texGens[1] = {0, 4, 30, 70, 1, 0, {}};
  // The first comparison, at most 255, holds for any 8-bit alpha. Joined by op 0, and, only the
  // test for above 10 remains in the shader.
  k.alphaCompare = {3, 255, 0, 4, 10};
  return k;
}

ShaderKey lit_fog_points_key() {
  ShaderKey k = vertex_color_key();
  k.drawFlags = 3 | kDrawFogRange;
  k.fogType = 13;
  // The one-byte matrix index at 16 and the one-byte normal index at 17 bring the vertex from 16
  // to 18 bytes.
  k.attributes[0] = {1, 1, 0, 16, 0, 0, 0, 0};
  k.attributes[10] = {2, 3, 3, 17, 6, 14, 0, 0};
  k.vertexStride = 18;
  k.colorChannels[0] = {0, 0, 2, 1, 1, {}};
  k.colorChannels[3] = {1, 1, 1, 0, 1, {}};
  k.tevStages[0].alphaD = 5;
  k.tevStages[0].channel = 5;
  // Above 255 or never: no pixel can pass, so this golden holds an unconditional discard.
  k.alphaCompare = {4, 255, 1, 0, 0};
  return k;
}

// The key is a function, so it is built inside the test and not during static initialisation. The
// last member is the location of the normal output, with -1 for none.
struct GoldenCase {
  const char* name;
  ShaderKey (*key)();
  uint8_t mode;
  int32_t normal;
};

const GoldenCase kGolden[] = {
    {"vertex_color", vertex_color_key, kOutputNormal, -1},
    {"textured_indirect", textured_indirect_key, kOutputOpaqueAlpha, -1},
    {"lit_fog_points_normals", lit_fog_points_key, kOutputNormal, 1},
    {"dual_source", vertex_color_key, kOutputDualSource, -1},
};

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string and shows up as a mismatch.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ShaderGenTest, GoldenModules) {
  for (const GoldenCase& c : kGolden) {
    const std::string text = build_shader(c.key(), c.mode, c.normal);
    const std::string path = std::string(KVR_GX_GOLDEN_DIR) + "/shaders/" + c.name + ".wgsl";
    // Any value of the variable counts, even 0. Such a run rewrites the files and compares
    // nothing, so its passing says nothing about the text.
    if (std::getenv("KVR_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(path, std::ios::binary) << text;
      continue;
    }
    EXPECT_EQ(text, read_file(path)) << c.name << " differs from " << path
                                     << " (KVR_UPDATE_GOLDEN=1 rewrites the goldens)";
  }
}

TEST_F(ShaderGenTest, EqualKeysGiveEqualTextAndLabel) {
  // Two separate objects, so the equality has to come from the values in the key and not from its
  // address.
  const ShaderKey a = textured_indirect_key();
  const ShaderKey b = textured_indirect_key();
  EXPECT_EQ(build_shader(a, 1, -1), build_shader(b, 1, -1));
  EXPECT_EQ(shader_label(a, -1, 1), shader_label(b, -1, 1));
  EXPECT_NE(shader_label(a, -1, 1), shader_label(a, -1, 0)) << "the output mode is part of the label";
  EXPECT_NE(shader_label(a, -1, 1), shader_label(a, 1, 1)) << "the normal location is part of the label";
  EXPECT_TRUE(std::regex_match(shader_label(a, -1, 1), std::regex("GX Shader [0-9a-f]+")));
}

// WGSL's uniform layout of the members the generator declares, summed: it must be the size the
// draw path writes.
uint32_t declared_uniform_size(const std::string& text) {
  const size_t begin = text.find("struct Uniform {");
  const size_t end = text.find("\n};", begin);
  std::istringstream members(text.substr(begin, end - begin));
  std::string line;
  // Drops the line that opens the struct, so that the loop sees members only.
  std::getline(members, line);
  uint32_t offset = 0;
  // The type is matched up to the last comma, so array<vec4f, 4> is captured whole despite the
  // comma inside it.
  const std::regex member(R"(\s*(\w+): (.+),)");
  const std::regex array(R"(array<(\w+), (\d+)>)");
  while (std::getline(members, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, member)) continue;
    const std::string type = m[2];
    // The starting values fit vec4f, which has no branch of its own. A new member type with
    // another size or alignment needs one here, or the sum goes wrong without a message.
    uint32_t align = 16;
    uint32_t size = 16;
    std::smatch a;
    if (type == "f32" || type == "u32") {
      align = size = 4;
    } else if (type == "vec2f") {
      align = size = 8;
    } else if (type == "mat4x4f") {
      size = 64;
    } else if (type == "Fog" || type == "Light") {
      size = 80;
    } else if (std::regex_match(type, a, array)) {
      const std::string element = a[1];
      const uint32_t count = std::stoul(a[2]);
      // An array's stride is the size of its element: a matCx4f has C columns of 16 bytes, so
      // mat3x4f takes 48. Light's 80 has to agree with the size used above.
      const uint32_t stride = element == "mat3x4f" ? 48 : element == "mat2x4f" ? 32 : element == "Light" ? 80 : 16;
      size = stride * count;
    }
    // Rounds up to the member's alignment, then adds its size. At offset 20, a vec4f starts at (20
    // + 15) / 16 * 16 = 32 and ends at 48.
    offset = (offset + align - 1) / align * align + size;
  }
  // The end of the last member is not rounded up to the struct's alignment, since the written size
  // counts the same way.
  return offset;
}

TEST_F(ShaderGenTest, DeclaredUniformBlockMatchesTheWrittenBytes) {
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const ShaderKey k = gxtest::random_shader_key(rng);
    const ShaderInfo info = compute_shader_info(k);
    // The pipeline config tests hold the written data to uniform_data_size too, so the two
    // together tie the shader's declaration to the bytes it will read.
    ASSERT_EQ(declared_uniform_size(build_shader(k, 0, -1)), uniform_data_size(k, info)) << "key " << i;
  }
}

TEST_F(ShaderGenTest, ModuleShapeFollowsTheKey) {
  ShaderKey k = vertex_color_key();
  std::string text = build_shader(k, 0, -1);
  EXPECT_NE(text.find("fn vs_main(@builtin(vertex_index) vidx: u32) -> VertexOutput"), std::string::npos);
  EXPECT_EQ(text.find("line_width"), std::string::npos);
  EXPECT_EQ(text.find("enable dual_source_blending"), std::string::npos);
  EXPECT_NE(text.find("@location(0) cc0: vec4f,"), std::string::npos) << "no normal varying: colours start at 0";
  // Without a matrix index in the vertex, the shader uses the current matrix from the immediate
  // data.
  EXPECT_NE(text.find("let in_pnmtxidx = imm.current_pnmtx;"), std::string::npos);
  // rfind with position 0 succeeds only at the very start. WGSL wants enable directives before all
  // declarations.
  EXPECT_EQ(build_shader(k, kOutputDualSource, -1).rfind("enable dual_source_blending;\n", 0), 0u);
  // With expansion on, an instance is one primitive, and its vertices are found from the instance
  // index. Separate lines share no vertices, while neighbours in a strip share one.
  k.drawFlags = 1;
  text = build_shader(k, 0, -1);
  EXPECT_NE(text.find("@builtin(instance_index) iidx: u32"), std::string::npos);
  EXPECT_NE(text.find("let vidx_a = iidx * 2u;"), std::string::npos) << "lines step two vertices";
  k.drawFlags = 2;
  EXPECT_NE(build_shader(k, 0, -1).find("let vidx_a = iidx * 1u;"), std::string::npos) << "strips step one";
}

struct WrapCase {
  const char* name;
  // Register 0 is prev and 1 is tevreg0. The value 4 is past the end and means no write.
  uint32_t writtenReg;  // a clamped colour and alpha write of this register before the stage, or 4
  uint32_t input;
  bool alpha;
  const char* expected;
};

// A register may hold values outside the 8-bit range, which wrap when a stage reads them. A
// clamped write rules that out, so the wrapping call can be left off.
TEST_F(ShaderGenTest, InputWrapFollowsTheClampOfTheLastWrite) {
  const WrapCase cases[] = {
      {"prev before any write", 4, 0, false, "tev_overflow_vec3f(prev.rgb)"},
      {"tevreg1 colour before any write", 4, 4, false, "tev_overflow_vec3f(tevreg1.rgb)"},
      {"tevreg0 after a clamped write", 1, 2, false, "vec3f(tevreg0.rgb)"},
      {"konst never wraps", 4, 14, false, "vec3f(vec3f(1.0))"},
      {"alpha of tevreg0 after a clamped write", 1, 1, true, "tevreg0.a"},
      {"alpha of prev before any write", 4, 0, true, "tev_overflow_f32(prev.a)"},
  };
  const ShaderKey k = vertex_color_key();
  for (const WrapCase& c : cases) {
    TevClampFlags flags;
    if (c.writtenReg < 4) flags.color[c.writtenReg] = flags.alpha[c.writtenReg] = true;
    const std::string text = c.alpha ? wrap_tev_alpha_input(0, k, k.tevStages[0], c.input, flags)
                                     : wrap_tev_color_input(0, k, k.tevStages[0], c.input, flags);
    EXPECT_EQ(text, c.expected) << c.name;
  }
  // Colour and alpha are tracked apart. Input 3 is tevreg0's alpha used as a colour, so it must
  // look at the alpha flag, which is still unset.
  TevClampFlags onlyColor;
  onlyColor.color[1] = true;
  EXPECT_EQ(wrap_tev_color_input(0, k, k.tevStages[0], 3, onlyColor), "tev_overflow_vec3f(vec3f(tevreg0.a))")
      << "the alpha part of tevreg0 still wraps after a colour-only clamp";
}

struct CompareCase {
  uint32_t comp0, ref0, op, comp1, ref1;
  const char* discard;  // empty: nothing emitted
};

// A comparison whose result is known is folded away. In the fourth row, below 0 never holds, so op
// 1, or, leaves only the test for 7. In the last row, at least 0 always holds and the other never
// does; op 3 passes when both agree, so every pixel is discarded.
TEST_F(ShaderGenTest, AlphaCompareFoldsKnownOutcomes) {
  const CompareCase cases[] = {
      {4, 255, 1, 0, 0, "\n    // Alpha compare\n    discard;"},
      {7, 9, 2, 7, 3, ""},
      {3, 255, 0, 4, 10, "if (!(alphaCompare > 10u)) { discard; }"},
      {1, 0, 1, 2, 7, "if (!(alphaCompare == 7u)) { discard; }"},
      {6, 0, 3, 0, 0, "\n    // Alpha compare\n    discard;"},
  };
  for (const CompareCase& c : cases) {
    ShaderKey k = vertex_color_key();
    k.alphaCompare = {c.comp0, c.ref0, c.op, c.comp1, c.ref1};
    const std::string text = build_shader(k, 0, -1);
    const std::string name = fmt::format("{} {} op {} {} {}", c.comp0, c.ref0, c.op, c.comp1, c.ref1);
    // An empty expectation means that the word may not occur anywhere in the module.
    if (c.discard[0] == '\0') {
      EXPECT_EQ(text.find("discard"), std::string::npos) << name;
    } else {
      EXPECT_NE(text.find(c.discard), std::string::npos) << name << "\n" << text.substr(text.find("fn fs_main"));
    }
  }
}

TEST_F(ShaderGenTest, IndirectAndFetchExpressions) {
  EXPECT_EQ(ind_tex_scale_expr(0), "1.0");
  EXPECT_EQ(ind_tex_scale_expr(8), "(1.0 / 256.0)");
  EXPECT_EQ(ind_tex_wrap_expr(0, "x"), "x");
  EXPECT_EQ(ind_tex_wrap_expr(5, "x"), "(x % 16.0)");
  EXPECT_EQ(ind_tex_wrap_expr(6, "x"), "0.0");
  EXPECT_EQ(swap_component_letter(4), "?");
  ShaderKey k = textured_indirect_key();
  TevStageKey st = k.tevStages[1];
  st.indAlphaSel = 2;
  st.indFormat = 0;
  EXPECT_EQ(ind_alpha(1, k, st), "(f32(u32(t_IndTexCoord0.y) & 0xF8u) / 255.0)");
  // The mask 0xF8 keeps the top five bits, so the largest value is 248. Multiplying by 255 / 248
  // brings that back to 1.0.
  EXPECT_EQ(tev_alpha_arg(5, 1, k, st), "((f32(u32(t_IndTexCoord0.y) & 0xF8u) / 255.0) * (255.0 / 248.0))")
      << "GX_ALPHA_BUMPN";
  // A 16-bit index is read big-endian even from a little-endian array.
  const AttrAddress a = attr_address(k.attributes[13], 13, "vidx", 18, 0, 0);
  // Array bases start at attribute 9, so attribute 13 uses slot 4. The index is read at vertex
  // byte 16 and multiplied by the array's stride of 8.
  EXPECT_EQ(a.offset, "abuf[imm.array_base + 4u] + raw_fetch_u16_1(&vbuf, imm.vtx_start + vidx * 18u + 16u, false) * 8u + 0u");
  // The flag applies to the elements in the array, not to the index read above.
  EXPECT_TRUE(a.littleEndian);
  // An NBT3 normal with 8-bit indices reads the tangent through its third index, third vector.
  k.attributes[10] = {2, 9, 3, 4, 18, 14, 0, 1};
  // The indices start at vertex byte 4, so the third is at 6. In the 18-byte element the third
  // vector starts after two vectors of 6 bytes, at 12, and its components follow at steps of 2.
  EXPECT_EQ(attr_load_nbt_slice(k, 2, "vidx"),
            "vec3f(fetch_s16_1(&abuf, abuf[imm.array_base + 1u] + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 18u + "
            "6u) * 18u + 12u + 0u, 14u, false), fetch_s16_1(&abuf, abuf[imm.array_base + 1u] + raw_fetch_u8_1(&vbuf, "
            "imm.vtx_start + vidx * 18u + 6u) * 18u + 12u + 2u, 14u, false), fetch_s16_1(&abuf, abuf[imm.array_base + "
            "1u] + raw_fetch_u8_1(&vbuf, imm.vtx_start + vidx * 18u + 6u) * 18u + 12u + 4u, 14u, false))");
}

// The mutator starts from vertex_color_key, which is valid. It also has to switch on whatever
// makes the generator read the bad field.
struct FatalCase {
  const char* name;
  void (*mutate)(ShaderKey&);
  const char* message;
};

// A module carries the library functions it calls and those they call, once each, in library
// order; a name inside a longer identifier or without a call does not count.
TEST_F(ShaderGenTest, ModulesCarryOnlyTheLibraryFunctionsTheyCall) {
  const auto function_names = [](const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find("fn "); at != std::string::npos; at = text.find("fn ", at + 1)) {
      // Only an fn at the start of a line counts as a definition, so the same letters inside a
      // line are passed over.
      if (at == 0 || text[at - 1] == '\n') names.push_back(text.substr(at + 3, text.find('(', at) - at - 3));
    }
    return names;
  };
  const struct {
    const char* module;
    std::vector<std::string> want;
  } cases[] = {
      {"let a = tev_overflow_f32(x);", {"tev_overflow_f32"}},
      {"let c = fetch_rgba8(&vbuf, 4u, false);", {"load_word", "load_u32_raw", "raw_fetch_u8_4", "fetch_rgba8"}},
      {"let v = raw_fetch_u8_2(&abuf, 0u); let w = load_u16(&abuf, 2u, true);",
       {"bswap16", "load_word", "load_u16", "raw_fetch_u8_2"}},
      {"let v = my_load_word(x); let n = load_word + 1;", {}},
  };
  // The result is in library order, not call order: load_u16 comes before raw_fetch_u8_2 although
  // the module calls it second. Helpers reached indirectly, such as load_word, are included.
  for (const auto& c : cases) EXPECT_EQ(function_names(library_for(c.module)), c.want) << c.module;

  const std::string text = build_shader(vertex_color_key(), kOutputNormal, -1);
  EXPECT_EQ(text.find("fn tev_overflow_vec4f("), std::string::npos) << "a function the key never calls";
  EXPECT_LT(text.size(), shader_library().size()) << "the module is shorter than the whole library";
}

TEST_F(ShaderGenTest, ValuesOutsideTheTablesAreFatal) {
  // In the konst cases, input 14 or 6 selects the konst value; without it the bad selection would
  // not be read.
  const FatalCase cases[] = {
      {"konst colour selection 8", [](ShaderKey& k) { k.tevStages[0].colorD = 14, k.tevStages[0].konstColorSel = 8; },
       "invalid kcSel 8"},
      {"konst alpha selection 12", [](ShaderKey& k) { k.tevStages[0].alphaD = 6, k.tevStages[0].konstAlphaSel = 12; },
       "invalid kaSel 12"},
      {"TEV operation 2", [](ShaderKey& k) { k.tevStages[0].colorOp = 2; }, "unimplemented tev op 2"},
      {"bias 3", [](ShaderKey& k) { k.tevStages[0].alphaBias = 3; }, "invalid tev bias 3"},
      {"fog type 3", [](ShaderKey& k) { k.fogType = 3; }, "invalid fog type 3"},
      {"alpha compare 8", [](ShaderKey& k) { k.alphaCompare.comp0 = 8; }, "invalid alpha comp 8"},
      {"indirect scale 9",
       [](ShaderKey& k) {
         k.indirectStageCount = 1, k.indirectStages[0].scaleS = 9, k.tevStages[0].indMatrix = 1;
       },
       "unhandled indirect scale 9"},
      {"indirect wrap 7",
       [](ShaderKey& k) {
         k.indirectStageCount = 1, k.tevStages[0].indWrapT = 7, k.tevStages[0].texMap = 0, k.tevStages[0].texCoord = 0;
       },
       "unhandled indirect wrap 7"},
  };
  for (const FatalCase& c : cases) {
    // The key is rebuilt for each case, so one bad value cannot cause the failure expected of the
    // next.
    ShaderKey k = vertex_color_key();
    c.mutate(k);
    EXPECT_DEATH(build_shader(k, 0, -1), c.message) << c.name;
  }
}

}  // namespace
