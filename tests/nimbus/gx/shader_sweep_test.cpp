// Every generated shader of a seeded sweep of varied keys compiles on the device without an error
// or a warning, as a module and as a GX render pipeline; the sweep covers every TEV operation,
// colour and alpha input, indirect stage, fog kind and lighting mode.
#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nimbus/gfx/core.h"
#include "nimbus/gx_gpu/gx_pipeline.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/shader_gen.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/nimbus/gx/shader_keys.h"

namespace {

using nimbus::gx::AlphaCompareKey;
using nimbus::gx::ColorChannelKey;
using nimbus::gx::IndirectStageKey;
using nimbus::gx::PipelineConfig;
using nimbus::gx::ShaderKey;
using nimbus::gx::TevStageKey;
using nimbus::gx::TevSwapTable;
using nimbus::gx::TexGenKey;
using nimbus::gx::VertexAttrKey;

constexpr uint32_t kKeys = KVR_SWEEP_KEYS;

struct Coverage {
  std::set<uint32_t> colorOps, alphaOps, colorInputs, alphaInputs, fogTypes, diffuse, attenuation, indMatrices;
  uint32_t indirectStages = 0, lit = 0, expansions = 0, bumps = 0;

  void add(const ShaderKey& k) {
    for (uint32_t s = 0; s < k.tevStageCount; ++s) {
      const auto& st = k.tevStages[s];
      colorOps.insert(st.colorOp);
      alphaOps.insert(st.alphaOp);
      for (uint32_t i : {st.colorA, st.colorB, st.colorC, st.colorD}) colorInputs.insert(i);
      for (uint32_t i : {st.alphaA, st.alphaB, st.alphaC, st.alphaD}) alphaInputs.insert(i);
      indMatrices.insert(st.indMatrix);
    }
    fogTypes.insert(k.fogType);
    indirectStages += k.indirectStageCount != 0;
    for (const auto& c : k.colorChannels) {
      if (c.lightingEnabled == 0) continue;
      ++lit;
      diffuse.insert(c.diffuseFn);
      attenuation.insert(c.attnFn);
    }
    expansions += k.expansion_mode() != 0;
    for (const auto& g : k.texGens) bumps += g.type >= 2 && g.type <= 9;
  }
};

std::string messages_of(WGPUShaderModule module) {
  struct Result {
    std::string text;
  } result;
  WGPUCompilationInfoCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUCompilationInfoRequestStatus, const WGPUCompilationInfo* info, void* user, void*) {
    auto* r = static_cast<Result*>(user);
    for (size_t i = 0; info != nullptr && i < info->messageCount; ++i) {
      const WGPUCompilationMessage& m = info->messages[i];
      r->text += fmt::format("{}:{}: {}\n", m.lineNum, m.linePos, std::string_view(m.message.data, m.message.length == WGPU_STRLEN ? std::strlen(m.message.data) : m.message.length));
    }
  };
  callback.userdata1 = &result;
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuShaderModuleGetCompilationInfo(module, callback);
  wgpuInstanceWaitAny(nimbus::gpu::instance(), 1, &wait, UINT64_MAX);
  return result.text;
}

class ShaderSweepTest : public gxgpu::GxGpuTest {};

std::string pop_scope_problems() {
  std::string problem;
  WGPUPopErrorScopeCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message, void* user, void*) {
    if (type != WGPUErrorType_NoError) {
      *static_cast<std::string*>(user) +=
          std::string(message.data, message.length == WGPU_STRLEN ? std::strlen(message.data) : message.length);
    }
  };
  callback.userdata1 = &problem;
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuDevicePopErrorScope(nimbus::gpu::device(), callback);
  wgpuInstanceWaitAny(nimbus::gpu::instance(), 1, &wait, UINT64_MAX);
  return problem;
}

// What the device says of the module of a configuration and of a render pipeline made with it under
// the default layout (plus a normal target when the location asks for one); empty when both are
// made without an error or a warning.
std::string compile_problems(const PipelineConfig& config, uint8_t mode, int32_t normal) {
  wgpuDevicePushErrorScope(nimbus::gpu::device(), WGPUErrorFilter_Validation);
  WGPUShaderModule module = nimbus::gx::create_shader_on(nimbus::gpu::device(), config.shader, normal, mode);
  std::string problem = messages_of(module);
  nimbus::gfx::RenderTargetLayout targets = nimbus::gfx::default_render_target_layout();
  if (normal != -1 && mode != nimbus::gx::kOutputDualSource) {
    targets.colorCount = 2;
    targets.slots[1] = {nimbus::gfx::AttachmentKind::Normal, WGPUTextureFormat_RGBA8Unorm, 0, 0};
  }
  const nimbus::gx::PipelineVariant variant{mode, config.colorWrite, config.alphaWrite, config.depthWrite};
  wgpuShaderModuleAddRef(module);
  WGPURenderPipeline pipeline = nimbus::gx::create_render_pipeline(config, targets, variant, module, "sweep");
  wgpuShaderModuleRelease(module);
  problem += pop_scope_problems();
  if (pipeline == nullptr && problem.empty()) problem = "no pipeline";
  if (pipeline != nullptr) wgpuRenderPipelineRelease(pipeline);
  return problem;
}

// Checks every configuration on several threads at once, as the pipeline worker and the render
// worker may; returns each failure with its number. choose(i) gives the output mode and normal
// location of configuration i.
std::vector<std::string> sweep(const std::vector<PipelineConfig>& configs,
                               const std::function<std::pair<uint8_t, int32_t>(uint32_t)>& choose) {
  std::atomic<uint32_t> next{0};
  std::mutex lock;
  std::vector<std::string> failures;
  const auto work = [&] {
    for (uint32_t i = next++; i < configs.size(); i = next++) {
      const auto [mode, normal] = choose(i);
      const std::string problem = compile_problems(configs[i], mode, normal);
      if (!problem.empty()) {
        std::lock_guard guard(lock);
        failures.push_back(fmt::format("key {} (mode {}, normal {}): {}", i, mode, normal, problem.substr(0, 2000)));
      }
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  return failures;
}

TEST_F(ShaderSweepTest, EveryGeneratedShaderCompilesWithoutErrorsOrWarnings) {
  std::mt19937 rng(0x5eed);
  std::vector<PipelineConfig> configs;
  Coverage coverage;
  for (uint32_t i = 0; i < kKeys; ++i) {
    PipelineConfig config;
    config.shader = gxtest::random_shader_key(rng);
    config.colorWrite = 1;
    config.cullMode = i % 3;
    coverage.add(config.shader);
    configs.push_back(config);
  }
  EXPECT_EQ(coverage.colorOps.size(), 10u);
  EXPECT_EQ(coverage.alphaOps.size(), 10u);
  EXPECT_EQ(coverage.colorInputs.size(), 16u);
  EXPECT_EQ(coverage.alphaInputs.size(), 8u);
  EXPECT_EQ(coverage.fogTypes.size(), 11u);
  EXPECT_EQ(coverage.diffuse.size(), 3u);
  EXPECT_EQ(coverage.attenuation.size(), 3u);
  EXPECT_EQ(coverage.indMatrices.size(), 10u);
  EXPECT_GT(coverage.indirectStages, kKeys / 20);
  EXPECT_GT(coverage.expansions, kKeys / 20);
  EXPECT_GT(coverage.bumps, kKeys / 100);

  const bool dual = nimbus::gpu::has_dual_source_blending();
  const std::vector<std::string> failures = sweep(configs, [dual](uint32_t i) {
    const uint8_t mode = i % 3 == 2 && dual ? nimbus::gx::kOutputDualSource : static_cast<uint8_t>(i % 2);
    return std::pair<uint8_t, int32_t>{mode, i % 5 == 0 ? 1 : -1};
  });
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << configs.size() << " failed; first:\n"
                                << failures.front();
}

// ---- Keys drawn from the configuration's value ranges -----------------------------------------

// Every field from the range its enumeration gives, independently of the other fields, except for
// the couplings whose absence the generator ends the process on: a position always; the binormal,
// the tangent and bump generators only over a normal with binormal and tangent; a sampled map only
// with a coordinate; comparisons without bias and scale; unlit channels in their folded form.
class ValueRangeKeys {
 public:
  explicit ValueRangeKeys(uint32_t seed) : rng_(seed) {}

  PipelineConfig next() {
    PipelineConfig c;
    ShaderKey& k = c.shader;
    static constexpr uint8_t kFogTypes[] = {0, 2, 4, 5, 6, 7, 10, 12, 13, 14, 15};
    k.fogType = pick(kFogTypes);
    k.drawFlags = static_cast<uint8_t>((chance(4) ? below(4) : 0) | (chance(4) ? 4 : 0));
    attributes(k);
    for (TevSwapTable& t : k.tevSwapTables) t = {below(4), below(4), below(4), below(4)};
    k.tevStageCount = 1 + below(16);
    for (uint32_t s = 0; s < k.tevStageCount; ++s) stage(k.tevStages[s]);
    for (uint32_t n = 0; n < 4; ++n) {
      ColorChannelKey& ch = k.colorChannels[n];
      ch.matSrc = below(2);
      if (chance(2)) ch = {ch.matSrc, below(2), below(3), below(3), 1, {}};
    }
    const uint32_t generators = below(9);
    for (uint32_t n = 0; n < generators; ++n) generator(k, k.texGens[n]);
    AlphaCompareKey& a = k.alphaCompare;
    if (chance(2)) a = {below(8), below(256), below(4), below(8), below(256)};
    if (a.comp0 == 7 && a.comp1 == 7) a = AlphaCompareKey{};
    k.indirectStageCount = below(5);
    for (IndirectStageKey& ind : k.indirectStages) ind = {below(8), below(8), below(9), below(9)};
    c.depthFunc = below(8);
    c.cullMode = below(3);  // all-culled draws never reach pipeline creation
    c.blendMode = below(4);
    c.blendSrcFactor = below(8);
    c.blendDstFactor = below(8);
    c.logicOp = below(16);
    static constexpr uint32_t kDstAlpha[] = {0xFFFFFFFF, 0, 255};
    c.dstAlpha = pick(kDstAlpha);
    c.depthBiasConstant = static_cast<float>(below(5));
    c.depthBiasSlope = static_cast<float>(below(3)) * 0.5f;
    c.depthTest = static_cast<uint8_t>(below(2));
    c.depthWrite = static_cast<uint8_t>(below(2));
    c.alphaWrite = static_cast<uint8_t>(below(2));
    c.colorWrite = static_cast<uint8_t>(below(2));
    return c;
  }

  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

 private:
  bool chance(uint32_t oneIn) { return below(oneIn) == 0; }
  template <typename T, size_t N>
  T pick(const T (&values)[N]) {
    return values[below(N)];
  }

  // Component bytes of a direct attribute's type (colours: the whole colour).
  static uint32_t type_size(uint32_t attr, uint32_t type) {
    if (attr == 11 || attr == 12) return type % 3 == 0 ? 2 : type % 3 == 1 ? 3 : 4;
    return type <= 1 ? 1 : type <= 3 ? 2 : 4;
  }

  void attributes(ShaderKey& k) {
    uint32_t offset = 0;
    for (uint32_t a = 0; a <= 20; ++a) {
      VertexAttrKey& v = k.attributes[a];
      const bool matrixIndex = a <= 8;
      if (a != 9 && chance(2)) continue;  // absent
      const uint32_t type = matrixIndex ? 1 : 1 + below(3);
      uint32_t count = 1;
      uint32_t comp = below(matrixIndex ? 8 : a == 11 || a == 12 ? 6 : 5);
      if (a == 9) count = 2 + below(2);
      if (a == 10) count = chance(2) ? 3 : 9;
      if (a >= 13) count = 1 + below(2);
      if (type != 1 && !matrixIndex && a != 11 && a != 12 && chance(8)) comp = 5;  // only an array holds it
      const bool nbt3 = a == 10 && count == 9 && chance(2);
      v = {static_cast<uint8_t>(type), static_cast<uint8_t>(count), static_cast<uint8_t>(comp),
           static_cast<uint8_t>(offset), 0, static_cast<uint8_t>(matrixIndex ? 0 : below(32)), 0,
           static_cast<uint8_t>(nbt3)};
      if (type == 1) {
        offset += matrixIndex || a == 11 || a == 12 ? type_size(a, comp) : count * type_size(a, comp);
      } else {
        offset += (type == 2 ? 1 : 2) * (nbt3 ? 3 : 1);
        v.stride = static_cast<uint8_t>(1 + below(255));
        v.littleEndian = static_cast<uint8_t>(below(2));
      }
    }
    k.vertexStride = static_cast<uint8_t>(offset);
  }

  void stage(TevStageKey& t) {
    t.colorA = below(16), t.colorB = below(16), t.colorC = below(16), t.colorD = below(16);
    t.alphaA = below(8), t.alphaB = below(8), t.alphaC = below(8), t.alphaD = below(8);
    static constexpr uint32_t kOps[] = {0, 1, 8, 9, 10, 11, 12, 13, 14, 15};
    t.colorOp = pick(kOps);
    t.alphaOp = pick(kOps);
    t.colorBias = t.colorOp <= 1 ? below(3) : 0;
    t.colorScale = t.colorOp <= 1 ? below(4) : 0;
    t.alphaBias = t.alphaOp <= 1 ? below(3) : 0;
    t.alphaScale = t.alphaOp <= 1 ? below(4) : 0;
    t.colorReg = below(4);
    t.alphaReg = below(4);
    t.colorClamp = static_cast<uint8_t>(below(2));
    t.alphaClamp = static_cast<uint8_t>(below(2));
    static constexpr uint32_t kKonstColor[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19,
                                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    static constexpr uint32_t kKonstAlpha[] = {0,  1,  2,  3,  4,  5,  6,  7,  16, 17, 18, 19,
                                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    t.konstColorSel = pick(kKonstColor);
    t.konstAlphaSel = pick(kKonstAlpha);
    t.texMap = chance(4) ? 255 : below(8);
    t.texCoord = t.texMap == 255 && chance(2) ? 255 : below(8);
    static constexpr uint32_t kChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255};
    t.channel = pick(kChannels);
    t.rasSwap = below(4);
    t.texSwap = below(4);
    t.indStage = below(4);
    t.indFormat = below(4);
    t.indBias = below(8);
    t.indAlphaSel = below(4);
    static constexpr uint32_t kMatrices[] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11};
    t.indMatrix = chance(2) ? 0 : pick(kMatrices);
    t.indWrapS = chance(2) ? 0 : below(7);
    t.indWrapT = chance(2) ? 0 : below(7);
    t.indUtcLod = static_cast<uint8_t>(below(2));
    t.indAddPrev = static_cast<uint8_t>(chance(4));
  }

  void generator(const ShaderKey& k, TexGenKey& g) {
    const bool nbt = k.attributes[10].type != 0 && k.attributes[10].count == 9;
    g.type = below(11);
    if (g.type >= 2 && g.type <= 9 && !nbt) g.type = below(2);
    static constexpr uint32_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19, 20};
    do {
      g.source = pick(kSources);
    } while ((g.source == 2 || g.source == 3) && !nbt);
    if (g.type >= 2 && g.type <= 9) g.source = 12 + below(9) % 7;  // bump generators read no source
    static constexpr uint32_t kMatrixIds[] = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30,
                                              33, 36, 39, 42, 45, 48, 51, 54, 57, 60};
    g.matrix = pick(kMatrixIds);
    g.postMatrix = chance(2) ? 125 : 64 + 3 * below(20);
    g.normalize = static_cast<uint8_t>(below(2));
    g.embossSource = static_cast<uint8_t>(below(8));
  }

  std::mt19937 rng_;
};

// An independent check of the generator and the usage summary: keys from the value ranges alone.
// KVR_GX_VALUE_RANGE_KEYS=2500 runs the full sweep; the test runs a fixed-seed slice.
TEST_F(ShaderSweepTest, KeysFromTheValueRangesCompile) {
  uint32_t keys = KVR_VALUE_RANGE_KEYS;
  if (const char* n = std::getenv("KVR_GX_VALUE_RANGE_KEYS")) {
    keys = static_cast<uint32_t>(std::strtoul(n, nullptr, 10));
  }
  ValueRangeKeys generate(0xC0FFEE);
  std::vector<PipelineConfig> configs;
  for (uint32_t i = 0; i < keys; ++i) configs.push_back(generate.next());
  const bool dual = nimbus::gpu::has_dual_source_blending();
  std::vector<std::pair<uint8_t, int32_t>> variants;
  for (uint32_t i = 0; i < keys; ++i) {
    const uint32_t m = generate.below(dual ? 3 : 2);
    variants.emplace_back(static_cast<uint8_t>(m), m != 2 && generate.below(4) == 0 ? 1 : -1);
  }
  const std::vector<std::string> failures = sweep(configs, [&](uint32_t i) { return variants[i]; });
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << configs.size() << " failed; first:\n"
                                << failures.front();
}

// Keys that once did not compile, built by hand: a bump generator's base below it with a colour
// source of its own and a base of its own; component type 5, which only an array can hold, on the
// position, the coordinates and a normal with binormal and tangent.
TEST_F(ShaderSweepTest, KeysThatOnceFailedCompile) {
  struct Case {
    const char* name;
    void (*build)(ShaderKey&);
  };
  const Case cases[] = {
      {"bump bases below their generators",
       [](ShaderKey& k) {
         k.tevStages[0].texCoord = 3;
         k.texGens[3] = {2, 13, 60, 125, 0, 1, {}};  // bump 0 on coordinate 1
         k.texGens[1] = {3, 12, 60, 125, 0, 0, {}};  // bump 1 on coordinate 0
         k.texGens[0] = {1, 20, 60, 125, 0, 0, {}};  // from colour 1
       }},
      {"type 5 arrays",
       [](ShaderKey& k) {
         k.attributes[9] = {2, 3, 5, 0, 4, 0, 0, 0};
         k.attributes[10] = {3, 9, 5, 1, 12, 0, 1, 1};
         k.attributes[13] = {2, 1, 5, 3, 4, 0, 0, 0};
         k.attributes[14] = {2, 2, 5, 4, 4, 0, 0, 0};
         k.vertexStride = 5;
         k.tevStages[0].texCoord = 2;
         k.texGens[2] = {4, 12, 60, 125, 0, 0, {}};  // bump 2: reads the binormal and tangent
         k.texGens[0] = {1, 4, 60, 125, 0, 0, {}};
       }},
  };
  for (const Case& c : cases) {
    PipelineConfig config;
    ShaderKey& k = config.shader;
    k.attributes[9] = {1, 3, 4, 0, 0, 0, 0, 0};
    k.attributes[10] = {1, 9, 4, 12, 0, 0, 0, 0};
    k.vertexStride = 48;
    k.tevStageCount = 1;
    k.tevStages[0].colorD = 8;  // the texture's colour
    k.tevStages[0].texMap = 0;
    k.colorChannels[1].lightingEnabled = 1;
    c.build(k);
    config.colorWrite = 1;
    EXPECT_EQ(compile_problems(config, nimbus::gx::kOutputNormal, -1), "") << c.name;
  }
}

// Bump generators whose offset base is no plain generator before them (itself, a later one, another
// bump generator): the offset starts from (0, 0) and the shader still compiles.
TEST_F(ShaderSweepTest, BumpTexgensWithoutAnEarlierBaseCompile) {
  std::mt19937 rng(7);
  ShaderKey key = gxtest::random_shader_key(rng);
  while (key.attributes[10].type == 0 || key.attributes[10].count != 9) key = gxtest::random_shader_key(rng);
  key.tevStageCount = 4;
  for (uint32_t s = 0; s < 4; ++s) {
    key.tevStages[s].texCoord = s;
    key.tevStages[s].texMap = s;
    key.tevStages[s].indStage = 0;
    key.tevStages[s].indMatrix = 0;
  }
  key.texGens[0] = {2, 12, 60, 125, 0, 0, {}};  // its own base
  key.texGens[1] = {3, 15, 60, 125, 0, 3, {}};  // a later base
  key.texGens[2] = {4, 12, 60, 125, 0, 0, {}};  // a bump generator as base
  key.texGens[3] = {1, 4, 60, 125, 0, 0, {}};
  PipelineConfig config;
  config.shader = key;
  config.colorWrite = 1;
  const std::string problem = compile_problems(config, nimbus::gx::kOutputNormal, -1);
  EXPECT_EQ(problem, "");
}

}  // namespace
