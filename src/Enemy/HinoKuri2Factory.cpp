// The factory's makers of HinoKuri2, apart from the class so that builds with a stand-in factory
// can leave them out.
#include <new>

#include "Enemy/HinoKuri2.h"
#include "System/NameRefGen.h"

TNameRef* makeHinoKuri2(const char* defaultName) { return makeWhole<HinoKuri2>(defaultName); }
TNameRef* makeHinoKuri2Manager(const char* defaultName) { return new (std::nothrow) HinoKuri2Manager(defaultName); }
