// The sky and sun classes of the map-scene factory; the factory's table gives their default names.
#include <new>

#include "Map/sky/Sky.h"
#include "Map/sky/Sun.h"
#include "System/NameRefGen.h"

TNameRef* makeSky(const char* defaultName) { return new (std::nothrow) TSky(defaultName); }
TNameRef* makeShimmer(const char* defaultName) { return new (std::nothrow) Shimmer(defaultName); }
TNameRef* makeMarineSnow(const char* defaultName) { return new (std::nothrow) TMarineSnow(defaultName); }
TNameRef* makeSunMgr(const char* defaultName) { return new (std::nothrow) TSunMgr(defaultName); }
TNameRef* makeSunModel(const char* defaultName, std::int32_t sunset) {
  return new (std::nothrow) TSunModel(defaultName, sunset != 0);
}
