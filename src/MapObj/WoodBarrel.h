// The wooden barrel: a general map object the player picks up, carries and throws, that breaks
// whenever it lands, hits a wall or is struck, and (the oil barrel) breaks when carried too long.
#pragma once

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjGeneral.h"

class WoodBarrel : public MapObjGeneral {
public:
  static constexpr std::int32_t kBlinkStart = 600;
  static constexpr std::int32_t kRespawnWait = 360;
  static constexpr std::int32_t kOilHoldPasses = 7200;
  static constexpr std::uint32_t kOilKind = 0x4000005C;
  static constexpr std::uint32_t kMsgKill = 13;

  explicit WoodBarrel(const char* name) : MapObjGeneral(name) {}

  void placeAfterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void kill() override;
  void appear() override;
  void touchActor(HitActor* actor) override;
  void touchPlayer(HitActor* actor) override;
  std::int32_t getBlinkStart() const override { return kBlinkStart; }
  void stepResting() override;
  void stepBreaking() override;
  void takeObj(HitActor* taker) override;
  void putDown() override;
  void landOn(Vec* point) override;
  void hitWall(Vec* point, const TWallCheck& check) override;

  bool isOil() const { return mObjData != nullptr && mObjData->actorKind == kOilKind; }
  // Where the splash of the last break rose (the barrel's position, 100 higher).
  Vec mSplashPos = {0.0f, 0.0f, 0.0f};
  // Breaks so far (the splash is the water manager's; this counts what it was asked for).
  std::uint32_t mSplashes = 0;
};
