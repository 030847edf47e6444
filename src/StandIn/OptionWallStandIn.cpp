#include "StandIn/OptionWallStandIn.h"

#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"

namespace standin {

void TOptionWallStandIn::set(bool solid) {
  // The screen asks for a passable wall every frame of a free state: only changes are reported.
  if (solid == mSolid) return;
  mSolid = solid;
  mSeen = TNameRefFactory::searchRoot(TNameRef::hashName(kOptionWallName), kOptionWallName) != nullptr;
  OSPrintReport("[standin] option wall %s\n", solid ? "solid" : "passable");
}

TOptionWallStandIn& optionWall() {
  static TOptionWallStandIn wall;
  return wall;
}

}  // namespace standin
