// A test aid, not one of the game's enemy families: the walker base as it stands, with none of its
// hooks replaced, so that the synthetic walkers' stage and its run test can watch the walker's
// nerves (wander, sighting hop, chase, giving up, the stomp and the defeat's coins) with the real
// player before the game's own walking families exist. Factory keys "TestMarcherManager" (its
// parameters "/enemy/testmarcher.prm" through the walker's block; its model "default.bmd" from its
// character's folder) and "TestMarcher".
//
// Its record is the small enemy's (the generic enemy's, then the carried item id) followed by one
// s32: the coins it drops at its defeat (the carried item among them; a negative count keeps the
// small enemy's own). It is hit-tested as actor kind kActorKind, which the player touches (stomps).
// With KVR_PORT_TRACE containing "marcher", each movement pass logs its place, yaw and nerve, and
// the defeat's rewards log the game's random state they start from.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"

class TestMarcher : public TMarchEnemy {
public:
  // An enemy kind the player's contacts touch (stomp from above), used by no family of the game.
  static constexpr std::uint32_t kActorKind = 0x10000001;

  explicit TestMarcher(const char* name = "<TestMarcher>");
  // The small-enemy record, then the count of coins to drop.
  void load(ZSPInputStream& stream) override;
  // The walker's init, then its own actor kind.
  void init(TActorManagerBase* manager) override;
  // The walker's frame, then its trace line.
  void control() override;
  // The random state (the ring's coins draw their rise from it), then the small enemy's rewards.
  void dropRewards() override;

  // The count the record gave (negative: none).
  std::int32_t mRecordCoins = -1;
};

class TestMarcherManager : public TMinorEnemyManager {
public:
  explicit TestMarcherManager(const char* name = "<TestMarcherManager>");
  // The parameters, then the manager's block.
  void load(ZSPInputStream& stream) override;
  // A marcher for appearances, dead until generated.
  TGenericEnemy* createEnemy() override;
};
