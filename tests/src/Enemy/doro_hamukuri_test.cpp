// The mud chestnuts and the stolen cap over the small-enemy stage with a recording player in a cap:
// a capless player only damaged, who carries the stolen cap (an off-screen chestnut, else the
// thief, else the cap hops where the player stands), no second cap while one is carried, the
// carrier's jump along the rail (or at the thief when the thief has no rail node), the moustache on
// the carrier only, the robbery, and the cap's return when the carrier dies.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Strategic/MathHelpers.h"
#include "Enemy/DangoHamuKuri.h"
#include "Enemy/DoroHamuKuri.h"
#include "Enemy/HaneHamuKuri.h"
#include "Enemy/RailGraph.h"
#include "MapObj/MapObjFactory.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/chestnut_stage.h"
#include "tests/src/Enemy/walker_stage.h"

namespace {

using chestnut_test::ChestnutStage;
using chestnut_test::Kit;
using chestnut_test::nerveOf;

// The stage's cap made by the manager after loading, and the moustache stand-in when the stage has
// no moustache model.
void afterLoad(Kit<DoroHamuKuriManager>& kit) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kit.manager->afterLoad();
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  if (kit.manager->mMoustache == nullptr) kit.manager->mMoustache = chestnut_test::bareMoustache();
}

// Plain ground under a chestnut that has not stepped yet (a new one stands on the map's no-ground
// triangle, where a thief gives the cap up).
void onPlainGround(TGenericEnemy& e) {
  static TCollisionTriangle plain = minor_test::groundOfKind(0);
  e.mGroundPoly = &plain;
}


TEST(DoroHamuKuri, ACaplessPlayerIsOnlyDamaged) {
  ChestnutStage s({0.0f, 0.0f, 50.0f});
  s.setCapOn(false);
  Kit<DoroHamuKuriManager> kit(s.base);
  DoroHamuKuri& thief = kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f});
  afterLoad(kit);
  ASSERT_EQ(s.allCaps().size(), 1u) << "the manager made the stage's cap";
  thief.touchRuvio();
  EXPECT_EQ(s.touches(), 1u);
  EXPECT_TRUE(s.caps().empty()) << "no cap item appears";
  EXPECT_EQ(kit.manager->mCapCarrier, nullptr);
  EXPECT_EQ(thief.mCarriesCap, 0);
}

// Who carries a stolen cap: the first off-screen chestnut of the manager, else the thief itself,
// unless the thief stands on water or deadly ground, where the cap hops up at the player.
TEST(DoroHamuKuri, TheStolenCapGoesToACarrier) {
  struct Case {
    const char* what;
    bool otherClipped;
    std::uint16_t groundKind;
    std::uint16_t groundFlags;
    int carrier;  // index in the manager; -1: none
  } const cases[] = {
      {"an off-screen chestnut", true, 0, 0, 1},
      {"the thief", false, 0, 0, 0},
      {"water under the thief", false, minor_test::kWaterKind, 0, -1},
      {"deadly ground under the thief", false, 0, TCollisionTriangle::kFlagNoGround, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChestnutStage s({0.0f, 0.0f, 50.0f});
    Kit<DoroHamuKuriManager> kit(s.base);
    std::vector<DoroHamuKuri*> mud = {&kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f}),
                                      &kit.make<DoroHamuKuri>({800.0f, 0.0f, 0.0f})};
    afterLoad(kit);
    if (c.otherClipped) mud[1]->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    TCollisionTriangle ground = minor_test::groundOfKind(c.groundKind, c.groundFlags);
    mud[0]->mGroundPoly = &ground;
    mud[0]->mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    const float thiefY = mud[0]->mPosition.y;
    mud[0]->touchRuvio();
    EXPECT_EQ(s.touches(), 1u);
    EXPECT_EQ(mud[0]->mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u) << "the thief shows itself";
    const std::vector<MapObjBase*> caps = s.caps();
    ASSERT_EQ(caps.size(), 1u) << "the cap item appears";
    MapObjBase& cap = *caps[0];
    if (c.carrier < 0) {
      EXPECT_EQ(kit.manager->mCapCarrier, nullptr);
      EXPECT_EQ(cap.mVelocity.y, DoroHamuKuri::kCapHopSpeed) << "it hops";
      EXPECT_EQ(cap.mPosition.x, s.player.mPosition.x);
      EXPECT_EQ(cap.mPosition.z, s.player.mPosition.z);
      EXPECT_EQ(cap.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "and lands";
      EXPECT_EQ(mud[0]->mCarriesCap + mud[1]->mCarriesCap, 0);
      continue;
    }
    DoroHamuKuri& carrier = *mud[static_cast<std::size_t>(c.carrier)];
    EXPECT_EQ(kit.manager->mCapCarrier, &carrier);
    EXPECT_EQ(carrier.mCarriesCap, 1);
    EXPECT_EQ(carrier.mHeldObj, &cap);
    EXPECT_EQ(carrier.mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED), 0u);
    EXPECT_NE(carrier.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "hidden while it jumps off";
    EXPECT_NE(carrier.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
    EXPECT_NE(carrier.mHitFlags & HitActor::kHitNoCheck, 0u);
    EXPECT_EQ(carrier.mVelocity.y, DoroHamuKuri::kCarrierJumpSpeed);
    EXPECT_NEAR(carrier.mPosition.y, thiefY + 100.0f, 1e-3f) << "100 above the thief";
    EXPECT_EQ(kit.manager->mMoustache->mActor, &carrier) << "the moustache is the carrier's";
    EXPECT_FALSE(isMoustacheShown(kit.manager->mMoustache)) << "not while it is hidden";
    carrier.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    EXPECT_TRUE(isMoustacheShown(kit.manager->mMoustache));
    EXPECT_FALSE(carrier.findRuvio(1.0f)) << "a carrier never sees the player";
  }
}

// A second theft while a chestnut carries the cap makes no new cap.
TEST(DoroHamuKuri, NoSecondCapWhileOneIsCarried) {
  ChestnutStage s({0.0f, 0.0f, 50.0f});
  Kit<DoroHamuKuriManager> kit(s.base);
  DoroHamuKuri& first = kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f});
  DoroHamuKuri& second = kit.make<DoroHamuKuri>({0.0f, 0.0f, 100.0f});
  afterLoad(kit);
  // A second cap object in the item pool: only the rule keeps it back.
  makeMapObjByName("ruvio_cap", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  for (MapObjBase* cap : s.allCaps()) cap->makeObjDead();
  ASSERT_EQ(s.allCaps().size(), 2u);
  onPlainGround(first);
  onPlainGround(second);
  first.touchRuvio();
  ASSERT_EQ(kit.manager->mCapCarrier, &first);
  ASSERT_EQ(s.caps().size(), 1u);
  // The player wears his cap again (the recording player keeps it anyway).
  s.setCapOn(true);
  second.touchRuvio();
  EXPECT_EQ(s.touches(), 2u) << "the second one still damages him";
  EXPECT_EQ(s.caps().size(), 1u) << "no second cap";
  EXPECT_EQ(kit.manager->mCapCarrier, &first);
  EXPECT_EQ(second.mCarriesCap, 0);
}

// The carrier jumps from the thief towards the node two random steps along the rail from the
// thief's current node; a thief without a current node sends it at the thief, never at node -1.
TEST(DoroHamuKuri, TheCarrierJumpsAlongTheRailOrAtAThiefWithoutANode) {
  struct Case {
    const char* what;
    bool onRail;
  } const cases[] = {{"on the rail", true}, {"no current node", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChestnutStage s({0.0f, 0.0f, 50.0f});
    // A straight rail: 0 - 1 - 2, 1000 apart along x; two steps from node 0 is node 2.
    walker_test::RailScope rails({{"main",
                                   {walker_test::railNode(0, 0, {1}), walker_test::railNode(1000, 0, {0, 2}),
                                    walker_test::railNode(2000, 0, {1})}}});
    Kit<DoroHamuKuriManager> kit(s.base);
    DoroHamuKuri& thief = kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f});
    DoroHamuKuri& carrier = kit.make<DoroHamuKuri>({-900.0f, 0.0f, 0.0f});
    afterLoad(kit);
    carrier.mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    onPlainGround(thief);
    if (c.onRail) {
      thief.mTracer->setGraph(rails.graph("main"));
      thief.mTracer->setTo(0);
    } else {
      thief.mTracer->setGraph(rails.graph("main"));
      thief.mTracer->mCurrent = -1;
    }
    thief.touchRuvio();
    ASSERT_EQ(kit.manager->mCapCarrier, &carrier);
    EXPECT_TRUE(vec3IsFinite(carrier.mVelocity));
    EXPECT_EQ(carrier.mVelocity.y, DoroHamuKuri::kCarrierJumpSpeed);
    if (c.onRail) {
      EXPECT_GT(carrier.mVelocity.x, 1.0f) << "towards node 2 at x 2000";
      EXPECT_NEAR(carrier.mVelocity.z, 0.0f, 1e-3f);
    } else {
      EXPECT_EQ(carrier.mVelocity.x, 0.0f) << "at the thief, who it starts from";
      EXPECT_EQ(carrier.mVelocity.z, 0.0f);
    }
  }
}

// A mud chestnut on the ground jumps at the carrier standing on the ground; higher than it by more
// than 10 it takes the cap and becomes the carrier with the moustache.
TEST(DoroHamuKuri, AnotherMudChestnutRobsTheCarrier) {
  ChestnutStage s({0.0f, 0.0f, 3000.0f});
  s.player.mFlags = 0x10002;
  Kit<DoroHamuKuriManager> kit(s.base);
  DoroHamuKuri& carrier = kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f});
  DoroHamuKuri& robber = kit.make<DoroHamuKuri>({30.0f, 0.0f, 0.0f});
  afterLoad(kit);
  s.player.mPosition = {0.0f, 0.0f, 50.0f};
  onPlainGround(carrier);
  carrier.touchRuvio();
  ASSERT_EQ(kit.manager->mCapCarrier, &carrier);
  MapObjBase* cap = s.caps().at(0);
  // Landed: on the ground and shown.
  carrier.mLiveFlag &= ~(TLiveActor::LIVE_AIRBORNE | TLiveActor::LIVE_HIDDEN);
  carrier.mVelocity = {0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(carrier.canBePushed(&robber)) << "a carrier pushes nobody";
  // First contact: the carrier hops, the robber jumps at it.
  EXPECT_TRUE(robber.canBePushed(&carrier));
  EXPECT_EQ(carrier.mVelocity.y, DoroHamuKuri::kHopSpeed);
  EXPECT_NE(robber.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  EXPECT_EQ(kit.manager->mCapCarrier, &carrier);
  // Airborne carrier: nothing more.
  EXPECT_TRUE(robber.canBePushed(&carrier));
  // Back on the ground under a robber more than 10 above it: the cap changes hands.
  carrier.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  robber.mPosition.y = carrier.mPosition.y + 30.0f;
  EXPECT_FALSE(robber.canBePushed(&carrier));
  EXPECT_EQ(kit.manager->mCapCarrier, &robber);
  EXPECT_EQ(robber.mCarriesCap, 1);
  EXPECT_EQ(carrier.mCarriesCap, 0);
  EXPECT_EQ(robber.mHeldObj, cap);
  EXPECT_EQ(carrier.mHeldObj, nullptr);
  EXPECT_EQ(kit.manager->mMoustache->mActor, &robber);
  EXPECT_EQ(robber.mVelocity.y, DoroHamuKuri::kCarrierJumpSpeed);
}

// The others follow the carrier while it has the cap; when it dies the cap comes back on the ground
// below it and nobody carries it.
TEST(DoroHamuKuri, TheCapComesBackWhenTheCarrierDies) {
  ChestnutStage s({0.0f, 0.0f, 3000.0f});
  s.player.mFlags = 0x10002;
  Kit<DoroHamuKuriManager> kit(s.base);
  DoroHamuKuri& carrier = kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f});
  DoroHamuKuri& follower = kit.make<DoroHamuKuri>({400.0f, 0.0f, 0.0f});
  afterLoad(kit);
  s.player.mPosition = {0.0f, 0.0f, 50.0f};
  onPlainGround(carrier);
  carrier.touchRuvio();
  ASSERT_EQ(kit.manager->mCapCarrier, &carrier);
  s.player.mPosition = {0.0f, 0.0f, 3000.0f};
  // It lands, shows itself and hides the cap it holds.
  for (int f = 0; f < 300 && (carrier.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; ++f) carrier.control();
  carrier.control();
  ASSERT_EQ(carrier.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  EXPECT_EQ(carrier.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  MapObjBase* cap = s.caps().at(0);
  EXPECT_NE(cap->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  // The follower, wandering on the ground, runs after it.
  follower.getSpine()->clearStack();
  follower.getSpine()->setNerve(TMarchEnemyNerveGraphWander::get());
  follower.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  follower.adjustMove();
  EXPECT_EQ(nerveOf(follower), HamuKuriNerveFollowThief::get());
  follower.control();
  EXPECT_EQ(follower.mTarget, &carrier);
  EXPECT_EQ(follower.mWalkTargetActor, &carrier);

  carrier.kill();
  for (int f = 0; f < 500 && (carrier.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++f) carrier.control();
  ASSERT_NE(carrier.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "the carrier is gone";
  EXPECT_EQ(kit.manager->mCapCarrier, nullptr);
  EXPECT_EQ(carrier.mCarriesCap, 0);
  const std::vector<MapObjBase*> back = s.caps();
  ASSERT_EQ(back.size(), 1u) << "the cap is back";
  EXPECT_EQ(back[0]->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "shown";
  EXPECT_NEAR(back[0]->mPosition.x, carrier.mPosition.x, 1e-3f);
  EXPECT_LT(back[0]->mPosition.y, carrier.mPosition.y + 10.0f) << "on the ground below, not 200 above";
  EXPECT_FALSE(isMoustacheShown(kit.manager->mMoustache));
  // The follower gives up the chase of a carrier that is no more.
  follower.control();
  EXPECT_NE(nerveOf(follower), HamuKuriNerveFollowThief::get());
  EXPECT_EQ(follower.mWalkTargetActor, &s.player);
}

}  // namespace

namespace {

// The enemy factory makes the real kinds under their default names, and their stand-ins are gone.
TEST(ChestnutKinds, TheFactoryMakesTheRealClasses) {
  struct Case {
    const char* key;
    const char* name;
    bool (*is)(TNameRef*);
  } const cases[] = {
      {"HaneHamuKuri", "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A",  // はねハムクリ
       [](TNameRef* o) { return dynamic_cast<HaneHamuKuri*>(o) != nullptr && dynamic_cast<HaneHamuKuri2*>(o) == nullptr; }},
      {"HaneHamuKuri2", "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x32",  // はねハムクリ2
       [](TNameRef* o) { return dynamic_cast<HaneHamuKuri2*>(o) != nullptr; }},
      {"DoroHaneKuri", "\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A",  // ドロハネクリ
       [](TNameRef* o) { return dynamic_cast<DoroHaneKuri*>(o) != nullptr; }},
      {"BossDangoHamuKuri", "\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A",  // ボスだんごハムクリ
       [](TNameRef* o) { return dynamic_cast<BossDangoHamuKuri*>(o) != nullptr; }},
      {"DoroHamuKuri", "\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A",  // どろハムクリ
       [](TNameRef* o) { return dynamic_cast<DoroHamuKuri*>(o) != nullptr; }},
      {"HaneHamuKuriManager",
       "\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // はねハムクリマネージャー
       [](TNameRef* o) { return dynamic_cast<HaneHamuKuriManager*>(o) != nullptr; }},
      {"DoroHaneKuriManager",
       "\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // ドロハネクリマネージャー
       [](TNameRef* o) { return dynamic_cast<DoroHaneKuriManager*>(o) != nullptr; }},
      {"DangoHamuKuriManager", kDangoManagerName, [](TNameRef* o) { return dynamic_cast<DangoHamuKuriManager*>(o) != nullptr; }},
      {"BossDangoHamuKuriManager",
       "\x83\x7B\x83\x58\x82\xBE\x82\xF1\x82\xB2\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // ボスだんごハムクリマネージャー
       [](TNameRef* o) { return dynamic_cast<BossDangoHamuKuriManager*>(o) != nullptr; }},
      {"DoroHamuKuriManager",
       "\x82\xC7\x82\xEB\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B",  // どろハムクリマネージャー
       [](TNameRef* o) { return dynamic_cast<DoroHamuKuriManager*>(o) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TNameRef* made = makeEnemyObject(c.key);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(c.is(made));
    EXPECT_STREQ(made->mName, c.name);
    EXPECT_EQ(findStandIn(c.key), nullptr);
    delete made;
  }
}

}  // namespace
