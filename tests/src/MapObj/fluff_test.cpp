// Dandelion fluff and its manager through the game's factory over a synthetic scene, with the real
// player: the limits past which a fluff shrinks away and comes back, the ride that sinks below 0,
// the wind's one frame with no wind frames, and the next current fluff at the manager.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MapObj/Fluff.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"

namespace fluff_test {

using namespace mapobj_test;

constexpr MapObjHitSize kSize[] = {{60.0f, 60.0f, 60.0f, 60.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .hit = &kHit};
}
constexpr MapObjData kFluff = record("Fluff", 0x400002D3);
constexpr MapObjData kManager = record("FluffManager", 0x400002D4);

std::vector<std::uint8_t> be(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> b;
  for (std::uint32_t v : words)
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  return b;
}
std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The manager 2000 up, facing +z, with its ride drop, wind strength and wind frames.
struct Fluffs {
  Fluffs(std::int32_t rideDrop = 500, float strength = 2.0f, std::int32_t windFrames = 0)
      : s(6, {&kFluff, &kManager}, {},
          {{"FluffManager", "manager", "FluffManager", {0.0f, 2000.0f, 0.0f},
            be({static_cast<std::uint32_t>(rideDrop), bitsOf(strength), static_cast<std::uint32_t>(windFrames)})}}),
        manager(s.find<FluffManager>("manager")) {}
  PlacedStage s;
  FluffManager* manager;
};

#define ASSERT_FLUFFS(f)                                   \
  ASSERT_PLACED((f).s);                                    \
  ASSERT_NE((f).manager, nullptr) << (f).s.stage.mReport;  \
  ASSERT_EQ((f).manager->mFluffCount, FluffManager::kMaxFluffs) << (f).s.stage.mReport

// A message recorder hanging from a fluff.
struct Hanger : HitActor {
  Hanger() : HitActor("hanger") {}
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> messages;
};

// The scene's fluffs: the current one at the manager, ridden; the second dead as the next; the
// other thirty growing at random homes within the spread and below the manager.
TEST(FluffManager, MakesItsThirtyTwoFluffs) {
  Fluffs f;
  ASSERT_FLUFFS(f);
  EXPECT_EQ(f.manager->mCurrent, f.manager->mFluffs[0]);
  EXPECT_EQ(f.manager->mCurrent->mRidden, 1);
  EXPECT_EQ(f.manager->mCurrent->mPosition.y, 2000.0f);
  EXPECT_EQ(f.manager->mNext, f.manager->mFluffs[1]);
  EXPECT_TRUE(f.manager->mNext->isDead());
  for (int i = 2; i < FluffManager::kMaxFluffs; ++i) {
    const Fluff& x = *f.manager->mFluffs[i];
    EXPECT_EQ(x.mState, Fluff::kStateGrowing) << i;
    EXPECT_LE(std::fabs(x.mInitialPos.x), 5000.0f) << i;
    EXPECT_LE(std::fabs(x.mInitialPos.z), 5000.0f) << i;
    EXPECT_GE(x.mInitialPos.y, 0.0f) << i;
    EXPECT_LE(x.mInitialPos.y, 2000.0f) << i;
    EXPECT_FLOAT_EQ(x.mDamageRadius, 20.0f);
  }
}

// A floating fluff past x ±14848 or z ±19968 is killed: it shrinks (18 passes of 0.05 in single
// precision take 1 just below 0.1), stays away 240 passes and comes back growing at a random home;
// inside the limits it floats on.
TEST(Fluff, PastTheLimitsItShrinksAndReturns) {
  const struct {
    float x, z;
    bool killed;
  } cases[] = {{14849.0f, 0.0f, true}, {-14849.0f, 0.0f, true}, {0.0f, 19969.0f, true}, {0.0f, -19969.0f, true},
               {14840.0f, 19960.0f, false}, {-14840.0f, -19960.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    Fluffs f;
    ASSERT_FLUFFS(f);
    Fluff& x = *f.manager->mFluffs[5];
    x.mState = Fluff::kStateFloating;
    x.mScale = {1.0f, 1.0f, 1.0f};
    x.mSwayRadius = 0.0f;
    x.mInitialPos = {c.x, 1500.0f, c.z};
    x.mPosition = x.mInitialPos;
    Stage::moves(x, 1);
    EXPECT_FLOAT_EQ(x.mPosition.x, c.x);
    ASSERT_EQ(x.mState, c.killed ? Fluff::kStateShrinking : Fluff::kStateFloating);
    if (!c.killed) continue;
    EXPECT_EQ(passesIn(x, Fluff::kStateShrinking, 100), 18);
    EXPECT_EQ(x.mState, Fluff::kStateAway);
    EXPECT_EQ(x.mTimer, Fluff::kAwayFrames);
    EXPECT_EQ(passesIn(x, Fluff::kStateAway, 400), Fluff::kAwayFrames);
    EXPECT_EQ(x.mState, Fluff::kStateGrowing);
    EXPECT_LE(std::fabs(x.mInitialPos.x), 5000.0f);
    EXPECT_LE(std::fabs(x.mInitialPos.z), 5000.0f);
    EXPECT_FLOAT_EQ(x.mScale.x, Fluff::kTinyScale);
  }
}

// Ridden below 0 the fluff jumps to 5000 and lets go of its rider, which hears message 8; the
// real player hanging from it sinks with it.
TEST(Fluff, RiddenBelowZeroItJumpsTo5000AndDropsThePlayer) {
  Fluffs f;
  ASSERT_FLUFFS(f);
  Fluff& x = *f.manager->mCurrent;
  x.mState = Fluff::kStateFloating;
  x.mInitialPos = {0.0f, 0.0f, 0.0f};
  x.mPosition = {0.0f, 1.2f, 0.0f};
  TRuvio& player = f.s.stage.player({0.0f, 900.0f, 0.0f});
  ASSERT_TRUE(x.receiveMessage(&player, MapObjBase::kMsgHang));
  Stage::moves(x, 1);
  EXPECT_FLOAT_EQ(x.mPosition.y, 0.7f);
  EXPECT_FLOAT_EQ(player.mPosition.y, 899.5f) << "the hanging player sinks with it";
  Hanger hanger;
  ASSERT_TRUE(x.receiveMessage(&hanger, MapObjBase::kMsgHang));
  Stage::moves(x, 1);
  EXPECT_FLOAT_EQ(x.mPosition.y, 0.2f);
  EXPECT_TRUE(hanger.messages.empty());
  Stage::moves(x, 1);
  EXPECT_FLOAT_EQ(x.mPosition.y, Fluff::kRespawnY);
  EXPECT_EQ(hanger.messages, std::vector<std::uint32_t>{MapObjBase::kMsgLost});
  EXPECT_EQ(x.mHanging, nullptr);
}

// With no wind frames the wind blows one frame (the push along the manager's z axis × 2), then
// calms by 0.998 a frame until every part is below 1; the next fluff then becomes current at the
// manager, ridden, with the wind still.
TEST(FluffManager, NoWindFramesBlowOneFrameThenTheNextIsCurrent) {
  Fluffs f(500, 2.0f, 0);
  ASSERT_FLUFFS(f);
  FluffManager& m = *f.manager;
  Fluff* next = m.mNext;
  ASSERT_NE(next, nullptr);
  m.mCurrent->mPosition.y = 1400.0f;  // below 2000 − 500
  Stage::moves(m, 1);
  ASSERT_EQ(m.mState, FluffManager::kStateBlowing);
  Stage::moves(m, 1);
  EXPECT_EQ(m.mState, FluffManager::kStateCalming);
  EXPECT_FLOAT_EQ(FluffManager::sWind.z, 2.0f);
  EXPECT_FLOAT_EQ(FluffManager::sWind.x, 0.0f);
  // 2 × 0.998^n < 1 from n = 347.
  const int calm = passesIn(m, FluffManager::kStateCalming, 1000);
  EXPECT_NEAR(calm, 347, 1);
  EXPECT_EQ(m.mCurrent, next);
  EXPECT_EQ(m.mNext, nullptr);
  EXPECT_EQ(next->mRidden, 1);
  EXPECT_EQ(next->mPosition.y, 2000.0f);
  EXPECT_EQ(next->mInitialPos.y, 2000.0f);
  EXPECT_EQ(next->mWindFactor, 1.0f);
  EXPECT_FALSE(next->isDead());
  EXPECT_EQ(FluffManager::sWind.z, 0.0f);
}

// A manager record too short for its three fields is refused and makes no fluffs.
TEST(FluffManager, AShortRecordIsRefused) {
  PlacedStage s(6, {&kFluff, &kManager}, {},
                {{"FluffManager", "manager", "FluffManager", {0.0f, 2000.0f, 0.0f}, be({500u, 0u})}});
  auto* m = s.find<FluffManager>("manager");
  ASSERT_NE(m, nullptr) << s.stage.mReport;
  EXPECT_EQ(m->mFluffCount, 0);
  EXPECT_NE(s.stage.mReport.find("ends before the fluff manager's"), std::string::npos) << s.stage.mReport;
}

}  // namespace fluff_test
