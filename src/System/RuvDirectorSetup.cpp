// The in-stage director's one-time scene-graph set-up: story flags of the visit, the stage's
// factory, the common and stage scenes, the perform lists and the draw order; and the music-area
// and event-music helpers of the director's unit.
#include <cstring>
#include <new>

#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "Map/sky/Sun.h"
#include "MapObj/BathWater.h"
#include "Player/Ruvio.h"
#include "Screen/ConsoleStr.h"
#include "Screen/PauseMenu.h"
#include "Screen/ScrnFader.h"
#include "Screen/Talk2D.h"
#include "Sound/Bgm.h"
#include "Sound/MusicArea.h"
#include "Sound/RSound.h"
#include "Screen/CardLoad.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandIns.h"
#include "Strategic/EventWatcher.h"
#include "Strategic/screenfx/Silhouette.h"
#include "System/Application.h"
#include "System/AreaHelpers.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "System/FrameMeter.h"
#include "System/NameRefGen.h"
#include "System/ParamBlock.h"
#include "System/PlayerPad.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "System/SmallObjects.h"
#include "System/StageTables.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zstream/ZSPStream.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"

namespace {

// 0x0B is 1 + 2 + 8, the same values the perform lists use for movement, animation and drawing.
// ORed into an object's mPassMask, it starts that object hidden.
constexpr std::uint16_t kSetupHiddenBits = 0x0B;
// ORed into the pad's mMode for area 15 only, after linkStageObjects has reset the mode to 0.
constexpr std::uint16_t kSetupPadTitleMode = 0x20;
// The weights add up to 64 (8+8+10+12+10+8+8), which is full scale for the GX copy filter, so the
// copy blends neighbouring lines without changing brightness. The stages keep a pointer to this
// array, so it has to be static.
constexpr std::uint8_t kVerticalFilter[7] = {8, 8, 10, 12, 10, 8, 8};
constexpr ZTLRect kScreen = {0, 0, 640, 448};

// Here the path serves only for messages; the bytes were read by loadResources and arrive in
// gCommonSceneData.
constexpr char kCommonScene[] = "/data/scenecmn.bin";
// Looked up in the mounted volumes, unlike kPerformLists, which is read from the disc. A stage
// without this file is refused.
constexpr char kStageScene[] = "/scene/map/scene.bin";
// Optional: setupStage goes on to the scene when the archive has no tables.
constexpr char kStageTables[] = "/scene/map/tables.bin";
constexpr char kPerformLists[] = "/data/PerformLists.bin";

// Searches the whole tree from the root. The callers treat null as "no such object".
TNameRef* findAny(const char* name) { return TNameRefFactory::searchRoot(TNameRef::hashName(name), name); }

// Null covers two cases: no object of that name, or one of another type.
template <class T>
T* find(const char* name) {
  return dynamic_cast<T*>(findAny(name));
}

// Limits the search to the tree under `root`, but falls back to a search of everything when `root`
// is null.
TNameRef* findUnder(TNameRef* root, const char* name) {
  return root != nullptr ? root->search(TNameRef::hashName(name), name) : findAny(name);
}

// An object the stage cannot be built without; a missing one refuses the stage with a message that
// names the files it should have come from.
template <class T>
T* require(const char* name, bool& ok) {
  // `ok` is only ever cleared here, never set. A row of calls can therefore share one flag and
  // report each missing name before the caller tests it.
  T* object = find<T>(name);
  if (object == nullptr) {
    OSPrintReport("[port] TRuvDirector: the stage's scenes (%s, %s) lack \"%s\"; the stage is not built\n",
                  kCommonScene, kStageScene, name);
    ok = false;
  }
  return object;
}

// The rectangle is given as left, top, right, bottom, so a top greater than the bottom makes y
// point up. Null when memory runs out, which append and add accept.
TOrthoProj* newOrtho(float nearZ, float farZ, float left, float top, float right, float bottom) {
  auto* ortho = new (std::nothrow) TOrthoProj();
  if (ortho == nullptr) return nullptr;
  ortho->mNearZ = nearZ;
  ortho->mFarZ = farZ;
  const ZSGOrthoRect rect = {left, top, right, bottom};
  ortho->setOrthoRect(&rect);
  return ortho;
}

// Ignores a null on either side, so results of find and of a non-throwing new can be passed in
// unchecked.
void append(TViewObjPtrListT* group, TViewObj* child) {
  if (group != nullptr && child != nullptr) group->append(child);
}

// Queues `object` to be performed with `passFlags`. One object may be added several times with
// different flags, and entries run in the order added, so the order of calls is the draw order.
void add(PerformList* list, TViewObj* object, std::uint32_t passFlags) {
  if (list != nullptr && object != nullptr) list->add(object, passFlags);
}

// One object made by the factory from the block at the start of `data` and loaded from it; null
// (with a message naming the file) when the block is refused or of no known type.
// The object joins `parent` before it loads, so that what it holds finds what it holds (map
// objects their managers) by a search from the root; it leaves again when it cannot be loaded.
TNameRef* loadOneObject(const void* data, std::uint32_t size, const char* file, TViewObjPtrListT* parent) {
  const TCubeLoadSource source(file);  // a box record that cannot be read names the file
  ZSPMemoryInputStream stream(data, static_cast<std::int32_t>(size));
  ZSPMemoryInputStream sub;
  // Makes the object from the block's header and leaves `sub` on the block's contents, which the
  // object then loads itself from.
  TNameRef* object = TNameRef::createFromStream(stream, sub);
  if (object != nullptr) {
    const auto at = parent->mChildren.pushBack(object);
    object->load(sub);
    // Takes the object out of the parent's list again, so that later searches and passes don't
    // reach a half-loaded object.
    if ((stream.hasError() || sub.hasError()) && at != parent->mChildren.end()) parent->mChildren.erase(at);
  }
  // Both streams are tested, since the object is created from one and loaded from the other, and
  // either may run short.
  if (object == nullptr || stream.hasError() || sub.hasError()) {
    OSPrintReport("[port] TRuvDirector: %s is not a scene this game can load\n", file);
    return nullptr;
  }
  return object;
}

// A draw buffer with the draw mode and bucket count of the scene's buffer `like`, in the root group;
// the scene's buffer itself when it has none or there is no memory for another (with a message).
TViewObj* markBuffer(TViewObjPtrListT* root, const char* like, const char* name) {
  // The model buffer supplies only its mode and size; packets are not shared unless the fallback
  // returns the model itself.
  auto* model = find<TDrawBufObj>(like);
  if (model == nullptr || model->mBuffer == nullptr) return find<TViewObj>(like);
  auto* buffer = new (std::nothrow) TDrawBufObj(model->mDrawMode, model->mBucketCount, name);
  // The wrapper may exist while its inner buffer could not be allocated, so both are tested.
  // Deleting a null wrapper is harmless.
  if (buffer == nullptr || buffer->mBuffer == nullptr) {
    delete buffer;
    OSPrintReport("[port] TRuvDirector: no memory for \"%s\"; the talk cursor shares \"%s\"\n", name, like);
    return model;
  }
  append(root, buffer);
  return buffer;
}

std::int32_t shineCount() { return TFlagStore::instance()->getValue(0x40000); }

}  // namespace

// Has to run before any scene is loaded, because the factory turns the blocks of a scene into
// objects. Neither allocation is checked here; setupStage tests both right after the call.
void TRuvDirector::createStageFactory() {
  TNameRefFactory::setInstance(new (std::nothrow) TRuvNameRefGen());
  gLightManager = new (std::nothrow) TLightManager(kNameLightManager);
}

// Works only once setupStage has made mEventGroup; before that the append does nothing.
void TRuvDirector::addEventWatcher(EventWatcher* watcher) { append(mEventGroup, watcher); }

// Story flags that choose the hub's start camera, set once per visit.
static void setVisitFlags(TRuvDirector& director) {
  // setBit takes the value first and the flag second, while setValue takes the flag first:
  // setBit(1, 0x50003) sets flag 0x50003, and setValue(0x60003, kind) stores `kind` under 0x60003.
  TFlagStore& flags = *TFlagStore::instance();
  const std::uint8_t area = gApplication.mCurArea;
  const std::uint8_t scenario = gApplication.mCurScenario;
  if (area == 5 && scenario == 3) flags.setBit(1, 0x50003);
  // Everything below concerns area 1 alone.
  if (area != 1) return;
  flags.setBit(0, 0x3000D);
  flags.setBit(0, 0x30005);
  // 0x30003 remembers an earlier visit. The first time through it is set and the hub camera asked
  // for; later visits set 0x30000 instead.
  if (flags.getBit(0x30003)) {
    flags.setBit(1, 0x30000);
  } else {
    flags.setBit(1, 0x30003);
    director.mEntryFlags |= TRuvDirector::kEntryHubCamera;
  }
  const std::int32_t shines = shineCount();
  switch (scenario) {
    case 0:
    case 1:
    case 7:
    case 9:
      director.mEntryFlags |= TRuvDirector::kEntryHubCamera;
      break;
    case 5:
      // The two tests are independent. With 5 shines and neither 0x10386 nor 0x10387 set, both
      // 0x50001 and 0x50002 are set; with 3 or 4 only the first is.
      if (!flags.getBit(0x10386) && shines >= 3) {
        flags.setBit(1, 0x50001);
        director.mEntryFlags |= TRuvDirector::kEntryHubCamera;
      }
      if (!flags.getBit(0x10387) && shines >= 5) {
        flags.setBit(1, 0x50002);
        director.mEntryFlags |= TRuvDirector::kEntryHubCamera;
      }
      break;
    case 8: {
      // The cases are tried in order and the first match wins. With 30 shines, flag 0x1038F set,
      // item (1, 1) held and item (1, 0) not, the first two fail and kind becomes 3. Kind 1 needs
      // shine 33 but no number of shines.
      std::int32_t kind = 0;
      if (!flags.getBit(0x1038F) && flags.hasShine(33)) {
        kind = 1;
      } else if (!flags.hasAreaNozzleItem(1, 1) && flags.getBit(0x1038F) && shines >= 25) {
        kind = 2;
      } else if (!flags.hasAreaNozzleItem(1, 0) && flags.hasAreaNozzleItem(1, 1) && shines >= 30) {
        kind = 3;
      }
      if (kind != 0) director.mEntryFlags |= TRuvDirector::kEntryHubCamera;
      // Replaces the 1 that setupStage stored under this number beforehand; with no match it
      // becomes 0.
      flags.setValue(0x60003, kind);
      // From 20 shines on the hub camera is used even when no case matched, so below 20 only a
      // nonzero kind asks for it here.
      if (shines >= 20 && kind == 0) director.mEntryFlags |= TRuvDirector::kEntryHubCamera;
      if (shines >= 20) flags.setBit(1, 0x50004);
      break;
    }
    case 2:
      // Sets the same flag as scenario 8 does at 20 shines, but leaves the camera request alone.
      if (shines >= 20) flags.setBit(1, 0x50004);
      break;
    default:
      break;
  }
}

// Builds the stage in a fixed order: flags, factory, common scene, stage files, then lists and
// links that find their objects by name. Returns 0 when the stage is ready and 1 when it is
// refused.
std::int32_t TRuvDirector::setupStage() {
  TFlagStore& flags = *TFlagStore::instance();
  flags.clearStageFlags();
  // A default that must be written before setVisitFlags, which overwrites it for area 1, scenario
  // 8.
  flags.setValue(0x60003, 1);
  setVisitFlags(*this);
  // One flag per area group, counted up from the base: group 0 sets 0x103A5, group 3 sets 0x103A8.
  flags.setBit(1, 0x103A5 + static_cast<std::uint32_t>(getAreaGroup(gApplication.mCurArea)));

  RSMainProc::selectStageMusic(mArea, mScenario);
  if (RSound* sound = RSound::instance()) {
    // The flag lets this wave load run once for as long as it stays set; later set-ups only resume
    // the sounds.
    if (!flags.getBit(0x30007)) {
      flags.setBit(1, 0x30007);
      sound->loadSceneWave(0x100);
    }
    sound->resumeGameSounds();
  }

  // Stays null until the tree is complete, so a refused scene never becomes the move root.
  mMoveRoot = nullptr;
  selectStartMarker();
  createStageFactory();
  TNameRefFactory* factory = TNameRefFactory::instance();
  if (factory == nullptr || gLightManager == nullptr) return 1;
  // The parameter archives stay bound while objects load. Each way out from here, early return
  // included, has to unbind them.
  TParamBlock::bindArchives();

  // The common scene, then the stage's tables and scene under its game objects.
  TNameRef* common = nullptr;
  if (gCommonSceneData != nullptr) {
    ZSPMemoryInputStream stream(gCommonSceneData, static_cast<std::int32_t>(gCommonSceneSize));
    // The returned object is the top of the tree that all searches by name go through from here
    // on.
    common = factory->loadRoot(stream);
  }
  if (common == nullptr) {
    OSPrintReport("[port] TRuvDirector: %s is not a scene this game can load\n", kCommonScene);
    TParamBlock::unbindArchives();
    return 1;
  }
  auto* root = find<TViewObj>("Root View Obj");
  // Everything the stage adds hangs under this group, so without it none of the stage files are
  // loaded.
  auto* gameObjects = dynamic_cast<TViewObjPtrListT*>(findUnder(root, kNameGameObjects));
  bool ok = true;
  if (gameObjects == nullptr) {
    OSPrintReport("[port] TRuvDirector: %s lacks \"Root View Obj\" or its game objects; the stage is not built\n",
                  kCommonScene);
    ok = false;
  }
  auto* measure = new (std::nothrow) TViewObjPtrListT(kNameMeasureGroup);
  if (ok) {
    append(gameObjects, gParticleManager);
    append(gameObjects, newOrtho(-1.0f, 1.0f, 0.0f, 0.0f, getVirtualScreenWidth(), getVirtualScreenHeight()));
    append(gameObjects, measure);
    static constexpr struct {
      const char* name;
      std::uint32_t rgba;
    } kMarkers[] = {
        {"Mirror Draw SnapTime", 0xFFFFFFFF},    {"Pollution Check SnapTime", 0xFF00FFFF},
        {"Pollution Draw SnapTime", 0x0000FFFF}, {"Map Draw SnapTime", 0xFFFFFFFF},
        {"MapObj Draw SnapTime", 0x0000FFFF},    {"Player Draw SnapTime", 0xFF00FFFF},
        {"Water Draw SnapTime", 0xFF00FFFF},     {"Sky Draw SnapTime", 0xFFFF00FF},
        {"PollutionModel Draw SnapTime", 0xFF00FFFF}, {"Shadow Draw SnapTime", 0xFF0000FF},
        {"Silhouette Draw SnapTime", 0x000000FF}, {"Chara Draw SnapTime", 0xFFFFFFFF},
        {"Indirect Draw SnapTime", 0x00FF00FF},  {"Particle Draw SnapTime", 0xFFFFFFFF},
    };
    for (const auto& marker : kMarkers) append(measure, new (std::nothrow) TSnapTimeMarker(marker.rgba, marker.name));

    // The rail graphs are handed over before the scene file is loaded. A stage without rails
    // passes null and size 0.
    if (gConductor != nullptr) {
      void* rails = ZCOFileLoader::getResourceByPath("/scene/map/scene.ral");
      std::uint32_t size = rails != nullptr ? ZCOFileLoader::getResourceSize(rails, nullptr) : 0;
      // 0xFFFFFFFF is the answer for an unknown resource and must not be taken for a length of 4
      // GiB.
      if (size == 0xFFFFFFFF) size = 0;
      gConductor->createRailGraphGroup(rails, size);
    }
    // The tables go first, so their objects are already in the tree when those of the scene load
    // and search for them.
    for (const char* file : {kStageTables, kStageScene}) {
      void* data = ZCOFileLoader::getResourceByPath(file);
      if (data == nullptr) {
        // Comparing pointers is enough, as the loop runs over these very arrays.
        if (file == kStageScene) {
          OSPrintReport("[port] TRuvDirector: the scene archive has no %s\n", file);
          ok = false;
        }
        continue;
      }
      TNameRef* object = loadOneObject(data, ZCOFileLoader::getResourceSize(data, nullptr), file, gameObjects);
      if (object == nullptr) {
        ok = false;
        break;
      }
    }
  }
  if (ok) {
    // 660 * 0.91346145 / 448 is about 1.3457, slightly wider than 4:3.
    if (gpCamera != nullptr) gpCamera->mAspect = 660.0f * 0.91346145f / 448.0f;
    // The group has to exist before the watchers are made, since they are appended to it.
    mEventGroup = new (std::nothrow) TViewObjPtrListT(kNameEventGroup);
    append(gameObjects, mEventGroup);
    makeStageEventWatchers(mEventGroup);
  }
  // From here the clean-up runs for a failed stage too, which is why `ok` is tested only after it.
  // The order matters: unbind, then unmount, then free the tail that holds the params image and
  // its archive object.
  TParamBlock::unbindArchives();
  if (auto* params = dynamic_cast<ZCOMemArchive*>(ZCOFileLoader::volumeByName("params"))) params->unmountImage();
  if (ZCOHeap* heap = ZCOHeap::currentHeap()) heap->freeTail();
  if (!ok) return 1;

  // Called once the whole tree is in place, stage objects and event watchers included, so that
  // objects can look each other up whatever their order in the files.
  common->afterLoad();
  if (gConductor != nullptr) {
    gConductor->initRailGraphs();
    gConductor->initManagerLinks();
  }
  auto* normalScene = dynamic_cast<TViewObjPtrListT*>(findUnder(root, kNameNormalScene));
  // Falls back to the root, so the conductor and light manager are still attached when the scene
  // has no such group.
  if (normalScene == nullptr) normalScene = dynamic_cast<TViewObjPtrListT*>(root);
  append(normalScene, gConductor);
  gLightManager->setupSets();
  append(normalScene, gLightManager);
  if (gpCamera != nullptr) gpCamera->initTargetActors();
  // Must be set before setupDisplayList, which attaches its particle viewport to mMoveRoot.
  mMoveRoot = root;

  auto* rootGroup = dynamic_cast<TViewObjPtrListT*>(root);
  append(rootGroup, new (std::nothrow) TViewObjPtrListT("PERF Event Group"));
  // Used twice: with flag 8 in the frame set-up list and with 0x100 near the end of the GX post
  // list.
  auto* frameSetup = new (std::nothrow) TFrmGXSet(mDisplay);

  // Objects the rest of the set-up cannot do without.
  auto* drawBuffers = require<TViewObj>("Draw Buffer Group", ok);
  // Several results are dropped on purpose: the call only proves that the object is there, and
  // later steps look it up again by name.
  require<TDrawBufObj>("DrawBuf Sky Opa", ok);
  require<TDrawBufObj>("DrawBuf Sky Xlu", ok);
  require<TDrawBufObj>("DrawBuf Graffito", ok);
  auto* normalStage = require<TEfbCtrlTex>(kNameNormalSceneStage, ok);
  auto* viewport = require<TViewport>(kNameNormalSceneViewport, ok);
  auto* mirrorStage = require<TEfbCtrlTex>(kNameMirrorStage, ok);
  require<TViewObj>(kNameMirrorCamera, ok);
  require<TViewObj>(kNameScreenTexture, ok);
  require<TViewObj>(kNameTalkCursor, ok);
  require<TViewObj>(kNameConsole, ok);
  require<TViewObj>(kNameShineFader, ok);
  require<TViewObj>(kNameGuideScreen, ok);
  require<TViewObj>(kNamePauseMenu, ok);
  require<TViewObj>(kNameTalkDisplay, ok);
  require<TViewObj>(kNameDataLoad, ok);
  // Tested after the whole row, so one run of the log names all the missing objects.
  if (!ok || rootGroup == nullptr || frameSetup == nullptr) return 1;

  // The sort modes of the sky and graffito packet buffers belong to the model library's buffers;
  // the light manager adds its sets' buffers to the draw-buffer group.
  gLightManager->addDrawBuffers(drawBuffers);
  mFrameSetupList->add(frameSetup, 8);

  if (setupGraffitoLists(rootGroup) != 0) return 1;
  setupMirrorStage();
  // Adds bits to those the scene file gave this stage, where setupMirrorStage replaces the flags
  // outright.
  normalStage->mControlFlags = static_cast<std::uint16_t>(normalStage->mControlFlags | 0x122F);
  normalStage->mVerticalFilter = kVerticalFilter;
  normalStage->setRect(kScreen);
  viewport->mRect = kScreen;
  (void)mirrorStage;

  // The perform lists of the disc.
  std::uint32_t size = 0;
  void* lists = ZCODvdRipper::readPathToMemory(kPerformLists, nullptr, 0, 0, nullptr, 1, 0, nullptr, &size);
  // The file holds one object with the lists inside it. It joins the game objects, which is what
  // lets the searches below find them.
  TNameRef* listObject = lists != nullptr ? loadOneObject(lists, size, kPerformLists, gameObjects) : nullptr;
  if (listObject == nullptr) {
    if (lists == nullptr) OSPrintReport("[port] TRuvDirector: %s could not be read\n", kPerformLists);
    return 1;
  }
  // A list absent from the file stays null, and add then skips whatever is meant for it.
  mMovementList = find<PerformList>("PerformList Movement");
  mCalcList = find<PerformList>("PerformList CalcAnim");
  mGXList = find<PerformList>("PerformList GX");
  mSilhouetteList = find<PerformList>("PerformList Silhouette");
  mGXPostList = find<PerformList>("PerformList GX Post");
  mShineMovementList = find<PerformList>("Shine PfLst Mov");
  mShineCalcList = find<PerformList>("Shine PfLst Anm");

  // Comes before the searches below because it creates the sun glow and the lens flare; the other
  // way round both would be null and never move.
  setupPostList(root);
  auto* composite = find<TViewObj>(kNameComposite3);
  auto* specular = find<TViewObj>(kNameSpecularScene);
  auto* glow = find<TViewObj>(kNameSunGlow);
  auto* flare = find<TViewObj>(kNameLensFlare);
  auto* cursor = find<TViewObj>(kNameTalkCursor);
  // Flag 1 goes with the movement list and 2 with the animation list, so the same objects are
  // entered in both.
  add(mMovementList, composite, 1);
  add(mMovementList, specular, 1);
  // Glow and flare are made together by setupPostList, so the flare stands for the pair.
  if (flare != nullptr) {
    add(mMovementList, glow, 1);
    add(mMovementList, flare, 1);
  }
  add(mMovementList, cursor, 1);
  add(mCalcList, composite, 2);
  add(mCalcList, specular, 2);
  if (flare != nullptr) {
    add(mCalcList, glow, 2);
    add(mCalcList, flare, 2);
  }
  add(mCalcList, cursor, 2);
  add(mCalcList, find<TViewObj>(kNameTargetArrow), 2);

  // The post list already holds its drawing entries by now, so the two additions after this run
  // behind them.
  setup2DList();
  add(mGXPostList, standin::mpPlayerListView(), 8);
  add(mGXPostList, frameSetup, 0x100);
  setupDisplayList();
  linkStageObjects();
  return 0;
}

// With at least one pollution model, one check pass and one pass per layer are queued. Otherwise
// only the bath water's view is, if there is one.
std::int32_t TRuvDirector::setupGraffitoLists(TViewObj* root) {
  auto* rootGroup = dynamic_cast<TViewObjPtrListT*>(root);
  TPollution* pollution = TPollution::current();
  if (pollution != nullptr && pollution->mModelCount > 0) {
    auto* group = find<TViewObj>(kNameGraffitoGroup);
    auto* pass = new (std::nothrow) TPollutionPass(pollution);
    // Inside the graffito group the goop gets every pass the group gets, in the display list too.
    if (auto* graffito = dynamic_cast<TViewObjPtrListT*>(group); graffito != nullptr && pass != nullptr) {
      graffito->append(pass);
    } else {
      // Without a graffito group the goop pass hangs on the root and takes the group's place in
      // the passes below.
      append(rootGroup, pass);
      group = pass;
    }
    auto* drawInit = find<TViewObj>("KVR Draw Init");
    auto addPass = [&](PerformList* list, std::uint32_t width, std::uint32_t height, void* image,
                       std::uint32_t groupFlags, const char* name) {
      // Each pass is a closed sequence: the target with 0x80, viewport, projection, draw state,
      // the group itself, then the target again with 8. The same target object brackets the
      // drawing. If one of its three objects cannot be allocated, the pass is left out whole.
      auto* efb = new (std::nothrow) TEfbCtrlTex(name);
      auto* view = new (std::nothrow) TViewport({0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)},
                                                "graffito");
      auto* ortho = newOrtho(-1.0f, 1.0f, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
      if (efb == nullptr || view == nullptr || ortho == nullptr) return;
      efb->mImage = image;
      efb->mWidth = width;
      efb->mHeight = height;
      if (image != nullptr) efb->mFormat = 40;
      efb->setRect({0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
      append(rootGroup, efb);
      add(list, efb, 0x80);
      add(list, view, 8);
      add(list, ortho, 0x10);
      add(list, drawInit, 8);
      add(list, group, groupFlags);
      add(list, efb, 8);
    };
    // The check pass has no image of its own, so mFormat keeps its default.
    addPass(mGraffitoCheckList, 512, 512, nullptr, 0x1000000, "graffito check");
    for (std::int32_t i = 0; i < pollution->mModelCount; ++i) {
      TPollutionLayer* layer = pollution->layer(i);
      // A layer without texels has nowhere to put its picture and gets no pass.
      if (layer == nullptr || layer->mTexels == nullptr) continue;
      // The layer number travels in bits 16 to 23 of the flags: layer 3 gives 0x2030008. The mask
      // with 0xFF keeps larger numbers from spilling into the bits above.
      addPass(mGraffitoList, static_cast<std::uint32_t>(layer->mMask.mWidth), static_cast<std::uint32_t>(layer->mMask.mHeight),
              layer->mTexels,
              0x2000008u | static_cast<std::uint32_t>(i & 0xFF) << 16, "graffito");
    }
    return 0;
  }
  if (auto* water = find<BathWater>(kNameBathWater)) add(mGraffitoList, &water->mView, 8);
  return 0;
}

void TRuvDirector::setupMirrorStage() {
  auto* stage = find<TEfbCtrlTex>(kNameMirrorStage);
  // setupStage has already insisted on this object, so the test matters only for a call from
  // elsewhere.
  if (stage == nullptr) return;
  stage->mControlFlags = 0x228;
  stage->mVerticalFilter = kVerticalFilter;
  // The mirror camera's texture belongs to the map; its size gives the rectangle once it exists.
}

void TRuvDirector::setupPostList(TViewObj* root) {
  auto* rootGroup = dynamic_cast<TViewObjPtrListT*>(root);
  PerformList* list = mGXPostList;
  // The display target frames the whole list: added first with 0x80 and last with 8, with
  // everything drawn in between.
  auto* display = new (std::nothrow) TEfbCtrlDisp("stageDisp");
  if (display != nullptr) display->setRect(kScreen);
  append(rootGroup, display);
  auto* composite = find<TViewObj>(kNameComposite3);
  auto* specular = find<TViewObj>(kNameSpecularScene);
  TViewObj* glow = nullptr;
  TViewObj* flare = nullptr;
  // The normal sun takes precedence: if both models are present the glow is made with 0, and with
  // 1 for a sunset alone.
  const bool sun = findAny(kNameSunModel) != nullptr;
  if (sun || findAny(kNameSunsetModel) != nullptr) {
    glow = new (std::nothrow) TSunGlow(sun ? 0 : 1, kNameSunGlow);
    flare = new (std::nothrow) TSunLensFlare(kNameLensFlare);
    append(rootGroup, glow);
    append(rootGroup, flare);
  }
  TOrthoProj* centred = nullptr;
  // This projection has its origin in the middle of the screen, x from -320 to 320 and y up to
  // 224. It is made only when something will use it.
  if (glow != nullptr || flare != nullptr || specular != nullptr) {
    centred = newOrtho(-1.0f, 1.0f, -320.0f, 224.0f, 320.0f, -224.0f);
    append(rootGroup, centred);
  }
  TOrthoProj* screen = newOrtho(10.0f, 300000.0f, 0.0f, 0.0f, 640.0f, 448.0f);
  append(rootGroup, screen);
  auto byName = [&](const char* name, std::uint32_t passFlags) { add(list, find<TViewObj>(name), passFlags); };
  add(list, display, 0x80);
  auto* screen2D = new (std::nothrow) TViewport(kScreen, "Screen 2D");
  append(rootGroup, screen2D);
  add(list, screen2D, 8);
  add(list, screen, 0x10);
  add(list, composite, 8);
  if (centred != nullptr) {
    add(list, centred, 0x10);
    // A buffer is entered before the objects that fill it and again with 8 after them, which draws
    // what they left in it. Moving an object outside that pair would lose its packets.
    byName("Z3D System Set View Mtx", 4);
    byName("DrawBuf LensFlare", 0x480);
    add(list, specular, 0x204);
    add(list, glow, 0x204);
    byName("KVR Draw Init", 8);
    byName("DrawBuf LensFlare", 8);
    if (flare != nullptr) {
      // The flare is gathered under the scene camera, not the centred projection, so the camera
      // and view matrix are set again and the buffer goes round a second time.
      byName("camera 1", 0x10);
      byName("Z3D System Set View Mtx", 4);
      byName("DrawBuf LensFlare", 0x80);
      add(list, flare, 0x204);
      byName("KVR Draw Init", 8);
      byName("DrawBuf LensFlare", 8);
    }
  }
  // The talk cursor and the target arrow go into buffers of their own, made like the characters':
  // a display frame draws the characters' buffers as the logic frame filled them and then runs
  // this list again, so emptying those here would leave every later picture without them.
  TViewObj* marksOpa = markBuffer(rootGroup, "DrawBuf ChrOpa", "DrawBuf Marks Opa");
  TViewObj* marksXlu = markBuffer(rootGroup, "DrawBuf ChrXlu", "DrawBuf Marks Xlu");
  byName("camera 1", 0x10);
  byName("Z3D System Set View Mtx", 4);
  add(list, marksOpa, 0x480);
  add(list, marksXlu, 0x480);
  byName(kNameTalkCursor, 0x204);
  byName(kNameTargetArrow, 0x204);
  byName("KVR Draw Init", 8);
  // Opaque packets come before translucent ones, so that blending works over finished pixels.
  add(list, marksOpa, 8);
  add(list, marksXlu, 8);
  TOrthoProj* ortho2D = newOrtho(-1.0f, 1.0f, 0.0f, 0.0f, 640.0f, 448.0f);
  // 600 units wide (0 to 600) and 448 high (16 to 464), stretched over a 640 by 448 viewport, so
  // the HUD is drawn about 7 percent wider than its units.
  TOrthoProj* hud = newOrtho(-500.0f, 500.0f, 0.0f, 16.0f, 600.0f, 464.0f);
  append(rootGroup, ortho2D);
  append(rootGroup, hud);
  add(list, ortho2D, 0x10);
  byName("Group 2D 2", 8);
  add(list, hud, 0x10);
  byName("Group 2D", 8);
  // Set again so that the guide starts from this projection whatever "Group 2D" left behind.
  add(list, hud, 0x10);
  byName("Guide", 8);
  add(list, display, 8);
}

void TRuvDirector::setup2DList() {
  auto* group2D = find<TViewObjPtrListT>("Group 2D");
  // As a child of "Group 2D" the screen emitters are moved by the list below and drawn with the
  // group in the post list.
  append(group2D, new (std::nothrow) EmitterViewObj(gScreenEmitters, "<EmitterViewObj>"));
  // 3 is 1 + 2: movement and animation in one entry.
  for (const char* name : {"Group 2D", "Group 2D 2", "Guide"}) add(m2DList, find<TViewObj>(name), 3);
}

// Queues the scene in drawing order. For the sky, the map and the characters the pattern is the
// same: the buffers with 0x480, then the groups that fill them with 0x204.
void TRuvDirector::setupDisplayList() {
  PerformList* list = mDisplayList;
  auto byName = [&](const char* name, std::uint32_t passFlags) { add(list, find<TViewObj>(name), passFlags); };
  byName("camera 1", 0x10);
  byName("Z3D System Set View Mtx", 4);
  byName("DrawBuf Sky Opa", 0x480);
  byName("DrawBuf Sky Xlu", 0x480);
  byName(kNameSkyGroup, 0x204);
  byName("DrawBuf MapOpa", 0x480);
  byName("DrawBuf MapXlu", 0x480);
  byName(kNameMapGroup, 0x204);
  byName(kNameMirrorModels, 0x204);
  byName(kNameDrawBufMapPrioOpa, 0x480);
  byName(kNameDrawBufMapPrioXlu, 0x480);
  // The map is entered twice with different high bits, each time after its own pair of priority
  // buffers, so the two parts end up in separate buffers.
  byName(kNameMap, 0x4000200);
  byName(kNameDrawBufMapPrio2Opa, 0x480);
  byName(kNameDrawBufMapPrio2Xlu, 0x480);
  byName(kNameMap, 0x2000200);
  byName("DrawBuf Graffito", 0x480);
  byName(kNameGraffitoGroup, 0x204);
  byName(kNameLightManager, 0x400);
  byName("DrawBuf ChrOpa", 0x480);
  byName("DrawBuf ChrXlu", 0x480);
  byName(kNameManagerGroup, 0x204);
  byName(kNameConductor, 0x204);
  add(list, standin::mpPuppetResetAll(), 0x204);
  auto* particles = new (std::nothrow) TViewport(kScreen, "vp WParticle 2");
  if (auto* root = dynamic_cast<TViewObjPtrListT*>(mMoveRoot)) append(root, particles);
  add(list, particles, 8);
  // Camera 1 is entered again after the particle viewport, ahead of the water, splash and question
  // managers.
  byName("camera 1", 0x10);
  byName(kNameWaterManager, 4);
  byName(kNameSplashManager, 4);
  byName(kNameQuestionManager, 4);
  // Stages without an indirect scene skip its buffer as well.
  if (findAny(kNameIndirectScene) != nullptr) {
    byName("DrawBuf Indirect", 0x480);
    byName(kNameIndirectScene, 0x40000204);
  }
  byName("camera 1", 0x10);
  byName("Z3D System Set View Mtx", 4);
  // The player group runs three times in a row, with the ordinary 0x204 pass between two passes of
  // its own. Keep the three in this order.
  byName(kNamePlayerGroup, 0x10000000);
  byName(kNamePlayerGroup, 0x204);
  byName(kNamePlayerGroup, 0x8000000);
}

// Last step of the set-up: it ties the finished tree to the director's fields, the pads, the GPU
// tokens and the sound, then runs two lists once. It finds objects by name and so needs everything
// above to be loaded.
void TRuvDirector::linkStageObjects() {
  mEventTable = find<TNameRef>(kNameEventTable);
  if (auto* table = dynamic_cast<EventTable*>(mEventTable)) {
    for (std::uint32_t i = 0; i < table->size(); ++i) {
      StageEventInfo& record = table->at(i);
      // The second string of a record names its target. Records with no name or an unknown one are
      // skipped and stay unbound.
      const char* target = record.mStrings[1];
      if (target == nullptr) continue;
      TNameRef* object = findAny(target);
      if (object == nullptr) continue;
      // Only live actors can store the index of their record, but any object found is bound to it.
      if (auto* actor = dynamic_cast<TLiveActor*>(object)) actor->mEventIndex = static_cast<std::uint16_t>(i);
      record.mBound = object;
    }
  }
  // May be null; the calls below pass it on as it is, and only writes through it are guarded.
  TPlayerPad* pad = mPads != nullptr ? mPads[0] : nullptr;
  if (gPlayerCurrent != nullptr) gPlayerCurrent->mPad = pad;
  if (gpCamera != nullptr) gpCamera->setPad(pad);

  mTalkCursor = find<TalkCursor>(kNameTalkCursor);
  mConsole = find<TKXConsole2>(kNameConsole);
  // The console starts hidden and appears once these bits are cleared.
  if (mConsole != nullptr) mConsole->mPassMask = static_cast<std::uint16_t>(mConsole->mPassMask | kSetupHiddenBits);
  mShineFader = find<ShineFader>(kNameShineFader);
  if (mShineFader != nullptr) {
    // The shine's fade runs 120 steps after a hold of 5.33 times as many.
    mShineFader->mFrameRate = 120.0f;
    mShineFader->setColor(0xD2D2D2FFu);
  }
  mSunglassFader = find<SunGlass>(kNameSunglassFader);
  mGuide = find<Guide>(kNameGuideScreen);
  mPauseMenu = find<TPauseMenu>(kNamePauseMenu);
  mTalkDisplay = find<TTalk2D2>(kNameTalkDisplay);
  mDataLoad = find<TCardLoad>(kNameDataLoad);
  if (mPauseMenu != nullptr) mPauseMenu->setPad(pad);
  if (mTalkDisplay != nullptr) mTalkDisplay->setPad(pad);
  if (mDataLoad != nullptr) mDataLoad->setPad(pad);
  if (mGuide != nullptr) mGuide->setPad(pad);
  // Resets the mode first, since the area 15 branch below adds its bit to whatever is there.
  if (pad != nullptr) pad->mMode = 0;
  auto hide = [](TViewObj* object) {
    if (object != nullptr) object->mPassMask = static_cast<std::uint16_t>(object->mPassMask | kSetupHiddenBits);
  };
  // Area 15 shows the data-load screen in place of the pause menu and talk display; in other areas
  // it is the data-load screen that is hidden and made inert.
  if (mArea == 15) {
    hide(mPauseMenu);
    hide(mTalkDisplay);
    if (pad != nullptr) pad->mMode = static_cast<std::uint16_t>(pad->mMode | kSetupPadTitleMode);
  } else {
    hide(mDataLoad);
    if (mDataLoad != nullptr) mDataLoad->mMode = TCardLoad::kModeInert;
  }
  mDemoCannon = find<TViewObj>(kNameDemoCannon);

  // The shadow manager the stage's GX list prepares, draws and clears is the one the actors reach:
  // of two in one stage, the other would gather requests that nothing draws or clears.
  for (const PerformList::Entry* e = mGXList != nullptr ? mGXList->mFirst : nullptr; e != nullptr; e = e->next) {
    if (auto* shadows = dynamic_cast<TMBindShadowManager*>(e->target)) {
      gShadowManager = shadows;
      break;
    }
  }
  if (TDrawSyncManager* sync = TDrawSyncManager::instance()) {
    // The depth-ready token goes to the shadow manager's receiver, which hands it on to the sun.
    TSunMgr* sun = TSunMgr::current();
    TDrawSyncHandler* depthReady = sun != nullptr ? static_cast<TDrawSyncHandler*>(sun) : standin::drawSyncReceiver();
    if (gShadowManager != nullptr) {
      gShadowManager->mDrawSync.forwardTo(sun);
      depthReady = &gShadowManager->mDrawSync;
    }
    // The token ranges must not overlap, as the token decides who is called: 124 for the player,
    // 125 for depth, 126 to 145 and 146 to 165 (20 each) for the pollution's two receivers.
    sync->setHandler(1, 125, 125, depthReady);
    TPollution* pollution = TPollution::current();
    sync->setHandler(2, 126, 145, pollution != nullptr ? static_cast<TDrawSyncHandler*>(&pollution->mRenderer)
                                                       : standin::drawSyncReceiver());
    sync->setHandler(3, 146, 165, pollution != nullptr ? static_cast<TDrawSyncHandler*>(&pollution->mJointCounter)
                                                       : standin::drawSyncReceiver());
    // The head-point read; without a player the token reaches nothing.
    sync->setHandler(4, 124, 124, gPlayerCurrent);
  }
  // The silhouette fades in while the current player's head point is covered.
  gSilhouetteSources.playerCovered = [] {
    // gPlayerCurrent is read on each call and not captured, so the answer follows a change of
    // player and is false when there is none.
    return gPlayerCurrent != nullptr && (gPlayerCurrent->mFlags & TRuvio::kFlagHeadCovered) != 0;
  };
  // Points straight at the player's x, so the reader sees the live position and has to accept
  // null.
  gSilhouetteSources.playerPosition = []() -> const float* {
    return gPlayerCurrent != nullptr ? &gPlayerCurrent->mPosition.x : nullptr;
  };
  if (RSound* sound = RSound::instance()) {
    sound->setCameraListener(nullptr, nullptr, gpCamera != nullptr ? gpCamera->mViews[0] : nullptr, 0);
  }
  mMusicAreas = RSMainProc::createMusicAreas(mArea, mScenario);

  TGfxContext context;
  // Runs the set-up and check lists once with all pass bits on, then waits until the GPU has
  // finished, so that their results are complete before the sink events below are handled.
  mFrameSetupList->perform(0xFFFFFFFFu, context);
  mGraffitoCheckList->perform(0xFFFFFFFFu, context);
  GXSignalDrawDone();
  GXWaitDrawComplete();

  for (const char* name : {kNameSinkEvent, kNameSinkEventRegoop, kNameSinkEventVaru}) {
    // Only the first of the three names found in the stage is completed.
    if (auto* sink = find<TMapEventSink>(name)) {
      sink->completeCleanSteps();
      break;
    }
  }
}

// The first and third event-music bytes are the stage music's event-music option and its A-or-B
// choice; endEventBgm and endEventBgm2 set the first two.
void setEventBgmFlag(std::uint8_t flag) { RSMainProc::state().mEventMusicAllowed = flag; }
// Only stores the choice in the shared music state; nothing is started or stopped by this call.
void setEventBgmFlag3(std::uint8_t flag) { RSMainProc::state().mChooseA = flag; }
