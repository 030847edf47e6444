// The factory's maker of the small-enemy manager, apart from the class so that builds with a
// stand-in factory can leave it out.
#include <new>

#include "Enemy/MinorEnemy.h"
#include "System/NameRefGen.h"

TNameRef* makeMinorEnemyManager(const char* defaultName) { return new (std::nothrow) TMinorEnemyManager(defaultName); }
