// The flat map with box walls.
#include "StandIn/CameraMapStandIn.h"

#include <cmath>

namespace standin {

float TFlatBoxMap::checkGround(float x, float y, float z, const TCameraTriangle** out) const {
  return checkGroundIgnoreWater(x, y, z, out);
}

float TFlatBoxMap::checkGroundIgnoreWater(float, float y, float, const TCameraTriangle** out) const {
  // Ground is found only from at or above its height. With the ground at 0, y = 0 gives the ground
  // and y = -1 gives -32767 with the flagged empty triangle, so the caller's pointer is set either
  // way.
  if (y < mGroundHeight) {
    mNone = TCameraTriangle{};
    mNone.flags = 0x10;
    *out = &mNone;
    return -32767.0f;
  }
  mGround = TCameraTriangle{};
  mGround.kind = mGroundKind;
  mGround.attribute = mGroundAttribute;
  mGround.normal = {0.0f, 1.0f, 0.0f};
  // The plane is normal · point + d = 0: a ground height of 100 gives d = -100, and a point at y =
  // 100 yields 0.
  mGround.d = -mGroundHeight;
  *out = &mGround;
  return mGroundHeight;
}

float TFlatBoxMap::checkRoof(float, float, float, const TCameraTriangle** out) const {
  mNone = TCameraTriangle{};
  mNone.flags = 0x10;
  *out = &mNone;
  return 9999999.0f;
}

std::int32_t TFlatBoxMap::checkWalls(float x, float y, float z, float radius, std::int32_t most,
                                     const TCameraTriangle** out) const {
  std::int32_t n = 0;
  for (const Box& b : mBoxes) {
    if (y < b.bottom || y > b.top) continue;
    // Each side whose outer half-space holds the point within the radius, beside the side's extent.
    struct Side {
      float nx, nz, d;
      bool along;
    };
    // Outward normals with d chosen so that h below is the distance outside the side. For minX =
    // 100, a point at x = 90 has h = -90 + 100 = 10.
    const Side sides[4] = {{-1.0f, 0.0f, b.minX, z >= b.minZ && z <= b.maxZ},
                           {1.0f, 0.0f, -b.maxX, z >= b.minZ && z <= b.maxZ},
                           {0.0f, -1.0f, b.minZ, x >= b.minX && x <= b.maxX},
                           {0.0f, 1.0f, -b.maxZ, x >= b.minX && x <= b.maxX}};
    for (const Side& s : sides) {
      const float h = s.nx * x + s.nz * z + s.d;
      // A negative h lies behind the side, and h equal to the radius no longer touches. The count
      // is bounded by the caller's array (most) and by the 16 entries of mWalls.
      if (!s.along || h < 0.0f || h >= radius || n >= most || n >= 16) continue;
      TCameraTriangle& t = mWalls[n];
      t = TCameraTriangle{};
      t.kind = mWallKind;
      t.normal = {s.nx, 0.0f, s.nz};
      t.d = s.d;
      // The caller receives pointers into mWalls, valid only until the next wall or line query
      // overwrites them.
      out[n++] = &t;
    }
  }
  return n;
}

const TCameraTriangle* TFlatBoxMap::intersectLine(const Vec& from, const Vec& to, Vec* hit) const {
  // Fractions along the segment run from 0 to 1, so starting at 2 lets the first hit win.
  float best = 2.0f;
  const TCameraTriangle* found = nullptr;
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  if (dy != 0.0f) {
    const float t = (mGroundHeight - from.y) / dy;
    if (t >= 0.0f && t <= 1.0f) {
      best = t;
      mGround = TCameraTriangle{};
      mGround.kind = mGroundKind;
      found = &mGround;
    }
  }
  for (const Box& b : mBoxes) {
    // Slabs in x, y and z.
    float t0 = 0.0f, t1 = 1.0f;
    const float lo[3] = {b.minX, b.bottom, b.minZ}, hi[3] = {b.maxX, b.top, b.maxZ};
    const float o[3] = {from.x, from.y, from.z}, d[3] = {dx, dy, dz};
    bool miss = false;
    for (int a = 0; a < 3 && !miss; ++a) {
      // A segment parallel to this slab would divide by zero; it misses unless its start lies
      // between the two faces.
      if (d[a] == 0.0f) {
        miss = o[a] < lo[a] || o[a] > hi[a];
        continue;
      }
      float ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::fmax(t0, ta);
      t1 = std::fmin(t1, tb);
      miss = t0 > t1;
    }
    // The nearest entry wins, and on a tie the earlier find stays, the ground first. A segment
    // starting inside a box has t0 = 0 and so hits at its own start.
    if (!miss && t0 < best) {
      best = t0;
      mWalls[0] = TCameraTriangle{};
      mWalls[0].kind = mWallKind;
      found = &mWalls[0];
    }
  }
  // The hit point is written only when something was found; on null it keeps the caller's value.
  if (found != nullptr) *hit = {from.x + dx * best, from.y + dy * best, from.z + dz * best};
  return found;
}

}  // namespace standin
