// The map-scene factory: the map's own keys. Other map-scene keys are not known yet.
#include <cstring>
#include <new>

#include "Map/Map.h"
#include "System/NameRefGen.h"
#include "System/SceneNames.h"

namespace {
constexpr char kDrawWallName[] = "\x83J\x83\x81\x83\x89\x90H\x82\xa2\x8d\x9e\x82\xdd\x95\xc7";  // カメラ食い込み壁
}  // namespace

TNameRef* makeMapSceneObject(const char* typeName) {
  if (std::strcmp(typeName, "Map") == 0) return new (std::nothrow) TMap(kNameMap);
  if (std::strcmp(typeName, "MapDrawWall") == 0) return new (std::nothrow) TMapDrawWall(kDrawWallName);
  return nullptr;
}
