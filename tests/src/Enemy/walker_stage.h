// Shared set-up of the walker tests: a conductor holding hand-made rails, a small collision map
// (optionally with the real player standing in it), floors made deadly, and frame steps of one
// enemy's ground hook.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/MarchEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/HitActor.h"
#include "System/RuvDirector.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/col_writer.h"

namespace walker_test {

namespace fx = kvr::fixtures;

// The current conductor with the rails as its scene's rail group, for the scope's life.
struct RailScope {
  explicit RailScope(const std::vector<fx::RailSpec>& rails) : file(fx::rail_file(rails)) {
    conductor = std::make_unique<Conductor>();
    conductor->createRailGraphGroup(file.data(), static_cast<std::uint32_t>(file.size()));
    previous = gConductor;
    gConductor = conductor.get();
  }
  ~RailScope() {
    gConductor = previous;
    conductor.reset();
  }
  RailScope(const RailScope&) = delete;
  RailScope& operator=(const RailScope&) = delete;
  TRailGraph* graph(const char* name) const { return conductor->getGraphByName(name); }
  std::vector<std::uint8_t> file;
  std::unique_ptr<Conductor> conductor;
  Conductor* previous = nullptr;
};

// A rail node at (x, 0, z) with links and the speed value (65535 = 1.0).
inline fx::RailNodeSpec railNode(std::int16_t x, std::int16_t z, std::vector<std::uint16_t> links,
                                 std::uint16_t value = 0) {
  fx::RailNodeSpec n;
  n.x = x;
  n.z = z;
  n.a = value;
  for (std::uint16_t l : links) n.links.push_back({l, -1.0f});
  return n;
}

// The map's triangle of ground under (x, z) marked deadly (the map's data is the test's own).
inline void markDeadly(float x, float z) {
  const TCollisionTriangle* t = nullptr;
  ASSERT_NE(TMap::current(), nullptr);
  TMap::current()->checkGround(x, 10000.0f, z, &t);
  ASSERT_NE(t, getNoGroundTriangle()) << "no ground at " << x << " " << z;
  const_cast<TCollisionTriangle*>(t)->mFlags |= TCollisionTriangle::kFlagNoGround;
}

// Both triangles of a floor square marked deadly (a point near each corner lies in one of them).
inline void markDeadlySquare(float x0, float z0, float x1, float z1) {
  const float e = 5.0f;
  for (const auto& [x, z] : {std::pair{x0 + e, z0 + e}, std::pair{x1 - e, z1 - e}, std::pair{x0 + e, z1 - e},
                             std::pair{x1 - e, z0 + e}}) {
    markDeadly(x, z);
  }
}

// One ground step of the enemy through its hook with `move` as the frame's walk, then the move.
inline void hookStep(TGenericEnemy& e, const Vec& move) {
  e.mFrameMove = move;
  e.mGroundCheckHook->check(&e);
  e.mPosition.x += e.mFrameMove.x;
  e.mPosition.y += e.mFrameMove.y;
  e.mPosition.z += e.mFrameMove.z;
}

// The program's one in-stage director, its step count back at 0 (the walkers' retry frames read it).
inline TRuvDirector& stageDirector() {
  static TRuvDirector* const director = new TRuvDirector();
  director->mCalcSteps = 0;
  return *director;
}

// A walker family's manager: the walker block of no file (the defaults) and room for `capacity`
// walkers, which it makes and owns.
class TestMarchManager : public TMinorEnemyManager {
public:
  explicit TestMarchManager(std::uint32_t capacity = 16) : TMinorEnemyManager("walkers") {
    mParams = mBlock.get();
    mCapacity = capacity;
    mActors = new TLiveActor*[capacity]{};
  }
  ~TestMarchManager() override {
    // The walkers leave the manager as they go, before it does.
    mWalkers.clear();
    mParams = nullptr;
  }
  TMarchEnemyParams& params() { return *mBlock; }
  // A walker initialised in the manager and brought into play (reset) at `at`.
  TMarchEnemy& make(const Vec& at) {
    mWalkers.push_back(std::make_unique<TMarchEnemy>("walker"));
    TMarchEnemy& w = *mWalkers.back();
    w.init(this);
    w.mPosition = at;
    w.reset();
    return w;
  }
  std::unique_ptr<TMarchEnemyParams> mBlock = std::make_unique<TMarchEnemyParams>("/enemy/walkertest.prm");
  std::vector<std::unique_ptr<TMarchEnemy>> mWalkers;
};

}  // namespace walker_test
