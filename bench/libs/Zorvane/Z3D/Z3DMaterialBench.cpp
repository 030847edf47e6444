// The largest material the file formats allow (sixteen TEV stages over eight paletted textures,
// eight lights, eight texture matrices, indirect stages, fog) recorded into its display list,
// beside a memcpy of the same number of bytes; the ratio of the two per repetition.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DMatReader.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/model/mat_writer.h"
#include "tools/fixtures/model/tex_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

// Built once, outside every timing; lives for the whole run.
struct Largest {
  Largest() {
    block = fx::mat3_block(fx::largest_material_spec(), fx::ByteOrder::Host);
    Z3DMat3Reader reader(block.data(), static_cast<std::uint32_t>(block.size()));
    ZCOErrorText error;
    material = reader.makeMaterial(nullptr, 0, 0x55100000, &error);
    if (material == nullptr) {
      std::fprintf(stderr, "largest material refused: %s\n", error.text());
      return;
    }
    std::vector<kvr::fixtures::TextureImageSpec> specs(
        8, {.format = 9, .width = 32, .height = 32, .paletteFlag = 1, .paletteCount = 256, .imageBytes = 1024});
    textures = fx::texture_headers(specs);
    for (int k = 0; k < 8; ++k) ZCOArcTables::swapLoadedResource("image.bti", textures.data() + 32 * k, 32, &error);
    table = Z3DTextureTable(8, reinterpret_cast<const ZTLImageHeader*>(textures.data()));
    for (Z3DLightObj& l : lights) l = {{1, 2, 3}, {0, -1, 0}, {9, 9, 9, 9}, {1, 0, 0}, {1, 0, 0}};
    for (std::uint32_t k = 0; k < 8; ++k) material->mChannelBlock->setLight(k, &lights[k]);
    packet.mDisplayListBuffer = material->makeDisplayListBuffer(material->displayListSize());
    record();
  }
  void record() {
    gZ3DSys.mTextureSet = &table;
    gZ3DSys.mCurrentMaterialPacket = &packet;
    material->recordDisplayList();
  }
  std::uint32_t bytes() const { return packet.mDisplayListBuffer->mUsed; }

  std::vector<std::uint8_t> block;
  std::vector<std::uint8_t> textures;
  Z3DTextureTable table;
  Z3DLightObj lights[8];
  Z3DMaterial* material = nullptr;
  Z3DMaterialPacket packet;
};

Largest& largest() {
  static Largest l;
  return l;
}

void BM_RecordLargestMaterial(benchmark::State& state) {
  Largest& l = largest();
  if (l.material == nullptr) {
    state.SkipWithError("no material");
    return;
  }
  for (auto _ : state) {
    l.record();
    benchmark::DoNotOptimize(l.packet.mDisplayListBuffer->mFront);
  }
  state.counters["bytes"] = l.bytes();
}

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  const std::uint32_t n = largest().bytes();
  std::vector<std::uint8_t> from(n, 0x61), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = n;
}

BENCHMARK(BM_RecordLargestMaterial)->Unit(benchmark::kNanosecond)->Repetitions(15);
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kNanosecond)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, nullptr)) return 1;
  largest();
  kvr::bench::RatioReporter reporter(
      {{"time ratio largest material recorded / memcpy of its bytes", "BM_RecordLargestMaterial",
        "BM_MemcpyOfTheSameBytes"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
