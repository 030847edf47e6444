/*
 * Builds a collision grid from copies of collision files and answers point queries against it.
 * Each add method stores the bytes first, then initialises a body over that stored copy, and the
 * probe owns both until it is destroyed. Bodies are declared after the files, so they are
 * destroyed before the bytes they were built from. The queries read the shared grid, and describe
 * combines three of them into one line of text.
 */
#include "tools/mapprobe/map_probe.h"

#include <cstdio>

MapProbe::MapProbe(uint32_t columns, uint32_t rows, uint32_t triangles, uint32_t entries, uint32_t removables) {
  mGrid.init(columns, rows, triangles, entries, removables);
}

// A deque does not move its elements when it grows at the end, so references returned for earlier
// files stay valid as more are added.
std::vector<uint8_t>& MapProbe::keep(const std::vector<uint8_t>& file) {
  mFiles.push_back(file);
  return mFiles.back();
}

bool MapProbe::addFixed(const std::vector<uint8_t>& file, const char* name) {
  std::vector<uint8_t>& data = keep(file);
  auto body = std::make_unique<TFixedCollisionBody>();
  body->initFromData(data.data(), static_cast<uint32_t>(data.size()), name, 0, nullptr);
  // Refusal shows as an inactive body. It is kept in mBodies either way, so only the return value
  // tells the caller.
  const bool refused = body->isInactive();
  mBodies.push_back(std::move(body));
  return !refused;
}

TSwitchableCollisionBody* MapProbe::addSwitchable(const std::vector<uint8_t>& file, const char* name) {
  std::vector<uint8_t>& data = keep(file);
  auto body = std::make_unique<TSwitchableCollisionBody>();
  body->initFromData(data.data(), static_cast<uint32_t>(data.size()), name, 0, nullptr);
  // The raw pointer is taken before ownership moves into mBodies; callers may use it as long as
  // the probe lives but must not delete it.
  TSwitchableCollisionBody* raw = body.get();
  mBodies.push_back(std::move(body));
  return raw;
}

TDynamicCollisionBody* MapProbe::addDynamic(const std::vector<uint8_t>& file, const char* name) {
  std::vector<uint8_t>& data = keep(file);
  auto body = std::make_unique<TDynamicCollisionBody>();
  body->initFromData(data.data(), static_cast<uint32_t>(data.size()), name, 0, nullptr);
  TDynamicCollisionBody* raw = body.get();
  mBodies.push_back(std::move(body));
  return raw;
}

float MapProbe::ground(float x, float y, float z, uint32_t flags, const TCollisionTriangle** out) const {
  const TCollisionTriangle* t;
  const float h = mGrid.checkGround(x, y, z, flags, &t);
  if (out != nullptr) *out = t;
  return h;
}

float MapProbe::roof(float x, float y, float z, uint32_t flags, const TCollisionTriangle** out) const {
  const TCollisionTriangle* t;
  const float h = mGrid.checkRoof(x, y, z, flags, &t);
  if (out != nullptr) *out = t;
  return h;
}

int32_t MapProbe::walls(float* x, float y, float* z, float radius, int32_t max, uint32_t flags,
                        std::vector<const TCollisionTriangle*>* found) const {
  // At least one slot is allocated, so mResults points at real storage even when max is zero or
  // negative.
  std::vector<const TCollisionTriangle*> results(max > 0 ? static_cast<size_t>(max) : 1);
  TWallCheck check;
  check.mX = *x;
  check.mY = y;
  check.mZ = *z;
  check.mRadius = radius;
  check.mMaxResults = max;
  check.mFlags = flags;
  check.mResults = results.data();
  const int32_t n = mGrid.checkWalls(check);
  *x = check.mX;
  *z = check.mZ;
  // Only the first n slots were filled by the check; the rest are null and are left out.
  if (found != nullptr) found->assign(results.begin(), results.begin() + n);
  return n;
}

std::string MapProbe::describe(float x, float y, float z) const {
  const TCollisionTriangle* g;
  const TCollisionTriangle* r;
  const float gh = ground(x, y, z, 0, &g);
  const float rh = roof(x, y, z, 0, &r);
  // Copies, because walls overwrites its x and z. The line therefore prints the pushed-out
  // position, while ground and roof are taken at the point as given.
  float wx = x, wz = z;
  const int32_t n = walls(&wx, y, &wz, 50.0f, 8);
  char line[256];
  std::snprintf(line, sizeof line, "ground %.3f kind %u, roof %.3f kind %u, walls %d at %.3f %.3f", gh, g->mKind, rh,
                r->mKind, n, wx, wz);
  return line;
}
