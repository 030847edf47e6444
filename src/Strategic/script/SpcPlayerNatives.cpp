#include "Strategic/script/SpcPlayerNatives.h"

#include "Player/RuvioAccess.h"

#include <cstdint>

#include "Camera/CubeVolume.h"
#include "StandIn/StandIns.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"

namespace {

// The player's feet lie on the volumes' floors: the test point is raised off them.
constexpr float kFeetRaise = 10.0f;
constexpr std::int32_t kFastTables = 3;

// Whether the player's raised position lies in volume `index` of the set (false without either).
bool playerInCube(const TCubeVolumeSet* set, std::int32_t index) {
  const Vec* player = currentPlayerPosition();
  if (set == nullptr || player == nullptr) return false;
  const Vec point{player->x, player->y + kFeetRaise, player->z};
  return set->isInCube(point, index);
}

void nativeIsInsideCube(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t index = interp->pop().asInt();
  interp->pushInt(playerInCube(gCubeSets[kCubeArea], index) ? 1 : 0);
}

// Tables 0 to 2 are the fast tables A to C; a string reads as 0 and so names A.
void nativeIsInsideFastCube(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const std::int32_t index = interp->pop().asInt();
  const std::int32_t table = interp->pop().asInt();
  const bool inside = table >= 0 && table < kFastTables &&
                      playerInCube(gCubeSets[kCubeFastA + static_cast<std::uint32_t>(table)], index);
  interp->pushInt(inside ? 1 : 0);
}

void nativeInvalidatePad(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t value = interp->pop().asInt();
  TRuvDirector* d = TRuvDirector::current();
  if (d != nullptr && d->mPads != nullptr && d->mPads[0] != nullptr) {
    d->mPads[0]->mInputInvalidation = static_cast<std::uint32_t>(value);
  }
  interp->pushInt(0);
}

}  // namespace

void bindPlayerNatives(TSpcScript& script) {
  script.bindNative("invalidatePad", nativeInvalidatePad);
  script.bindNative("isInsideCube", nativeIsInsideCube);
  script.bindNative("isInsideFastCube", nativeIsInsideFastCube);
}
