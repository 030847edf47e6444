// A synthetic map for tools and tests: a collision grid with collision files entered as fixed
// bodies, and the ground, roof, wall and segment queries of the map root over it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"

class MapProbe {
public:
  MapProbe(uint32_t columns, uint32_t rows, uint32_t triangles = 8192, uint32_t entries = 65536,
           uint32_t removables = 4096);

  // Keeps a copy of the file; false when it is refused.
  bool addFixed(const std::vector<uint8_t>& file, const char* name);
  // A switchable or dynamic body over a copy of the file, made but not entered.
  TSwitchableCollisionBody* addSwitchable(const std::vector<uint8_t>& file, const char* name);
  TDynamicCollisionBody* addDynamic(const std::vector<uint8_t>& file, const char* name);

  TMapCollisionGrid& grid() { return mGrid; }
  float ground(float x, float y, float z, uint32_t flags = 0, const TCollisionTriangle** out = nullptr) const;
  float roof(float x, float y, float z, uint32_t flags = 0, const TCollisionTriangle** out = nullptr) const;
  // Walls within `radius`; the pushed-out position comes back in x and z.
  int32_t walls(float* x, float y, float* z, float radius, int32_t max = 8, uint32_t flags = 0,
                std::vector<const TCollisionTriangle*>* found = nullptr) const;

  // "ground H kind K, roof H kind K, walls N at X Z" for a point (radius 50), as the tool prints.
  std::string describe(float x, float y, float z) const;

private:
  std::vector<uint8_t>& keep(const std::vector<uint8_t>& file);

  TMapCollisionGrid mGrid;
  std::deque<std::vector<uint8_t>> mFiles;
  std::vector<std::unique_ptr<TCollisionBody>> mBodies;
};
