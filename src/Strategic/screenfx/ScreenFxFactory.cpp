// The screen effects' rows of the game's factory; the factory's table gives their default names.
#include <new>

#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/screenfx/Silhouette.h"
#include "System/NameRefGen.h"

TNameRef* makeAfterEffect(const char* defaultName) { return new (std::nothrow) TAfterEffect(defaultName); }
TNameRef* makeScreenTexture(const char* defaultName) { return new (std::nothrow) ScreenTexture(defaultName); }
TNameRef* makeSilhouette(const char* defaultName) { return new (std::nothrow) TSilhouette(defaultName); }
