// Map objects of later classes that game code makes by name while a stage runs: each is a plain
// map-object base under its record, carrying the class it stands in for.
#pragma once

#include "MapObj/MapObjBase.h"
#include "StandIn/StandInRegistry.h"

class TMapObjStandIn : public MapObjBase, public TStandInMark {
public:
  TMapObjStandIn(const char* className, const char* name) : MapObjBase(name), mClass(className) {}
  const char* standInClass() const override { return mClass; }
  const char* mClass;
};
