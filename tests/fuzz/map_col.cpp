// Fuzz target of the collision-file reader: any bytes are either refused or built into triangles
// whose vertices all come from the file's vertex table; a second load of the converted bytes
// gives the same triangles; entering, moving and removing the bodies and querying the grid over
// them stay inside their pools and answer with numbers. A small grid per input keeps it fast.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"

namespace {

bool sameTriangles(const TCollisionBody& a, const TCollisionBody& b) {
  if (a.triangleCount() != b.triangleCount()) return false;
  for (std::uint32_t i = 0; i < a.triangleCount(); ++i) {
    if (std::memcmp(a.triangles()[i].mVertices, b.triangles()[i].mVertices, sizeof(TMapVec) * 3) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint32_t> words((size + 3) / 4 + 1);
  auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
  std::memcpy(bytes, data, size);
  const auto length = static_cast<std::uint32_t>(size);

  TMapCollisionGrid grid;
  if (!grid.init(8, 8, 512, 2048, 512)) std::abort();
  TFixedCollisionBody fixed;
  fixed.initFromData(bytes, length, "fuzz.col", 0, nullptr);
  if (fixed.isInactive()) return 0;
  const auto* vertices = reinterpret_cast<const float*>(fixed.mVertices);
  for (std::uint32_t i = 0; i < fixed.triangleCount() && i < 64; ++i) {
    // Built through the identity matrix: equal as numbers wherever the file's values are finite.
    for (const TMapVec& v : fixed.triangles()[i].mVertices) {
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
      bool found = false;
      for (std::uint32_t k = 0; k < fixed.vertexCount() && !found; ++k) {
        const float* w = vertices + k * 3;
        found = v.x == w[0] && v.y == w[1] && v.z == w[2];
      }
      if (!found) std::abort();
    }
  }
  TFixedCollisionBody again;
  again.initFromData(bytes, length, "fuzz.col", 0, nullptr);
  if (again.isInactive() || !sameTriangles(fixed, again)) std::abort();

  TSwitchableCollisionBody block;
  block.initFromData(bytes, length, "fuzz.col", 0, nullptr);
  TDynamicCollisionBody moving;
  moving.initFromData(bytes, length, "fuzz.col", 0, nullptr);
  block.enter();
  moving.enter();
  moving.moveTo({100.0f, 50.0f, -100.0f});
  Mtx m;
  MTXMakeTranslation(m, -300.0f, 0.0f, 200.0f);
  moving.setMatrix(m);
  const TCollisionTriangle* walls[4];
  for (std::uint32_t i = 0; i < fixed.triangleCount() && i < 64; ++i) {
    // At the first vertex and at the centre, which is not a number when a vertex is not.
    const TMapVec* v = fixed.triangles()[i].mVertices;
    const TMapVec centre = {(v[0].x + v[1].x + v[2].x) / 3.0f, (v[0].y + v[1].y + v[2].y) / 3.0f,
                            (v[0].z + v[1].z + v[2].z) / 3.0f};
    for (const TMapVec& p : {v[0], centre}) {
      const TCollisionTriangle* t;
      // Heights are numbers: a found plane, or the no-ground and no-roof values.
      if (!std::isfinite(grid.checkGround(p.x, p.y + 10.0f, p.z, 0, &t)) || t == nullptr) std::abort();
      if (!std::isfinite(grid.checkRoof(p.x, p.y - 10.0f, p.z, 4, &t)) || t == nullptr) std::abort();
      TWallCheck check;
      check.mX = p.x;
      check.mY = p.y;
      check.mZ = p.z;
      check.mRadius = 60.0f;
      check.mMaxResults = 4;
      check.mResults = walls;
      if (grid.checkWalls(check) > 4) std::abort();
      // A push from a finite point stays finite.
      if (std::isfinite(p.x) && std::isfinite(p.z) && !(std::isfinite(check.mX) && std::isfinite(check.mZ))) {
        std::abort();
      }
      grid.intersectLine({p.x - 500.0f, p.y + 100.0f, p.z - 300.0f}, {p.x + 500.0f, p.y - 100.0f, p.z + 300.0f}, 0,
                         nullptr);
    }
  }
  block.leave();
  if (grid.removablesUsed() != 0) std::abort();
  grid.clearFrameLists();
  return 0;
}
