// The factory's makers of the walking flames, apart from the class so that builds with a stand-in
// factory can leave them out.
#include <new>

#include "Enemy/EffectEnemy.h"
#include "System/NameRefGen.h"

TNameRef* makeEffectEnemy(const char* defaultName) { return makeWhole<EffectEnemy>(defaultName); }
TNameRef* makeEffectEnemyManager(const char* defaultName) { return new (std::nothrow) EffectEnemyManager(defaultName); }
