// A model that travels along an animated rail model and carries items on its joints: every joint
// named for an item ("coin", "redcoin", "bluecoin", "dust") gets one, which follows that joint each
// frame, so the player collects coins off the moving shape. Objects with their own item names and
// rails derive from it.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class TAnmModel;

class CoinFish : public MapObjBase {
public:
  static constexpr std::uint32_t kCoinFishKind = 0x40000232, kSandBirdKind = 0x400000C9;
  static constexpr std::uint32_t kRailFlags = 3, kRailLoaderFlags = 0x10210000;

  explicit CoinFish(const char* name) : MapObjBase(name) {}
  ~CoinFish() override;
  void initMapObj() override;
  void placeAfterLoad() override;
  void executeState() override;
  // The rail carries the model: its base matrix is the rail's first joint.
  void setModelBaseMtx() override;

  // The frame rate of both models: a quarter of the frame length in sixtieths, the same speed in
  // time at 50 and 60 Hz.
  static float railRate();
  // True when the joint's name says it carries a coin.
  virtual bool isItemJoint(const char* jointName) const;
  // The object name of the joint's item, null for a joint that carries none; the arrays are sized
  // by it, so every joint that gets an item has its slot.
  virtual const char* itemNameForJoint(const char* jointName) const;
  // The joint's item made and attached; null for a joint without one or with the arrays full.
  virtual MapObjBase* addItemForJoint(const char* jointName, std::uint16_t joint);
  virtual MapObjBase* addItem(const char* itemName, std::uint16_t joint);

  TAnmModel* mRailModel = nullptr;
  std::int32_t mItemCount = 0;
  std::int32_t mItemCapacity = 0;
  MapObjBase** mItems = nullptr;
  std::uint16_t* mItemJoints = nullptr;
  Mtx mRailMtx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

private:
  void makeRailModel();
  bool mFullSaid = false;
};

TNameRef* makeCoinFish(const char* defaultName);
