// The stage tables made by the game's factory from scene blocks: the per-area scenario archive
// names of the stage list, camera set-ups, named points and events, and their look-ups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StandIn/StandIns.h"
#include "System/DrawStateObj.h"
#include "System/NameRefGen.h"
#include "System/StageTables.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

using kvr::fixtures::SceneBlock;

// Loads a stream through the game's factory (installed meanwhile), then runs the after-load.
class FactoryTest : public ::testing::Test {
protected:
  void SetUp() override { TNameRefFactory::setInstance(&mFactory); }
  void TearDown() override { TNameRefFactory::setInstance(nullptr); }

  TNameRef* load(const std::vector<std::uint8_t>& bytes) {
    mBytes = bytes;
    ZSPMemoryInputStream stream(mBytes.data(), static_cast<std::int32_t>(mBytes.size()));
    TNameRef* root = mFactory.loadRoot(stream);
    if (root != nullptr) root->afterLoad();
    return root;
  }
  TNameRef* find(TNameRef* root, const std::string& name) {
    return root->search(TNameRef::hashName(name.c_str()), name.c_str());
  }

  TRuvNameRefGen mFactory;
  std::vector<std::uint8_t> mBytes;
};

// Area tables in order, each with its scenarios' archive names.
std::vector<std::vector<std::string>> namesOf(TNameRef* root) {
  std::vector<std::vector<std::string>> areas;
  auto* list = dynamic_cast<NameRefPtrAryT*>(root);
  if (list == nullptr) return areas;
  for (std::uint32_t a = 0; a < list->size(); ++a) {
    auto* table = dynamic_cast<ScenarioArchiveNameTable*>(list->at(a));
    areas.emplace_back();
    for (std::uint32_t s = 0; table != nullptr && s < table->size(); ++s) areas.back().emplace_back(table->at(s).mFileName);
  }
  return areas;
}

TEST_F(FactoryTest, TheStageListByAreaAndScenario) {
  const std::vector<std::vector<std::string>> areas = {{"a0.arc", "a0b.arc"}, {}, {"a2.arc"}};
  TNameRef* root = load(kvr::fixtures::stage_list(areas));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(find(root, kvr::fixtures::stage_list_table_name()), root);
  EXPECT_EQ(namesOf(root), areas);
  // A record is found by its name through the tables that hold it: the first in array order.
  auto* first = dynamic_cast<ScenarioArchiveName*>(find(root, "scenario 0"));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->mFileName, "a0.arc");
  EXPECT_EQ(find(root, "no such name"), nullptr);
}

// A block of a type no factory makes leaves no member: the areas after it move down by one.
TEST_F(FactoryTest, AnUnknownMemberShiftsTheAreasAfterIt) {
  SceneBlock root("ScenarioArchiveNamesInStage", kvr::fixtures::stage_list_table_name());
  auto table = [](const char* file) {
    return SceneBlock("ScenarioArchiveNameTable", file).u32(1).bytes(SceneBlock("ScenarioArchiveName", "s").str(file).build());
  };
  root.child(table("first.arc")).child(SceneBlock::raw("NoSuchType", {0, 0, 0, 1})).child(table("third.arc"));
  EXPECT_EQ(namesOf(load(root.build())), (std::vector<std::vector<std::string>>{{"first.arc"}, {"third.arc"}}));
}

// A table with no records finds only itself; a count past the blocks there are makes no more
// records than the data can hold.
TEST_F(FactoryTest, CountsTheDataCannotHold) {
  TNameRef* empty = load(SceneBlock("ScenarioArchiveNameTable", "empty").u32(0).build());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(static_cast<ScenarioArchiveNameTable*>(empty)->size(), 0u);
  EXPECT_EQ(find(empty, "empty"), empty);
  EXPECT_EQ(find(empty, "scenario 0"), nullptr);

  const std::vector<std::uint8_t> record = SceneBlock("ScenarioArchiveName", "s").str("only.arc").build();
  TNameRef* big = load(SceneBlock("ScenarioArchiveNameTable", "big").u32(0xFFFFFFFF).bytes(record).build());
  ASSERT_NE(big, nullptr);
  auto* table = static_cast<ScenarioArchiveNameTable*>(big);
  ASSERT_GE(table->size(), 1u);
  EXPECT_LE(table->size(), record.size() / 8) << "at most one record per 8 bytes left";
  EXPECT_STREQ(table->at(0).mFileName, "only.arc");
}

// Camera set-ups: rotation in 16-bit angles (pitch negated), a negative flags value stored as 0;
// the last table made is the current one.
TEST_F(FactoryTest, CameraSetUpsAndNamedPoints) {
  auto tool = [](const char* name, float pitch, std::int32_t flags) {
    return SceneBlock("TCameraMapTool", name)
        .f32(1.0f).f32(2.0f).f32(3.0f)
        .f32(pitch).f32(90.0f).f32(-180.0f)
        .s32(7).s32(flags).s32(-1)
        .build();
  };
  SceneBlock tools("CameraMapToolTable", "cameras");
  tools.u32(3).bytes(tool("start", 10.0f, -1)).bytes(tool("side", 0.0f, 5)).bytes(tool("start", 20.0f, 6));
  TNameRef* root = load(tools.build());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(gCameraMapToolTable, root);
  auto* start = dynamic_cast<TCameraMapTool*>(find(root, "start"));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->mPosition[2], 3.0f);
  EXPECT_EQ(start->mRotation[0], static_cast<std::int16_t>(-1820));  // -10 x 182.04445
  EXPECT_EQ(start->mRotation[1], 16384);
  EXPECT_EQ(start->mRotation[2], static_cast<std::int16_t>(-32768));
  EXPECT_EQ(start->mCameraKind, 7);
  EXPECT_EQ(start->mFlags, 0u) << "the first of two set-ups named start, whose flags read as -1";
  EXPECT_EQ(start->mBlendFrames, -1);
  EXPECT_EQ(dynamic_cast<TCameraMapTool*>(find(root, "side"))->mFlags, 5u);

  SceneBlock points("PositionHolder", "points");
  points.u32(1).bytes(SceneBlock("StagePositionInfo", "warp").f32(4.0f).f32(5.0f).f32(6.0f)
                          .u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).build());
  TNameRef* holder = load(points.build());
  EXPECT_EQ(gPositionHolder, holder);
  auto* warp = dynamic_cast<StagePositionInfo*>(find(holder, "warp"));
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->mPosition[1], 5.0f);
}

TEST_F(FactoryTest, EventRecordsHoldTheirStrings) {
  SceneBlock event("StageEventInfo", "e1");
  event.u32(0x1234);
  for (const char* text : {"one", "owner", "three", "", "five", "six"}) event.str(text);
  TNameRef* root = load(SceneBlock("EventTable", "events").u32(1).bytes(event.build()).build());
  auto* record = dynamic_cast<StageEventInfo*>(find(root, "e1"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mValue, 0x1234u);
  EXPECT_STREQ(record->mStrings[1], "owner");
  EXPECT_STREQ(record->mStrings[5], "six");
  EXPECT_EQ(record->mBound, nullptr);
}

// The engine's keys are tried last; a perform list keeps the named view objects it finds in the
// scene being loaded (a name of another kind of object adds nothing), a movement bit carrying
// both freeze bits.
TEST_F(FactoryTest, OwnKeysAndPerformLists) {
  unsigned count = 0;
  const TRuvNameRefGen::Row* rows = TRuvNameRefGen::ownKeys(5, &count);
  for (unsigned i = 0; i < count; ++i) {
    TNameRef* made = mFactory.create(rows[i].typeName);
    ASSERT_NE(made, nullptr) << rows[i].typeName;
    delete made;
  }
  EXPECT_EQ(mFactory.create("eventtable"), nullptr) << "names are compared with their case";
  EXPECT_EQ(mFactory.create(""), nullptr);
  TNameRef* engine = mFactory.create("GroupObj");
  EXPECT_NE(engine, nullptr) << "the engine's keys come last";
  delete engine;

  SceneBlock list("PerformList", "list");
  list.str("alpha").u32(0x1).str("missing").u32(0x8).str("table").u32(0x8).str("reinit").u32(0x88);
  SceneBlock group("GroupObj", "root");
  group.child(SceneBlock("GXAlphaUpdate", "alpha")).child(SceneBlock("ReInitGX", "reinit"));
  group.child(SceneBlock("ScenarioArchiveNameTable", "table").u32(0)).child(list);
  TNameRef* root = load(group.build());
  auto* performList = dynamic_cast<PerformList*>(find(root, "list"));
  ASSERT_NE(performList, nullptr);
  ASSERT_EQ(performList->mCount, 2u);
  EXPECT_EQ(performList->mFirst->target, find(root, "alpha"));
  EXPECT_EQ(performList->mFirst->passFlags, 0x3001u);
  EXPECT_EQ(performList->mFirst->next->target, find(root, "reinit"));
  EXPECT_EQ(performList->mFirst->next->passFlags, 0x88u);
}

// A list that names itself, or lists that name each other, perform each entry once per pass
// (names resolve among the objects loaded before the list: "second" comes after "first").
TEST_F(FactoryTest, PerformListsThatNameEachOther) {
  SceneBlock first("PerformList", "first");
  first.str("first").u32(0x8).str("second").u32(0x8).str("mark").u32(0x8);
  SceneBlock second("PerformList", "second");
  second.str("first").u32(0x8);
  SceneBlock group("GroupObj", "root");
  group.child(SceneBlock("Z3DSysFlag", "mark")).child(first).child(second);
  TNameRef* root = load(group.build());
  auto* list = dynamic_cast<PerformList*>(find(root, "first"));
  auto* other = dynamic_cast<PerformList*>(find(root, "second"));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(list->mCount, 2u);
  EXPECT_EQ(list->mFirst->target, list);
  for (PerformList* start : {list, other}) {
    standin::z3dSysFlags() = 0;
    TGfxContext context;
    TViewObj::runMasked(start, 0x8, context);
    EXPECT_EQ(standin::z3dSysFlags(), 2u) << "the marked object performed";
  }
}

}  // namespace
