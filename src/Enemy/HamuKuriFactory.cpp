// The factory's makers of the chestnut walker and the burning chestnut, apart from the classes
// so that builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/FireHamuKuri.h"
#include "Enemy/HamuKuri.h"
#include "System/NameRefGen.h"

// A whole chestnut (tracer and nerve machine), else null: the stage heap may be full.
TNameRef* makeHamuKuri(const char* defaultName) {
  return makeWhole<HamuKuri>(defaultName);
}
TNameRef* makeHamuKuriManager(const char* defaultName) { return new (std::nothrow) HamuKuriManager(defaultName); }

TNameRef* makeFireHamuKuri(const char* defaultName) {
  return makeWhole<FireHamuKuri>(defaultName);
}
TNameRef* makeFireHamuKuriManager(const char* defaultName) { return new (std::nothrow) FireHamuKuriManager(defaultName); }
