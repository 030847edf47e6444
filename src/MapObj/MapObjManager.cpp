/*
 * Loads the resources that map objects share in a stage, hands them out through one current
 * manager, and clips and freezes the managed actors. Constructing a MapObjManager makes it
 * current; load then fills the shared slots, and afterLoad replaces the clip distances that were
 * read and adds spare blocks. Both manager classes clip and freeze before the base class's pass,
 * so that pass sees this frame's clip state. Objects ask for tables through sharedMaterialTable,
 * which reports an absent one once. At the end of a stage, forgetMapObjStage clears the global
 * pointers without deleting anything.
 */
#include "MapObj/MapObjManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/Item.h"
#include "MapObj/Grass.h"
#include "MapObj/MapObjFlag.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjSwitch.h"
#include "MapObj/MapObjWave.h"
#include "MapObj/Shine.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelLoader.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/route.h"

MapObjManager* MapObjManager::sCurrent = nullptr;

namespace {

// Indexed by MapObjManager::MaterialTable, so the order must follow the enum: kFlower is 3 and
// entry 3 is flower.bmt. Too few paths would still compile and leave null entries at the end.
constexpr const char* kMaterialTablePaths[MapObjManager::kMaterialTableCount] = {
    "/scene/map/map/sky.bmt",           "/scene/mapObj/nozzleItem.bmt",      "/scene/mapObj/nozzleBox.bmt",
    "/scene/mapObj/flower.bmt",         "/scene/mapObj/ArrowBoard.bmt",      "/scene/mapObj/kibako.bmt",
    "/scene/mapObj/barrel.bmt",         "/scene/mapObj/BrickBlock.bmt",      "/scene/mapObj/WaterMelonBlock.bmt",
    "/scene/mapObj/rozere.bmt",         "/scene/mapObj/LeafBoat.bmt",        "/scene/mapObj/redarShip.bmt",
    "/scene/mapObj/SandBombBase.bmt",   "/scene/mapObj/mirror.bmt",
};
// Indexed by MapObjManager::DrawBuffer. The names are also search keys, by hash and by text, so a
// changed letter means the buffer is not found.
constexpr const char* kDrawBufferNames[MapObjManager::kDrawBufferCount] = {
    "DrawBuf StaticMapObj SunOpa",    "DrawBuf StaticMapObj SunXlu", "DrawBuf StaticMapObj ShadowOpa",
    "DrawBuf StaticMapObj ShadowXlu", "DrawBuf AfterIndirect Opa",   "DrawBuf AfterIndirect Xlu",
};
// The hill town's table belongs to its area only.
constexpr std::uint8_t kHillTownArea = 2;
constexpr std::uint32_t kJuiceBlocks = 10;

// Which missing tables were already said for the current manager.
std::uint32_t gMissingSaid = 0;

// Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0, where a cast
// would give 1065353216.0.
float readBeFloat(ZSPInputStream& stream) {
  const std::uint32_t bits = ZSGReadU32(stream);
  float f;
  static_assert(sizeof f == sizeof bits);
  __builtin_memcpy(&f, &bits, sizeof f);
  return f;
}

// Without a director the answer is 0, for which load takes neither the hill town's table nor a
// rope texture.
std::uint8_t directorArea() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mArea : 0;
}

// A template because the two managers declare their clip distances separately, with no common base
// that holds them.
template <class M>
void clipAndFreeze(M& manager, std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassCalc) == 0) return;
  if ((manager.mFlags & MapObjBaseManager::kFlagNoClip) == 0)
    manager.clipActors(context, manager.mClipFar, manager.mClipRadius);
  // Outside the flag test on purpose: kFlagNoClip stops the clip test but not the freezing.
  manager.freezeActorsOutsideArea();
}

}  // namespace

std::uint32_t countObjOfKind(const TActorManagerBase& manager, std::uint32_t kind) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < manager.mCount; ++i) {
    // Slots may be null, so the result can be lower than mCount.
    if (manager.mActors[i] != nullptr && manager.mActors[i]->mActorKind == kind) ++n;
  }
  return n;
}

// An absent file gives null without a message; only an image that the model loader refuses is
// reported.
Z3DMaterialTable* loadMaterialTable(const char* path) {
  void* image = ZCOFileLoader::getResourceByPath(path);
  if (image == nullptr) return nullptr;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  // All ones is the size lookup's failure value and must not reach the loader as a length.
  if (size == 0xFFFFFFFFu) return nullptr;
  Z3DMaterialTable* table = Z3DModelLoaderDataBase::loadMaterialTable(image, size, path);
  if (table == nullptr) OSPrintReport("[mapobj] %s refused; the objects keep their own materials\n", path);
  return table;
}

// ---- MapObjBaseManager ---------------------------------------------------------------------------

void MapObjBaseManager::load(ZSPInputStream& stream) {
  // The base class's fields come first in the stream, then far, then radius; another order would
  // read the wrong words.
  LiveManager::load(stream);
  mClipFar = readBeFloat(stream);
  mClipRadius = readBeFloat(stream);
}

void MapObjBaseManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  clipAndFreeze(*this, passFlags, context);
  TActorManagerBase::perform(passFlags, context);
}

// ---- MapObjManager -------------------------------------------------------------------------------

MapObjManager::MapObjManager(const char* name) : LiveManager(name) {
  sCurrent = this;
  // The bits belong to one manager, so a new stage reports its missing tables again.
  gMissingSaid = 0;
  fillMapObjDataKeys();
}

MapObjManager::~MapObjManager() {
  // A newer manager may already be current, and its pointer must survive this destructor.
  if (sCurrent == this) sCurrent = nullptr;
  delete mMapAnmModelData;
}

void MapObjManager::load(ZSPInputStream& stream) {
  LiveManager::load(stream);
  mClipFar = readBeFloat(stream);
  mClipRadius = readBeFloat(stream);
  // After a short record nothing shared is loaded, and on a first load the slots stay null.
  if (stream.hasError()) return;
  // A second load would otherwise leak the animation data of the first.
  delete mMapAnmModelData;
  mMapAnmModelData = new (std::nothrow) TAnmModelData();
  if (mMapAnmModelData != nullptr) mMapAnmModelData->load("/common/map", nullptr);
  for (std::uint32_t i = 0; i < kDrawBufferCount; ++i) {
    // The cast gives null both for a name that is not found and for an object of another type.
    mDrawBuffers[i] = dynamic_cast<TDrawBufObj*>(
        TNameRefFactory::searchRoot(TNameRef::hashName(kDrawBufferNames[i]), kDrawBufferNames[i]));
  }
  const std::uint8_t area = directorArea();
  for (std::uint32_t i = 0; i < kMaterialTableCount; ++i) {
    if (i == kHillTown && area != kHillTownArea) continue;
    mMaterialTables[i] = loadMaterialTable(kMaterialTablePaths[i]);
  }
  // The rope textures of the balance (area 9) and of the rope bridges (areas 4, 8 and 13).
  if (area == 9) mCogwheelRope = ZCOFileLoader::getResourceByPath("/scene/mapObj/cogwheel_rope.bti");
  if (area == 4 || area == 8 || area == 13)
    mBridgeRope = ZCOFileLoader::getResourceByPath("/scene/mapObj/mon_bri_rope.bti");
}

void MapObjManager::afterLoad() {
  TNameRef::afterLoad();
  // From here on the distances read by load no longer count; MapObjBaseManager keeps the ones it
  // read.
  mClipFar = kClipFar;
  mClipRadius = kClipRadius;
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  makeMapObjByName("NormalBlock", zero, zero, one);
  for (std::uint32_t i = 0; i < kJuiceBlocks; ++i) makeMapObjByName("JuiceBlock", zero, zero, one);
  char count[32];
  // Taken after the spare blocks were requested. A 32-bit count needs at most ten digits, so 32
  // bytes are ample.
  std::snprintf(count, sizeof count, "%u", static_cast<unsigned>(mCount));
  port::trace_object("mapobj-manager", count, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mClipFar, mClipRadius, 0.0f});
}

void MapObjManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  clipAndFreeze(*this, passFlags, context);
  TActorManagerBase::perform(passFlags, context);
}

bool MapObjManager::enterStaticSun(Z3DModelInstance* model) const {
  // Goes by the buffers' names and not by the pointers kept in mDrawBuffers.
  return entryModelToDrawBuffers(model, kDrawBufferNames[kSunOpa], kDrawBufferNames[kSunXlu]);
}

bool MapObjManager::enterStaticShadow(Z3DModelInstance* model) const {
  return entryModelToDrawBuffers(model, kDrawBufferNames[kShadowOpa], kDrawBufferNames[kShadowXlu]);
}

Z3DMaterialTable* sharedMaterialTable(MapObjManager::MaterialTable which) {
  const MapObjManager* manager = MapObjManager::current();
  Z3DMaterialTable* table = manager != nullptr ? manager->materialTable(which) : nullptr;
  // One bit for each table: kFlower is 3, so its bit is 0x8. The fourteen tables fit the 32-bit
  // word, and having no current manager counts as a missing table too.
  if (table == nullptr && (gMissingSaid & (1u << which)) == 0) {
    gMissingSaid |= 1u << which;
    OSPrintReport("[port] the stage has no %s; map objects that use it keep their own materials\n",
                  kMaterialTablePaths[which]);
  }
  return table;
}

// Clears pointers only. The stage's heap goes without destructors, so the clearing done in
// ~MapObjManager cannot be relied on here, and a pointer left set would lead into memory that is
// gone.
void forgetMapObjStage() {
  MapObjManager::forgetCurrent();
  MapObjFlagManager::forgetCurrent();
  MapObjGrassManager::forgetCurrent();
  MapObjPoleManager::forgetCurrent();
  // The item manager and its shared coin went with the stage's heap, and the shines with it.
  gpItemManager = nullptr;
  forgetShineTrace();
  // The newest object switch, which appearance points register with.
  gpLastObjSwitch = nullptr;
  // The sea wave too: its users answer height 0 until the next stage makes one.
  gpMapObjWave = nullptr;
  forgetMapObjRunTimeData();
}

// Null when the allocation fails, since the nothrow form does not throw.
TNameRef* makeMapObjManager(const char* defaultName) { return new (std::nothrow) MapObjManager(defaultName); }
TNameRef* makeMapObjBaseManager(const char* defaultName) { return new (std::nothrow) MapObjBaseManager(defaultName); }
