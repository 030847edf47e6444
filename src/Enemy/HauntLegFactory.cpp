// The factory's maker of the haunted legs' manager (it makes its legs), apart from the class so
// that builds with a stand-in factory can leave it out.
#include <new>

#include "Enemy/HauntLeg.h"
#include "System/NameRefGen.h"

TNameRef* makeHauntLegManager(const char* defaultName) { return new (std::nothrow) HauntLegManager(defaultName); }
