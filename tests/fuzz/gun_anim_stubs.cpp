// The water gun's animated models in the app fuzz targets: no model loads there (the player has no
// body, so the gun finds none), so these are never reached; they stand for the animation library
// those targets do not link.
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DTexture.h"

Z3DCalcState gZ3DCalcState{};
TAnmModel::TAnmModel(TAnmModelData* data) : mData(data) {}
TAnmModel::~TAnmModel() = default;
void TAnmModel::setModel(Z3DModelInstance* model, std::uint32_t) { mModel = model; }
void TAnmModel::updateAndCalc() {}
void TAnmModel::setBck(const char*) {}
void TAnmModel::setBckByIndex(std::int32_t) {}
bool TAnmModel::isCurBckIndex(std::int32_t) const { return false; }
bool TAnmModel::checkCurAnm(const char*, std::int32_t) const { return false; }
void TAnmModelData::load(const char*, const char* const*) {}
TAnmModelData::~TAnmModelData() = default;
void TAnmModel::rebuildStaticMaterials() {}
const ZTLImageHeader* Z3DTextureTable::header(std::uint32_t) const { return nullptr; }
const std::uint8_t* Z3DTextureTable::image(std::uint32_t) const { return nullptr; }
const std::uint8_t* Z3DTextureTable::palette(std::uint32_t) const { return nullptr; }
std::uint32_t replaceModelTexture(Z3DModelResource*, const char*, const ZTLImageHeader*, const void*, const void*,
                                  bool) {
  return 0;
}
ZPAParticleEmitter* RuvioParticleManager::emitAndBindToMtxPos(std::int32_t, const float (*)[4], std::uint8_t,
                                                             const void*) {
  return nullptr;
}
