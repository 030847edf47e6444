// The stolen cap attacked: a carrier taken out of play by other ways than its defeat (removed by
// message 13, or removed and then sprayed), the cap stolen again after, and a carrier removed
// while it still jumps off with the cap. The cap must come back, and the manager must not keep a
// carrier that is gone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Enemy/DoroHamuKuri.h"
#include "Enemy/HaneHamuKuri.h"
#include "tests/src/Enemy/chestnut_stage.h"

namespace {

using chestnut_test::ChestnutStage;
using chestnut_test::Kit;

void afterLoad(Kit<DoroHamuKuriManager>& kit) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kit.manager->afterLoad();
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  if (kit.manager->mMoustache == nullptr) kit.manager->mMoustache = chestnut_test::bareMoustache();
}

bool dead(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }

TEST(StolenCapAttack, ACarrierTakenOutOfPlayGivesTheCapBackAndIsNoLongerTheCarrier) {
  struct Case {
    const char* what;
    bool landed;                        // the carrier landed (shown, the cap hidden) first
    std::vector<std::uint32_t> messages;  // what takes it out of play
    bool killed = false;                  // or killed (its death gives the cap back)
  };
  const Case cases[] = {
      {"removed while it jumps off", false, {13}},
      {"removed after it landed", true, {13}},
      {"removed, then sprayed", true, {13, 15}},
      {"removed twice", true, {13, 13}},
      {"killed while it jumps off", false, {}, true},
      {"killed, then removed", true, {13}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static TCollisionTriangle plain = minor_test::groundOfKind(0);
    ChestnutStage s({0.0f, 0.0f, 50.0f});
    Kit<DoroHamuKuriManager> kit(s.base);
    DoroHamuKuri& carrier = kit.make<DoroHamuKuri>({0.0f, 0.0f, 0.0f});
    DoroHamuKuri& other = kit.make<DoroHamuKuri>({400.0f, 0.0f, 0.0f});
    afterLoad(kit);
    carrier.mGroundPoly = &plain;
    other.mGroundPoly = &plain;
    carrier.touchRuvio();
    ASSERT_EQ(kit.manager->mCapCarrier, &carrier);
    s.player.mPosition = {0.0f, 0.0f, 3000.0f};
    if (c.landed) {
      for (int f = 0; f < 300 && (carrier.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; ++f) carrier.control();
      carrier.control();
    }
    if (c.killed) carrier.kill();
    for (std::uint32_t m : c.messages) carrier.receiveMessage(nullptr, m);
    for (int f = 0; f < 500 && !dead(carrier); ++f) carrier.control();
    ASSERT_TRUE(dead(carrier));
    EXPECT_NE(kit.manager->mCapCarrier, &carrier) << "the manager forgets a carrier that is gone";
    EXPECT_EQ(carrier.mCarriesCap, 0);
    std::vector<MapObjBase*> shown;
    for (MapObjBase* cap : s.caps())
      if ((cap->mLiveFlag & TLiveActor::LIVE_HIDDEN) == 0) shown.push_back(cap);
    EXPECT_EQ(shown.size(), 1u) << "the cap is back, shown";
    // The cap can be stolen again, by the other one.
    for (MapObjBase* cap : s.caps()) cap->makeObjDead();
    s.player.mPosition = {400.0f, 0.0f, 50.0f};
    s.setCapOn(true);
    other.touchRuvio();
    EXPECT_EQ(kit.manager->mCapCarrier, &other) << "a new theft finds a carrier";
  }
}


bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A place or a speed that is no number (a broken record, a speed run off the numbers): the walker
// and the winged kind, which never falls out, keep a finite place or go out of play (its death
// may take a few frames).
TEST(ChestnutNumbersAttack, APlaceOrSpeedThatIsNoNumberNeverLeavesItNowhere) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* what;
    bool winged;
    Vec at;
    Vec velocity;
  };
  const Case cases[] = {
      {"walker placed at NaN", false, {nan, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {"walker with an endless speed", false, {0.0f, 0.0f, 0.0f}, {inf, 0.0f, 0.0f}},
      {"winged placed at NaN", true, {0.0f, nan, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {"winged placed infinitely far", true, {0.0f, 0.0f, -inf}, {0.0f, 0.0f, 0.0f}},
      {"winged with a NaN speed", true, {0.0f, 100.0f, 0.0f}, {0.0f, nan, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChestnutStage s({0.0f, 0.0f, 3000.0f});
    std::unique_ptr<Kit<HamuKuriManager>> walkers;
    std::unique_ptr<Kit<HaneHamuKuriManager>> winged;
    TMinorEnemy* e = nullptr;
    if (c.winged) {
      winged = std::make_unique<Kit<HaneHamuKuriManager>>(s.base);
      e = &winged->make<HaneHamuKuri>(c.at);
    } else {
      walkers = std::make_unique<Kit<HamuKuriManager>>(s.base);
      e = &walkers->make<HamuKuri>(c.at);
    }
    e->mPosition = c.at;
    e->mVelocity = c.velocity;
    for (int f = 0; f < 1500 && !dead(*e); ++f) {
      e->control();
      if (dead(*e) || finite(e->mPosition) || !finite(c.at)) continue;
      ADD_FAILURE() << "frame " << f << " at " << e->mPosition.x << " " << e->mPosition.y << " " << e->mPosition.z;
      break;
    }
    // A place that never was: out of play, or a real place found since (the winged kind takes
    // its height from the ground).
    if (!finite(c.at)) { EXPECT_TRUE(dead(*e) || finite(e->mPosition)) << "nowhere for good"; }
  }
}

}  // namespace
