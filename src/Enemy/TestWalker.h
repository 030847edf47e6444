// A test aid, not one of the game's enemy families: a walker that follows its rail graph node by
// node, branching at junctions, so that the synthetic enemy stage and its run test can watch the
// generic enemy's steering, the rail choices, the nerve machine, the manager and the conductor's
// generation at work before the game's own families exist. Factory keys "TestWalkerManager" (its
// parameters "/enemy/testwalker.prm", a plain generic-enemy block) and "TestWalker".
//
// Two nerves: walk (toward the path-node target; near it, the branch at a junction, else the next
// node, made the target) and wait (a few frames standing, after taking a branch). With
// KVR_PORT_BOSSTRACE set, each walker logs its first kTracedFrames nerve frames (its flags without
// the view bit, which follows the camera), every node it reaches and its appearances.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"

class TestWalker : public TGenericEnemy {
public:
  static constexpr float kWalkSpeed = 5.0f;
  static constexpr float kTurnLimit = 10.0f;
  static constexpr std::int32_t kJunctionWaitFrames = 20;
  static constexpr std::int32_t kTracedFrames = 600;

  explicit TestWalker(const char* name = "<TestWalker>");
  // Heads for the rail's nearest node from the start; a walker the manager made for later
  // appearances starts dead.
  void init(TActorManagerBase* manager) override;
  // Logs the appearance (with the random state the conductor's draws left) before it.
  void generateAt(const Vec& point) override;

  // One frame of a nerve in the trace.
  void traceFrame(const char* nerve, std::int32_t step);
  // The path-node target reached: the next one chosen (the branch at a junction). True when a
  // branch was taken.
  bool chooseNextNode();

  std::int32_t mTracedFrame = 0;
  // Made by the manager for appearances, not placed by the scene.
  bool mPooled = false;
};

class TestWalkerManager : public EnemyManager {
public:
  explicit TestWalkerManager(const char* name = "<TestWalkerManager>");
  // The parameters, then the manager's block.
  void load(ZSPInputStream& stream) override;
  // A dead walker for appearances, on the manager's first walker's rail.
  TGenericEnemy* createEnemy() override;
};

struct TTestWalkerNerveWalk : TNerveT<TTestWalkerNerveWalk> {
  bool execute(TSpineBase* spine) const override;
};
struct TTestWalkerNerveWait : TNerveT<TTestWalkerNerveWait> {
  bool execute(TSpineBase* spine) const override;
};
