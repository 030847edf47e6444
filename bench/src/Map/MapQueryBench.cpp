// Ground, roof and wall queries through the collision grid on a synthetic 50,000-triangle map
// (rolling ground, scattered walls and roofs over 32 x 32 cells), beside a brute-force test of every
// triangle for the same points; the report gives brute-force time over grid time.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Map/MapCollision.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int kSide = 150;             // ground quads per side: 45,000 triangles
constexpr int kWallQuads = 2000;       // 4,000 triangles
constexpr int kRoofQuads = 500;        // 1,000 triangles
constexpr float kHalf = 16384.0f;      // 32 x 32 cells
constexpr int kPoints = 256;

TMapCollisionGrid* gGrid = nullptr;
std::vector<TCollisionTriangle*> gAll;
std::vector<TMapVec> gPoints;

float terrain(float x, float z) { return 200.0f * std::sin(x / 2000.0f) * std::cos(z / 1500.0f); }

void add(const TMapVec& a, const TMapVec& b, const TMapVec& c) {
  TCollisionTriangle* t = gGrid->allocTriangles(1);
  t->setFromPoints(a, b, c);
  gGrid->addTriangle(t, TMapCollisionGrid::kCategoryFixed);
  gAll.push_back(t);
}

void buildMap() {
  gGrid = new TMapCollisionGrid();
  gGrid->init(32, 32, 50000, 600000, 16);
  const float step = 2.0f * kHalf / kSide;
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const float x0 = -kHalf + i * step, x1 = x0 + step, z0 = -kHalf + j * step, z1 = z0 + step;
      const TMapVec a = {x0, terrain(x0, z0), z0}, b = {x0, terrain(x0, z1), z1};
      const TMapVec c = {x1, terrain(x1, z1), z1}, d = {x1, terrain(x1, z0), z0};
      add(a, b, c);
      add(a, c, d);
    }
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-kHalf + 400.0f, kHalf - 400.0f);
  for (int i = 0; i < kWallQuads; ++i) {
    const float x = place(random), z = place(random), y = terrain(x, z) - 50.0f;
    if (i % 2 == 0) {
      add({x, y, z}, {x + 200, y, z}, {x + 200, y + 300, z});
      add({x, y, z}, {x + 200, y + 300, z}, {x, y + 300, z});
    } else {
      add({x, y, z}, {x, y + 300, z}, {x, y + 300, z + 200});
      add({x, y, z}, {x, y + 300, z + 200}, {x, y, z + 200});
    }
  }
  for (int i = 0; i < kRoofQuads; ++i) {
    const float x = place(random), z = place(random), y = terrain(x, z) + 250.0f;
    add({x, y, z}, {x + 300, y, z}, {x + 300, y, z + 300});
    add({x, y, z}, {x + 300, y, z + 300}, {x, y, z + 300});
  }
  for (int i = 0; i < kPoints; ++i) {
    const float x = place(random), z = place(random);
    gPoints.push_back({x, terrain(x, z) + 60.0f, z});
  }
}

bool inside(const TCollisionTriangle& t, float pu, float pv, int u, int v, bool positive) {
  auto c = [](const TMapVec& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
  for (int i = 0; i < 3; ++i) {
    const TMapVec& a = t.mVertices[i];
    const TMapVec& b = t.mVertices[(i + 1) % 3];
    const float e = (c(b, u) - c(a, u)) * (c(a, v) - pv) - (c(a, u) - pu) * (c(b, v) - c(a, v));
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
  buildMap();
  std::printf("map: %zu triangles, %u list entries\n", gAll.size(), gGrid->staticEntriesUsed());
  kvr::bench::RatioReporter reporter(
      {{"brute force time over grid time (speed-up of the grid)", "BM_BruteForceQueries", "BM_GridQueries"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
