/*
 * Puts things into the goop layers rather than the visible scene, in two independent ways. One
 * object loads an animated model, advances it in the calculation pass and hands it to the current
 * TPollution in the entry pass. The other reads a list of layer and value pairs with an image for
 * each, then registers each usable entry as a stamp over its whole layer. That second job is
 * split: load() builds the list, and afterLoad() must follow it, because the stamps need the
 * stage's layers and their sizes. Failures are mostly reported by message and leave the object
 * inert.
 */
#include "MapObj/Polluter.h"
#include "MapObj/MapObjUtil.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Map/Pollution.h"
#include "MapObj/AnimsByName.h"
#include "MapObj/MapObjManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace polluterobj {

constexpr char kModelPath[] = "/scene/mapObj/%s.bmd";
// The layer number is padded to two digits, so layer 3 asks for pollute03.bti.
constexpr char kImagePath[] = "/scene/map/pollution/pollute%02d.bti";
// The joint, material-colour, texture-pattern and texture-matrix animations, not the TEV colours.
constexpr unsigned kAnimKinds = 1u << kAnmBck | 1u << kAnmBpk | 1u << kAnmBtp | 1u << kAnmBtk;

// Keeps a null name from reaching the %s of the messages below.
const char* nameOf(const TNameRef& object) { return object.mName != nullptr ? object.mName : "(unnamed)"; }

}  // namespace polluterobj

// ---- The polluter --------------------------------------------------------------------------------

PolluterBase::PolluterBase(const char* name) : MapObjBase(name) {}

PolluterBase::~PolluterBase() { delete mModel; }

void PolluterBase::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // A refused record or a missing model name ends here with mModel untouched, and perform() then
  // skips a null model.
  if (mRecordRefused || mMapObjName == nullptr) return;
  const MapObjManager* manager = MapObjManager::current();
  char path[96];
  // snprintf returns the length the full path needs, so a result of 96 or more means it was cut.
  // The fixed text takes 18 characters, so a name of 77 still fits beside the terminator and one
  // of 78 is refused.
  if (std::snprintf(path, sizeof path, polluterobj::kModelPath, mMapObjName) >= static_cast<int>(sizeof path)) {
    OSPrintReport("[mapobj] %s: the polluter's model name %.24s... is too long; it paints nothing\n",
                  polluterobj::nameOf(*this), mMapObjName);
    return;
  }
  // Frees the model of an earlier load, so loading again does not leak it.
  delete mModel;
  mModel = createAnmModel(path, manager != nullptr ? manager->mMapAnmModelData : nullptr, kModelFlags, kLoaderFlags);
  if (mModel == nullptr || mModel->mModel == nullptr) {
    OSPrintReport("[mapobj] %s: the polluter's model %s does not load; it paints nothing\n", polluterobj::nameOf(*this),
                  path);
    return;
  }
  startAnimsByName(mModel, mMapObjName, polluterobj::kAnimKinds);
  Z3DModelInstance* model = mModel->mModel;
  // The matrix and scale are set here and not touched by perform(), so a later change to mPosition
  // or mRotation does not move the model.
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                  degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  model->mScale = mScale;
  traceMapObj("mapobj8", "polluter", *this, mPosition);
}

void PolluterBase::perform(std::uint32_t passFlags, TGfxContext&) {
  if (mModel == nullptr || mModel->mModel == nullptr) return;
  // Calculation comes before entry, so when both flags arrive in one call the layers receive this
  // frame's pose.
  if ((passFlags & kZSGPassCalc) != 0) mModel->updateAndCalc();
  if ((passFlags & kZSGPassEntry) != 0) {
    if (TPollution* pollution = TPollution::current()) pollution->entryModel(mModel->mModel);
  }
}

// ---- The revival graffiti ------------------------------------------------------------------------

MapObjRevivalPollution::MapObjRevivalPollution(const char* name) : TNameRef(name) {}

MapObjRevivalPollution::~MapObjRevivalPollution() { delete[] mEntries; }

void MapObjRevivalPollution::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  // The old list is dropped and the count zeroed before reading, so every early return below
  // leaves an empty list that afterLoad() and the destructor can handle.
  delete[] mEntries;
  mEntries = nullptr;
  mEntryCount = 0;
  RevivalEntryFields fields[kMaxRevivalEntries];
  std::uint32_t count = 0;
  const char* why = nullptr;
  if (!readRevivalPollutionFields(stream, fields, &count, &why)) {
    OSPrintReport("[mapobj] %s: the revival graffiti's scene record %s (at most %u entries, layers below %u); "
                  "nothing comes back\n",
                  polluterobj::nameOf(*this), why, kMaxRevivalEntries, kMaxRevivalLayer);
    return;
  }
  if (count == 0) return;
  mEntries = new (std::nothrow) Entry[count];
  if (mEntries == nullptr) return;
  // Set only once the array exists, since afterLoad() trusts the count without testing mEntries.
  mEntryCount = static_cast<std::int32_t>(count);
  for (std::int32_t i = 0; i < mEntryCount; ++i) {
    Entry& e = mEntries[i];
    e.mLayer = fields[i].layer;
    e.mValue = fields[i].value;
    char path[64];
    std::snprintf(path, sizeof path, polluterobj::kImagePath, static_cast<int>(e.mLayer));
    // The entry is kept even when its image is null; afterLoad() skips it. The entry holds a plain
    // pointer, and deleting the list does not free the image.
    e.mImage = ZCOFileLoader::getResourceByPath(path);
    if (e.mImage == nullptr) {
      OSPrintReport("[mapobj] %s: entry %d's image %s is missing; that graffiti does not come back\n",
                    polluterobj::nameOf(*this), static_cast<int>(i), path);
    }
  }
}

void MapObjRevivalPollution::afterLoad() {
  TPollution* pollution = TPollution::current();
  for (std::int32_t i = 0; i < mEntryCount; ++i) {
    Entry& e = mEntries[i];
    // Reset first, so each continue below leaves the entry marked as unregistered.
    e.mStampIndex = -1;
    if (e.mImage == nullptr) continue;
    // Without goop the count is 0, so even layer 0 is turned away and pollution is not
    // dereferenced below.
    const std::int32_t layers = pollution != nullptr ? pollution->layerCount() : 0;
    if (e.mLayer >= layers) {
      OSPrintReport("[mapobj] %s: entry %d names goop layer %d, but the stage has %d; that graffiti does not "
                    "come back\n",
                    polluterobj::nameOf(*this), static_cast<int>(i), static_cast<int>(e.mLayer), static_cast<int>(layers));
      continue;
    }
    const TPollutionLayer* layer = pollution->layer(e.mLayer);
    // Starting at 0, 0 with the mask's own width and height makes the stamp cover the whole layer.
    const std::uint16_t index = pollution->addImageStamp(
        e.mLayer, 0, 0, static_cast<std::uint16_t>(layer->mMask.mWidth), static_cast<std::uint16_t>(layer->mMask.mHeight),
        e.mValue, e.mImage);
    // An index at or beyond the decal capacity means no stamp was obtained, so it is not stored.
    if (index >= pollution->mRenderer.mDecalCapacity) continue;
    e.mStampIndex = static_cast<std::int16_t>(index);
    traceMapObj("mapobj8", "revival-stamp", *this, Vec{static_cast<float>(e.mLayer), static_cast<float>(index), 0.0f});
  }
}

TNameRef* makePolluterBase(const char* defaultName) { return new (std::nothrow) PolluterBase(defaultName); }
TNameRef* makeMapObjRevivalPollution(const char* defaultName) {
  return new (std::nothrow) MapObjRevivalPollution(defaultName);
}
