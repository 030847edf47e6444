// The airport's two objects: the switch that fills the airport's pool once its animation has
// played, and the sink event that raises the ground after the gatekeeper's defeat and then gives
// the graffiti's shine.
#pragma once

#include <cstdint>

#include "Map/events/MapEvent.h"
#include "MapObj/MapObjGeneral.h"

class TLiveActor;

class AirportSwitch : public MapObjGeneral {
public:
  static constexpr const char kPoolName[] = "AirportPool";

  explicit AirportSwitch(const char* name) : MapObjGeneral(name) {}
  // The general object's load-after, then the pool (a missing one is said once).
  void placeAfterLoad() override;
  // The ended animation fills the pool; the switch stays.
  void stepBreaking() override;

  MapObjBase* mPool = nullptr;
};

class AirportEventSink : public TMapEventSink {
public:
  static constexpr std::int32_t kStepFrames = 720, kSecondFrames = 480, kMoveFrom = 60;
  static constexpr float kDistance = 200.0f;
  // The goop image stamp the event stops (the stage's revival graffiti registers it first), cleared
  // when the step length equals the step's frames left + 300.
  static constexpr std::uint16_t kStamp = 0;
  static constexpr std::int32_t kStampClearAt = 300, kQuakeAbove = 60, kQuake = 5;
  // The step's goop joint is drawn black (clean) into its layer at the end.
  static constexpr std::uint8_t kExtraModelColour = 0;
  static constexpr float kQuakeStrength = 0.1f;
  static constexpr std::uint32_t kStartSound = 18509;
  // ゲートキーパー（varu）
  static constexpr const char kGatekeeperName[] =
      "\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B\x81\x69\x76\x61\x72\x75\x81\x6A";
  // 空港坂上げカメラ
  static constexpr const char kDemoCamera[] = "\x8B\xF3\x8D\x60\x8D\xE2\x8F\xE3\x82\xB0\x83\x4A\x83\x81\x83\x89";
  // シャイン（落書き用）, 落書きシャインカメラ
  static constexpr const char kShineName[] =
      "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x97\x8E\x8F\x91\x82\xAB\x97\x70\x81\x6A";
  static constexpr const char kShineCamera[] =
      "\x97\x8E\x8F\x91\x82\xAB\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";

  explicit AirportEventSink(const char* name) : TMapEventSink(name) {}
  // The sink's load-after, the gatekeeper (a missing one is said once: the event never starts),
  // and the step's timings.
  void afterLoad() override;
  // Only once the gatekeeper is dead, and only for the first step.
  bool checkTrigger() override;
  // The stamp cleared once, the quake while the ground moves, then the sink's update.
  bool update() override;
  // The step's goop joint into the goop, the shine, the stamp cleared, then the sink's finish.
  void finish() override;

  TLiveActor* mGatekeeper = nullptr;
};
