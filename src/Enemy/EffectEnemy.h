// The walking flame: a walker without a model of its own, shown only by four fire effects bound to
// its place. Touching the player burns him (message 10) and puts it out; water puts it out once its
// hit points run low, as does walking onto water or leaving the map. It vanishes where it stands,
// with a puff and a sound, and drops nothing.
//
// Factory keys "EffectEnemy" and "EffectEnemyManager"; the manager loads "/enemy/moveFireEffect.prm".
// With KVR_PORT_TRACE containing "enemy8" it logs its nerve starts and how it went out.
#pragma once

#include <cstdint>

#include "Enemy/MarchEnemy.h"

class EffectEnemy : public TMarchEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000005;
  static constexpr std::int32_t kEffectPuff = 139;
  static constexpr std::int32_t kEffectFireCore = 493;
  static constexpr std::int32_t kEffectFires[] = {309, 310, 311};
  static constexpr std::uint32_t kSoundOut = 0x28C5;
  // The small enemy's no-drop state bit (European numbering).
  static constexpr std::uint32_t kNoRewardEurope = 0x40000;

  explicit EffectEnemy(const char* name = "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x93\x47");  // エフェクト敵
  ~EffectEnemy() override;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void init(TActorManagerBase* manager) override;
  // Out at once, no die nerve: dead and out of the hit check.
  void kill() override;
  void reset() override;
  void hitByWater(HitActor* sender) override;
  void startDefeat() override;
  void checkFallOut() override;
  // "default.bmd", never drawn.
  void createModel() override;
  void attackRuvio() override;

  // Which message touching the player sends; nothing sets another kind.
  std::int32_t mKind = 0;
  // How it last went out (trace and tests): "touch", "water", "water-ground", "outside" or "killed".
  const char* mOutCause = nullptr;
};

class EffectEnemyManager : public TMinorEnemyManager {
public:
  explicit EffectEnemyManager(const char* name =
                                  "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57"
                                  "\x83\x83\x81\x5B");  // エフェクト敵マネージャー
  ~EffectEnemyManager() override;
  void load(ZSPInputStream& stream) override;
  // No goop stamp.
  void afterLoad() override { EnemyManager::afterLoad(); }
  TGenericEnemy* createEnemy() override;

};
