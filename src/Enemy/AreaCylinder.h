// Upright cylinders of the scene that mark regions of a stage, gathered by area name into groups
// the conductor holds. Other code asks a group whether a point lies inside it (the boulder
// manager, a plant boss) and which cylinder holds it (the conductor's random generation, which
// reads the cylinder's generation probability).
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class Conductor;
class TAreaCylinderGroup;

// One cylinder; made under both "AreaCylinder" and "AreaSphere" (a sphere is a cylinder too).
// Rotation and z scale are read and ignored.
class TAreaCylinder : public TViewObj {
public:
  static constexpr float kScaleUnit = 50.0f;
  // Longest area name a record may give (terminator included).
  static constexpr std::uint32_t kMaxAreaName = 256;

  explicit TAreaCylinder(const char* name = "<TAreaCylinder>") : TViewObj(name) {}
  // Leaves its group; the group it made goes with it.
  ~TAreaCylinder() override;
  TAreaCylinder(const TAreaCylinder&) = delete;
  TAreaCylinder& operator=(const TAreaCylinder&) = delete;
  // The record, joining the group of its area name (made and registered with the current
  // conductor when there is none). A record cut short is refused with a report naming the object:
  // the cylinder joins no group and holds no point.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t, TGfxContext&) override {}

  // Bottom, top and side inclusive.
  bool contains(const Vec& point) const;
  // Whether some cylinder of the group holds the point; false for no group or an empty one.
  static bool isInside(const TAreaCylinderGroup* group, const Vec& point);
  // The first cylinder of the group, in load order, that holds the point; null when none does.
  static TAreaCylinder* findContaining(const TAreaCylinderGroup* group, const Vec& point);

  float mCentreX = 0.0f;
  float mBaseY = 0.0f;
  float mCentreZ = 0.0f;
  float mRadius = 0.0f;
  float mHeight = 0.0f;
  float mProbability = 0.0f;

  // The group it joined (null: none) and whether its load made that group.
  TAreaCylinderGroup* mGroup = nullptr;
  bool mOwnsGroup = false;
};

// The cylinders of one area name, in load order. It does not own them; its name is its own copy.
class TAreaCylinderGroup : public TViewObj {
public:
  // Registers with the conductor given (none: no registration).
  TAreaCylinderGroup(const char* areaName, Conductor* conductor);
  // Frees the list and the name; its cylinders forget it; the conductor forgets it.
  ~TAreaCylinderGroup() override;
  TAreaCylinderGroup(const TAreaCylinderGroup&) = delete;
  TAreaCylinderGroup& operator=(const TAreaCylinderGroup&) = delete;
  void perform(std::uint32_t, TGfxContext&) override {}

  // The group of that name the conductor holds: what its search finds when that is a group, else
  // the first registered area of the name that is one; null when there is none.
  static TAreaCylinderGroup* find(Conductor& conductor, const char* areaName);

  // At the tail; false when the node could not be had.
  bool append(TAreaCylinder* cylinder);
  void remove(const TAreaCylinder* cylinder);

  struct Node {
    Node* next;
    Node* prev;
    TAreaCylinder* cylinder;
  };
  std::int32_t mCount = 0;
  Node mHead{&mHead, &mHead, nullptr};

private:
  char* mOwnName = nullptr;
  Conductor* mConductor = nullptr;
};
