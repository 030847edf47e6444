// A block of the area-9 cliff wall that slides out by 400 when hit by water: a map object whose
// terrain joint (the building of its number) moves, with one body that moves with it and one that
// rests in the static collision.
#pragma once

#include <cstdint>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjBase.h"

class TJointModelNode;

class TMareEventBumpyWall : public MapObjBase {
public:
  // Moving states, by the direction the building's number chooses.
  enum : std::uint16_t { kMovePlusX = 2, kMovePlusZ = 3, kMoveMinusX = 4, kMoveMinusZ = 5 };
  static constexpr float kStep = 2.0f;
  static constexpr float kLimit = 400.0f;

  explicit TMareEventBumpyWall(const char* name) : MapObjBase(name) {}
  // The map object's record, then the building number (big-endian u32). A record cut short or a
  // number no building has leaves the wall still, reported under its name.
  void load(ZSPInputStream& stream) override;
  // The joint and bodies of the building, once the terrain is there.
  void afterLoad() override;
  void control() override;
  // Also runs alone while a talk holds the world still.
  void updateBinder() override;
  bool hitByWater(HitActor* sender) override;

  // The moving state of a building number.
  static std::uint16_t moveStateFor(std::uint32_t building);
  bool ready() const { return mJoint != nullptr; }

  std::uint32_t mBuilding = 0;
  bool mBuildingRead = false;
  TJointModelNode* mJoint = nullptr;
  TDynamicCollisionBody mMovingBody;
  TSwitchableCollisionBody mStaticBody;
  std::uint16_t mMoveState = kMovePlusX;

private:
  void move();
  bool moving() const { return mState >= kMovePlusX && mState <= kMoveMinusZ; }
  // Where the moving body stands: the joint's translation along the wall's axis.
  TMapVec offset() const;
};
