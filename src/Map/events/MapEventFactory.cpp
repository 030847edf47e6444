// The map events of the game's object factory; the factory's table gives their default names.
#include <new>

#include "Map/events/BumpyWall.h"
#include "Map/events/GateEvents.h"
#include "Map/events/MapEvent.h"
#include "Map/events/WallBlocks.h"
#include "System/NameRefGen.h"

// Only the default name is given here; the scene data comes later through each object's load.
// Nothing is stored, so the caller holds the sole pointer. With no default case, a compiler that
// checks switches can point out a kind added to the enum but not here.
TNameRef* makeMapEvent(TMapEventKind kind, const char* defaultName) {
  switch (kind) {
    case kMapEventSinkInPollution: return new (std::nothrow) TMapEventSinkInPollution(defaultName);
    case kMapEventSinkInPollutionReset: return new (std::nothrow) TMapEventSinkInPollutionReset(defaultName);
    case kMapEventSinkShadowRuvio: return new (std::nothrow) TMapEventSinkShadowRuvio(defaultName);
    case kMapEventZezozeSink: return new (std::nothrow) TMapEventZezozeSink(defaultName);
    case kMapEventSinkRozere: return new (std::nothrow) TMapEventSinkRozere(defaultName);
    case kBrenzoEventRozereGate: return new (std::nothrow) TBrenzoEventRozereGate(defaultName);
    case kBrenzoEventRedarGate: return new (std::nothrow) TBrenzoEventRedarGate(defaultName);
    case kMareEventWallRock: return new (std::nothrow) TMareEventWallRock(defaultName);
    case kMareEventBumpyWall: return new (std::nothrow) TMareEventBumpyWall(defaultName);
  }
  // Null means an unknown kind, but the nothrow allocations give null too when memory runs out.
  return nullptr;
}
