// Shared set-up of the fish tests: a shore (solid floor at y -1 for x < 1000) beside a lake (a
// water surface, kind 256, at y 0 for x >= 1000 over a bed at y -3000), the real player, and fish managers
// whose block is the defaults, making and owning their fish.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "System/RuvDirector.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/col_writer.h"

namespace fish_test {

namespace fx = kvr::fixtures;

inline constexpr std::uint16_t kWaterKind = 256;
inline constexpr float kLakeBed = -3000.0f;
inline constexpr float kShoreEnd = 1000.0f;

// `walls` adds the test's own walls.
inline fx::ColFile lakeTerrain(const std::function<void(fx::ColFile&)>& walls = {}) {
  fx::ColFile f;
  fx::col_add_floor(f, 0, -3000.0f, -3000.0f, kShoreEnd, 3000.0f, -1.0f);
  fx::col_add_floor(f, kWaterKind, kShoreEnd, -3000.0f, 3000.0f, 3000.0f, 0.0f);
  fx::col_add_floor(f, 0, kShoreEnd, -3000.0f, 3000.0f, 3000.0f, kLakeBed);
  if (walls) walls(f);
  return f;
}

// The lake with the real player standing free at `playerAt` (on the shore by default).
struct FishStage {
  explicit FishStage(const Vec& playerAt = {-2900.0f, 0.0f, 2900.0f}, bool withPlayer = true,
                     const std::function<void(fx::ColFile&)>& walls = {})
      : director(walker_test::stageDirector()), stage(lakeTerrain(walls), {}) {
    if (!withPlayer) return;
    player = &stage.player(playerAt);
    player->mFlags = 0;
    player->mGroundPoly = getNoGroundTriangle();
  }
  // First: making the director forgets the stage objects made before it.
  TRuvDirector& director;
  mapobj_test::Stage stage;
  TRuvio* player = nullptr;
};

// A fish family's manager (TMgr) holding the block TBlock of no file (the defaults) and room for
// `capacity` fish of TFish, which it makes and owns.
template <class TMgr, class TBlock, class TFish>
class FishManager : public TMgr {
public:
  explicit FishManager(std::uint32_t capacity = 4) : TMgr() {
    this->mParams = new TBlock();
    this->mCapacity = capacity;
    this->mActors = new TLiveActor*[capacity]{};
  }
  ~FishManager() override {
    for (auto& f : mFish) f->mManager = nullptr;
    this->mCount = 0;
    mFish.clear();
  }
  TBlock& params() { return *static_cast<TBlock*>(this->mParams); }
  // A fish initialised in the manager at `at` and brought into play (reset).
  TFish& make(const Vec& at) {
    mFish.push_back(std::make_unique<TFish>());
    TFish& f = *mFish.back();
    f.mPosition = at;
    // The family has no model files here: the reports of that are expected.
    ::testing::internal::CaptureStderr();
    f.init(this);
    f.reset();
    ::testing::internal::GetCapturedStderr();
    return f;
  }
  std::vector<std::unique_ptr<TFish>> mFish;
};

}  // namespace fish_test
