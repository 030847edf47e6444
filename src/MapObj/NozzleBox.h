// The nozzle box: a box holding a nozzle for the water backpack. Breaking it launches its nozzle
// item; when the item expires the box closes again, and collecting a nozzle closes every box of
// that kind again (the item manager's reopenNozzleBoxes). The nozzle item is the collectable nozzle,
// which the player can also pick up and carry.
#pragma once

#include <cstdint>

#include "MapObj/Item.h"
#include "MapObj/MapObjGeneral.h"
#include "nimbus/gx/objects.h"

class NozzleBox : public MapObjGeneral {
public:
  // Nozzle kinds a box holds (the water gun's nozzle numbers).
  enum : std::int32_t { kNozzleNone = 0, kNozzleRocket = 1, kNozzleNormal = 4, kNozzleBack = 5 };
  // The player's attack, which breaks a closed box.
  enum : std::uint32_t { kMsgAttack = 0 };
  static constexpr std::uint32_t kKind = 0x20000068;
  static constexpr std::uint32_t kPlayerKind = 0x80000001;
  static constexpr std::uint32_t kTintRegister = 2;

  explicit NozzleBox(const char* name);
  ~NozzleBox() override;

  // The record, then the item name, the state word and the two launch speeds.
  void load(ZSPInputStream& stream) override;
  // The nozzle item is made; the box is shown closed, or open when the scene says so.
  void afterLoad() override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void executeState() override;
  void touchPlayer(HitActor* actor) override;
  void stepBreaking() override;
  std::uint16_t getMaxHits() const override { return 5; }

  // Closed again: appeared, breakable, the closed picture.
  void close();
  // The tint into TEV colour register 2 of every material of the current model.
  void applyTint();

  std::int32_t mNozzleKind = kNozzleNone;
  MapObjBase* mNozzleItem = nullptr;
  float mLaunchSpeedH = 0.0f;
  float mLaunchSpeedV = 0.0f;
  char* mItemName = nullptr;
  std::uint8_t mIsClosed = 1;
  GXColorS10 mTint = {255, 255, 255, 100};
  std::uint8_t mHelpShown = 0;

private:
  void reportRefused(const char* what);
  // The expired item (message 5): the item goes, the box closes.
  void takeBackItem();
};


class ItemNozzle : public Item {
public:
  static constexpr std::uint32_t kRocketKind = 0x20000022;
  static constexpr std::uint32_t kBackKind = 0x2000002A;
  static constexpr std::int32_t kLifeTime = 7200;
  enum : std::uint16_t { kStatePoppedOut = 11 };
  enum : std::uint32_t { kMsgPopOut = 7 };

  explicit ItemNozzle(const char* name) : Item(name) {}

  // A scene's rocket and back nozzles are there only in the event the start flag names.
  void load(ZSPInputStream& stream) override;
  bool receiveMessage(HitActor* sender, std::uint32_t message) override;
  void setModelBaseMtx() override;
  void initMapObj() override;
  void touchPlayer(HitActor* actor) override;
  void stepAppearing() override;
  void putDown() override;
  std::uint16_t getMaxHits() const override { return 5; }

  // The box kind this nozzle reopens when collected.
  std::int32_t nozzleKind() const;
};
