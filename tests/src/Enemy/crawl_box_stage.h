// A synthetic box for enemies that probe floors, walls and ceilings: the small-enemy stage (items,
// conductor, water drops) over the box of tools/fixtures/map/crawl_box.h (a floor, four walls facing
// inward and a ceiling facing down), with look-ups of the triangles of each surface. Any family's
// test can stand its actors in it; run stages and benches take the terrain from the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/crawl_box.h"

namespace crawl_box {

namespace fx = kvr::fixtures;

using namespace kvr::fixtures::crawl_box;

inline fx::ColFile terrain(const Kinds& kinds = {}) { return box_terrain(kinds); }

// The small-enemy stage over the box; `scene` adds managers, placed actors and files of the
// stage's character folder ("/minortest").
class BoxStage {
public:
  explicit BoxStage(const Kinds& kinds = {}, const minor_test::MinorStageScene& scene = {})
      : s(2, 2, terrain(kinds), {}, {}, scene) {}
  bool ok() const { return s.loaded && TMap::current() != nullptr; }

  // The triangles of the box at a point (the map's own queries).
  static const TCollisionTriangle* floorAt(float x, float z) {
    const TCollisionTriangle* t = nullptr;
    TMap::current()->checkGround(x, kFloorY + 100.0f, z, &t);
    return t;
  }
  static const TCollisionTriangle* ceilingAt(float x, float z) {
    const TCollisionTriangle* t = nullptr;
    TMap::current()->checkRoof(x, kCeilingY - 100.0f, z, &t);
    return t;
  }
  // The wall within `radius` of (x, y, z); null when none.
  static const TCollisionTriangle* wallNear(float x, float y, float z, float radius = 50.0f) {
    const TCollisionTriangle* t = nullptr;
    TWallCheck check;
    check.mX = x;
    check.mY = y;
    check.mZ = z;
    check.mRadius = radius;
    check.mMaxResults = 1;
    check.mResults = &t;
    check.mFlags = TWallCheck::kNoPush;
    return TMap::current()->checkWalls(check) ? t : nullptr;
  }

  minor_test::MinorStage s;
};

}  // namespace crawl_box
