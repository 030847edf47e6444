// What the player's effect routines reach in the stage-list fuzzer: no particle manager or bank
// (so no effect is ever made), no effect models.
#include "Player/Ruvio.h"
#include "Player/SplashManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/gxstate/QuadBatch.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DTransform.h"
#include "Zparticle/ZPAResource.h"

// Answers the player's effect routines with empty results, so their own code runs while nothing is
// drawn or emitted. Resource lookups, emitters and model factories give null, and the remaining
// calls do nothing or return a fixed value. Most definitions are weak, so a target that links the
// real unit gets that one instead without a duplicate symbol.
#define WEAK __attribute__((weak))

WEAK ZPAResourceBank* gParticleBank = nullptr;
WEAK ZPAResource* ZPAResourceList::find(std::int32_t) const { return nullptr; }
// Reports a full bank for any resource, matching the null bank above: no id handed out here could
// later be looked up.
WEAK std::uint32_t ZPAResourceBank::registerResource(const char*, std::int32_t) { return kZPANoRoom; }
WEAK ZPAParticleEmitter* ZPAEmitterHandle::get() const { return nullptr; }
WEAK void ZPAParticleEmitter::freeAllParticles() {}
WEAK ZPAParticleEmitter* RuvioParticleManager::emit(std::int32_t, const Vec*, std::uint8_t, const void*) { return nullptr; }
WEAK ZPAParticleEmitter* RuvioParticleManager::emitAndBindToMtx(std::int32_t, const float (*)[4], std::uint8_t,
                                                                const void*) {
  return nullptr;
}
WEAK ZPAParticleEmitter* RuvioParticleManager::emitAndBindToPos(std::int32_t, const Vec*, std::uint8_t, const void*) {
  return nullptr;
}
WEAK ZPAParticleEmitter* RuvioParticleManager::emitWithMtx(std::int32_t, const float (*)[4], std::uint8_t) {
  return nullptr;
}
WEAK ZPAParticleEmitter* RuvioParticleManager::emitWithRotation(std::int32_t, const Vec*, std::int16_t, std::int16_t,
                                                                std::int16_t, std::uint8_t) {
  return nullptr;
}
WEAK RuvioParticleManager::Slot* RuvioParticleManager::slotsOf(std::int32_t, std::uint8_t) const { return nullptr; }
WEAK bool emitEffectPair53(const Vec*) { return false; }
WEAK bool emitMtxEffectSet488(const float (*)[4], const void*) { return false; }
WEAK bool emitMtxEffectSet489(const float (*)[4], const void*) { return false; }
// True rather than false, so code that waits for an animation to end goes on at once.
WEAK bool TAnmModel::isAnmFinished(std::int32_t) const { return true; }
WEAK void TAnmModel::setAnmByName(const char*, std::int32_t) {}
WEAK TAnmModel* createAnmModelWithAnims(const char*, const char*, std::uint32_t, std::uint32_t) { return nullptr; }
// The array pointer itself is null, not an array of null models, so a caller has to test it before
// indexing.
WEAK TAnmModel** createAnmModelsWithAnims(const char*, const char*, std::int32_t, std::uint32_t, std::uint32_t) {
  return nullptr;
}
WEAK void TRuvio::makeGroundPlaneMatrix(const Vec&) {}
WEAK void Z3DMakeRotTransMatrix(std::uint16_t, std::uint16_t, std::uint16_t, float, float, float, Mtx) {}
WEAK void TAnmModel::perform(std::uint32_t, void*) {}
// Must write the output, since the caller reads it back; the base position stands in with no
// emitter transform applied.
WEAK void ZPAParticle::globalPosition(Vec* out) const { *out = mBasePosition; }
// Two sixtieths per frame is a 30 frames per second step: 60 / 2 = 30.
WEAK float getSixtiethsPerFrame() { return 2.0f; }
// The splash sprites keep their pool and have no look (SplashManagerDraw.cpp is left out).
WEAK void TColorQuadBatch::allocDisplayLists() {}
WEAK void TColorQuadBatch::init(std::uint16_t) {}
WEAK bool TColorQuadBatch::addQuad(const float (*)[3], std::uint32_t, std::uint32_t) { return false; }
WEAK void TColorQuadBatch::draw() {}
// These four are strong, unlike the rest: linking another definition of them is a duplicate symbol
// error.
void SplashManager::loadTexture() {}
void SplashManager::releaseTexture() {}
void SplashManager::buildQuads(const float (*)[4]) {}
void SplashManager::draw() {}
