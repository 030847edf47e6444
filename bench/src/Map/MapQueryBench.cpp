// Ground, roof and wall queries through the collision grid on a synthetic 50,000-triangle map
// (rolling ground, scattered walls and roofs over 32 x 32 cells), beside a brute-force test of every
// triangle for the same points; the report gives brute-force time over grid time.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Map/MapCollision.h"
#include "bench/ratio_reporter.h"
#include "bench/src/Map/synthetic_map.h"

namespace {

using kvr::bench::kHalf;
using kvr::bench::kPoints;

TMapCollisionGrid* gGrid = nullptr;
// Points at triangles allocated from gGrid, so the entries are usable only while that grid exists.
std::vector<TCollisionTriangle*> gAll;
std::vector<TMapVec> gPoints;

void buildMap() {
  // buildSyntheticMap allocates 150 x 150 x 2 + 4,000 + 1,000 = 50,000 triangles, the same number
  // as init's third argument; keep the two in step.
  gGrid = new TMapCollisionGrid();
  gGrid->init(32, 32, 50000, 600000, 16);
  kvr::bench::buildSyntheticMap(gGrid, 0, &gAll, &gPoints);
}

// Projects the triangle onto axes u and v (0 = x, 1 = y, 2 = z) and tests the point against its
// three edges. `positive` picks the sign that means outside, since the projected winding flips
// with the normal. Ground edge (0,0) to (0,10) in x, z with pu = 3 gives e = 30, accepted when
// `positive` is false; pu = -3 gives -30, rejected.
bool inside(const TCollisionTriangle& t, float pu, float pv, int u, int v, bool positive) {
  auto c = [](const TMapVec& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
  for (int i = 0; i < 3; ++i) {
    const TMapVec& a = t.mVertices[i];
    const TMapVec& b = t.mVertices[(i + 1) % 3];
    const float e = (c(b, u) - c(a, u)) * (c(a, v) - pv) - (c(a, u) - pu) * (c(b, v) - c(a, v));
    // The slack of 1 is on a cross product, not a distance: along a 200-unit edge it admits points
    // about 0.005 units outside.
    if (positive ? e > 1.0f : e < -1.0f) return false;
  }
  return true;
}

// Every triangle tested: the highest ground and lowest roof in reach, and the walls touching.
float bruteGround(const TMapVec& p) {
  float best = -32767.0f;
  for (const TCollisionTriangle* t : gAll) {
    if (t->mNormal.y <= 0.2f || t->mMinY > p.y || !inside(*t, p.x, p.z, 0, 2, false)) continue;
    const float h = -(t->mNormal.x * p.x + t->mNormal.z * p.z + t->mD) / t->mNormal.y;
    // Solves the plane for y, then accepts ground up to 78 above the point: with p.y = 100, a
    // height of 170 passes and 180 does not. With no hit, -32767 is returned.
    if (h - 78.0f <= p.y && h > best) best = h;
  }
  return best;
}

float bruteRoof(const TMapVec& p) {
  float best = 9999999.0f;
  for (const TCollisionTriangle* t : gAll) {
    if (t->mNormal.y >= -0.2f || !inside(*t, p.x, p.z, 0, 2, true)) continue;
    const float h = -(t->mNormal.x * p.x + t->mNormal.z * p.z + t->mD) / t->mNormal.y;
    if (p.y <= h + 78.0f && h < best) best = h;
  }
  return best;
}

int bruteWalls(const TMapVec& p) {
  int found = 0;
  for (const TCollisionTriangle* t : gAll) {
    if (std::fabs(t->mNormal.y) > 0.2f || t->mMinY > p.y || p.y > t->mMaxY) continue;
    const float s = t->mNormal.x * p.x + t->mNormal.y * p.y + t->mNormal.z * p.z + t->mD;
    if (std::fabs(s) > 50.0f) continue;
    // Drops the axis the normal mostly follows, so the wall doesn't project to a sliver.
    const bool alongX = std::fabs(t->mNormal.x) > 0.707f;
    if (alongX ? inside(*t, p.y, p.z, 1, 2, t->mNormal.x > 0) : inside(*t, p.x, p.y, 0, 1, t->mNormal.z > 0)) ++found;
  }
  return found;
}

void BM_GridQueries(benchmark::State& state) {
  const TCollisionTriangle* results[8];
  for (auto _ : state) {
    for (const TMapVec& p : gPoints) {
      const TCollisionTriangle* t;
      benchmark::DoNotOptimize(gGrid->checkGround(p.x, p.y, p.z, 0, &t));
      benchmark::DoNotOptimize(gGrid->checkRoof(p.x, p.y, p.z, 0, &t));
      TWallCheck check;
      check.mX = p.x;
      check.mY = p.y;
      check.mZ = p.z;
      check.mRadius = 50.0f;
      // Equals the length of `results`; change both together.
      check.mMaxResults = 8;
      check.mFlags = TWallCheck::kNoPush;
      check.mResults = results;
      benchmark::DoNotOptimize(gGrid->checkWalls(check));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints * 3);
}

void BM_BruteForceQueries(benchmark::State& state) {
  for (auto _ : state) {
    for (const TMapVec& p : gPoints) {
      benchmark::DoNotOptimize(bruteGround(p));
      benchmark::DoNotOptimize(bruteRoof(p));
      benchmark::DoNotOptimize(bruteWalls(p));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints * 3);
}

BENCHMARK(BM_GridQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BruteForceQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  // Must precede the run, as both benchmarks read the globals it fills; it also stays outside the
  // timings.
  buildMap();
  std::printf("map: %zu triangles, %u list entries\n", gAll.size(), gGrid->staticEntriesUsed());
  kvr::bench::RatioReporter reporter(
      {{"brute force time over grid time (speed-up of the grid)", "BM_BruteForceQueries", "BM_GridQueries"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
