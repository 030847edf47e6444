// The wire trap: an electrified spark ball running along one of the stage's tightropes, held on it
// by a wire hook (TMapWirePoint) in place of the ground probe, rolling about the wire as it goes.
// By its scene record it slides between the wire's ends, runs one way and grows again at the
// start, or follows the player along the wire while the player hangs on one. Touching it shocks
// the player; water pushes it along the wire for 30 frames; two sliding traps that touch pause,
// turning back when they met head-on.
//
// Factory keys "WireTrap" and "WireTrapManager"; the manager loads "/enemy/wiretrap.prm". A trap
// placed where no wire serves stays idle and hidden, without the hook, with one log line. With
// KVR_PORT_TRACE containing "enemy7" it logs its nerve changes, turns, bumps, water hits and kills.
#pragma once

#include <cstdint>

#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Strategic/script/SpineBase.h"
#include "nimbus/gx/gx.h"

class TMapWirePoint;
class ZSPInputStream;

class WireTrapParams : public TGenericEnemyParams {
public:
  explicit WireTrapParams(const char* path = "/enemy/wiretrap.prm");
  TParamT<float> mInWaterPowerRate{this, "mInWaterPowerRate", 0.9f};
  TParamT<std::int32_t> mScaleTimerMax{this, "mScaleTimerMax", 60};
  TParamT<std::int32_t> mGoTimerMax{this, "mGoTimerMax", 90};
};

class WireTrap : public TGenericEnemy {
public:
  static constexpr std::uint32_t kActorKind = 0x10000026;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  static constexpr std::uint32_t kHitFlags = 0x90000000;
  static constexpr std::int32_t kWaterFrames = 30;
  static constexpr std::int32_t kBumpCooldown = 30;
  // Degrees the ball rolls each frame (decreasing).
  static constexpr float kSpinStep = 17.75f;
  enum StartNerve : std::int16_t { kStartSlide = 0, kStartLoop = 1, kStartFollow = 2 };

  explicit WireTrap(const char* name = "\x93\x64\x90\xFC\x83\x67\x83\x89\x83\x62\x83\x76");  // 電線トラップ
  ~WireTrap() override;

  // Overridden, in the table order.
  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void init(TActorManagerBase* manager) override;
  void setModelBaseMtx() override;
  void control() override;
  void kill() override;

  // The trap's four values after the generic record (speed x 10, start nerve, end wait, colour
  // switch), then its place on the wire; false (the trap stays dead, with a log line) when the
  // record ends early.
  bool loadTrapRecord(ZSPInputStream& stream);
  // The wire at the position becomes the trap's; the start nerve, the direction from the facing,
  // full size. Without a wire the trap stays idle and hidden and its hook is taken out.
  void placeOnWire();

  // Wire direction x (direction x factor) x speed; the factor carries the water push.
  Vec getVelocity() const;
  float waterFactor() const;
  void moveAlongWire();
  bool isAtEnd() const;
  // One frame each; true when done.
  bool grow();
  bool shrink();
  // To the start of the run: parameter 0.01 going forward, 0.99 going back.
  void moveToStart();
  void followPlayer();
  // 0 slide, 1 loop, 2 follow; any other index leaves no current nerve.
  void setNerveByIndex(std::int32_t index);
  // -1 the red colour, any other value the blue one.
  void setColor(std::int32_t colourSwitch);
  void updateHitSize();
  // The other trap's contact: a pause, turning back when the two move against each other.
  void bump(const Vec& own, const Vec& other);
  void hitByWater();
  void trace(const char* event) const;
  // A nerve's line, on its first frame only.
  void traceNerve(TSpineBase* spine, const char* nerve) const;

  WireTrapParams* getTrapParams() const;
  TMapWirePoint* getWirePoint() const { return mWirePoint; }

  std::int32_t mWaterTimer = 0;
  float mWaterPush = 0.0f;
  std::int32_t mBumpCooldown = 0;
  float mDirection = 1.0f;
  std::int32_t mEndWait = 0;
  float mGrowScale = 0.0f;
  float mSpeed = 0.0f;
  std::int16_t mStartNerve = kStartSlide;
  // Owned; installed as the ground-check hook while the trap has a wire.
  TMapWirePoint* mWirePoint = nullptr;
  // The one who took the trap (message 4), null while free.
  HitActor* mTaker = nullptr;
  GXColorS10 mColour = {210, 20, 15, 0};
  // Placed where no wire serves: idle and hidden for good.
  bool mWithoutWire = false;
};

class WireTrapManager : public EnemyManager {
public:
  explicit WireTrapManager(const char* name = "\x93\x64\x90\xFC\x83\x67\x83\x89\x83\x62\x83\x76\x83\x7D\x83\x6C\x81"
                                              "\x5B\x83\x57\x83\x83\x81\x5B");  // 電線トラップマネージャー
  ~WireTrapManager() override;
  void load(ZSPInputStream& stream) override;
  void makeModelDataList() override;
  // The traps come from the scene file.
  TGenericEnemy* createEnemy() override { return nullptr; }
};

// Back and forth between the wire's ends, pausing at each.
struct WireTrapNerveSlide : TNerveT<WireTrapNerveSlide> {
  bool execute(TSpineBase* spine) const override;
};
// One way; at the end it shrinks, goes back to the start, waits, grows and waits again.
struct WireTrapNerveLoop : TNerveT<WireTrapNerveLoop> {
  bool execute(TSpineBase* spine) const override;
};
// Toward the player along the wire while the player hangs on a wire.
struct WireTrapNerveFollow : TNerveT<WireTrapNerveFollow> {
  bool execute(TSpineBase* spine) const override;
};
struct WireTrapNerveEndWait : TNerveT<WireTrapNerveEndWait> {
  bool execute(TSpineBase* spine) const override;
};
struct WireTrapNerveGrow : TNerveT<WireTrapNerveGrow> {
  bool execute(TSpineBase* spine) const override;
};
struct WireTrapNerveShrink : TNerveT<WireTrapNerveShrink> {
  bool execute(TSpineBase* spine) const override;
};
struct WireTrapNerveGoWait : TNerveT<WireTrapNerveGoWait> {
  bool execute(TSpineBase* spine) const override;
};
