// Shared set-up of the orange-flower, HanaSambo and SamboHead tests: the small-enemy stage (a floor
// at 0, a wall across x = -1000, 20 pooled coins, a conductor), a recording player, the flower
// family's folder (the flower model and its three named animations of chosen lengths) with a pool
// of flowers whose manager the conductor knows by name, and the game's random numbers seeded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Enemy/SamboFlower.h"
#include "Map/MapCollision.h"
#include "MapObj/Coin.h"
#include "Player/RuvioAccess.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/recording_player.h"

namespace sambo_test {

using minor_test::MinorStage;
namespace fx = kvr::fixtures;

using FlowerPool = family_test::FamilyPool<SamboFlowerManager, SamboFlowerParams, SamboFlower>;

// Frames of the flower's animations: closed, opening, open.
inline constexpr std::int16_t kWaitFrames = 20;
inline constexpr std::int16_t kHitFrames = 10;
inline constexpr std::int16_t kOpenWaitFrames = 30;

inline std::vector<std::uint8_t> samboAnim(std::int16_t frames) {
  return fx::model::anim_joints({fx::model::JointTracks{}}, frames);
}

inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> flowerFiles() {
  return {{"flower.bmd", fx::model::model_file(fx::model::material_row(1))},
          {"flower_wait.bck", samboAnim(kWaitFrames)},
          {"flower_hit.bck", samboAnim(kHitFrames)},
          {"flower_fwait.bck", samboAnim(kOpenWaitFrames)}};
}

class Stage {
public:
  explicit Stage(const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : flowerFolder("sambotest_flower", flowerFiles()), flowers(flowerFolder.character(), "/enemy/sambotestflower.prm") {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = playerAt;
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
    port::game_srand(4321);
    if (gConductor != nullptr) gConductor->registerManager(&flowers.manager);
  }
  ~Stage() {
    if (gConductor != nullptr) gConductor->forget(&flowers.manager);
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  bool ok() const { return s.loaded && flowerFolder.ok(); }
  void movePlayer(const Vec& to) {
    player.mPosition = to;
    refreshPlayerGlobals();
  }
  // Living coins of the pool.
  std::vector<MapObjBase*> coins() const { return s.living(ItemManager::kCoinKind); }

  MinorStage s;
  family_test::CharacterFolder flowerFolder;
  RecordingPlayer player;
  FlowerPool flowers;
};

// One game frame of an enemy or a manager: movement and calculation passes, the map's per-frame
// lists emptied first.
inline void frame(TViewObj& o) {
  if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
  TGfxContext context;
  o.perform(0x3, context);
}
inline void frames(TViewObj& o, int n) {
  for (int i = 0; i < n; ++i) frame(o);
}
template <class Done>
int framesUntil(TViewObj& o, int limit, Done done) {
  for (int f = 0; f < limit; ++f) {
    if (done()) return f;
    frame(o);
  }
  return done() ? limit : -1;
}

// `nerve` current from its first step, the stack emptied.
inline void startNerve(TGenericEnemy& e, const TNerveBase* nerve) {
  e.getSpine()->clearStack();
  e.getSpine()->setNerve(nerve);
}

// The horizontal heading of a velocity, degrees in (-180, 180].
inline float headingOf(const Vec& v) { return std::atan2(v.x, v.z) * 180.0f / 3.14159265f; }

}  // namespace sambo_test

namespace sambo_test {

// Frames of `o` with the "enemy7" trace on: the frame of each line's first appearance of each
// marker (-1 when it never appeared), and the trace itself.
struct TraceRun {
  std::vector<int> firstFrame;
  std::string text;
};
template <class Step>
TraceRun traceFrames(int n, const std::vector<std::string>& markers, Step step) {
  TraceRun run;
  run.firstFrame.assign(markers.size(), -1);
  ::setenv("KVR_PORT_TRACE", "enemy7", 1);
  for (int f = 0; f < n; ++f) {
    ::testing::internal::CaptureStdout();
    step(f);
    const std::string out = ::testing::internal::GetCapturedStdout();
    run.text += out;
    for (std::size_t m = 0; m < markers.size(); ++m) {
      if (run.firstFrame[m] < 0 && out.find(markers[m]) != std::string::npos) run.firstFrame[m] = f;
    }
  }
  ::unsetenv("KVR_PORT_TRACE");
  return run;
}

}  // namespace sambo_test
