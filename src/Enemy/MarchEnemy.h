// The base of the marching small enemies: ground walkers that wander the stage's rail graph in a
// zigzag, notice the player, hop, chase him and give up, and step round walls and over low water
// edges on the way (the walker ground hook). Families derive from it and replace its hooks.
#pragma once

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "Strategic/script/SpineBase.h"

class TWalkerGroundHook;

class TMarchEnemyParams : public TMinorEnemyParams {
public:
  // Derived blocks pass loadNow = false and load (and refresh the ranges) after their entries.
  explicit TMarchEnemyParams(const char* path, bool loadNow = true);
  // The small-enemy ranges and the march-speed range from their bounds.
  void refreshRanges();

  // The distance to the target over which the zigzag makes one full swing.
  TParamT<float> mSLZigzagCycle{this, "mSLZigzagCycle", 1000.0f};
  // Degrees, times the rail node's value.
  TParamT<float> mSLZigzagAngle{this, "mSLZigzagAngle", 30.0f};
  TParamT<float> mSLMarchSpeedLow{this, "mSLMarchSpeedLow", 0.8f};
  // Also the forward speed of the water-edge jump.
  TParamT<float> mSLMarchSpeedHigh{this, "mSLMarchSpeedHigh", 1.5f};

  // The copy the draws and the water-edge jump read ({0, 1} until the load).
  TMinorEnemyRange mMarchSpeedRange;
};

class TMarchEnemy : public TMinorEnemy {
public:
  // The water wall a walker jumps: its top at most this far above the feet.
  static constexpr float kWaterEdgeHeight = 150.0f;
  // Saved targets are retried on one frame in kResumeSpread, spread over the manager's enemies.
  static constexpr std::uint32_t kResumeSpread = 16;
  // Horizontal distance under which the chase target counts as reached.
  static constexpr float kNearChaseTarget = 100.0f;

  explicit TMarchEnemy(const char* name);
  ~TMarchEnemy() override;

  // Overridden, in the table order.
  void init(TActorManagerBase* manager) override;
  void control() override;
  void reset() override;
  void touchRuvio() override;
  void appearFromParent(TLiveActor* parent) override;

  // Appended, in order.
  // The wander nerve saw the player: hop, then chase (or back to the rail), then wander again.
  virtual void onFindRuvio();
  // One walking step of kind 0 (zigzag), 1 or 2 (straight), 3 (turn on the spot) or 4 (no turn
  // limit but the turn circle); nothing for other kinds. `factor` times the speed factor scales it.
  virtual void walkByKind(std::int32_t kind, float factor);
  virtual bool isChaseTargetFar() const;
  virtual void restartGraph();

  // The chase target is less than 100 away horizontally.
  bool isNearChaseTarget() const;

  TMarchEnemyParams* getMarchParams() const;
  // The installed walker hook; null when a family put another hook in its place.
  TWalkerGroundHook* getWalkerHook() const;
  // A new march speed from the range.
  void drawMarchSpeed();
};

// Default nerve: the start animation, then wander (script id 4).
struct TMarchEnemyNerveWalkStart : TNerveT<TMarchEnemyNerveWalkStart> {
  bool execute(TSpineBase* spine) const override;
};
// Zigzag along the rail graph looking for the player (script id 5).
struct TMarchEnemyNerveGraphWander : TNerveT<TMarchEnemyNerveGraphWander> {
  bool execute(TSpineBase* spine) const override;
};
// Along the rail away from the player while he is near (script id 6).
struct TMarchEnemyNerveGoToRail : TNerveT<TMarchEnemyNerveGoToRail> {
  bool execute(TSpineBase* spine) const override;
};
// Chase the player (script id 7).
struct TMarchEnemyNerveChaseRuvio : TNerveT<TMarchEnemyNerveChaseRuvio> {
  bool execute(TSpineBase* spine) const override;
};
// A pause after touching the player (script id 8).
struct TMarchEnemyNerveAttackWait : TNerveT<TMarchEnemyNerveAttackWait> {
  bool execute(TSpineBase* spine) const override;
};
// A chase that first makes the enemy visible (script id 9).
struct TMarchEnemyNerveAppearChase : TNerveT<TMarchEnemyNerveAppearChase> {
  bool execute(TSpineBase* spine) const override;
};

// The script nerve ids of the small-enemy and walker nerves (0 to 9) and of the typical enemy's
// walk (89), registered once at start-up; a second call changes nothing.
void registerSmallEnemyNerves();
