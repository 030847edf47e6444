// What the enemy families of the family fuzz target reach beyond the small-enemy stubs: the
// input's parameter file in place of every one the stage reads, no map objects, model files, shared models, mirror doubles, material colours, rumble, particles or
// script nerve ids. The map's ground under a point is the stub map's flat floor.
#include "Enemy/TypicalEnemy.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/script/SpcActorNatives.h"
#include "System/ParamBlock.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLNameTable.h"
#include "Zutil/ZTLTexture.h"

// Every parameter file read while the target sets a stage up is the input's parameter file.
const std::uint8_t* gFuzzParamFile = nullptr;
std::int32_t gFuzzParamFileSize = 0;
bool TParamBlock::load(const char*) {
  if (gFuzzParamFile == nullptr) return false;
  ZSPMemoryInputStream stream(gFuzzParamFile, gFuzzParamFileSize);
  readValues(stream);
  return true;
}

MapObjManager* MapObjManager::sCurrent = nullptr;
std::uint32_t countObjOfKind(const TActorManagerBase&, std::uint32_t) { return 0; }
MapObjBase* makeMapObjByName(const char*, const Vec&, const Vec&, const Vec&) { return nullptr; }
void SpcRegisterScriptNerve(std::int32_t, const TNerveBase*) {}
bool TypicalEnemyNerveWalk::execute(TSpineBase*) const { return true; }
void TAnmModel::setLightSet(std::int32_t) {}
TAnmModel* TAnmModelKeeper::create(const char*, std::uint32_t) { return nullptr; }
float TMap::checkGroundAt(const TMapVec& p, const TCollisionTriangle** out) const { return checkGround(p.x, p.y, p.z, out); }
void TPollution::entryModel(Z3DModelInstance*) {}
void TRumbleManager::startLoop(std::int32_t, std::int32_t, const float*) {}
std::int32_t ZTLNameTable::indexOf(const char*) const { return -1; }
TSharedModelData* createSharedModelData(const char*, std::uint32_t) { return nullptr; }
std::uint32_t replaceModelTexture(Z3DModelResource*, const char*, const ZTLImageHeader*, bool) { return 0; }
void setEmitterColorByArea(ZPAParticleEmitter*, std::uint8_t) {}
TMatCmdRecord* setMatKonstColorCB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColor*) { return nullptr; }
TMatCmdRecord* setMatTevColorCB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*) { return nullptr; }
TMatCmdRecord* setMatTevColor3CB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*, std::uint32_t,
                                 const GXColorS10*, std::uint32_t, const GXColorS10*) {
  return nullptr;
}
TMatCmdRecord* setMatTevKonstColorCB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*, const GXColor*) {
  return nullptr;
}
// Doubles without a model: they follow nothing and draw nothing.
TMirrorActor::TMirrorActor(TLiveActor* actor, std::int32_t joint, TSharedModelData*, std::uint32_t, const char* name)
    : TViewObj(name), mActor(actor), mJoint(joint) {}
TMirrorActor::~TMirrorActor() = default;
void TMirrorActor::perform(std::uint32_t, TGfxContext&) {}
TMatCmdRecord* setMatTevColor2CB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*, std::uint32_t,
                                 const GXColorS10*) {
  return nullptr;
}
bool TAnmModel::bckPassedFrame(float) const { return false; }
void TAnmModel::updateStaticMaterials() {}
void TAnmModel::setJointCallback(std::uint16_t, void (*)(Z3DNode*, std::int32_t)) {}
bool ZTLTexture::setImage(void*, std::uint32_t) { return false; }
// No screen texture: the stage has none, so the blobs' lookup finds nothing of this class.
ScreenTexture::~ScreenTexture() = default;
void ScreenTexture::load(ZSPInputStream& stream) { TNameRef::load(stream); }
bool ScreenTexture::replaceModelTexture(Z3DModelResource*, const char*) const { return false; }
// No collision grid (the stub map has none): collision bodies get no triangles, so these are not
// reached.
TCollisionTriangle* TMapCollisionGrid::allocTriangles(std::uint32_t) { return nullptr; }
void TMapCollisionGrid::addTriangle(TCollisionTriangle*, std::int32_t) {}
std::uint16_t TMapCollisionGrid::allocSlot() { return 0; }
void TMapCollisionGrid::removeSlot(std::uint16_t, std::uint32_t) {}
void TCollisionTriangle::setFromPoints(const TMapVec&, const TMapVec&, const TMapVec&) {}
// No particles and no material tables (no files).
ZPAParticleEmitter* emitBoundWithScale(const void*, std::int32_t, std::uint8_t, const Vec*, const Vec&) { return nullptr; }
ZPAParticleEmitter* emitMtxBoundWithScale(const void*, std::int32_t, std::uint8_t, const float (*)[4], const Vec&) {
  return nullptr;
}
Z3DMaterialTable* loadMaterialTable(const char*) { return nullptr; }
void applyTable(TAnmModel*, Z3DMaterialTable*, std::uint32_t, bool) {}
// No models here, so the ghosts' screen projection has nothing to draw into.
void makeCameraTexProjMtx(Mtx44 out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
}
