/*
 * Draws and moves three pieces of scenery that follow the camera: a sky model with a coloured
 * sphere behind it, a haze model textured from the screen copy, and a snow emitter. Resources are
 * loaded or registered once; afterwards perform does the steps that the bits of passFlags ask for,
 * placing the object from a TSkyEnv snapshot. The placing step has to run before the drawing ones,
 * which use the matrix or position it leaves behind. A missing model or animation is reported and
 * the object carries on without it, so later methods test their pointers.
 */
#include "Map/sky/Sky.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "MapObj/AnimsByName.h"
#include "MapObj/MapObjManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zutil/ZTLTexture.h"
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

// A file of the stage's resources and its size; null when the stage has none by that path.
void* stageResource(const char* path, std::uint32_t* size) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) return nullptr;
  *size = ZCOFileLoader::getResourceSize(image, nullptr);
  // A size of all ones is treated as no file. The caller's size has been overwritten by then, so
  // only the returned pointer tells whether there is one.
  return *size != 0xFFFFFFFF ? image : nullptr;
}

// The sky's material table, when the stage has one.
Z3DMaterialTable* loadSkyMaterialTable() {
  constexpr char kPath[] = "/scene/map/map/sky.bmt";
  std::uint32_t size = 0;
  void* image = stageResource(kPath, &size);
  if (image == nullptr) return nullptr;
  Z3DMaterialTable* table = Z3DModelLoaderDataBase::loadMaterialTable(image, size, kPath);
  if (table == nullptr) OSPrintReport("sky: %s refused; the sky keeps its own materials\n", kPath);
  return table;
}

Z3DModelResource* resourceOf(const TAnmModel* model) {
  return model != nullptr && model->mModel != nullptr ? model->mModel->mModel : nullptr;
}

}  // namespace

// ---- TSky -------------------------------------------------------------------------------------------

void TSky::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  auto* data = new (std::nothrow) TAnmModelData();
  if (data != nullptr) data->load("/scene/map/map", nullptr);
  mModel = createAnmModel("/scene/map/map/sky.bmd", data, 0, 0x10000000);
  if (mModel == nullptr) {
    OSPrintReport("sky: no model /scene/map/map/sky.bmd\n");
    // Leaves before the material table and the animations, which need a model. perform still draws
    // the backdrop, which does not.
    return;
  }
  // The map-object manager already holds the stage's sky table when the scene made it first; a
  // stage without one (or whose sky comes before its managers) has the sky load the file itself.
  const MapObjManager* manager = MapObjManager::current();
  // The manager's answer is final when there is one: if it holds no sky table the result is null
  // and the file is not tried.
  mMaterialTable = manager != nullptr ? manager->materialTable(MapObjManager::kSky) : loadSkyMaterialTable();
  applyMaterialTable(mMaterialTable);
  // The title's sky stands still apart from its turn.
  if (gatherSkyEnv().area != kTitleArea) startAnimsByName(mModel, "sky");
}

void TSky::applyMaterialTable(Z3DMaterialTable* table) {
  Z3DModelResource* resource = resourceOf(mModel);
  if (table == nullptr || resource == nullptr) return;
  resource->applyMaterialTable(table, 3);
  // Comes after the table is applied, so that the rebuild sees the new materials. The non-null
  // resource tested above also proves that mModel is set.
  mModel->rebuildStaticMaterials();
}

void TSky::calc(const TSkyEnv& env) {
  const Vec camera = cameraWorldPosition(env);
  // Only the camera's position goes in, not its direction, so the sky keeps its orientation while
  // the view turns and no travel brings it nearer.
  MTXMakeTranslation(mBaseMatrix, camera.x, camera.y, camera.z);
  if (env.area != kTitleArea) return;
  Mtx turn;
  MTXMakeRotation(turn, 'y', mRotation * kDegToRad);
  // The turn stands on the right and so acts first, about the sky's own centre. With the factors
  // swapped the sky would swing round the world origin.
  MTXMultiplyMatrix(mBaseMatrix, turn, mBaseMatrix);
  // Advanced after use, so the first title frame shows the starting angle of -30. The next value,
  // -29.965, is wrapped below to 330.035. At 0.035 degrees a frame a full turn takes about 10286
  // frames.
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
  // Front faces are culled because the camera sits inside the sphere and sees its inner side.
  GXSetFaceCulling(kCullFront);
  GXSetColorChannelCount(1);
  // Lighting is off and the colour comes from the register, so the whole sphere gets the flat
  // kBackdropColour.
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
  // With blending off, the colour's alpha of 128 does not make the sphere translucent.
  GXSetBlendState(kBlendNone, kBlendOne, kBlendZero, kLogicCopy);
  GXShapeSphere(8, 16);
}

void TSky::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Must come before the copy below, so that the model is performed with this frame's matrix.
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
  // The longest accepted name has 31 characters: 14 for the folder, 31, 4 for the extension and 1
  // for the terminator make 50, so the 64 bytes hold any path built here.
  std::snprintf(path, sizeof path, "/scene/mapObj/%s.bmd", mModelName);
  mModel = createModel(path, 0x11010000);
  if (mModel == nullptr || mModel->mModel == nullptr) {
    mResourcesMissing = true;
    OSPrintReport("shimmer: no model %s\n", path);
    return;
  }
  Z3DModelResource* resource = mModel->mModel;
  std::snprintf(path, sizeof path, "/scene/mapObj/%s.btk", mModelName);
  std::uint32_t size = 0;
  void* image = stageResource(path, &size);
  Z3DAnimation* anim = image != nullptr ? Z3DAnimLoader::load(image, size, path) : nullptr;
  // The kind is tested first because static_cast checks nothing: another kind would be read with
  // the wrong layout. It counts as no animation instead.
  if (anim != nullptr && anim->mKind == 4) {
    mAnim = static_cast<Z3DAnimTexSRT*>(anim);
  } else {
    // Drawn still: without its texture animation the haze samples the screen unmoved.
    OSPrintReport("shimmer: no texture animation %s\n", path);
  }
  attachTexSRTAnimToModel(resource, mAnim, true);
  for (std::uint32_t m = 0; m < resource->mMaterialCount; ++m) {
    if (Z3DMaterial* material = resource->mMaterials[m]) material->mUserFlags |= 1;
  }
  mFrame.reset(mAnim != nullptr ? mAnim->mFrameCount : 0);
  mFrame.mMode = 2;
}

bool Shimmer::validModelName(const char* name) {
  if (name[0] == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    // Only '/' separates: 0x5C may be the second byte of a Shift-JIS character.
    if (*c == '/') return false;
  }
  // Only the exact names "." and ".." are refused here; "..a" passes. The short-circuit tests keep
  // the reads from going past the terminator.
  return !(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')));
}

// The screen texture is looked up by name, and the cast gives null for an object of another type.
// The failure is reported only when the haze has a model, since load has already reported a
// missing one.
void Shimmer::afterLoad() {
  auto* screen = dynamic_cast<ScreenTexture*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
  if (mModel != nullptr && (screen == nullptr || !sampleScreen(*screen))) {
    OSPrintReport("shimmer: scene object %s: no screen copy to sample; the haze shows its own texture\n", mName);
  }
}

bool Shimmer::sampleScreen(const ScreenTexture& screen) {
  const ZTLTexture* texture = screen.mTexture;
  if (texture == nullptr || texture->mHeader == nullptr || texture->mImage == nullptr) return false;
  if (mModel == nullptr || mModel->mModel == nullptr || mModel->mModel->mTextures == nullptr) return false;
  // Pointed at the copy's pixels wherever they lie (the header's own offsets cannot reach them).
  return mModel->mModel->mTextures->replace(0, *texture->mHeader, texture->mImage, nullptr);
}

void Shimmer::movement() {
  if (mAnim == nullptr) return;
  // Handed over before the advance, so the frame that reset chose in load is shown first.
  mAnim->mFrame = mFrame.mFrame;
  mFrame.advance();
}

void Shimmer::setTexProjection(const Mtx44 projection) {
  if (mModel == nullptr || mModel->mModel == nullptr || mModel->mModel->mMaterialCount == 0) return;
  Z3DMaterial* material = mModel->mModel->mMaterials[0];
  if (material == nullptr || material->mTexCoordBlock == nullptr) return;
  Z3DTexMatrix* matrix = material->mTexCoordBlock->getTexMatrix(0);
  if (matrix == nullptr) return;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix->mInfo.mEffect[r][c] = projection[r][c];
  // The bottom row is forced to 0, 0, 0, 1 whatever the projection held there, so only its upper
  // three rows count.
  matrix->mInfo.mEffect[3][0] = matrix->mInfo.mEffect[3][1] = matrix->mInfo.mEffect[3][2] = 0.0f;
  matrix->mInfo.mEffect[3][3] = 1.0f;
}

float Shimmer::forwardOffset(const TSkyEnv& env) {
  if (env.heroCapOn || (env.heroStatusFlags & 0x4000) != 0) return 0.0f;
  switch (env.heroStatus) {
    case 260: case 261: case 262: case 264: case 265: case 0x4104: return 0.0f;
    default: return kForwardOffset;
  }
}

// Area 2 takes the haze at any height; elsewhere the camera's eye has to be at height 0 or above.
bool Shimmer::entersPackets(const TSkyEnv& env) { return env.area == 2 || env.eye.y >= 0.0f; }

void Shimmer::viewCalc(const TSkyEnv& env) {
  mOffset = forwardOffset(env);
  mPosition = {0.0f, 0.0f, mOffset};
  Mtx inverse;
  // A view without an inverse falls back to the identity, so the product below never uses an unset
  // matrix.
  if (MTXInvertMatrix(env.view, inverse) == 0) MTXMakeIdentity(inverse);
  Mtx forward;
  MTXMakeTranslation(forward, 0.0f, 0.0f, mOffset);
  // The offset is applied in camera space and then taken to the world, so the haze turns with the
  // camera.
  MTXMultiplyMatrix(inverse, forward, mBaseMatrix);
  Mtx scale;
  MTXMakeScale(scale, mScale.x, mScale.y, mScale.z);
  // The scale goes on the right, so it enlarges the model about its own origin and leaves the
  // offset at full length.
  MTXMultiplyMatrix(mBaseMatrix, scale, mBaseMatrix);
}

void Shimmer::perform(std::uint32_t passFlags, TGfxContext&) {
  const TSkyEnv env = gatherSkyEnv();
  if ((env.heroStateByte & kHiddenStateBit) != 0) return;
  const ZSGModelLibrary& lib = ZSGModels();
  if ((passFlags & 1) != 0) movement();
  if ((passFlags & 4) != 0) {
    viewCalc(env);
    Mtx44 projection;
    makeCameraTexProjMtx(projection);
    setTexProjection(projection);
    if (mModel != nullptr) {
      // Copied before calcModel, so that it works from this frame's placement. The library's
      // functions are pointers that may be unset, hence the tests.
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
  // The position is set before the emitter is asked for. It is passed by address, so this object
  // has to outlive the binding.
  calc(gatherSkyEnv());
  // Kept alive for as long as it is asked for every frame, following the object (and so the eye).
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kParticle, &mPosition, kOwnedMode, this);
}
