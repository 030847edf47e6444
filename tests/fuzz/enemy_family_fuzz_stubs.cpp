// What the enemy families of the family fuzz target reach beyond the small-enemy and chestnut
// stubs: the input's parameter file in place of every one the stage reads; no model files,
// material colours, particles or material tables; a collision grid that is never there. The map's
// ground under a point is the stub map's flat floor.
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/ParamBlock.h"
#include "Zstream/ZSPStream.h"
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

TAnmModel* TAnmModelKeeper::create(const char*, std::uint32_t) { return nullptr; }
float TMap::checkGroundAt(const TMapVec& p, const TCollisionTriangle** out) const { return checkGround(p.x, p.y, p.z, out); }
void TPollution::entryModel(Z3DModelInstance*) {}
TMatCmdRecord* setMatTevColorCB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*) { return nullptr; }
TMatCmdRecord* setMatTevColor3CB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*, std::uint32_t,
                                 const GXColorS10*, std::uint32_t, const GXColorS10*) {
  return nullptr;
}
TMatCmdRecord* setMatTevKonstColorCB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*, const GXColor*) {
  return nullptr;
}
TMatCmdRecord* setMatTevColor2CB(Z3DModelInstance*, std::uint32_t, std::uint32_t, const GXColorS10*, std::uint32_t,
                                 const GXColorS10*) {
  return nullptr;
}
bool TAnmModel::bckPassedFrame(float) const { return false; }
void TAnmModel::updateStaticMaterials() {}
void TAnmModel::setJointCallback(std::uint16_t, void (*)(Z3DNode*, std::int32_t)) {}
bool ZTLTexture::setImage(void*, std::uint32_t) { return false; }
// No screen texture: the stage has none, so the lookups of the blobs and ghosts find nothing of
// this class.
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
