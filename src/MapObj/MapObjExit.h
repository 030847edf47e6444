// What the player changes the game state with by touching it: the invisible stage exits (walked
// into, or hip-dropped onto), the object that ends the stage visit, and doors.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class MapObjChangeStage : public MapObjBase {
public:
  static constexpr std::uint32_t kEnterSound = 6522;

  explicit MapObjChangeStage(const char* name);

  // The record, then the destination (u32, kept as 16 bits); traced under KVR_PORT_TRACE.
  void load(ZSPInputStream& stream) override;
  // Asks the director for the destination once, unless the mode keeps the plaza's exits closed.
  void touchPlayer(HitActor* actor) override;

  // Below 256 an area alone, else (area + 1) << 8 | scenario.
  std::uint16_t mDestination = 0;
};

class MapObjChangeStageHipDrop : public MapObjBase {
public:
  static constexpr std::int32_t kBreakEffect = 99;
  static constexpr std::uint32_t kHipDropStatus = 0x8008A9;

  explicit MapObjChangeStageHipDrop(const char* name);

  void load(ZSPInputStream& stream) override;
  void initMapObj() override;
  // Only a hip drop about to reach the ground under the player enters it.
  void touchPlayer(HitActor* actor) override;

  std::uint16_t mDestination = 0;
};

class MapObjStartDemo : public MapObjBase {
public:
  explicit MapObjStartDemo(const char* name);

  void load(ZSPInputStream& stream) override;
  // Ends the stage visit with the outcome's lowest byte.
  void touchPlayer(HitActor* actor) override;

  std::uint32_t mOutcome = 0;
};

class Door : public MapObjBase {
public:
  static constexpr std::uint32_t kDoorKind = 0x4000002C;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  enum : std::uint32_t { kMsgOpen = 17, kMsgOpenSecond = 18 };
  static constexpr std::uint32_t kStatusDoorFront = 0x1320;
  static constexpr std::uint32_t kStatusDoorBack = 0x1321;

  explicit Door(const char* name);

  void load(ZSPInputStream& stream) override;
  // The player that takes the door's message swings it open the way its status says.
  void touchPlayer(HitActor* actor) override;

  std::uint8_t mSecondKind = 0;
};

// Reads an exit's destination after the base's record and prints the exit trace; false (the
// object left dead, reported) when the record ends before it.
bool loadExitDestination(MapObjBase& exit, ZSPInputStream& stream, std::uint16_t* destination);
