/*
 * Implements map objects that act when touched: two exits request a stage change, one object
 * finishes the stage, and a door plays an opening animation. Each load first lets MapObjBase read
 * its fields, then takes one big-endian s32 from the same stream, so that order must hold. The
 * value stays in the object until touchPlayer uses it. Director, particle manager and player are
 * looked up at the moment of use and tested for null, because a touch may come when one is absent.
 */
#include "MapObj/MapObjExit.h"

#include <cstdlib>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "port/console/os/os.h"

// Named, not anonymous: a unity batch puts other map objects' file-local helpers beside these.
namespace exitobj {

constexpr char kHipDropEffectFile[] = "/scene/mapObj/ms_ex_hahen.zpa";

// Prints the exit trace line when KVR_PORT_TRACE is set (read on every exit load).
void traceExit(const MapObjBase& exit, std::uint16_t destination) {
  // Only the variable's presence counts; an empty value also turns the trace on.
  if (std::getenv("KVR_PORT_TRACE") == nullptr) return;
  OSPrintReport("[trace] stage exit %s at %.0f %.0f %.0f -> stage %u\n", exit.mName != nullptr ? exit.mName : "",
                exit.mPosition.x, exit.mPosition.y, exit.mPosition.z, static_cast<unsigned>(destination));
}

bool isPlayer(const HitActor* actor) { return actor != nullptr && actor->mActorKind == Door::kPlayerKind; }

}  // namespace exitobj

// Shared by both exits. The low 16 bits of the field are kept, so -1 becomes 65535 and 65537
// becomes 1. On failure *destination is untouched and the exit keeps its earlier value.
bool loadExitDestination(MapObjBase& exit, ZSPInputStream& stream, std::uint16_t* destination) {
  // A record already refused by the base load is read no further.
  if (exit.mRecordRefused) return false;
  std::int32_t code = 0;
  if (!readRecordS32(stream, &code)) {
    refuseMapObjRecord(exit, "ends before the exit's destination");
    return false;
  }
  *destination = static_cast<std::uint16_t>(code);
  exitobj::traceExit(exit, *destination);
  return true;
}

// ---- Stage exit ----------------------------------------------------------------------------------

MapObjChangeStage::MapObjChangeStage(const char* name) : MapObjBase(name) {}

void MapObjChangeStage::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  loadExitDestination(*this, stream, &mDestination);
}

void MapObjChangeStage::touchPlayer(HitActor*) {
  // Closed by the game mode: the exit stays armed for when the mode opens it again.
  if (standin::mpPlazaExitsClosed()) return;
  if (TRuvDirector* director = TRuvDirector::current()) director->requestStageChange(mDestination, nullptr);
  // One request per visit.
  mHitFlags |= kHitNoCheck;
  // Drops the contacts already counted, while the flag above stops new checks.
  mHitCount = 0;
  startMapObjSoundAt(kEnterSound, mPosition);
}

// ---- Hip-drop exit -------------------------------------------------------------------------------

MapObjChangeStageHipDrop::MapObjChangeStageHipDrop(const char* name) : MapObjBase(name) {}

void MapObjChangeStageHipDrop::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  loadExitDestination(*this, stream, &mDestination);
}

void MapObjChangeStageHipDrop::initMapObj() {
  MapObjBase::initMapObj();
  // Registered under the same id that touchPlayer emits, so the two must stay in step.
  registerParticleOnce(exitobj::kHipDropEffectFile, kBreakEffect);
}

// Fires only in the hip-drop status and on the pass that would reach the ground. With ground at
// 100, height 110 and vertical velocity -15, the next height is 95 and the exit fires; at -5 it is
// 105 and nothing happens yet.
void MapObjChangeStageHipDrop::touchPlayer(HitActor*) {
  const TRuvio* player = getPlayerActor();
  if (player == nullptr || player->mStatus != kHipDropStatus) return;
  // About to land: the ground is above where this pass's fall takes the player.
  if (!(player->mGroundHeight > player->mPosition.y + player->mVelocity.y)) return;
  if (standin::mpPlazaExitsClosed()) return;
  if (TRuvDirector* director = TRuvDirector::current()) director->requestStageChange(mDestination, nullptr);
  if (gParticleManager != nullptr) gParticleManager->emit(kBreakEffect, &mPosition, 0, nullptr);
}

// ---- Stage end -----------------------------------------------------------------------------------

MapObjStartDemo::MapObjStartDemo(const char* name) : MapObjBase(name) {}

void MapObjStartDemo::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  std::int32_t outcome = 0;
  if (!readRecordS32(stream, &outcome)) {
    refuseMapObjRecord(*this, "ends before the outcome");
    return;
  }
  mOutcome = static_cast<std::uint32_t>(outcome);
}

void MapObjStartDemo::touchPlayer(HitActor*) {
  // Only the low byte reaches the director: an outcome of 0x102 finishes the stage with 2.
  if (TRuvDirector* director = TRuvDirector::current())
    director->finishStage(static_cast<std::uint8_t>(mOutcome & 0xFF));
}

// ---- Door ----------------------------------------------------------------------------------------

Door::Door(const char* name) : MapObjBase(name) {}

void Door::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  std::int32_t second = 0;
  if (!readRecordS32(stream, &second)) {
    refuseMapObjRecord(*this, "ends before the door's kind");
    return;
  }
  // Any nonzero value, negative ones included, selects the second kind.
  mSecondKind = second != 0 ? 1 : 0;
}

void Door::touchPlayer(HitActor* actor) {
  if (!exitobj::isPlayer(actor)) return;
  // The player may decline the message, and the door then stays still. The status is read only
  // after acceptance, so a change made while handling the message is seen.
  if (!actor->receiveMessage(this, mSecondKind == 1 ? kMsgOpenSecond : kMsgOpen)) return;
  // The kind check above does not prove the class, and the held object and status need a real
  // TRuvio.
  const auto* player = dynamic_cast<const TRuvio*>(actor);
  if (player == nullptr) return;
  const bool carrying = player->mHeldObj != nullptr;
  // Animations 1 and 2 are for empty hands, 3 and 4 for carrying; a status that is neither door
  // status starts none.
  if (player->mStatus == kStatusDoorBack) startAnim(carrying ? 3 : 1);
  else if (player->mStatus == kStatusDoorFront) startAnim(carrying ? 4 : 2);
}

// These factories return null when memory runs out instead of throwing, so callers must test the
// result.
TNameRef* makeMapObjChangeStage(const char* defaultName) { return new (std::nothrow) MapObjChangeStage(defaultName); }
TNameRef* makeMapObjChangeStageHipDrop(const char* defaultName) {
  return new (std::nothrow) MapObjChangeStageHipDrop(defaultName);
}
TNameRef* makeMapObjStartDemo(const char* defaultName) { return new (std::nothrow) MapObjStartDemo(defaultName); }
TNameRef* makeDoor(const char* defaultName) { return new (std::nothrow) Door(defaultName); }
