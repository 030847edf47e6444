// The synthetic 50,000-triangle map of the map and camera benchmarks: rolling ground, scattered
// walls and roofs over 32 x 32 cells, and sample points 60 units above the ground.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "Map/MapCollision.h"

namespace kvr::bench {

constexpr int kSide = 150;             // ground quads per side: 45,000 triangles
constexpr int kWallQuads = 2000;       // 4,000 triangles
constexpr int kRoofQuads = 500;        // 1,000 triangles
constexpr float kHalf = 16384.0f;      // 32 x 32 cells
constexpr int kPoints = 256;

inline float terrain(float x, float z) { return 200.0f * std::sin(x / 2000.0f) * std::cos(z / 1500.0f); }

// Fills the grid (made with init(32, 32, 50000, 600000, 16)); every triangle gets `kind`.
inline void buildSyntheticMap(TMapCollisionGrid* grid, std::uint16_t kind, std::vector<TCollisionTriangle*>* all,
                              std::vector<TMapVec>* points) {
  auto add = [&](const TMapVec& a, const TMapVec& b, const TMapVec& c) {
    TCollisionTriangle* t = grid->allocTriangles(1);
    t->setFromPoints(a, b, c);
    t->mKind = kind;
    grid->addTriangle(t, TMapCollisionGrid::kCategoryFixed);
    all->push_back(t);
  };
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
    points->push_back({x, terrain(x, z) + 60.0f, z});
  }
}

}  // namespace kvr::bench
