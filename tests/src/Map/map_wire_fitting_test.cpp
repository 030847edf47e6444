// Tightropes in a stage: the fittings at the wire's ends entered once into the static draw buffers,
// the grip made for the player in the item group, and the player's speed in the bounce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/objects/MapWire.h"
#include "Player/Ruvio.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGDrawBuf.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr char kItemGroup[] = "\x83\x41\x83\x43\x83\x65\x83\x80\x83\x4F\x83\x8B\x81\x5B\x83\x76";
constexpr char kStaticOpaque[] = "DrawBuf StaticMapObj SunOpa";
constexpr char kStaticTranslucent[] = "DrawBuf StaticMapObj SunXlu";

// The stage: the two static draw buffers of the map objects and the item group, and the wire set.
struct WireScene {
  WireScene()
      : scene({drawBuffer(kStaticOpaque, 1), drawBuffer(kStaticTranslucent, 2),
               kvr::fixtures::SceneBlock("GroupObj", kItemGroup)}),
        volumes("wire volumes", "table"),
        savedVolumes(gCubeSets[kCubeWire]) {
    TNameRefFactory::setInstance(&scene.factory);
    const char* names[2] = {kStaticOpaque, kStaticTranslucent};
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(buffers[i].setup(1));
      auto* object = dynamic_cast<TDrawBufObj*>(scene.root->search(TNameRef::hashName(names[i]), names[i]));
      EXPECT_NE(object, nullptr);
      if (object != nullptr) object->mBuffer = &buffers[i];
    }
    EXPECT_TRUE(current[0].setup(1) && current[1].setup(1));
    gZ3DSys.mOpaqueBuffer = &current[0];
    gZ3DSys.mTranslucentBuffer = &current[1];
    group = dynamic_cast<TViewObjPtrListT*>(scene.root->search(TNameRef::hashName(kItemGroup), kItemGroup));
    gCubeSets[kCubeWire] = &volumes;
  }
  ~WireScene() {
    gCubeSets[kCubeWire] = savedVolumes;
    if (group != nullptr) group->mChildren.clear();  // the grips go with their manager
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    for (Z3DPacketBuffer& b : buffers) b.release();
    for (Z3DPacketBuffer& b : current) b.release();
  }
  static kvr::fixtures::SceneBlock drawBuffer(const char* name, std::uint32_t mode) {
    kvr::fixtures::SceneBlock b("DrawBufObj", name);
    b.u32(mode).u32(1);
    return b;
  }
  screenfx_test::Scene scene;
  TCubeVolumeSet volumes;
  TCubeVolumeSet* savedVolumes;
  TViewObjPtrListT* group = nullptr;
  Z3DPacketBuffer buffers[2], current[2];
};

void expectMatrix(const float (*m)[4], const float (*expected)[4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], expected[r][c], 1e-3f) << r << "," << c;
}

TEST(MapWireStage, FittingsAtBothEndsEnteredOnceIntoTheStaticBuffers) {
  z3dtest::resetLibraryState();
  kvr::fixtures::ArchiveBuilder common("common");
  common.addFile(common.addDirectory(0, "map"), "wirefitting.bmd", fx::model_file(fx::material_row(1)));
  Mounted files(common);
  ASSERT_TRUE(files.ok());
  WireScene stage;
  ASSERT_NE(stage.scene.root, nullptr);
  // A wire along x: the volume turned a quarter round, 300 long, at (10, 0, 20), 40 high.
  stage.volumes.mCount = 1;
  stage.volumes.mCubes[0].mPosition = {10, 0, 20};
  stage.volumes.mCubes[0].mRotation = {0, 90, 0};
  stage.volumes.mCubes[0].mSize = {10, 40, 300};
  MapWireManager manager("wires");
  manager.mWires = new TMapWire[1];
  manager.mWireCapacity = 1;
  ::testing::internal::CaptureStdout();
  manager.buildWires();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(manager.mWireCount, 1);
  const TMapWire& wire = manager.mWires[0];
  ASSERT_NE(wire.mFittings[0], nullptr);
  ASSERT_NE(wire.mFittings[1], nullptr);
  EXPECT_EQ(wire.mFittings[1]->mModel, wire.mFittings[0]->mModel) << "the second shares the first one's data";
  // The start fitting at (-140, 40, 20) turned 90 degrees about y; the end one at (160, 40, 20)
  // turned 270 degrees: its X axis points along -z.
  const float start[3][4] = {{0, 0, 1, -140}, {0, 1, 0, 40}, {-1, 0, 0, 20}};
  const float end[3][4] = {{0, 0, -1, 160}, {0, 1, 0, 40}, {1, 0, 0, 20}};
  expectMatrix(wire.mFittings[0]->mBaseMatrix, start);
  expectMatrix(wire.mFittings[1]->mBaseMatrix, end);
  EXPECT_NE(stage.buffers[0].mBuckets[0], nullptr) << "entered into the static buffer";
  EXPECT_EQ(stage.current[0].mBuckets[0], nullptr) << "nothing into the current buffer";
  EXPECT_EQ(gZ3DSys.mOpaqueBuffer, &stage.current[0]);
  // The entry pass only computes view matrices: nothing is entered again.
  stage.buffers[0].clear();
  TGfxContext context{};
  manager.perform(kZSGPassEntry, context);
  EXPECT_EQ(stage.buffers[0].mBuckets[0], nullptr);
  EXPECT_EQ(stage.current[0].mBuckets[0], nullptr);
}

TEST(MapWireStage, TheGripIsMadeForThePlayerAndTheBounceFollowsItsSpeed) {
  WireScene stage;
  ASSERT_NE(stage.group, nullptr);
  stage.volumes.mCount = 1;
  stage.volumes.mCubes[0].mSize = {10, 100, 450};
  MapWireManager manager("wires");
  manager.mWires = new TMapWire[1];
  manager.mWireCapacity = 1;
  manager.mGripCapacity = 1;
  manager.mGrips = new TMapWireGrip*[1]();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  manager.buildWires();
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(manager.mWireCount, 1);

  TRuvio* const savedPlayer = gPlayerCurrent;
  TRuvio player;
  gPlayerCurrent = nullptr;
  manager.afterLoad();
  EXPECT_EQ(manager.mGripCount, 0) << "no player, no grip";
  gPlayerCurrent = &player;
  manager.afterLoad();
  ASSERT_EQ(manager.mGripCount, 1);
  TMapWireGrip* grip = manager.mGrips[0];
  EXPECT_EQ(grip->mOwner, &player);
  ASSERT_EQ(stage.group->mChildren.size(), 1u);
  EXPECT_EQ(stage.group->mChildren.begin()->mValue, static_cast<TNameRef*>(&grip->mHit));

  // Held at a quarter of the wire, let go while moving up at speed |(3, 4, 12)| = 13: the gain is
  // 1.3 x 13; moving down it is 100.
  const struct {
    Vec velocity;
    float gain;
  } cases[] = {{{3, 4, 12}, 16.9f}, {{3, -4, 12}, 100.0f}};
  TGfxContext context{};
  for (const auto& c : cases) {
    player.mPosition = {0, 70, -112.5f};
    grip->mAttached = &player;
    player.mHeldObj = &grip->mHit;
    manager.perform(kZSGPassControl, context);
    ASSERT_EQ(manager.mWires[0].mState, TMapWire::kHeld);
    player.mVelocity = c.velocity;
    player.mHeldObj = nullptr;
    manager.perform(kZSGPassControl, context);
    EXPECT_EQ(manager.mWires[0].mState, TMapWire::kBouncing);
    EXPECT_NEAR(manager.mWires[0].mGain, c.gain, 1e-4f);
    EXPECT_NEAR(manager.mWires[0].mDecay, 0.0015f, 1e-7f);
  }
  gPlayerCurrent = savedPlayer;
}

}  // namespace
