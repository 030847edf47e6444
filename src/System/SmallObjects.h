// Small classes that the object factory makes and whose whole behaviour, or whose construction,
// belongs to the application: the indexed group, the two character resource providers, the splash
// manager. The two screen overlays it also makes are the 2D screens' (Screen/ScreenOverlay.h).
#pragma once

#include <cstdint>

#include "Screen/ScreenOverlay.h"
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
