// The player's body: one frame of its two-channel blender (both channels' frame controls and
// blends, the model's calc through them, the calculators cleared again) beside the same body
// model calculated with one plain joint animation, on the synthetic hero archive.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Player/RuvioModel.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/game_disc/hero_archive.h"

namespace {

ruvio::TRuvioModelSet* gSet = nullptr;
Z3DModelInstance* gPlain = nullptr;
Z3DJointMatrixCalc* gPlainCalc = nullptr;
Mtx gBase;

// The run on the whole body with the wait as its second animation, the pump overlay on the chest.
void BM_BodyBlender(benchmark::State& state) {
  for (auto _ : state) {
    gSet->mBlend.perform(TAnmChannelPlayer::kPerformCalc);
    benchmark::DoNotOptimize(gSet->mBody->mJointMatrices[0][1][3]);
  }
}

// The same body with the run alone, through the model's own calculator.
void BM_PlainJointAnim(benchmark::State& state) {
  Z3DModelResource& model = *gPlain->mModel;
  Z3DJointMatrixCalc* own = model.mCalc;
  Z3DAnimTransform* run = gSet->mJointAnms[20];
  for (auto _ : state) {
    run->mFrame = run->mFrame + 1.0f >= run->mFrameCount ? 0.0f : run->mFrame + 1.0f;
    model.mCalc = gPlainCalc;
    gPlain->calcJointsAlt();
    model.mCalc = own;
    benchmark::DoNotOptimize(gPlain->mJointMatrices[0][1][3]);
  }
}

BENCHMARK(BM_BodyBlender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainJointAnim)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  ZMathInitSinCosTable(12);
  const std::vector<std::uint8_t> image = kvr::fixtures::hero_archive(kvr::fixtures::hero_files());
  auto* buffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
  std::memcpy(buffer, image.data(), image.size());
  ZCOMemArchive archive;
  if (!archive.mountImage(buffer, static_cast<std::uint32_t>(image.size()), 0)) return 1;
  {
    ruvio::TRuvioModelSet set;
    MTXMakeIdentity(gBase);
    set.build();
    set.pose(gBase);
    if (set.mBody == nullptr || set.mJointAnms[20] == nullptr || set.mJointAnms[62] == nullptr) return 1;
    set.playRow(72, 1.0f);
    set.mBlend.setAnimation(0, 1, 62);
    set.mAnimSet.mBlends[0].mWeight = 0.5f;
    set.updateUpperBody(0, false, 0.5f, false);
    Z3DModelInstance plain(set.mBodyData, ruvio::kModelLoaderFlags, 1);
    gSet = &set;
    gPlain = &plain;
    gPlainCalc = Z3DJointMatrixCalc::create(set.mBodyData->mCalc->mStyle, set.mJointAnms[20]);
    kvr::bench::RatioReporter reporter(
        {{"the body's blender over one plain joint animation of the same model", "BM_BodyBlender", "BM_PlainJointAnim"}},
        kvr::bench::RatioReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete gPlainCalc;
    plain.release();
    gSet = nullptr;
    gPlain = nullptr;
  }
  archive.unmountImage();
  std::free(buffer);
  return 0;
}
