// The orange flowers over the small-enemy stage with the real player: water opens them; the coin
// ring of a group (the coins' angles, places and speeds), which fires once and leaves its members
// open; an incomplete group's flower that closes again after its bloom time while a lone one never
// does; the leaves (three a call at 0, 120 and 240 degrees, none when all 18 fly, falling to the
// ground); the flower's record read within its bounds; the flowers lent through the conductor; and
// the factory rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Enemy/SamboFlower.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Enemy/sambo_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

namespace fx = kvr::fixtures;

// "コイン（フラワー用）" and "フラワー（コイン用）" as the scene names them.
const char kSamboTestMarkerName[] = "\x83\x52\x83\x43\x83\x93\x81\x69\x83\x74\x83\x89\x83\x8F\x81\x5B\x97\x70\x81\x6A";
const char kSamboTestGroupFlowerName[] = "\x83\x74\x83\x89\x83\x8F\x81\x5B\x81\x69\x83\x52\x83\x43\x83\x93\x97\x70\x81\x6A";

// Marker coins placed in the stage's item manager for the test's life.
class SamboMarkers {
public:
  // The item manager is given plain pointers to these coins, so each one is taken out here, before
  // mMade frees it. Tests declare the markers after the stage, so this runs while the stage still
  // stands.
  ~SamboMarkers() {
    for (auto& m : mMade) {
      if (gpItemManager != nullptr) gpItemManager->removeActor(m.get());
    }
  }
  // Each coin sits in its own allocation, so the returned reference stays good when mMade grows.
  // The group number goes in mFlowerValue, by which the coin is matched to its group: a marker
  // added with 0 becomes the mMarker of mGroups[0].
  FlowerCoin& add(std::int32_t group, const Vec& at) {
    mMade.push_back(std::make_unique<FlowerCoin>(kSamboTestMarkerName));
    FlowerCoin& c = *mMade.back();
    c.mFlowerValue = group;
    c.mPosition = at;
    c.mActorKind = ItemManager::kCoinKind;
    if (gpItemManager != nullptr) gpItemManager->addActor(&c);
    return c;
  }
  std::vector<std::unique_ptr<FlowerCoin>> mMade;
};

// A flower of the pool at `at`: of group `group` (its name marks it as a group flower when
// `grouped`), carrying a coin when `coin`.
SamboFlower& samboFlowerAt(sambo_test::Stage& st, const Vec& at, std::int32_t group, bool coin, bool grouped = true) {
  // Fills in by hand the fields that a loaded record would give, then runs afterLoad, so the
  // fields must be set before that call. A coin value of 0 still means a coin; -1 means none.
  // mInGroup starts at 1 for every flower, and buildGroups later clears it for those that join no
  // group.
  SamboFlower& f = st.flowers.make(at);
  f.mName = grouped ? kSamboTestGroupFlowerName : "\x83\x54\x83\x93\x83\x7B\x83\x74\x83\x89\x83\x8F\x81\x5B";
  f.mGroupIndex = group;
  f.mCoinValue = coin ? 0 : -1;
  f.mInGroup = 1;
  f.afterLoad();
  return f;
}

// The expectation is that the message is taken, which holds for an open flower too; whether the
// flower changed must be checked apart.
void samboWater(SamboFlower& f) { EXPECT_TRUE(f.receiveMessage(minor_test::MinorStage::drop(), SamboFlower::kMsgWater)); }

// Frames of the manager until a coin lives (at most `limit`); -1 when none came.
int samboFramesUntilCoins(sambo_test::Stage& st, int limit) {
  return sambo_test::framesUntil(st.flowers.manager, limit, [&] { return !st.coins().empty(); });
}

// The ring is centred on the marker at (400, 50, -300) with radius 100. Coin k of j flies out at
// angle 360 k / j with speed 12 and upward speed 10 + 8 k / j. For two coins, k = 0 starts at z =
// -200 with 10 upward, and k = 1 at z = -400 with 14.
TEST(SamboFlower, TwoCoinFlowersOfAGroupFireAtZeroAndHalfATurnTheSecondFourFasterUp) {
  sambo_test::Stage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboMarkers markers;
  FlowerCoin& marker = markers.add(0, {400.0f, 50.0f, -300.0f});
  SamboFlower& a = samboFlowerAt(st, {300.0f, 0.0f, -300.0f}, 0, true);
  SamboFlower& b = samboFlowerAt(st, {500.0f, 0.0f, -300.0f}, 0, true);
  ASSERT_NE(a.mCoin, nullptr);
  // Groups are built from the flowers and markers already present, so this comes after all of them
  // are placed.
  st.flowers.manager.buildGroups();
  ASSERT_EQ(st.flowers.manager.mGroupCount, 1);
  SamboFlowerGroup& g = st.flowers.manager.mGroups[0];
  EXPECT_EQ(g.mCount, 2);
  // The counter holds the members still closed. It starts at the member count, and the group can
  // fire only when it is 0.
  EXPECT_EQ(g.mClosedCounter, 2);
  EXPECT_EQ(g.mMarker, &marker);
  EXPECT_FALSE(family_test::alive(marker)) << "the marker is never seen";
  // Members point at the one counter in their group, which is how a single flower's opening or
  // closing is seen by the whole group.
  EXPECT_EQ(a.mGroupCounter, &g.mClosedCounter);

  samboWater(a);
  EXPECT_EQ(g.mClosedCounter, 1);
  sambo_test::frames(st.flowers.manager, 5);
  EXPECT_TRUE(st.coins().empty()) << "one flower open is not the group";
  samboWater(b);
  EXPECT_EQ(g.mClosedCounter, 0);
  const int fired = samboFramesUntilCoins(st, 60);
  ASSERT_GE(fired, 0);
  // Both open and waiting once the opening (10 frames) has played.
  EXPECT_LE(fired, sambo_test::kHitFrames + 3);
  std::vector<MapObjBase*> coins = st.coins();
  ASSERT_EQ(coins.size(), 2u);
  // The order in which the stage lists its coins is not relied on: the one flying towards +z is
  // put first, so that index matches k.
  if (coins[0]->mVelocity.z < 0.0f) std::swap(coins[0], coins[1]);
  // k = 0: angle 0; k = 1: angle 180, upward 1/2 x 8 faster.
  EXPECT_NEAR(coins[0]->mPosition.x, 400.0f, 1e-3f);
  EXPECT_NEAR(coins[0]->mPosition.z, -200.0f, 1e-3f);
  EXPECT_NEAR(coins[0]->mPosition.y, 50.0f, 1e-3f);
  EXPECT_NEAR(coins[0]->mVelocity.x, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(coins[0]->mVelocity.y, 10.0f);
  EXPECT_FLOAT_EQ(coins[0]->mVelocity.z, 12.0f);
  EXPECT_NEAR(coins[1]->mPosition.x, 400.0f, 1e-3f);
  EXPECT_NEAR(coins[1]->mPosition.z, -400.0f, 1e-3f);
  EXPECT_NEAR(coins[1]->mVelocity.x, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(coins[1]->mVelocity.y, 14.0f);
  EXPECT_FLOAT_EQ(coins[1]->mVelocity.z, -12.0f);
  EXPECT_FLOAT_EQ(coins[1]->mVelocity.y - coins[0]->mVelocity.y, 4.0f);
  for (MapObjBase* c : coins) EXPECT_EQ(c->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "let fall";
  // The cleared marker is the sign that a group has fired, and the later tests read it that way
  // too.
  EXPECT_EQ(g.mMarker, nullptr) << "a group fires once";
  EXPECT_EQ(a.mInGroup, 0);
  EXPECT_EQ(b.mInGroup, 0);
  // Open for good: long past the bloom time neither closes and nothing more is released.
  for (MapObjBase* c : coins) c->makeObjDead();
  // The released coins were killed first, so an empty list after these frames proves that no
  // second ring came.
  sambo_test::frames(st.flowers.manager, 400);
  EXPECT_TRUE(a.playing(SamboFlower::kAnmOpenWait));
  EXPECT_TRUE(b.playing(SamboFlower::kAnmOpenWait));
  EXPECT_TRUE(st.coins().empty());
}

// Only carriers take a place on the ring. With carriers at members 0, 2 and 3 of four, the coins
// still leave 120 degrees apart, not at quarter turns. A group without carriers fires as well,
// releasing nothing but leaving its members open.
TEST(SamboFlower, AGroupReleasesOneCoinPerCarrierRoundTheRing) {
  struct Case {
    std::vector<bool> carries;
    std::vector<float> headings;  // of the coins' flight, in release order
  } cases[] = {
      {{false, false}, {}},
      {{false, true, false}, {0.0f}},
      {{true, true, true}, {0.0f, 120.0f, -120.0f}},
      {{true, false, true, true}, {0.0f, 120.0f, -120.0f}},
  };
  for (const Case& k : cases) {
    sambo_test::Stage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    SamboMarkers markers;
    markers.add(0, {0.0f, 0.0f, 0.0f});
    std::vector<SamboFlower*> members;
    for (std::size_t i = 0; i < k.carries.size(); ++i)
      members.push_back(&samboFlowerAt(st, {100.0f * static_cast<float>(i), 0.0f, 300.0f}, 0, k.carries[i]));
    st.flowers.manager.buildGroups();
    for (SamboFlower* f : members) samboWater(*f);
    sambo_test::frames(st.flowers.manager, sambo_test::kHitFrames + 4);
    const std::string what = std::to_string(k.headings.size()) + " carriers of " + std::to_string(k.carries.size());
    EXPECT_EQ(st.flowers.manager.mGroups[0].mMarker, nullptr) << what << ": fired";
    for (SamboFlower* f : members) EXPECT_EQ(f->mInGroup, 0) << what << ": open for good";
    std::vector<MapObjBase*> coins = st.coins();
    ASSERT_EQ(coins.size(), k.headings.size()) << what;
    // Each heading once, with its upward speed 10 + 8 k / j.
    const float j = static_cast<float>(k.headings.size());
    // Coins are looked up by heading rather than by list position. For three carriers the upward
    // speeds are 10, about 12.67 and about 15.33. The headings are compared without wrapping, so
    // 240 degrees has to be listed as -120, and a case at 180 would need care over its sign.
    for (std::size_t c = 0; c < k.headings.size(); ++c) {
      const auto match = std::find_if(coins.begin(), coins.end(), [&](const MapObjBase* coin) {
        return std::fabs(sambo_test::headingOf(coin->mVelocity) - k.headings[c]) < 0.01f;
      });
      ASSERT_NE(match, coins.end()) << what << " heading " << k.headings[c];
      EXPECT_FLOAT_EQ((*match)->mVelocity.y, 10.0f + 8.0f * static_cast<float>(c) / j) << what;
      // The marker stands at the origin here, so the distance from the origin is the ring's
      // radius.
      const float r = std::hypot((*match)->mPosition.x, (*match)->mPosition.z);
      EXPECT_NEAR(r, 100.0f, 1e-3f) << what << ": on the ring";
    }
  }
}

// Two members share group 0, but only one is watered, so the counter stops at 1 and the group
// can't fire. That leaves the watered flower subject to its bloom time.
TEST(SamboFlower, AnIncompleteGroupsFlowerClosesAfterItsBloomTimeALoneOneNever) {
  sambo_test::Stage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboMarkers markers;
  markers.add(0, {0.0f, 0.0f, 0.0f});
  SamboFlower& a = samboFlowerAt(st, {100.0f, 0.0f, 0.0f}, 0, true);
  samboFlowerAt(st, {-100.0f, 0.0f, 0.0f}, 0, true);
  // Two ways of being outside a group: this one has no group number and not the group name, while
  // the next has the name but a number, 5, for which no group exists.
  SamboFlower& lone = samboFlowerAt(st, {0.0f, 0.0f, 300.0f}, -1, false, false);
  SamboFlower& stray = samboFlowerAt(st, {0.0f, 0.0f, 600.0f}, 5, false);
  st.flowers.manager.buildGroups();
  EXPECT_EQ(lone.mInGroup, 0);
  EXPECT_EQ(stray.mInGroup, 0) << "a group number past the groups joins none";
  EXPECT_EQ(stray.mGroupCounter, nullptr);
  // Held by reference, so the later checks see the manager's current count and not a copy from
  // this moment.
  const std::int32_t& counter = st.flowers.manager.mGroups[0].mClosedCounter;
  samboWater(a);
  samboWater(lone);
  EXPECT_EQ(counter, 1);
  sambo_test::frames(st.flowers.manager, 3);
  // Watered again while open: taken, but nothing changes.
  const std::int32_t timer = a.mOpenTimer;
  samboWater(a);
  EXPECT_EQ(a.mOpenTimer, timer);
  EXPECT_EQ(counter, 1);
  const std::int32_t bloom = st.flowers.params().mSLBloomTimer.get();
  // Three frames have already run since the watering, so this brings the total to exactly the
  // bloom time. The flower must still be open then and close on the very next frame, which pins
  // the limit to one frame.
  sambo_test::frames(st.flowers.manager, bloom - 3);
  EXPECT_EQ(a.mOpen, 1) << "open for its bloom time";
  EXPECT_TRUE(a.playing(SamboFlower::kAnmOpenWait));
  sambo_test::frame(st.flowers.manager);
  EXPECT_EQ(a.mOpen, 0) << "closed on the frame its timer passed " << bloom;
  // Closing gives the count back, from 1 to 2. Otherwise a group could fire with one of its
  // flowers shut.
  EXPECT_EQ(counter, 2);
  EXPECT_TRUE(a.playing(SamboFlower::kAnmHit));
  const Z3DFramePlayer* bck = family_test::bckOf(a);
  ASSERT_NE(bck, nullptr);
  EXPECT_LT(bck->mRate, 0.0f) << "the opening played backwards";
  // Far beyond the bloom time, the lone flower is still open, since the timer closes only members
  // of a group that has not fired.
  sambo_test::frames(st.flowers.manager, 1000);
  EXPECT_EQ(lone.mOpen, 1);
  EXPECT_TRUE(lone.playing(SamboFlower::kAnmOpenWait));
  // Closed again, water opens it again.
  samboWater(a);
  EXPECT_EQ(a.mOpen, 1);
  EXPECT_EQ(counter, 1);
  ASSERT_NE(family_test::bckOf(a), nullptr);
  EXPECT_GT(family_test::bckOf(a)->mRate, 0.0f) << "the opening plays forwards again";
}

TEST(SamboFlower, LeavesFlyThreeACallAtThirdTurnsAndStopOnTheGround) {
  sambo_test::Stage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboFlowerManager& m = st.flowers.manager;
  const Vec at = {200.0f, 0.0f, 200.0f};
  // The same seed is set twice: first to record six draws, then to make spawnLeaves meet the same
  // ones. Leaf k uses draw 2k for its upward speed and 2k + 1 for its outward speed, so an extra
  // or reordered draw in spawnLeaves breaks the checks below.
  port::game_srand(77);
  std::vector<float> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(static_cast<float>(port::game_rand()) / 32768.0f);
  port::game_srand(77);
  EXPECT_EQ(m.spawnLeaves(at, {2.0f, 2.0f, 2.0f}), 3);
  const float angles[] = {0.0f, 120.0f, 240.0f};
  for (int k = 0; k < 3; ++k) {
    const SamboLeaf& leaf = *m.mLeaves[k];
    SCOPED_TRACE(k);
    EXPECT_TRUE(leaf.mActive);
    EXPECT_FLOAT_EQ(leaf.mPosition.y, 10.0f);
    EXPECT_FLOAT_EQ(leaf.mRotation.y, angles[k] - 90.0f);
    EXPECT_FLOAT_EQ(leaf.mScale.x, 2.0f);
    // A draw lies from 0 up to but not including 1, so the upward speed runs from 6 to just under
    // 7.2, and the outward speed below from 4 to just under 4.8.
    EXPECT_FLOAT_EQ(leaf.mVelocity.y, 6.0f * (1.0f + 0.2f * draws[2 * k]));
    const float out = 4.0f * (1.0f + 0.2f * draws[2 * k + 1]);
    EXPECT_NEAR(std::hypot(leaf.mVelocity.x, leaf.mVelocity.z), out, 1e-4f);
    const float heading = sambo_test::headingOf(leaf.mVelocity);
    // The remainder folds away whole turns: a heading of -120 against the angle 240 gives -360,
    // which counts as 0.
    EXPECT_NEAR(std::remainder(heading - angles[k], 360.0f), 0.0f, 0.01f);
  }
  // With the call above, these five make six calls of three leaves, which uses up all 18.
  for (int call = 1; call < 6; ++call) EXPECT_EQ(m.spawnLeaves(at, {1.0f, 1.0f, 1.0f}), 3) << call;
  EXPECT_EQ(m.spawnLeaves(at, {1.0f, 1.0f, 1.0f}), 0) << "all 18 in flight";
  // Up, slowed by 0.2 a frame, and down to the floor at 0.
  const SamboLeaf& first = *m.mLeaves[0];
  const float vy = first.mVelocity.y;
  sambo_test::frame(m);
  EXPECT_FLOAT_EQ(first.mVelocity.y, vy - 0.2f);
  const int landed = sambo_test::framesUntil(m, 200, [&] { return !first.mActive; });
  ASSERT_GT(landed, 0);
  // A landed leaf isn't required to sit exactly on the floor: it may end a little below, as the
  // last step can carry it past 0, but less than about 20 deep.
  EXPECT_LE(first.mPosition.y, 0.0f);
  EXPECT_GT(first.mPosition.y, -20.0f - 1e-3f);
  EXPECT_EQ(m.spawnLeaves(at, {1.0f, 1.0f, 1.0f}), 3) << "landed leaves fly again";
}

// The record ends with the coin value and then the group number, four bytes each. Cutting 2 bytes
// leaves half a group number, 4 removes it whole, and 6 also takes half of the coin value. Each of
// these must refuse the whole record.
TEST(SamboFlower, TheRecordIsReadWithinItsBoundsAndAShortOneRefused) {
  sambo_test::Stage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  struct Case {
    const char* what;
    std::size_t cut;
    bool refused;
  } cases[] = {{"whole", 0, false}, {"cut in the group", 2, true}, {"no group", 4, true}, {"cut in the coin", 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> block =
        fx::sambo_flower_block("placed flower", {10.0f, 0.0f, 20.0f}, "nobody", 3, 2).build();
    // The stream reads from the block's own memory, so the block has to stay alive until the load
    // is done.
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    // The stream is set again to start at the unread body and end `cut` bytes early. The bytes
    // beyond that end still exist in the block, so the refusal has to come from the stream's
    // length.
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    auto f = std::unique_ptr<SamboFlower>(makeWhole<SamboFlower>("unnamed"));
    ASSERT_NE(f, nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f->load(sub);
    ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(f->mRecordRefused, c.refused);
    if (c.refused) {
      // The report carries the name from the record and not "unnamed", so the name is read before
      // the refusal. A refused flower is also left dead.
      EXPECT_NE(out.find("placed flower"), std::string::npos) << out;
      EXPECT_FALSE(family_test::alive(*f));
      continue;
    }
    EXPECT_EQ(f->mCoinValue, 3);
    EXPECT_EQ(f->mGroupIndex, 2);
    EXPECT_EQ(f->mInGroup, 1);
    EXPECT_EQ(f->mLiveFlag & 0x800u, 0u);
    EXPECT_TRUE(f->playing(SamboFlower::kAnmWait));
  }
}

// Flowers made with false wait dead, far below the stage, until they are asked for. A null first
// argument asks for a new one; passing a flower already held gets that same one back.
TEST(SamboFlower, AFlowerLentThroughTheConductorStandsShownOnTheGroundAndHides) {
  sambo_test::Stage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboFlower& spare = st.flowers.make({0.0f, -5000.0f, 0.0f}, false);
  ASSERT_FALSE(family_test::alive(spare));
  SamboFlower* lent = placeSamboFlower(nullptr, {120.0f, 250.0f, -40.0f}, true);
  ASSERT_EQ(lent, &spare);
  EXPECT_TRUE(family_test::alive(spare));
  // The flower is set down once, from height 250 to the floor at 0, and is then kept out of the
  // ground check, so its height must not change in the frames that follow.
  EXPECT_NE(spare.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  EXPECT_FLOAT_EQ(spare.mPosition.x, 120.0f);
  EXPECT_FLOAT_EQ(spare.mPosition.y, 0.0f) << "on the floor under the point";
  EXPECT_FLOAT_EQ(spare.mPosition.z, -40.0f);
  EXPECT_EQ(spare.mHitFlags & HitActor::kHitNoCheck, 0u);
  sambo_test::frames(spare, 5);
  EXPECT_FLOAT_EQ(spare.mPosition.y, 0.0f) << "kept where it was put";
  spare.hide();
  EXPECT_NE(spare.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  // Hiding also takes the flower out of hit checks, so that nothing can touch it while it is
  // unseen. It remains in the open pose.
  EXPECT_NE(spare.mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_TRUE(spare.playing(SamboFlower::kAnmOpenWait));
  // Hidden, it is still its enemy's: a second enemy gets another flower, and with none left none.
  SamboFlower& other = st.flowers.make({0.0f, -5000.0f, 0.0f}, false);
  EXPECT_EQ(placeSamboFlower(nullptr, {500.0f, 0.0f, 0.0f}, true), &other);
  EXPECT_FLOAT_EQ(spare.mPosition.x, 120.0f) << "the first one's stays where it was";
  EXPECT_EQ(placeSamboFlower(nullptr, {0.0f, 0.0f, 0.0f}, false), nullptr);
  // Asked again, the same flower comes back, shown.
  EXPECT_EQ(placeSamboFlower(&spare, {0.0f, 0.0f, 0.0f}, false), &spare);
  EXPECT_TRUE(family_test::alive(spare));
  EXPECT_EQ(spare.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
}

TEST(SamboFlower, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"SamboFlowerManager", "SamboFlower"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> flower(makeEnemyObject("SamboFlower"));
  EXPECT_NE(dynamic_cast<SamboFlower*>(flower.get()), nullptr);
  std::unique_ptr<TNameRef> manager(makeEnemyObject("SamboFlowerManager"));
  EXPECT_NE(dynamic_cast<SamboFlowerManager*>(manager.get()), nullptr);
}

}  // namespace
