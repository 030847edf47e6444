// The in-stage director over a synthetic stage: the object factory's own keys, the scene graph the
// set-up builds and its draw order, a refused stage, and the logic steps of a display frame.
#include <functional>
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Camera/CameraHero.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Map/objects/Mirror.h"
#include "Map/objects/MapWire.h"
#include "Map/sky/Sun.h"
#include "MapObj/Gimmicks.h"
#include "Screen/ScrnFader.h"
#include "System/PlayerPad.h"
#include "Sound/Bgm.h"
#include "Sound/RSound.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandInRegistry.h"
#include "Screen/CardLoad.h"
#include "Screen/PauseMenu.h"
#include "StandIn/StandIns.h"
#include "Strategic/AnmModelData.h"
#include "System/Application.h"
#include "Strategic/EventWatcher.h"
#include "Strategic/script/SpcInterpreter.h"
#include "System/DrawStateObj.h"
#include "System/FlagStore.h"
#include "System/MovieNames.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "System/SmallObjects.h"
#include "System/StageTables.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zmath/ZMath.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "port/console/os/os.h"
#include "port/console/os/os_thread.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/scene/scene_writer.h"
#include "tools/fixtures/script/script_writer.h"
#include "port/gfx_hooks.h"
#include "port/interp.h"

namespace {

using kvr::fixtures::SceneBlock;
using kvr::fixtures::scene_name_key;
using kvr::fixtures::sjis;

// Sets global 0 to `start`, then adds 1 to it once an instruction.
std::vector<uint8_t> counterScript(std::int32_t start) {
  kvr::fixtures::ScriptAsm a;
  a.setGlobals(1);
  a.pushInt(start).store(0, 0).op(kvr::fixtures::kOpDrop);
  for (int i = 0; i < 100; ++i) a.inc(0, 0);
  a.op(kvr::fixtures::kOpEnd);
  return a.build();
}

std::vector<fixtures::disc::DiscFile> discFiles() {
  auto files = kvr::fixtures::stage_files();
  kvr::fixtures::StageOptions noCamera;
  noCamera.omit = {"通常シーンViewport"};
  // The common scene without an object the set-up cannot do without.
  files.push_back({"data/scenecmn_bad.bin", kvr::fixtures::stage_common_scene(noCamera)});
  std::vector<std::vector<std::string>> areas(16);
  areas[15] = {"area15_0.arc"};
  // Areas 10 to 12: stage scenes cut short or of no known type, and a cut tables file.
  const std::vector<uint8_t> scene = kvr::fixtures::stage_scene();
  const std::vector<uint8_t> cut(scene.begin(), scene.begin() + static_cast<std::ptrdiff_t>(scene.size() / 2));
  const std::vector<uint8_t> tiny(scene.begin(), scene.begin() + 7);
  files.push_back({"data/scene/area10_0.arc", kvr::fixtures::stage_scene_archive(cut)});
  // Area 14: the stage with goop, two floor layers side by side (8 x 8 and 16 x 8 cells of 32 units).
  kvr::fixtures::StageOptions goop;
  kvr::fixtures::GoopLayer near;
  near.depthBase = 10.0f;
  kvr::fixtures::GoopLayer far = near;
  far.minU = 512.0f, far.maxU = 1024.0f, far.log2Width = 4;
  goop.goopTable = kvr::fixtures::goop_table({near, far});
  files.push_back({"data/scene/area14_0.arc",
                   kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene(goop), {}, goop.goopTable)});
  files.push_back({"data/scene/area11_0.arc", kvr::fixtures::stage_scene_archive(std::vector<uint8_t>(64, 0xFF))});
  files.push_back({"data/scene/area12_0.arc", kvr::fixtures::stage_scene_archive(scene, tiny)});
  areas[10] = {"area10_0.arc"};
  areas[11] = {"area11_0.arc"};
  areas[12] = {"area12_0.arc"};
  areas[14] = {"area14_0.arc"};
  // Area 5: the stage's script folder with two scripts and a text file.
  files.push_back({"data/scene/area5_0.arc",
                   kvr::fixtures::stage_scene_archive(scene, {}, {},
                                                      {{"one.sb", counterScript(100)}, {"notes.txt", counterScript(200)},
                                                       {"two.sbx", counterScript(300)}})});
  areas[5] = {"area5_0.arc"};
  // Area 3: the stage with the shadow manager.
  kvr::fixtures::StageOptions shadows;
  shadows.shadows = true;
  files.push_back({"data/scene/area3_0.arc", kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene(shadows))});
  areas[3] = {"area3_0.arc"};
  // Area 4: the stage with two shadow managers of one name.
  shadows.secondShadowManager = true;
  files.push_back({"data/scene/area4_0.arc", kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene(shadows))});
  areas[4] = {"area4_0.arc"};
  // Area 6: the stage with the title stage's map objects (their managers' shared models).
  kvr::fixtures::StageOptions mapObjects;
  mapObjects.mapObjects = true;
  files.push_back({"data/scene/area6_0.arc", kvr::fixtures::stage_scene_archive(kvr::fixtures::stage_scene(mapObjects))});
  areas[6] = {"area6_0.arc"};
  files.push_back({"data/stageArc.bin", kvr::fixtures::stage_list(areas)});
  return files;
}

// The engine's heaps, ARAM and a disc of this build's region with the stage's files.
class StageDiscEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    ZCOAram::startManager(0x400000, -1, 8, 8, 8);
    fixtures::disc::DiscLayout layout;
    layout.game_id = port::build_region() == port::Region::Europe ? "RQVP5X"
                     : port::build_region() == port::Region::Japan ? "RQVJ5X"
                                                                     : "RQVE5X";
    layout.disc_size = 0x2000000;
    layout.junk_padding = false;
    layout.zero_gaps = false;
    layout.files = discFiles();
    const fixtures::disc::Disc disc = fixtures::disc::make_plain_disc(layout);
    setenv("KVR_PORT_DISC", disc_test::scratch_file("stage.iso", disc.bytes).c_str(), 1);
    ZCOMallocScope hostMemory;
    DVDPrepareEntryTable();
    // As the application does: tokens reach their receivers at once; nothing is queued for the
    // worker.
    TDrawSyncManager::create(5, 40, 15)->mFlags |= TDrawSyncManager::kNoPosting;
    port::set_draw_sync_callback(&TDrawSyncManager::tokenCallback);
  }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new StageDiscEnvironment());

std::string className(const TNameRef& object) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 ? name.get() : typeid(object).name();
}

// ---- The factory ---------------------------------------------------------------------------------

struct OwnKey {
  const char* type;
  const char* className;
  const char* defaultName;  // UTF-8 as written for the key; null: the constructor takes none
};

// In the factory's search order.
const OwnKey kOwnKeys[] = {
    {"BindShadow", "TMBindShadowManager", "<TMBindShadowManager>"},
    {"normalLight", "TLightCommon", "<TLightCommon>"},
    {"shadowLight", "TLightShadow", "<TLightShadow>"},
    {"EffectObjManager", "EffectObjManager", "<EffectObjManager>"},
    {"EffectFire", "EffectObjBase", "<EffectObjBase>"},
    {"ObjChara", "TObjChara", "<TCharacter>"},
    {"SmplChara", "TSmplChara", "<TCharacter>"},
    {"LiveActor", "TLiveActor", "活動オブジェクト基底型"},
    {"LiveManager", "LiveManager", "ライブアクターマネージャ"},
    {"QuestionManager", "QuestionManager", "<TViewObj>"},
    {"AfterEffect", "TAfterEffect", "<TViewObj>"},
    {"Generator", "TGenerator", "<TGenerator>"},
    {"OneShotGenerator", "TOneShotGenerator", "<TOneShotGenerator>"},
    {"AreaSphere", "TAreaCylinder", "<TAreaCylinder>"},
    {"AreaCylinder", "TAreaCylinder", "<TAreaCylinder>"},
    {"Talk2D", "TTalk2D2", "<TTalk2D2>"},
    {"RuvScene", "KvZ3DScn", "<KvZ3DScn>"},
    {"ScreenTexture", "ScreenTexture", "<TViewObj>"},
    {"ModelWaterManager", "TModelWaterManager", "<TModelWaterParticle>"},
    {"SplashManager", "SplashManager", "<TViewObj>"},
    {"PolarSubCamera", "CPolarSubCamera", "<CPolarCamera>"},
    {"MirrorCamera", "TMirrorCamera", "鏡用カメラ"},
    {"Ruvio", "TRuvio", nullptr},
    {"MLight", "TLightRuvio", "<TLightRuvio>"},
    {"MirrorModelManager", "TMirrorModelManager", "鏡表示モデル管理"},
    {"MirrorMapDrawBuf", "MirrorMapDrawBuf", "<DrawBufObj>"},
    {"Silhouette", "TSilhouette", "<TSilhouette>"},
    {"ScrnFader", "ScrnFader", "<ScrnFader>"},
    {"ShineFader", "ShineFader", "<ShineFader>"},
    {"IdxGroup", "IdxGroupObj", "<IdxGroupObj>"},
    {"HitActor", "HitActor", "HitActor"},
    {"Strategy", "TStrategy", "<TStrategy>"},
    {"KXConsole", "TKXConsole2", "<TKXConsole2>"},
    {"BalloonHelp", "BalloonHelp", "バルーンヘルプ"},
    {"SwitchHelp", "SwitchHelp", "スイッチバルーンヘルプ"},
    {"ConsoleStr", "ConsoleStr", "<ConsoleStr>"},
    {"PauseMenu", "TPauseMenu", "<TPauseMenu>"},
    {"CardSave", "TCardSave", "<TCardSave>"},
    {"CardLoad", "TCardLoad", "<TCardLoad>"},
    {"Guide", "Guide", "<Guide>"},
    {"SunGlass", "SunGlass", "<SunGlass>"},
    {"Solvane", "Solvane", "<Solvane>"},
    {"CubeCamera", "TCubeVolumeSet", "?"},
    {"CubeMirror", "TCubeVolumeSet", "?"},
    {"CubeWire", "TCubeVolumeSet", "?"},
    {"CubeStream", "TCubeVolumeSet", "?"},
    {"CubeShadow", "TCubeVolumeSet", "?"},
    {"CubeArea", "TCubeIndexedSet", "?"},
    {"CubeFastA", "TCubeIndexedSet", "?"},
    {"CubeFastB", "TCubeIndexedSet", "?"},
    {"CubeFastC", "TCubeIndexedSet", "?"},
    {"CubeSoundChange", "TCubeVolumeSet", "?"},
    {"CubeSoundEffect", "TCubeVolumeSet", "?"},
    {"MapEventSinkInPollution", "TMapEventSinkInPollution", "建物沈む（落書き）"},
    {"MapEventSinkInPollutionReset", "TMapEventSinkInPollutionReset", "建物沈む（落書き再セット）"},
    {"MapEventSinkShadowRuvio", "TMapEventSinkShadowRuvio", "建物沈む（影ルヴィオ）"},
    {"MapEventZezozeSink", "TMapEventZezozeSink", "ホテル沈む"},
    {"MapEventSinkRozere", "TMapEventSinkRozere", "イベント（建物沈むvaru）"},
    {"BrenzoEventRozereGate", "TBrenzoEventRozereGate", "イベント（varuゲート）"},
    {"BrenzoEventRedarGate", "TBrenzoEventRedarGate", "イベント（リコ、マンマゲート）"},
    {"BrenzoEventRozuvGate", "TBrenzoEventRedarGate", "イベント（リコ、マンマゲート）"},
    {"MareEventBumpyWall", "TMareEventBumpyWall", "凸凹壁"},
    {"MareEventWallRock", "TMareEventWallRock", "イベント（dav壁の岩）"},
    {"StageEnemyInfoHeader", "TStageEnemyInfoTable", "<TStageEnemyInfoTable>"},
    {"StageEnemyInfo", "TStageEnemyInfo", "<TStageEnemyInfo>"},
    {"EventTable", "NameRefAryT<StageEventInfo>", "<NameRefAryT>"},
    {"StageEventInfo", "StageEventInfo", "<StageEventInfo>"},
    {"CameraMapToolTable", "NameRefAryT<TCameraMapTool>", "<NameRefAryT>"},
    {"CubeGeneralInfoTable", "NameRefPtrAryT", "<NameRefPtrAryT>"},
    {"CubeGeneralInfo", "TCubeGeneralInfo", "<TCubeGeneralInfo>"},
    {"CameraCubeInfo", "TCubeCameraInfo", "<TCubeCameraInfo>"},
    {"StreamGeneralInfoTable", "NameRefPtrAryT", "<NameRefPtrAryT>"},
    {"CubeStreamInfo", "TCubeStreamInfo", "<TCubeStreamInfo>"},
    {"ScenarioArchiveNameTable", "NameRefAryT<ScenarioArchiveName>", "<NameRefAryT>"},
    {"ScenarioArchiveNamesInStage", "NameRefPtrAryT", "<NameRefPtrAryT>"},
    {"TalkCursor", "TalkCursor", "<TViewObj>"},
    {"TargetArrow", "TTargetArrow", "?"},
    {"PositionHolder", "NameRefAryT<StagePositionInfo>", "<NameRefAryT>"},
    {"RuvioPositionObj", "RuvioPositionObj", "<RuvioPositionObj>"},
    {"PerformList", "PerformList", "<TViewObj>"},
    {"GXAlphaUpdate", "TGXAlphaUpdate", "<TGXAlphaUpdate>"},
    {"ReInitGX", "TReInitGX", "<TReInitGX>"},
    {"Z3DSysSetViewMtx", "Z3DSysSetViewMtx", "<Z3DSysSetViewMtx>"},
    {"KVRDrawInit", "KVRDrawInit", "<KVRDrawInit>"},
    {"ZBufferCatch", "ZBufferCatch", "<ZBufferCatch>"},
    {"AlphaCatch", "AlphaCatch", "<AlphaCatch>"},
    {"Z3DSysFlag", "Z3DSysFlag", "<Z3DSysFlag>"},
    {"Conductor", "Conductor", nullptr},
};

TEST(StageFactory, EveryOwnKeyMakesItsClassWithItsDefaultNameAndKey) {
  EXPECT_EQ(std::size(kOwnKeys), 88u);
  TRuvNameRefGen factory;
  for (const OwnKey& key : kOwnKeys) {
    SCOPED_TRACE(key.type);
    TNameRef* made = factory.create(key.type);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(className(*made), key.className);
    // A stand-in says so, and the registry lists it.
    if (const TStandInMark* mark = standInMarkOf(made)) {
      EXPECT_NE(findStandIn(mark->standInClass()), nullptr) << mark->standInClass() << " is not in the registry";
    }
    if (key.defaultName != nullptr) {
      const std::string expected = sjis(key.defaultName);
      EXPECT_EQ(std::string(made->mName), expected);
      EXPECT_EQ(made->mKey, scene_name_key(expected));
    }
  }
}

TEST(StageFactory, NamesAreHashedOverTheirShiftJisBytes) {
  TRuvNameRefGen factory;
  TNameRef* sink = factory.create("MapEventSinkInPollution");
  ASSERT_NE(sink, nullptr);
  const std::string utf8 = "建物沈む（落書き）";
  EXPECT_EQ(sink->mKey, scene_name_key(sjis(utf8)));
  EXPECT_NE(sink->mKey, scene_name_key(utf8)) << "the key of the UTF-8 text would not find the map's object";
  // The look-up names of the set-up: the director finds the player under its Shift-JIS key.
  EXPECT_EQ(TNameRef::hashName(sjis("ルヴィオ").c_str()), scene_name_key(sjis("ルヴィオ")));
}

TEST(StageFactory, UnknownNamesGiveNullAndSharedNamesTheGamesObject) {
  TRuvNameRefGen factory;
  for (const char* name : {"", "smplchara", "SmplChara ", "NoSuchThing", "Smpl"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(factory.create(name), nullptr);
  }
  // An engine key the game does not know still reaches the engine's factory.
  TNameRef* group = factory.create("GroupObj");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(className(*group), "TViewObjPtrListT");
  // The last made of a kind is the current one.
  TNameRef* first = factory.create("CubeCamera");
  TNameRef* second = factory.create("CubeCamera");
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<TNameRef*>(gCubeSets[kCubeCamera]), second);
  TNameRef* player = factory.create("Ruvio");
  EXPECT_EQ(static_cast<TNameRef*>(gPlayerCurrent), player);
}

TEST(StageFactory, AGroupWithAnUnknownChildKeepsTheOthersInOrder) {
  const std::vector<uint8_t> stream = SceneBlock("GroupObj", "group")
                                          .child(SceneBlock("Generator", "first"))
                                          .child(SceneBlock::raw("NoSuchType", {0, 0, 0, 0, 0, 0}))
                                          .child(SceneBlock("PerformList", "second"))
                                          .child(SceneBlock("IdxGroup", "third").u32(7).childCount(0))
                                          .build();
  TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream in(stream.data(), static_cast<std::int32_t>(stream.size()));
  auto* root = dynamic_cast<TViewObjPtrListT*>(factory.loadRoot(in));
  TNameRefFactory::setInstance(nullptr);
  ASSERT_NE(root, nullptr);
  std::vector<std::string> names;
  for (auto* n = root->mChildren.begin(); n != root->mChildren.end(); n = n->mNext) {
    names.push_back(static_cast<TNameRef*>(n->mValue)->mName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third"}));
  auto* third = dynamic_cast<IdxGroupObj*>(static_cast<TNameRef*>(root->mChildren.begin()->mNext->mNext->mValue));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->mIndex, 7u);
}

// ---- Particles and movies -------------------------------------------------------------------------

TEST(StageParticles, SizingByAreaAndScenario) {
  struct Case {
    std::uint8_t area, scenario;
    std::uint32_t slots, particles;
  } cases[] = {
      {4, 2, 32, 3000}, {4, 0, 32, 1000}, {5, 1, 32, 1500}, {5, 2, 32, 1000}, {9, 0, 32, 1500},
      {9, 1, 32, 1000}, {33, 4, 120, 3000}, {52, 0, 32, 3000}, {56, 1, 32, 3000}, {57, 0, 32, 3000},
      {58, 0, 32, 4000}, {60, 3, 32, 5000}, {1, 2, 32, 1000}, {15, 0, 32, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "area " << int{c.area} << " scenario " << int{c.scenario});
    const TParticleSizing sizing = particleSizingOf(c.area, c.scenario);
    EXPECT_EQ(sizing.slotsPerEffect, c.slots);
    EXPECT_EQ(sizing.particles, c.particles);
  }
}

// Registration on demand marks an id once; a new visit starts with nothing marked. Ids past 512
// are not registered at all.
TEST(StageParticles, OnDemandRegistrationMarksEachIdOnce) {
  clearParticleRegistry();
  for (std::uint32_t id : {0u, 208u, 512u}) {
    EXPECT_FALSE(isParticleRegistered(id));
    registerParticleOnDemand("ms_none.zpa", id);
    EXPECT_TRUE(isParticleRegistered(id));
  }
  registerParticleOnDemand("ms_none.zpa", 513);
  EXPECT_FALSE(isParticleRegistered(513));
  clearParticleRegistry();
  EXPECT_FALSE(isParticleRegistered(208));
}

TEST(StageMovies, TwentyMovieNames) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "stolencelandine.thp"}, {9, "Entrance.thp"}, {12, "autodemoA.thp"}, {19, "openingBB.thp"}, {20, nullptr},
      {0xFFFFFFFFu, nullptr}};
  for (const auto& [movie, file] : cases) {
    SCOPED_TRACE(movie);
    const char* got = getMovieFileName(movie);
    if (file == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, file);
    }
  }
}

// ---- A stage visit -------------------------------------------------------------------------------

// A director over area `area` scenario 0 of the synthetic disc, loaded and set up on this thread.
class StageVisit {
public:
  explicit StageVisit(std::uint8_t area) {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
    if (RSound::instance() == nullptr) {
      // Without an audio thread; its audio heap, a child of the root, would become the current and
      // the system heap.
      ZCOHeap* current = ZCOHeap::currentHeap();
      ZCOHeap* system = ZCOHeap::systemHeap();
      new RSound(ZCOHeap::rootHeap(), nullptr, 0, nullptr, 0, nullptr, 0);
      ZCOHeap::makeCurrentHeap(current);
      ZCOHeap::makeSystemHeap(system);
    }
    if (gApplication.mFader == nullptr) gApplication.mFader = new ScrnFader(0, 60.0f, "<ScrnFader>");
    // The application builds the engine's sine table at start-up; the camera reads it.
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    loadStageList();
    // The visit's objects live on a game heap of their own, gone with the visit. It is current only
    // while the visit is made: what the test records stays out of it.
    // (A child made while the root is current becomes current; the root stays current here.)
    ZCOHeap* current = ZCOHeap::currentHeap();
    mHeap = ZCOExpHeap::create(0x2000000, ZCOHeap::rootHeap(), false);
    ZCOHeap::makeCurrentHeap(current);
    gApplication.mCurArea = area;
    gApplication.mCurScenario = 0;
    onHeap([&] { director = new TRuvDirector(); });
    director->mPads = mPads;
    director->mArea = area;
    director->mScenario = 0;
  }
  ~StageVisit() {
    delete director;
    for (const char* volume : {"params", "option", "scene", "tarbo", "particle"}) {
      if (auto* archive = dynamic_cast<ZCOMemArchive*>(ZCOFileLoader::volumeByName(volume))) {
        archive->unmountImage();
        delete archive;
      }
    }
    mHeap->destroy();
  }
  StageVisit(const StageVisit&) = delete;
  StageVisit& operator=(const StageVisit&) = delete;

  std::int32_t build() {
    std::int32_t built = 1;
    onHeap([&] {
      built = director->loadResources();
      if (built == 0) built = director->setupStage();
    });
    if (built == 0) director->mSetUp = 1;
    return built;
  }
  // Takes all of the visit's heap but `bytes` from its head, so that loading and set-up run out of
  // memory at that point.
  void leaveFree(std::uint32_t bytes) {
    const auto free = static_cast<std::uint32_t>(mHeap->getFreeSize());
    if (free > bytes + 64) {
      ASSERT_NE(ZCOHeap::alloc(free - bytes - 64, 4, mHeap), nullptr);
    }
  }
  ZCOExpHeap* heap() const { return mHeap; }
  template <class F>
  void onHeap(F f) {
    ZCOHeap* previous = ZCOHeap::makeCurrentHeap(mHeap);
    f();
    ZCOHeap::makeCurrentHeap(previous);
  }

  TRuvDirector* director = nullptr;

private:
  static void loadStageList() {
    static TNameRef* table = nullptr;
    if (table == nullptr) {
      std::uint32_t size = 0;
      void* image = ZCODvdRipper::readPathToMemory("/data/stageArc.bin", nullptr, 0, 0, nullptr, 1, 0, nullptr, &size);
      TRuvNameRefGen factory;
      TNameRefFactory::setInstance(&factory);
      ZSPMemoryInputStream in(image, static_cast<std::int32_t>(size));
      TNameRef* tree = factory.loadRoot(in);
      const std::string name = kvr::fixtures::stage_list_table_name();
      table = tree != nullptr ? tree->search(TNameRef::hashName(name.c_str()), name.c_str()) : nullptr;
      TNameRefFactory::setInstance(nullptr);
    }
    gApplication.mStageArchiveNames = table;
  }
  ZCOExpHeap* mHeap = nullptr;
  TPlayerPad* mPads[4] = {};
};

std::vector<std::pair<std::string, std::uint32_t>> entriesOf(const PerformList* list) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const PerformList::Entry* e = list->mFirst; e != nullptr; e = e->next) out.emplace_back(e->target->mName, e->passFlags);
  return out;
}

std::vector<std::pair<std::string, std::uint32_t>> encoded(std::vector<std::pair<std::string, std::uint32_t>> rows) {
  for (auto& row : rows) row.first = sjis(row.first);
  return rows;
}

TEST(StageVisit, TheDisplayListFollowsTheStagesDrawingOrder) {
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  // The synthetic stage has every optional object (indirect scene among them) and no multiplayer
  // puppets, so every row but the puppets' is there.
  EXPECT_EQ(entriesOf(visit.director->mDisplayList),
            encoded({{"camera 1", 0x10},
                     {"Z3D System Set View Mtx", 4},
                     {"DrawBuf Sky Opa", 0x480},
                     {"DrawBuf Sky Xlu", 0x480},
                     {"空グループ", 0x204},
                     {"DrawBuf MapOpa", 0x480},
                     {"DrawBuf MapXlu", 0x480},
                     {"マップグループ", 0x204},
                     {"鏡表示モデル管理", 0x204},
                     {"DrawBuf Map 半透明優先 (opa)", 0x480},
                     {"DrawBuf Map 半透明優先 (xlu)", 0x480},
                     {"マップ", 0x4000200},
                     {"DrawBuf Map 半透明優先2 (opa)", 0x480},
                     {"DrawBuf Map 半透明優先2 (xlu)", 0x480},
                     {"マップ", 0x2000200},
                     {"DrawBuf Graffito", 0x480},
                     {"落書きグループ", 0x204},
                     {"ライトマネージャー", 0x400},
                     {"DrawBuf ChrOpa", 0x480},
                     {"DrawBuf ChrXlu", 0x480},
                     {"マネージャーグループ", 0x204},
                     {"コンダクター", 0x204},
                     {"vp WParticle 2", 8},
                     {"camera 1", 0x10},
                     {"水マネージャ", 4},
                     {"水飛沫マネージャ", 4},
                     {"クエッションマネージャ", 4},
                     {"DrawBuf Indirect", 0x480},
                     {"インダイレクトシーン", 0x40000204},
                     {"camera 1", 0x10},
                     {"Z3D System Set View Mtx", 4},
                     {"プレーヤーグループ", 0x10000000},
                     {"プレーヤーグループ", 0x204},
                     {"プレーヤーグループ", 0x8000000}}));
  EXPECT_EQ(entriesOf(visit.director->m2DList), encoded({{"Group 2D", 3}, {"Group 2D 2", 3}, {"Guide", 3}}));
  // No goop textures and no bathtub water: both graffito lists stay empty.
  EXPECT_TRUE(entriesOf(visit.director->mGraffitoCheckList).empty());
  EXPECT_TRUE(entriesOf(visit.director->mGraffitoList).empty());
  // The stage's perform lists are found; the set-up appends its own entries to them.
  ASSERT_NE(visit.director->mMovementList, nullptr);
  EXPECT_EQ(entriesOf(visit.director->mMovementList),
            encoded({{"マップグループ", 1 | 0x1000 | 0x2000},
                     {"コンダクター", 1 | 0x1000 | 0x2000},
                     {"プレーヤーグループ", 1 | 0x1000 | 0x2000},
                     {"イベントグループ", 1 | 0x1000 | 0x2000},
                     {"水マネージャ", 1 | 0x1000 | 0x2000},
                     {"合成3", 1},
                     {"スペキュラシーン", 1},
                     {"太陽遮蔽物グロー", 1},
                     {"レンズフレア", 1},
                     {"会話カーソル", 1}}));
  EXPECT_EQ(entriesOf(visit.director->mFrameSetupList), (std::vector<std::pair<std::string, std::uint32_t>>{{"<FrmGXSet>", 8}}));
  // Area 15 hides the pause menu and the talk display, not the data-load screen.
  ASSERT_NE(visit.director->mPauseMenu, nullptr);
  ASSERT_NE(visit.director->mDataLoad, nullptr);
  EXPECT_EQ(visit.director->mPauseMenu->mPassMask & 0x0B, 0x0B);
  EXPECT_EQ(visit.director->mDataLoad->mPassMask & 0x0B, 0);
}

// A stage whose common scene lacks the normal-scene viewport is refused by name, and nothing is run.
// Every file of the stage's script folder whose name holds ".sb" gets a watcher in the event group;
// each runs 32 instructions of its script in a movement pass and nothing in the others.
TEST(StageVisit, TheScriptFolderGivesOneEventWatcherPerScript) {
  StageVisit visit(5);
  ASSERT_EQ(visit.build(), 0);
  TViewObjPtrListT* events = visit.director->mEventGroup;
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->mName, sjis("イベントグループ"));
  std::vector<EventWatcher*> watchers;
  for (auto* n = events->mChildren.begin(); n != events->mChildren.end(); n = n->mNext)
    watchers.push_back(dynamic_cast<EventWatcher*>(static_cast<TNameRef*>(n->mValue)));
  ASSERT_EQ(watchers.size(), 2u);
  TGfxContext context;
  events->perform(kZSGPassCalc | kZSGPassDraw, context);
  events->perform(kZSGPassControl, context);
  const std::int32_t starts[] = {100, 300};
  for (std::size_t i = 0; i < watchers.size(); ++i) {
    ASSERT_NE(watchers[i], nullptr);
    ASSERT_NE(watchers[i]->mInterpreter, nullptr);
    EXPECT_EQ(watchers[i]->mInterpreter->mVars.at(0).asInt(), starts[i] + 29) << i;
  }
}

// The stage's folder listings (the map's animation folder, the script folder) live in host memory,
// whichever heap is the system heap: with a solid one, which cannot take a block back, as the
// system heap, loading the stage frees nothing into it.
TEST(StageVisit, FolderListingsFreeNothingIntoASolidSystemHeap) {
  StageVisit visit(5);
  // Kept for the process: whatever the load leaves on it stays valid.
  static ZCOHeap* const solid = makeSolidTestHeap();
  ASSERT_NE(solid, nullptr);
  ZCOHeap* const system = ZCOHeap::makeSystemHeap(solid);
  ::testing::internal::CaptureStdout();
  const std::int32_t built = visit.build();
  const std::string log = ::testing::internal::GetCapturedStdout();
  ZCOHeap::makeSystemHeap(system);
  ASSERT_EQ(built, 0) << log;
  ASSERT_NE(visit.director->mEventGroup, nullptr);
  EXPECT_EQ(visit.director->mEventGroup->mChildren.size(), 2u) << "the script folder was listed";
  EXPECT_EQ(log.find("cannot free memory block"), std::string::npos) << log;
}

TEST(StageVisit, AStageWithoutAnObjectItNeedsIsRefusedByName) {
  StageVisit visit(15);
  std::uint32_t size = 0;
  void* bad = ZCODvdRipper::readPathToMemory("/data/scenecmn_bad.bin", nullptr, 0, 0, nullptr, 1, 0, nullptr, &size);
  ASSERT_NE(bad, nullptr);
  std::int32_t built = -1;
  std::string report;
  visit.onHeap([&] {
    ASSERT_EQ(visit.director->loadResources(), 0);
    gCommonSceneData = bad;
    gCommonSceneSize = size;
    report = zcore_disc::ReportOf([&] { built = visit.director->setupStage(); });
  });
  EXPECT_EQ(built, 1);
  EXPECT_NE(report.find("lack \"" + sjis("通常シーンViewport") + "\""), std::string::npos) << report;
  EXPECT_NE(report.find("/data/scenecmn.bin"), std::string::npos) << report;
  EXPECT_TRUE(entriesOf(visit.director->mDisplayList).empty());
}

const char* const kStageVolumes[] = {"params", "option", "scene", "tarbo", "particle"};

std::vector<std::string> mountedStageVolumes() {
  std::vector<std::string> mounted;
  for (const char* volume : kStageVolumes) {
    if (ZCOFileLoader::volumeByName(volume) != nullptr) mounted.emplace_back(volume);
  }
  return mounted;
}

// A stage scene or tables file cut short or of no known type, and a common scene cut short, refuse
// the stage by the file's name; the visit's end leaves nothing of it mounted.
TEST(StageVisit, ACutOrUnknownSceneFileIsRefusedByName) {
  std::uint32_t commonSize = 0;
  void* common = ZCODvdRipper::readPathToMemory("/data/scenecmn.bin", nullptr, 0, 0, nullptr, 1, 0, nullptr, &commonSize);
  ASSERT_NE(common, nullptr);
  struct Case {
    std::uint8_t area;
    std::uint32_t commonBytes;  // 0: all of it
    const char* file;
  } cases[] = {
      {10, 0, "/scene/map/scene.bin"},
      {11, 0, "/scene/map/scene.bin"},
      {12, 0, "/scene/map/tables.bin"},
      {15, 9, "/data/scenecmn.bin"},
      {15, commonSize / 2, "/data/scenecmn.bin"},
      {15, commonSize / 4 * 3, "/data/scenecmn.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "area " << int{c.area} << " common bytes " << c.commonBytes);
    StageVisit visit(c.area);
    std::int32_t built = -1;
    const std::string report = zcore_disc::ReportOf([&] {
      visit.onHeap([&] {
        ASSERT_EQ(visit.director->loadResources(), 0);
        if (c.commonBytes != 0) gCommonSceneSize = c.commonBytes;
        built = visit.director->setupStage();
        delete visit.director;
      });
    });
    visit.director = nullptr;
    EXPECT_EQ(built, 1);
    EXPECT_NE(report.find(std::string(c.file) + " is not a scene this game can load"), std::string::npos) << report;
    EXPECT_EQ(mountedStageVolumes(), std::vector<std::string>{});
    EXPECT_TRUE(visit.heap()->check());
  }
}

// Area 13 has no scene archive on the disc: the load fails by name, and the visit's end leaves none
// of the archives it mounted in the volume list (their images go with the stage heap).
// The stage camera records of a stage that has gone are never searched again: a camera box or a
// demo of the next stage that names a record finds none rather than reading freed memory.
TEST(StageVisit, TheCameraRecordsOfAStageGoWithIt) {
  CameraMapToolTable gone;  // the records of the stage before
  gCameraMapToolTable = &gone;
  {
    StageVisit visit(15);
    EXPECT_EQ(gCameraMapToolTable, nullptr);
    ASSERT_EQ(visit.build(), 0);
    EXPECT_EQ(gCameraMapToolTable, nullptr) << "this stage has no camera records";
    visit.onHeap([] { gCameraMapToolTable = new CameraMapToolTable(); });  // as a stage that has them
  }
  EXPECT_EQ(gCameraMapToolTable, nullptr);
  gCameraMapToolTable = nullptr;
}

TEST(StageVisit, AFailedLoadLeavesNoVolumeOfTheStageMounted) {
  std::string report;
  {
    StageVisit visit(13);
    std::int32_t loaded = -1;
    report = zcore_disc::ReportOf([&] { visit.onHeap([&] { loaded = visit.director->loadResources(); }); });
    EXPECT_EQ(loaded, 1);
    delete visit.director;
    visit.director = nullptr;
    for (const char* volume : {"params", "tarbo", "scene", "particle"}) {
      EXPECT_EQ(ZCOFileLoader::volumeByName(volume), nullptr) << volume;
    }
  }
  EXPECT_NE(report.find("area 13 scenario 0 has no scene archive"), std::string::npos) << report;
}


// However little memory the visit's heap has left, loading and set-up either build the stage or
// refuse it; the frames of a built stage run, and the visit's end leaves no archive of the stage
// mounted and the heap whole.
TEST(StageVisit, RunningOutOfMemoryAnywhereRefusesTheStageCleanly) {
  std::uint32_t needed = 0;
  {
    StageVisit visit(15);
    const auto before = static_cast<std::uint32_t>(visit.heap()->totalFreeSize());
    ASSERT_EQ(visit.build(), 0);
    needed = before - static_cast<std::uint32_t>(visit.heap()->totalFreeSize());
  }
  // The particle buffer (2 MiB) and the parameter buffer (512 KiB) are taken from the tail and
  // given back during the visit.
  // Coarsely over the whole of loading and set-up, then finely over the set-up's first objects
  // (its factory, light manager and the common scene) after a load with room to spare.
  struct Sweep {
    bool afterLoad;
    std::uint32_t from, to, step;
  };
  const Sweep sweeps[] = {{false, 0, needed + 0x2A0000, 0x4000}, {true, 0, 0x4000, 0x40}};
  std::uint32_t refused = 0;
  for (const Sweep& sweep : sweeps) {
  for (std::uint32_t room = sweep.from; room < sweep.to; room += sweep.step) {
    SCOPED_TRACE(::testing::Message() << (sweep.afterLoad ? "set-up " : "") << room);
    std::int32_t built = -1;
    zcore_disc::ReportOf([&] {
      StageVisit visit(15);
      if (sweep.afterLoad) {
        visit.onHeap([&] { built = visit.director->loadResources(); });
        ASSERT_EQ(built, 0);
        visit.leaveFree(room);
        visit.onHeap([&] { built = visit.director->setupStage(); });
        if (built == 0) visit.director->mSetUp = 1;
      } else {
        visit.leaveFree(room);
        built = visit.build();
      }
      if (built == 0) {
        for (int frame = 0; frame < 3; ++frame) visit.onHeap([&] { visit.director->runFrame(); });
      }
      visit.onHeap([&] { delete visit.director; });
      visit.director = nullptr;
      EXPECT_TRUE(visit.heap()->check());
      EXPECT_EQ(mountedStageVolumes(), std::vector<std::string>{});
    });
    EXPECT_TRUE(built == 0 || built == 1) << built;
    refused += built != 0;
  }
  }
  EXPECT_GT(refused, 0u);
}

// The loader's stack, as the application allocates it once.
void giveLoaderAStack() {
  static std::vector<std::uint8_t> stack(0x10000 + 32);
  gApplication.mLoaderStack = stack.data() + (32 - reinterpret_cast<std::uintptr_t>(stack.data()) % 32) % 32;
}

// The visit as the application runs it: the loader thread loads while frames return 0, the first
// frame after it builds the stage and runs; a visit may end before its loader has.
TEST(StageVisit, TheLoaderThreadLoadsAndAVisitEndedMeanwhileWaitsForIt) {
  giveLoaderAStack();
  {
    StageVisit visit(15);
    std::int32_t result = 0;
    const std::string log = zcore_disc::ReportOf([&] {
      visit.onHeap([&] {
        visit.director->setup(nullptr, nullptr, 15, 0);
        result = visit.director->runFrame();
        if (result == 0) {
          OSWaitForThread(&gApplication.mLoaderThread, nullptr);
          result = visit.director->runFrame();
        }
      });
    });
    EXPECT_EQ(result, 1) << log;
    EXPECT_EQ(visit.director->mSetUp, 1);
    EXPECT_NE(log.find("[port] TRuvDirector state 0 -> 4 (tick 1)"), std::string::npos) << log;
  }
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    StageVisit visit(15);
    zcore_disc::ReportOf([&] {
      visit.onHeap([&] {
        visit.director->setup(nullptr, nullptr, 15, 0);
        delete visit.director;
      });
    });
    visit.director = nullptr;
    EXPECT_TRUE(OSThreadHasEnded(&gApplication.mLoaderThread));
    EXPECT_EQ(mountedStageVolumes(), std::vector<std::string>{});
    // Whatever happened, the loader is done before its heap goes.
    gApplication.joinLoader();
  }
}

// Stage after stage, as the application changes stages: each visit is loaded on the loader thread,
// built, played a few frames and ended; none leaves a volume mounted or memory taken outside its
// own heap.
TEST(StageVisit, ManyStageChangesLeaveNothingBehind) {
  giveLoaderAStack();
  auto visitOnce = [] {
    StageVisit visit(15);
    zcore_disc::ReportOf([&] {
      visit.onHeap([&] {
        visit.director->setup(nullptr, nullptr, 15, 0);
        OSWaitForThread(&gApplication.mLoaderThread, nullptr);
        for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(visit.director->runFrame(), 1);
        delete visit.director;
      });
    });
    visit.director = nullptr;
    EXPECT_TRUE(visit.heap()->check());
    EXPECT_EQ(mountedStageVolumes(), std::vector<std::string>{});
  };
  visitOnce();
  ZCOHeap* root = ZCOHeap::rootHeap();
  // (The records are made first, and checked after the last visit, before any failure message
  // takes memory of the root heap.)
  std::vector<std::int32_t> rootFreeAfter;
  std::vector<std::uint32_t> volumesAfter;
  rootFreeAfter.reserve(6);
  volumesAfter.reserve(6);
  const std::int32_t rootFree = root->totalFreeSize();
  const std::uint32_t volumes = ZCOFileLoader::volumeList().count();
  for (int change = 0; change < 6; ++change) {
    visitOnce();
    rootFreeAfter.push_back(root->totalFreeSize());
    volumesAfter.push_back(ZCOFileLoader::volumeList().count());
  }
  EXPECT_EQ(rootFreeAfter, std::vector<std::int32_t>(6, rootFree));
  EXPECT_EQ(volumesAfter, std::vector<std::uint32_t>(6, volumes));
}

// The map objects' managers share their models through shared model data made on the stage heap;
// a visit's end takes them out of the shared models' registry, which the next stage's conductor
// draws from: visit after visit, the registry holds only the visit's own, and the root heap gets
// back all it gave.
TEST(StageVisit, AStageWithMapObjectsLeavesNoSharedModelBehind) {
  giveLoaderAStack();
  std::vector<std::size_t> during, after;
  std::vector<std::int32_t> rootFree;
  during.reserve(3), after.reserve(3), rootFree.reserve(3);
  for (int change = 0; change < 3; ++change) {
    {
      StageVisit visit(6);
      zcore_disc::ReportOf([&] {
        visit.onHeap([&] {
          visit.director->setup(nullptr, nullptr, 6, 0);
          OSWaitForThread(&gApplication.mLoaderThread, nullptr);
          for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(visit.director->runFrame(), 1);
          during.push_back(TSharedModelData::registry().size());
          delete visit.director;
        });
      });
      visit.director = nullptr;
    }
    after.push_back(TSharedModelData::registry().size());
    rootFree.push_back(ZCOHeap::rootHeap()->totalFreeSize());
  }
  ASSERT_GT(during[0], 0u);
  EXPECT_EQ(during, std::vector<std::size_t>(3, during[0]));
  EXPECT_EQ(after, std::vector<std::size_t>(3, 0));
  EXPECT_EQ(rootFree[2], rootFree[1]);
}

// ---- The goop of a stage --------------------------------------------------------------------------

constexpr std::uint8_t kGoopArea = 14;

// Pixel counts handed out in turn while a test runs, as the frame-buffer emulation would give them.
struct CountingFrameBuffer {
  CountingFrameBuffer() {
    next = 40;
    redraws = 0;
    gGoopFrameBufferHooks.readPixelMetric = [](std::int32_t* pixels) {
      *pixels = next++;
      return true;
    };
    gGoopFrameBufferHooks.redrawCopyRegion = [] { ++redraws; };
  }
  ~CountingFrameBuffer() { gGoopFrameBufferHooks = {}; }
  static inline std::int32_t next = 0;
  static inline int redraws = 0;
};

std::vector<const PerformList::Entry*> entriesWith(const PerformList* list, std::uint32_t passFlags) {
  std::vector<const PerformList::Entry*> out;
  for (const PerformList::Entry* e = list->mFirst; e != nullptr; e = e->next)
    if (e->passFlags == passFlags) out.push_back(e);
  return out;
}

TEST(StageGoop, TheGoopBlockMakesTheManagerItsPassesAndItsTokenReceivers) {
  StageVisit visit(kGoopArea);
  ASSERT_EQ(visit.build(), 0);
  TPollution* goop = TPollution::current();
  ASSERT_NE(goop, nullptr);
  EXPECT_EQ(className(*goop), "TPollution");
  EXPECT_EQ(goop->mName, sjis("落書き管理"));
  ASSERT_EQ(goop->mModelCount, 2);

  // One joint-counting pass; one update per layer on an area of its size, copied into its texels as
  // 8-bit texels. The graffito group takes the passes and hands them to the goop.
  const auto check = entriesWith(visit.director->mGraffitoCheckList, 0x1000000);
  ASSERT_EQ(check.size(), 1u);
  auto* group = dynamic_cast<TViewObjPtrListT*>(check[0]->target);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->mName, sjis("落書きグループ"));
  TPollutionPass* pass = nullptr;
  for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
    if (auto* p = dynamic_cast<TPollutionPass*>(static_cast<TNameRef*>(n->mValue))) pass = p;
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->mPollution, goop);

  struct Layer {
    std::uint32_t passFlags, width, height;
  } layers[] = {{0x2000008, 8, 8}, {0x2010008, 16, 8}};
  for (int i = 0; i < 2; ++i) {
    const auto update = entriesWith(visit.director->mGraffitoList, layers[i].passFlags);
    ASSERT_EQ(update.size(), 1u) << i;
    EXPECT_EQ(update[0]->target, group);
    std::vector<const TEfbCtrlTex*> copies;
    for (const PerformList::Entry* e = visit.director->mGraffitoList->mFirst; e != nullptr; e = e->next)
      if (auto* copy = dynamic_cast<const TEfbCtrlTex*>(e->target); copy != nullptr && e->passFlags == 8)
        copies.push_back(copy);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[i]->mImage, goop->layer(i)->mTexels) << i;
    EXPECT_EQ(copies[i]->mWidth, layers[i].width) << i;
    EXPECT_EQ(copies[i]->mHeight, layers[i].height) << i;
    EXPECT_EQ(copies[i]->mFormat, 40) << i;
  }

  const TDrawSyncManager* sync = TDrawSyncManager::instance();
  ASSERT_GE(sync->mHandlerCount, 4u);
  EXPECT_EQ(sync->mHandlers[2].first, 126);
  EXPECT_EQ(sync->mHandlers[2].last, 145);
  EXPECT_EQ(sync->mHandlers[2].handler, &goop->mRenderer);
  EXPECT_EQ(sync->mHandlers[3].first, 146);
  EXPECT_EQ(sync->mHandlers[3].last, 165);
  EXPECT_EQ(sync->mHandlers[3].handler, &goop->mJointCounter);
}

TEST(StageGoop, AStampMadeThroughTheStageIsUpdatedAndCountedInItsFrame) {
  StageVisit visit(kGoopArea);
  ASSERT_EQ(visit.build(), 0);
  TPollution* goop = TPollution::current();
  ASSERT_NE(goop, nullptr);
  CountingFrameBuffer frameBuffer;
  // (100 / 32, 200 / 32) on the near layer, depth (95 - 10) / 40.
  goop->stamp(1, 100.0f, 95.0f, 200.0f, 64.0f);
  const TPollutionStampKind& polluting = goop->mRenderer.mKinds[1];
  ASSERT_EQ(polluting.mCount, 1);
  EXPECT_EQ(polluting.mStamps[0].mLayer, 0);
  EXPECT_EQ(polluting.mStamps[0].mColumn, 3);
  EXPECT_EQ(polluting.mStamps[0].mRow, 6);
  EXPECT_EQ(polluting.mStamps[0].mLevel, 2);

  visit.director->mState = TRuvDirector::kStatePlay;
  // A frame's draw pass opens the next call.
  visit.director->runFrame();
  visit.director->runFrame();
  // In the frame's draw pass each layer was updated and counted once, in order, after the
  // copy-region hook; the frame's queues are empty after the last layer.
  EXPECT_EQ(goop->layer(0)->mPollutedCount, 40);
  EXPECT_EQ(goop->layer(1)->mPollutedCount, 41);
  EXPECT_EQ(CountingFrameBuffer::redraws, 2);
  EXPECT_EQ(polluting.mCount, 0);
  EXPECT_EQ(goop->countPolluted(), 81);
}

TEST(StageGoop, TheNextStageStartsWithoutTheLastStagesGoop) {
  {
    StageVisit visit(kGoopArea);
    ASSERT_EQ(visit.build(), 0);
    ASSERT_NE(TPollution::current(), nullptr);
  }
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  EXPECT_EQ(TPollution::current(), nullptr);
  EXPECT_TRUE(entriesOf(visit.director->mGraffitoCheckList).empty());
  EXPECT_TRUE(entriesOf(visit.director->mGraffitoList).empty());
  EXPECT_EQ(TDrawSyncManager::instance()->mHandlers[2].handler, standin::drawSyncReceiver());
}

TEST(StageGoop, TheNextStageStartsWithTheDefaultAlmostCleanThreshold) {
  {
    StageVisit visit(kGoopArea);
    ASSERT_EQ(visit.build(), 0);
    gPollutionAlmostCleanThreshold = 30;  // as the rising buildings of areas 0 and 2 set it
  }
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  EXPECT_EQ(gPollutionAlmostCleanThreshold, 10);
}

TEST(StageGoop, TheNextStageDoesNotSeeTheLastStagesMap) {
  {
    StageVisit visit(kGoopArea);
    ASSERT_EQ(visit.build(), 0);
    // Made on the stage heap, which goes without destructors.
    visit.onHeap([&] { new TMap("map"); });
    ASSERT_NE(TMap::current(), nullptr);
    ASSERT_NE(TMapCollisionGrid::current(), nullptr);
  }
  // The title stage's scene has a map of its own: that one (and its grid) is current.
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  ASSERT_NE(TMap::current(), nullptr);
  EXPECT_STREQ(TMap::current()->mName, "\x83}\x83" "b\x83v");  // マップ
  EXPECT_EQ(TMapCollisionGrid::current(), &TMap::current()->mGrid);
  // Its terrain: one model, and the collision floor at height 0 under the middle.
  EXPECT_EQ(TMap::current()->mModels.mModelCount, 1);
  const TCollisionTriangle* ground = nullptr;
  EXPECT_EQ(TMap::current()->checkGround(10.0f, 100.0f, -10.0f, &ground), 0.0f);
}

// A stage that ends leaves no process-wide pointer to the objects that went with its heap.
TEST(StageGoop, EndedStageLeavesNoPointerToItsObjects) {
  {
    StageVisit visit(kGoopArea);
    ASSERT_EQ(visit.build(), 0);
    visit.onHeap([&] {
      new TMap("map");
      new TPollution("goop");
      new TMirrorModelManager("mirrors");
      new MapWireManager("wires");
      new TSunMgr("<TSunMgr>");
      new TSunModel("sun", false);
    });
    ASSERT_NE(TMap::current(), nullptr);
    ASSERT_NE(TPollution::current(), nullptr);
    ASSERT_NE(TMirrorModelManager::instance(), nullptr);
    ASSERT_NE(MapWireManager::instance(), nullptr);
    ASSERT_NE(TSunMgr::current(), nullptr);
    ASSERT_NE(TSunModel::current(), nullptr);
  }
  EXPECT_EQ(TMap::current(), nullptr);
  EXPECT_EQ(TMapCollisionGrid::current(), nullptr);
  EXPECT_EQ(TPollution::current(), nullptr);
  EXPECT_EQ(TMirrorModelManager::instance(), nullptr);
  EXPECT_EQ(MapWireManager::instance(), nullptr);
  EXPECT_EQ(TSunMgr::current(), nullptr);
  EXPECT_EQ(TSunModel::current(), nullptr);
}

// The sun's depth-sample token goes to the stage's sun manager, and to no manager of a stage
// before.
TEST(StageSun, DepthTokenRoutesToTheStagesSunManager) {
  {
    StageVisit visit(kGoopArea);
    TSunMgr* sun = nullptr;
    visit.onHeap([&] { sun = new TSunMgr("<TSunMgr>"); });
    ASSERT_EQ(visit.build(), 0);
    const auto& handler = TDrawSyncManager::instance()->mHandlers[1];
    EXPECT_EQ(handler.first, 125);
    EXPECT_EQ(handler.last, 125);
    EXPECT_EQ(handler.handler, sun);
  }
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  EXPECT_EQ(TSunMgr::current(), nullptr);
  EXPECT_EQ(TDrawSyncManager::instance()->mHandlers[1].handler, standin::drawSyncReceiver());
}

TEST(StageGoop, TokenRangesRouteToTheirReceivers) {
  StageVisit visit(kGoopArea);
  ASSERT_EQ(visit.build(), 0);
  TPollution* goop = TPollution::current();
  ASSERT_NE(goop, nullptr);
  std::vector<std::unique_ptr<TPollutionJoint>> joints;
  for (int i = 0; i < 21; ++i) {
    joints.push_back(std::make_unique<TPollutionJoint>());
    goop->mJointCounter.add(joints.back().get(), &joints.back()->mPollutedCount);
  }
  std::int32_t* const layer0 = &goop->layer(0)->mPollutedCount;
  std::int32_t* const layer1 = &goop->layer(1)->mPollutedCount;
  struct Case {
    std::uint16_t token;
    std::int32_t* receiver;  // null: no count changes
  } cases[] = {{126, layer0}, {127, layer1}, {128, nullptr}, {145, nullptr}, {146, &joints[0]->mPollutedCount},
               {165, &joints[19]->mPollutedCount}, {166, nullptr}, {125, nullptr}, {124, nullptr}};
  std::vector<std::int32_t*> counts = {layer0, layer1};
  for (auto& joint : joints) counts.push_back(&joint->mPollutedCount);
  for (const Case& c : cases) {
    for (std::int32_t* count : counts) *count = -1;
    {
      CountingFrameBuffer frameBuffer;
      TDrawSyncManager::tokenCallback(c.token);
    }
    for (std::int32_t* count : counts) EXPECT_EQ(*count, count == c.receiver ? 40 : -1) << c.token;
  }
  // Until the frame-buffer emulation gives counts, a token leaves its layer uncounted, and an
  // uncounted layer is never almost clean.
  *layer0 = -1;
  *layer1 = 0;
  TDrawSyncManager::tokenCallback(126);
  EXPECT_EQ(*layer0, -1);
  EXPECT_FALSE(goop->isAlmostClean());
}

// ---- The logic steps of a display frame -------------------------------------------------------------

// Records what each logic step ran.
class Probe : public TViewObj {
public:
  explicit Probe(const char* name) : TViewObj(name) {}
  void perform(std::uint32_t passFlags, TGfxContext&) override { calls.push_back(passFlags); }
  std::vector<std::uint32_t> calls;
};

class SoundProbe : public TViewObj {
public:
  SoundProbe() : TViewObj("sound probe") {}
  void perform(std::uint32_t, TGfxContext&) override { soundStarts.push_back((RSound::instance()->mSoundFlags & 1) != 0); }
  std::vector<bool> soundStarts;
};

TEST(StageFrame, LogicStepsPerFrameFollowTheGameRate) {
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  TRuvDirector& d = *visit.director;
  d.mState = TRuvDirector::kStatePlay;
  SoundProbe movement;
  Probe calc("calc probe");
  Probe display("display probe");
  d.mMovementList->add(&movement, 1);
  d.mCalcList->add(&calc, 2);
  d.mDisplayList->add(&display, 0xFFFFFFFFu);

  // 600 units a second, 5 a step: 20 a frame at 30 fps (always 4 steps), 24 at 25 fps (4, then 5
  // four times, the remainder carried over).
  const bool pal = getGameFrameRate() == 25.0f;
  EXPECT_EQ(pal, port::build_region() == port::Region::Europe) << "the European test runs PAL 50 Hz";
  const std::vector<std::uint32_t> expected =
      pal ? std::vector<std::uint32_t>{4, 5, 5, 5, 5, 4, 5, 5, 5, 5} : std::vector<std::uint32_t>(10, 4);
  std::vector<std::uint32_t> steps;
  for (std::size_t frame = 0; frame < expected.size(); ++frame) {
    SCOPED_TRACE(frame);
    const std::uint32_t tick = d.mTick;
    movement.soundStarts.clear();
    calc.calls.clear();
    display.calls.clear();
    d.runFrame();
    const std::uint32_t n = d.mTick - tick;
    steps.push_back(n);
    // Sound effects may start in the frame's last step only.
    ASSERT_EQ(movement.soundStarts.size(), n);
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(movement.soundStarts[i], i + 1 == n) << "step " << i;
    // Calculation and the display pass once, in the last step.
    EXPECT_EQ(calc.calls.size(), 1u);
    EXPECT_EQ(display.calls.size(), 1u);
  }
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(RSound::instance()->mSoundFlags & 1, 1) << "the flags are restored after the frame";
}

// Records what the camera reads of the director when the movement pass runs.
class CameraStageProbe : public TViewObj {
public:
  CameraStageProbe() : TViewObj("camera stage probe") {}
  void perform(std::uint32_t, TGfxContext&) override { seen.push_back(gCameraStage); }
  std::vector<TCameraStage> seen;
};

TEST(StageFrame, TheCameraSeesThePlayStateAndDemoStateOfEachStep) {
  const struct {
    std::uint8_t state, demo;
    bool playing;
  } cases[] = {
      {TRuvDirector::kStatePlay, TRuvDirector::kDemoNone, true},
      {TRuvDirector::kStatePlay, TRuvDirector::kDemoTalking, true},
      {TRuvDirector::kStatePlay, TRuvDirector::kDemoCameraInTalk, true},
      {TRuvDirector::kStateMiss, TRuvDirector::kDemoCamera, false},
      {TRuvDirector::kStateEntry, TRuvDirector::kDemoNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.state} << "/" << int{c.demo});
    {
      StageVisit visit(15);
      ASSERT_EQ(visit.build(), 0);
      TRuvDirector& d = *visit.director;
      d.mState = c.state;
      d.mDemoState = d.mPrevDemoState = d.mRequestedDemoState = c.demo;
      CameraStageProbe probe;
      d.mMovementList->add(&probe, 1);
      d.runFrame();
      ASSERT_FALSE(probe.seen.empty());
      EXPECT_EQ(probe.seen.front().mPlaying, c.playing);
      EXPECT_EQ(probe.seen.front().mPlayMode, c.demo);
    }
    // A director that has gone leaves no play state behind.
    EXPECT_FALSE(gCameraStage.mPlaying);
    EXPECT_EQ(gCameraStage.mPlayMode, 0);
  }
}

// The program's display-frame clock at a display rate, with a stand-still time; its display frames
// run the redraw given to draw(). The clock goes back to the logic rate afterwards.
class DisplayClock {
public:
  explicit DisplayClock(std::int32_t rate) {
    port::interp::Environment env = port::interp::still_environment();
    env.rate_override = [rate] { return rate; };
    env.redraw = [this] { return mRedraw && mRedraw(); };
    port::interp::replace_clock(std::move(env));
  }
  ~DisplayClock() { port::interp::replace_clock(port::interp::still_environment()); }
  // After the logic frames: the retrace that arms the clock, then one display frame.
  bool draw(std::function<bool()> redraw) {
    mRedraw = std::move(redraw);
    port::interp::on_retrace(0);
    const bool drawn = port::interp::draw_display_frame(0, false);
    mRedraw = nullptr;
    return drawn;
  }

private:
  std::function<bool()> mRedraw;
};

// Appends its name and pass flags to a shared log.
class LogProbe : public TViewObj {
public:
  LogProbe(const char* name, std::vector<std::string>& log) : TViewObj(name), mLog(log) {}
  void perform(std::uint32_t passFlags, TGfxContext&) override {
    mLog.push_back(std::string(mName) + " " + std::to_string(passFlags));
  }
  std::vector<std::string>& mLog;
};

TEST(StageFrame, DrawBufferClearsAreHeldForTheDisplayPassWhileInterpolating) {
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  TRuvDirector& d = *visit.director;
  d.mState = TRuvDirector::kStatePlay;
  std::vector<std::string> log;
  LogProbe held("DrawBuf probe", log);
  LogProbe listed("DrawBuf listed", log);
  LogProbe other("not a draw buffer", log);
  LogProbe step("step", log);
  LogProbe display("display", log);
  d.mGXList->add(&held, 0x80);
  d.mGXList->add(&listed, 0x480);
  d.mGXList->add(&other, 0x80);
  d.mCalcList->add(&step, 2);
  d.mDisplayList->add(&display, 0x8);
  // One call begins with the draw pass of the previous frame and ends with the display pass; only
  // exactly-0x80 entries of draw buffers wait for the display pass, ahead of the display list.
  struct Case {
    std::int32_t displayRate;
    std::vector<std::string> order;
  } cases[] = {
      {30, {"DrawBuf probe 128", "DrawBuf listed 1152", "not a draw buffer 128", "step 2", "display 8"}},
      {60, {"DrawBuf listed 1152", "not a draw buffer 128", "step 2", "DrawBuf probe 128", "display 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displayRate);
    DisplayClock rate(c.displayRate);
    d.runFrame();
    log.clear();
    d.runFrame();
    EXPECT_EQ(log, c.order);
  }
}

// Scribbles over the shadow records while the display list refills the draw buffers.
class ShadowScribbler : public TViewObj {
public:
  ShadowScribbler() : TViewObj("shadow scribbler") {}
  void perform(std::uint32_t, TGfxContext&) override {
    if (gShadowManager == nullptr) return;
    std::memset(gShadowManager->mRecords, 0xEE, gShadowManager->mCount * TMBindShadowManager::kRecordSize);
    gShadowManager->mCount = 1;
    gShadowManager->mCounters[0] = 99;
  }
};

// An extra display frame leaves the shadow records of the logic frame as they were, in every visit
// and however full the stage's heap is (the saved copy outlives the visits and their heaps).
TEST(StageFrame, ARedrawKeepsTheShadowRecordsOfTheLogicFrame) {
  std::vector<std::uint8_t> records(3 * TMBindShadowManager::kRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::uint8_t> original = records;
  for (int visitNo = 0; visitNo < 2; ++visitNo) {
    SCOPED_TRACE(visitNo);
    DisplayClock rate(60);
    StageVisit visit(15);
    ASSERT_EQ(visit.build(), 0);
    ASSERT_NE(gpCamera, nullptr);
    TRuvDirector& d = *visit.director;
    TMBindShadowManager shadows("shadow probe");
    shadows.mRecords = reinterpret_cast<TShadowRequestRecord*>(records.data());
    shadows.mCount = 3;
    shadows.mCounters[0] = 7;
    ShadowScribbler scribbler;
    d.mDisplayList->add(&scribbler, 0x14);
    visit.onHeap([&] {
      d.runFrame();
      d.runFrame();
    });
    records = original;
    shadows.mCount = 3;
    shadows.mCounters[0] = 7;
    visit.leaveFree(0);
    bool drawn = false;
    visit.onHeap([&] { drawn = rate.draw([&] { return d.redrawForInterpolation(); }); });
    EXPECT_TRUE(drawn);
    EXPECT_EQ(records, original);
    EXPECT_EQ(shadows.mCount, 3u);
    EXPECT_EQ(shadows.mCounters[0], 7u);
    EXPECT_TRUE(visit.heap()->check());
    gShadowManager = nullptr;
  }
}

// A display frame drawn between two logic frames shows the root fader as it stands: a fade keeps
// its length in logic frames whatever the display frame rate.
TEST(StageFrame, AnInterpolatedFrameLeavesTheFaderWhereItIs) {
  DisplayClock rate(60);
  StageVisit visit(15);
  ASSERT_EQ(visit.build(), 0);
  TRuvDirector& d = *visit.director;
  visit.onHeap([&] {
    d.runFrame();
    d.runFrame();
  });
  std::vector<std::uint8_t> buffer(64);
  TFrameDisplay display(2, buffer.data(), buffer.data(), ZSGRenderMode{});
  setupDisplayRenderMode(&display);
  TFrameDisplay* const savedDisplay = gApplication.mDisplay;
  TDirector* const savedDirector = gApplication.mDirector;
  gApplication.mDisplay = &display;
  gApplication.mDirector = &d;
  ScrnFader& fader = *gApplication.mFader;
  for (const bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "fading out" : "fading in");
    fader.setFadeState(closing ? ScrnFader::kOpen : ScrnFader::kClosed);
    closing ? fader.startFadeOut(10) : fader.startFadeIn(10);
    fader.update();
    const std::int32_t state = fader.mState;
    const std::uint16_t count = fader.mFadeCount;
    const std::uint8_t alpha = fader.mColor.a;
    for (int i = 0; i < 3; ++i) {
      bool drawn = false;
      visit.onHeap([&] { drawn = rate.draw([] { return gApplication.drawInterpolatedFrame(); }); });
      EXPECT_TRUE(drawn);
    }
    EXPECT_EQ(fader.mState, state);
    EXPECT_EQ(fader.mFadeCount, count);
    EXPECT_EQ(fader.mColor.a, alpha);
  }
  fader.setFadeState(ScrnFader::kOpen);
  gApplication.mDisplay = savedDisplay;
  gApplication.mDirector = savedDirector;
}

// ---- The state machine ---------------------------------------------------------------------------

// A built title-area stage in play, then treated as the area given.
class PlayingStage {
public:
  explicit PlayingStage(std::uint8_t area) : visit(15), d(*visit.director) {
    built = visit.build();
    d.mState = TRuvDirector::kStatePlay;
    gApplication.mCurArea = area;
    gApplication.mNextArea = gApplication.mNextScenario = 0;
    gApplication.mMovieNo = 0;
    gApplication.mFader->mState = ScrnFader::kOpen;
  }
  // State-machine steps until the result is not 1 or `limit` steps ran; the log of the steps.
  std::string step(std::int32_t limit, std::int32_t* result = nullptr, std::vector<std::string>* cameras = nullptr) {
    return zcore_disc::ReportOf([&] {
      for (std::int32_t i = 0; i < limit; ++i) {
        ++d.mTick;
        const std::int32_t r = d.updateState();
        if (cameras != nullptr && gpCamera != nullptr && gpCamera->mDemoName != nullptr &&
            (cameras->empty() || cameras->back() != gpCamera->mDemoName)) {
          cameras->push_back(gpCamera->mDemoName);
        }
        if (result != nullptr) *result = r;
        if (r != 1) break;
      }
    });
  }

  StageVisit visit;
  TRuvDirector& d;
  std::int32_t built = -1;
};

TEST(StageStates, StageChangeCodesNameTheNextAreaAndScenario) {
  struct Case {
    std::uint8_t area;  // where the request is made
    std::uint16_t code;
    std::uint8_t nextArea, nextScenario;
    std::uint16_t flags;     // stage flags after the request
    std::uint8_t exitCode;   // after prepareExit, when the change is pending
    std::uint32_t movie;
  } cases[] = {
      {15, 0x0E05, 13, 5, 0x02, 5, 0},
      {15, 9, 9, 255, 0x02, 8, 0},      // the scenario select chooses
      {15, 55, 55, 255, 0x102, 6, 6},   // area 55 ends the stage through the movie
      {1, 6, 6, 255, 0x08, 0, 0},       // a blocked hub exit: the gate camera first
      {1, 0x0701, 6, 1, 0x08, 0, 0},    // with a scenario too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "area " << int{c.area} << " code " << c.code);
    PlayingStage stage(c.area);
    ASSERT_EQ(stage.built, 0);
    stage.d.requestStageChange(c.code, nullptr);
    EXPECT_EQ(gApplication.mNextArea, c.nextArea);
    EXPECT_EQ(gApplication.mNextScenario, c.nextScenario);
    EXPECT_EQ(stage.d.mStageFlags, c.flags);
    EXPECT_EQ(gApplication.mMovieNo, c.movie);
    // A second request while one is pending is ignored.
    stage.d.requestStageChange(0x0203, nullptr);
    if ((c.flags & 0x02) != 0) {
      EXPECT_EQ(gApplication.mNextArea, c.nextArea);
      stage.d.prepareExit();
      EXPECT_EQ(stage.d.mExitCode, c.exitCode);
    }
  }
}

// Z in play opens the guide; the guide with no screen of its own closes at once, and play resumes
// with the root fader open (its update runs after each step, as the application's frame runs it),
// not with the screen left covered by the wipe asked for the guide's opening.
TEST(StageStates, TheGuideClosesBackToPlayWithTheScreenOpen) {
  PlayingStage stage(2);
  ASSERT_EQ(stage.built, 0);
  TPlayerPad pad(0);
  stage.d.mPads[0] = &pad;
  pad.mButtons.pressed = TPlayerPad::kZ;
  ScrnFader& fader = *gApplication.mFader;
  bool guided = false;
  for (int i = 0; i < 120 && !(guided && stage.d.mState == TRuvDirector::kStatePlay); ++i) {
    stage.step(1);
    pad.mButtons.pressed = 0;
    fader.update();
    if (stage.d.mState == TRuvDirector::kStateGuide) guided = true;
  }
  stage.d.mPads[0] = nullptr;
  EXPECT_TRUE(guided);
  ASSERT_EQ(stage.d.mState, TRuvDirector::kStatePlay);
  for (int i = 0; i < 60; ++i) fader.update();
  EXPECT_EQ(fader.mState, ScrnFader::kOpen) << "the screen stays covered in play";
}

TEST(StageStates, ABlockedHubExitPlaysTheGateCameraThenLeaves) {
  PlayingStage stage(1);
  ASSERT_EQ(stage.built, 0);
  stage.d.requestStageChange(6, nullptr);
  std::int32_t result = 0;
  std::vector<std::string> cameras;
  const std::string log = stage.step(20, &result, &cameras);
  EXPECT_EQ(cameras, std::vector<std::string>{"camera_zezoze_gate_in"});
  EXPECT_EQ(stage.d.mState, TRuvDirector::kStateLeaving);
  EXPECT_NE(log.find("[port] TRuvDirector state 4 -> 9 (tick "), std::string::npos) << log;
  EXPECT_EQ(gApplication.mNextArea, 6);
  EXPECT_EQ(stage.d.mExitCode, 8) << "area 6 leaves for the scenario select";
}

// The blocked way from the hub to the cannon's area starts the scene's demo cannon with its camera;
// the other gates leave it be.
TEST(StageStates, TheGateDemoToTheCannonsAreaStartsTheCannon) {
  const struct {
    std::uint8_t next;
    const char* camera;
    std::uint8_t started;
  } cases[] = {{5, "hodai_bzt_redaz1", 1}, {8, "camera_monte_gate_in", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.next});
    PlayingStage stage(1);
    ASSERT_EQ(stage.built, 0);
    // Made in the stage's heap and gone with it, as the scene's own objects.
    auto* cannon = new DemoCannon("cannon");
    stage.d.mDemoCannon = cannon;
    stage.d.requestStageChange(c.next, nullptr);
    std::vector<std::string> cameras;
    stage.step(20, nullptr, &cameras);
    stage.d.mDemoCannon = nullptr;
    EXPECT_EQ(cameras, std::vector<std::string>{c.camera});
    EXPECT_EQ(cannon->mStarted, c.started);
  }
}

TEST(StageStates, TheRingHoldsSevenCamerasAndDropsTheEighth) {
  PlayingStage stage(15);
  ASSERT_EQ(stage.built, 0);
  static const char* const kNames[] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
  for (const char* name : kNames) stage.d.requestDemoCamera(name, nullptr, 3, 0.0f, true, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(stage.d.mRingWrite, 7);
  EXPECT_EQ(stage.d.mRingRead, 0);
  EXPECT_NE(stage.d.mStageFlags & 0x40, 0);
  // The seven play in order; the eighth never does.
  std::vector<std::string> cameras;
  for (std::int32_t frame = 0; frame < 100 && stage.d.mRingRead != stage.d.mRingWrite; ++frame) {
    stage.step(1, nullptr, &cameras);
    TGfxContext context;
    if (gpCamera != nullptr) gpCamera->perform(kZSGPassCalc, context);
  }
  EXPECT_EQ(cameras, (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6", "c7"}));
}

TEST(StageStates, FinishStageStoresTheFollowUpOfEachOutcome) {
  struct Case {
    std::uint8_t outcome;
    bool pending;  // a stage change to area 2 was requested first
    std::uint8_t nextArea, nextScenario;
    bool bitsOfOutcome0;
  } cases[] = {
      {0, false, 1, 255, true}, {0, true, 2, 255, true}, {2, false, 0, 1, false},  {7, false, 13, 6, false},
      {8, false, 13, 7, false}, {10, false, 59, 255, false}, {11, false, 60, 255, false}, {12, false, 15, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "outcome " << int{c.outcome} << (c.pending ? " pending" : ""));
    PlayingStage stage(15);
    ASSERT_EQ(stage.built, 0);
    TFlagStore& flags = *TFlagStore::instance();
    flags.setBit(0, 0x10389);
    flags.setBit(0, 0x30004);
    if (c.pending) stage.d.requestStageChange(2, nullptr);
    EXPECT_EQ(stage.d.finishStage(c.outcome), c.outcome);
    EXPECT_EQ(gApplication.mNextArea, c.nextArea);
    EXPECT_EQ(gApplication.mNextScenario, c.nextScenario);
    EXPECT_EQ(gApplication.mMovieNo, c.outcome);
    EXPECT_EQ(stage.d.mStageFlags & 0x102, 0x102);
    EXPECT_EQ(flags.getBit(0x10389), c.bitsOfOutcome0);
    EXPECT_EQ(flags.getBit(0x30004), c.bitsOfOutcome0);
    // A second end is ignored: the stage flags come back.
    const std::uint16_t stageFlags = stage.d.mStageFlags;
    EXPECT_EQ(stage.d.finishStage(7), stageFlags);
    EXPECT_EQ(gApplication.mMovieNo, c.outcome);
  }
}

// Requests in odd orders: a stage change asked for while the stage still loads plays once the
// visit is in play; a miss while a stage change is pending is taken first (lost player, game over).
TEST(StageStates, RequestsInOddOrders) {
  {
    StageVisit visit(15);
    gApplication.mNextArea = gApplication.mNextScenario = 0;
    visit.director->requestStageChange(0x0E05, nullptr);
    ASSERT_EQ(visit.build(), 0);
    gApplication.mFader->mState = ScrnFader::kOpen;
    std::string log = zcore_disc::ReportOf([&] {
      for (int i = 0; i < 4; ++i) visit.director->updateState();
    });
    EXPECT_EQ(visit.director->mState, TRuvDirector::kStateLeaving) << log;
    EXPECT_EQ(gApplication.mNextArea, 13);
    EXPECT_EQ(gApplication.mNextScenario, 5);
    EXPECT_EQ(visit.director->mExitCode, 5);
  }
  {
    PlayingStage stage(4);
    ASSERT_EQ(stage.built, 0);
    TFlagStore& flags = *TFlagStore::instance();
    flags.setValue(0x20001, 0);
    stage.d.requestStageChange(2, nullptr);
    stage.d.mStageFlags |= 0x20;
    std::string log = stage.step(1);
    EXPECT_EQ(stage.d.mState, TRuvDirector::kStateMiss) << log;
    gApplication.mFader->mState = ScrnFader::kClosed;
    log += stage.step(1);
    EXPECT_EQ(stage.d.mState, TRuvDirector::kStateSave) << log;
    EXPECT_EQ(stage.d.mEventKind, 7);
    // A second stage change while the first is pending is still ignored.
    stage.d.requestStageChange(0x0203, nullptr);
    EXPECT_EQ(gApplication.mNextArea, 2);
  }
}

TEST(StageStates, AMissWithNoLivesLeftEndsInGameOverAndGoingOnRestoresTheBackup) {
  PlayingStage stage(4);
  ASSERT_EQ(stage.built, 0);
  TFlagStore& flags = *TFlagStore::instance();
  // What the last save held: a story bit; since then it was cleared and no shine is collected.
  flags.setValue(0x40000, 0);
  flags.setBit(1, 0x10385);
  flags.saveBackup();
  flags.setBit(0, 0x10385);
  flags.setValue(0x20001, 0);
  flags.setBit(0, 0x30001);
  stage.d.mStageFlags |= 0x20;
  std::string log = stage.step(1);
  EXPECT_EQ(stage.d.mState, TRuvDirector::kStateMiss);
  EXPECT_EQ(flags.getValue(0x20001), -1) << "entering the miss takes a life";
  // The miss waits for the fade to cover the screen.
  log += stage.step(5);
  EXPECT_EQ(stage.d.mState, TRuvDirector::kStateMiss);
  gApplication.mFader->mState = ScrnFader::kClosed;
  log += stage.step(1);
  EXPECT_EQ(stage.d.mState, TRuvDirector::kStateSave);
  EXPECT_EQ(stage.d.mEventKind, 7);
  ASSERT_NE(stage.d.mConsole, nullptr);
  EXPECT_TRUE(stage.d.mConsole->mGameOver);
  ASSERT_NE(stage.d.mPauseMenu, nullptr);
  EXPECT_EQ(stage.d.mPauseMenu->cardSave().mMode, 7) << "the save screen opens for the game over";
  // "Go on playing": the flags of the last save come back and a new visit starts.
  stage.d.mPauseMenu->cardSave().mFinished = 1;
  stage.d.mPauseMenu->cardSave().mState = 1;
  std::int32_t result = 0;
  log += stage.step(1, &result);
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(flags.getBit(0x10385));
  EXPECT_TRUE(flags.getBit(0x30001));
  EXPECT_EQ(gApplication.mNextArea, 0) << "no shine yet: area 0";
  EXPECT_EQ(gApplication.mNextScenario, 0);
  EXPECT_EQ(gApplication.mFader->mState, ScrnFader::kClosed);
  const auto at4to7 = log.find("[port] TRuvDirector state 4 -> 7 (tick ");
  const auto at7to11 = log.find("[port] TRuvDirector state 7 -> 11 (tick ");
  EXPECT_NE(at4to7, std::string::npos) << log;
  EXPECT_NE(at7to11, std::string::npos) << log;
  EXPECT_LT(at4to7, at7to11);
}

// The director's event-music bytes are the stage music's options: the first lets the switch music
// area switch, the second is the second event flag, the third the choice of area music.
TEST(EventMusic, EachCallSetsItsOwnByte) {
  RSStageMusic& music = RSMainProc::state();
  const RSStageMusic saved = music;
  struct Case {
    void (*call)(std::uint8_t);
    std::uint8_t first, second, third;
  } cases[] = {
      {&setEventBgmFlag, 0, 1, 1},
      {&endEventBgm, 0, 1, 1},
      {&endEventBgm2, 1, 0, 1},
      {&setEventBgmFlag3, 1, 1, 0},
  };
  for (const Case& c : cases) {
    music.mEventMusicAllowed = music.mSecondEvent = music.mChooseA = 1;
    c.call(0);
    EXPECT_EQ(music.mEventMusicAllowed, c.first);
    EXPECT_EQ(music.mSecondEvent, c.second);
    EXPECT_EQ(music.mChooseA, c.third);
  }
  music = saved;
}

// ---- Shadows --------------------------------------------------------------------------------------

// Requests one circle shadow in each view-calculation pass, as an actor does in its perform.
class ShadowRequester : public TViewObj {
public:
  ShadowRequester() : TViewObj("shadow requester") {}
  void perform(std::uint32_t passFlags, TGfxContext&) override {
    if ((passFlags & 4) == 0 || gShadowManager == nullptr) return;
    TShadowRequestRecord r{};
    r.radiusX = r.radiusZ = 40.0f;
    gShadowManager->requestShadowAlways(r, 0);
  }
};

// What the shadow manager holds when the list reaches this entry.
class ShadowWatch : public TViewObj {
public:
  struct Seen {
    std::uint32_t requests, groups;
    bool ready;
    bool operator==(const Seen&) const = default;
  };
  ShadowWatch() : TViewObj("shadow watch") {}
  void perform(std::uint32_t, TGfxContext&) override {
    if (gShadowManager != nullptr) seen.push_back({gShadowManager->mCount, gShadowManager->groupCount(), gShadowManager->ready()});
  }
  std::vector<Seen> seen;
};

class TokenProbe : public TDrawSyncHandler {
public:
  void onToken(std::uint16_t token) override { tokens.push_back(token); }
  std::vector<std::uint16_t> tokens;
};

// The stage's shadow manager takes the depth-ready token (and hands it on), and the stage's GX list
// prepares the shadows requested in the display pass, draws them and clears them in the actors'
// draw; a stage without one gives the token to the sun or to nobody.
TEST(StageShadows, TheManagerTakesTheDepthTokenAndItsListEntriesPrepareDrawAndClear) {
  TDrawSyncManager* sync = TDrawSyncManager::instance();
  ASSERT_NE(sync, nullptr);
  ASSERT_GT(sync->mHandlerCount, 1u);
  {
    StageVisit plain(15);
    ASSERT_EQ(plain.build(), 0);
    EXPECT_EQ(gShadowManager, nullptr);
    EXPECT_EQ(sync->mHandlers[1].first, 125);
    EXPECT_NE(sync->mHandlers[1].handler, nullptr);
  }
  StageVisit visit(3);
  ASSERT_EQ(visit.build(), 0);
  TMBindShadowManager* shadows = gShadowManager;
  ASSERT_NE(shadows, nullptr);
  EXPECT_EQ(std::string(shadows->mName), "<TMBindShadowManager>");
  const TDrawSyncManager::Handler& depth = sync->mHandlers[1];
  EXPECT_EQ(depth.first, 125);
  EXPECT_EQ(depth.last, 125);
  EXPECT_EQ(depth.handler, &shadows->mDrawSync);
  EXPECT_EQ(shadows->mDrawSync.target(), nullptr) << "the stage has no sun";
  TokenProbe sun;
  shadows->mDrawSync.forwardTo(&sun);
  TDrawSyncManager::tokenCallback(125);
  TDrawSyncManager::tokenCallback(124);
  EXPECT_EQ(sun.tokens, std::vector<std::uint16_t>{125});
  shadows->mDrawSync.forwardTo(nullptr);

  TRuvDirector& d = *visit.director;
  d.mState = TRuvDirector::kStatePlay;
  ShadowRequester requester;
  ShadowWatch watch;
  d.mDisplayList->add(&requester, 0x204);
  // The stage's list holds the manager twice; a watch goes in after each entry.
  std::vector<std::uint32_t> managerFlags;
  PerformList::Entry watches[2] = {{nullptr, &watch, 8}, {nullptr, &watch, 8}};
  std::vector<PerformList::Entry*> spliced;
  for (PerformList::Entry* e = d.mGXList->mFirst; e != nullptr; e = e->next) {
    if (e->target != shadows) continue;
    managerFlags.push_back(e->passFlags);
    if (spliced.size() == 2) break;
    PerformList::Entry* after = &watches[spliced.size()];
    after->next = e->next;
    e->next = after;
    if (d.mGXList->mLastLink == &e->next) d.mGXList->mLastLink = &after->next;
    spliced.push_back(e);
    e = after;
  }
  ASSERT_EQ(managerFlags, (std::vector<std::uint32_t>{0x4000000C, 0x20000008}));
  visit.onHeap([&] {
    d.runFrame();  // the display pass requests
    EXPECT_EQ(shadows->mCount, 1u);
    d.runFrame();  // the draw pass prepares, draws and clears; the display pass requests again
  });
  const std::vector<ShadowWatch::Seen> expected = {{1, 1, false}, {0, 0, true}};
  EXPECT_EQ(watch.seen, expected);
  EXPECT_EQ(shadows->mCount, 1u);
  for (PerformList::Entry* e : spliced) {
    if (d.mGXList->mLastLink == &e->next->next) d.mGXList->mLastLink = &e->next;
    e->next = e->next->next;
  }
}

// A stage holding two shadow managers: the one its GX list prepares, draws and clears is the one
// the actors reach and the one that takes the depth-ready token; the requests do not pile up in
// the other one, which no list ever clears.
TEST(StageShadows, OfTwoManagersTheListedOneServesTheStage) {
  StageVisit visit(4);
  ASSERT_EQ(visit.build(), 0);
  TRuvDirector& d = *visit.director;
  TMBindShadowManager* listed = nullptr;
  for (PerformList::Entry* e = d.mGXList->mFirst; e != nullptr && listed == nullptr; e = e->next)
    listed = dynamic_cast<TMBindShadowManager*>(e->target);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(gShadowManager, listed);
  EXPECT_EQ(TDrawSyncManager::instance()->mHandlers[1].handler, &listed->mDrawSync);
  d.mState = TRuvDirector::kStatePlay;
  ShadowRequester requester;
  d.mDisplayList->add(&requester, 0x204);
  visit.onHeap([&] {
    for (int frame = 0; frame < 4; ++frame) d.runFrame();
  });
  EXPECT_EQ(listed->mCount, 1u) << "each frame's request is cleared by the actors' draw";
}

}  // namespace
