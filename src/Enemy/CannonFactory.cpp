// The factory's makers of the cannon, apart from the class so that builds with a stand-in factory
// can leave them out.
#include <new>

#include "Enemy/Cannon.h"
#include "System/NameRefGen.h"

TNameRef* makeCannon(const char* defaultName) {
  auto* cannon = new (std::nothrow) Cannon(defaultName);
  if (cannon != nullptr && !cannon->isWhole()) {
    delete cannon;
    return nullptr;
  }
  return cannon;
}
TNameRef* makeCannonManager(const char* defaultName) { return new (std::nothrow) CannonManager(defaultName); }
