// A stage of placed map objects for tests: the test's records ahead of the built-in table, the
// terrain manager over the test's model files, the item manager with coin files, the groups, then
// the objects and any further blocks, all loaded through the game's factory in the current area.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "System/Application.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace mapobj_test {

// Builds one null-terminated record table, the test's own rows first, and installs it for as long
// as this object lives. The installed pointer is rows.data(), so rows must not grow or be
// reassigned afterwards.
struct PlacedRows {
  explicit PlacedRows(const std::vector<const MapObjData*>& own) : rows(own) {
    // Copying stops at a null entry or at a row whose actorKind is 0, and that end row is left
    // out. With 2 own rows and 3 built-in ones, rows holds 5 records and then the null.
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r) rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~PlacedRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

struct Placed {
  std::string type;
  std::string name;
  std::string record;
  kvr::fixtures::SceneActorPlace place = {};
  std::vector<std::uint8_t> extra = {};
};

// The scene block of one placed object.
inline SceneBlock placedBlock(const Placed& p) {
  kvr::fixtures::MapObjRecord r;
  r.type = p.type;
  r.name = p.name;
  r.objName = p.record;
  r.place = p.place;
  r.extra = p.extra;
  return kvr::fixtures::map_obj_block(r);
}

struct PlacedStage {
  PlacedStage(std::uint8_t area, const std::vector<const MapObjData*>& own, const Stage::FolderFiles& models,
              const std::vector<Placed>& objects, const std::vector<SceneBlock>& more = {},
              std::uint16_t ledgeKind = 0)
      : rows(own), areaSet((gApplication.mCurArea = area, true)), stage(true, 300.0f, models, ledgeKind) {
    kvr::fixtures::ArchiveBuilder builder("placedtest");
    builder.addFile(0, "coin.bmd",
                    kvr::fixtures::model::model_file(
                        kvr::fixtures::model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
    // Mounted before the load below, because the item character's folder, /placedtest, is this
    // archive's name.
    files = std::make_unique<Mounted>(builder);
    SceneBlock character("ObjChara", "test objects");
    character.str("/scene/mapObj");
    SceneBlock itemCharacter("ObjChara", "test item files");
    itemCharacter.str("/placedtest");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str("test objects").u32(64).f32(3000.0f).f32(500.0f);
    SceneBlock items("ItemManager", mapobj_names::kItemManager);
    // Repeats the name of the ObjChara block above, as the terrain manager does with "test
    // objects"; change both together.
    items.str("test item files").u32(64).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character)
        .child(itemCharacter)
        .child(manager)
        .child(items)
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
        .child(SceneBlock("GroupObj", mapobj_names::kItemGroup).childCount(0));
    for (const Placed& p : objects) root.child(placedBlock(p));
    for (const SceneBlock& b : more) root.child(b);
    // If the archive did not mount, the scene is not loaded at all and loaded stays false.
    loaded = files->ok() && stage.load(root) != nullptr;
  }
  ~PlacedStage() { gApplication.mCurArea = 0; }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }
  // Members are built in this order and destroyed in reverse, so the table and the area are set
  // before the stage is made, and the stage goes before its files and the table.
  PlacedRows rows;
  // Holds no information: its initialiser exists to set the current area ahead of stage.
  bool areaSet;
  std::unique_ptr<Mounted> files;
  Stage stage;
  bool loaded = false;
};

// ASSERT_TRUE returns from the calling function, so use this only where the return type is void.
#define ASSERT_PLACED(s)                          \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;   \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

}  // namespace mapobj_test
