// The map's own classes of the map-scene factory; the factory's table gives their default names.
#include <new>

#include "Map/Map.h"
#include "Map/Pollution.h"
#include "System/NameRefGen.h"

TNameRef* makeMapRoot(const char* defaultName) { return new (std::nothrow) TMap(defaultName); }
TNameRef* makeMapDrawWall(const char* defaultName) { return new (std::nothrow) TMapDrawWall(defaultName); }
TNameRef* makePollution(const char* defaultName) { return new (std::nothrow) TPollution(defaultName); }
TNameRef* makePollutionTest(const char* defaultName) { return new (std::nothrow) TPollutionTest(defaultName); }
