// The manhole lid: hip-dropped or jumped into from below it swings open and shut again; a player
// standing on it presses it down, and stepping off lets it wobble back. An item-hiding object
// resting on it holds a roof over the open hole until the object is gone.
#pragma once

#include <cstdint>

#include "MapObj/MapObjGeneral.h"

class TDynamicCollisionBody;

class Manhole : public MapObjGeneral {
public:
  static constexpr std::uint32_t kKind = 0x4000000B;
  static constexpr std::uint32_t kHipDropStatus = 0x8008A9;
  static constexpr float kOpenFrame = 79.0f;
  static constexpr float kSinkStep = 1.5f;
  static constexpr float kSinkDepth = 12.0f;
  static constexpr float kWobbleStep = 0.05f;
  static constexpr float kWobbleDecay = 0.07f;
  enum : std::uint32_t { kLidSound = 14395, kSwingSound = 14396, kStepOnSound = 14397, kStepOffSound = 14398 };
  enum : std::uint16_t { kRoofOpenKind = 0x400, kRoofKind = 0x107 };

  explicit Manhole(const char* name);

  void initMapObj() override;
  // The base's ground probe; the lid stands at frame 0.
  void placeAfterLoad() override;
  void calcExtra() override;
  void updateBinder() override;
  void touchPlayer(HitActor* actor) override;
  void stepResting() override;

  // An item-hiding object rests on the lid: the roof covers the hole under it.
  void takeLoad(TLiveActor* actor);
  // A remote player's hit: the lid starts when it stands still.
  void startLid();
  bool lidAtRest() const;

  float mWobblePhase = 0.0f;
  float mWobbleHeight = 0.0f;
  std::uint8_t mRoofRaised = 0;
  std::uint8_t mRestCollision = 1;
  std::uint8_t mPlayerOn = 0;
  TLiveActor* mLoad = nullptr;
  TDynamicCollisionBody* mRoof = nullptr;

private:
  struct Z3DFramePlayer* lidFrames() const;
  // The lid moves at the frame rate's step, taking one step at once.
  void beginLidMove();
  // Stops the lid at a rest frame this pass's step crosses.
  void stopLidAtRestPoints();
};
