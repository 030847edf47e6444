// The check of stored GX pipeline keys: every key the generator accepts passes, and each field the
// generator or the pipeline mapping would stop on (or index past a table with) is refused with its
// value, whereas fields the configuration does not use are not judged.
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "nimbus/gx/pipeline_config_check.h"
#include "nimbus/gx/shader_gen.h"
#include "tests/nimbus/gx/shader_keys.h"

namespace {

using nimbus::gx::check_pipeline_config;
using nimbus::gx::PipelineConfig;

// A fixed seed makes the engine give the same numbers on each run, so the key index in a failure
// message leads back to the same key. The fields set after the shader key are drawn over ranges
// that end just below the values the refusal table uses, which pins the limits from both sides.
TEST(PipelineConfigCheckTest, AcceptsWhatTheGeneratorAccepts) {
  std::string why;
  std::mt19937 rng(0x5eed);
  for (int i = 0; i < 2048; ++i) {
    PipelineConfig c;
    c.shader = gxtest::random_shader_key(rng);
    // The remainder gives 0 to 7, and 8 is refused in the table below. The cull and blend modes
    // stop at 3, the blend factors at 7 and the logic operation at 15 for the same reason.
    c.depthFunc = rng() % 8;
    c.cullMode = rng() % 4;
    c.blendMode = rng() % 4;
    c.blendSrcFactor = rng() % 8;
    c.blendDstFactor = rng() % 8;
    c.logicOp = rng() % 16;
    // Two forms are accepted: all bits set, or a value from 0 to 255. The first number past the
    // byte range, 256, is refused below, so a plain upper limit would not describe this field.
    c.dstAlpha = rng() % 2 ? 0xFFFFFFFFu : rng() % 256;
    c.depthBiasConstant = -3.0f;
    // One draw is shared by the four enables, so a key has them all 0 or all 1. A value of 2 is
    // refused below.
    c.depthTest = c.depthWrite = c.colorWrite = c.alphaWrite = rng() % 2;
    // The assertion ends the test at the first refused key, and the reason filled in by the check
    // is printed with it.
    ASSERT_TRUE(check_pipeline_config(c, why)) << "key " << i << ": " << why;
  }
}

// A stage sampling map 0 through coordinate 0, a konstant colour, and an indirect stage in use.
PipelineConfig baseline() {
  // Version and tag are left as the type's own defaults. The unchanged baseline has to pass, so
  // those defaults must be the 14 and 1 that the refusal messages ask for.
  PipelineConfig c;
  auto& k = c.shader;
  // Attribute 9 is the position, which a configuration must have: setting its type to 0 is refused
  // below.
  k.attributes[9] = {1, 3, 4, 0, 0, 0, 0, 0};
  k.attributes[13] = {1, 2, 4, 12, 0, 0, 0, 0};
  k.vertexStride = 20;
  k.texGens[0] = {1, 4, 60, 125, 0, 0, {}};
  k.tevStageCount = 1;
  auto& st = k.tevStages[0];
  st.colorA = 8;
  // Input 14 makes the stage read its konstant colour, so konstColorSel gets judged. With another
  // input here, the case with reserved selection 9 in use would be accepted.
  st.colorB = 14;
  st.texCoord = 0;
  st.texMap = 0;
  st.konstColorSel = 12;
  // A matrix other than 0 puts indirect stage 0 in use. The cases on indirect wrap and scale rely
  // on this, and the one on an unused scale sets it back to 0.
  st.indMatrix = 1;
  st.indStage = 0;
  k.indirectStageCount = 1;
  k.indirectStages[0] = {0, 1, 0, 0};
  return c;
}

// Each case takes a fresh baseline, applies its change and compares the verdict. Several rules
// come as a pair, the same bad value once in a field that is used and once where nothing reads it,
// so a check that became too strict fails here as well as one that became too lax.
TEST(PipelineConfigCheckTest, RefusesWhatWouldStopTheGenerator) {
  struct Case {
    const char* name;
    // The wrapper gives the lambdas, each of a type of its own, one common type, so they fit in
    // one array.
    std::function<void(PipelineConfig&)> change;
    // This is a part of the expected message, not all of it, so the wording around it may change
    // without breaking the case.
    const char* why;  // empty: accepted
  };
  const Case cases[] = {
      {"baseline", [](PipelineConfig&) {}, ""},
      {"version", [](PipelineConfig& c) { c.version = 13; }, "version 13 is not 14"},
      {"tag", [](PipelineConfig& c) { c.tag = 0; }, "tag 0 is not 1"},
      {"fog type", [](PipelineConfig& c) { c.shader.fogType = 3; }, "fog type 3"},
      {"draw flags", [](PipelineConfig& c) { c.shader.drawFlags = 0x10; }, "draw flags 0x10"},
      {"attribute type", [](PipelineConfig& c) { c.shader.attributes[9].type = 4; }, "vertex attribute 9: type 4"},
      {"no position", [](PipelineConfig& c) { c.shader.attributes[9].type = 0; }, "the vertices have no position"},
      {"position component type", [](PipelineConfig& c) { c.shader.attributes[9].compType = 5; },
       "vertex attribute 9: component type 5 is above 4"},
      {"colour component type", [](PipelineConfig& c) { c.shader.attributes[11] = {1, 1, 6, 0, 0, 0, 0, 0}; },
       "vertex attribute 11: component type 6 is above 5"},
      {"position count", [](PipelineConfig& c) { c.shader.attributes[9].count = 4; }, "vertex attribute 9: count 4"},
      {"attribute past the vertex formats", [](PipelineConfig& c) { c.shader.attributes[23].type = 1; },
       "vertex attribute 23 is present"},
      {"NBT3 on a position", [](PipelineConfig& c) { c.shader.attributes[9].nbt3 = 1; }, "NBT3 flag 1"},
      {"absent attribute is not judged", [](PipelineConfig& c) { c.shader.attributes[12].compType = 200; }, ""},
      {"swap table", [](PipelineConfig& c) { c.shader.tevSwapTables[2].blue = 4; }, "swap table 2"},
      {"stage count", [](PipelineConfig& c) { c.shader.tevStageCount = 17; }, "TEV stage count 17 is above 16"},
      {"colour input", [](PipelineConfig& c) { c.shader.tevStages[0].colorC = 16; }, "colour input 16"},
      {"alpha input", [](PipelineConfig& c) { c.shader.tevStages[0].alphaD = 8; }, "alpha input 8"},
      {"operation", [](PipelineConfig& c) { c.shader.tevStages[0].alphaOp = 5; }, "operation 5 is not 0, 1 or 8-15"},
      {"bias", [](PipelineConfig& c) { c.shader.tevStages[0].colorBias = 3; }, "bias 3 is above 2"},
      {"scale", [](PipelineConfig& c) { c.shader.tevStages[0].alphaScale = 4; }, "scale 4 is above 3"},
      {"output register", [](PipelineConfig& c) { c.shader.tevStages[0].colorReg = 4; }, "output register 4"},
      {"stage padding", [](PipelineConfig& c) { c.shader.tevStages[0].pad1[2] = 1; }, "padding byte 1"},
      {"stage past the count is not judged", [](PipelineConfig& c) { c.shader.tevStages[5].colorOp = 99; }, ""},
      {"texture map", [](PipelineConfig& c) { c.shader.tevStages[0].texMap = 8; }, "texture map 8"},
      {"map without coordinate", [](PipelineConfig& c) { c.shader.tevStages[0].texCoord = 255; },
       "samples map 0 without a coordinate"},
      {"channel", [](PipelineConfig& c) { c.shader.tevStages[0].channel = 9; }, "colour channel 9"},
      {"reserved konstant colour in use", [](PipelineConfig& c) { c.shader.tevStages[0].konstColorSel = 9; },
       "konstant colour selection 9 is reserved"},
      {"reserved konstant colour unused",
       [](PipelineConfig& c) {
         // Selection 9 alone is refused in the case above. Moving colorB from 14 to 15 takes away
         // the stage's only use of the konstant colour, and the same selection then passes.
         c.shader.tevStages[0].konstColorSel = 9;
         c.shader.tevStages[0].colorB = 15;
       },
       ""},
      {"reserved konstant alpha in use",
       [](PipelineConfig& c) {
         // Input 6 makes the stage read its konstant alpha, which brings the reserved selection 12
         // under the check.
         c.shader.tevStages[0].alphaA = 6;
         c.shader.tevStages[0].konstAlphaSel = 12;
       },
       "konstant alpha selection 12 is reserved"},
      {"indirect wrap in use", [](PipelineConfig& c) { c.shader.tevStages[0].indWrapS = 7; }, "indirect wrap 7 / 0"},
      {"indirect stage count", [](PipelineConfig& c) { c.shader.indirectStageCount = 5; }, "indirect stage count 5"},
      {"indirect map", [](PipelineConfig& c) { c.shader.indirectStages[0].texMap = 8; }, "indirect stage 0: coordinate 0 / map 8"},
      {"indirect scale in use", [](PipelineConfig& c) { c.shader.indirectStages[0].scaleT = 9; }, "scale 0 / 9 is above 8"},
      {"indirect scale unused",
       [](PipelineConfig& c) {
         // The same scale of 9 is refused in the case above, where indMatrix is 1. With 0 the
         // stage no longer uses the indirect result, so the scale does not matter.
         c.shader.indirectStages[0].scaleT = 9;
         c.shader.tevStages[0].indMatrix = 0;
       },
       ""},
      {"generator type", [](PipelineConfig& c) { c.shader.texGens[3].type = 11; }, "generator 3: type 11"},
      {"generator source", [](PipelineConfig& c) { c.shader.texGens[0].source = 15; }, "generator 0: source 15"},
      {"post-transform matrix", [](PipelineConfig& c) { c.shader.texGens[0].postMatrix = 124; }, "matrix 124"},
      {"bump without binormals", [](PipelineConfig& c) { c.shader.texGens[0].type = 2; }, "generator 0 needs binormals"},
      {"bump generator unused",
       [](PipelineConfig& c) {
         // Type 2 and source 15 are both refused on generator 0, whose coordinate the stage
         // samples. Nothing samples coordinate 5, so here they pass. A type out of range is
         // different: 11 is refused on generator 3 although that one is unused too.
         c.shader.texGens[5].type = 2;
         c.shader.texGens[5].source = 15;
       },
       ""},
      {"channel function", [](PipelineConfig& c) { c.shader.colorChannels[2].attnFn = 3; }, "colour channel 2: function 0 / 3"},
      {"alpha compare", [](PipelineConfig& c) { c.shader.alphaCompare.op = 4; }, "alpha compare"},
      {"depth function", [](PipelineConfig& c) { c.depthFunc = 8; }, "depth function 8"},
      {"cull mode", [](PipelineConfig& c) { c.cullMode = 4; }, "cull mode 4"},
      {"blend mode", [](PipelineConfig& c) { c.blendMode = 4; }, "blend mode 4"},
      {"blend factor", [](PipelineConfig& c) { c.blendDstFactor = 8; }, "blend factors 0 / 8"},
      {"logic operation", [](PipelineConfig& c) { c.logicOp = 16; }, "logic operation 16"},
      {"destination alpha", [](PipelineConfig& c) { c.dstAlpha = 256; }, "destination alpha 256"},
      {"depth bias not a number", [](PipelineConfig& c) { c.depthBiasSlope = std::nanf(""); }, "depth bias"},
      {"depth bias past an integer", [](PipelineConfig& c) { c.depthBiasConstant = 3e9f; }, "depth bias"},
      {"enable", [](PipelineConfig& c) { c.colorWrite = 2; }, "enable 2"},
  };
  for (const Case& c : cases) {
    // A new copy for each case keeps one case's change from leaking into the next.
    PipelineConfig config = baseline();
    c.change(config);
    std::string why;
    const bool accepted = check_pipeline_config(config, why);
    if (*c.why == '\0') {
      EXPECT_TRUE(accepted) << c.name << ": " << why;
      // What passes, the generator takes.
      if (accepted) {
        // An expectation that fails does not leave the loop, hence the condition around this call:
        // the generator may stop on a configuration that the check refused.
        EXPECT_FALSE(nimbus::gx::build_shader(config.shader, 0, -1).empty());
      }
    } else {
      EXPECT_FALSE(accepted) << c.name;
      // Both texts are printed on a mismatch, and the loop goes on, so one run shows each case
      // that fails.
      EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": got \"" << why << "\", expected \"" << c.why << "\"";
    }
  }
}

}  // namespace
