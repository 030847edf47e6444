// The stage's box records read from scene blocks through the game's factory: the sets find their
// tables by name, camera boxes find their stage camera records, damaged records hold nothing, and
// the camera's box request switches to the record a box names.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Camera/CubeVolume.h"
#include "Camera/TitleCamera.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "System/StageTables.h"
#include "Zstream/ZSPStream.h"
#include "camera_env.h"
#include "tools/fixtures/scene/cube_writer.h"

namespace {

using kvr::fixtures::CubeFields;
using kvr::fixtures::SceneBlock;

// Loads a stage through the game's factory; every process-wide pointer the load set is cleared
// again when the test ends.
class CubeLoad : public ::testing::Test {
protected:
  void SetUp() override {
    camtest::initSinTable();  // turned boxes use the sine table
    TNameRefFactory::setInstance(&mFactory);
  }
  void TearDown() override {
    mFactory.mRoot = nullptr;
    TNameRefFactory::setInstance(nullptr);
    for (TCubeVolumeSet*& set : gCubeSets) set = nullptr;
    gCameraMapToolTable = nullptr;
  }
  TNameRef* load(const std::vector<std::uint8_t>& bytes, std::string* report = nullptr) {
    mBytes = bytes;
    ZSPMemoryInputStream stream(mBytes.data(), static_cast<std::int32_t>(mBytes.size()));
    const TCubeLoadSource source("/scene/map/scene.bin");
    ::testing::internal::CaptureStdout();
    TNameRef* root = mFactory.loadRoot(stream);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (report != nullptr) *report = out;
    if (root != nullptr) root->afterLoad();
    return root;
  }
  static TNameRef* find(TNameRef* root, const std::string& name) {
    return root->search(TNameRef::hashName(name.c_str()), name.c_str());
  }
  static std::vector<std::uint8_t> stage(const std::vector<SceneBlock>& cameraBoxes) {
    kvr::fixtures::CameraToolFields ramp;
    ramp.kind = 22;
    return SceneBlock("NameRefGrp", "stage")
        .child(kvr::fixtures::camera_tool_table("tools", {kvr::fixtures::camera_tool("ramp", ramp)}))
        .child(kvr::fixtures::cube_table(kvr::fixtures::cube_table_name_camera(), cameraBoxes))
        .child(kvr::fixtures::cube_set("CubeCamera"))
        .build();
  }

  TRuvNameRefGen mFactory;
  std::vector<std::uint8_t> mBytes;
};

TEST_F(CubeLoad, SetsFindTheirTablesAndBoxesHoldTheirPoints) {
  TNameRef* root = load(kvr::fixtures::sample_cube_stage());
  ASSERT_NE(root, nullptr);
  const TCubeVolumeSet* cams = gCubeSets[kCubeCamera];
  const auto* area = dynamic_cast<const TCubeIndexedSet*>(gCubeSets[kCubeArea]);
  ASSERT_NE(cams, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(cams->mCount, 3u);
  EXPECT_EQ(area->mCount, 2u);
  EXPECT_EQ(area->mCurrent, -1);
  EXPECT_EQ(gCubeSets[kCubeMirror], nullptr);

  // File sizes are hundreds of units: box 0 is 100 wide, high and deep on the origin, box 1 200
  // on x 1000, box 2 100 on x -1000. Faces and the base plane are outside.
  const struct {
    Vec point;
    std::int32_t box;
  } points[] = {
      {{0, 50, 0}, 0},      {{49.9f, 99.9f, -49.9f}, 0}, {{50, 50, 0}, -1},    {{0, 100, 0}, -1},
      {{0, 0, 0}, -1},      {{0, 50, -50}, -1},         {{1000, 150, 0}, 1},  {{1099, 199, 99}, 1},
      {{1100, 100, 0}, -1}, {{-1000, 50, 0}, 2},        {{500, 50, 0}, -1},
  };
  for (const auto& p : points) {
    EXPECT_EQ(cams->findCube(p.point), p.box) << p.point.x << " " << p.point.y << " " << p.point.z;
  }
  EXPECT_EQ(cams->getCubeValue(0), 5u);
  EXPECT_EQ(cams->getCubeValue(2), 4u);
  EXPECT_EQ(cams->getCubeValue(-1), 0xFFFFFFFFu);
  EXPECT_EQ(cams->getCubeValue(3), 0xFFFFFFFFu);
  EXPECT_FALSE(cams->isInCube({0, 50, 0}, 3));

  // The camera boxes name their stage camera records; one that names none has none.
  const auto* named = dynamic_cast<const TCubeCameraInfo*>(cams->record(1));
  const auto* lost = dynamic_cast<const TCubeCameraInfo*>(cams->record(2));
  ASSERT_NE(named, nullptr);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(named->mCamera, find(root, "ramp"));
  ASSERT_NE(named->mCamera, nullptr);
  EXPECT_EQ(named->mCamera->mCameraKind, 22);
  EXPECT_EQ(lost->mCamera, nullptr);

  // The area boxes stack: the upper one is found above the lower one's top.
  EXPECT_EQ(area->findCube({0, 150, 0}), 1);
  EXPECT_EQ(area->findCube({0, 50, 0}), 0);
}

TEST_F(CubeLoad, FieldsTagsStreamWordsAndRotations) {
  CubeFields flow;
  flow.tag = 0xABCD1234;
  flow.value = 3;
  // Turned 90 degrees about y: its 400-unit width runs along world z.
  CubeFields turned;
  turned.position[0] = 5000;
  turned.rotation[1] = 90;
  turned.size[0] = 4;
  load(SceneBlock("NameRefGrp", "stage")
           .child(kvr::fixtures::cube_table(kvr::fixtures::cube_table_name_camera(),
                                            {kvr::fixtures::cube_stream("flow", flow, 7, 9),
                                             kvr::fixtures::cube_general("turned", turned)}))
           .child(kvr::fixtures::cube_set("CubeCamera"))
           .build());
  const TCubeVolumeSet* set = gCubeSets[kCubeCamera];
  ASSERT_NE(set, nullptr);
  const auto* stream = dynamic_cast<const TCubeStreamInfo*>(set->record(0));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->mBox.mTag, 0x1234);
  EXPECT_EQ(stream->mStreamB, 7u);
  EXPECT_EQ(stream->mStreamA, 9u);
  EXPECT_EQ(stream->mStreamValue, 3u);
  EXPECT_EQ(stream->mBox.mSize.x, 100.0f);
  EXPECT_EQ(set->findCube({5000, 50, 150}), 1);
  EXPECT_EQ(set->findCube({5150, 50, 0}), -1);
}

TEST_F(CubeLoad, DamagedOrForeignRecordsHoldNothingAndNameTheFile) {
  CubeFields big;
  big.size[0] = big.size[1] = big.size[2] = 100;
  SceneBlock cut("CubeGeneralInfo", "cut");
  cut.f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(100);  // stops inside the size
  SceneBlock nameless("CameraCubeInfo", "nameless");
  for (int i = 0; i < 9; ++i) nameless.f32(i >= 6 ? 100.0f : 0.0f);
  nameless.u32(0).u32(0).u32(0).u16(40).bytes({'r', 'a', 'm', 'p'});  // a name said to be 40 bytes
  SceneBlock foreign("StageEventInfo", "event");
  foreign.u32(0);
  struct Case {
    const char* what;
    SceneBlock box;
    bool reported;
    bool holds;            // the first record is still a box that holds the point
    std::uint32_t value;   // its value
  } cases[] = {
      {"a record cut inside its fields", cut, true, false, 0},
      {"a camera name running past its block", nameless, true, true, 0},
      {"a member that is no box", foreign, false, false, 0xFFFFFFFFu},
  };
  for (Case& c : cases) {
    TearDown();
    SetUp();
    std::string report;
    // The damaged record first, then a whole box that still loads and is found as box 1.
    ASSERT_NE(load(stage({c.box, kvr::fixtures::cube_general("whole", big)}), &report), nullptr) << c.what;
    const TCubeVolumeSet* set = gCubeSets[kCubeCamera];
    ASSERT_NE(set, nullptr) << c.what;
    EXPECT_EQ(set->mCount, 2u) << c.what;
    EXPECT_EQ(set->isInCube({0, 50, 0}, 0), c.holds) << c.what;
    EXPECT_EQ(set->findCube({0, 50, 0}), c.holds ? 0 : 1) << c.what;
    EXPECT_EQ(set->getCubeValue(0), c.value) << c.what;
    if (const auto* camera = dynamic_cast<const TCubeCameraInfo*>(set->record(0))) {
      EXPECT_EQ(camera->mCamera, nullptr) << c.what;
    }
    EXPECT_EQ(report.find("/scene/map/scene.bin") != std::string::npos, c.reported) << c.what << ": " << report;
  }
  // A table whose count promises more records than its bytes hold keeps those it has.
  TearDown();
  SetUp();
  load(SceneBlock("NameRefGrp", "stage")
           .child(kvr::fixtures::cube_table(kvr::fixtures::cube_table_name_camera(),
                                            {kvr::fixtures::cube_general("whole", big)})
                      .childCount(100000))
           .child(kvr::fixtures::cube_set("CubeCamera"))
           .build());
  // The lying count refuses the table's file as a whole or keeps the one record; never more.
  if (const TCubeVolumeSet* set = gCubeSets[kCubeCamera]) {
    EXPECT_LE(set->mCount, 1u);
  }
}

// A box whose place or size is no finite number (a size of 1e37 hundreds is past the float range
// once in units) holds nothing: it would otherwise hold the whole world, or give the music areas
// fractions that are no number.
TEST_F(CubeLoad, BoxesOfNoFiniteSizeOrPlaceHoldNothing) {
  CubeFields big;
  big.size[0] = big.size[1] = big.size[2] = 100;
  CubeFields wide, tall, east, lost;
  wide.size[0] = 1.0e37f;
  tall.size[1] = NAN;
  east.position[0] = INFINITY;
  lost.position[2] = NAN;
  const struct {
    const char* what;
    CubeFields box;
  } cases[] = {{"a size past the float range", wide}, {"a size that is no number", tall},
               {"an endless place", east}, {"a place that is no number", lost}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    std::string report;
    ASSERT_NE(load(stage({kvr::fixtures::cube_general("bad", c.box), kvr::fixtures::cube_general("whole", big)}),
                   &report),
              nullptr)
        << c.what;
    const TCubeVolumeSet* set = gCubeSets[kCubeCamera];
    ASSERT_NE(set, nullptr) << c.what;
    const Vec inside{0.0f, 50.0f, 0.0f};
    EXPECT_FALSE(set->isInCube(inside, 0)) << c.what;
    EXPECT_EQ(set->findCube(inside), 1) << c.what;
    float x = 0.5f, y = 0.5f, z = 0.5f;
    set->locateInCube(inside, 0, &x, &y, &z);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << c.what << ": " << x << " " << y << " " << z;
    EXPECT_NE(report.find("/scene/map/scene.bin"), std::string::npos) << c.what << ": " << report;
  }
}

// A camera box names its record in full: a name longer than any the box can hold does not find the
// record whose name is its first 255 bytes.
TEST_F(CubeLoad, ACameraBoxFindsOnlyTheRecordOfItsWholeName) {
  const std::string longest(255, 'r');
  kvr::fixtures::CameraToolFields tool;
  tool.kind = 22;
  const struct {
    std::string named;
    bool found;
  } cases[] = {{longest, true}, {longest + "x", false}, {longest + std::string(300, 'x'), false}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    TNameRef* root = load(SceneBlock("NameRefGrp", "stage")
                              .child(kvr::fixtures::camera_tool_table("tools", {kvr::fixtures::camera_tool(longest, tool)}))
                              .child(kvr::fixtures::cube_table(kvr::fixtures::cube_table_name_camera(),
                                                               {kvr::fixtures::cube_camera("box", CubeFields{}, c.named)}))
                              .child(kvr::fixtures::cube_set("CubeCamera"))
                              .build());
    ASSERT_NE(root, nullptr) << c.named.size();
    ASSERT_NE(gCubeSets[kCubeCamera], nullptr);
    const auto* box = dynamic_cast<const TCubeCameraInfo*>(gCubeSets[kCubeCamera]->record(0));
    ASSERT_NE(box, nullptr) << c.named.size();
    EXPECT_EQ(box->mCamera, c.found ? find(root, longest) : nullptr) << c.named.size();
  }
}

// Table sizes at their ends, a table name given twice (the first table is the set's) and a set
// given twice (the last one is the kind's).
TEST_F(CubeLoad, EmptyAndFullTablesAndNamesGivenTwice) {
  CubeFields far;
  far.position[0] = 100000;
  CubeFields here;  // a 1000-unit box on the origin
  here.size[0] = here.size[1] = here.size[2] = 10;
  std::vector<SceneBlock> full(65534, kvr::fixtures::cube_general("far", far));
  full.push_back(kvr::fixtures::cube_general("last", here));
  const std::string name = kvr::fixtures::cube_table_name_camera();
  const auto set = [] { return kvr::fixtures::cube_set("CubeCamera"); };
  const struct {
    const char* what;
    SceneBlock stage;
    std::uint32_t count;
    std::int32_t found;  // the box holding the origin raised by 50
  } cases[] = {
      {"no boxes", SceneBlock("NameRefGrp", "s").child(kvr::fixtures::cube_table(name, {})).child(set()), 0, -1},
      {"65,535 boxes", SceneBlock("NameRefGrp", "s").child(kvr::fixtures::cube_table(name, full)).child(set()), 65535,
       65534},
      {"the table twice",
       SceneBlock("NameRefGrp", "s")
           .child(kvr::fixtures::cube_table(name, {kvr::fixtures::cube_general("a", far),
                                                  kvr::fixtures::cube_general("b", here)}))
           .child(kvr::fixtures::cube_table(name, {kvr::fixtures::cube_general("c", here)}))
           .child(set()),
       2, 1},
      {"the set twice",
       SceneBlock("NameRefGrp", "s")
           .child(set())
           .child(kvr::fixtures::cube_table(name, {kvr::fixtures::cube_general("c", here)}))
           .child(set()),
       1, 0},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    ASSERT_NE(load(c.stage.build()), nullptr) << c.what;
    const TCubeVolumeSet* cams = gCubeSets[kCubeCamera];
    ASSERT_NE(cams, nullptr) << c.what;
    EXPECT_EQ(cams->mCount, c.count) << c.what;
    EXPECT_EQ(cams->findCube({0, 50, 0}), c.found) << c.what;
    EXPECT_EQ(cams->getCubeValue(static_cast<std::int32_t>(c.count)), 0xFFFFFFFFu) << c.what;
  }
}

TEST_F(CubeLoad, ASetWithoutItsTableIsEmpty) {
  load(SceneBlock("NameRefGrp", "stage").child(kvr::fixtures::cube_set("CubeCamera")).build());
  const TCubeVolumeSet* set = gCubeSets[kCubeCamera];
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->mCount, 0u);
  EXPECT_EQ(set->findCube({0, 50, 0}), -1);
  EXPECT_EQ(set->getCubeValue(0), 0xFFFFFFFFu);
  EXPECT_EQ(set->cube(0), nullptr);
}

TEST_F(CubeLoad, TheCameraSwitchesToTheRecordItsBoxNamesAmongTheFirst256) {
  CubeFields here;  // a 1000-unit box on the origin
  here.size[0] = here.size[1] = here.size[2] = 10;
  CubeFields elsewhere;
  elsewhere.position[0] = 100000;
  for (const bool last : {false, true}) {
    TearDown();
    SetUp();
    // The box naming "ramp" is box 0, or box 256 behind 256 boxes far away.
    std::vector<SceneBlock> boxes;
    if (last) {
      for (int i = 0; i < 256; ++i) boxes.push_back(kvr::fixtures::cube_general("far", elsewhere));
    }
    boxes.push_back(kvr::fixtures::cube_camera("here", here, "ramp"));
    TNameRef* root = load(stage(boxes));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(gCubeSets[kCubeCamera]->findCube({0, 75, 0}), last ? 256 : 0);
    camtest::Stage stage;
    gCameraStage.mPlaying = true;
    stage.frame();
    if (last) {
      EXPECT_EQ(stage.camera->mMapCamera, nullptr);
      EXPECT_NE(stage.camera->mKind, 22);
    } else {
      EXPECT_EQ(stage.camera->mMapCamera, find(root, "ramp"));
      EXPECT_EQ(stage.camera->mKind, 22);
    }
  }
}

TEST_F(CubeLoad, TheTitleCameraGlidesToTheRecordOfTheHerosBoxOnceFreed) {
  CubeFields here;  // a 1000-unit box on the origin
  here.size[0] = here.size[1] = here.size[2] = 10;
  TNameRef* root = load(stage({kvr::fixtures::cube_camera("here", here, "ramp")}));
  ASSERT_NE(root, nullptr);
  const auto* ramp = dynamic_cast<const TCameraMapTool*>(find(root, "ramp"));
  ASSERT_NE(ramp, nullptr);
  camtest::Stage stage(15, 0);
  CPolarSubCamera& cam = *stage.camera;
  TTitleCamera& title = *gpTitleCamera;
  // The first move, then the glide to B: the boxes are held until B is chosen.
  for (int i = 0; i < 310; ++i) stage.frame();
  EXPECT_EQ(cam.mMapCamera, nullptr);
  title.lookAtB();
  for (int i = 0; i < 120; ++i) stage.frame();
  EXPECT_EQ(cam.mMapCamera, nullptr);
  EXPECT_EQ(title.mFlags & TTitleCamera::kFlagToggle, 0);
  // Freed, the hero's box switches to its record once and the eye glides there over 80 frames.
  stage.frame();
  EXPECT_EQ(cam.mMapCamera, ramp);
  EXPECT_EQ(title.mFlags & TTitleCamera::kFlagToggle, TTitleCamera::kFlagToggle);
  EXPECT_EQ(title.mBoxLeft, 79);
  for (int i = 0; i < 79; ++i) stage.frame();
  EXPECT_EQ(title.mFlags & TTitleCamera::kFlagToggle, TTitleCamera::kFlagToggle);
  EXPECT_NEAR(cam.mPosition.x, ramp->mPosition[0], 0.01f);
  EXPECT_NEAR(cam.mPosition.y, ramp->mPosition[1], 0.01f);
  EXPECT_NEAR(cam.mPosition.z, ramp->mPosition[2], 0.01f);
}

TEST_F(CubeLoad, FloorsAreaAndFastBoxQueries) {
  // Four 1000-wide area boxes in a column, 100 high each: "３階", "２階", "１階" and "other"; the
  // same boxes serve as fast set A and as camera boxes.
  const std::string names[] = {"\x82R\x8AK", "\x82Q\x8AK", "\x82P\x8AK", "other"};
  std::vector<SceneBlock> boxes;
  for (int i = 0; i < 4; ++i) {
    CubeFields f;
    f.position[1] = 100.0f * static_cast<float>(i);
    f.size[0] = f.size[2] = 10;
    boxes.push_back(kvr::fixtures::cube_general(names[i], f));
  }
  load(SceneBlock("NameRefGrp", "stage")
           .child(kvr::fixtures::cube_table(kvr::fixtures::cube_table_name_area(), boxes))
           .child(kvr::fixtures::cube_table(kvr::fixtures::cube_table_name_camera(), boxes))
           .child(SceneBlock("CubeGeneralInfoTable",
                             "\x8D\x82\x91\xAC\x82`\x83L\x83\x85\x81[\x83u\x83" "e\x81[\x83u\x83\x8B")
                      .childCount(static_cast<uint32_t>(boxes.size()))
                      .child(boxes[0]).child(boxes[1]).child(boxes[2]).child(boxes[3]))
           .child(kvr::fixtures::cube_set("CubeArea"))
           .child(kvr::fixtures::cube_set("CubeFastA"))
           .child(kvr::fixtures::cube_set("CubeCamera"))
           .build());
  auto* area = dynamic_cast<TCubeIndexedSet*>(gCubeSets[kCubeArea]);
  auto* fast = dynamic_cast<TCubeIndexedSet*>(gCubeSets[kCubeFastA]);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(fast, nullptr);
  ASSERT_EQ(fast->mCount, 4u);
  const auto in = [](int box) { return Vec{0.0f, 100.0f * static_cast<float>(box) + 50.0f, 0.0f}; };
  const Vec nowhere{5000.0f, 50.0f, 0.0f};
  const std::uint8_t savedArea = gApplication.mCurArea;
  const struct {
    std::uint8_t area;
    std::int32_t current;
    Vec point;
    bool visible, other;
  } cases[] = {
      {1, -1, nowhere, true, false}, {1, -1, in(0), false, false}, {1, 0, in(0), true, false},
      {1, 0, in(2), false, true},    {7, 0, in(2), true, true},    {7, 0, in(1), true, true},
      {7, 1, in(2), true, true},     {7, 1, in(0), false, true},   {7, 2, in(0), false, true},
      {7, 3, in(2), false, true},    {7, 0, nowhere, false, false},
  };
  for (const auto& c : cases) {
    gApplication.mCurArea = c.area;
    area->mCurrent = c.current;
    EXPECT_EQ(area->isVisibleFromCurrent(c.point), c.visible) << int{c.area} << " " << c.current << " " << c.point.y;
    EXPECT_EQ(area->isInOtherCube(c.point), c.other) << int{c.area} << " " << c.current << " " << c.point.y;
  }
  gApplication.mCurArea = savedArea;

  // Fast boxes: only while no demo camera runs, and only when the hero's box is known.
  const struct {
    std::int32_t current;
    std::uint8_t mode;
    Vec point;
    bool other;
  } fastCases[] = {
      {-1, 0, in(1), false}, {0, 0, in(0), false}, {0, 0, in(1), true}, {0, 0, nowhere, true},
      {0, 2, in(1), true},   {0, 3, in(1), false}, {0, 4, in(1), false},
  };
  for (const auto& c : fastCases) {
    fast->mCurrent = c.current;
    gCameraStage.mPlayMode = c.mode;
    EXPECT_EQ(isInOtherFastCube(c.point), c.other) << c.current << " " << int{c.mode} << " " << c.point.y;
  }
  gCameraStage = TCameraStage{};

  // The hero's camera box: the hero's position raised by 75.
  TCameraHero hero;
  hero.mPosition = {0.0f, 150.0f, 0.0f};  // raised: 225, box 2
  gpCameraHero = &hero;
  EXPECT_TRUE(isInHeroCameraCube(in(2)));
  EXPECT_FALSE(isInHeroCameraCube(in(1)));
  hero.mPosition = {5000.0f, 0.0f, 0.0f};
  EXPECT_FALSE(isInHeroCameraCube(nowhere)) << "in no box is not the hero's box";
  gpCameraHero = nullptr;
}

}  // namespace
