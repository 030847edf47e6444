// The factory's makers of the rolling families' managers, apart from the classes so that builds
// with a stand-in factory can leave them out.
#include <new>

#include "Enemy/Gorogoro.h"
#include "Enemy/Igaiga.h"
#include "System/NameRefGen.h"

TNameRef* makeIgaigaManager(const char* defaultName) { return new (std::nothrow) IgaigaManager(defaultName); }
TNameRef* makeGorogoroManager(const char* defaultName) { return new (std::nothrow) GorogoroManager(defaultName); }
