/*
 * Allocates a MerryPole and gives null when memory runs out.
 */
#include "MapObj/MerryPole.h"

#include <new>

#include "System/NameRefGen.h"

TNameRef* makeMerryPole(const char* defaultName) { return new (std::nothrow) MerryPole(defaultName); }
