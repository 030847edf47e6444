// The egg machine: a stationary model placed by the scene that replays its animation from the
// start in every frame the player stands within 500 units with no ride creature out. It has no
// nerves and no script; the generic enemy gives it its model, hit body and message handling.
//
// Factory keys "EggGenerator" and "WickedEggGenerator" (the same object), "EggGenManager" for its
// manager ("/enemy/egggen.prm", generic keys only). With KVR_PORT_TRACE containing "enemy8" it
// logs the frames in which the animation restarts.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"

class EggGenerator : public TGenericEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x2000001;
  static constexpr std::uint32_t kHitFlags = 0x80000000u;
  static constexpr float kHitSize = 10.0f;
  // The player nearer than this (squared) restarts the animation; exactly at it does not.
  static constexpr float kRestartDistSq = 250000.0f;
  static constexpr float kSceneYawOffset = -90.0f;

  explicit EggGenerator(
      const char* name = "\x83\x5E\x83\x7D\x83\x53\x83\x57\x83\x46\x83\x6C\x83\x8C\x81\x5B\x83\x5E");  // タマゴジェネレータ

  // In place of the generic init: the model, the hit body, animation 0 and the scene yaw turned by
  // -90 into [0, 360); no nerve and no parameter sizes.
  void init(TActorManagerBase* manager) override;
  // In place of the nerve and script runner: the restart check only.
  void executeState() override;

  // Frames in which animation 0 was started again (tests and the trace read it).
  std::uint32_t mRestarts = 0;
};

class EggGenManager : public EnemyManager {
public:
  explicit EggGenManager(const char* name = "\x83\x5E\x83\x7D\x83\x53\x83\x57\x83\x46\x83\x6C\x83\x8C\x81\x5B\x83\x5E"
                                            "\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");  // タマゴジェネレータマネージャ
  ~EggGenManager() override;
  // The generic block from "/enemy/egggen.prm", then the enemy manager's record.
  void load(ZSPInputStream& stream) override;
  // "gene_egg_model1.bmd" (0x10210000).
  void makeModelDataList() override;

};
