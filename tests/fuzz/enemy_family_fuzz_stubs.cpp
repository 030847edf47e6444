// What the enemy families of the family fuzz target reach beyond the small-enemy and chestnut
// stubs: the input's parameter file in place of every one the stage reads; no model files,
// material colours, particles or material tables; a collision grid that is never there. The map's
// ground under a point is the stub map's flat floor.
#include <cmath>

#include "Enemy/EffectObj.h"
#include "Enemy/SunflowerEvent.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "Map/objects/Mirror.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/MapObjWave.h"
#include "Screen/KXConsole.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "StandIn/StandIns.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/EventWatcher.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/shadow/BindShadow.h"
#include "System/FlagStore.h"
#include "System/ParamBlock.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "port/retrace.h"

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
float TMap::checkRoofAt(const TMapVec& p, const TCollisionTriangle** out) const {
  return checkRoof(p.x, p.y, p.z, out);
}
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
ZPAParticleEmitter* scaledEmitter(ZPAParticleEmitter* emitter, const Vec&) { return emitter; }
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

// The families after the first ones reach these too. No models (no animation slots, textures or
// mirror copies), no rumble, no console for balloons, no mirror volumes, no sound and no effect
// managers; the stage is area 0 outside a session.
void TAnmModel::setBtpByIndex(std::int32_t) {}
void TAnmModel::setBrkByIndex(std::int32_t) {}
void TAnmModel::setBtp(const char*) {}
void TAnmSlotBck::setCalcMode(std::int32_t) {}
std::int32_t TAnmList::lookup(const char*) const { return -1; }
Z3DAnimation* TAnmList::animAt(std::int32_t) const { return nullptr; }
void Z3DFramePlayer::advance() {}
// A flat sea: no wave object on the stage.
float seaWaveHeight(float, float) { return 0.0f; }
void TAnmSlotBck::enableManualBlend() {}
void TAnmSlotBck::setBlendAnm(Z3DAnimTransform*) {}
void TAnmSlotBck::setBlendWeight(float) {}
bool TKXConsole2::startBalloonMessage(std::int32_t, bool) { return false; }
TMirrorModel::TMirrorModel(const char* name) : TViewObj(name) {}
TMirrorModel::~TMirrorModel() = default;
void TMirrorModel::init(Z3DModelInstance*, std::uint16_t) {}
void TMirrorModel::perform(std::uint32_t, TGfxContext&) {}
void TRumbleManager::start(std::int32_t, const float*) {}
void TRumbleManager::startAtPos(std::int32_t, const Vec*) {}
void TRumbleManager::startLoopAtPos(std::int32_t, std::int32_t, const Vec*) {}
void advanceSunflowers() {}
std::uint8_t currentArea() { return 0; }
bool isPointInMirrorCube(const Vec&) { return false; }
void registerParticleOnce(const char*, std::int32_t) {}
bool standin::mpSessionActive() { return false; }
TEffectEnemy* startEffectAt(const char*, const Vec&, const Vec&, std::int32_t) { return nullptr; }
void startSoundIfParamsPass(std::uint32_t, const Vec*, float, float, std::uint32_t, ZSISoundHandle**, std::uint32_t,
                            std::uint8_t) {}
void startSoundWithParam(std::uint32_t, const Vec*, const Vec*, float, std::int32_t, std::uint32_t, ZSISoundHandle**,
                         std::uint32_t, std::uint8_t) {}
void startSoundNoPosGated(std::uint32_t) {}
float wrapDegrees360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}
// No map events: the boulders' stage event is never found.
void TMapEvent::load(ZSPInputStream& stream) { TNameRef::load(stream); }
void TMapEvent::perform(std::uint32_t, TGfxContext&) {}
TJointModelNode* TMapEvent::getBuilding(std::int32_t) { return nullptr; }
// No event scripts, no flag store, no demo camera, no shadows, no frame counter (frame 0).
EventWatcher::~EventWatcher() = default;
void EventWatcher::perform(std::uint32_t, TGfxContext&) {}
void EventWatcher::loadScript(const char*) {}
TFlagStore* TFlagStore::sInstance = nullptr;
void TFlagStore::setBit(std::int32_t, std::uint32_t) {}
std::int32_t TFlagStore::getValue(std::uint32_t) const { return 0; }
void endEventBgm(std::uint8_t) {}
// No scripts run here: the copy's builtins are bound to none and never called.
void TSpcScript::bindNative(const char*, SpcNativeFunc) {}
void TSpcInterpreter::fixArgCount(std::uint32_t, std::uint32_t&) {}
std::int32_t TSpcValue::asInt() const { return 0; }
TNameRef* SpcTakeObject(TSpcInterpreter*, const TSpcValue&) { return nullptr; }
TNameRef* SpcFindObject(TSpcInterpreter*, const char*) { return nullptr; }
void TRuvDirector::requestDemoCamera(const char*, const float*, std::int32_t, float, bool, DemoCallback, void*,
                                     TLiveActor*, const std::uint16_t*) {}
TBindShadow::TBindShadow(HitActor*, Z3DModelInstance*, float) {}
TBindShadow::~TBindShadow() = default;
void TBindShadow::updateGround() {}
std::uint32_t port::frame_count() { return 0; }
// What only a model reaches (there are none).
TAnmModel* createAnmModelShared(TSharedModelData*, TAnmModelData*, std::uint32_t) { return nullptr; }
TAnmModel* TAnmModelKeeper::find(const char*) const { return nullptr; }
void TAnmModel::unlockMaterials() {}
void Z3DFramePlayer::reset(std::int16_t) {}
void Z3DModelResource::applyMaterialTable(const Z3DMaterialTable*, std::uint32_t) {}
void Z3DModelInstance::setPacketFlagAll() {}
void Z3DModelInstance::setSkinDeformer(Z3DSkinDeformer*, std::int32_t) {}
// The joint calculators only run over a model's joints (there are none).
void Z3DJointMatrixCalc::init(const Vec&, const Mtx) {}
void Z3DJointMatrixCalc::walkCalc(Z3DNode*) {}
void Z3DJointMatrixCalc::walkCalcSecondary(Z3DNode*) {}
void Z3DJointMatrixCalc::walkEntry(Z3DNode*) {}
void Z3DJointMatrixCalc::calcJoint(std::uint16_t) {}
void Z3DJointMatrixCalc::getTransform(std::uint16_t, Z3DTransformInfo&) {}
void Z3DJointMatrixCalc::calcStyle0(std::uint16_t, const Z3DTransformInfo&) {}
void Z3DJointMatrixCalc::calcStyle1(std::uint16_t, const Z3DTransformInfo&) {}
Z3DSkinDeformer::~Z3DSkinDeformer() = default;
void Z3DSkinDeformer::deform(Z3DModelInstance*) {}
// The flat floor is all the map there is: no line meets a wall.
const TCollisionTriangle* TMap::intersectLine(const TMapVec&, const TMapVec&, std::uint32_t, TMapVec*) const {
  return nullptr;
}
