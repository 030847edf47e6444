// What the small enemies of the enemy scene fuzz target reach beyond it: no item pool (no coins,
// drops or juice blocks), no sound, particles, water drops, goop stamps or effect actors, a
// director that never holds the world, and a map without edges short of 100000.
#include <cmath>

#include "Enemy/EffectObj.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"

ItemManager* gpItemManager = nullptr;

Item* ItemManager::appearItemOfKind(std::uint32_t) { return nullptr; }
Coin* ItemManager::makeCoinOfCode(std::uint32_t) { return nullptr; }
Item* ItemManager::makeItemAppearAt(float, float, float, std::uint32_t, bool) { return nullptr; }
MapObjBase* ItemManager::makeObjAppearAt(float, float, float, std::uint32_t, bool) { return nullptr; }
std::uint32_t MapObjBase::hiddenLiveFlag() { return 0x8000u; }
void TActorManagerBase::initModelDataList(const ModelRow*) {}
void TAnmModel::setAnmRate(float, std::int32_t) {}
bool TMap::isInsideBounds(float x, float z) const { return std::fabs(x) < 100000.0f && std::fabs(z) < 100000.0f; }
std::uint16_t TPollution::addStampTexture(const char*, std::uint16_t, std::uint16_t) { return 0; }
ZPAParticleEmitter* emitWithScale(const void*, std::int32_t, std::uint8_t, const Vec&, const Vec&) { return nullptr; }
std::int32_t getDropIndex(const HitActor*) { return -1; }
const Vec* getDropPosition(const HitActor*) { return nullptr; }
bool isWorldHeldForTalk() { return false; }
void startMapObjSoundAt(std::uint32_t, const Vec&) {}
TEffectEnemy* startWaterColumn(const TSceneActor&) { return nullptr; }
