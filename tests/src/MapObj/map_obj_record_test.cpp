// What a map object's record adds to its models, over the disc fixture's title-stage objects: the
// turn lift's path animation (shared by the objects of its record and forgotten with the stage),
// the barrels' carrier joint, the mirror doubles and the screen texture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjGeneral.h"
#include "MapObj/Mirror.h"
#include "Map/objects/Mirror.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOSolidHeap.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/map_objects.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

using namespace mapobj_test;
namespace fx = kvr::fixtures;

// 地形オブジェマネージャー
constexpr char kTerrain[] =
    "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

// Records of this test beside the built-in ones: models with the mirror and screen-texture flags.
constexpr MapObjAnimEntry kScreenModel[] = {{"screen.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimEntry kGateModel[] = {{"gate.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimEntry kQuadModel[] = {{"quad.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kScreenAnim = {1, 1, kScreenModel};
constexpr MapObjAnimInfo kGateAnim = {1, 1, kGateModel};
constexpr MapObjAnimInfo kQuadAnim = {1, 1, kQuadModel};
constexpr MapObjData record(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim, std::uint32_t flags) {
  return {.name = name, .actorKind = kind, .managerName = kTerrain, .anim = anim, .flags = flags};
}
constexpr MapObjData kScreen = record("screen_obj", 0x40000301, &kScreenAnim, 0x8000);
// The pipe gate's kind keeps its own texture whatever its flags say.
constexpr MapObjData kGate = record("screen_gate", 0x40000084, &kGateAnim, 0x8000);
constexpr MapObjData kMirrorNear = record("mirror_near", 0x40000302, &kQuadAnim, 0x10);
constexpr MapObjData kMirrorAlways = record("mirror_always", 0x40000303, &kQuadAnim, 0x20);
constexpr MapObjData kMirrorBoth = record("mirror_both", 0x40000304, &kQuadAnim, 0x30);
constexpr MapObjData kNoMirror = record("mirror_none", 0x40000305, &kQuadAnim, 0);

// The built-in records, then this test's: for the life of a test.
class RecordTable {
public:
  RecordTable() {
    for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) mRecords.push_back(*at);
    for (const MapObjData* r : {&kScreen, &kGate, &kMirrorNear, &kMirrorAlways, &kMirrorBoth, &kNoMirror})
      mRecords.push_back(r);
    mRecords.push_back(nullptr);
    setMapObjDataTable(mRecords.data());
  }
  ~RecordTable() { setMapObjDataTable(nullptr); }

private:
  std::vector<const MapObjData*> mRecords;
};

fx::SceneBlock placed(const std::string& actorName, const std::string& objName, fx::SceneActorPlace at) {
  fx::MapObjRecord r;
  r.name = actorName;
  r.objName = objName;
  r.place = at;
  return fx::map_obj_block(r);
}

// The fixture's title-stage objects and files, the screen texture before them, and this test's
// objects after them; a second turn lift at (−700, 0, 300) turned 30 degrees about y.
struct FixtureStage {
  explicit FixtureStage(bool turnLiftPath = true) {
    fx::ArchiveBuilder builder("scene");
    const size_t folder = fx::add_stage_map_object_files(builder, turnLiftPath);
    builder.addFile(folder, "screen.bmd", fx::model::model_file(fx::model::textured_square({9, 9, 9, 255}, "scr")));
    builder.addFile(folder, "gate.bmd", fx::model::model_file(fx::model::textured_square({9, 9, 9, 255}, "gate")));
    builder.addFile(folder, "quad.bmd",
                    fx::model::model_file(fx::model::billboard_quad(10.0f, 10.0f, 10.0f, {1, 2, 3, 255})));
    archive = std::make_unique<Mounted>(builder);
    SceneBlock root("GroupObj", "record test stage");
    root.child(SceneBlock("ScreenTexture", kNameScreenTexture));
    fx::add_stage_map_objects(root);
    SceneBlock extra("GroupObj", "record test objects");
    extra.child(placed("second lift", "ex1_turn_lift", {-700.0f, 0.0f, 300.0f, 0.0f, 30.0f, 0.0f}));
    for (const char* name : {"screen_obj", "screen_gate", "mirror_near", "mirror_always", "mirror_both", "mirror_none"})
      extra.child(placed(name, name, {}));
    root.child(extra);
    loaded = stage.load(root) != nullptr;
  }
  MapObjBase* object(const std::string& name) { return stage.find<MapObjBase>(name); }

  RecordTable table;
  std::unique_ptr<Mounted> archive;
  Stage stage{false};
  bool loaded = false;
};

// Hermite between keys a and b with flat tangents, at s in [0, 1]: a + (b − a)(3s² − 2s³).
float flat(float a, float b, float s) { return a + (b - a) * (3.0f * s * s - 2.0f * s * s * s); }

// The lift's path by frame, from the fixture's keys (0 at frames 0 and 60, 400 along x and a
// quarter turn about y at 30).
struct PathAt {
  float x;
  float turnDegrees;
};
PathAt pathAt(float frame) {
  const float half = fx::kTurnLiftFrames / 2.0f;
  const float s = frame <= half ? frame / half : (frame - half) / half;
  const float x = frame <= half ? flat(0.0f, fx::kTurnLiftReach, s) : flat(fx::kTurnLiftReach, 0.0f, s);
  const float angle = frame <= half ? flat(0.0f, fx::kTurnLiftTurn, s) : flat(fx::kTurnLiftTurn, 0.0f, s);
  // Angles are read as whole 16-bit units.
  return {x, std::trunc(angle) * 360.0f / 65536.0f};
}

// One lift moving alone: pass 1 after appearing reads the end frame, each pass steps two frames
// (60 a second at 30 passes), so pass n reads frame 2(n − 1) until the loop comes round at 60.
TEST(MapObjRecord, TheTurnLiftFollowsItsPathAroundItsPlacement) {
  FixtureStage s;
  ASSERT_TRUE(s.archive->ok());
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  MapObjBase* lift = s.object("stage ex1_turn_lift");
  ASSERT_NE(lift, nullptr);
  const MapObjJointAnimInfo* path = lift->mObjData->jointAnim;
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->anim, nullptr) << s.stage.mReport;
  ASSERT_NE(path->frames, nullptr);
  EXPECT_EQ(path->frames->mMode, 2) << "the path loops";
  EXPECT_EQ(path->frames->mEnd, fx::kTurnLiftFrames);
  const float x0 = 700.0f, z0 = 1500.0f;
  // The model's root is the path's joint at rest.
  const Z3DModelResource* model = lift->mAnmModel->mModel->mModel;
  ASSERT_EQ(model->mJointCount, 2);
  EXPECT_EQ(model->mJoints[0], model->mJoints[1]);
  EXPECT_FLOAT_EQ(model->mJoints[1]->mTransform.mTranslation[0], 0.0f);
  struct Case {
    int passes;  // since appearing
    float frame;
  } cases[] = {{1, 60.0f}, {2, 2.0f}, {6, 10.0f}, {16, 30.0f}, {21, 40.0f}, {30, 58.0f}, {31, 0.0f}, {46, 30.0f}};
  int done = 0;
  for (const Case& c : cases) {
    Stage::moves(*lift, c.passes - done);
    done = c.passes;
    const PathAt want = pathAt(c.frame);
    EXPECT_NEAR(lift->mPosition.x, x0 + want.x, 1e-3f) << "pass " << c.passes << ", frame " << c.frame;
    EXPECT_FLOAT_EQ(lift->mPosition.y, 0.0f) << "pass " << c.passes;
    EXPECT_FLOAT_EQ(lift->mPosition.z, z0) << "pass " << c.passes;
    EXPECT_NEAR(lift->mRotation.y, want.turnDegrees, 1e-4f) << "pass " << c.passes << ", frame " << c.frame;
    EXPECT_FLOAT_EQ(lift->mRotation.x, 0.0f);
  }
  // Worked out by hand: frame 30 is the far key, frame 10 a third of the way there.
  EXPECT_NEAR(pathAt(30.0f).x, 400.0f, 1e-4f);
  EXPECT_NEAR(pathAt(10.0f).x, 400.0f * 7.0f / 27.0f, 1e-3f);
  EXPECT_NEAR(pathAt(30.0f).turnDegrees, 90.0f, 1e-6f);
}

// Both lifts step the record's one frame counter, so each sees every other frame: the second lift
// reaches the far key after 8 rounds (frame 30), where alone it takes 16 passes; its turn adds to
// its own 30 degrees.
TEST(MapObjRecord, LiftsOfOneRecordShareOnePath) {
  FixtureStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  MapObjBase* first = s.object("stage ex1_turn_lift");
  MapObjBase* second = s.object("second lift");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->mObjData, second->mObjData);
  for (int round = 0; round < 8; ++round) {
    Stage::moves(*first, 1);
    Stage::moves(*second, 1);
  }
  EXPECT_NEAR(first->mPosition.x, 700.0f + pathAt(28.0f).x, 1e-3f);
  EXPECT_NEAR(second->mPosition.x, -700.0f + 400.0f, 1e-3f);
  EXPECT_FLOAT_EQ(second->mPosition.z, 300.0f);
  EXPECT_NEAR(second->mRotation.y, 30.0f + 90.0f, 1e-4f);
}

// A record keeps what its objects loaded only for the stage: it is cleared when the stage goes,
// and a stage whose files lack the path leaves it empty instead of reading the last stage's.
TEST(MapObjRecord, ThePathGoesWithItsStage) {
  const MapObjJointAnimInfo* path = nullptr;
  {
    FixtureStage first;
    ASSERT_TRUE(first.loaded) << first.stage.mReport;
    path = first.object("stage ex1_turn_lift")->mObjData->jointAnim;
    ASSERT_NE(path->anim, nullptr);
  }
  EXPECT_EQ(path->anim, nullptr);
  EXPECT_EQ(path->frames, nullptr);
  FixtureStage second(false);
  ASSERT_TRUE(second.loaded) << second.stage.mReport;
  EXPECT_NE(second.stage.mReport.find("no joint animation /scene/mapObj/TurnLift.bck"), std::string::npos)
      << second.stage.mReport;
  MapObjBase* lift = second.object("stage ex1_turn_lift");
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(lift->mObjData->jointAnim->anim, nullptr);
  Stage::moves(*lift, 16);
  EXPECT_FLOAT_EQ(lift->mPosition.x, 700.0f) << "no path: the lift stays where it is placed";
  EXPECT_FLOAT_EQ(lift->mRotation.y, 0.0f);
}

// The barrels' carrier: its joint "barrel_center" stands (0, 60, 30) from the root the holder
// poses, so a barrel held by the player at (100, 0, 200) facing +x (a quarter turn: z becomes x)
// stands at (130, 60, 200); the carrier's joint matrix is the barrel's model matrix.
TEST(MapObjRecord, AHeldBarrelHangsOnItsCarrierJoint) {
  FixtureStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* barrel = dynamic_cast<MapObjGeneral*>(s.object("stage wood_barrel"));
  ASSERT_NE(barrel, nullptr);
  const MapObjJointModelInfo* carrier = barrel->mObjData->jointModel;
  ASSERT_NE(carrier, nullptr);
  ASSERT_NE(carrier->instance, nullptr) << s.stage.mReport;
  ASSERT_EQ(carrier->jointMtx, carrier->instance->mJointMatrices[1]) << "the joint named barrel_center";
  TRuvio& player = s.stage.player({100.0f, 0.0f, 200.0f}, 0x4000);
  ASSERT_TRUE(barrel->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_EQ(barrel->mState, MapObjGeneral::kStateHeld);
  barrel->setModelBaseMtx();
  EXPECT_NEAR(barrel->mPosition.x, 130.0f, 1e-3f);
  EXPECT_NEAR(barrel->mPosition.y, 60.0f, 1e-3f);
  EXPECT_NEAR(barrel->mPosition.z, 200.0f, 1e-3f);
  const float(*m)[4] = barrel->mAnmModel->mModel->mBaseMatrix;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m[r][c], carrier->jointMtx[r][c]) << r << "," << c;
  // The carrier is posed at the player, not at the barrel.
  EXPECT_NEAR(carrier->instance->mBaseMatrix[0][3], 100.0f, 1e-4f);
  EXPECT_NEAR(carrier->instance->mBaseMatrix[2][3], 200.0f, 1e-4f);
}

// Flags 0x10 and 0x20 give the model a double in the mirror scene: always drawn (26) with 0x20,
// else drawn from the player's side (24); without either there is none.
TEST(MapObjRecord, MirrorFlagsMakeADouble) {
  FixtureStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  struct Case {
    const char* name;
    bool made;
    std::uint16_t flags;
  } cases[] = {{"mirror_near", true, 24}, {"mirror_always", true, 26}, {"mirror_both", true, 26},
               {"mirror_none", false, 0}};
  for (const Case& c : cases) {
    MapObjBase* o = s.object(c.name);
    ASSERT_NE(o, nullptr) << c.name;
    ASSERT_NE(o->mAnmModel, nullptr) << c.name;
    EXPECT_EQ(o->mMirrorModel != nullptr, c.made) << c.name;
    if (o->mMirrorModel == nullptr) continue;
    EXPECT_EQ(o->mMirrorModel->mFlags, c.flags) << c.name;
    EXPECT_EQ(o->mMirrorModel->mSource, o->mAnmModel->mModel) << c.name;
    EXPECT_STREQ(o->mMirrorModel->mName, c.name) << "named like the actor";
  }
}

// Flag 0x8000 loads the models with model flag 0x1000000 and has the model's first texture show the
// screen texture (320 x 224, its image) lit by light set 3; the pipe gate's kind keeps its own.
TEST(MapObjRecord, TheScreenTextureFlagShowsTheScreen) {
  FixtureStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* screen = s.stage.find<ScreenTexture>(kNameScreenTexture);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->mTexture, nullptr);
  struct Case {
    const char* name;
    bool shows;
    std::int32_t lightSet;
  } cases[] = {{"screen_obj", true, 3}, {"screen_gate", false, 2}};
  for (const Case& c : cases) {
    MapObjBase* o = s.object(c.name);
    ASSERT_NE(o, nullptr) << c.name;
    ASSERT_NE(o->mAnmModel, nullptr) << c.name;
    EXPECT_EQ(o->mModelKeeper->mLoaderFlags, 0x11220000u) << c.name;
    const Z3DTextureTable* textures = o->mAnmModel->mModel->mModel->mTextures;
    ASSERT_NE(textures, nullptr) << c.name;
    const bool shows = textures->image(0) == static_cast<const std::uint8_t*>(screen->mTexture->mImage);
    EXPECT_EQ(shows, c.shows) << c.name;
    EXPECT_EQ(textures->header(0)->width, c.shows ? 320 : 8) << c.name;
    EXPECT_EQ(textures->header(0)->height, c.shows ? 224 : 8) << c.name;
    EXPECT_EQ(o->mAnmModel->mLightSetIndex, c.lightSet) << c.name;
  }
}

// The names of records refused while a stage's solid heap is current stay in it: such a heap frees
// no single block and refuses each free aloud.
TEST(MapObjRecords, ARefusedRecordFreesNothingIntoASolidHeap) {
  auto text = [](std::vector<std::uint8_t>& b, const std::string& t) {
    b.push_back(static_cast<std::uint8_t>(t.size() >> 8));
    b.push_back(static_cast<std::uint8_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
  };
  std::vector<std::uint8_t> noState, cutName = {0, 10, 'a', 'b', 'c'};
  text(noState, "rocket_nozzle_item");
  std::vector<std::uint8_t> noSpeeds = noState;
  text(noSpeeds, "valid");
  std::vector<std::uint8_t> nanSpeed = noSpeeds;
  for (const std::uint8_t b : {0x7F, 0xC0, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00}) nanSpeed.push_back(b);
  ZCOSolidHeap* const solid = makeSolidTestHeap();
  ASSERT_NE(solid, nullptr);
  // The capture's own blocks are the host's.
  ::testing::internal::CaptureStdout();
  ZCOHeap* const previous = ZCOHeap::makeCurrentHeap(solid);
  int refused = 0;
  for (const auto* bytes : {&noState, &noSpeeds, &nanSpeed}) {
    ZSPMemoryInputStream stream(bytes->data(), static_cast<std::int32_t>(bytes->size()));
    NozzleBoxFields fields;
    const char* why = nullptr;
    refused += readNozzleBoxFields(stream, &fields, &why) ? 0 : 1;
  }
  ZSPMemoryInputStream stream(cutName.data(), static_cast<std::int32_t>(cutName.size()));
  refused += readMapObjName(stream) == nullptr ? 1 : 0;
  ZCOHeap::makeCurrentHeap(previous);
  const std::string said = ::testing::internal::GetCapturedStdout();
  destroySolidTestHeap(solid);
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
}

// A tilting mirror loaded while the stage's mirror manager has no place left for its top: nothing
// is made only to be freed again into the stage's solid heap, which frees no single block and
// refuses each free aloud; the report says why the top is missing.
TEST(MapObjRecords, AMirrorWithNoPlaceForItsTopFreesNothingIntoASolidHeap) {
  RecordTable table;
  fx::MapObjRecord r;
  r.type = "LeanMirror";
  r.name = "full mirror";
  r.objName = "mirrorM";
  for (const std::uint8_t b : {0x40, 0x80, 0x00, 0x00}) r.extra.push_back(b);  // size 4, outside the turning scenario
  const std::vector<std::uint8_t> block = fx::map_obj_block(r).build();
  // The object reads its record from its key on: past the size, the type's key and the type.
  const std::size_t at = 4 + 2 + 2 + r.type.size();
  auto load = [&](const char* name) {
    // No places: a scene without mirrors.
    auto* manager = new TMirrorModelManager("full mirrors");
    auto* mirror = new LeanMirror(name);
    ZSPMemoryInputStream stream(block.data() + at, static_cast<std::int32_t>(block.size() - at));
    mirror->load(stream);
    TMirrorModelManager::forgetCurrent();
    return std::pair{manager, mirror};
  };
  // Once on the host's heap, so that the process's own first-use blocks (the crash log's file
  // name for the missing model's line) are not made on the solid heap.
  ::testing::internal::CaptureStdout();
  const auto [hostManager, hostMirror] = load("host mirror");
  ::testing::internal::GetCapturedStdout();
  delete hostMirror;
  delete hostManager;
  ZCOSolidHeap* const solid = makeSolidTestHeap(0x100000);
  ASSERT_NE(solid, nullptr);
  ::testing::internal::CaptureStdout();
  ZCOHeap* const previous = ZCOHeap::makeCurrentHeap(solid);
  load("full mirror");
  ZCOHeap::makeCurrentHeap(previous);
  const std::string said = ::testing::internal::GetCapturedStdout();
  destroySolidTestHeap(solid);
  EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
  EXPECT_NE(said.find("no place left"), std::string::npos) << said;
}

}  // namespace
