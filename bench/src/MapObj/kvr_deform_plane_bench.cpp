// The rock plane's frame under a stampede: its draw of 63 strips of 128 vertices (position, normal
// and texture coordinate) into a GX display list with its lit state, and 100 pounds across it, each
// sinking a cell's four corners and refreshing twelve normals and nine cells' collision triangles.
// Beside it a plain loop over the same grid writes the same vertices in the same big-endian bytes
// into memory and makes the same 100 corner drops and normal refreshes: the work no plane can do
// without. The ratio is what the plane's GX path and collision upkeep cost over that.
//
// The plane comes from a synthetic scene and height map read through the game's factory. Each run
// checks that the display list holds the plain loop's first strip.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Map/MapCollision.h"
#include "MapObj/DeformPlane.h"
#include "System/NameRefGen.h"
#include "Zcore/ZCOExpHeap.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/layout/layout_samples.h"
#include "tools/fixtures/map/height_map_writer.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

namespace fx = kvr::fixtures;

constexpr int kCount = 64;
constexpr int kPounds = 100;
constexpr std::size_t kListBytes = 1u << 19;

MapObjHeightPlane* gPlane = nullptr;
Mtx gView;
alignas(32) std::uint8_t gList[kListBytes];
std::vector<std::uint8_t> gPlain(kListBytes);
// The plain loop's own grid, from the same heights.
std::vector<float> gHeights;
std::vector<Vec> gNormals;
// Where the pounds land: spread over the inner cells, off the grid points.
float gPoundX[kPounds], gPoundZ[kPounds];

std::uint8_t* putF32(std::uint8_t* out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  u = __builtin_bswap32(u);
  std::memcpy(out, &u, 4);
  return out + 4;
}

Vec unitCross(const Vec& a, const Vec& b) {
  const Vec n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const float n2 = n.x * n.x + n.y * n.y + n.z * n.z;
  if (!(n2 > 1.0f / 262144.0f)) return {0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(n2);
  return {n.x * inv, n.y * inv, n.z * inv};
}

void plainNormal(int c, int r) {
  auto h = [](int cc, int rr) { return gHeights[((rr + kCount) % kCount) * kCount + (cc + kCount) % kCount]; };
  const float here = h(c, r);
  const Vec around[4] = {{100.0f, h(c + 1, r) - here, 0.0f},
                         {0.0f, h(c, r + 1) - here, 100.0f},
                         {-100.0f, h(c - 1, r) - here, 0.0f},
                         {0.0f, h(c, r - 1) - here, -100.0f}};
  Vec sum = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    const Vec n = unitCross(around[(i + 1) % 4], around[i]);
    sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
  }
  gNormals[r * kCount + c] = {sum.x * 0.25f, sum.y * 0.25f, sum.z * 0.25f};
}

void plainPound(float x, float z) {
  const float u = (x + 3200.0f) / 100.0f, w = (z + 3200.0f) / 100.0f;
  const int c = static_cast<int>(u), r = static_cast<int>(w);
  const float fu = u - static_cast<float>(c), fw = w - static_cast<float>(r);
  gHeights[r * kCount + c] -= ((1.0f - fu) + (1.0f - fw)) * 50.0f;
  gHeights[r * kCount + c + 1] -= ((1.0f - fw) + fu) * 50.0f;
  gHeights[(r + 1) * kCount + c] -= ((1.0f - fu) + fw) * 50.0f;
  gHeights[(r + 1) * kCount + c + 1] -= (fu + fw) * 50.0f;
  const int around[12][2] = {{c, r - 1},     {c + 1, r - 1}, {c - 1, r},     {c, r},         {c + 1, r},  {c + 2, r},
                             {c - 1, r + 1}, {c, r + 1},     {c + 1, r + 1}, {c + 2, r + 1}, {c, r + 2}, {c + 1, r + 2}};
  for (const auto& p : around)
    if (p[0] >= 0 && p[0] < kCount && p[1] >= 0 && p[1] < kCount) plainNormal(p[0], p[1]);
}

std::size_t plainFrame(std::uint8_t* out) {
  std::uint8_t* p = out;
  for (int r = 0; r + 1 < kCount; ++r)
    for (int c = 0; c < kCount; ++c)
      for (int rr = r; rr <= r + 1; ++rr) {
        const Vec& n = gNormals[rr * kCount + c];
        p = putF32(putF32(putF32(p, static_cast<float>(c) * 100.0f - 3200.0f), gHeights[rr * kCount + c]),
                   static_cast<float>(rr) * 100.0f - 3200.0f);
        p = putF32(putF32(putF32(p, n.x), n.y), n.z);
        p = putF32(putF32(p, 0.6f * static_cast<float>(c)), 0.6f * static_cast<float>(rr));
      }
  for (int i = 0; i < kPounds; ++i) plainPound(gPoundX[i], gPoundZ[i]);
  return static_cast<std::size_t>(p - out);
}

std::uint32_t planeFrame() {
  GXOpenDisplayList(gList, kListBytes);
  gPlane->draw(gView);
  const std::uint32_t size = GXCloseDisplayList();
  for (int i = 0; i < kPounds; ++i) gPlane->sink(gPoundX[i], gPoundZ[i], MapObjHeightPlane::kPoundSink);
  return size;
}

void BM_PlaneDrawAndPounds(benchmark::State& state) {
  std::uint32_t size = 0;
  for (auto _ : state) {
    size = planeFrame();
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  // Copy the plane's grid into the plain one's, so the first strip can be compared byte for byte.
  gHeights.assign(gPlane->mHeights.get(), gPlane->mHeights.get() + kCount * kCount);
  gNormals.assign(gPlane->mNormals.get(), gPlane->mNormals.get() + kCount * kCount);
  const std::uint32_t last = planeFrame();
  plainFrame(gPlain.data());
  if (last == 0) state.SkipWithError("the plane's display list overflowed");
  else if (memmem(gList, last, gPlain.data(), 128 * 32) == nullptr)
    state.SkipWithError("the display list lacks the plain loop's first strip");
}

void BM_PlainGridLoop(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) {
    n = plainFrame(gPlain.data());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_PlaneDrawAndPounds)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainGridLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  fx::ArchiveBuilder files("scene");
  const size_t textures = files.addDirectory(files.addDirectory(0, "map"), "map");
  files.addFile(textures, "rockplane.bti", fx::rgba8_image(4, 4, std::vector<std::uint8_t>(64, 200)));
  files.addFile(textures, "rockplane.bmp", fx::height_map_bmp(64, 64, [](std::int32_t c, std::int32_t r) {
                  return static_cast<std::uint8_t>((c * 5 + r * 3) & 0xFF);
                }));
  Mounted mounted(files);
  if (!mounted.ok()) {
    std::fprintf(stderr, "deform plane bench: the plane's archive did not mount\n");
    return 1;
  }
  TMapCollisionGrid grid;
  grid.init(8, 8, 256, 4096, 16);
  TRuvNameRefGen factory;
  fx::SceneBlock root("GroupObj", "plane bench stage");
  fx::SceneBlock block("RockPlane", "bench plane");
  fx::scene_position(block, 0.0f, 0.0f, 0.0f);
  block.f32(0.0f).f32(0.0f).f32(0.0f).f32(1.0f).f32(1.0f).f32(1.0f).str("");
  fx::scene_light_map(block, {});
  root.child(block);
  if (kvr::bench::load_scene(factory, root.build(), "deform plane bench") == nullptr) return 1;
  gPlane = dynamic_cast<MapObjHeightPlane*>(TNameRefFactory::searchRoot(TNameRef::hashName("bench plane"), "bench plane"));
  if (gPlane == nullptr || !gPlane->present() || gPlane->mSurface == nullptr) {
    std::fprintf(stderr, "deform plane bench: the scene gave no plane with its collision\n");
    return 1;
  }
  for (int i = 0; i < kPounds; ++i) {
    gPoundX[i] = -3000.0f + 61.3f * static_cast<float>(i);
    gPoundZ[i] = 2900.0f - 59.1f * static_cast<float>(i);
  }
  gHeights.assign(gPlane->mHeights.get(), gPlane->mHeights.get() + kCount * kCount);
  gNormals.assign(gPlane->mNormals.get(), gPlane->mNormals.get() + kCount * kCount);
  MTXMakeRotation(gView, 'y', 0.5f);
  kvr::bench::RatioReporter reporter(
      {{"the plane's 63 strips of 128 vertices and 100 pounds over a plain loop of the same vertex writes and "
        "corner drops",
        "BM_PlaneDrawAndPounds", "BM_PlainGridLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("the plane's draw and 100 pounds, share of a 30 fps frame",
                                reporter.seconds("BM_PlaneDrawAndPounds"));
  benchmark::Shutdown();
  gPlane = nullptr;
  // The scene's objects live on the engine's heap, which goes with the process.
  TNameRefFactory::setInstance(nullptr);
  return 0;
}
