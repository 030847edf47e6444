// The factory's makers of the seed-spitting flowers, apart from the class so that builds with a
// stand-in factory can leave them out.
#include <new>

#include "Enemy/Yumbo.h"
#include "System/NameRefGen.h"

TNameRef* makeYumbo(const char* defaultName) { return makeWhole<Yumbo>(defaultName); }
TNameRef* makeYumboManager(const char* defaultName) { return new (std::nothrow) YumboManager(defaultName); }
