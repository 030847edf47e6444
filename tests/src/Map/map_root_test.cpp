// Joint-model hiding, draw groups, model sets and warps, the map root's load from a scene stream,
// the underwater state and the wall overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Map/Map.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

// Builds small scenes in memory and checks how the map code answers them. JointTree supplies
// joints with shapes for the hiding tests, while loadMap packs a MapSceneData into a scene block,
// reads its header and hands the rest to TMap::load. Most map tests then query the loaded map or
// enter collision bodies into its grid. The MapRoot fixture adds a terrain tree, which a test
// attaches with giveTerrain after loadMap. Function hooks such as the underwater sink are static
// state shared between tests, so a test that replaces one has to have it put back.
KVR_TEST_ROOT_HEAP();

using kvr::fixtures::col_add_floor;
using kvr::fixtures::col_file;
using kvr::fixtures::ColFile;
using kvr::fixtures::MapSceneData;
using Bytes = std::vector<uint8_t>;

// A joint tree: a root whose children are `sets` model sets of `parts` parts, each part with one
// material and shape.
struct JointTree {
  // Joints lie in one array: the root at 0, the sets from 1, then the parts set by set. With 3
  // sets of 2 parts there are 10 joints, and part 0 of set 1 is i = 1 * 2 + 0 = 2, at index 1 + 3
  // + 2 = 6.
  JointTree(int sets, int parts) {
    joints.resize(1 + sets + sets * parts);
    materials.resize(sets * parts);
    shapes.resize(sets * parts);
    for (auto& j : joints) j = std::make_unique<Z3DJoint>();
    for (auto& m : materials) m = std::make_unique<Z3DMaterial>();
    for (auto& s : shapes) s = std::make_unique<Z3DShape>();
    // Listed in reverse so that set i becomes child i (the first in the list is the last child).
    for (int s = sets - 1; s >= 0; --s) {
      // With 3 sets, set 2 is added first and so ends up as child 2, while set 0 is added last and
      // becomes child 0.
      Z3DJoint* set = joints[1 + s].get();
      joints[0]->addChild(set);
      for (int p = parts - 1; p >= 0; --p) {
        const int i = s * parts + p;
        Z3DJoint* part = joints[1 + sets + i].get();
        set->addChild(part);
        // One material and one shape per part, at the same index i, so a part's node gets exactly
        // one shape. Set and root joints get none of their own.
        materials[i]->mShape = shapes[i].get();
        part->mMaterials = materials[i].get();
      }
    }
  }
  Z3DJoint* root() const { return joints[0].get(); }
  // These vectors own the objects; the links between joints, materials and shapes are raw
  // pointers, so the tree has to outlive each node initialised from it.
  std::vector<std::unique_ptr<Z3DJoint>> joints;
  std::vector<std::unique_ptr<Z3DMaterial>> materials;
  std::vector<std::unique_ptr<Z3DShape>> shapes;
};

// The map's data behind a scene block's header.
void loadMap(TMap& map, const MapSceneData& data) {
  const Bytes block = kvr::fixtures::map_scene_block(data).build();
  ZSPMemoryInputStream parent(block.data(), static_cast<int32_t>(block.size()));
  ZSPMemoryInputStream sub;
  ASSERT_NE(TNameRef::readBlockHeader(parent, sub), nullptr);
  ::testing::internal::CaptureStdout();
  map.load(sub);
  ::testing::internal::GetCapturedStdout();
}

// ---- Joint models -----------------------------------------------------------------------------

TEST(MapJointModel, ChildrenRunAgainstTheJointList) {
  Z3DJoint root, a, b, c;
  root.addChild(&a);
  root.addChild(&b);
  root.addChild(&c);
  TJointModelNode node;
  node.initFromJoint(&root);
  // An assertion, not an expectation, since the lines below index up to child 2.
  ASSERT_EQ(node.mChildCount, 3);
  EXPECT_EQ(node.mChildren[0]->mJoint, &c);
  EXPECT_EQ(node.mChildren[2]->mJoint, &a);
  EXPECT_EQ(node.mChildren[2]->mIndex, 2);
  EXPECT_EQ(node.mShapeCount, 0);
  node.hideLevel2();
  EXPECT_EQ(node.mHideState, TJointModelNode::kHidden2) << "no shapes: only the state changes";
}

TEST(MapJointModel, HidingLevels) {
  JointTree tree(1, 2);
  TJointModelNode root;
  root.initFromJoint(tree.root());
  TJointModelNode* set = root.mChildren[0];
  TJointModelNode* part = set->mChildren[0];
  Z3DShape* shape = part->mShapes[0];
  ASSERT_EQ(part->mShapeCount, 1);
  using N = TJointModelNode;
  // Hiding the set reaches down to its parts: the part is at level 2 before its own level-3 call,
  // which then changes nothing. A lower level number is the stronger hide.
  set->hideLevel2();
  part->hideLevel3();
  EXPECT_EQ(part->mHideState, N::kHidden2);
  part->unhideLevel3();
  EXPECT_EQ(part->mHideState, N::kHidden2) << "a level-3 unhide does not show a level-2 hide";
  // Bit 0 of the shape's flags is set while the part is hidden and cleared once it is shown.
  EXPECT_EQ(shape->mFlags & 1u, 1u);
  set->unhideLevel2();
  EXPECT_EQ(part->mHideState, N::kShown);
  EXPECT_EQ(shape->mFlags & 1u, 0u);
  part->hideLevel3();
  set->hideLevel2();
  EXPECT_EQ(part->mHideState, N::kHidden2) << "level 2 overrides level 3";
  root.hideLevel1();
  EXPECT_EQ(part->mHideState, N::kHidden1);
  // Called on the root, this reaches the same part, but a level-2 unhide leaves a level-1 hide in
  // place; showAll below lifts it.
  root.unhideLevel2();
  EXPECT_EQ(part->mHideState, N::kHidden1);
  root.showAll();
  EXPECT_EQ(part->mHideState, N::kShown);
  EXPECT_EQ(set->mHideState, N::kShown);
  EXPECT_EQ(shape->mFlags & 1u, 0u);
}

// ---- The map root -------------------------------------------------------------------------------

class MapRoot : public ::testing::Test {
protected:
  // Runs after each test of the fixture, even one stopped by a failed assertion, so a sink set by
  // one test does not reach the next.
  void TearDown() override { TMap::sUnderwaterSink = sSavedSink; }
  // Read once during static initialisation, before a test can have replaced the sink.
  static inline void (*sSavedSink)(bool) = TMap::sUnderwaterSink;

  // Terrain model 0 with a joint tree of 3 sets of 2 parts.
  void giveTerrain(TMap& map) {
    ASSERT_GE(map.mModels.mModelCount, 1);
    map.mModels.mModels[0]->initFromJoint(mTree.root());
    map.mModelSets.hideOthers();
  }
  uint32_t state(TMap& map, int set, int part) { return map.mModels.setNode(set)->mChildren[part]->mHideState; }

  // A fixture member outlives the maps local to a test body, whose nodes point at these joints.
  JointTree mTree{3, 2};
};

TEST_F(MapRoot, LoadsItsSceneDataInOrder) {
  ColFile terrain;
  col_add_floor(terrain, 0, -500, -500, 0, 0, 0.0f);
  ColFile extra1, extra3;
  col_add_floor(extra1, 0, 100, 100, 400, 400, 50.0f);
  col_add_floor(extra3, 0, -400, 100, -100, 400, 70.0f);
  kvr::fixtures::ArchiveBuilder builder("scene");
  const size_t map = builder.addDirectory(0, "map");
  builder.addFile(map, "map.col", col_file(terrain));
  builder.addFile(map, "map1.col", col_file(extra1));
  builder.addFile(map, "map3.col", col_file(extra3));  // after a gap: never read
  const Bytes image = builder.build().bytes;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 100
  // bytes become (100 + 31) / 32 * 32 = 128.
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
  std::memcpy(buffer, image.data(), image.size());
  ZCOMemArchive archive;
  ASSERT_TRUE(archive.mountImage(buffer, static_cast<uint32_t>(image.size()), 0));

  MapSceneData data;
  // Each entry is a {set, part} pair, so group 1 holds part 0 of set 1 and part 1 of set 2.
  data.drawGroups = {{{0, 1}}, {{1, 0}, {2, 1}}};
  data.columns = 2;
  data.rows = 2;
  data.triangles = 64;
  data.entries = 256;
  data.warpPairs = {{0, 1}};
  data.initialSet = 1;
  data.warpPoints = {{"warpA0", 1000, 0, 500}, {"warpA1", 100, 0, 0}};
  {
    TMap root("map");
    ::testing::internal::CaptureStderr();
    // Stderr can be captured around this call because loadMap captures stdout; googletest allows
    // one capture at a time for each stream.
    loadMap(root, data);
    const std::string isle = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(root.mDrawGroups.mGroupCount, 2);
    EXPECT_EQ(root.mDrawGroups.mGroups[1].mParts[1], 1);
    EXPECT_EQ(root.mGrid.columns(), 2);
    // A cell is 1024 wide, so 2 columns span 2048 and reach 1024 to either side of the origin.
    EXPECT_FLOAT_EQ(root.mGrid.halfX(), 1024.0f);
    EXPECT_EQ(root.mModelSets.mCurrent, 1);
    ASSERT_EQ(root.mModelSets.mPairCount, 1);
    EXPECT_EQ(root.mModelSets.mRecords[0].mTarget, 1);
    // Each pair makes two records, one per direction. Record 0 leads to set 1 and its offset is
    // warpA1 minus warpA0, 100 - 1000 = -900 in x; record 1 leads back with the opposite sign, 500
    // - 0 = 500 in z.
    EXPECT_FLOAT_EQ(root.mModelSets.mRecords[0].mOffset.x, -900.0f);
    EXPECT_FLOAT_EQ(root.mModelSets.mRecords[1].mOffset.z, 500.0f);
    const TCollisionTriangle* t;
    EXPECT_FLOAT_EQ(root.checkGround(-200, 10, -200, &t), 0.0f) << "the terrain body is entered";
    EXPECT_FLOAT_EQ(root.checkGround(200, 60, 200, &t), 50.0f);
    // This point lies over the floor of map3.col, which was not loaded because map2.col is absent;
    // -32767 is the height returned when there is no ground.
    EXPECT_FLOAT_EQ(root.checkGround(-200, 80, 200, &t), -32767.0f);
    EXPECT_EQ(root.mExtraBodyCount, 1);
    EXPECT_NE(isle.find("[isle] /scene/map/map1.col: 2 triangles\n"), std::string::npos) << isle;
    // Two floors of two triangles each, from map.col and map1.col, against the 64 set in the scene
    // data.
    EXPECT_NE(isle.find("[isle] collision: 4 of 64 check data"), std::string::npos) << isle;
  }
  // The map's scope has closed by now, so nothing it loaded is still in use when the image is
  // unmounted and freed.
  archive.unmountImage();
  std::free(buffer);
}

// Overwrites the stack below the caller, where the frames of its finished calls were.
__attribute__((noinline)) void scribbleOverTheStack() {
  volatile char junk[65536];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = '#';
}

// A body read from the archive names its file in reports made after the load (here: a grid with
// no room left for its triangles).
TEST_F(MapRoot, BodiesNameTheirFileInLaterReports) {
  ColFile lift;
  col_add_floor(lift, 0, -100, -100, 100, 100, 0.0f);
  col_add_floor(lift, 0, 200, 200, 300, 300, 0.0f);
  kvr::fixtures::ArchiveBuilder builder("scene");
  builder.addFile(builder.addDirectory(0, "map"), "lift.col", col_file(lift));
  const Bytes image = builder.build().bytes;
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
  std::memcpy(buffer, image.data(), image.size());
  ZCOMemArchive archive;
  ASSERT_TRUE(archive.mountImage(buffer, static_cast<uint32_t>(image.size()), 0));
  {
    TMap root("map");
    MapSceneData data;
    // One triangle fewer than the two floors of lift.col need, so entering the body fails and
    // prints the report.
    data.triangles = 3;
    loadMap(root, data);
    TFixedCollisionBody body;
    // Built without entering, so that the report comes from the separate enter call, after the
    // stack has been overwritten. A name kept as a pointer into a finished call's frame would then
    // read as '#' characters.
    body.initFromFile("map/lift", TCollisionBody::kBuildNoEnter, nullptr);
    scribbleOverTheStack();
    ::testing::internal::CaptureStdout();
    body.enter();
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("/scene/map/lift.col: the grid has no room for 4 triangles"), std::string::npos) << report;
  }
  archive.unmountImage();
  std::free(buffer);
}

TEST_F(MapRoot, DamagedSceneDataStopsTheLoad) {
  const Bytes block = kvr::fixtures::map_scene_block(MapSceneData()).build();
  // The map's own data is 28 bytes here (4 + 20 + 4). The cuts leave none of it, 3 bytes of the
  // first 4, and 10 bytes of the 20 after them.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{14}}) {
    TMap root("map");
    ZSPMemoryInputStream parent(block.data(), static_cast<int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    ASSERT_NE(TNameRef::readBlockHeader(parent, sub), nullptr);
    // Name and key, then only `cut` bytes of the map's own data.
    ZSPMemoryInputStream name(block.data(), 0);
    std::vector<uint8_t> body(sub.length());
    sub.read(body.data(), sub.length());
    const size_t own = body.size() - (4 + 20 + 4);
    body.resize(own + cut);
    ZSPMemoryInputStream shortened(body.data(), static_cast<int32_t>(body.size()));
    ::testing::internal::CaptureStdout();
    root.load(shortened);
    const std::string report = ::testing::internal::GetCapturedStdout();
    // A load that stops leaves a grid of no columns, and a ground query on it still answers, with
    // the no-ground height.
    EXPECT_EQ(root.mGrid.columns(), 0) << cut;
    EXPECT_NE(report.find("[map] /scene/map/scene.bin (map): "), std::string::npos) << cut << ": " << report;
    const TCollisionTriangle* t;
    EXPECT_FLOAT_EQ(root.checkGround(0, 0, 0, &t), -32767.0f);
  }
  MapSceneData huge;
  // The block is whole this time; the column count itself is refused, with the same empty grid as
  // the result.
  huge.columns = 100000;
  TMap root("map");
  loadMap(root, huge);
  EXPECT_EQ(root.mGrid.columns(), 0);
}

TEST_F(MapRoot, BoundsQueriesAndWallHelpers) {
  TMap root("map");
  MapSceneData data;
  loadMap(root, data);  // 4 x 4 cells: half extent 2048
  // Both edges are outside: -2048 and 2048 are refused, 2047.5 is still in.
  const struct {
    float x, z;
    bool inside;
  } cases[] = {{0, 0, true}, {-2048, 0, false}, {2048, 0, false}, {0, -2048, false}, {2047.5f, 2047.5f, true}};
  for (const auto& c : cases) EXPECT_EQ(root.isInsideBounds(c.x, c.z), c.inside) << c.x << " " << c.z;
  ColFile wall;
  kvr::fixtures::col_add_wall_z(wall, 0, -500, 500, 300, 0, 400, false);
  Bytes file = col_file(wall);
  TFixedCollisionBody body;
  // Flag 0, unlike kBuildNoEnter, enters the body at once, so the queries on the map below find
  // the wall.
  body.initFromData(file.data(), static_cast<uint32_t>(file.size()), "wall.col", 0, nullptr);
  float x = 10, z = 100;
  EXPECT_FALSE(root.resolveWall(&x, 50, &z, 50));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(z, 100);
  z = 280;
  EXPECT_TRUE(root.isTouchingWall(x, 50, z, 50));
  EXPECT_TRUE(root.resolveWall(&x, 50, &z, 50));
  // The wall stands at z = 300 and the radius is 50, so a point 20 away is pushed back to 300 - 50
  // = 250. At z = 100 it was 200 away and stayed put.
  EXPECT_NEAR(z, 250.0f, 1e-3);
}

// A pair whose points are not both in the data (a name outside the table, a position that is not
// a finite number) switches sets without moving the player.
TEST_F(MapRoot, AWarpPairLackingAPointDoesNotMove) {
  TMap root("map");
  MapSceneData data;
  // Pair 0 lacks warpA0, pair 1 has both its points, and pair 2 has a point whose x is not a
  // number. They own records 0 and 1, 2 and 3, and 4 and 5.
  data.warpPairs = {{0, 1}, {1, 2}, {2, 0}};
  data.warpPoints = {{"warpA1", 100, 0, 0},    {"warpZ0", 1000, 0, 500},
                     {"warpB1", 10, 20, 30},   {"warpB0", 0, 0, 0},
                     {"warpC1", std::numeric_limits<float>::quiet_NaN(), 0, 0}, {"warpC0", 5, 5, 5}};
  // Fills the stack with non-zero bytes before the load, so an offset left unset is unlikely to
  // pass as zero by luck: four '#' bytes read as a float are about 9e-18, which the exact
  // comparison rejects.
  scribbleOverTheStack();
  loadMap(root, data);
  ASSERT_EQ(root.mModelSets.mPairCount, 3);
  // The offset is dropped as a whole: for pair 2 the y and z of both points are finite, yet they
  // come out as 0 too.
  for (int r : {0, 1, 4, 5}) {
    const TMapVec& o = root.mModelSets.mRecords[r].mOffset;
    EXPECT_EQ(o.x, 0.0f) << r;
    EXPECT_EQ(o.y, 0.0f) << r;
    EXPECT_EQ(o.z, 0.0f) << r;
  }
  EXPECT_EQ(root.mModelSets.mRecords[0].mTarget, 1);
  EXPECT_FLOAT_EQ(root.mModelSets.mRecords[2].mOffset.z, 30.0f) << "the whole pair still warps";
}

TEST_F(MapRoot, ModelSetsSwitchAndWarp) {
  TMap root("map");
  MapSceneData data;
  data.warpPairs = {{0, 1}};
  data.warpPoints = {{"warpA1", 100, 0, 0}, {"warpA0", 1000, 0, 500}};
  loadMap(root, data);
  giveTerrain(root);
  ASSERT_EQ(root.mModels.setCount(), 3);
  ColFile f;
  col_add_floor(f, 512, -300, -300, -100, -100, 0.0f);  // warp trigger of record 0
  // One attribute per triangle, and a floor has two. On the warp floor it is the record index; on
  // the two floors below it is the number of the set to show.
  f.groups[0].attributes = {0, 0};
  col_add_floor(f, 514, 100, 100, 300, 300, 0.0f);  // set 2
  f.groups[1].attributes = {2, 2};
  col_add_floor(f, 515, 100, -300, 300, -100, 0.0f);  // set 2 again
  f.groups[2].attributes = {2, 2};
  Bytes file = col_file(f);
  TFixedCollisionBody body;
  body.initFromData(file.data(), static_cast<uint32_t>(file.size()), "sets.col", 0, nullptr);
  EXPECT_EQ(state(root, 1, 0), TJointModelNode::kHidden2);

  TMapVec offset = {};
  EXPECT_TRUE(root.mModelSets.update({-200, 0, -200}, &offset));
  EXPECT_EQ(root.mModelSets.mCurrent, 1);
  EXPECT_FLOAT_EQ(offset.x, -900.0f);
  EXPECT_FLOAT_EQ(offset.z, -500.0f);
  EXPECT_EQ(state(root, 0, 0), TJointModelNode::kHidden2);
  EXPECT_EQ(state(root, 1, 0), TJointModelNode::kShown);
  EXPECT_FALSE(root.mModelSets.update({-200, 0, -200}, &offset)) << "the target is current: no second warp";

  // Stepping onto a set floor changes the current set but returns false, as there is no offset to
  // move the player by.
  EXPECT_FALSE(root.mModelSets.update({200, 0, 200}, &offset));
  EXPECT_EQ(root.mModelSets.mCurrent, 2);
  EXPECT_EQ(state(root, 1, 1), TJointModelNode::kHidden2);
  root.mModels.setNode(2)->mChildren[0]->hideLevel1();
  EXPECT_FALSE(root.mModelSets.update({200, 0, -200}, &offset));
  EXPECT_EQ(state(root, 2, 0), TJointModelNode::kHidden1) << "the current set is not selected again";
}

TEST_F(MapRoot, DrawGroupPasses) {
  TMap root("map");
  MapSceneData data;
  data.drawGroups = {{{0, 1}}, {{1, 0}, {0, 0}}};
  data.warpPairs = {{0, 1}};
  data.initialSet = 0;
  data.warpPoints = {{"warpA1", 0, 0, 0}, {"warpA0", 0, 0, 0}};
  loadMap(root, data);
  giveTerrain(root);
  TGfxContext context;
  using N = TJointModelNode;
  const struct {
    uint32_t flags;
    // The plain pass hides every grouped part checked here at level 3; 0x4000000 then shows group
    // 0 and 0x2000000 group 1. Part 0 of set 1 is in group 1 too, but its set is not current, and
    // a level-3 change cannot lift that level-2 hide.
    uint32_t s0p0, s0p1, s1p0;
  } passes[] = {
      {0x200, N::kHidden3, N::kHidden3, N::kHidden2},
      {0x4000200, N::kHidden3, N::kShown, N::kHidden2},
      {0x2000200, N::kShown, N::kHidden3, N::kHidden2},
  };
  // The second round starts from what the last group pass left shown, so the plain pass has to
  // hide it again.
  for (int round = 0; round < 2; ++round) {
    for (const auto& p : passes) {
      root.perform(p.flags, context);
      EXPECT_EQ(state(root, 0, 0), p.s0p0) << std::hex << p.flags;
      EXPECT_EQ(state(root, 0, 1), p.s0p1) << std::hex << p.flags;
      EXPECT_EQ(state(root, 1, 0), p.s1p0) << std::hex << p.flags << ": hidden by the set switch";
    }
  }
  // Without groups the normal pass shows everything and the group passes change nothing.
  TMap plain("map");
  loadMap(plain, MapSceneData());
  giveTerrain(plain);
  plain.perform(0x200, context);
  EXPECT_EQ(state(plain, 0, 1), N::kShown);
  EXPECT_FALSE(plain.mDrawGroups.showOnlyGroup(0));
  plain.perform(0x4000200, context);
  EXPECT_EQ(state(plain, 0, 1), N::kShown);
}

TEST_F(MapRoot, UnderwaterStateCallsTheSoundOncePerCrossing) {
  // Static because a lambda converts to the sink's plain function pointer only if it captures
  // nothing; cleared since it keeps its contents if the test is run again in one process.
  static std::vector<bool> calls;
  calls.clear();
  TMap::sUnderwaterSink = [](bool underwater) { calls.push_back(underwater); };
  TMap root("map");
  const struct {
    float camera, surface;
  } frames[] = {{-10, 0}, {10, 0}, {20, 0}, {-5, 0}, {-6, 3}, {0, 0}, {0, 0}, {-1, -2}};
  for (const auto& f : frames) root.updateUnderwater(f.camera, f.surface);
  EXPECT_EQ(calls, (std::vector<bool>{false, true, false}));
}

TEST(MapDrawWall, AlphaFadesInOverFiftyFramesAndOutOverThirty) {
  TMapDrawWall wall("wall");
  int frames = 0;
  while (wall.mAlpha < TMapDrawWall::kMaxAlpha) {
    wall.stepAlpha(true);
    ++frames;
    // Stops the loop if the alpha never gets to its maximum.
    ASSERT_LT(frames, 1000);
  }
  // The maximum is 150: steps of 3 reach it in 50 frames, and steps of 5 bring it back to 0 in 30.
  // A further step at either end leaves the value where it is.
  EXPECT_EQ(frames, 50);
  wall.stepAlpha(true);
  EXPECT_EQ(wall.mAlpha, 150);
  frames = 0;
  while (wall.mAlpha > 0) {
    wall.stepAlpha(false);
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  wall.stepAlpha(false);
  EXPECT_EQ(wall.mAlpha, 0);
  // Only the draw pass moves it.
  auto* saved = TMapDrawWall::sWallPenetrated;
  // Stands in for the game's own test and reports a penetrated wall, so a pass that steps the
  // alpha raises it by 3. This test does not use the fixture and has to restore the pointer
  // itself.
  TMapDrawWall::sWallPenetrated = [] { return true; };
  TGfxContext context;
  wall.perform(0x1, context);
  EXPECT_EQ(wall.mAlpha, 0);
  wall.perform(0x8, context);
  EXPECT_EQ(wall.mAlpha, 3);
  TMapDrawWall::sWallPenetrated = saved;
}

}  // namespace
