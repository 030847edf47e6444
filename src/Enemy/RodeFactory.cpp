// The factory's makers of the nozzle pumps, apart from the class so that builds with a stand-in
// factory can leave them out.
#include <new>

#include "Enemy/Rode.h"
#include "System/NameRefGen.h"

TNameRef* makeRode(const char* defaultName) {
  return makeWhole<Rode>(defaultName);
}
TNameRef* makeRodeManager(const char* defaultName) { return new (std::nothrow) RodeManager(defaultName); }
