// The factory's makers of the wire trap, apart from the class so that builds with a stand-in
// factory can leave them out.
#include <new>

#include "Enemy/WireTrap.h"
#include "System/NameRefGen.h"

TNameRef* makeWireTrap(const char* defaultName) { return makeWhole<WireTrap>(defaultName); }
TNameRef* makeWireTrapManager(const char* defaultName) { return new (std::nothrow) WireTrapManager(defaultName); }
