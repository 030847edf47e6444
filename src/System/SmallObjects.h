// Small classes that the object factory makes and whose whole behaviour, or whose construction,
// belongs to the application: the indexed group, the two character resource providers, the two
// screen overlays, the splash manager.
// Where the operations belong to a later subsystem the class carries the stand-in mark.
#pragma once

#include <cstdint>

#include "StandIn/SceneObjects.h"
#include "Zcontainer/ZSPPtrList.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGViewObj.h"

// A group of scene objects with an index: its own key, name and index, then its children's
// blocks. Passes go to every child with the flags given; the group's own mask is its caller's
// business.
class IdxGroupObj : public TViewObjPtrListT {
public:
  IdxGroupObj() : TViewObjPtrListT("<IdxGroupObj>") {}
  void loadOwnData(ZSPInputStream& stream) override;

  std::uint32_t mIndex = 0;
};

// A character resource provider whose folder is read into a buffer of 256 bytes; resources are
// looked up by the folder and the path joined.
class TSmplChara : public TCharacter {
public:
  static constexpr std::uint32_t kFolderSize = 256;
  TSmplChara();
  ~TSmplChara() override;
  void load(ZSPInputStream& stream) override;
  void* getResource(const char* path) override;

  char* mFolder;  // null when its buffer could not be had; the folder then reads as empty
};

// The same role with a folder string of its own length; the string lives as long as the heap.
class TObjChara : public TCharacter {
public:
  TObjChara() = default;
  void load(ZSPInputStream& stream) override;
  void* getResource(const char* path) override;

  char* mFolder = nullptr;
};

// The layout the sunglasses tint and the sunlight overlay share; their load, perform and drawing
// belong to the 2D screens.
class TScreenOverlay : public TStandInViewObj, public TStandInMark {
public:
  TScreenOverlay(const char* name, const std::uint8_t (&rgba)[4]);

  void* mLoaded = nullptr;
  std::uint8_t mColor[4];
  std::uint8_t mDrawModes[4] = {0, 3, 0, 0};
  std::uint8_t mFadeTarget = 0;  // written when a fade starts
  std::uint8_t mFadeStart = 0;
  std::uint8_t mSunAlphaUpper = 60;
  std::uint8_t mSunAlphaLower = 0;
  std::uint16_t mValue = 100;
  std::int16_t mFadeLength = 100;
  std::uint16_t mFadeCounter = 0;
  std::uint8_t mFadeRunning = 0;
};

class SunGlass : public TScreenOverlay {
public:
  SunGlass(const char* name, const std::uint8_t (&rgba)[4]) : TScreenOverlay(name, rgba) {}
  const char* standInClass() const override { return "SunGlass"; }
};

class Solvane : public TScreenOverlay {
public:
  explicit Solvane(const char* name);
  const char* standInClass() const override { return "Solvane"; }
  std::uint8_t mShown = 0;
};

