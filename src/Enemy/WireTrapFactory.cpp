// The factory's makers of the wire trap and the fence crawler, apart from the class so that builds with a stand-in
// factory can leave them out.
#include <new>

#include "Enemy/AmiNoko.h"
#include "Enemy/WireTrap.h"
#include "System/NameRefGen.h"

TNameRef* makeWireTrap(const char* defaultName) { return makeWhole<WireTrap>(defaultName); }
TNameRef* makeWireTrapManager(const char* defaultName) { return new (std::nothrow) WireTrapManager(defaultName); }
TNameRef* makeAmiNoko(const char* defaultName) { return makeWhole<AmiNoko>(defaultName); }
TNameRef* makeAmiNokoManager(const char* defaultName) { return new (std::nothrow) AmiNokoManager(defaultName); }
