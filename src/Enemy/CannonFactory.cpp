// The factory's makers of the cannon, apart from the class so that builds with a stand-in factory
// can leave them out.
#include <new>

#include "Enemy/Cannon.h"
#include "System/NameRefGen.h"

TNameRef* makeCannon(const char* defaultName) {
  return makeWhole<Cannon>(defaultName);
}
TNameRef* makeCannonManager(const char* defaultName) { return new (std::nothrow) CannonManager(defaultName); }
