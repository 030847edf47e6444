// What the chestnut walker and the walker base under it reach in the enemy fuzz targets: no balls,
// bonus items, material colours, goop texture, rumble or script nerve ids there.
#include "Enemy/TypicalEnemy.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Zutil/ZTLNameTable.h"

MapObjManager* MapObjManager::sCurrent = nullptr;
std::uint32_t countObjOfKind(const TActorManagerBase&, std::uint32_t) { return 0; }
MapObjBase* makeMapObjByName(const char*, const Vec&, const Vec&, const Vec&) { return nullptr; }
TMatCmdRecord* setMatKonstColorCB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColor*) { return nullptr; }
std::uint32_t replaceModelTexture(Z3DModelResource*, const char*, const ZTLImageHeader*, bool) { return 0; }
std::int32_t ZTLNameTable::indexOf(const char*) const { return -1; }
void TRumbleManager::startLoop(std::int32_t, std::int32_t, const float*) {}
void TAnmModel::setLightSet(std::int32_t) {}
void SpcRegisterScriptNerve(std::int32_t, const TNerveBase*) {}
bool TypicalEnemyNerveWalk::execute(TSpineBase*) const { return true; }
