// The terrain drawn on the software Vulkan device through its models' packets:
// the ground square shows its texture where the model's data puts it, and the
// model's texture animation moves the texture by the step between two frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Map/MapModel.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace map_terrain_gpu {

namespace fm = kvr::fixtures::map;
using gxgpu::Image;

const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// An orthographic view of x 0..1 and y 0..1 (y up) over the 640 x 480 viewport,
// the camera 10 units in front of the z = 0 plane: pixel (px, py) sees the
// square's point (px / 640, 1 - py / 480), which is also its texture coordinate
// before any animation.
class TerrainPictureTest : public gxgpu::GxGpuTest {
 protected:
  Image drawTerrain(TMapModel* model, Z3DPacketBuffer& opaque) {
    return draw_frame([&] {
      Z3DPort().callDisplayList = GXInvokeDisplayList;
      gZ3DSys.resetDrawState();
      const float projection[4][4] = {
          {2.0f, 0, 0, -1.0f}, {0, 2.0f, 0, -1.0f}, {0, 0, -1.0f / 99.0f, -100.0f / 99.0f}, {0, 0, 0, 1}};
      GXSetProjectionMatrix(projection, 1);
      MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -10);
      gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &opaque;
      model->perform(4 | 0x200);
      opaque.drawAll();
      opaque.clear();
    });
  }
};

// Texture: s < 0.5 red, s >= 0.5 blue, repeated. The animation slides S by 0.25
// an animation frame; one calculation pass steps the frame by the rate (2 at 30
// frames a second), so the texture moves by 0.5 and the halves change places,
// whichever way the slide runs.
TEST_F(TerrainPictureTest, TheGroundShowsItsTextureAndTheAnimationMovesIt) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(b.addDirectory(0, "map"), "map");
  b.addFile(dir, "map.bmd", kvr::fixtures::model::model_file(fm::terrain_model()));
  b.addFile(dir, "map.btk", fm::terrain_slide_anim("set0_mat", 10, 2.5f));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  TMapModelManager models("terrain");
  ::testing::internal::CaptureStdout();
  models.createTerrain();
  ::testing::internal::GetCapturedStdout();
  auto* model = static_cast<TMapModel*>(models.mModels[0]);
  ASSERT_NE(model->mAnmModel, nullptr);
  ASSERT_EQ(model->mAnmModel->slot(kAnmBtk)->mFrame.mRate, 2.0f);
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));

  const Image before = drawTerrain(model, opaque);
  model->perform(2);
  const Image after = drawTerrain(model, opaque);
  opaque.release();
  ASSERT_EQ(before.width, 640u);
  constexpr const char* kRed = "255,0,0,255";
  constexpr const char* kBlue = "0,0,255,255";
  struct Probe {
    std::uint32_t x, y;
    const char* before;
    const char* after;
  } probes[] = {{40, 60, kRed, kBlue}, {280, 420, kRed, kBlue}, {360, 60, kBlue, kRed}, {600, 420, kBlue, kRed}};
  for (const Probe& p : probes) {
    EXPECT_EQ(before.pixel(p.x, p.y), p.before) << "before, at (" << p.x << ", " << p.y << ")";
    EXPECT_EQ(after.pixel(p.x, p.y), p.after) << "after, at (" << p.x << ", " << p.y << ")";
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// A set hidden at level 2 draws nothing: the clear colour stays where the
// ground was.
TEST_F(TerrainPictureTest, AHiddenSetLeavesTheClearColour) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(b.addDirectory(0, "map"), "map");
  b.addFile(dir, "map.bmd", kvr::fixtures::model::model_file(fm::terrain_model()));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  TMapModelManager models("terrain");
  ::testing::internal::CaptureStdout();
  models.createTerrain();
  ::testing::internal::GetCapturedStdout();
  auto* model = static_cast<TMapModel*>(models.mModels[0]);
  models.setNode(0)->hideLevel2();
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));
  const Image image = drawTerrain(model, opaque);
  opaque.release();
  EXPECT_EQ(image.pixel(160, 240), "64,64,64,255");
}

// A building beside the ground, a joint of its own with its square in its own vertices, leaves the
// ground the map's model set 0: the map hides every other set, and the ground keeps its texture.
TEST_F(TerrainPictureTest, ABuildingSetLeavesTheGroundAsItWas) {
  fm::TerrainLook look;
  fm::TerrainBuilding building;
  building.x0 = 2.0f, building.x1 = 3.0f, building.z0 = -1.0f, building.z1 = 0.0f, building.y = 0.5f, building.height = 1.0f;
  look.buildings = {building};
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(b.addDirectory(0, "map"), "map");
  b.addFile(dir, "map.bmd", kvr::fixtures::model::model_file(fm::terrain_model(look)));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  TMapModelManager models("terrain");
  ::testing::internal::CaptureStdout();
  models.createTerrain();
  const std::string report = ::testing::internal::GetCapturedStdout();
  auto* model = static_cast<TMapModel*>(models.mModels[0]);
  ASSERT_EQ(models.setCount(), 2) << report;
  ASSERT_NE(models.setNode(0)->mJoint, nullptr);
  EXPECT_EQ(models.setNode(0)->mJoint->mIndex, 1) << "set 0 is the ground's joint";
  models.setNode(1)->hideLevel2();  // as the map hides every set but the current one
  Z3DPacketBuffer opaque;
  ASSERT_TRUE(opaque.setup(1));
  const Image image = drawTerrain(model, opaque);
  opaque.release();
  EXPECT_EQ(image.pixel(40, 60), "255,0,0,255");
  EXPECT_EQ(image.pixel(600, 420), "0,0,255,255");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace map_terrain_gpu
