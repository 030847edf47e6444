// Map objects made by name while a stage runs, the objects of item codes, and the per-kind
// material and texture set-up of new objects.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class MapObjBase;

// Makes, places and initialises the object of a name (dead until its caller makes it appear);
// null for names it does not make. "coin" is the item manager's shared invisible coin, returned
// as it is (null without an item manager).
MapObjBase* makeMapObjByName(const char* name, const Vec& position, const Vec& rotation, const Vec& scale);
// The object of an item code; null for codes without one. `name` names the shine of code 777.
MapObjBase* makeItemByCode(std::uint32_t code, const char* name);
// The actor kind an item code yields; 0 for codes without one.
std::uint32_t getKindOfItemCode(std::uint32_t code);
// The set-up of the object's actor kind: material tables, animations by name, light sets.
void setupMapObjMaterials(MapObjBase& object);
