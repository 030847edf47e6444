// A synthetic stage for the map events: terrain joints for the buildings, their collision files in a
// mounted archive, a goop layer whose joints gate the steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Map/events/MapEvent.h"
#include "Map/events/MapEventSupport.h"
#include "System/Application.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/event_writer.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace map_event_stage {

using namespace kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// A root joint (index 0) with children of indices 1..n, each with a bounding box of the given
// height and one shape (whose flag bit 0 says hidden).
struct Joints {
  Joints(int n, float height) {
    for (int i = 0; i <= n; ++i) {
      joints.push_back(std::make_unique<Z3DJoint>());
      joints[i]->mIndex = static_cast<uint16_t>(i);
      materials.push_back(std::make_unique<Z3DMaterial>());
      shapes.push_back(std::make_unique<Z3DShape>());
      materials[i]->mShape = shapes[i].get();
      joints[i]->mMaterials = materials[i].get();
      joints[i]->mBoxMin = {-100.0f, 0.0f, -100.0f};
      joints[i]->mBoxMax = {100.0f, height, 100.0f};
      if (i > 0) joints[0]->addChild(joints[i].get());
    }
  }
  Z3DJoint* root() const { return joints[0].get(); }
  Z3DJoint& operator[](int i) const { return *joints[i]; }
  bool hidden(int i) const { return (shapes[i]->mFlags & 1u) != 0; }
  std::vector<std::unique_ptr<Z3DJoint>> joints;
  std::vector<std::unique_ptr<Z3DMaterial>> materials;
  std::vector<std::unique_ptr<Z3DShape>> shapes;
};

// Where building n stands: building files are floors of 40 x 40 at height 500 around (x, 0).
inline float buildingX(int n) { return 60.0f * n - 2000.0f; }

// The stage: a map whose terrain has `buildings` building joints of height 500 with their building
// files, and `layers` goop layers, the first with `goopJoints` joints.
class EventStage {
public:
  explicit EventStage(int buildings = 4, int goopJoints = 4, uint8_t area = 1, int layers = 1)
      : terrain(buildings, 500.0f), goopTree(goopJoints, 100.0f) {
    gApplication.mCurArea = area;
    ArchiveBuilder builder("scene");
    const size_t map = builder.addDirectory(0, "map");
    const size_t folder = builder.addDirectory(map, "map");
    for (int n = 1; n <= buildings; ++n)
      builder.addFile(folder, building_file_name(n), building_col(buildingX(n), 0.0f, 20.0f, 500.0f));
    scene = std::make_unique<Mounted>(builder);
    mounted = scene->ok();

    ::testing::internal::CaptureStdout();
    mapRoot = std::make_unique<TMap>("map");
    MapSceneData data;
    data.columns = 8;
    data.entries = 4096;
    const Bytes block = map_scene_block(data).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    if (TNameRef::readBlockHeader(parent, sub) != nullptr) mapRoot->load(sub);
    if (mapRoot->mModels.mModelCount >= 1) mapRoot->mModels.mModels[0]->initFromJoint(terrain.root());
    goopFile = goop_table(std::vector<GoopLayer>(layers));
    goop = std::make_unique<TPollution>("goop");
    goop->loadTable(goopFile.data(), static_cast<uint32_t>(goopFile.size()));
    if (goop->mModelCount >= 1) goop->layer(0)->initFromJoint(goopTree.root());
    ::testing::internal::GetCapturedStdout();
  }
  ~EventStage() {
    goop.reset();
    mapRoot.reset();
    scene.reset();
    mapevent::gFindObject = sDefaultFinder;
  }

  // Loads an event of class T from its scene block; the report goes to `report`.
  template <class T>
  std::unique_ptr<T> load(const SceneBlock& block, std::string* report = nullptr) {
    const Bytes bytes = block.build();
    ZSPMemoryInputStream parent(bytes.data(), static_cast<int32_t>(bytes.size()));
    ZSPMemoryInputStream sub;
    auto event = std::make_unique<T>("event");
    ::testing::internal::CaptureStdout();
    if (TNameRef::readBlockHeader(parent, sub) != nullptr) {
      event->load(sub);
      if (event->mState != TMapEvent::kFinished) event->afterLoad();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (report != nullptr) *report = out;
    return event;
  }

  TPollutionJoint* goopJoint(int i) const { return mapevent::goopJoint(0, i); }
  float ground(float x) const {
    const TCollisionTriangle* t;
    return mapRoot->checkGround(x, 10000.0f, 0.0f, &t);
  }
  // Movement passes: the map empties its per-frame lists first, as in a stage's frame.
  void frames(TMapEvent& event, int n) {
    TGfxContext context;
    for (int i = 0; i < n; ++i) {
      mapRoot->perform(kZSGPassControl, context);
      event.perform(kZSGPassControl, context);
    }
  }

  Joints terrain;
  Joints goopTree;
  std::unique_ptr<Mounted> scene;
  bool mounted = false;
  std::unique_ptr<TMap> mapRoot;
  Bytes goopFile;
  std::unique_ptr<TPollution> goop;
  static inline TNameRef* (*const sDefaultFinder)(const char*) = mapevent::gFindObject;
};

}  // namespace map_event_stage
