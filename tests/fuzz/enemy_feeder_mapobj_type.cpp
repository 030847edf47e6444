// The small-enemy base asks whether a carried item is a map object (a dynamic cast). The map
// objects are not linked into the feeder fuzz target and none exists there, so this unit gives
// only the type that test compares against, from a class of the same name and base; it must not
// see the map objects' own header.
#include "Strategic/liveactor/LiveActor.h"

class MapObjBase : public TLiveActor {
public:
  using TLiveActor::TLiveActor;
  virtual void fuzzTypeAnchor();
};

void MapObjBase::fuzzTypeAnchor() {}
