// The factory's makers of the wind spirits, their manager and the beam manager, apart from the
// classes so that builds with a stand-in factory can leave them out.
#include <new>

#include "Enemy/BeamManager.h"
#include "Enemy/Kazekun.h"
#include "System/NameRefGen.h"

TNameRef* makeKazekun(const char* defaultName) { return makeWhole<Kazekun>(defaultName); }
TNameRef* makeKazekunManager(const char* defaultName) { return new (std::nothrow) KazekunManager(defaultName); }
TNameRef* makeBeamManager(const char* defaultName) { return new (std::nothrow) BeamManager(defaultName); }
