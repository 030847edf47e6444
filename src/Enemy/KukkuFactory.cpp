// The factory's makers of the dropping birds and the water striders, apart from the classes so
// that builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/Amenbo.h"
#include "Enemy/Kukku.h"
#include "System/NameRefGen.h"

TNameRef* makeKukku(const char* defaultName) { return makeWhole<Kukku>(defaultName); }
TNameRef* makeKukkuManager(const char* defaultName) { return new (std::nothrow) KukkuManager(defaultName); }
TNameRef* makeAmenbo(const char* defaultName) { return makeWhole<Amenbo>(defaultName); }
TNameRef* makeAmenboManager(const char* defaultName) { return new (std::nothrow) AmenboManager(defaultName); }
