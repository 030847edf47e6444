// Without a GPU: the GX fixed-function state as WebGPU pipeline state, the variants chosen for the
// constant destination alpha, pipeline resolution with its queues and worker, and the bind-group
// cache's key and sweep.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gfx/bind_group_cache.h"
#include "nimbus/gx_gpu/gx_pipeline.h"
#include "nimbus/gfx/pipeline_cache.h"

namespace {

using nimbus::gx::PipelineConfig;
using nimbus::gx::PipelineState;
using nimbus::gx::PipelineVariant;
namespace gfx = nimbus::gfx;

// The mapping tests fill in a PipelineConfig by hand, pair it with a target from layout() and read
// back what describe_pipeline or choose_variants returns. The cache tests request pipelines whose
// creators return an empty CompiledPipeline, which the cache takes as a failed creation, so they
// can follow queues, budget and waiting without a device. The cache is shared by the process: a
// test calls initialize first, with true for a worker thread, and the fixture shuts it down
// afterwards. layout() computes its hash last, once the fields that go into it are set.
gfx::RenderTargetLayout layout(uint32_t colors, uint32_t depthFormat) {
  gfx::RenderTargetLayout l;
  l.colorCount = colors;
  l.slots[0] = {gfx::AttachmentKind::Color, WGPUTextureFormat_RGBA8Unorm, 0, 0};
  l.slots[1] = {gfx::AttachmentKind::Normal, WGPUTextureFormat_RGBA8Unorm, 0, 0};
  l.depthFormat = depthFormat;
  l.hash = gfx::layout_hash(l);
  return l;
}

TEST(PipelineStateTest, FixedFunctionMapping) {
  PipelineConfig c;
  c.depthTest = 1;
  c.depthFunc = 1;  // GX_LESS
  // The members are the output mode, then colour, alpha and depth writes.
  const PipelineVariant v{0, 1, 1, 1};
  PipelineState s = nimbus::gx::describe_pipeline(c, layout(1, WGPUTextureFormat_Depth32Float), v, true);
  EXPECT_EQ(s.depthCompare, WGPUCompareFunction_Greater) << "depth is reversed";
  EXPECT_TRUE(s.depthWrite);
  c.depthFunc = 6;  // GX_GEQUAL
  // The comparison turns round with the depth range but keeps its equality: greater-or-equal
  // becomes LessEqual.
  EXPECT_EQ(nimbus::gx::describe_pipeline(c, layout(1, 1), v, true).depthCompare, WGPUCompareFunction_LessEqual);
  c.depthTest = 0;
  s = nimbus::gx::describe_pipeline(c, layout(1, 1), v, true);
  EXPECT_EQ(s.depthCompare, WGPUCompareFunction_Always);
  EXPECT_FALSE(s.depthWrite) << "no depth writes without the depth test";
  // A depth format of 0 means that the target has no depth attachment. The other calls pass 1
  // merely to have a non-zero format.
  EXPECT_FALSE(nimbus::gx::describe_pipeline(c, layout(1, 0), v, true).hasDepth);

  c.depthBiasConstant = -1.5f;
  // Reversed depth flips the sign of the bias, and WebGPU takes it as an integer. Halves round
  // away from zero: -1.5 becomes 2 and 1.5 becomes -2.
  EXPECT_EQ(nimbus::gx::describe_pipeline(c, layout(1, 1), v, true).depthBias, 2);
  c.depthBiasConstant = 1.5f;
  EXPECT_EQ(nimbus::gx::describe_pipeline(c, layout(1, 1), v, true).depthBias, -2);
  c.depthBiasClamp = 0.25f;
  EXPECT_EQ(nimbus::gx::describe_pipeline(c, layout(1, 1), v, false).depthBiasClamp, 0.0f)
      << "the clamp needs the core feature level";

  c.blendMode = 3;  // subtract ignores the factors
  c.blendSrcFactor = 4;
  s = nimbus::gx::describe_pipeline(c, layout(1, 1), v, true);
  // GX subtract is destination minus source, which WebGPU calls ReverseSubtract.
  EXPECT_EQ(s.color.operation, WGPUBlendOperation_ReverseSubtract);
  EXPECT_EQ(s.color.srcFactor, WGPUBlendFactor_One);
  EXPECT_EQ(s.color.dstFactor, WGPUBlendFactor_One);
  c.blendMode = 1;
  c.blendSrcFactor = 4;
  c.blendDstFactor = 5;
  // Mode 2 takes the blend alpha from the shader's second output, so factors 4 and 5, source alpha
  // and its inverse, become their Src1 forms. That leaves the first output's alpha free for the
  // constant destination alpha.
  s = nimbus::gx::describe_pipeline(c, layout(1, 1), {2, 1, 1, 1}, true);
  EXPECT_EQ(s.color.srcFactor, WGPUBlendFactor_Src1Alpha) << "dual-source blending";
  EXPECT_EQ(s.color.dstFactor, WGPUBlendFactor_OneMinusSrc1Alpha);
  c.blendMode = 2;
  // WebGPU has no logic operations, so xor is built from blending as src * (1 - dst) + dst * (1 -
  // src). This is exact where a channel is 0 or 1: 1 with 1 gives 0, and 1 with 0 gives 1.
  c.logicOp = 6;  // xor
  s = nimbus::gx::describe_pipeline(c, layout(1, 1), v, true);
  EXPECT_EQ(s.color.srcFactor, WGPUBlendFactor_OneMinusDst);
  EXPECT_EQ(s.color.dstFactor, WGPUBlendFactor_OneMinusSrc);
  // The alpha value itself is left to the blend constant, so 0 and 255 need the same factors. The
  // zero destination factor drops the old alpha.
  for (uint32_t dstAlpha : {0u, 255u}) {
    c.dstAlpha = dstAlpha;
    s = nimbus::gx::describe_pipeline(c, layout(1, 1), v, true);
    EXPECT_EQ(s.alpha.srcFactor, WGPUBlendFactor_Constant) << dstAlpha;
    EXPECT_EQ(s.alpha.dstFactor, WGPUBlendFactor_Zero) << dstAlpha;
  }
  c.cullMode = 3;
  // Callers have to look at valid before they create anything from the description.
  EXPECT_FALSE(nimbus::gx::describe_pipeline(c, layout(1, 1), v, true).valid) << "cull all is never created";
}

TEST(PipelineStateTest, NormalTargetIsWrittenOnlyWithDepthWrites) {
  PipelineConfig c;
  c.depthTest = 1;
  PipelineState s = nimbus::gx::describe_pipeline(c, layout(2, 1), {0, 1, 0, 1}, true);
  // The variant's third member is 0, so the alpha bit is missing from the colour mask.
  EXPECT_EQ(s.writeMasks[0], WGPUColorWriteMask_Red | WGPUColorWriteMask_Green | WGPUColorWriteMask_Blue);
  EXPECT_EQ(s.writeMasks[1], WGPUColorWriteMask_All);
  // The fourth member turns depth writes off. A draw that leaves the depth alone must not replace
  // the normal of the surface that set it.
  s = nimbus::gx::describe_pipeline(c, layout(2, 1), {0, 1, 0, 0}, true);
  EXPECT_EQ(s.writeMasks[1], WGPUColorWriteMask_None);
}

// The inputs are the config fields, the number of colour targets and whether the device has
// dual-source blending. The last two members are the expected main mode and whether a second,
// alpha-only pipeline is needed.
struct VariantCase {
  const char* name;
  uint32_t dstAlpha;
  uint8_t alphaWrite, colorWrite;
  uint32_t blendMode, src;
  uint32_t targets;
  bool dual;
  uint8_t mainMode;
  bool alphaPass;
};

// A non-zero constant alpha clashes with blending by source alpha, because one output cannot carry
// both. Without blending, mode 1 suffices. With blending, one target and the feature allow mode 2;
// two targets or a missing feature force a separate alpha pass. For a constant of 0 the main
// pipeline is enough, since the blend constant zeroes the result.
TEST(PipelineStateTest, DestinationAlphaVariants) {
  const VariantCase cases[] = {
      {"destination alpha off", 0xFFFFFFFF, 1, 1, 1, 4, 1, true, 0, false},
      {"alpha update off", 255, 0, 1, 1, 4, 1, true, 0, false},
      {"destination alpha 0", 0, 1, 1, 1, 4, 1, true, 0, false},
      {"no blending", 255, 1, 1, 0, 4, 1, true, 1, false},
      {"source-alpha blending with dual source", 255, 1, 1, 1, 4, 1, true, 2, false},
      {"two targets", 255, 1, 1, 1, 4, 2, true, 0, true},
      {"no dual-source feature", 255, 1, 1, 1, 5, 1, false, 0, true},
  };
  for (const VariantCase& v : cases) {
    PipelineConfig c;
    c.dstAlpha = v.dstAlpha;
    c.alphaWrite = v.alphaWrite;
    c.colorWrite = v.colorWrite;
    c.blendMode = v.blendMode;
    c.blendSrcFactor = v.src;
    c.blendDstFactor = 1;
    const auto choice = nimbus::gx::choose_variants(c, v.targets, v.dual);
    EXPECT_EQ(choice.main.mode, v.mainMode) << v.name;
    EXPECT_EQ(choice.alpha.has_value(), v.alphaPass) << v.name;
    if (choice.alpha) {
      EXPECT_EQ(choice.alpha->mode, 1) << v.name;
      EXPECT_EQ(choice.main.alphaWrite, 0) << v.name << ": the alpha pass writes the alpha";
    }
  }
}

// ---- Resolution ---------------------------------------------------------------------------------------

class PipelineCacheTest : public ::testing::Test {
 protected:
  void TearDown() override { gfx::pipeline_cache::shutdown(); }
  // The creator keeps a reference to the counter, so the counter must outlive any queued request.
  // It is atomic because creators may run on the worker thread.
  static gfx::PipelineCreator counting(std::atomic<int>& counter) {
    return [&counter] {
      ++counter;
      return gfx::CompiledPipeline{};
    };
  }
};

TEST_F(PipelineCacheTest, WithoutAWorkerFivePerFrameAreMadeAtOnceAndTheRestAtFrameEnd) {
  gfx::pipeline_cache::initialize(false);
  std::atomic<int> made{0};
  // Hashes 1 to 5 are created inside the call and use up the frame's budget. Hashes 6 and 7 go to
  // the high queue.
  for (uint64_t h = 1; h <= 7; ++h) gfx::request_pipeline(h, counting(made), gfx::PipelinePriority::Normal);
  EXPECT_EQ(made.load(), 5) << "a failed creation counts one against the budget";
  EXPECT_EQ(gfx::pipeline_cache::counts().highQueue, 2u);
  gfx::CompiledPipeline out;
  // With no worker, nothing could finish the pipeline while the caller sleeps, so the wait has to
  // return at once.
  EXPECT_FALSE(gfx::wait_for_pipeline(6, out)) << "no worker: never waits";
  gfx::pipeline_cache::end_frame();
  EXPECT_EQ(made.load(), 5) << "the frame's budget is spent";
  // A new frame restores the budget, and end_frame then has room for the two that were left.
  gfx::pipeline_cache::begin_frame();
  gfx::pipeline_cache::end_frame();
  EXPECT_EQ(made.load(), 7);
  gfx::request_pipeline(3, counting(made), gfx::PipelinePriority::Normal);
  EXPECT_EQ(made.load(), 7) << "a failed pipeline is final";
}

TEST_F(PipelineCacheTest, QueuesPromoteAndBackgroundRequestsWait) {
  // A worker held at its first creation, so that the queues can be looked at.
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
  bool started = false;
  gfx::pipeline_cache::initialize(true);
  gfx::request_pipeline(
      100,
      [&] {
        std::unique_lock l(lock);
        started = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
        return gfx::CompiledPipeline{};
      },
      gfx::PipelinePriority::Normal);
  {
    // Waiting for started makes sure that the worker has taken request 100 off its queue.
    // Otherwise it could still be counted in highQueue below.
    std::unique_lock l(lock);
    cv.wait(l, [&] { return started; });
  }
  std::atomic<int> made{0};
  gfx::request_pipeline(1, counting(made), gfx::PipelinePriority::Background);
  gfx::request_pipeline(2, counting(made), gfx::PipelinePriority::Background);
  EXPECT_EQ(gfx::pipeline_cache::counts().lowQueue, 2u);
  gfx::request_pipeline(2, counting(made), gfx::PipelinePriority::Normal);
  auto counts = gfx::pipeline_cache::counts();
  EXPECT_EQ(counts.lowQueue, 1u) << "a Normal request moves a Background one up";
  EXPECT_EQ(counts.highQueue, 1u);
  // Hash 1 is already queued, so the repeat neither promotes it nor adds a second entry.
  gfx::request_pipeline(1, counting(made), gfx::PipelinePriority::Background);
  EXPECT_EQ(gfx::pipeline_cache::counts().lowQueue, 1u) << "Background does not move it";
  {
    // The flag changes under the mutex, so the worker cannot miss the notification between testing
    // the flag and going to sleep.
    std::lock_guard l(lock);
    release = true;
  }
  cv.notify_all();
  gfx::CompiledPipeline out;
  EXPECT_FALSE(gfx::wait_for_pipeline(1, out)) << "waits for the creation, which failed";
  EXPECT_FALSE(gfx::wait_for_pipeline(2, out));
  // Each creator ran once, although both hashes were requested twice.
  EXPECT_EQ(made.load(), 2);
  EXPECT_FALSE(gfx::wait_for_pipeline(999, out)) << "never requested: no wait";
}

TEST(PipelineCacheDeathTest, AnExitWhileTheWorkerRunsEndsWithTheExitCode) {
  // The disc prompt's Cancel exits from the game's thread with the layer running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs static destructors while the worker is up. A joinable std::thread destroyed
  // there would call std::terminate, and the process would die from a signal instead of returning
  // 7. Only the child process starts the cache, so the parent has nothing to shut down.
  EXPECT_EXIT(
      {
        gfx::pipeline_cache::initialize(true);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(PipelineCacheTest, HandlesAndRememberedConfigurations) {
  gfx::pipeline_cache::initialize(false);
  const uint8_t config[8] = {5, 0, 0, 0, 1, 1, 1, 0};
  const gfx::RenderTargetLayout a = layout(1, 1);
  const gfx::RenderTargetLayout b = layout(2, 1);
  EXPECT_NE(gfx::pipeline_handle(gfx::ShaderType::Clear, config, 8, a),
            gfx::pipeline_handle(gfx::ShaderType::Clear, config, 8, b));
  EXPECT_NE(gfx::pipeline_handle(gfx::ShaderType::Clear, config, 8, a),
            gfx::pipeline_handle(gfx::ShaderType::Gx, config, 8, a));
  gfx::use_pipeline(gfx::ShaderType::Clear, config, 8, a);
  gfx::use_pipeline(gfx::ShaderType::Clear, config, 8, b);
  // Configurations are remembered without their layout, while ready pipelines are counted per
  // handle, and the handle includes the layout.
  EXPECT_EQ(gfx::pipeline_cache::counts().known, 1u) << "one configuration under two layouts";
  EXPECT_EQ(gfx::pipeline_cache::counts().ready, 2u);
}

// ---- Bind groups ------------------------------------------------------------------------------------

TEST(BindGroupCacheTest, KeysCoverEntriesButNotTheLabel) {
  WGPUBindGroupEntry entries[2];
  std::memset(entries, 0, sizeof(entries));
  entries[1].binding = 1;
  WGPUBindGroupDescriptor d{};
  d.entryCount = 2;
  d.entries = entries;
  d.label = {"one", WGPU_STRLEN};
  // The label is debug text. If it entered the key, equal groups with different names would be
  // created twice.
  const uint64_t key = gfx::bind_group_key(d);
  d.label = {"two", WGPU_STRLEN};
  EXPECT_EQ(gfx::bind_group_key(d), key);
  // The descriptor still points at the same array, so the key has to follow the pointer and read
  // the entries.
  entries[1].binding = 3;
  EXPECT_NE(gfx::bind_group_key(d), key);
}

}  // namespace
