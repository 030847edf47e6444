// Every generated shader of a seeded sweep of varied keys compiles on the device without an error
// or a warning, as a module and as a GX render pipeline; the sweep covers every TEV operation,
// colour and alpha input, indirect stage, fog kind and lighting mode.
#include <algorithm>
#include <atomic>
#include <bitset>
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

using nimbus::gx::PipelineConfig;
using nimbus::gx::ShaderKey;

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

TEST_F(ShaderSweepTest, EveryGeneratedShaderCompilesWithoutErrorsOrWarnings) {
  std::mt19937 rng(0x5eed);
  std::vector<ShaderKey> keys;
  Coverage coverage;
  for (uint32_t i = 0; i < kKeys; ++i) {
    keys.push_back(gxtest::random_shader_key(rng));
    coverage.add(keys.back());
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

  const nimbus::gfx::RenderTargetLayout layout = nimbus::gfx::default_render_target_layout();
  const bool dual = nimbus::gpu::has_dual_source_blending();
  // Modules and pipelines are made on several threads at once, as the pipeline worker and the
  // render worker may; each failure is kept with its key's number.
  std::atomic<uint32_t> next{0};
  std::mutex lock;
  std::vector<std::string> failures;
  const auto work = [&] {
    for (uint32_t i = next++; i < keys.size(); i = next++) {
      const uint8_t mode = i % 3 == 2 && dual ? nimbus::gx::kOutputDualSource : static_cast<uint8_t>(i % 2);
      const int32_t normal = i % 5 == 0 ? 1 : -1;
      wgpuDevicePushErrorScope(nimbus::gpu::device(), WGPUErrorFilter_Validation);
      WGPUShaderModule module = nimbus::gx::create_shader_on(nimbus::gpu::device(), keys[i], normal, mode);
      std::string problem = messages_of(module);
      PipelineConfig config;
      config.shader = keys[i];
      config.colorWrite = 1;
      config.cullMode = i % 3;
      nimbus::gfx::RenderTargetLayout targets = layout;
      if (normal != -1 && mode != nimbus::gx::kOutputDualSource) {
        targets.colorCount = 2;
        targets.slots[1] = {nimbus::gfx::AttachmentKind::Normal, WGPUTextureFormat_RGBA8Unorm, 0, 0};
      }
      const nimbus::gx::PipelineVariant variant{mode, 1, 0, 0};
      wgpuShaderModuleAddRef(module);
      WGPURenderPipeline pipeline = nimbus::gx::create_render_pipeline(config, targets, variant, module, "sweep");
      wgpuShaderModuleRelease(module);
      WGPUPopErrorScopeCallbackInfo callback{};
      callback.mode = WGPUCallbackMode_WaitAnyOnly;
      callback.callback = [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message, void* user, void*) {
        if (type != WGPUErrorType_NoError) *static_cast<std::string*>(user) += std::string(message.data, message.length == WGPU_STRLEN ? std::strlen(message.data) : message.length);
      };
      callback.userdata1 = &problem;
      WGPUFutureWaitInfo wait{};
      wait.future = wgpuDevicePopErrorScope(nimbus::gpu::device(), callback);
      wgpuInstanceWaitAny(nimbus::gpu::instance(), 1, &wait, UINT64_MAX);
      if (pipeline == nullptr && problem.empty()) problem = "no pipeline";
      if (pipeline != nullptr) wgpuRenderPipelineRelease(pipeline);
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
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << keys.size() << " failed; first:\n" << failures.front();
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
  wgpuDevicePushErrorScope(nimbus::gpu::device(), WGPUErrorFilter_Validation);
  WGPUShaderModule module = nimbus::gx::create_shader_on(nimbus::gpu::device(), key, -1, nimbus::gx::kOutputNormal);
  std::string problem = messages_of(module);
  WGPUPopErrorScopeCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_WaitAnyOnly;
  callback.callback = [](WGPUPopErrorScopeStatus, WGPUErrorType type, WGPUStringView message, void* user, void*) {
    if (type != WGPUErrorType_NoError) *static_cast<std::string*>(user) += std::string(message.data, message.length);
  };
  callback.userdata1 = &problem;
  WGPUFutureWaitInfo wait{};
  wait.future = wgpuDevicePopErrorScope(nimbus::gpu::device(), callback);
  wgpuInstanceWaitAny(nimbus::gpu::instance(), 1, &wait, UINT64_MAX);
  wgpuShaderModuleRelease(module);
  EXPECT_EQ(problem, "");
}

}  // namespace
