// The factory's makers of the orange seals, apart from the class so that builds with a stand-in
// factory can leave them out.
#include <new>

#include "Enemy/OrangeSeal.h"
#include "System/NameRefGen.h"

TNameRef* makeOrangeSeal(const char* defaultName) { return makeWhole<OrangeSeal>(defaultName); }
TNameRef* makeSealManager(const char* defaultName) { return new (std::nothrow) SealManager(defaultName); }
