// EFB clear pipelines without a GPU: the generated WGSL for each kind of clear and the write masks.
#include "nimbus/gfx/clear.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace nimbus::gfx;

// Compares generated WGSL and colour write masks with literal expectations. Two helpers build the
// inputs, a target layout with or without a normal attachment and a clear configuration. The
// generated text is then cut where its fragment part starts, so that only this part has to match
// in full.
RenderTargetLayout layout_with(bool normals) {
  RenderTargetLayout layout;
  layout.colorCount = normals ? 2 : 1;
  layout.slots[0] = {AttachmentKind::Color, WGPUTextureFormat_BGRA8Unorm, 640, 528};
  if (normals) {
    layout.slots[1] = {AttachmentKind::Normal, WGPUTextureFormat_RGB10A2Unorm, 640, 528};
  }
  layout.depthFormat = WGPUTextureFormat_Depth32Float;
  return layout;
}

clear::PipelineConfig config(bool color, bool alpha, bool depth) {
  clear::PipelineConfig c;
  c.color = color;
  c.alpha = alpha;
  c.depth = depth;
  return c;
}

// An output at location 0 appears when colour or alpha is cleared, and one at location 1 when the
// layout has normals; with neither, fs_main returns nothing. Colour alone and alpha with depth
// both emit vec4f(1.0), so the shader does not tell which channels are written.
TEST(ClearWgslTest, FragmentStagesByConfigAndLayout) {
  struct Case {
    clear::PipelineConfig config;
    bool normals;
    std::string fragment;  // the text after the vertex stage
  };
  const Case cases[] = {
      {config(true, false, false), false,
       "\nstruct FragmentOutput {\n    @location(0) color: vec4f,\n};\n@fragment\nfn fs_main() -> FragmentOutput {\n"
       "    var out: FragmentOutput;\n    out.color = vec4f(1.0);\n    return out;\n}\n"},
      {config(false, false, true), true,
       "\nstruct FragmentOutput {\n    @location(1) normal1: vec4f,\n};\n@fragment\nfn fs_main() -> FragmentOutput {\n"
       "    var out: FragmentOutput;\n    out.normal1 = vec4f(0.0);\n    return out;\n}\n"},
      {config(false, false, true), false, "\n@fragment\nfn fs_main() {\n}\n"},
      {config(false, true, true), true,
       "\nstruct FragmentOutput {\n    @location(0) color: vec4f,\n    @location(1) normal1: vec4f,\n};\n@fragment\n"
       "fn fs_main() -> FragmentOutput {\n    var out: FragmentOutput;\n    out.color = vec4f(1.0);\n"
       "    out.normal1 = vec4f(0.0);\n    return out;\n}\n"},
  };
  for (const Case& c : cases) {
    const std::string wgsl = generate_clear_wgsl(c.config, layout_with(c.normals));
    const size_t outputs = wgsl.find("\nstruct FragmentOutput");
    // The struct stands before @fragment, so it is looked for first; cutting at @fragment would
    // leave it out of the comparison.
    const size_t split = outputs != std::string::npos ? outputs : wgsl.find("\n@fragment");
    // substr() throws when given npos, so a missing marker has to end the test here.
    ASSERT_NE(split, std::string::npos) << wgsl;
    EXPECT_EQ(wgsl.substr(split), c.fragment);
    EXPECT_NE(wgsl.find("fn vs_main(@builtin(vertex_index) index: u32) -> VertexOutput"), std::string::npos);
  }
}

TEST(ClearWgslTest, WriteMasks) {
  // Red, green and blue are the bits 1, 2 and 4, together 0x7, and alpha is 0x8; both give 0xF.
  EXPECT_EQ(clear_write_mask(true, true), WGPUColorWriteMask_All);
  EXPECT_EQ(clear_write_mask(true, false), 0x7u);
  EXPECT_EQ(clear_write_mask(false, true), 0x8u);
  EXPECT_EQ(clear_write_mask(false, false), 0u);
}

}  // namespace
