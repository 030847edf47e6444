// Scene objects that feed enemies into a stage from a named manager: the generator, a timer that
// launches one enemy every interval + 1 frames from its own position, and the one-shot generator,
// an invisible hit cylinder that releases one enemy the first time the player's water hits it.
// Both hand each enemy a named rail graph.
#pragma once

#include <cstdint>

#include "Strategic/HitActor.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class EnemyManager;
class TGenericEnemy;
class TRailGraph;

// `local` turned by the rotation (degrees, Z·Y·X as makeRotMtxDeg builds it).
Vec rotateByDegrees(const Vec& rotation, const Vec& local);

// An "[enemy4]" trace line (KVR_PORT_TRACE containing "enemy4") for an enemy a feeder made appear:
// what happened, the feeder's name (hex), the enemy's index in its manager, its place and velocity.
void traceEnemyFeed(const char* what, const TNameRef& feeder, const TGenericEnemy& enemy, const Vec& velocity);

// The managers and graphs a feeder names, found through the current conductor on first use and
// kept once found.
struct TEnemyFeed {
  ~TEnemyFeed();
  // The manager's reusable enemy on the graph (a graph name matching none gives the null rail),
  // generated with pose at `point`: rotation (0, 0, 0), its own scale, velocity (0, 4, 0) turned
  // by `rotation`. Null when the manager or a free enemy is missing.
  TGenericEnemy* launchAt(const Vec& point, const Vec& rotation);
  EnemyManager* findManager();
  // Names and what they found let go: the feed finds nothing any more.
  void forgetNames();
  TRailGraph* findGraph();

  char* mManagerName = nullptr;  // owned; null: none
  EnemyManager* mManager = nullptr;
  char* mGraphName = nullptr;  // owned; null: none
  TRailGraph* mGraph = nullptr;
};

class TGenerator : public TViewObj {
public:
  static constexpr float kLaunchSpeed = 4.0f;

  explicit TGenerator(const char* name = "<TGenerator>") : TViewObj(name) {}
  ~TGenerator() override;
  TGenerator(const TGenerator&) = delete;
  TGenerator& operator=(const TGenerator&) = delete;
  // The record, the first countdown (the integer part of a draw times the interval) and a place in
  // the conductor's generators. A record cut short, or naming a manager or graph of more than 255
  // bytes, is refused with a report naming the generator, which then never launches.
  void load(ZSPInputStream& stream) override;
  // Movement pass only.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  Vec mPosition = {0.0f, 0.0f, 0.0f};
  Vec mRotation = {0.0f, 0.0f, 0.0f};
  TEnemyFeed mFeed;
  std::int32_t mInterval = 1;
  std::int32_t mCountdown = 0;
};

class TOneShotGenerator : public HitActor {
public:
  static constexpr std::uint32_t kKind = 0x2000001;
  static constexpr float kRadius = 80.0f;
  static constexpr float kHeight = 120.0f;

  explicit TOneShotGenerator(const char* name = "<TOneShotGenerator>") : HitActor(name) {}
  ~TOneShotGenerator() override;
  TOneShotGenerator(const TOneShotGenerator&) = delete;
  TOneShotGenerator& operator=(const TOneShotGenerator&) = delete;
  // The scene actor's record, then the graph and manager names; a record cut short or with a
  // name of more than 255 bytes is refused with a report (the generator is never armed).
  void load(ZSPInputStream& stream) override;
  // Once: the manager and graph, the hit cylinder, the enemy group and the conductor's objects.
  void afterLoad() override;
  // Any hit of the player's water is taken (1); the first one releases an enemy when one is free,
  // and disarms the generator in any case.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  TEnemyFeed mFeed;
  std::int32_t mArmed = 1;
};
