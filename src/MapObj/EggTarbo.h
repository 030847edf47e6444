// The ride creature's egg: a thought balloon shows the fruit it wants; brought that fruit (carried
// by the player or thrown into it) it hatches and the creature comes out where it stood.
#pragma once

#include <cstdint>

#include "MapObj/MapObjGeneral.h"

class TAnmModel;

class EggTarbo : public MapObjGeneral {
public:
  enum : std::uint16_t {
    kStateAsking = 1, kStatePleased = 11, kStateHatching = 12, kStateRefusing = 13, kStateEventWait = 14,
    kStateFalling = 15, kStateLanded = 16,
  };
  enum : std::uint32_t { kMsgShow = 6, kMsgDrop = 7, kMsgStartFruit = 16 };
  enum : std::uint32_t {
    kCoconut = 0x40000390, kPapaya = 0x40000391, kPineapple = 0x40000392, kDurian = 0x40000393, kBanana = 0x40000394,
  };
  // Balloon pictures (texture-pattern frames) after the right and after a wrong fruit.
  static constexpr std::int16_t kPicturePleased = 11;
  static constexpr std::int16_t kPictureRefused = 12;
  static constexpr std::uint32_t kKind = 0x20000009;

  explicit EggTarbo(const char* name) : MapObjGeneral(name) {}

  // The record, whether the egg is there yet, its balloon and the fruit it asks for first.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void touchActor(HitActor* actor) override;
  std::uint16_t getMaxHits() const override { return 10; }

  // The script's and the creature's way to make an event egg start asking.
  void startFruit() { receiveMessage(this, kMsgStartFruit); }
  // The fruit asked for in the current area and scenario (a random one where none is fixed).
  std::uint32_t chooseWantedFruit() const;
  static std::int16_t pictureOf(std::uint32_t fruit);

  TAnmModel* mBalloon = nullptr;
  std::uint32_t mWantedFruit = 0;
  HitActor* mFruit = nullptr;
  // The texture-pattern frame the balloon was last given (-1 before any).
  std::int16_t mBalloonPicture = -1;

private:
  void askAgain();
  void setBalloonPicture(std::int16_t frame);
  void checkFruit(HitActor& fruit);
  void placeBalloon();
  void runState();
  // The object trace's line at each change of state ("mapobj-egg state-N").
  void traceState();
  std::uint16_t mTracedState = 0xFFFF;
};

