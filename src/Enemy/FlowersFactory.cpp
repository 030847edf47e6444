// The factory's makers of the walking flowers, apart from the classes so that builds with a
// stand-in factory can leave them out.
#include <new>

#include "Enemy/ChuuHana.h"
#include "Enemy/PoiHana.h"
#include "System/NameRefGen.h"

namespace {

// A whole flower (tracer and nerve machine), else null: the stage heap may be full.
template <class Flower>
TNameRef* flowersMakeWhole(const char* defaultName) {
  return makeWhole<Flower>(defaultName);
}

}  // namespace

TNameRef* makeChuuHanaManager(const char* defaultName) { return new (std::nothrow) ChuuHanaManager(defaultName); }
TNameRef* makePoiHanaManager(const char* defaultName) { return new (std::nothrow) PoiHanaManager(defaultName); }
TNameRef* makePoiHana(const char* defaultName) { return flowersMakeWhole<PoiHana>(defaultName); }
TNameRef* makePoiHanaRed(const char* defaultName) { return flowersMakeWhole<PoiHanaRed>(defaultName); }
TNameRef* makeSleepPoiHana(const char* defaultName) { return flowersMakeWhole<SleepPoiHana>(defaultName); }
