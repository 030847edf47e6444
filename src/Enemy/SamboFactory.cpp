// The factory's makers of the orange flowers and the two flower-headed enemies, apart from the
// classes so that builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/HanaSambo.h"
#include "Enemy/SamboFlower.h"
#include "Enemy/SamboHead.h"
#include "System/NameRefGen.h"

TNameRef* makeSamboFlower(const char* defaultName) { return makeWhole<SamboFlower>(defaultName); }
TNameRef* makeSamboFlowerManager(const char* defaultName) { return new (std::nothrow) SamboFlowerManager(defaultName); }
TNameRef* makeHanaSambo(const char* defaultName) { return makeWhole<HanaSambo>(defaultName); }
TNameRef* makeHanaSamboManager(const char* defaultName) { return new (std::nothrow) HanaSamboManager(defaultName); }
TNameRef* makeSamboHead(const char* defaultName) { return makeWhole<SamboHead>(defaultName); }
TNameRef* makeSamboHeadManager(const char* defaultName) { return new (std::nothrow) SamboHeadManager(defaultName); }
