/*
 * Turns a collision file held in memory into triangles of the current map grid and keeps them
 * placed as their body moves. Loading validates the file and converts it to host order in place,
 * then records pointers into it, so the file must stay in memory as long as the body. Building
 * takes one run of triangles from the grid and fills it group by group; later moves rewrite that
 * same run and enter it again. The three body kinds share this path and differ in grid category
 * and in when triangles are entered. A list creates bodies by kind and tracks the active one.
 */
#include "Map/CollisionBody.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Strategic/HostScratch.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"
#include "port/disc/endian.h"

namespace {

constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kGroupSize = 24;

std::uint32_t hostU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t hostU16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint32_t bigU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t bigU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Whether the file reads as a whole in one byte order; `reason` says why not.
bool validReading(const std::uint8_t* data, std::uint32_t size, bool big, const char** reason) {
  // Offsets are widened to 64 bits here and in the sums below, so a huge count or offset from the
  // file cannot wrap around 32 bits and slip past a size check.
  auto u32 = [&](std::uint64_t at) { return big ? bigU32(data + at) : hostU32(data + at); };
  auto u16 = [&](std::uint64_t at) { return big ? bigU16(data + at) : hostU16(data + at); };
  if (size < kHeaderSize) return *reason = "shorter than its header", false;
  const std::uint64_t vertexCount = u32(0), vertexOffset = u32(4), groupCount = u32(8), groupOffset = u32(12);
  // Indices are signed 16-bit values, so the highest vertex they can name is 32767 and a table may
  // hold at most 32768.
  if (vertexCount > 0x7FFF + 1) return *reason = "more vertices than an index can name", false;
  if (vertexCount != 0 && (vertexOffset < kHeaderSize || vertexOffset % 4 != 0 ||
                           vertexOffset + vertexCount * 12 > size)) {
    return *reason = "vertex table outside the file", false;
  }
  if (groupCount != 0 && (groupOffset < kHeaderSize || groupOffset % 4 != 0 ||
                          groupOffset + groupCount * kGroupSize > size)) {
    return *reason = "group table outside the file", false;
  }
  // Every table converted in place must stand alone: a word swapped twice reads wrong.
  using Range = std::pair<std::uint64_t, std::uint64_t>;
  // The header takes part as the range 0 to 16, so a table that starts inside it is refused as
  // well. The two byte tables are left out because swapping does not touch them.
  HostVector<Range> swapped = {{0, kHeaderSize}};
  if (vertexCount != 0) swapped.emplace_back(vertexOffset, vertexOffset + vertexCount * 12);
  if (groupCount != 0) swapped.emplace_back(groupOffset, groupOffset + groupCount * kGroupSize);
  for (std::uint64_t g = 0; g < groupCount; ++g) {
    const std::uint64_t at = groupOffset + g * kGroupSize;
    const std::uint64_t triangles = u16(at + 2);
    const std::uint64_t flags = u16(at + 4);
    const std::uint64_t indices = u32(at + 8), bytes1 = u32(at + 12), bytes2 = u32(at + 16), attributes = u32(at + 20);
    // An empty group is accepted whatever its offsets say; swapFile skips its tables in the same
    // way.
    if (triangles == 0) continue;
    if (indices % 2 != 0 || indices + triangles * 6 > size) return *reason = "index table outside the file", false;
    if (bytes1 + triangles > size || bytes2 + triangles > size) return *reason = "byte table outside the file", false;
    // Bit 0 of the flags says that the group has an attribute table. Without it the offset is not
    // checked, and neither swapFile nor colReadGroups follows it.
    if ((flags & 1) != 0 && (attributes % 2 != 0 || attributes + triangles * 2 > size)) {
      return *reason = "attribute table outside the file", false;
    }
    swapped.emplace_back(indices, indices + triangles * 6);
    if ((flags & 1) != 0) swapped.emplace_back(attributes, attributes + triangles * 2);
    // Checking each index here lets build and resetTriangles use them without a test of their own.
    for (std::uint64_t i = 0; i < triangles * 3; ++i) {
      const auto index = static_cast<std::int16_t>(u16(indices + i * 2));
      if (index < 0 || static_cast<std::uint64_t>(index) >= vertexCount) {
        return *reason = "vertex index outside the vertex table", false;
      }
    }
  }
  // Once sorted by start, the ranges are disjoint if each begins at or after the end of the one
  // before. Three vertices at offset 16 take bytes 16 to 52: a table at 52 passes, one at 50 is
  // refused.
  std::sort(swapped.begin(), swapped.end());
  for (std::size_t i = 1; i < swapped.size(); ++i) {
    if (swapped[i].first < swapped[i - 1].second) return *reason = "tables overlap", false;
  }
  return true;
}

// Expects a file whose big-endian reading has passed validReading. The order matters: the header
// is converted first, then each group record, because the counts and offsets that lead to the next
// table are read back in host order.
void swapFile(std::uint8_t* data) {
  for (int i = 0; i < 4; ++i) port::disc::swap_be32_in_place(data + i * 4);
  const std::uint32_t vertexCount = hostU32(data), vertexOffset = hostU32(data + 4);
  const std::uint32_t groupCount = hostU32(data + 8), groupOffset = hostU32(data + 12);
  for (std::uint32_t i = 0; i < vertexCount * 3; ++i) port::disc::swap_be32_in_place(data + vertexOffset + i * 4);
  for (std::uint32_t g = 0; g < groupCount; ++g) {
    std::uint8_t* record = data + groupOffset + g * kGroupSize;
    // A record is four 16-bit fields in bytes 0 to 7, then four 32-bit offsets in bytes 8 to 23,
    // which makes up the 24 bytes of kGroupSize.
    for (int i = 0; i < 4; ++i) port::disc::swap_be16_in_place(record + i * 2);
    for (int i = 0; i < 4; ++i) port::disc::swap_be32_in_place(record + 8 + i * 4);
    const std::uint32_t triangles = hostU16(record + 2);
    if (triangles == 0) continue;
    std::uint8_t* indices = data + hostU32(record + 8);
    for (std::uint32_t i = 0; i < triangles * 3; ++i) port::disc::swap_be16_in_place(indices + i * 2);
    if ((hostU16(record + 4) & 1) != 0) {
      std::uint8_t* attributes = data + hostU32(record + 20);
      for (std::uint32_t i = 0; i < triangles; ++i) port::disc::swap_be16_in_place(attributes + i * 2);
    }
  }
}

// The transform scratch shared by every body: the game thread alone builds bodies.
Vec sScratch[TCollisionBody::kScratchVertices];

TMapCollisionGrid* grid() { return TMapCollisionGrid::current(); }

}  // namespace

bool colPrepareFile(std::uint8_t* data, std::uint32_t size, const char* name) {
  // Vertices and indices are later read in place through float and 16-bit pointers, so the aligned
  // offsets inside the file help only if the file itself starts on a word boundary.
  if (data == nullptr || reinterpret_cast<std::uintptr_t>(data) % 4 != 0) {
    OSPrintReport("[map] collision file %s: not in memory on a word boundary\n", name);
    return false;
  }
  const char* bigReason = "";
  const char* hostReason = "";
  const bool big = validReading(data, size, true, &bigReason);
  const bool host = validReading(data, size, false, &hostReason);
  if (!big && !host) {
    // The reason given is that of the big-endian reading, the order in which files are stored.
    OSPrintReport("[map] collision file %s refused: %s\n", name, bigReason);
    return false;
  }
  // Where both readings pass, take a group table at 0x40 on a little-endian host. Stored, its
  // bytes are 00 00 00 40 and read as 0x40000000, over the limit, so the file is swapped.
  // Converted, it reads 0x40 and is left alone, which lets the same copy be loaded again.
  const bool stored = big && (!host || hostU32(data + 12) >= 0x1000000);
  if (stored) swapFile(data);
  return true;
}

std::uint32_t colGroupCount(const std::uint8_t* data) { return hostU32(data + 8); }

// The caller provides room for one record more than colGroupCount returns; the extra one is
// cleared as an end mark. The pointers stored lead into the file, so nothing here is copied out of
// it except the three 16-bit fields.
void colReadGroups(const std::uint8_t* data, TCollisionGroup* groups) {
  const std::uint32_t count = hostU32(data + 8), offset = hostU32(data + 12);
  for (std::uint32_t g = 0; g < count; ++g) {
    const std::uint8_t* record = data + offset + g * kGroupSize;
    TCollisionGroup& out = groups[g];
    out.mKind = hostU16(record);
    out.mTriangleCount = hostU16(record + 2);
    out.mFlags = hostU16(record + 4);
    out.mIndices = reinterpret_cast<const std::int16_t*>(data + hostU32(record + 8));
    out.mBytes1 = data + hostU32(record + 12);
    out.mBytes2 = data + hostU32(record + 16);
    // Null makes build fall back on its default attribute for the whole group.
    out.mAttributes =
        (out.mFlags & 1) != 0 ? reinterpret_cast<const std::int16_t*>(data + hostU32(record + 20)) : nullptr;
  }
  groups[count] = TCollisionGroup();
}

// ---- The body ----------------------------------------------------------------------------------

TCollisionBody::TCollisionBody() { MTXMakeIdentity(mMatrix); }

// Frees just what the body allocated itself. The triangles come from the grid and the vertices lie
// in the file, so neither is released here.
TCollisionBody::~TCollisionBody() {
  delete[] mGroups;
  delete[] mOwnScratch;
}

// A name that contains .col keeps its ending, and with a leading slash it is taken as a full path.
// So "gate" gives /scene/gate.col, "/a/gate" gives /scene/a/gate.col, "gate.col" gives
// /scene/gate.col and "/a/gate.col" stays as it is.
void TCollisionBody::filePath(const char* name, char* out, std::uint32_t capacity) {
  const bool rooted = name[0] == '/';
  if (std::strstr(name, ".col") != nullptr) {
    if (rooted) {
      std::snprintf(out, capacity, "%s", name);
    } else {
      std::snprintf(out, capacity, "/scene/%s", name);
    }
  } else if (rooted) {
    std::snprintf(out, capacity, "/scene%s.col", name);
  } else {
    std::snprintf(out, capacity, "/scene/%s.col", name);
  }
}

bool TCollisionBody::loadFile(const char* name, std::uint32_t flags) {
  char path[256];
  filePath(name, path, sizeof path);
  auto* data = static_cast<std::uint8_t*>(ZCOFileLoader::getResourceByPath(path));
  if (data == nullptr) {
    OSPrintReport("[map] collision file %s is missing\n", path);
    return false;
  }
  const std::uint32_t size = ZCOFileLoader::getResourceSize(data, nullptr);
  // A size of 0xFFFFFFFF is passed on as 0, which validReading refuses as shorter than the header,
  // so such a file is reported and not read.
  return loadData(data, size == 0xFFFFFFFF ? 0 : size, path, flags);
}

// Both ways of loading end here. The name is copied first because later reports print it. The
// checks and the allocation come before any table is replaced, so a failed load leaves the groups
// and vertices of an earlier one in place.
bool TCollisionBody::loadData(std::uint8_t* data, std::uint32_t size, const char* name, std::uint32_t flags) {
  std::snprintf(mName, sizeof mName, "%s", name);
  if (!colPrepareFile(data, size, name)) return false;
  const std::uint32_t groups = colGroupCount(data);
  // One record beyond the group count, for the cleared end record that colReadGroups writes.
  auto* records = new (std::nothrow) TCollisionGroup[groups + 1];
  if (records == nullptr) return false;
  delete[] mGroups;
  mGroups = records;
  colReadGroups(data, mGroups);
  mGroupCount = groups;
  std::memcpy(&mVertexCount, data, 4);
  std::uint32_t vertexOffset;
  std::memcpy(&vertexOffset, data + 4, 4);
  mVertices = reinterpret_cast<const float*>(data + vertexOffset);
  if ((flags & kLoadTranslateOnly) != 0) mFlags |= kTranslateOnly;
  // This table was sized for the previous vertex count; transformedVertices makes a new one if the
  // new file needs it.
  delete[] mOwnScratch;
  mOwnScratch = nullptr;
  return true;
}

// Up to 350 vertices the result lies in the scratch shared by all bodies, so it must be used
// before another body transforms. With 351 or more the body uses its own table. Null means that
// this table could not be allocated; the next call tries again.
const float* TCollisionBody::transformedVertices() {
  // Every body that transforms does so first when it is built at set-up, so its own table is made
  // then and the per-frame transform allocates nothing; large fixed bodies entered later keep their
  // file vertices and never need one.
  if (mVertexCount > kScratchVertices && mOwnScratch == nullptr) {
    mOwnScratch = new (std::nothrow) Vec[mVertexCount];
  }
  Vec* out = mVertexCount > kScratchVertices ? mOwnScratch : sScratch;
  if (out == nullptr) {
    OSPrintReport("[map] collision file %s: no memory for %u vertices; left out\n", mName, mVertexCount);
    return nullptr;
  }
  MTXTransformPointArray(mMatrix, reinterpret_cast<const Vec*>(mVertices), out, mVertexCount);
  return &out->x;
}

// Allocates the triangles and fills in everything about them, so that later moves need to touch
// positions alone. If there are no vertices, no grid or no room, it returns without filling any
// triangle.
void TCollisionBody::build(std::int16_t defaultAttribute, std::uint32_t flags, void* owner) {
  // Triangles are about to stand at the matrix translation; translateTo measures its first step
  // from here.
  mLastPosition = {mMatrix[0][3], mMatrix[1][3], mMatrix[2][3]};
  const float* vertices = (flags & kBuildFileVertices) != 0 ? mVertices : transformedVertices();
  if (vertices == nullptr || grid() == nullptr) return;
  std::uint32_t total = 0;
  for (std::uint32_t g = 0; g < mGroupCount; ++g) total += mGroups[g].mTriangleCount;
  mTriangleCount = 0;
  // A single request for the whole file keeps the triangles in one run, which the other methods
  // index from 0 to mTriangleCount.
  mTriangles = grid()->allocTriangles(total);
  if (mTriangles == nullptr) {
    // A file without triangles is not worth a report, so the message is limited to a real
    // shortage.
    if (total != 0) OSPrintReport("[map] collision file %s: the grid has no room for %u triangles\n", mName, total);
    return;
  }
  for (std::uint32_t g = 0; g < mGroupCount; ++g) {
    const TCollisionGroup& group = mGroups[g];
    for (std::uint32_t i = 0; i < group.mTriangleCount; ++i) {
      TCollisionTriangle& t = mTriangles[mTriangleCount++];
      t.mKind = group.mKind;
      t.mOwner = owner;
      // Vertices are three packed floats, so an index is multiplied by 3: vertex 5 starts at float
      // 15.
      const float* a = vertices + group.mIndices[i * 3] * 3;
      const float* b = vertices + group.mIndices[i * 3 + 1] * 3;
      const float* c = vertices + group.mIndices[i * 3 + 2] * 3;
      t.setFromPoints({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]});
      // With kBuildNoEnter the triangles are filled but stay out of the grid. Dynamic and
      // switchable bodies build this way at set-up and enter them later.
      if ((flags & kBuildNoEnter) == 0) grid()->addTriangle(&t, mCategory);
      t.mAttribute = group.mAttributes != nullptr ? group.mAttributes[i] : defaultAttribute;
      t.mByte1 = group.mBytes1[i];
      t.mByte2 = group.mBytes2[i];
    }
  }
}

// Walks groups and indices in the same order as build, so triangle n gets the corners it was built
// from. Kind, attribute, owner and the two bytes are not written again. The tests on n keep the
// walk inside the allocated run.
void TCollisionBody::resetTriangles(const float* vertices) {
  // The triangles now stand at the matrix: a later translation moves them from there.
  mLastPosition = {mMatrix[0][3], mMatrix[1][3], mMatrix[2][3]};
  std::uint32_t n = 0;
  for (std::uint32_t g = 0; g < mGroupCount && n < mTriangleCount; ++g) {
    const TCollisionGroup& group = mGroups[g];
    for (std::uint32_t i = 0; i < group.mTriangleCount && n < mTriangleCount; ++i) {
      const float* a = vertices + group.mIndices[i * 3] * 3;
      const float* b = vertices + group.mIndices[i * 3 + 1] * 3;
      const float* c = vertices + group.mIndices[i * 3 + 2] * 3;
      TCollisionTriangle& t = mTriangles[n++];
      t.setFromPoints({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]});
      grid()->addTriangle(&t, mCategory);
    }
  }
}

// Enters the triangles as they stand, with no change to their points or planes.
void TCollisionBody::enterAll() {
  for (std::uint32_t i = 0; i < mTriangleCount; ++i) grid()->addTriangle(&mTriangles[i], mCategory);
}

// Moves by the difference from the last position, not from the file vertices: from x 10 to x 12,
// every corner shifts by 2. A zero difference still enters the triangles, which a per-frame body
// depends on.
void TCollisionBody::translateTo(const TMapVec& position) {
  const TMapVec delta = {position.x - mLastPosition.x, position.y - mLastPosition.y, position.z - mLastPosition.z};
  for (std::uint32_t i = 0; i < mTriangleCount; ++i) {
    TCollisionTriangle& t = mTriangles[i];
    for (TMapVec& v : t.mVertices) {
      v.x += delta.x;
      v.y += delta.y;
      v.z += delta.z;
    }
    t.mMinY += delta.y;
    t.mMaxY += delta.y;
    const TMapVec& a = t.mVertices[0];
    // A translation leaves the normal as it is, so only the plane distance changes. With normal
    // (0, 1, 0) and a corner at height 3 it is -3; moved up by 2, the corner is at 5 and the
    // distance becomes -5.
    t.mD = -(t.mNormal.x * a.x + t.mNormal.y * a.y + t.mNormal.z * a.z);
    grid()->addTriangle(&t, mCategory);
  }
  mLastPosition = position;
}

// Serves a body that has no file: the owner calls this once for the run, then setTriangle for each
// triangle it wants in the grid. Without a grid or room the count is 0, so the loops and
// setTriangle below do nothing.
bool TCollisionBody::allocTriangles(std::uint32_t n, std::uint16_t kind, std::int16_t attribute, void* owner) {
  mCategory = TMapCollisionGrid::kCategoryPerFrame;
  mTriangles = grid() != nullptr ? grid()->allocTriangles(n) : nullptr;
  mTriangleCount = mTriangles != nullptr ? n : 0;
  for (std::uint32_t i = 0; i < mTriangleCount; ++i) {
    mTriangles[i].mKind = kind;
    mTriangles[i].mAttribute = attribute;
    mTriangles[i].mOwner = owner;
  }
  return mTriangles != nullptr;
}

void TCollisionBody::setTriangle(std::uint32_t i, const TMapVec& a, const TMapVec& b, const TMapVec& c) {
  // This also protects the grid call below: a count above 0 means that a grid supplied the
  // triangles.
  if (i >= mTriangleCount) return;
  mTriangles[i].setFromPoints(a, b, c);
  grid()->addTriangle(&mTriangles[i], mCategory);
}

// Changes the triangles in place without entering them. A later translateTo keeps the value, since
// it writes just corners, height range and plane distance.
void TCollisionBody::setTriangleKind(std::uint16_t kind) {
  for (std::uint32_t i = 0; i < mTriangleCount; ++i) mTriangles[i].mKind = kind;
}
void TCollisionBody::setTriangleAttribute(std::int16_t value) {
  for (std::uint32_t i = 0; i < mTriangleCount; ++i) mTriangles[i].mAttribute = value;
}
void TCollisionBody::setTriangleOwner(void* owner) {
  for (std::uint32_t i = 0; i < mTriangleCount; ++i) mTriangles[i].mOwner = owner;
}

// ---- Fixed -------------------------------------------------------------------------------------

void TFixedCollisionBody::initFromFile(const char* name, std::uint32_t flags, void* owner) {
  setUp(loadFile(name, flags), flags, owner);
}

void TFixedCollisionBody::initFromData(std::uint8_t* data, std::uint32_t size, const char* name,
                                       std::uint32_t flags, void* owner) {
  setUp(loadData(data, size, name, flags), flags, owner);
}

// The category is set before build, which passes it on with each triangle it enters. Without
// kBuildNoEnter the body is built and entered at once; with it, no triangles are taken from the
// grid until enter, and the owner is kept for that moment.
void TFixedCollisionBody::setUp(bool loaded, std::uint32_t flags, void* owner) {
  mCategory = TMapCollisionGrid::kCategoryFixed;
  if (!loaded) {
    mFlags |= kInactive;
    return;
  }
  if ((flags & kBuildNoEnter) == 0) {
    build(kDefaultAttribute, flags, owner);
    return;
  }
  mDeferredOwner = owner;
  mFlags |= kInactive;
}

// Takes effect once: with triangles present it returns, so a fixed body is not entered twice. A
// body whose load failed has no vertices and returns too. If the grid had no room, mTriangles is
// still null and a later call tries again.
void TFixedCollisionBody::enter() {
  if (mTriangles != nullptr || mVertices == nullptr) return;
  mFlags &= static_cast<std::uint16_t>(~kInactive);
  // From 350 vertices up the file vertices are used as they are and the matrix plays no part; up
  // to 349 they go through the matrix.
  build(kDefaultAttribute, mVertexCount >= kScratchVertices ? std::uint32_t{kBuildFileVertices} : 0u, mDeferredOwner);
}

void TFixedCollisionBody::enterAt(const TMapVec& position) {
  MTXMakeTranslation(mMatrix, position.x, position.y, position.z);
  enter();
}

// ---- Dynamic -----------------------------------------------------------------------------------

void TDynamicCollisionBody::initFromFile(const char* name, std::uint32_t flags, void* owner) {
  setUp(loadFile(name, flags), flags, owner);
}

void TDynamicCollisionBody::initFromData(std::uint8_t* data, std::uint32_t size, const char* name,
                                         std::uint32_t flags, void* owner) {
  setUp(loadData(data, size, name, flags), flags, owner);
}

// Triangles are allocated and filled here, so that the moves of each frame reuse them. The body
// starts inactive; after a failed load mTriangles stays null and the moves return early.
void TDynamicCollisionBody::setUp(bool loaded, std::uint32_t flags, void* owner) {
  mCategory = TMapCollisionGrid::kCategoryPerFrame;
  if (loaded) build(kDefaultAttribute, flags | kBuildNoEnter, owner);
  mFlags |= kInactive;
}

// The matrix is stored even while the body is inactive, but the triangles follow it only when it
// is active.
void TDynamicCollisionBody::setMatrix(const Mtx matrix) {
  MTXCopyMatrix(matrix, mMatrix);
  update();
}

// Translate-only bodies take just the last column of the matrix, so its rotation and scale are
// ignored and the normals are kept. Others are rebuilt from the file vertices; if there is no
// memory for that, nothing is entered.
void TDynamicCollisionBody::update() {
  if (isInactive() || mTriangles == nullptr) return;
  if ((mFlags & kTranslateOnly) != 0) {
    translateTo({mMatrix[0][3], mMatrix[1][3], mMatrix[2][3]});
    return;
  }
  if (const float* vertices = transformedVertices()) resetTriangles(vertices);
}

// Shifts the triangles but leaves mMatrix alone, so a later setMatrix places them by its own
// matrix.
void TDynamicCollisionBody::moveTo(const TMapVec& position) {
  if (isInactive() || mTriangles == nullptr) return;
  translateTo(position);
}

// Clears the flag and nothing more: the triangles reach the grid with the next setMatrix, moveTo
// or enterWhereItStands.
void TDynamicCollisionBody::enter() { mFlags &= static_cast<std::uint16_t>(~kInactive); }

void TDynamicCollisionBody::enterAt(const TMapVec& position) {
  MTXMakeTranslation(mMatrix, position.x, position.y, position.z);
  enter();
}

// Triangles already entered are not taken out here; the flag stops the body from entering them
// again.
void TDynamicCollisionBody::leave() { mFlags |= kInactive; }

void TDynamicCollisionBody::enterWhereItStands() {
  if (isInactive() || mTriangles == nullptr || grid() == nullptr) return;
  enterAll();
}

// ---- Switchable --------------------------------------------------------------------------------

void TSwitchableCollisionBody::initFromFile(const char* name, std::uint32_t flags, void* owner) {
  setUp(loadFile(name, flags), flags, owner);
}

void TSwitchableCollisionBody::initFromData(std::uint8_t* data, std::uint32_t size, const char* name,
                                            std::uint32_t flags, void* owner) {
  setUp(loadData(data, size, name, flags), flags, owner);
}

// As with a dynamic body, triangles are made now and entered later, but in the removable category,
// so that leave can take them out as a block.
void TSwitchableCollisionBody::setUp(bool loaded, std::uint32_t flags, void* owner) {
  mCategory = TMapCollisionGrid::kCategoryRemovable;
  if (loaded) build(kDefaultAttribute, flags | kBuildNoEnter, owner);
  mFlags |= kInactive;
}

// Opens a slot, enters all triangles, then measures what they took. An active body returns at
// once, so it cannot hold two slots. A given position takes priority over the matrix and shifts
// the triangles from wherever they last stood.
void TSwitchableCollisionBody::openBlock(const TMapVec* position) {
  if (!isInactive() || mTriangles == nullptr) return;
  const std::uint16_t slot = grid()->allocSlot();
  // The flag is cleared after this test, so without a slot the body stays inactive and enter can
  // be tried again.
  if (slot == TMapCollisionGrid::kNoSlot) return;
  mFlags &= static_cast<std::uint16_t>(~kInactive);
  mSlot = slot;
  if (position != nullptr) {
    translateTo(*position);
  } else if ((mFlags & kTranslateOnly) != 0) {
    translateTo({mMatrix[0][3], mMatrix[1][3], mMatrix[2][3]});
  } else if (const float* vertices = transformedVertices()) {
    resetTriangles(vertices);
  }
  // Must follow the entering above, with no other removable entered in between. If the slot's
  // value is 40 and the grid now uses 52, the block is 12.
  mBlockSize = grid()->removablesUsed() - grid()->slotValue(slot);
}

void TSwitchableCollisionBody::enter() { openBlock(nullptr); }

void TSwitchableCollisionBody::enterAt(const TMapVec& position) { openBlock(&position); }

// The inactive test keeps a slot from being given back twice. The block size measured at entry is
// handed over with the slot.
void TSwitchableCollisionBody::leave() {
  if (isInactive()) return;
  mFlags |= kInactive;
  grid()->removeSlot(mSlot, mBlockSize);
  mSlot = static_cast<std::uint16_t>(TMapCollisionGrid::kNoSlot);
}

// ---- The list ----------------------------------------------------------------------------------

TCollisionBodyList::TCollisionBodyList(std::uint16_t capacity, const char* folder, void* owner)
    : mCapacity(capacity), mFolder(folder), mOwner(owner) {
  // A capacity of 0 still gets an array of one pointer, but mCapacity stays 0, so addFromFile
  // refuses every body. A failed allocation sets the capacity to 0 for the same effect.
  mBodies = new (std::nothrow) TCollisionBody*[capacity == 0 ? 1 : capacity]();
  if (mBodies == nullptr) mCapacity = 0;
}

// The list owns its bodies and deletes them along with the array.
TCollisionBodyList::~TCollisionBodyList() {
  for (std::uint16_t i = 0; i < mCount; ++i) delete mBodies[i];
  delete[] mBodies;
}

// The folder argument counts only while the list has none; the first one given stays. The pointer
// is kept, not the text, so the string must outlive the list's use of it.
std::uint16_t TCollisionBodyList::addFromFile(const char* name, std::uint32_t kindAndFlags, const char* folder) {
  if (mFolder == nullptr) mFolder = folder;
  if (mCount >= mCapacity) {
    OSPrintReport("[map] collision list full: %s left out\n", name);
    return mCount;
  }
  TCollisionBody* body;
  switch (kindAndFlags & 3) {
    case 0:
      body = new (std::nothrow) TFixedCollisionBody();
      mFlags |= kHasFixed;
      break;
    case 1:
      body = new (std::nothrow) TDynamicCollisionBody();
      break;
    default:
      body = new (std::nothrow) TSwitchableCollisionBody();
      break;
  }
  if (body == nullptr) return mCount;
  char folderPart[128] = "";
  // Slashes are added where missing: folder "town" and name "gate" give /town/gate, which filePath
  // turns into /scene/town/gate.col.
  if (mFolder != nullptr) std::snprintf(folderPart, sizeof folderPart, "%s%s", mFolder[0] == '/' ? "" : "/", mFolder);
  char path[256];
  std::snprintf(path, sizeof path, "%s%s%s", folderPart, name[0] == '/' ? "" : "/", name);
  // The kind bits are cleared first because kBuildNoEnter has the value 2 and shares a bit with
  // them; it is then set for every body, so each one waits for enter. For example 0x8001 is a
  // dynamic body loaded with flags 0x8002.
  body->initFromFile(path, (kindAndFlags & ~3u) | TCollisionBody::kBuildNoEnter, mOwner);
  // The first body added becomes active, and so does any fixed one. Adding another kind later
  // clears mActive until setActive chooses a body.
  mActive = mCount == 0 || (kindAndFlags & 3) == 0 ? body : nullptr;
  mBodies[mCount++] = body;
  return mCount;
}

// Takes the old body out but does not enter the new one; that is left to the caller. A number out
// of range or the body already active changes nothing.
void TCollisionBodyList::setActive(std::uint16_t n) {
  if (n >= mCount || mBodies[n] == mActive) return;
  if (mActive != nullptr) mActive->leave();
  mActive = mBodies[n];
}
