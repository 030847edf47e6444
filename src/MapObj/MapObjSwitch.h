// The object switch, which releases the items of its appearance points for a limited time, the
// appearance points themselves, and the red-coin switch that starts the red-coin challenge.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class HideObjInfo;

class MapObjSwitch : public MapObjBase {
public:
  static constexpr std::int32_t kPointCapacity = 100;
  static constexpr std::int32_t kHitEffect = 87;
  static constexpr std::uint32_t kPressSound = 14412;
  enum : std::uint32_t { kMsgPress = 1 };

  // The newest switch is the one appearance points register with.
  explicit MapObjSwitch(const char* name);
  ~MapObjSwitch() override;

  // The record, then the time (× 10 passes; 1200 when not above 0) and three unused colours.
  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  // While the time runs, the timer sound ticks faster as it runs out.
  void executeState() override;

  // False when the list is full.
  bool registerPoint(HideObjInfo* point);

  std::int32_t mCapacity = 0;
  std::int32_t mCount = 0;
  std::int32_t mTime = 0;
  HideObjInfo** mPoints = nullptr;
};

// The object switch constructed last; null once its stage is gone.
extern MapObjSwitch* gpLastObjSwitch;

class HideObjInfo : public TSceneActor {
public:
  static constexpr std::uint32_t kCoinKind = 0x2000000E;

  explicit HideObjInfo(const char* name);

  // The actor, then the item code, the speeds and an unused time; registers with the newest
  // switch while it has room.
  void load(ZSPInputStream& stream) override;
  // A free item of the point's kind flies out along the point's facing; a coin lives `time`.
  void appearItem(std::int32_t time);

  std::uint32_t mItemKind = 0;
  float mSpeed = 0.0f;
  float mSpeedUp = 0.0f;
};

class RedCoinSwitch : public MapObjBase {
public:
  enum : std::uint16_t { kStatePressed = 2, kStateWaiting = 3, kStateDone = 4 };
  enum : std::uint32_t { kMsgPress = 1 };
  static constexpr std::uint32_t kPressedFlag = 0x50009;
  static constexpr std::int32_t kWaitPasses = 120;
  static constexpr std::int32_t kRedCoins = 8;

  explicit RedCoinSwitch(const char* name);

  // The record, then the time; on an extra stage the switch is there only once its shine is taken.
  void load(ZSPInputStream& stream) override;
  // The red coins "赤コイン 0" to "赤コイン 7" hide until the switch is pressed.
  void afterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;

  std::int32_t mTime = 0;

private:
  // The object trace's line of a state change ("pressed", "waiting", "done").
  void traceState(const char* state) const;
};
