// A synthetic box for enemies that probe floors, walls and ceilings: the small-enemy stage (items,
// conductor, water drops) over a floor, four walls facing inward and a ceiling facing down, with
// points on each surface and look-ups of the triangles there. Any family's test or run stage can
// stand its actors in it.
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

namespace crawl_box {

namespace fx = kvr::fixtures;

// The floor at y 0 over x, z -1500..1500; walls in the planes x = -1000 (facing +x), x = 1000
// (facing -x), z = -1000 (facing +z) and z = 1000 (facing -z), each over the other axis
// -1000..1000 and y -100..800; the ceiling at y 600 over x, z -1000..1000, facing down.
inline constexpr float kFloorY = 0.0f;
inline constexpr float kFloorHalf = 1500.0f;
inline constexpr float kBoxHalf = 1000.0f;
inline constexpr float kWallBottom = -100.0f;
inline constexpr float kWallTop = 800.0f;
inline constexpr float kCeilingY = 600.0f;

// Kinds of the three surfaces (0 unless a test needs a sound or water kind on one of them).
struct Kinds {
  std::uint16_t floor = 0;
  std::uint16_t walls = 0;
  std::uint16_t ceiling = 0;
};

inline fx::ColFile terrain(const Kinds& kinds = {}) {
  fx::ColFile t;
  fx::col_add_floor(t, kinds.floor, -kFloorHalf, -kFloorHalf, kFloorHalf, kFloorHalf, kFloorY);
  fx::col_add_wall_x(t, kinds.walls, -kBoxHalf, kBoxHalf, -kBoxHalf, kWallBottom, kWallTop, true);
  fx::col_add_wall_x(t, kinds.walls, -kBoxHalf, kBoxHalf, kBoxHalf, kWallBottom, kWallTop, false);
  fx::col_add_wall_z(t, kinds.walls, -kBoxHalf, kBoxHalf, -kBoxHalf, kWallBottom, kWallTop, true);
  fx::col_add_wall_z(t, kinds.walls, -kBoxHalf, kBoxHalf, kBoxHalf, kWallBottom, kWallTop, false);
  fx::col_add_ceiling(t, kinds.ceiling, -kBoxHalf, -kBoxHalf, kBoxHalf, kBoxHalf, kCeilingY);
  return t;
}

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
