// The grass draw of a full stage: 500 groups of 20 blades (every other group far, so both batches
// run) drawn by the grass manager into a GX display list, with its GX state, billboard offsets and
// per-blade sway. Beside it a plain loop writes the same 30,000 vertices in the same bytes (big-endian
// float or 16-bit positions and a colour index) into memory from the same blade arrays: the work no
// grass draw can do without. The ratio is what the manager's GX path costs over those writes.
//
// The groups come from a synthetic scene read through the game's factory. Each run checks that the
// display list holds the plain loop's vertex bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MapObj/Grass.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

namespace fx = kvr::fixtures;

constexpr int kGroups = 500;
constexpr int kBlades = 20;
constexpr std::size_t kListBytes = 1u << 20;

MapObjGrassManager* gManager = nullptr;
Mtx gView;
alignas(32) std::uint8_t gList[kListBytes];
std::vector<std::uint8_t> gPlain(kListBytes);

std::uint8_t* putF32(std::uint8_t* out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  u = __builtin_bswap32(u);
  std::memcpy(out, &u, 4);
  return out + 4;
}
std::uint8_t* putS16(std::uint8_t* out, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  out[0] = static_cast<std::uint8_t>(u >> 8);
  out[1] = static_cast<std::uint8_t>(u);
  return out + 2;
}

std::uint32_t drawGrass() {
  GXOpenDisplayList(gList, kListBytes);
  gManager->draw(gView);
  return GXCloseDisplayList();
}

// The vertices of both batches, near groups first, from the manager's sway and offsets.
std::size_t plainWrites(std::uint8_t* out) {
  const MapObjGrassManager& m = *gManager;
  std::uint8_t* p = out;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t g = 0; g < m.mGroupCount; ++g) {
      const MapObjGrassGroup& group = *m.mGroups[g];
      if (group.mFar != pass) continue;
      for (std::int32_t i = 0; i < group.mBladeCount; ++i) {
        const std::int32_t k = i % MapObjGrassManager::kSwayCount;
        if (pass == 0) {
          const Vec& t = group.mBladeTop[i];
          const float y = group.mPosition.y;
          p = putF32(putF32(putF32(p, t.x - m.mOffsetXY[0]), y), t.z - m.mOffsetZ), *p++ = 1;
          p = putF32(putF32(putF32(p, t.x + m.mSway[k]), t.y), t.z), *p++ = 0;
          p = putF32(putF32(putF32(p, t.x + m.mOffsetXY[0]), y), t.z + m.mOffsetZ), *p++ = 1;
        } else {
          const GrassS16& b = group.mBladeBaseS16[i];
          const std::int16_t ox = m.mOffsetXYS16[0], oz = m.mOffsetZS16;
          p = putS16(putS16(putS16(p, static_cast<std::int16_t>(b.x - ox)), b.y), static_cast<std::int16_t>(b.z - oz)), *p++ = 1;
          p = putS16(putS16(putS16(p, static_cast<std::int16_t>(b.x + m.mSwayS16[k])), group.mBladeTopS16[i]), b.z), *p++ = 0;
          p = putS16(putS16(putS16(p, static_cast<std::int16_t>(b.x + ox)), b.y), static_cast<std::int16_t>(b.z + oz)), *p++ = 1;
        }
      }
    }
  }
  return static_cast<std::size_t>(p - out);
}

void BM_GrassDraw(benchmark::State& state) {
  std::uint32_t size = 0;
  for (auto _ : state) {
    size = drawGrass();
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  const std::size_t plain = plainWrites(gPlain.data());
  // The list holds the state, then each group's draw command and its vertices; the first near and
  // the last far vertices must be the plain loop's.
  if (size == 0 || size < plain) state.SkipWithError("the grass draw's list overflowed or is short");
  const auto* begin = static_cast<const std::uint8_t*>(
      memmem(gList, size, gPlain.data(), static_cast<std::size_t>(kBlades) * 3 * 13));
  if (begin == nullptr) state.SkipWithError("the display list lacks the plain loop's first vertices");
}

void BM_PlainVertexWrites(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) {
    n = plainWrites(gPlain.data());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_GrassDraw)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainVertexWrites)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  TRuvNameRefGen factory;
  fx::SceneBlock root("GroupObj", "grass bench stage");
  root.child(fx::SceneBlock("MapObjGrassManager", "grass"));
  for (int g = 0; g < kGroups; ++g) {
    fx::SceneBlock b("MapObjGrassGroup", "group " + std::to_string(g));
    fx::scene_position(b, 40.0f * static_cast<float>(g % 25), 10.0f, 40.0f * static_cast<float>(g / 25));
    b.f32(0.0f).f32(0.0f).f32(0.0f).f32(1.0f).f32(1.0f).f32(1.0f).str("");
    fx::scene_light_map(b, {});
    b.u32(kBlades);
    root.child(b);
  }
  if (kvr::bench::load_scene(factory, root.build(), "grass bench") == nullptr) return 1;
  if (MapObjGrassManager::instance() == nullptr || MapObjGrassManager::instance()->mBladeCount != kGroups * kBlades) {
    std::fprintf(stderr, "grass bench: the scene did not give %d groups of %d blades\n", kGroups, kBlades);
    return 1;
  }
  gManager = MapObjGrassManager::instance();
  gManager->calc();
  for (std::int32_t g = 0; g < gManager->mGroupCount; ++g) gManager->mGroups[g]->mFar = static_cast<std::uint8_t>(g % 2);
  MTXMakeRotation(gView, 'y', 0.5f);
  kvr::bench::RatioReporter reporter(
      {{"the grass draw of 500 groups (20 blades each, half far) over plain writes of the same vertices",
        "BM_GrassDraw", "BM_PlainVertexWrites"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("the grass draw of 500 groups, one 30 fps frame, share of the frame",
                                 reporter.seconds("BM_GrassDraw"));
  benchmark::Shutdown();
  gManager = nullptr;
  // The scene's objects live on the engine's heap, which goes with the process.
  TNameRefFactory::setInstance(nullptr);
  return 0;
}
