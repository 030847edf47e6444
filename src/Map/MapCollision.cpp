/*
 * Keeps collision triangles in a grid of 1024-unit cells over x and z and answers ground, roof,
 * wall and line queries. addTriangle picks one of three lists by the normal and links a node into
 * the cells the triangle may touch, in an order that the searches rely on. Static and removable
 * triangles share one set of cells; per-frame ones have another, which clearFrameLists empties.
 * Static and per-frame nodes fill one pool from opposite ends. Grid init must come before any
 * triangle is entered, as it discards the old contents. The sea surface is a grid of its own that
 * joins the ground queries.
 */
#include "Map/MapCollision.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

namespace {

constexpr float kCellSize = 1024.0f;
// Tolerance in height for ground above a point and for roofs below it.
constexpr float kStepUp = 78.0f;
// Walls are entered this far beyond their own extent, so that checkWalls can look in one cell and
// still find a wall just across the cell's edge.
constexpr float kWallMargin = 80.0f;
// Far beyond any stage; keeps a damaged scene from asking for gigabytes.
constexpr std::uint32_t kMaxCellsPerSide = 1024;
constexpr std::uint32_t kMaxPool = 1u << 22;

TCollisionTriangle sNoGround;

// The shared answer for a miss: a huge triangle at height -32767 with its normal straight up,
// marked by kFlagNoGround. Callers can read it like any triangle instead of testing for null.
void buildNoGround() {
  sNoGround = TCollisionTriangle();
  sNoGround.setFromPoints({-32767.0f, -32767.0f, -32767.0f}, {-32767.0f, -32767.0f, 32767.0f},
                          {32767.0f, -32767.0f, 32767.0f});
  sNoGround.mFlags = TCollisionTriangle::kFlagNoGround;
}

// The three edge functions of a point against a triangle projected on the (u, v) plane chosen by
// the two coordinate selectors.
struct Edges {
  float e[3];
};

inline float coord(const TMapVec& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The sign follows the winding. Projected on x and z, a point inside an upward-facing triangle
// gives three values of 0 or more, inside a downward-facing one 0 or less. The values are products
// of two lengths, not distances, so the limits of 1 used by the searches are slight allowances at
// the edges.
inline Edges edgeFunctions(const TCollisionTriangle& t, float pu, float pv, int u, int v) {
  Edges out;
  for (int i = 0; i < 3; ++i) {
    const TMapVec& a = t.mVertices[i];
    const TMapVec& b = t.mVertices[(i + 1) % 3];
    const float au = coord(a, u), av = coord(a, v), bu = coord(b, u), bv = coord(b, v);
    out.e[i] = (bu - au) * (av - pv) - (au - pu) * (bv - av);
  }
  return out;
}

// Written so that an edge function that is not a number never counts as inside.
inline bool allAtLeast(const Edges& e, float limit) { return e.e[0] >= limit && e.e[1] >= limit && e.e[2] >= limit; }
inline bool allAtMost(const Edges& e, float limit) { return e.e[0] <= limit && e.e[1] <= limit && e.e[2] <= limit; }

// trunc(offset / size) as a cell index in [0, count - 1]; anything that is not a number or lies past
// either end (huge coordinates included) is clamped before the conversion, which would be undefined.
inline std::int32_t clampedIndex(float scaled, std::int32_t count) {
  if (!(scaled >= 1.0f)) return 0;
  if (!(scaled < static_cast<float>(count))) return count - 1;
  return static_cast<std::int32_t>(scaled);
}

inline float planeHeight(const TCollisionTriangle& t, float x, float z) { return t.heightAt(x, z); }

// waterCounts is false for roofs, so kQuerySkipWater has no effect on them; drop mode applies to
// all three kinds of list.
inline bool passedOver(std::uint16_t kind, std::uint32_t flags, bool waterCounts) {
  if ((flags & TMapCollisionGrid::kQueryDropMode) != 0 && TCollisionTriangle::isDropKind(kind)) return true;
  return waterCounts && (flags & TMapCollisionGrid::kQuerySkipWater) != 0 && TCollisionTriangle::isWaterKind(kind);
}

// The list runs from the highest lowest point downwards, and the first triangle that fits is the
// answer; the heights of later ones are not compared.
float checkGroundList(const TMapCollisionNode& head, float x, float y, float z, std::uint32_t flags,
                      const TCollisionTriangle** out) {
  for (const TMapCollisionNode* n = head.mNext; n != nullptr; n = n->mNext) {
    const TCollisionTriangle& t = *n->mTriangle;
    // Passes over triangles lying wholly above the point. The step allowance below therefore helps
    // only with triangles that reach down to y: with y = 100, a slope from 90 that is 170 high at
    // (x, z) is ground, while a flat floor at 170 is not.
    if (t.mMinY > y) continue;
    if (passedOver(t.mKind, flags, true)) continue;
    if (!allAtLeast(edgeFunctions(t, x, z, 0, 2), -1.0f)) continue;
    const float h = planeHeight(t, x, z);
    // A plane that gives no finite height here (vertical, or no plane at all) is no ground.
    if (!std::isfinite(h) || h - kStepUp > y) continue;
    *out = &t;
    return h;
  }
  *out = &sNoGround;
  return TMapCollisionGrid::kNoGroundHeight;
}

float checkRoofList(const TMapCollisionNode& head, float x, float y, float z, std::uint32_t flags,
                    const TCollisionTriangle** out) {
  for (const TMapCollisionNode* n = head.mNext; n != nullptr; n = n->mNext) {
    const TCollisionTriangle& t = *n->mTriangle;
    if (passedOver(t.mKind, flags, false)) continue;
    if (!allAtMost(edgeFunctions(t, x, z, 0, 2), 1.0f)) continue;
    const float h = planeHeight(t, x, z);
    // A roof still counts while the point is at most 78 above it: at height 300 it is reported for
    // y = 370 but not for y = 380. The list starts with the lowest roofs, so the first fit ends
    // the search.
    if (y > h + kStepUp) continue;
    *out = &t;
    return h;
  }
  *out = &sNoGround;
  return TMapCollisionGrid::kNoRoofHeight;
}

// False once the record holds its maximum.
bool checkWallList(const TMapCollisionNode& head, TWallCheck& r) {
  for (const TMapCollisionNode* n = head.mNext; n != nullptr; n = n->mNext) {
    const TCollisionTriangle& t = *n->mTriangle;
    if (t.mMinY > r.mY) continue;
    // The list descends by highest point, so every later wall also ends below the point. This
    // break depends on the order kept by insertIntoCell.
    if (r.mY > t.mMaxY) break;
    if (passedOver(t.mKind, r.mFlags, true)) continue;
    // A degenerate triangle keeps a zero normal: it has no plane to touch. (A real wall's normal
    // has x or z.)
    if (t.mNormal.x == 0.0f && t.mNormal.z == 0.0f) continue;
    // Signed distance from the wall's plane, positive on the side its normal faces. The radius
    // reaches to both sides.
    const float s = t.mNormal.x * r.mX + t.mNormal.y * r.mY + t.mNormal.z * r.mZ + t.mD;
    if (std::fabs(s) > r.mRadius) continue;
    const bool alongX = (t.mFlags & TCollisionTriangle::kFlagAlongX) != 0;
    // The wall is projected along its dominant horizontal axis, on (y, z) or (x, y), so that it
    // does not collapse to a line. The normal's sign on that axis tells which sign the edge
    // functions have inside.
    const Edges e = alongX ? edgeFunctions(t, r.mY, r.mZ, 1, 2) : edgeFunctions(t, r.mX, r.mY, 0, 1);
    const float facing = alongX ? t.mNormal.x : t.mNormal.z;
    if (facing > 0.0f ? !allAtMost(e, 1.0f) : !allAtLeast(e, -1.0f)) continue;
    // Pushes the point until it is a radius in front of an upright wall: with radius 50 and s = 30
    // it moves 20 along the normal, from s = -10 it moves 60. Only x and z change. Later walls in
    // the list are tested against the moved point, so the order of the walls affects the result.
    if ((r.mFlags & TWallCheck::kNoPush) == 0) {
      r.mX += t.mNormal.x * (r.mRadius - s);
      r.mZ += t.mNormal.z * (r.mRadius - s);
    }
    r.mResults[r.mResultCount++] = &t;
    if (r.mResultCount >= r.mMaxResults) return false;
  }
  return true;
}

// Kinds that a line passes through. The comparison is exact, so a kind with an added bit needs its
// own entry, as 0x8400 has beside 1024 (0x400).
bool lineSkipsKind(std::uint16_t kind) {
  switch (kind) {
    case 256: case 257: case 258: case 259: case 513: case 515: case 1024: case 2048: case 2049: case 0x8400:
      return true;
    default:
      return false;
  }
}

const TCollisionTriangle* intersectLineList(const TMapCollisionNode& head, const TMapVec& from, const TMapVec& to,
                                            std::uint32_t flags, TMapVec* out) {
  const TMapVec dir = {to.x - from.x, to.y - from.y, to.z - from.z};
  for (const TMapCollisionNode* n = head.mNext; n != nullptr; n = n->mNext) {
    const TCollisionTriangle& t = *n->mTriangle;
    if (lineSkipsKind(t.mKind)) continue;
    // Negative when the line runs against the normal, that is, when it meets the front. Values
    // near 0 mean a line parallel to the plane and are dropped before the division.
    const float denominator = t.mNormal.x * dir.x + t.mNormal.y * dir.y + t.mNormal.z * dir.z;
    if ((flags & TMapCollisionGrid::kLineFrontOnly) != 0 && denominator >= 0.0f) continue;
    if (std::fabs(denominator) < 1e-5f) continue;
    // Position of the hit along the line, 0 at from and 1 at to. The test below is written so that
    // a value that is not a number is rejected too.
    const float tt = -(t.mNormal.x * from.x + t.mNormal.y * from.y + t.mNormal.z * from.z + t.mD) / denominator;
    if (!(tt >= 0.0f && tt <= 1.0f)) continue;
    const TMapVec q = {from.x + tt * dir.x, from.y + tt * dir.y, from.z + tt * dir.z};
    // Adds the angles under which the three edges are seen from the hit point. Inside the triangle
    // they make a full turn, 2 pi; outside the sum is smaller.
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const TMapVec& a = t.mVertices[i];
      const TMapVec& b = t.mVertices[(i + 1) % 3];
      const TMapVec va = {a.x - q.x, a.y - q.y, a.z - q.z};
      const TMapVec vb = {b.x - q.x, b.y - q.y, b.z - q.z};
      const TMapVec c = {va.y * vb.z - va.z * vb.y, va.z * vb.x - va.x * vb.z, va.x * vb.y - va.y * vb.x};
      sum += std::atan2(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), va.x * vb.x + va.y * vb.y + va.z * vb.z);
    }
    if (std::fabs(sum - 6.2831855f) > 0.001f) continue;
    if (out != nullptr) *out = q;
    return &t;
  }
  return nullptr;
}

// Orientation of c against the line a-b; segments cross when the ends of each straddle the other
// (touching included).
inline float orient(float ax, float az, float bx, float bz, float cx, float cz) {
  return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
}

bool segmentsCross(float ax, float az, float bx, float bz, float cx, float cz, float dx, float dz) {
  // d1 and d2 place a and b against the line c-d, d3 and d4 place c and d against a-b. Opposite
  // signs in both pairs are a true crossing; a zero means a point on the other line, which then
  // counts only within that segment's extent.
  const float d1 = orient(cx, cz, dx, dz, ax, az);
  const float d2 = orient(cx, cz, dx, dz, bx, bz);
  const float d3 = orient(ax, az, bx, bz, cx, cz);
  const float d4 = orient(ax, az, bx, bz, dx, dz);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  auto onSegment = [](float px, float pz, float qx, float qz, float rx, float rz) {
    return std::fmin(px, qx) <= rx && rx <= std::fmax(px, qx) && std::fmin(pz, qz) <= rz && rz <= std::fmax(pz, qz);
  };
  return (d1 == 0 && onSegment(cx, cz, dx, dz, ax, az)) || (d2 == 0 && onSegment(cx, cz, dx, dz, bx, bz)) ||
         (d3 == 0 && onSegment(ax, az, bx, bz, cx, cz)) || (d4 == 0 && onSegment(ax, az, bx, bz, dx, dz));
}

// Tests the four sides only, so a segment lying wholly inside the square gives false.
// touchesSquare and intersectLine each cover that case themselves.
bool segmentCrossesSquare(float ax, float az, float bx, float bz, float x0, float z0, float x1, float z1) {
  return segmentsCross(ax, az, bx, bz, x0, z0, x1, z0) || segmentsCross(ax, az, bx, bz, x1, z0, x1, z1) ||
         segmentsCross(ax, az, bx, bz, x1, z1, x0, z1) || segmentsCross(ax, az, bx, bz, x0, z1, x0, z0);
}

}  // namespace

// ---- Triangles ---------------------------------------------------------------------------------

void TCollisionTriangle::setFromPoints(const TMapVec& a, const TMapVec& b, const TMapVec& c) {
  mVertices[0] = a;
  mVertices[1] = b;
  mVertices[2] = c;
  const TMapVec u = {b.x - a.x, b.y - a.y, b.z - a.z};
  const TMapVec v = {c.x - b.x, c.y - b.y, c.z - b.z};
  TMapVec n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  mNormal = n;
  // No area, hence no plane. The zero normal is kept as the mark, and checkWallList passes over
  // such triangles.
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return;
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  const float inv = 1.0f / length;
  mNormal = {n.x * inv, n.y * inv, n.z * inv};
  // A vertex that is not a finite number, or a normal too small or too large for single precision,
  // leaves no plane: such a triangle is degenerate like one with a zero normal.
  if (!(std::isfinite(mNormal.x) && std::isfinite(mNormal.y) && std::isfinite(mNormal.z))) {
    mNormal = {0.0f, 0.0f, 0.0f};
    return;
  }
  mD = -(mNormal.x * a.x + mNormal.y * a.y + mNormal.z * a.z);
  mMinY = std::fmin(a.y, std::fmin(b.y, c.y));
  mMaxY = std::fmax(a.y, std::fmax(b.y, c.y));
}

// Reads the normal, so setFromPoints comes first, and also updates kFlagAlongX for walls. A normal
// with y above 0.2 is ground, which takes in slopes up to about 78 degrees; below -0.2 it is a
// roof; the rest are walls. Kind 2049 is ground at any slope. For walls 0.707 splits the
// horizontal directions at 45 degrees.
std::int32_t TCollisionTriangle::classify() {
  if (mKind == 2049) return kListGround;
  if (mNormal.y > 0.2f) return kListGround;
  if (mNormal.y < -0.2f) return kListRoof;
  if (std::fabs(mNormal.x) > 0.707f) {
    mFlags |= kFlagAlongX;
  } else {
    mFlags &= static_cast<std::uint16_t>(~kFlagAlongX);
  }
  return kListWall;
}

const TCollisionTriangle* getNoGroundTriangle() { return &sNoGround; }

// ---- The grid ----------------------------------------------------------------------------------

TMapCollisionGrid* TMapCollisionGrid::sCurrent = nullptr;

TMapCollisionGrid::TMapCollisionGrid() {
  for (std::uint16_t& slot : mSlots) slot = kFreeSlot;
  buildNoGround();
  sCurrent = this;
}

TMapCollisionGrid::~TMapCollisionGrid() {
  release();
  if (sCurrent == this) sCurrent = nullptr;
}

void TMapCollisionGrid::release() {
  delete[] mStaticCells;
  delete[] mFrameCells;
  delete[] mTriangles;
  delete[] mEntries;
  delete[] mRemovables;
  mStaticCells = mFrameCells = nullptr;
  mTriangles = nullptr;
  mEntries = nullptr;
  mRemovables = nullptr;
  mColumns = mRows = mCellCount = 0;
  mHalfX = mHalfZ = 0.0f;
  mTriangleCapacity = mEntryCapacity = mRemovableCapacity = 0;
}

// The record starts with five big-endian 32-bit numbers: columns, rows, triangles, entries and
// removable nodes. The bytes 00 00 00 14 give 20. A short read leaves the grid empty.
bool TMapCollisionGrid::init(ZSPInputStream& stream) {
  std::uint8_t raw[20];
  if (stream.read(raw, sizeof raw) != static_cast<std::int32_t>(sizeof raw)) {
    OSPrintReport("[map] collision grid: the scene data ends inside the grid sizes\n");
    release();
    return false;
  }
  std::uint32_t v[5];
  for (int i = 0; i < 5; ++i) {
    v[i] = static_cast<std::uint32_t>(raw[i * 4]) << 24 | static_cast<std::uint32_t>(raw[i * 4 + 1]) << 16 |
           static_cast<std::uint32_t>(raw[i * 4 + 2]) << 8 | raw[i * 4 + 3];
  }
  return init(v[0], v[1], v[2], v[3], v[4]);
}

bool TMapCollisionGrid::init(std::uint32_t columns, std::uint32_t rows, std::uint32_t triangles,
                             std::uint32_t entries, std::uint32_t removables) {
  // Released before the sizes are checked, so a refused init leaves an empty grid. Its half sizes
  // are 0, cellOf then answers -1 for every point, and the queries report a miss.
  release();
  // Removable nodes stop at 0xFFFF because the slots store node indices in 16 bits.
  if (columns == 0 || rows == 0 || columns > kMaxCellsPerSide || rows > kMaxCellsPerSide || triangles > kMaxPool ||
      entries > kMaxPool || removables > 0xFFFF) {
    OSPrintReport("[map] collision grid: refused sizes %u x %u cells, %u triangles, %u entries, %u nodes\n", columns,
                  rows, triangles, entries, removables);
    return false;
  }
  const std::int32_t cells = static_cast<std::int32_t>(columns * rows);
  mStaticCells = new (std::nothrow) TMapCollisionCell[cells];
  mFrameCells = new (std::nothrow) TMapCollisionCell[cells];
  mTriangles = new (std::nothrow) TCollisionTriangle[triangles == 0 ? 1 : triangles];
  mEntries = new (std::nothrow) TMapCollisionNode[entries == 0 ? 1 : entries];
  mRemovables = new (std::nothrow) TMapCollisionRemovableNode[removables == 0 ? 1 : removables];
  if (mStaticCells == nullptr || mFrameCells == nullptr || mTriangles == nullptr || mEntries == nullptr ||
      mRemovables == nullptr) {
    OSPrintReport("[map] collision grid: no memory for %u x %u cells\n", columns, rows);
    release();
    return false;
  }
  mColumns = static_cast<std::int32_t>(columns);
  mRows = static_cast<std::int32_t>(rows);
  mCellCount = cells;
  // The grid is centred on the origin. 20 columns give a half size of 10240, so x = -10240 falls
  // in column 0 and x = 0 in column 10.
  mHalfX = static_cast<float>(mColumns / 2 * 1024);
  mHalfZ = static_cast<float>(mRows / 2 * 1024);
  mTriangleCapacity = triangles;
  mEntryCapacity = entries;
  mRemovableCapacity = removables;
  mTrianglesUsed = mStaticUsed = mRemovableUsed = 0;
  // Per-frame entries are handed out from the last one downwards while static ones count up from
  // 0. The index is signed and wide so that an empty pool can be written as -1.
  mNextFrameEntry = static_cast<std::int64_t>(entries) - 1;
  for (std::uint16_t& slot : mSlots) slot = kFreeSlot;
  mScan = 0;
  mDropped = 0;
  return true;
}

// Reports only the first drop since init; later ones are just counted in mDropped.
void TMapCollisionGrid::noteDrop() {
  if (mDropped++ == 0) OSPrintReport("[map] collision grid: a pool is spent; further triangles are left out\n");
}

TCollisionTriangle* TMapCollisionGrid::allocTriangles(std::uint32_t n) {
  // Subtracting from the capacity avoids the overflow that used + n could have. The block is given
  // whole or not at all.
  if (mTriangles == nullptr || n > mTriangleCapacity - mTrianglesUsed) return nullptr;
  TCollisionTriangle* first = mTriangles + mTrianglesUsed;
  mTrianglesUsed += n;
  return first;
}

std::int32_t TMapCollisionGrid::cellOf(float x, float z) const {
  // The near border belongs to the grid and the far border does not.
  if (!(x >= -mHalfX && x < mHalfX && z >= -mHalfZ && z < mHalfZ)) return -1;  // also not a number
  // A point a hair below the far edge can round up to the count.
  return clampedIndex((x + mHalfX) / kCellSize, mColumns) + clampedIndex((z + mHalfZ) / kCellSize, mRows) * mColumns;
}

bool TMapCollisionGrid::touchesSquare(const TCollisionTriangle& t, float x0, float z0, float x1, float z1) const {
  // The corner test below expects the edge signs of an upward normal, so a downward-facing
  // triangle is accepted for every cell of its box. That can cost extra nodes but loses no
  // contact.
  if (t.mNormal.y < 0.0f) return true;
  for (const TMapVec& v : t.mVertices) {
    // Three ways to touch are needed: a corner of the triangle in the square, a corner of the
    // square in the triangle (a large triangle covering the cell), or crossing edges with neither.
    if (v.x >= x0 && v.x <= x1 && v.z >= z0 && v.z <= z1) return true;
  }
  const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  for (const auto& c : corners) {
    if (allAtLeast(edgeFunctions(t, c[0], c[1], 0, 2), 0.0f)) return true;
  }
  for (int i = 0; i < 3; ++i) {
    const TMapVec& a = t.mVertices[i];
    const TMapVec& b = t.mVertices[(i + 1) % 3];
    if (segmentCrossesSquare(a.x, a.z, b.x, b.z, x0, z0, x1, z1)) return true;
  }
  return false;
}

void TMapCollisionGrid::addTriangle(TCollisionTriangle* triangle, std::int32_t category) {
  if (mCellCount == 0 || triangle == nullptr) return;
  // classify may change the triangle's flags, and its result picks both the list and the margin
  // below.
  const std::int32_t list = triangle->classify();
  const TMapVec* v = triangle->mVertices;
  float minX = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x));
  float maxX = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x));
  float minZ = std::fmin(v[0].z, std::fmin(v[1].z, v[2].z));
  float maxZ = std::fmax(v[0].z, std::fmax(v[1].z, v[2].z));
  if (!(maxX >= -mHalfX && minX <= mHalfX && maxZ >= -mHalfZ && minZ <= mHalfZ)) return;  // also NaN
  const float margin = list == TCollisionTriangle::kListWall ? kWallMargin : 0.0f;
  minX -= margin;
  maxX += margin;
  minZ -= margin;
  maxZ += margin;
  // A box that starts on the far edge reaches no cell.
  auto firstOf = [](float scaled, std::int32_t count) {
    return scaled >= static_cast<float>(count) ? count : clampedIndex(scaled, count);
  };
  // A first index equal to the count makes the loops run zero times. Clamping it would enter the
  // triangle in the last cell, which it does not reach.
  const std::int32_t c0 = firstOf((minX + mHalfX) / kCellSize, mColumns);
  const std::int32_t c1 = clampedIndex((maxX + mHalfX) / kCellSize, mColumns);
  const std::int32_t r0 = firstOf((minZ + mHalfZ) / kCellSize, mRows);
  const std::int32_t r1 = clampedIndex((maxZ + mHalfZ) / kCellSize, mRows);
  for (std::int32_t row = r0; row <= r1; ++row) {
    for (std::int32_t column = c0; column <= c1; ++column) {
      // Per-frame triangles go into every cell of their box without the exact test. Static and
      // removable ones stay in longer, so the test is spent on keeping their lists short.
      if (category != kCategoryPerFrame) {
        const float x0 = static_cast<float>(static_cast<std::int32_t>(column * kCellSize - mHalfX)) - margin;
        const float x1 = static_cast<float>(static_cast<std::int32_t>((column + 1) * kCellSize - mHalfX)) + margin;
        const float z0 = static_cast<float>(static_cast<std::int32_t>(row * kCellSize - mHalfZ)) - margin;
        const float z1 = static_cast<float>(static_cast<std::int32_t>((row + 1) * kCellSize - mHalfZ)) + margin;
        if (!touchesSquare(*triangle, x0, z0, x1, z1)) continue;
      }
      insertIntoCell(column, row, list, triangle, category);
    }
  }
}

void TMapCollisionGrid::insertIntoCell(std::int32_t column, std::int32_t row, std::int32_t list,
                                       TCollisionTriangle* triangle, std::int32_t category) {
  TMapCollisionNode* node;
  TMapCollisionNode* head;
  const std::int32_t cell = column + row * mColumns;
  if (category == kCategoryPerFrame) {
    // The two ends of the pool have met when the next per-frame index drops below the static
    // count. Both kinds of entry check this, so neither overwrites the other.
    if (mNextFrameEntry < static_cast<std::int64_t>(mStaticUsed)) return noteDrop();
    node = &mEntries[mNextFrameEntry--];
    head = &mFrameCells[cell].mLists[list];
  } else if (category == kCategoryRemovable) {
    // Removable nodes come from their own pool, since removeSlot closes gaps by moving nodes, but
    // they hang in the static cells' lists.
    if (mRemovableUsed >= mRemovableCapacity) return noteDrop();
    TMapCollisionRemovableNode* r = &mRemovables[mRemovableUsed++];
    r->mColumn = static_cast<std::uint16_t>(column);
    r->mRow = static_cast<std::uint16_t>(row);
    node = r;
    head = &mStaticCells[cell].mLists[list];
  } else {
    if (static_cast<std::int64_t>(mStaticUsed) > mNextFrameEntry) return noteDrop();
    node = &mEntries[mStaticUsed++];
    head = &mStaticCells[cell].mLists[list];
  }
  node->mTriangle = triangle;
  const float lo = triangle->mMinY, hi = triangle->mMaxY;
  TMapCollisionNode* previous = head;
  for (TMapCollisionNode* e = head->mNext; e != nullptr; previous = e, e = e->mNext) {
    const float elo = e->mTriangle->mMinY, ehi = e->mTriangle->mMaxY;
    bool before;
    // Ground runs from high to low by lowest point, roofs from low to high by highest point, walls
    // from high to low by highest point; the other bound breaks ties. Full equals go behind those
    // already present. checkGroundList and checkRoofList stop at their first fit and checkWallList
    // breaks early on the strength of this order.
    if (list == TCollisionTriangle::kListGround) {
      before = lo > elo || (lo == elo && hi > ehi);
    } else if (list == TCollisionTriangle::kListRoof) {
      before = hi < ehi || (hi == ehi && lo < elo);
    } else {
      before = hi > ehi || (hi == ehi && lo > elo);
    }
    if (before) break;
  }
  node->mNext = previous->mNext;
  previous->mNext = node;
  // The list head is itself a node, so a first node has a previous one as well and removal needs
  // no special case.
  node->setPrevious(previous);
  if (node->mNext != nullptr) node->mNext->setPrevious(node);
}

// Notes where the next block of removable nodes will begin, so it must be called before the body's
// triangles are entered. Those nodes must follow without nodes of another slot between them,
// because removeSlot takes the block as one run.
std::uint16_t TMapCollisionGrid::allocSlot() {
  // A block starting at node 9999 would read as a free slot and could never be removed.
  if (mScan >= kSlotCount || mRemovableUsed >= kFreeSlot) {
    noteDrop();
    return kNoSlot;
  }
  const std::uint16_t slot = mScan;
  mSlots[slot] = static_cast<std::uint16_t>(mRemovableUsed);
  std::uint16_t next = static_cast<std::uint16_t>(slot + 1);
  while (next < kSlotCount && mSlots[next] != kFreeSlot) ++next;
  mScan = next;
  return slot;
}

// count must be the number of nodes that were entered for this slot. With blocks at 0 (3 nodes), 3
// (2 nodes) and 5 (4 nodes), removing the middle one moves nodes 5 to 8 down to 3 to 6, changes
// the last slot from 5 to 3 and lowers the used count from 9 to 7.
void TMapCollisionGrid::removeSlot(std::uint16_t slot, std::uint32_t count) {
  if (slot >= kSlotCount || mSlots[slot] == kFreeSlot) return;
  const std::uint32_t start = mSlots[slot];
  if (start > mRemovableUsed || count > mRemovableUsed - start) return;
  // An empty block (a body wholly outside the grid) still gives its slot back, or toggling it
  // would use up the table.
  mSlots[slot] = kFreeSlot;
  mScan = slot;
  if (count == 0) return;
  for (std::uint32_t i = start; i < start + count; ++i) {
    TMapCollisionRemovableNode& n = mRemovables[i];
    // The back link lets the node be taken out without searching its list.
    n.mPrevious->mNext = n.mNext;
    if (n.mNext != nullptr) n.mNext->setPrevious(n.mPrevious);
    n.mTriangle = nullptr;
  }
  const std::uint32_t used = mRemovableUsed;
  mRemovableUsed -= count;
  // Close the gap: each node behind the block moves down, and the links to it follow.
  for (std::uint32_t i = start + count; i < used; ++i) {
    TMapCollisionRemovableNode& from = mRemovables[i];
    TMapCollisionRemovableNode& to = mRemovables[i - count];
    to.mNext = from.mNext;
    to.mTriangle = from.mTriangle;
    to.mPrevious = from.mPrevious;
    to.mColumn = from.mColumn;
    to.mRow = from.mRow;
    // The neighbours are corrected before the next node is moved. If the next one is linked behind
    // this one, it then copies a back link that already names the new place. Going upwards keeps a
    // target from overwriting a node still to be moved.
    to.mPrevious->mNext = &to;
    if (to.mNext != nullptr) to.mNext->setPrevious(&to);
  }
  for (std::uint16_t& s : mSlots) {
    // Blocks behind the removed one start lower by its length; those at or before start did not
    // move.
    if (s != kFreeSlot && s > start) s = static_cast<std::uint16_t>(s - count);
  }
}

// Only the list heads are reset; the nodes come back together by setting the index to the end of
// the pool. Anything that moves has to enter its triangles again afterwards.
void TMapCollisionGrid::clearFrameLists() {
  for (std::int32_t i = 0; i < mCellCount; ++i) {
    for (TMapCollisionNode& head : mFrameCells[i].mLists) head.mNext = nullptr;
  }
  mNextFrameEntry = static_cast<std::int64_t>(mEntryCapacity) - 1;
}

float TMapCollisionGrid::checkGround(float x, float y, float z, std::uint32_t flags,
                                     const TCollisionTriangle** out) const {
  const std::int32_t cell = cellOf(x, z);
  if (cell < 0) {
    *out = &sNoGround;
    return kNoGroundHeight;
  }
  const TCollisionTriangle* frameTriangle;
  const TCollisionTriangle* staticTriangle;
  const float frameHeight = checkGroundList(mFrameCells[cell].mLists[0], x, y, z, flags, &frameTriangle);
  float staticHeight = checkGroundList(mStaticCells[cell].mLists[0], x, y, z, flags, &staticTriangle);
  if (mSeaGrid != nullptr) {
    const TCollisionTriangle* seaTriangle;
    const float seaHeight = mSeaGrid->getHeight(x, y, z, &seaTriangle);
    // The sea competes by height alone and takes the place of the static result when higher.
    // getHeight ignores y, so a point deep under the sea still gets the surface above it.
    if (seaHeight > staticHeight) {
      staticHeight = seaHeight;
      staticTriangle = seaTriangle;
    }
  }
  // On equal heights the static triangle is reported. A miss loses to real ground as long as
  // kNoGroundHeight lies below it.
  if (frameHeight > staticHeight) {
    *out = frameTriangle;
    return frameHeight;
  }
  *out = staticTriangle;
  return staticHeight;
}

float TMapCollisionGrid::checkRoof(float x, float y, float z, std::uint32_t flags,
                                   const TCollisionTriangle** out) const {
  const std::int32_t cell = cellOf(x, z);
  if (cell < 0) {
    *out = &sNoGround;
    return kNoRoofHeight;
  }
  const TCollisionTriangle* frameTriangle;
  const TCollisionTriangle* staticTriangle;
  const float frameHeight = checkRoofList(mFrameCells[cell].mLists[1], x, y, z, flags, &frameTriangle);
  const float staticHeight = checkRoofList(mStaticCells[cell].mLists[1], x, y, z, flags, &staticTriangle);
  // The lower roof wins, with ties going to the static one; a miss relies on kNoRoofHeight lying
  // above real roofs.
  if (frameHeight < staticHeight) {
    *out = frameTriangle;
    return frameHeight;
  }
  *out = staticTriangle;
  return staticHeight;
}

std::int32_t TMapCollisionGrid::checkWalls(TWallCheck& record) const {
  record.mResultCount = 0;
  // The cell is chosen once from the starting position. Pushes by per-frame walls move the point,
  // but the static walls are still taken from this cell.
  const std::int32_t cell = cellOf(record.mX, record.mZ);
  if (cell < 0 || record.mMaxResults <= 0 || record.mResults == nullptr) return 0;
  // Per-frame walls come first and can use up the results, in which case the static ones are not
  // tested.
  if (checkWallList(mFrameCells[cell].mLists[2], record) && record.mResultCount < record.mMaxResults) {
    checkWallList(mStaticCells[cell].mLists[2], record);
  }
  return record.mResultCount;
}

const TCollisionTriangle* TMapCollisionGrid::intersectLine(const TMapVec& from, const TMapVec& to,
                                                           std::uint32_t flags, TMapVec* out) const {
  if (mCellCount == 0) return nullptr;
  // Whole units are used only to choose the cells; the triangles are tested with the exact ends.
  const float ax = std::trunc(from.x), az = std::trunc(from.z);
  const float bx = std::trunc(to.x), bz = std::trunc(to.z);
  if (!(std::isfinite(ax) && std::isfinite(az) && std::isfinite(bx) && std::isfinite(bz))) return nullptr;
  auto index = [](float value, float half) {
    // Limiting the value first keeps the conversion to an integer defined for very distant points.
    return static_cast<std::int64_t>(std::trunc(std::fmax(std::fmin((value + half) / kCellSize, 1e6f), -1e6f)));
  };
  const std::int64_t r0 = index(std::fmin(az, bz), mHalfZ), r1 = index(std::fmax(az, bz), mHalfZ);
  const std::int64_t c0 = index(std::fmin(ax, bx), mHalfX), c1 = index(std::fmax(ax, bx), mHalfX);
  // Only cells of the grid are walked, however far outside the segment reaches.
  const std::int64_t rowEnd = std::min<std::int64_t>(r1, mRows - 1);
  const std::int64_t columnEnd = std::min<std::int64_t>(c1, mColumns - 1);
  for (std::int64_t row = std::max<std::int64_t>(r0, 0); row <= rowEnd; ++row) {
    for (std::int64_t column = std::max<std::int64_t>(c0, 0); column <= columnEnd; ++column) {
      // The first cell is searched without the crossing test: a segment that stays inside one cell
      // crosses none of its sides and would otherwise find nothing.
      if (row != r0 || column != c0) {
        const float x0 = static_cast<float>(column) * kCellSize - mHalfX;
        const float z0 = static_cast<float>(row) * kCellSize - mHalfZ;
        if (!segmentCrossesSquare(ax, az, bx, bz, x0, z0, x0 + kCellSize, z0 + kCellSize)) continue;
      }
      const TMapCollisionCell& cell = mStaticCells[column + row * mColumns];
      // Ground, then walls, then roofs, in the static cells only. The first hit met in this walk
      // is returned; distances from the start are not compared.
      for (int list : {0, 2, 1}) {
        if (const TCollisionTriangle* hit = intersectLineList(cell.mLists[list], from, to, flags, out)) return hit;
      }
    }
  }
  return nullptr;
}

// ---- The sea surface ---------------------------------------------------------------------------

TSurfaceGrid::~TSurfaceGrid() {
  TMapCollisionGrid* grid = TMapCollisionGrid::current();
  // Takes itself out of the collision grid, which would otherwise keep a pointer to a destroyed
  // surface.
  if (grid != nullptr && grid->seaGrid() == this) grid->setSeaGrid(nullptr);
  delete[] mTriangles;
}

void TSurfaceGrid::init(std::int32_t columns, std::int32_t rows, float cellSize) {
  delete[] mTriangles;
  mTriangles = nullptr;
  mColumns = columns > 0 ? columns : 0;
  mRows = rows > 0 ? rows : 0;
  mCellSize = cellSize;
  mInvCellSize = cellSize != 0.0f ? 1.0f / cellSize : 0.0f;
  // The extent comes from the columns alone and serves for x and z, so the surface is treated as a
  // square.
  mExtent = static_cast<float>(mColumns) * cellSize;
  mHalf = mExtent * 0.5f;
  const std::int64_t count = 2LL * mColumns * mRows;
  if (count > 0 && count <= (1LL << 24)) mTriangles = new (std::nothrow) TCollisionTriangle[count];
  // With no triangles the sizes drop to 0. The surface is still registered below, but getHeight
  // then answers a miss.
  if (mTriangles == nullptr) mColumns = mRows = 0;
  if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->setSeaGrid(this);
}

// Gives the owner the triangle to fill: two for each cell, which is 0 or 1. An index outside the
// grid gives null.
TCollisionTriangle* TSurfaceGrid::getTriangle(std::int32_t column, std::int32_t row, std::int32_t which) {
  if (column < 0 || column >= mColumns || row < 0 || row >= mRows || which < 0 || which > 1) return nullptr;
  return &mTriangles[2 * (column + row * mColumns) + which];
}

float TSurfaceGrid::getHeight(float x, float, float z, const TCollisionTriangle** out) const {
  *out = getNoGroundTriangle();
  if (mTriangles == nullptr || !(z <= mHalf && z >= -mHalf && x >= -mHalf && x <= mHalf)) {  // also not a number
    return TMapCollisionGrid::kNoGroundHeight;
  }
  // The far edge belongs to the last cell; the square is that of the column count.
  const std::int32_t column = clampedIndex((x + mHalf) * mInvCellSize, mColumns);
  const std::int32_t row = clampedIndex((z + mHalf) * mInvCellSize, mColumns);
  if (row >= mRows) return TMapCollisionGrid::kNoGroundHeight;
  const float fx = x - (-mHalf + static_cast<float>(column) * mCellSize);
  const float fz = z - (-mHalf + static_cast<float>(row) * mCellSize);
  // The diagonal splits the cell where fx + fz equals its size. In a cell of 100, the point (30,
  // 40) lies in triangle 0 and (80, 40) in triangle 1; points on the diagonal go to 1.
  const std::int32_t which = mCellSize - fx > fz ? 0 : 1;
  const TCollisionTriangle& t = mTriangles[2 * (column + row * mColumns) + which];
  // A triangle whose normal has no y gives no height at this point, so it is answered as a miss
  // and *out keeps the no-ground triangle.
  if (t.mNormal.y == 0.0f) return TMapCollisionGrid::kNoGroundHeight;
  *out = &t;
  return planeHeight(t, x, z);
}
