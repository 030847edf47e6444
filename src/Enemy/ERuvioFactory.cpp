// The factory's makers of the player's copy and its manager, apart from the class so that builds
// with a stand-in factory can leave them out.
#include <new>

#include "Enemy/ERuvio.h"
#include "System/NameRefGen.h"

TNameRef* makeERuvio(const char* defaultName) { return makeWhole<ERuvio>(defaultName); }
TNameRef* makeERuvioManager(const char* defaultName) { return new (std::nothrow) ERuvioManager(defaultName); }
