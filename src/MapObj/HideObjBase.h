// The base of the objects that hide an item (a coin, a blue or red coin, a shine, a fruit, a
// one-up mushroom) and let it out when the player does the right thing to them: it reads the
// item code and the launch speeds from the scene record, makes or finds the item once the scene
// is loaded, and launches it. The triggers belong to the derived classes.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class HideObjBase : public MapObjBase {
public:
  static constexpr std::uint32_t kMsgArm = 5;
  static constexpr std::uint32_t kCoinKind = 0x2000000E;
  static constexpr std::uint32_t kShineKind = 0x20000013;
  static constexpr std::int32_t kReleaseEffect = 87;

  explicit HideObjBase(const char* name) : MapObjBase(name) {}
  ~HideObjBase() override;

  // The map-object record (the hide parameters are its derived fields); a record that ends before
  // them leaves the object dead, reported under its name.
  void load(ZSPInputStream& stream) override;
  void loadExtra(ZSPInputStream& stream) override;
  // Also tells a manhole below that the object rests on it.
  void placeAfterLoad() override;
  // The item of the code is made or found; a blue coin already collected disarms the object.
  void afterLoad() override;
  // Message 5 from a coin (its life ran out) arms the object again.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;

  // The item comes out at the position raised by `dy`.
  virtual void releaseWithOffset(float dy);
  // Only while armed and holding an item: a shine starts its appearance demo here; any other item
  // flies out of `point` along the object's forward axis. A coin code with no free pooled coin
  // releases nothing and stays armed.
  virtual void releaseAt(const Vec& point);
  virtual void emitReleaseEffect();

  // The item a trigger lets out now: the hidden one, or for the shared invisible coin a free pooled
  // coin (null when none is free, or when nothing is hidden).
  MapObjBase* itemToRelease() const;
  // What every released item is told: a coin remembers the object (its expiry arms it again).
  void adoptReleased(MapObjBase& item);

  std::uint32_t mItemCode = 0;
  MapObjBase* mItem = nullptr;
  float mLaunchSpeed = 0.0f;
  float mUpSpeed = 0.0f;
  // The demo camera of a hidden shine: "シャイン（name）カメラ"; null for other items.
  char* mShineCamera = nullptr;
  // The record's fourth hide parameter, read as a time (frames: × 10, 1200 when not above 0) by
  // the one reader all item-hiding objects share. No release in this base uses it.
  std::int32_t mItemTime = 0;
  bool mArmed = true;

private:
  bool mHideParamsMissing = false;
  // Why the hide parameters were refused (a text of the reader's).
  const char* mHideParamsRefused = "";
};
