/*
 * Loads two sea models and decides on each pass whether the filter is drawn. Each setup() builds
 * an owned model from the map objects' shared animation data and leaves the pointer null on
 * failure, which the filter's perform() takes as nothing to show. The filter then checks the demo
 * state, the camera and the water height, and places its model relative to the eye. The indirect
 * model instead gets its animation and screen texture once, during set-up.
 */
#include "MapObj/UnderwaterFilter.h"
#include "MapObj/MapObjUtil.h"

#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjWave.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace underwaterobj {

constexpr char kFilterModel[] = "/common/map/UnderWaterFilter.bmd";
constexpr char kIndirectModel[] = "/common/map/UNDERwater.bmd";
constexpr char kIndirectAnim[] = "underwater";

// Null when no map object manager exists; setup() passes that on to createAnmModel as it is.
TAnmModelData* sharedAnimData() {
  const MapObjManager* manager = MapObjManager::current();
  return manager != nullptr ? manager->mMapAnmModelData : nullptr;
}

// Keeps a null name from reaching the %s of the reports.
const char* nameOf(const TNameRef& object) { return object.mName != nullptr ? object.mName : "(unnamed)"; }

}  // namespace underwaterobj

// ---- The filter ----------------------------------------------------------------------------------

UnderwaterFilterModel::UnderwaterFilterModel(const char* name) : TSceneActor(name) {}

UnderwaterFilterModel::~UnderwaterFilterModel() { delete mModel; }

bool UnderwaterFilterModel::setup() {
  // A repeated set-up releases the earlier model first; deleting null does nothing.
  delete mModel;
  mModel = createAnmModel(underwaterobj::kFilterModel, underwaterobj::sharedAnimData(), 0, kLoaderFlags);
  // The wrapper can exist without a model inside, and perform() dereferences both, so either one
  // missing counts as failure.
  if (mModel == nullptr || mModel->mModel == nullptr) {
    delete mModel;
    mModel = nullptr;
    OSPrintReport("[mapobj] %s: %s does not load; no underwater filter\n", underwaterobj::nameOf(*this),
                  underwaterobj::kFilterModel);
    return false;
  }
  return true;
}

bool UnderwaterFilterModel::cameraUnderwater(float x, float y, float z) {
  // Heights of 0 and below never ask the wave. At y = 50 a surface of 80 gives true, while without
  // a wave 50 is compared with itself and gives false.
  if (y <= 0.0f) return true;
  // Without a sea wave the camera stands on dry land: the surface under it is its own height.
  const float surface = gpMapObjWave != nullptr ? gpMapObjWave->getSurfaceHeight(x, y, z) : y;
  return y < surface;
}

void UnderwaterFilterModel::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The pointers are tested first because the checks below dereference gpCamera.
  bool show = mModel != nullptr && gpCamera != nullptr;
  if (show) {
    const TRuvDirector* director = TRuvDirector::current();
    if (director != nullptr && director->mDemoState != TRuvDirector::kDemoNone) show = false;
    if (gpCamera->isCameraAnimationQueued() || gpCamera->mKind == kDemoCameraKind) show = false;
  }
  if (show) {
    const Vec& eye = gpCamera->mPosition;
    show = cameraUnderwater(eye.x, eye.y, eye.z);
  }
  // Only a change is traced, not every pass. The camera may be null here when the filter goes off,
  // so the actor's own position stands in.
  if (show != mShown) {
    traceMapObj("mapobj8", show ? "underwater-on" : "underwater-off", *this,
                         gpCamera != nullptr ? gpCamera->mPosition : mPosition);
    mShown = show;
  }
  if (!show) return;
  // The matrix is rebuilt only in the calc pass; other passes use the one stored in the model.
  if ((passFlags & kZSGPassCalc) != 0) {
    // inverse(view) x translation x scale: fixed in camera space.
    Mtx inverse, translation, scale, placed;
    // A view matrix that cannot be inverted returns 0, and identity then replaces the unusable
    // result.
    if (MTXInvertMatrix(context.view, inverse) == 0) MTXMakeIdentity(inverse);
    MTXMakeTranslation(translation, mPosition.x, mPosition.y, mPosition.z);
    MTXMakeScale(scale, mScale.x, mScale.y, mScale.z);
    // The view transform later cancels this inverse, leaving translation and scale alone. A
    // mPosition of (0, 0, -100) therefore stays 100 units in front of the eye wherever the camera
    // turns.
    MTXMultiplyMatrix(inverse, translation, placed);
    MTXMultiplyMatrix(placed, scale, mModel->mModel->mBaseMatrix);
  }
  mModel->perform(passFlags, &context);
}

// ---- The indirect model --------------------------------------------------------------------------

UnderwaterIndirectModel::UnderwaterIndirectModel(const char* name) : TSceneActor(name) {}

UnderwaterIndirectModel::~UnderwaterIndirectModel() { delete mModel; }

bool UnderwaterIndirectModel::setup() {
  delete mModel;
  mModel = createAnmModel(underwaterobj::kIndirectModel, underwaterobj::sharedAnimData(), 0, kLoaderFlags);
  if (mModel == nullptr || mModel->mModel == nullptr) {
    delete mModel;
    mModel = nullptr;
    OSPrintReport("[mapobj] %s: %s does not load; no underwater indirect model\n", underwaterobj::nameOf(*this),
                  underwaterobj::kIndirectModel);
    return false;
  }
  mModel->setBtk(underwaterobj::kIndirectAnim);
  // The cast gives null both when the name is not found and when it belongs to another type, so
  // the screen texture must be registered before this set-up runs.
  auto* screen = dynamic_cast<ScreenTexture*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
  // A missing screen copy is reported but is not a failure: the model stays loaded and setup()
  // still returns true.
  if (screen == nullptr || !screen->replaceFirstTexture(mModel->mModel->mModel)) {
    OSPrintReport("[mapobj] %s: no screen copy for the underwater indirect model's first texture\n",
                  underwaterobj::nameOf(*this));
  }
  return true;
}
