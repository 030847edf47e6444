// A synthetic scene stream: the strategy's groups land in their slots, actors join their manager
// in load order, and scene data past a manager's or the strategy's room is refused, not written.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Strategic/ActorManager.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/NameRefGen.h"
#include "System/SmallObjects.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

using kvr::fixtures::SceneBlock;

SceneBlock liveActor(const std::string& name, float x, const std::string& manager) {
  SceneBlock b("LiveActor", name);
  kvr::fixtures::scene_position(b, x, 0, 0);
  b.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
  kvr::fixtures::scene_light_map(b, {});
  return b.str(manager);
}

SceneBlock idxGroup(const std::string& name, std::uint32_t index) {
  SceneBlock g("IdxGroup", name);
  g.u32(index);
  g.childCount(0);
  return g;
}

// Scene objects live as long as their heap; without one the test takes the tree down itself:
// groups' children, the strategy's groups, actors' light maps, every loaded name.
void destroy(TNameRef* object) {
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(object)) {
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
      destroy(static_cast<TNameRef*>(n->mValue));
    group->mChildren.clear();
  }
  if (auto* strategy = dynamic_cast<TStrategy*>(object)) {
    for (auto*& slot : strategy->mGroups) {
      if (slot != nullptr) destroy(slot);
      slot = nullptr;
    }
    for (auto* n = strategy->mUnslotted.begin(); n != strategy->mUnslotted.end(); n = n->mNext)
      destroy(static_cast<TNameRef*>(n->mValue));
    strategy->mUnslotted.clear();
  }
  if (auto* actor = dynamic_cast<TSceneActor*>(object)) delete actor->mLightMap;
  // The stage heap takes a manager's model files with it; here they go with the manager.
  if (auto* manager = dynamic_cast<TActorManagerBase*>(object)) manager->releaseModelData();
  delete[] object->mName;
  delete object;
}

struct Loaded {
  TRuvNameRefGen factory;
  TNameRef* root = nullptr;
  std::string report;
  ~Loaded() {
    if (root != nullptr) destroy(root);
  }
  template <class T>
  T* find(const char* name) {
    return dynamic_cast<T*>(root->search(TNameRef::hashName(name), name));
  }
};

void load(Loaded& out, const std::vector<uint8_t>& bytes) {
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TNameRefFactory::setInstance(&out.factory);
  ::testing::internal::CaptureStdout();
  out.root = out.factory.loadRoot(stream);
  out.report = ::testing::internal::GetCapturedStdout();
  TNameRefFactory::setInstance(nullptr);
}

TEST(StrategyScene, GroupsLandInTheirSlotsAndActorsInTheirManager) {
  SceneBlock manager("LiveManager", "crowd");
  manager.str("").u32(2);
  SceneBlock group7 = idxGroup("hits", 7);
  group7.child(liveActor("first", 1, "crowd")).child(liveActor("second", 2, "crowd")).child(liveActor("third", 3, "crowd"));
  group7.childCount(3);
  SceneBlock strategy("Strategy", "plan");
  strategy.u32(4).bytes(group7.build()).bytes(idxGroup("spare", 12).build()).bytes(idxGroup("far", 20).build())
      .bytes(idxGroup("again", 7).build());
  SceneBlock root("GroupObj", "root");
  root.child(manager).child(strategy);

  Loaded loaded;
  load(loaded, root.build());
  ASSERT_NE(loaded.root, nullptr) << loaded.report;
  auto* plan = loaded.find<TStrategy>("plan");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(gpStrategy, plan);
  ASSERT_NE(plan->mHitCheckGrid, nullptr);
  EXPECT_EQ(gpHitCheckGrid, plan->mHitCheckGrid);
  ASSERT_NE(plan->mGroups[7], nullptr);
  EXPECT_STREQ(plan->mGroups[7]->mName, "hits");
  ASSERT_NE(plan->mGroups[12], nullptr);
  EXPECT_EQ(plan->mGroups[15], nullptr) << "the loading slot is cleared";
  // Groups the slots cannot take stay searchable, and the report names them.
  EXPECT_NE(loaded.find<IdxGroupObj>("far"), nullptr);
  EXPECT_NE(loaded.find<IdxGroupObj>("again"), nullptr);
  EXPECT_NE(loaded.report.find("far"), std::string::npos);
  EXPECT_NE(loaded.report.find("again"), std::string::npos);

  auto* crowd = loaded.find<LiveManager>("crowd");
  ASSERT_NE(crowd, nullptr);
  ASSERT_EQ(crowd->mCapacity, 2u);
  ASSERT_EQ(crowd->mCount, 2u) << "the third actor finds no room";
  EXPECT_STREQ(crowd->mActors[0]->mName, "first");
  EXPECT_STREQ(crowd->mActors[1]->mName, "second");
  EXPECT_EQ(crowd->mActors[1]->mManagerIndex, 1);
  EXPECT_NE(loaded.report.find("third"), std::string::npos) << loaded.report;
  auto* third = loaded.find<TLiveActor>("third");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->mPosition.x, 3.0f);
  EXPECT_EQ(third->mManager, nullptr);
  EXPECT_EQ(crowd->mActors[0]->mManager, crowd);
  EXPECT_NE(third->mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_EQ(third->mDamageRadius, 25.0f);

  // The strategy takes its grid and the global pointers with it.
  destroy(loaded.root);
  loaded.root = nullptr;
  EXPECT_EQ(gpStrategy, nullptr);
  EXPECT_EQ(gpHitCheckGrid, nullptr);
}

TEST(StrategyScene, AManagerCapacityTheIndexCannotHoldIsRefused) {
  SceneBlock manager("LiveManager", "vast");
  manager.str("").u32(0x10001);
  SceneBlock root("GroupObj", "root");
  root.child(manager).child(liveActor("one", 0, "vast"));
  Loaded loaded;
  load(loaded, root.build());
  ASSERT_NE(loaded.root, nullptr);
  auto* vast = loaded.find<LiveManager>("vast");
  ASSERT_NE(vast, nullptr);
  EXPECT_EQ(vast->mCapacity, 0u);
  EXPECT_EQ(vast->mCount, 0u);
  EXPECT_NE(loaded.report.find("vast"), std::string::npos);
}

// A member that notes which group performed it.
class Recorder : public TViewObj {
public:
  Recorder(std::vector<int>* log, int group) : TViewObj("<recorder>"), mLog(log), mGroup(group) {}
  void perform(std::uint32_t, TGfxContext&) override { mLog->push_back(mGroup); }
  std::vector<int>* mLog;
  int mGroup;
};

TEST(StrategyPerform, GroupsRunInTheFixedOrderOfEachPass) {
  std::vector<int> log;
  TStrategy strategy("<TStrategy>");
  IdxGroupObj groups[16];
  std::deque<Recorder> members;
  for (int i = 0; i < 16; ++i) {
    groups[i].append(&members.emplace_back(&log, i));
    strategy.mGroups[i] = &groups[i];
  }
  struct Case {
    std::uint32_t passFlags;
    std::vector<int> order;
  };
  const Case cases[] = {
      {0x1, {0, 3, 4, 11, 6, 9}},
      {0x2, {0, 3, 4, 11, 6, 9}},
      {0x8, {0, 3, 4, 5, 11, 6, 9}},
      {0x9, {0, 3, 4, 11, 6, 9, 0, 3, 4, 5, 11, 6, 9}},
      {0x4, {}},
  };
  TGfxContext context{};
  for (const Case& c : cases) {
    log.clear();
    strategy.perform(c.passFlags, context);
    EXPECT_EQ(log, c.order) << c.passFlags;
  }
  for (auto& slot : strategy.mGroups) slot = nullptr;
  for (auto& g : groups) g.mChildren.clear();
}

}  // namespace

namespace {

// The stage-list fuzzer's actor seeds: managers fill to their room in scene order, groups land in
// their slots, and the odd groups are kept out of the slots with a report.
TEST(StrategyScene, TheActorSeedScenesLoad) {
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd groups" : "plain");
    Loaded loaded;
    load(loaded, kvr::fixtures::actor_scene(odd ? 1 : 2, odd));
    ASSERT_NE(loaded.root, nullptr) << loaded.report;
    auto* crowd = loaded.find<LiveManager>("crowd");
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(crowd->mCount, odd ? 1u : 2u);
    EXPECT_STREQ(crowd->mActors[0]->mName, "post");
    auto* plan = loaded.find<TStrategy>("plan");
    ASSERT_NE(plan, nullptr);
    for (int slot : {3, 5, 7}) EXPECT_NE(plan->mGroups[slot], nullptr) << slot;
    EXPECT_EQ(loaded.find<TLiveActor>("loner")->mManager, nullptr);
    EXPECT_EQ(loaded.find<TLiveActor>("stray")->mManager, nullptr);
    if (odd) {
      EXPECT_NE(loaded.report.find("far"), std::string::npos) << loaded.report;
    }
  }
}

// Actors standing at infinite, far-off and not-a-number positions load, run their passes (the
// managers clip and freeze them) and go through the hit check like any others.
TEST(StrategyScene, ActorsAtOutOfRangePositionsRunAndAreChecked) {
  Loaded loaded;
  load(loaded, kvr::fixtures::actor_scene(8, false, true));
  ASSERT_NE(loaded.root, nullptr) << loaded.report;
  auto* crowd = loaded.find<LiveManager>("crowd");
  ASSERT_NE(crowd, nullptr);
  EXPECT_EQ(crowd->mCount, 4u);
  auto* view = dynamic_cast<TViewObj*>(loaded.root);
  ASSERT_NE(view, nullptr);
  for (std::uint32_t flags : {0x1u, 0x2u, 0x1u, 0x2u}) {
    TGfxContext context{};
    TViewObj::runMasked(view, flags, context);
  }
  // Taken into the check: a sum that is infinite, saturated or no number files each of the six
  // actors of groups 3 and 7 in one bucket.
  auto* plan = loaded.find<TStrategy>("plan");
  ASSERT_NE(plan, nullptr);
  for (int slot : {3, 7}) {
    for (auto* n = plan->mGroups[slot]->mChildren.begin(); n != plan->mGroups[slot]->mChildren.end(); n = n->mNext)
      static_cast<TLiveActor*>(static_cast<TNameRef*>(n->mValue))->mHitFlags &= ~HitActor::kHitNoCheck;
  }
  ASSERT_NE(gpHitCheckGrid, nullptr);
  gpHitCheckGrid->checkAll();
  EXPECT_EQ(gpHitCheckGrid->linksUsed(), 6u);
  clearActorHitCounts();
}

}  // namespace
