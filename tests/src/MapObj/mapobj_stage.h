// A synthetic stage for map-object tests: a scene tree loaded through the game's factory (its
// managers, view groups and objects), an optional map of collision files in a mounted archive,
// and the real player standing in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Map/Map.h"
#include "MapObj/MapObjManager.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorManager.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace mapobj_test {

using kvr::fixtures::SceneBlock;

inline const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);
// The engine heap of every test that includes this stage, registered once.
inline const auto* const kRootHeap = ::testing::AddGlobalTestEnvironment(new kvr_test::RootHeapEnvironment);

// 地形オブジェマネージャー, 乗り物マネージャー, オブジェクトグループ, 敵グループ.
inline const std::string kTerrainManager =
    "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
inline const std::string kRideManager = "\x8F\xE6\x82\xE8\x95\xA8\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
inline const std::string kObjectGroup =
    "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x83\x4F\x83\x8B\x81\x5B\x83\x76";
inline const std::string kEnemyGroup = "\x93\x47\x83\x4F\x83\x8B\x81\x5B\x83\x76";

inline SceneBlock managerBlock(const std::string& type, const std::string& name, std::uint32_t capacity, float far,
                               float radius) {
  SceneBlock b(type, name);
  b.str("").u32(capacity).f32(far).f32(radius);
  return b;
}

// Scene objects live as long as their heap; here the test takes the tree down itself, managers
// first (they let go of their actors), then the groups' other children.
inline void destroyTree(TNameRef* object) {
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(object)) {
    std::vector<TNameRef*> children;
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
      children.push_back(static_cast<TNameRef*>(n->mValue));
    group->mChildren.clear();
    std::vector<TNameRef*> managers, others;
    for (TNameRef* c : children) (dynamic_cast<TActorManagerBase*>(c) != nullptr ? managers : others).push_back(c);
    for (TNameRef* c : managers) destroyTree(c);
    for (TNameRef* c : others) destroyTree(c);
  }
  if (auto* actor = dynamic_cast<TSceneActor*>(object)) delete actor->mLightMap;
  if (auto* manager = dynamic_cast<TActorManagerBase*>(object)) manager->releaseModelData();
  delete object;
}

class Stage {
public:
  // Further files of the archive's "mapobj" folder (models and animations of a test's objects).
  using FolderFiles = std::function<void(kvr::fixtures::ArchiveBuilder&, size_t folder)>;

  // The map: a floor at y 0 over ±3000, a ledge at y `ledge` (of triangle kind `ledgeKind`) over
  // x 1000..1400, z −200..200, and a wall in the plane x = −1000 facing +x.
  explicit Stage(bool withMap, float ledge = 300.0f, const FolderFiles& mapObjFiles = {},
                 std::uint16_t ledgeKind = 0) {
    if (!withMap) return;
    build(defaultTerrain(ledge, ledgeKind), mapObjFiles, {}, 8);
  }
  // The same map with further files in both the "mapobj" and the "map" folders.
  Stage(const FolderFiles& mapObjFiles, const FolderFiles& mapFiles, std::uint16_t ledgeKind = 0) {
    build(defaultTerrain(300.0f, ledgeKind), mapObjFiles, mapFiles, 8);
  }
  static kvr::fixtures::ColFile defaultTerrain(float ledge, std::uint16_t ledgeKind) {
    kvr::fixtures::ColFile terrain;
    kvr::fixtures::col_add_floor(terrain, 0, -3000, -3000, 3000, 3000, 0.0f);
    kvr::fixtures::col_add_floor(terrain, ledgeKind, 1000, -200, 1400, 200, ledge);
    kvr::fixtures::col_add_wall_x(terrain, 0, -3000, 3000, -1000.0f, -100.0f, 2000.0f, true);
    return terrain;
  }
  // A map of the test's own terrain over `cells` x `cells` grid cells (1024 units each, centred);
  // `mapFiles` adds to the archive's "map" folder (its "map" subfolder holds the map's textures).
  Stage(const kvr::fixtures::ColFile& terrain, const FolderFiles& mapFiles, std::uint32_t cells = 8) {
    build(terrain, {}, mapFiles, cells);
  }
  ~Stage() {
    TNameRefFactory::setInstance(&mFactory);
    if (mFactory.mRoot != nullptr) destroyTree(mFactory.mRoot);
    mFactory.mRoot = nullptr;
    TNameRefFactory::setInstance(nullptr);
    forgetMapObjStage();
    if (gPlayerCurrent == &mPlayer) gPlayerCurrent = gPlayer = nullptr;
    mMap.reset();
    mArchive.reset();
  }
  bool mapReady() const { return mArchive != nullptr && mArchive->ok(); }

  // Loads the tree and runs its after-load step; the report is what it printed.
  TNameRef* load(const SceneBlock& root) {
    const std::vector<std::uint8_t> bytes = root.build();
    ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    TNameRefFactory::setInstance(&mFactory);
    ::testing::internal::CaptureStdout();
    TNameRef* made = mFactory.loadRoot(stream);
    if (made != nullptr) made->afterLoad();
    mReport += ::testing::internal::GetCapturedStdout();
    return made;
  }
  template <class T>
  T* find(const std::string& name) {
    return dynamic_cast<T*>(TNameRefFactory::searchRoot(TNameRef::hashName(name.c_str()), name.c_str()));
  }

  // The real player, current, at `at` facing `facing` (16-bit angle), with its hit cylinders.
  TRuvio& player(const Vec& at, std::int16_t facing = 0) {
    mPlayer.mPosition = at;
    mPlayer.mFacing = facing;
    mPlayer.initValues();
    gPlayerCurrent = gPlayer = &mPlayer;
    refreshPlayerGlobals();
    return mPlayer;
  }

  // Movement passes of one actor.
  static void moves(TViewObj& object, int n) {
    TGfxContext* none = nullptr;
    for (int i = 0; i < n; ++i) object.perform(kZSGPassControl, *none);
  }

  std::string mReport;

private:
  void build(const kvr::fixtures::ColFile& terrain, const FolderFiles& mapObjFiles, const FolderFiles& mapFiles,
             std::uint32_t cells) {
    kvr::fixtures::ArchiveBuilder builder("scene");
    const size_t map = builder.addDirectory(0, "map");
    builder.addFile(map, "map.col", kvr::fixtures::col_file(terrain));
    if (mapFiles) mapFiles(builder, map);
    // The barrels' body: a box 120 high, its top a floor they must not stand on themselves.
    kvr::fixtures::ColFile box;
    kvr::fixtures::col_add_floor(box, 0, -50, -50, 50, 50, 120.0f);
    kvr::fixtures::col_add_wall_x(box, 0, -50, 50, 50.0f, 0.0f, 120.0f, true);
    const size_t mapObjFolder = builder.addDirectory(0, "mapobj");
    builder.addFile(mapObjFolder, "barrel.col", kvr::fixtures::col_file(box));
    if (mapObjFiles) mapObjFiles(builder, mapObjFolder);
    mArchive = std::make_unique<Mounted>(builder);
    mMap = std::make_unique<TMap>("map");
    kvr::fixtures::MapSceneData data;
    data.columns = cells;
    data.rows = cells;
    data.triangles = 256;
    data.entries = 4096;
    const std::vector<std::uint8_t> block = kvr::fixtures::map_scene_block(data).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    ::testing::internal::CaptureStdout();
    if (TNameRef::readBlockHeader(parent, sub) != nullptr) mMap->load(sub);
    ::testing::internal::GetCapturedStdout();
  }

  TRuvNameRefGen mFactory;
  std::unique_ptr<Mounted> mArchive;
  std::unique_ptr<TMap> mMap;
  TRuvio mPlayer;
};

}  // namespace mapobj_test
