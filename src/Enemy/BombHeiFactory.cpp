// The factory's makers of the walking bombs and the cannon's bullets, apart from the classes so
// that builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/BombHei.h"
#include "Enemy/Killer.h"
#include "System/NameRefGen.h"

namespace {

// A whole enemy (tracer and nerve machine), else null: the stage heap may be full.
template <class Enemy>
TNameRef* makeWholeBombEnemy(const char* defaultName) {
  return makeWhole<Enemy>(defaultName);
}

}  // namespace

TNameRef* makeBombHei(const char* defaultName) { return makeWholeBombEnemy<BombHei>(defaultName); }
TNameRef* makeBombHeiManager(const char* defaultName) { return new (std::nothrow) BombHeiManager(defaultName); }
TNameRef* makeKiller(const char* defaultName) { return makeWholeBombEnemy<Killer>(defaultName); }
TNameRef* makeKillerManager(const char* defaultName) { return new (std::nothrow) KillerManager(defaultName); }
