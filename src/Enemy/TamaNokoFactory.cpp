// The factory's makers of the burrowers and their manager, apart from the classes so that builds
// with a stand-in factory can leave them out.
#include <new>

#include "Enemy/TamaNoko.h"
#include "System/NameRefGen.h"

TNameRef* makeTamaNoko(const char* defaultName) {
  return makeWhole<TamaNoko>(defaultName);
}

TNameRef* makeTamaNokoManager(const char* defaultName) { return new (std::nothrow) TamaNokoManager(defaultName); }
