#include "MapObj/MerryPole.h"

#include <new>

MapObjBase* makeMerryPole(const char* name) { return new (std::nothrow) MerryPole(name); }
