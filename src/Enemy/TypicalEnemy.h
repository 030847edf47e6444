// The plainest enemy of the framework: it walks from rail node to random rail node for ever,
// steering round walls with the walker ground hook. Factory keys "TypicalEnemy" and
// "TypicalManager"; the manager reads "/enemy/typical.prm".
#pragma once

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"

class TWalkerGroundHook;

class TTypicalParams : public TGenericEnemyParams {
public:
  static constexpr const char* kPath = "/enemy/typical.prm";
  TTypicalParams();
  // Read with the block; the enemy walks at the generic walk and turn speeds.
  TParamT<float> mSLMoveSpeed{this, "mSLMoveSpeed", 4.0f};
};

class TypicalEnemy : public TGenericEnemy {
public:
  // 典型敵
  static constexpr const char* kDefaultName = "\x93\x54\x8C\x5E\x93\x47";

  explicit TypicalEnemy(const char* name = kDefaultName);
  ~TypicalEnemy() override;
  // The rail "main", the walk nerve as current and default, the next node as the walk target.
  void init(TActorManagerBase* manager) override;

  TWalkerGroundHook* getWalkerHook() const;
};

class TypicalManager : public EnemyManager {
public:
  // 典型敵マネージャ
  static constexpr const char* kDefaultName = "\x93\x54\x8C\x5E\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83";

  explicit TypicalManager(const char* name = kDefaultName);
  ~TypicalManager() override;
  // The parameter block, then the manager's load.
  void load(ZSPInputStream& stream) override;
  TGenericEnemy* createEnemy() override;
};

// The typical enemy's only nerve (script id 89): toward a random neighbour node, round walls.
struct TypicalEnemyNerveWalk : TNerveT<TypicalEnemyNerveWalk> {
  bool execute(TSpineBase* spine) const override;
};
