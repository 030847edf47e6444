// What the feeder fuzz target needs beyond the enemy scene target's set: the map-object helpers
// (random unit, angles, particles and sounds off, no water drops) and the small-enemy base's
// neighbours.
#include <cmath>

#include "Enemy/EffectObj.h"
#include "Enemy/LaunchPad.h"
#include "Enemy/MinorEnemy.h"
#include "Enemy/TypicalEnemy.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Zutil/ZTLNameTable.h"
#include "port/game_rand.h"

float wrapDegrees360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}
ZPAParticleEmitter* emitWithScale(const void*, std::int32_t, std::uint8_t, const Vec&, const Vec&) { return nullptr; }
void startMapObjSoundAt(std::uint32_t, const Vec&) {}
const Vec* getDropPosition(const HitActor*) { return nullptr; }
std::int32_t getDropIndex(const HitActor*) { return -1; }
bool isWorldHeldForTalk() { return false; }
void setEmitterColorByArea(ZPAParticleEmitter*, std::uint8_t) {}
TEffectEnemy* startWaterColumn(const TSceneActor&) { return nullptr; }

// No items: the small enemies' rewards find no manager.
ItemManager* gpItemManager = nullptr;
Item* ItemManager::makeItemAppearAt(float, float, float, std::uint32_t, bool) { return nullptr; }
Item* ItemManager::appearItemOfKind(std::uint32_t) { return nullptr; }
Coin* ItemManager::makeCoinOfCode(std::uint32_t) { return nullptr; }
MapObjBase* ItemManager::makeObjAppearAt(float, float, float, std::uint32_t, bool) { return nullptr; }

std::uint16_t TPollution::addStampTexture(const char*, std::uint16_t, std::uint16_t) { return 0; }
bool TMap::isInsideBounds(float, float) const { return true; }
void TActorManagerBase::initModelDataList(const ModelRow*) {}

// The jumping fish are not linked here: no enemy takes a pad's launch.
bool acceptFishLaunch(TGenericEnemy&, const Vec&, float, TobiPukuLaunchPad*, float) { return false; }

// The juice block is fuzzed with the small enemies, not here: never encased.
bool TMinorEnemy::becomeBlock() { return false; }
bool TMinorEnemy::updateBlock() { return false; }
void TMinorEnemy::growBlock() {}
void TMinorEnemy::leaveBlock() {}
void TMinorEnemy::forgetBlock() {}
