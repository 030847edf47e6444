// The factory's makers of the fruit cargo ships and the egg machine, apart from the classes so that
// builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/EggGenerator.h"
#include "Enemy/FruitsBoat.h"
#include "System/NameRefGen.h"

TNameRef* makeFruitsBoat(const char* defaultName) { return makeWhole<FruitsBoat>(defaultName); }
// The row's argument is the manager's kind (0 to 3).
TNameRef* makeFruitsBoatManager(const char* defaultName, std::int32_t kind) {
  return new (std::nothrow) FruitsBoatManager(defaultName, static_cast<std::uint32_t>(kind));
}
TNameRef* makeEggGenerator(const char* defaultName) { return makeWhole<EggGenerator>(defaultName); }
TNameRef* makeEggGenManager(const char* defaultName) { return new (std::nothrow) EggGenManager(defaultName); }
