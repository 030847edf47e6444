// The factory's makers of the rail hook and its manager, apart from the classes so that builds
// with a stand-in factory can leave them out.
#include <new>

#include "Enemy/RedarHook.h"
#include "System/NameRefGen.h"

TNameRef* makeRedarHook(const char* defaultName) {
  return makeWhole<RedarHook>(defaultName);
}

TNameRef* makeRedarHookManager(const char* defaultName) { return new (std::nothrow) RedarHookManager(defaultName); }
