// The factory's maker of the walker base (for the variants of it), apart from the class so that
// builds with a stand-in factory can leave it out.
#include <new>

#include "Enemy/MarchEnemy.h"
#include "System/NameRefGen.h"

// A whole walker (tracer and nerve machine), else null: the stage heap may be full.
TNameRef* makeMarchEnemy(const char* defaultName) {
  return makeWhole<TMarchEnemy>(defaultName);
}
