#include "Map/sky/Sky.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGPort.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"

namespace {

// GX values of the backdrop recipe.
enum : std::uint32_t {
  kCullFront = 1,
  kChannelColor0A0 = 4,
  kSourceRegister = 0,
  kDiffuseNone = 0,
  kAttenuationNone = 2,
  kTevPassColour = 4,
  kNull = 255,
  kCompareLEqual = 3,
  kCompareAlways = 7,
  kAlphaOpAnd = 0,
  kBlendNone = 0,
  kBlendOne = 1,
  kBlendZero = 0,
  kLogicCopy = 3,
  kPositionMatrix0 = 0,
};
constexpr GXColor kBackdropColour{0, 18, 238, 128};

constexpr float kDegToRad = 0.017453292f;

}  // namespace

// ---- TSky -------------------------------------------------------------------------------------------

void TSky::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  auto* data = new (std::nothrow) TAnmModelData();
  if (data != nullptr) data->load("/scene/map/map", nullptr);
  mModel = createAnmModel("/scene/map/map/sky.bmd", data, 0, 0x10000000);
  if (mModel == nullptr) OSPrintReport("sky: no model /scene/map/map/sky.bmd\n");
}

void TSky::calc(const TSkyEnv& env) {
  const Vec camera = cameraWorldPosition(env);
  MTXMakeTranslation(mBaseMatrix, camera.x, camera.y, camera.z);
  if (env.area != kTitleArea) return;
  Mtx turn;
  MTXMakeRotation(turn, 'y', mRotation * kDegToRad);
  MTXMultiplyMatrix(mBaseMatrix, turn, mBaseMatrix);
  mRotation += mRotationSpeed;
  // Wrapped each frame so the angle keeps its precision however long the title runs.
  if (mRotation >= 360.0f) mRotation -= 360.0f;
  if (mRotation < 0.0f) mRotation += 360.0f;
}

void TSky::drawBackdrop(const Mtx view) const {
  Mtx scaled, placed;
  MTXMakeScale(scaled, kBackdropScale, kBackdropScale, kBackdropScale);
  MTXMultiplyMatrix(mBaseMatrix, scaled, placed);
  MTXMultiplyMatrix(view, placed, placed);
  GXUploadPosMatrix(placed, kPositionMatrix0);
  GXSelectPosMatrix(kPositionMatrix0);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_NRM, GX_DIRECT);
  GXSetFaceCulling(kCullFront);
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(kChannelColor0A0, false, kSourceRegister, kSourceRegister, 0, kDiffuseNone,
                          kAttenuationNone);
  GXSetChannelMaterial(kChannelColor0A0, kBackdropColour);
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, kNull, kNull, kChannelColor0A0);
  GXSetTevStagePreset(0, kTevPassColour);
  GXSetDepthTest(true, kCompareLEqual, true);
  GXSetZCompareBeforeTex(true);
  GXSetAlphaTest(kCompareAlways, 0, kAlphaOpAnd, kCompareAlways, 0);
  GXSetBlendState(kBlendNone, kBlendOne, kBlendZero, kLogicCopy);
  GXShapeSphere(8, 16);
}

void TSky::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 2) != 0) calc(gatherSkyEnv());
  if (mModel != nullptr) {
    if (mModel->mModel != nullptr) MTXCopyMatrix(mBaseMatrix, mModel->mModel->mBaseMatrix);
    mModel->perform(passFlags, &context);
  }
  if ((passFlags & 8) != 0) drawBackdrop(context.view);
}

// ---- Shimmer ----------------------------------------------------------------------------------------

void Shimmer::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  // A 32-byte name field. Read short, or filling the field without an end, it names no file the
  // data meant: refused whole rather than cut to another name.
  const bool whole = stream.read(mModelName, sizeof mModelName) == static_cast<std::int32_t>(sizeof mModelName);
  const bool ended = std::memchr(mModelName, '\0', sizeof mModelName) != nullptr;
  if (!whole || !ended) {
    OSPrintReport("shimmer: scene object %s: model name field %s; refused\n", mName,
                  whole ? "has no end" : "cut short");
    std::memset(mModelName, 0, sizeof mModelName);
    mResourcesMissing = true;
    return;
  }
  if (!validModelName(mModelName)) {
    OSPrintReport("shimmer: scene object %s: model name \"%s\" refused (empty or outside /scene/mapObj)\n", mName,
                  mModelName);
    mModelName[0] = '\0';
    mResourcesMissing = true;
    return;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/scene/mapObj/%s.bmd", mModelName);
  mModel = createModel(path, 0x11010000);
  if (mModel == nullptr) {
    mResourcesMissing = true;
    OSPrintReport("shimmer: no model %s\n", path);
  }
}

bool Shimmer::validModelName(const char* name) {
  if (name[0] == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    // Only '/' separates: 0x5C may be the second byte of a Shift-JIS character.
    if (*c == '/') return false;
  }
  return !(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')));
}

void Shimmer::afterLoad() {}

float Shimmer::forwardOffset(const TSkyEnv& env) {
  if (env.heroCapOn || (env.heroStatusFlags & 0x4000) != 0) return 0.0f;
  switch (env.heroStatus) {
    case 260: case 261: case 262: case 264: case 265: case 0x4104: return 0.0f;
    default: return kForwardOffset;
  }
}

bool Shimmer::entersPackets(const TSkyEnv& env) { return env.area == 2 || env.eye.y >= 0.0f; }

void Shimmer::viewCalc(const TSkyEnv& env) {
  mOffset = forwardOffset(env);
  mPosition = {0.0f, 0.0f, mOffset};
  Mtx inverse;
  if (MTXInvertMatrix(env.view, inverse) == 0) MTXMakeIdentity(inverse);
  Mtx forward;
  MTXMakeTranslation(forward, 0.0f, 0.0f, mOffset);
  MTXMultiplyMatrix(inverse, forward, mBaseMatrix);
  Mtx scale;
  MTXMakeScale(scale, mScale.x, mScale.y, mScale.z);
  MTXMultiplyMatrix(mBaseMatrix, scale, mBaseMatrix);
}

void Shimmer::perform(std::uint32_t passFlags, TGfxContext&) {
  const TSkyEnv env = gatherSkyEnv();
  if ((env.heroStateByte & kHiddenStateBit) != 0) return;
  const ZSGModelLibrary& lib = ZSGModels();
  if ((passFlags & 4) != 0) {
    viewCalc(env);
    if (mModel != nullptr) {
      MTXCopyMatrix(mBaseMatrix, mModel->mBaseMatrix);
      if (lib.calcModel != nullptr) lib.calcModel(mModel, nullptr);
      if (lib.viewCalcModel != nullptr) lib.viewCalcModel(mModel);
    }
  }
  if ((passFlags & 0x200) != 0 && mModel != nullptr && entersPackets(env) && lib.entryModel != nullptr) {
    lib.entryModel(mModel);
  }
}

// ---- TMarineSnow ------------------------------------------------------------------------------------

void TMarineSnow::afterLoad() {
  registerParticleOnDemand("/scene/others/marinesnow/ms_mare_marinsnow.zpa", kParticle);
}

void TMarineSnow::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 2) == 0) return;
  calc(gatherSkyEnv());
  // Kept alive for as long as it is asked for every frame, following the object (and so the eye).
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kParticle, &mPosition, kOwnedMode, this);
}
