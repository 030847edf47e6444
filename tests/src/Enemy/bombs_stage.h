// Shared set-up of the walking-bomb and bullet tests: the small-enemy stage (a floor at 0, a water
// ledge 300 high over x 1000..1400, a wall across x = -1000, 20 pooled coins, a conductor), a
// character folder of the family's two models with numbered joint animations, a recording player, and
// a pool of the family's enemies made and owned by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Enemy/BombHei.h"
#include "Enemy/Killer.h"
#include "Map/MapCollision.h"
#include "MapObj/Coin.h"
#include "Player/RuvioAccess.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/recording_player.h"

namespace bombs_test {

using minor_test::MinorStage;

// The bomb's animations: down 20, freeze 10, fall 10, land 10, walk 40, fuse 30, knocked over 80.
inline const std::vector<std::int16_t> kBombAnims = {20, 10, 10, 10, 40, 30, 80};
// The bullet's: down 20, chase 40, fly 40, search 20.
inline const std::vector<std::int16_t> kKillerAnims = {20, 40, 40, 20};

using BombPool = family_test::FamilyPool<BombHeiManager, BombHeiParams, BombHei>;
using KillerPool = family_test::FamilyPool<KillerManager, KillerParams, Killer>;

// The stage with a recording player at `playerAt` (the messages enemies send him are kept) and
// the family's files; the game's random numbers seeded.
class Stage {
public:
  Stage(const char* folderName, const char* model, const char* downModel, const std::vector<std::int16_t>& anims,
        const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : folder(folderName, model, anims, {downModel}) {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = playerAt;
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
    port::game_srand(1234);
  }
  ~Stage() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  bool ok() const { return s.loaded && folder.ok(); }

  // Living coins of the pool.
  std::vector<MapObjBase*> coins() const { return s.living(ItemManager::kCoinKind); }
  // Every living coin back in the pool.
  void takeCoins() {
    for (MapObjBase* c : coins()) c->makeObjDead();
  }

  MinorStage s;
  family_test::CharacterFolder folder;
  RecordingPlayer player;
};

// One frame of the movement pass (the map's per-frame lists emptied first, as each game frame does).
inline void frame(TMinorEnemy& e) {
  if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
  family_test::passes(e, 1);
}
inline void frames(TMinorEnemy& e, int n) {
  for (int i = 0; i < n; ++i) frame(e);
}

// `nerve` current from its first step, the stack emptied.
inline void startNerve(TGenericEnemy& e, const TNerveBase* nerve) {
  e.getSpine()->clearStack();
  e.getSpine()->setNerve(nerve);
}

// Frames until `done` holds (at most `limit`); the count, or -1 when it never did.
template <class Enemy, class Done>
int framesUntil(Enemy& e, int limit, Done done) {
  for (int f = 0; f < limit; ++f) {
    if (done()) return f;
    frame(e);
  }
  return done() ? limit : -1;
}

// The other actor `e` meets in its next movement pass.
inline void touching(TLiveActor& e, HitActor* other) {
  e.mHitList[0] = other;
  e.mHitCount = 1;
}

}  // namespace bombs_test
