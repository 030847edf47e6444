// The factory's makers of the crawling spider and its manager, apart from the classes so that
// builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/Kumokun.h"
#include "System/NameRefGen.h"

TNameRef* makeKumokun(const char* defaultName) { return makeWhole<Kumokun>(defaultName); }
TNameRef* makeKumokunManager(const char* defaultName) { return new (std::nothrow) KumokunManager(defaultName); }
