#include "Strategic/script/SpcPlayerNatives.h"

#include "Player/RuvioAccess.h"

#include <cstdint>

#include "Camera/CubeVolume.h"
#include "Player/Ruvio.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGStageObject.h"
#include "StandIn/StandIns.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/PlayerPad.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"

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

// The player stands for a talk (refused over no ground); the result is always 0.
void nativeStartRuvioTalking(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (gPlayerCurrent != nullptr) gPlayerCurrent->startTalking();
  interp->pushInt(0);
}

// The standing wait, forced.
void nativeSetRuvioWaiting(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (gPlayerCurrent != nullptr) gPlayerCurrent->changeStatus(TRuvio::kStatusWait, 0, true);
  interp->pushInt(0);
}

// (x, y, z, angle in degrees), each truncated to an integer first.
void nativeWarpRuvio(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(4, argCount);
  const std::int32_t angle = interp->pop().asInt();
  const std::int32_t z = interp->pop().asInt();
  const std::int32_t y = interp->pop().asInt();
  const std::int32_t x = interp->pop().asInt();
  warpPlayer(Vec{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}, static_cast<float>(angle));
  interp->pushInt(0);
}

// Puts the object 400 in front of the player, turned to face it. The argument is a handle only:
// a name string reads as handle 0 and moves nothing.
void nativeWarpFrontToRuvio(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  TNameRef* object = SpcTakeHandle(interp, interp->pop());
  auto* stage = dynamic_cast<TStageActor*>(object);
  if (stage != nullptr && gPlayerCurrent != nullptr) {
    const TRuvio& player = *gPlayerCurrent;
    const std::int16_t a = player.mFacing;
    const Vec at{player.mPosition.x + 400.0f * ZMathSinS16(a), player.mPosition.y,
                 player.mPosition.z + 400.0f * ZMathCosS16(a)};
    stage->setPosition(&at);
    Vec rotation{0.0f, 0.0f, 0.0f};
    stage->getRotation(&rotation);
    rotation.y = static_cast<float>(static_cast<std::int32_t>(a) - 0x8000) * 360.0f / 65536.0f;
    stage->setRotation(&rotation);
  }
  interp->pushInt(0);
}

// The player dies on the spot.
void nativeStartMiss(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(0, argCount);
  if (gPlayerCurrent != nullptr) gPlayerCurrent->kill();
  interp->pushInt(0);
}

// True takes the sunglasses off, false puts them on, each with the tint's fade (3 or 2). After
// shine 119 the player's flag 0x100000 follows as well. Without the scene's tint nothing changes,
// the player's glasses included: they would show without the tint that goes with them.
void nativeChangeSunglass(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const bool on = interp->pop().truth();
  auto* tint = dynamic_cast<SunGlass*>(SpcFindObject(interp, kNameSunglassFader));
  if (tint == nullptr) {
    interp->pushInt(0);
    return;
  }
  tint->changeSunglass(on ? 3 : 2, 1);
  if (gPlayerCurrent != nullptr) {
    if (on) {
      gPlayerCurrent->takeOffSunglasses();
    } else {
      gPlayerCurrent->putOnSunglasses();
    }
    constexpr std::uint32_t kShineFlag = 0x100000;
    if (TFlagStore::instance() != nullptr && TFlagStore::instance()->hasShine(119)) {
      gPlayerCurrent->mFlags = on ? gPlayerCurrent->mFlags & ~kShineFlag : gPlayerCurrent->mFlags | kShineFlag;
    }
  }
  interp->pushInt(0);
}

// Kind 7 is the diver helmet; any other kind goes to the water gun with a refill.
void nativeChangeNozzle(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::int32_t kind = interp->pop().asInt();
  if (gPlayerCurrent != nullptr) {
    if (kind == 7) {
      gPlayerCurrent->putOnDiverHelmet();
    } else {
      gPlayerCurrent->mWaterGun.changeNozzle(kind, true);
    }
  }
  interp->pushInt(0);
}

}  // namespace

void bindPlayerNatives(TSpcScript& script) {
  script.bindNative("invalidatePad", nativeInvalidatePad);
  script.bindNative("changeNozzle", nativeChangeNozzle);
  script.bindNative("startRuvioTalking", nativeStartRuvioTalking);
  script.bindNative("isInsideCube", nativeIsInsideCube);
  script.bindNative("isInsideFastCube", nativeIsInsideFastCube);
  script.bindNative("setRuvioWaiting", nativeSetRuvioWaiting);
  script.bindNative("warpRuvio", nativeWarpRuvio);
  script.bindNative("warpFrontToRuvio", nativeWarpFrontToRuvio);
  script.bindNative("startMiss", nativeStartMiss);
  script.bindNative("changeSunglass", nativeChangeSunglass);
}
