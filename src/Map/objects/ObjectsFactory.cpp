// The map-object factory's rows for the map's own objects.
#include <new>

#include "Map/objects/MapStaticObj.h"
#include "Map/objects/MapWire.h"
#include "Map/objects/Mirror.h"
#include "System/NameRefGen.h"

// These makers allocate with nothrow new, so running out of memory gives null instead of an
// exception and the caller must test the result. The new object belongs to whoever receives the
// pointer.
TNameRef* makeMapStaticObj(const char* defaultName) { return new (std::nothrow) MapStaticObj(defaultName); }
TNameRef* makeMapObjSoundGroup(const char* defaultName) { return new (std::nothrow) MapObjSoundGroup(defaultName); }
TNameRef* makeMapWireManager(const char* defaultName) { return new (std::nothrow) MapWireManager(defaultName); }
TNameRef* makeMirrorCamera(const char* defaultName) { return new (std::nothrow) TMirrorCamera(defaultName); }
TNameRef* makeMirrorModelManager(const char* defaultName) {
  return new (std::nothrow) TMirrorModelManager(defaultName);
}
// Takes no default name: the class is constructed without one.
TNameRef* makeMirrorMapDrawBuf() { return new (std::nothrow) MirrorMapDrawBuf(); }
