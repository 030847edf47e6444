// The mirror and static-object fuzzer's answers from the layers it does not compile: no models, no
// collision files, no sound or particles, GX calls that draw nothing, and a heap over malloc.
#include <cstdint>
#include <cstdlib>

#include "Map/CollisionBody.h"
#include "Map/events/MapEventSupport.h"
#include "Map/sky/Sky.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOHeap.h"
#include "Zparticle/ZPAResource.h"
#include "nimbus/gx/gx.h"

// Two bytes per texel, with the other three arguments ignored: 64 by 32 gives 4096. The first
// factor is widened because two uint16_t operands promote to int, which 65535 * 65535 would
// overflow.
uint32_t GXComputeTexDataSize(uint16_t width, uint16_t height, uint32_t, bool, uint8_t) {
  return std::uint32_t{width} * height * 2;
}
void GXSetupTexObj(GXTextureObject*, void*, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, bool) {}
void GXSetupTexObjLOD(GXTextureObject*, uint32_t, uint32_t, float, float, float, bool, bool, uint32_t) {}
void GXUploadTexMatrix(const float (*)[4], uint32_t, uint32_t) {}
void GXUploadTexObj(GXTextureObject*, uint32_t) {}

// A negative alignment counts by its magnitude and anything under 8 is raised to 8, so 0, 4 and -4
// all give 8. The heap argument is ignored; the block comes from the C library and must go back
// through free below.
void* ZCOHeap::alloc(std::uint32_t size, std::int32_t alignment, ZCOHeap*) {
  const std::size_t a = alignment < 0 ? static_cast<std::size_t>(-alignment) : static_cast<std::size_t>(alignment);
  const std::size_t align = a < 8 ? 8 : a;
  // std::aligned_alloc expects a size that is a multiple of the alignment, hence the rounding up:
  // 20 bytes at alignment -32 become 32, and 64 stay 64.
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}
// Pairs with std::aligned_alloc above; a null pointer does nothing.
void ZCOHeap::free(void* memory, ZCOHeap*) { std::free(memory); }

TMirrorSources gMirrorSources;
bool Z3DTextureTable::replace(std::uint32_t, const ZTLImageHeader&, const void*, const void*, bool) { return false; }
void Z3DMaterial::markChanged() {}
const Z3DVtxFormat* Z3DVertexData::format(std::uint32_t) const { return nullptr; }

// Gives null whatever the name or data, so a caller goes on without a model.
TAnmModel* createAnmModel(const char*, TAnmModelData*, std::uint32_t, std::uint32_t) { return nullptr; }
void TAnmModel::perform(std::uint32_t, void*) {}
void TAnmModel::rebuildAnimatedMaterials() {}
void TAnmModel::setAnmByName(const char*, std::int32_t) {}
bool TAnmModel::hasAnm(const char*, std::int32_t) const { return false; }

TCollisionBodyList::TCollisionBodyList(std::uint16_t, const char*, void*) {}
TCollisionBodyList::~TCollisionBodyList() = default;
std::uint16_t TCollisionBodyList::addFromFile(const char*, std::uint32_t, const char*) { return 0; }

std::atomic<RSound*> RSound::sInstance{nullptr};
bool RSound::passesGate(std::uint32_t) { return false; }
// Returns no handle and leaves the caller's handle slot unwritten, so a value already there stays.
ZSISoundHandle* startSoundAtPos(std::uint32_t, const Vec*, std::uint32_t, ZSISoundHandle**, std::uint32_t, std::uint8_t) {
  return nullptr;
}
std::int32_t addSoundSource(std::uint32_t, const Vec*) { return -1; }
void notifySoundSourceGroup(std::uint32_t, std::int32_t) {}
ZPAParticleEmitter* mapevent::emitParticle(std::int32_t, const Vec*, std::uint8_t, const void*) { return nullptr; }
RSSoundPointSet::RSSoundPointSet() {}
void RSSoundPointSet::setPoints(std::uint32_t, const Vec* const*, std::uint32_t) {}

ZPAResourceBank* gParticleBank = nullptr;
ZPAResource* ZPAResourceList::find(std::int32_t) const { return nullptr; }
std::uint32_t ZPAResourceBank::registerResource(const char*, std::int32_t) { return 0; }
ZPAParticleEmitter* RuvioParticleManager::emit(std::int32_t, const Vec*, std::uint8_t, const void*) { return nullptr; }

void Z3DModelResource::applyMaterialTable(const Z3DMaterialTable*, std::uint32_t) {}
bool entryModelToDrawBuffers(Z3DModelInstance*, const char*, const char*) { return false; }
void entryModelToMirrorAlways(Z3DModelInstance*) {}
// The sky is never made here; its class identity is for the lookup of the reflected sky.
void TSky::load(ZSPInputStream&) {}
void TSky::perform(std::uint32_t, TGfxContext&) {}

// The indirect picture: no screen texture, an identity projection.
bool ScreenTexture::replaceModelTexture(Z3DModelResource*, const char*) const { return false; }
// Writes all sixteen elements, so the caller may pass an uninitialised matrix.
void makeCameraTexProjMtx(Mtx44 out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = r == c ? 1.0f : 0.0f;
}
// Does real work on the model's data, unlike the empty bodies above: it overwrites the effect
// matrix of the first material's texture matrix 1. The material count is tested before slot 0 is
// read, and a model without materials or without a texture coordinate block is left unchanged.
void followCameraTexProjection(Z3DModelResource* model) {
  if (model == nullptr || model->mMaterialCount == 0 || model->mMaterials[0]->mTexCoordBlock == nullptr) return;
  Z3DTexMatrix* matrix = model->mMaterials[0]->mTexCoordBlock->getTexMatrix(1);
  // A block may have no matrix at index 1; then there is nothing to write to.
  if (matrix == nullptr) return;
  Mtx44 projection;
  // Taken from the function above rather than written out here, so that both give the same
  // projection.
  makeCameraTexProjMtx(projection);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix->mInfo.mEffect[r][c] = projection[r][c];
}
