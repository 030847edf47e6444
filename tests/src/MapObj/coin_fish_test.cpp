// The coin fish through the game's factory: items by joint name (a "bluecoin" joint a blue coin,
// "dust" a slot of its own), the arrays sized by the joints that get an item, the rails' rate by the
// build's frame length, and the items following their joints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MapObj/CoinFish.h"
#include "Strategic/AnmModel.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "port/build_info.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tools/fixtures/model/anim_writer.h"

namespace coin_fish_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr MapObjHitSize kSize[] = {{100.0f, 100.0f, 80.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0, 0.0f, kSize};
constexpr MapObjAnimEntry kFishEntries[] = {{"fish.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kFishAnim = {1, 1, kFishEntries};
constexpr MapObjData kFish = {.name = "testCoinFish", .actorKind = CoinFish::kCoinFishKind,
                              .managerName = mapobj_names::kTerrainManager, .groupName = mapobj_names::kObjectGroup,
                              .anim = &kFishAnim, .hit = &kHit};

constexpr float kRailReach = 600.0f;
constexpr float kRailFrames = 60.0f;

// Joints: the last one never carries an item.
const std::vector<std::string> kJoints = {"body", "coin_a", "bluecoin_b", "redcoin_c", "dust_d", "fin", "coin_last"};

void addModels(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  model::ModelSpec fish = model::flat_joints(static_cast<std::uint32_t>(kJoints.size()));
  fish.jointNames = kJoints;
  archive.addFile(folder, "fish.bmd", model::model_file(fish));
  // The archive's names are matched in lower case.
  archive.addFile(folder, "coinfishrail.bmd", model::model_file(model::flat_joints(1)));
  // The rail's path: its joint goes kRailReach along +x over kRailFrames frames.
  model::JointTracks rail{};
  rail[2] = model::KeyTrack::hermite({{0.0f, 0.0f, kRailReach / kRailFrames}, {kRailFrames, kRailReach, kRailReach / kRailFrames}});
  archive.addFile(folder, "coinfishrail.bck", model::anim_joints({rail}, static_cast<std::int16_t>(kRailFrames)));
}

TEST(CoinFishJoints, NamesGiveTheirItems) {
  CoinFish fish("fish");
  struct Case {
    const char* joint;
    const char* item;
    bool coinJoint;
  } cases[] = {
      {"bluecoin00", "coin_blue", true}, {"redcoin1", "coin_red", true}, {"coin", "coin", true},
      {"dust_3", "no_data", false},      {"fin", nullptr, false},        {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joint != nullptr ? c.joint : "(none)");
    const char* item = fish.itemNameForJoint(c.joint);
    if (c.item == nullptr)
      EXPECT_EQ(item, nullptr);
    else
      EXPECT_STREQ(item, c.item);
    EXPECT_EQ(fish.isItemJoint(c.joint), c.coinJoint);
  }
}

TEST(CoinFishJoints, TheTableGivesTheFishItsKind) {
  const MapObjData* row = findMapObjData("CoinFish");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->actorKind, CoinFish::kCoinFishKind);
}

TEST(CoinFishItems, EveryItemJointButTheLastCarriesItsItemAtTheBuildsRate) {
  PlacedStage s(1, {&kFish}, addModels, {{"CoinFish", "fish", "testCoinFish", {0, 500, 0}}});
  ASSERT_PLACED(s);
  auto* fish = s.find<CoinFish>("fish");
  ASSERT_NE(fish, nullptr) << s.stage.mReport;
  ASSERT_NE(fish->mAnmModel, nullptr) << s.stage.mReport;
  // coin, blue coin, red coin and dust: the dust joint has its slot too.
  ASSERT_EQ(fish->mItemCapacity, 4);
  ASSERT_EQ(fish->mItemCount, 4) << s.stage.mReport;
  struct Case {
    std::uint16_t joint;
    std::uint32_t kind;
  } cases[] = {{1, 0x2000000E}, {2, 0x20000010}, {3, 0x2000000F}, {4, 0x40000023}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    ASSERT_NE(fish->mItems[i], nullptr);
    EXPECT_EQ(fish->mItemJoints[i], cases[i].joint);
    EXPECT_EQ(fish->mItems[i]->mActorKind, cases[i].kind);
    EXPECT_EQ(fish->mItems[i]->mLiveFlag & TLiveActor::LIVE_CLIP_TEST, 0u);
  }
  EXPECT_EQ(fish->mItems[0]->mMapObjFlags & 0x10040000u, 0x10000000u) << "the joint coin's flags";
  // No item beyond the slots: a further add is refused and said.
  EXPECT_EQ(fish->addItem("coin", 5), nullptr);
  EXPECT_EQ(fish->mItemCount, 4);
  // The rails' rate: a quarter of the frame length in sixtieths (0.5 at 60 Hz, 0.6 at 50 Hz).
  const float rate = port::build_region() == port::Region::Europe ? 0.6f : 0.5f;
  EXPECT_FLOAT_EQ(CoinFish::railRate(), rate);
  ASSERT_NE(fish->mRailModel, nullptr) << s.stage.mReport;
  Z3DFramePlayer* railFrames = fish->mRailModel->getAnmFrameCtrl(kAnmBck);
  ASSERT_NE(railFrames, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(railFrames->mRate, rate);
  // The rail carries the fish along +x, and each item rides its joint.
  fish->mItems[1]->mPosition = {9999, 9999, 9999};
  Stage::moves(*fish, 20);
  const float frame = railFrames->mFrame;
  EXPECT_NEAR(frame, 20.0f * rate, 0.01f);
  EXPECT_NEAR(fish->mPosition.x, kRailReach * frame / kRailFrames, 1.0f);
  EXPECT_NEAR(fish->mPosition.y, 500.0f, 1e-3f) << "the rail's base is the placement";
  for (int i = 0; i < fish->mItemCount; ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_NEAR(fish->mItems[i]->mPosition.x, fish->mPosition.x, 1e-3f);
    EXPECT_NEAR(fish->mItems[i]->mPosition.y, fish->mPosition.y + fish->mItems[i]->mYOffset, 1e-3f);
  }
}

}  // namespace coin_fish_test
