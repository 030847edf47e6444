// Box volumes and their sets: a box is the centre of its base face, a rotation in degrees and a size; a point is
// inside when its local coordinates lie strictly within the faces.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

// The point in the box's own frame: the offset from the base centre with the rotation undone
// about z, then y, then x (an angle of exactly 0 skips its step).
Vec cubeLocalPoint(const Vec& position, const Vec& rotationDegrees, const Vec& point);
// Strict on every face; the base plane (local y = 0) is outside.
bool isPointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point);
// The local point as fractions across the box (0.5 at the centre of x and z, 0 at the base); each
// output only when asked for, and 0 for a side of size 0.
void locatePointInCube(const Vec& position, const Vec& rotationDegrees, const Vec& size, const Vec& point, float* x,
                       float* y, float* z);

class TCameraMapTool;
class NameRefPtrAryT;

// One box of a set: its geometry in units (the scene file's sizes are hundreds of units), a tag
// and the value the box's users read (a camera kind, a floor number, a sound area...).
struct TCubeBox {
  Vec mPosition{0.0f, 0.0f, 0.0f};
  Vec mRotation{0.0f, 0.0f, 0.0f};
  Vec mSize{1.0f, 1.0f, 1.0f};
  std::uint16_t mTag = 0x80;
  std::uint32_t mValue = 0;
};

// A box record of a cube-information table in the scene.
class TCubeGeneralInfo : public TNameRef {
public:
  explicit TCubeGeneralInfo(const char* name = "<TCubeGeneralInfo>") : TNameRef(name) {}
  void load(ZSPInputStream& stream) override;

  TCubeBox mBox;
  std::uint16_t mSecond = 2;  // never read by the game
};

// A camera box: it names the stage camera record that takes over inside it (null when the record
// is not in the stage; the box's value is the kind then).
class TCubeCameraInfo : public TCubeGeneralInfo {
public:
  TCubeCameraInfo() : TCubeGeneralInfo("<TCubeCameraInfo>") {}
  void load(ZSPInputStream& stream) override;

  const TCameraMapTool* mCamera = nullptr;
};

// A box of flowing water.
class TCubeStreamInfo : public TCubeGeneralInfo {
public:
  TCubeStreamInfo() : TCubeGeneralInfo("<TCubeStreamInfo>") {}
  void load(ZSPInputStream& stream) override;

  std::uint32_t mStreamA = 1;
  std::uint32_t mStreamValue = 0;
  std::uint32_t mStreamB = 0;
};

// The file whose scene is being read, named by a box record that cannot be read whole. Set by the
// loader around a file's load.
class TCubeLoadSource {
public:
  explicit TCubeLoadSource(const char* file);
  ~TCubeLoadSource();
  TCubeLoadSource(const TCubeLoadSource&) = delete;
  TCubeLoadSource& operator=(const TCubeLoadSource&) = delete;
  static const char* file();

private:
  const char* mSaved;
};

// A named set of boxes. Loading finds its table (a group of box records) in the stage by name; a
// set made in code keeps up to kOwnMost boxes of its own in mCubes.
class TCubeVolumeSet : public TViewObj {
public:
  using Box = TCubeBox;
  static constexpr std::uint32_t kOwnMost = 8;

  TCubeVolumeSet(const char* name, const char* tableName) : TViewObj(name), mTableName(tableName) {}
  ~TCubeVolumeSet() override;
  // The header, then the table by name under the stage's root; without it the set stays empty.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t, TGfxContext&) override {}

  // The first box (table order) holding the point, -1 for none; faces are outside.
  std::int32_t findCube(const Vec& point) const;
  // findCube over the first `count` boxes only.
  std::int32_t findCubeAmong(const Vec& point, std::uint32_t count) const;
  bool isInCube(const Vec& point, std::int32_t index) const;
  // The box's value; all bits set for a bad index.
  std::uint32_t getCubeValue(std::int32_t index) const;
  // The point across the box as fractions (0.5 at the centre of x and z); only the outputs asked for.
  void locateInCube(const Vec& point, std::int32_t index, float* x, float* y, float* z) const;
  // Null for a bad index and for a table member that is not a box.
  const Box* cube(std::int32_t index) const;
  // The record behind a loaded box (null for the set's own boxes).
  const TCubeGeneralInfo* record(std::int32_t index) const;

  const char* mTableName;
  std::uint32_t mCount = 0;
  NameRefPtrAryT* mTable = nullptr;
  Box mCubes[kOwnMost];

private:
  const TCubeGeneralInfo** mRecords = nullptr;
};

// A set that also knows which of its boxes the hero is in (-1: none).
class TCubeIndexedSet : public TCubeVolumeSet {
public:
  using TCubeVolumeSet::TCubeVolumeSet;
  // The point lies in the current box (or, like the hero, in none); in area 7 the upper floors
  // also see the floors below them.
  bool isVisibleFromCurrent(const Vec& point) const;
  // The point's first box is another one than the current box, which is set.
  bool isInOtherCube(const Vec& point) const;

  std::int32_t mCurrent = -1;
};

// The sets the factory makes, one per kind; the last one made of a kind is the current one.
enum : std::uint32_t {
  kCubeCamera, kCubeMirror, kCubeWire, kCubeStream, kCubeShadow, kCubeArea,
  kCubeFastA, kCubeFastB, kCubeFastC, kCubeSoundChange, kCubeSoundEffect, kCubeKindCount,
};
extern TCubeVolumeSet* gCubeSets[kCubeKindCount];

// Actor culling: the point lies in another fast box than the hero's, asking the sets A, B and C in
// turn; never while a demo camera runs.
bool isInOtherFastCube(const Vec& point);
// The point's first camera box is the one holding the hero's position raised by 75.
bool isInHeroCameraCube(const Vec& point);
