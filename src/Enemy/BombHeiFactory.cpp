// The factory's makers of the walking bombs and the cannon's bullets, apart from the classes so
// that builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/BombHei.h"
#include "Enemy/Killer.h"
#include "System/NameRefGen.h"

TNameRef* makeBombHei(const char* defaultName) { return makeWhole<BombHei>(defaultName); }
TNameRef* makeBombHeiManager(const char* defaultName) { return new (std::nothrow) BombHeiManager(defaultName); }
TNameRef* makeKiller(const char* defaultName) { return makeWhole<Killer>(defaultName); }
TNameRef* makeKillerManager(const char* defaultName) { return new (std::nothrow) KillerManager(defaultName); }
