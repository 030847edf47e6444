// A 512 x 512 goop layer's update per frame: the fade and 200 stamps drawn through the GX recipes
// on the WebGPU device beside the same fade and stamps computed on the processor over the same
// grid. The pair runs interleaved; the ratio is printed as min / median / max per repetition.
//
//   xvfb-run -a env VK_DRIVER_FILES=<lavapipe icd> KVR_PORT_SOFTWARE_GPU=1 kvr_goop_update_bench
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "Map/PollutionDraw.h"
#include "Zutil/ZTLTexture.h"
#include "bench/gx_bench_device.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/gx.h"
#include "tools/fixtures/map/goop_reference.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

using namespace nimbus;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kSide = 512;
constexpr int kStamps = 200;

struct Scene {
  Scene() {
    texels.resize(size_t{kSide} * kSide);
    levels.resize(texels.size());
    for (size_t i = 0; i < texels.size(); ++i) {
      texels[i] = static_cast<uint8_t>(i * 37 % 256);
      levels[i] = static_cast<uint8_t>(i % 7);
    }
    tiledTexels = kvr::fixtures::goop_tiled(texels, kSide, kSide);
    tiledLevels = kvr::fixtures::goop_tiled(levels, kSide, kSide);
    brushI.assign(64, 0);
    brushA.assign(64, 255);
    brushFile = kvr::fixtures::goop_brush(brushI, brushA, 8, 8);
    brush.setImage(brushFile.data(), static_cast<uint32_t>(brushFile.size()));
  }
  static void stampAt(int i, int& column, int& row) {
    column = 16 + (i * 37) % (kSide - 32);
    row = 16 + (i * 91) % (kSide - 32);
  }
  Bytes texels, levels, tiledTexels, tiledLevels, brushI, brushA, brushFile;
  ZTLTexture brush;
};

Scene* gScene = nullptr;

// One frame of the layer's update through GX; false when no frame could begin.
bool gpuFrame(Scene& s) {
  return kvr::bench::gx_frame([&s] {
    static constexpr float kOrtho[4][4] = {
        {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, -0.5f, -0.5f}, {0, 0, 0, 1.0f}};
    GXSetProjectionMatrix(kOrtho, 1);
    goopDrawFade(s.tiledTexels.data(), kSide, kSide, 8, 50, TGoopFade::kThinBelowLevel);
    goopBindHeightMap(s.tiledLevels.data(), kSide, kSide);
    goopBindBrush(&s.brush);
    for (int i = 0; i < kStamps; ++i) {
      int column, row;
      Scene::stampAt(i, column, row);
      goopDrawStamp(true, column, row, 16, 3, 2, kSide, kSide);
    }
  });
}

void BM_GoopGpu(benchmark::State& state) {
  for (auto _ : state) {
    if (!gpuFrame(*gScene)) {
      state.SkipWithError("begin_frame refused");
      break;
    }
  }
}

void BM_GoopCpu(benchmark::State& state) {
  Scene& s = *gScene;
  Bytes work(s.texels.size());
  const kvr::fixtures::GoopBrushRef brush{8, 8, s.brushI.data(), s.brushA.data()};
  for (auto _ : state) {
    for (size_t i = 0; i < work.size(); ++i)
      work[i] = kvr::fixtures::goop_fade_ref(s.texels[i], 8, 50, kvr::fixtures::GoopFadeRef::kThinBelow);
    for (int i = 0; i < kStamps; ++i) {
      int column, row;
      Scene::stampAt(i, column, row);
      kvr::fixtures::goop_stamp_ref(work, s.levels, kSide, kSide, brush, true, column, row, 16, 3, 2);
    }
    benchmark::DoNotOptimize(work.data());
  }
}

BENCHMARK(BM_GoopGpu)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GoopCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=7")) return 1;
  if (!kvr::bench::gx_bring_up("kvr_goop_update_bench")) return 1;
  Scene scene;
  gScene = &scene;
  kvr::bench::gx_frame([] { GXStartup(nullptr, 0); });  // the start-up state, once
  // The first frames make the pipelines and upload the textures; they are not measured.
  for (int i = 0; i < 8; ++i) gpuFrame(scene);
  kvr::bench::RatioReporter reporter({
      {"512 x 512 goop layer, fade and 200 stamps a frame: GX on the device / processor reference", "BM_GoopGpu",
       "BM_GoopCpu"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gScene = nullptr;
  kvr::bench::gx_shut_down();
  return 0;
}
