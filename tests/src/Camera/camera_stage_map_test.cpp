// The camera over the stage's own map: a collision grid loaded from a scene block with a wall
// from a collision file, asked through the map root.
#include <gtest/gtest.h>

#include "Map/Map.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zstream/ZSPStream.h"
#include "camera_env.h"
#include "tools/fixtures/map/col_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

using Bytes = std::vector<std::uint8_t>;

void LoadMap(TMap& map) {
  const Bytes block = kvr::fixtures::map_scene_block(kvr::fixtures::MapSceneData()).build();
  ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
  ZSPMemoryInputStream sub;
  ASSERT_NE(TNameRef::readBlockHeader(parent, sub), nullptr);
  ::testing::internal::CaptureStdout();
  map.load(sub);
  ::testing::internal::GetCapturedStdout();
}

TEST(CameraOnStageMap, WallCorrectionAgainstTheMapsWalls) {
  // As over the flat map: a wall facing -Z, 44 units in front of the eye, pushes it out to the
  // check radius of 80; walls of a kind without bit 0x8000 do not stop the camera.
  for (const std::uint16_t kind : {std::uint16_t{0x8000}, std::uint16_t{0}}) {
    TMap root("map");
    LoadMap(root);
    camtest::Stage stage;
    gpCameraMap = nullptr;  // the stage's map answers
    CPolarSubCamera& cam = *stage.camera;
    cam.resetToRatioAndYaw(0.2f, -32768);
    const float face = cam.mSolver.mDesiredEye.z + 44.0f;
    kvr::fixtures::ColFile wall;
    kvr::fixtures::col_add_wall_z(wall, kind, -500.0f, 500.0f, face, -100.0f, 1000.0f, false);
    Bytes file = kvr::fixtures::col_file(wall);
    TFixedCollisionBody body;
    body.initFromData(file.data(), static_cast<std::uint32_t>(file.size()), "wall.col", 0, nullptr);
    stage.frame();
    const float gap = face - cam.mSolver.mDesiredEye.z;
    if (kind == 0x8000) {
      EXPECT_NEAR(gap, 80.0f, 0.01f);
    } else {
      EXPECT_LT(gap, 60.0f);
    }
  }
}

}  // namespace
