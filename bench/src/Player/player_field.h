// The field of the player movement benches: 32 players with their own pads on a 50,000-triangle
// floor, and the plain loop of one collision step's map queries at each player's point.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "System/PlayerPad.h"
#include "tools/fixtures/map/col_writer.h"

namespace player_field {

constexpr int kPlayers = 32;
// 250 x 100 squares of 64 x 160 over 16,000 a side, two triangles each, in four files (a file's
// vertex indices are 16-bit).
constexpr int kColumns = 250, kRows = 100, kFiles = 4;
constexpr float kHalf = 8000.0f, kSquareX = 64.0f, kSquareZ = 160.0f;
constexpr float kInside = 7000.0f;

inline float floor_height(int column, int row) {
  return static_cast<float>((column / 10 + row / 10) % 3) * 4.0f;
}

// File f of the floor (of kFiles), its squares of the surface code.
inline kvr::fixtures::ColFile floor_file(int f, std::uint16_t surface) {
  kvr::fixtures::ColFile file;
  for (int row = f * kRows / kFiles; row < (f + 1) * kRows / kFiles; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const float x = -kHalf + column * kSquareX, z = -kHalf + row * kSquareZ;
      kvr::fixtures::col_add_floor(file, surface, x, z, x + kSquareX, z + kSquareZ, floor_height(column, row));
    }
  }
  return file;
}

// The file's bytes, kept for the life of the body read from them.
inline void load(const kvr::fixtures::ColFile& file, std::vector<std::uint8_t>& bytes, TFixedCollisionBody& body) {
  bytes = kvr::fixtures::col_file(file);
  body.initFromData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "bench.col", 0, nullptr);
}

struct Players {
  std::deque<TRuvio> players;
  std::deque<TPlayerPad> pads;
};

// kPlayers players at height y, spread over the inside, each with its stick held a random way.
inline void make(Players& set, std::mt19937& random, float y) {
  std::uniform_real_distribution<float> spread(-kInside, kInside), turn(0.0f, 6.2831853f);
  for (int i = 0; i < kPlayers; ++i) {
    TPlayerPad& pad = set.pads.emplace_back(-1);
    const float a = turn(random);
    pad.mStick[0] = std::sin(a);
    pad.mStick[1] = std::cos(a);
    TRuvio& p = set.players.emplace_back();
    p.setPad(&pad);
    const float at[3] = {spread(random), y, spread(random)};
    p.setStartPosition(at, static_cast<float>(i * 11));
  }
}

// Back inside the map, at height y, when a player has moved near its edge.
inline void keep_inside(TRuvio& p, std::mt19937& random, float y) {
  if (std::fabs(p.mPosition.x) < kInside && std::fabs(p.mPosition.z) < kInside) return;
  std::uniform_real_distribution<float> spread(-kInside / 2, kInside / 2);
  const float at[3] = {spread(random), y, spread(random)};
  p.setStartPosition(at, 0.0f);
}

// One step's queries at the player's point: two wall checks (height, radius), the ground from 30
// above the feet and the roof at `roof` above them.
inline void plain_queries(const TMap& map, const TRuvio& p, const std::array<std::pair<float, float>, 2>& walls,
                          float roof) {
  const TCollisionTriangle* results[4];
  for (const auto& [height, radius] : walls) {
    TWallCheck check;
    check.mX = p.mPosition.x;
    check.mY = p.mPosition.y + height;
    check.mZ = p.mPosition.z;
    check.mRadius = radius;
    check.mMaxResults = 4;
    check.mResults = results;
    map.checkWalls(check);
  }
  const TCollisionTriangle* t;
  benchmark::DoNotOptimize(map.checkGround(p.mPosition.x, p.mPosition.y + 30.0f, p.mPosition.z, &t));
  benchmark::DoNotOptimize(map.checkRoof(p.mPosition.x, p.mPosition.y + roof, p.mPosition.z, &t));
}

}  // namespace player_field
