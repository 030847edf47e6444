// Coins: the small items of a stage. Yellow coins count towards the stage's coin score and the
// 100-coin shine, red coins towards the scenario's red-coin task, and blue coins (50 per area
// group) are remembered in the save once taken. The variants differ only in what collecting does.
#pragma once

#include <cstdint>

#include "MapObj/Item.h"
#include "System/RuvDirector.h"

class TMirrorModel;

class Coin : public Item {
public:
  static constexpr std::uint32_t kYellowKind = 0x2000000E;
  static constexpr std::uint32_t kRedKind = 0x2000000F;
  static constexpr std::uint32_t kBlueKind = 0x20000010;
  static constexpr std::int32_t kSparkleEffect = 88;
  static constexpr std::int32_t kShineCoins = 100;
  static constexpr float kQuestionSize = 60.0f;

  explicit Coin(const char* name);

  // The general object's after-load step, then the mirror copy of a coin in a mirror volume.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void appear() override;
  void makeObjAppeared() override;
  void makeObjDead() override;
  void initMapObj() override;
  void collect(HitActor* collector) override;

  // Appears without the appear sound (hidden objects that release a coin when hit by water).
  void appearSilently();
  // The sound of appear: none for a taken blue coin.
  std::uint32_t appearSound() const;

  // The coin's copy in the mirror scene; null outside a mirror volume.
  TMirrorModel* mMirrorCopy = nullptr;

protected:
  void showMirrorCopy(bool shown);

private:
  // The resting coin's movement pass: its timers and touches without the general movement.
  void performResting();
};

class FlowerCoin : public Coin {
public:
  explicit FlowerCoin(const char* name) : Coin(name) {}
  // The item's record, then one more value read by the object that owns the flower coins.
  void load(ZSPInputStream& stream) override;

  std::int32_t mFlowerValue = 0;
};

class CoinRed : public Coin {
public:
  // The red-coin counter.
  static constexpr std::uint32_t kRedCoinFlag = 0x60000;

  explicit CoinRed(const char* name) : Coin(name) {}
  void collect(HitActor* collector) override;
};

class CoinBlue : public Coin {
public:
  // Blue coins 0 to 49 of an area group have a save flag each.
  static constexpr std::uint32_t kNumbers = 50;

  explicit CoinBlue(const char* name) : Coin(name) {}
  // A taken blue coin stays dead from the start.
  void load(ZSPInputStream& stream) override;
  void makeObjAppeared() override;
  // The coin's number (−1 becomes 0) into mObjIndex.
  void loadExtra(ZSPInputStream& stream) override;
  void collect(HitActor* collector) override;

  // Whether this blue coin of the current area is taken; a number past the flags is never taken.
  bool isTaken() const;

  // What the director is told of the coin; it outlives the collection sound that plays at it.
  TCoinInfo mInfo;
};

// The item manager's shared invisible coin: it stands for a pooled coin in objects that hold an
// item and never appears itself.
class EmptyCoin : public Coin {
public:
  explicit EmptyCoin(const char* name) : Coin(name) {}
  void kill() override {}
  void appear() override {}
  void makeObjAppeared() override {}
};
