// A stage frame's terrain draw (the map models' calculation, view and entry passes and the packet
// draw into the GX command stream) beside the same triangles sent as plain GX draws, one matrix
// upload per model set. Ratio of the time per repetition.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "Map/MapModel.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fm = kvr::fixtures::map;

constexpr std::uint32_t kSets = 256;

kvr::fixtures::ArchiveBuilder terrainArchive() {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(b.addDirectory(0, "map"), "map");
  b.addFile(dir, "map.bmd", kvr::fixtures::model::model_file(fm::terrain_model({.sets = kSets})));
  b.addFile(dir, "map.btk", fm::terrain_slide_anim("set0_mat", 10, 0.5f));
  return b;
}

// Built once, outside every timing; lives for the whole run.
struct Stage {
  Stage() : archive(terrainArchive()) {
    ZMathInitSinCosTable(12);
    Z3DPort().callDisplayList = GXInvokeDisplayList;
    models.createTerrain();
    buffer.setup(1);
  }
  Mounted archive;
  TMapModelManager models{"terrain"};
  Z3DPacketBuffer buffer;
};

Stage& stage() {
  static Stage s;
  return s;
}

void BM_TerrainFrame(benchmark::State& state) {
  Stage& s = stage();
  if (s.models.mModelCount == 0 || s.models.mModels[0]->mAnmModel == nullptr) {
    state.SkipWithError("the terrain did not load");
    return;
  }
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &s.buffer;
  MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -10);
  for (auto _ : state) {
    s.models.perform(2);
    s.models.perform(4 | 0x200);
    s.buffer.drawAll();
    s.buffer.clear();
    nimbus::gx::fifo::clear_buffer();
  }
}

// The same squares as plain GX draws: per set its view matrix uploaded and its strip of four
// vertices (position and texture coordinate) sent.
void BM_PlainGXFrame(benchmark::State& state) {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  constexpr float kCorners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kSets; ++i) {
      Mtx m;
      MTXCopyMatrix(gZ3DSys.mViewMatrix, m);
      GXUploadPosMatrix(m, 0);
      GXBegin(GX_TRIANGLESTRIP, 0, 4);
      for (const auto& c : kCorners) {
        GXVtxPos3f32(c[0], c[1], 0.0f);
        GXVtxTex2f32(c[0], c[1]);
      }
      GXEnd();
    }
    nimbus::gx::fifo::clear_buffer();
  }
}

BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_PlainGXFrame)->Unit(benchmark::kMicrosecond)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  stage();
  kvr::bench::RatioReporter reporter(
      {{"time ratio terrain frame of 256 model sets / the same triangles as plain GX draws", "BM_TerrainFrame",
        "BM_PlainGXFrame"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
