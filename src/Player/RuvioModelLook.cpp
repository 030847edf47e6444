// How the player's body looks beyond its pose: the stage's goop texture on the skin, the dirt mask
// in the materials' colour, the locked material lists and the doubles in the mirror scene.
#include "Player/RuvioModel.h"

#include <new>

#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Strategic/gxstate/MatPacketGX.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zutil/ZTLTexture.h"

namespace ruvio {

const char* const kGraffitiPath = "/scene/map/pollution/H_ruv_rak.bti";
const char* const kGraffitiDummy = "H_ruv_rak_dummy";

namespace {

// "ルヴィオin鏡", "ルヴィオ手in鏡"
constexpr char kBodyMirrorName[] = "\x83\x8B\x83\x94\x83\x42\x83\x49" "in\x8B\xBE";
constexpr char kHandMirrorName[] = "\x83\x8B\x83\x94\x83\x42\x83\x49\x8E\xE8" "in\x8B\xBE";

// What the refreshed draw record of a locked material writes: the material's live colour 0 and
// fog (null: the material has none).
struct TLiveLook {
  const GXColor* mColor = nullptr;
  const Z3DFogParams* mFog = nullptr;
};

void liveLookCallback(Z3DShapePacket* packet, std::int32_t phase) {
  // Drawn with a state of the library's own (bit 1: the materials are not loaded, as in the shock
  // look), the materials' colour and fog stay out too.
  if (packet == nullptr || packet->mWord == 0 || (gZ3DSys.mFlags & 2) != 0) return;
  const auto& look = *reinterpret_cast<const TLiveLook*>(packet->mWord);
  if (phase == 0) {
    if (look.mColor != nullptr) writeMatColor(0, *look.mColor);
    if (look.mFog != nullptr) writeFogWithRange(*look.mFog);
  } else if (phase == 1 && look.mFog != nullptr) {
    // The fog is this shape's: what is drawn next sets its own.
    writeFog(0, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
  }
}

}  // namespace

std::uint8_t dirtAlpha(float dirtiness) {
  // A dirt limit above 255 (a stage's parameters may set one) shows fully dirty, not wrapped.
  if (!(dirtiness > 0.0f)) return 0;
  if (dirtiness >= 255.0f) return 255;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(dirtiness));
}

void setDirtAlpha(Z3DModelResource* model, std::uint8_t alpha) {
  if (model == nullptr || model->mMaterials == nullptr) return;
  for (std::uint32_t i = 0; i < model->mMaterialCount; ++i) {
    Z3DMaterial* m = model->mMaterials[i];
    if (m == nullptr || m->mChannelBlock == nullptr) continue;
    const GXColor* c = m->mChannelBlock->getMatColor(0);
    if (c == nullptr) continue;
    GXColor colour = *c;
    colour.a = alpha;
    m->mChannelBlock->setMatColor(0, colour);
  }
}

std::uint32_t refreshMaterialCallbacks(Z3DModelInstance* model) {
  if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterials == nullptr ||
      model->mShapePackets == nullptr) {
    return 0;
  }
  const Z3DModelResource& data = *model->mModel;
  std::uint32_t hung = 0;
  for (std::uint32_t i = 0; i < data.mMaterialCount; ++i) {
    const Z3DMaterial* m = data.mMaterials[i];
    if (m == nullptr || m->mShape == nullptr || m->mShape->mIndex >= data.mShapeCount) continue;
    auto* look = new (std::nothrow) TLiveLook();
    if (look == nullptr) continue;
    look->mColor = m->mChannelBlock != nullptr ? m->mChannelBlock->getMatColor(0) : nullptr;
    look->mFog = m->mPixelBlock != nullptr ? m->mPixelBlock->getFog() : nullptr;
    Z3DShapePacket& packet = model->mShapePackets[m->mShape->mIndex];
    packet.mWord = reinterpret_cast<std::uintptr_t>(look);
    packet.mCallback = &liveLookCallback;
    ++hung;
  }
  return hung;
}

TMirrorModel* makeMirror(Z3DModelInstance* model, const char* name, std::uint16_t flags) {
  if (model == nullptr) return nullptr;
  auto* mirror = new (std::nothrow) TMirrorModel(name);
  if (mirror != nullptr) mirror->init(model, flags);
  return mirror;
}

void dropMirror(TMirrorModel* mirror) {
  if (mirror != nullptr && !ZCOHeap::inSolidHeap(mirror)) delete mirror;
}

void TRuvioModelSet::loadGraffiti() {
  if (mGraffiti != nullptr) return;
  void* image = ZCOFileLoader::getResourceByPath(kGraffitiPath);
  if (image == nullptr) return;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  auto* texture = new (std::nothrow) ZTLTexture();
  if (texture == nullptr) return;
  // setImage refuses an image that does not lie inside its file (and says why).
  if (!texture->setImage(image, size == 0xFFFFFFFFu ? 0 : size)) {
    reportGap(kGraffitiPath, "not a sound texture image");
    if (!ZCOHeap::inSolidHeap(texture)) delete texture;
    return;
  }
  mGraffiti = texture;
}

bool TRuvioModelSet::takeGraffiti(Z3DModelResource* model, const char* file) {
  if (mGraffiti == nullptr || model == nullptr) return false;
  // The hero files stay mounted from stage to stage, the goop image goes with this stage's scene:
  // their headers must not be pointed at it (the next stage's load would refuse the models).
  if (replaceModelTexture(model, kGraffitiDummy, mGraffiti->mHeader, true) != 0) return true;
  reportGap(file, "no texture \"%s\" for the goop", kGraffitiDummy);
  return false;
}

std::uint32_t TRuvioModelSet::lockBody() {
  // Once: the records hung stay for the stage.
  if (mBody == nullptr || mBody->mMaterialPackets == nullptr || mBodyLocked) return 0;
  mBodyLocked = true;
  setHandSet(0);
  lockModelMaterials(mBody.get());
  std::uint32_t locked = mBodyData->mMaterialCount;
  for (const std::uint16_t eye : mEyeMaterials) {
    if (eye == kNoMaterial || eye >= mBodyData->mMaterialCount) continue;
    mBody->mMaterialPackets[eye].mFlags &= ~1u;
    --locked;
  }
  refreshMaterialCallbacks(mBody.get());
  return locked;
}

void TRuvioModelSet::createMirrors() {
  if (mBody == nullptr || mBodyMirror != nullptr) return;
  mBodyMirror = makeMirror(mBody.get(), kBodyMirrorName, kMirrorByPlayer);
  if (!mHandsMade) return;
  const std::uint8_t hands[4] = {kHand2R, kHand2L, kHand3R, kHand3L};
  for (std::uint8_t i = 0; i < 4; ++i) mHandMirrors[i] = makeMirror(mHands[hands[i]].get(), kHandMirrorName, kMirrorByPlayer);
}

}  // namespace ruvio
