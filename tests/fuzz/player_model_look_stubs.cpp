// The body's look (the stage's goop texture, locked lists, mirror doubles) and its matrix effects in
// the body fuzz target: the target feeds model and animation files, not stage textures, so these
// answer as a stage without them does.
#include "Player/RuvioModel.h"
#include "Strategic/gxstate/MtxEffect.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Zutil/ZTLTexture.h"

void ruvio::TRuvioModelSet::loadGraffiti() {}
bool ruvio::TRuvioModelSet::takeGraffiti(Z3DModelResource*, const char*) { return false; }
std::uint8_t ruvio::dirtAlpha(float) { return 0; }
void ruvio::setDirtAlpha(Z3DModelResource*, std::uint8_t) {}
std::uint32_t ruvio::refreshMaterialCallbacks(Z3DModelInstance*) { return 0; }
TMirrorModel* ruvio::makeMirror(Z3DModelInstance*, const char*, std::uint16_t) { return nullptr; }
void ruvio::dropMirror(TMirrorModel*) {}
void lockModelMaterials(Z3DModelInstance*) {}
void ZTLTexture::release() {}
TMtxEffectTable::~TMtxEffectTable() = default;
void TMtxEffectTable::init(Z3DModelInstance*, const char*) {}
void TMtxEffectTable::setActive(bool) {}
