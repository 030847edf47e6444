// The factory's makers of the rocket, apart from the class so that builds with a stand-in factory
// can leave them out.
#include <new>

#include "Enemy/Rocket.h"
#include "System/NameRefGen.h"

TNameRef* makeRocket(const char* defaultName) { return makeWhole<Rocket>(defaultName); }
TNameRef* makeRocketManager(const char* defaultName) { return new (std::nothrow) RocketManager(defaultName); }
